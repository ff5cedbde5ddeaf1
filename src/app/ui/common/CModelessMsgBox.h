#pragma once
// A modeless single-line notice without buttons, up while the program waits
// on something it cannot speed up; its owner stays disabled meanwhile.
#include "ProgressPresenter.h"
#include "WxEnableTarget.h"

#include <wx/dialog.h>

#include <string>

enum ModelessMsgControl : int { kModelessMsgText = 1059 };

class CModelessMsgBox : public wxDialog {
public:
    explicit CModelessMsgBox(int textId);
    ~CModelessMsgBox() override;

    // As the progress window: the enabled owner is disabled; false, with
    // the owner given back, when the window cannot be made.
    bool Create(wxWindow* parent = nullptr);
    bool DestroyWindow();

    std::string text;
    int textId;

private:
    WxEnableTarget owner_;
    bool ownerDisabled_ = false;
    bool created_ = false;
};
