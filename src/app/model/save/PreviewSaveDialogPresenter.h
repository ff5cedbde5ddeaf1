#pragma once
// The preview's Save As dialog besides the file: the Open With box (for the
// rendered types only; its caption names the application that will open
// the file) and the Options... button of the type's export preferences.
// Its values belong to the dialog class: one use's are there for the next.
#include "DialogView.h"

#include <functional>
#include <string>

class PreviewSaveDialogPresenter {
public:
    // As the dialog is made: Open With and its application from the
    // settings.
    explicit PreviewSaveDialogPresenter(DialogView& view);

    // The dialog appears showing the type.
    void InitDialog(int type);
    void TypeChanged(int type);
    void OpenWithClicked();
    void OptionsClicked(const std::function<void(int type)>& showOptions);

    static int openWith;
    static std::string openWithApp;
    static int currentType;

private:
    DialogView& view_;
    bool available_ = true;
};
