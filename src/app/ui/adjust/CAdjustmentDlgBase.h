#pragma once
// What every adjustment dialog window does alike: OK, Cancel and the Preview
// box, the cursor report to the covered view every 200 ms, the beep, and an
// exception in a handler carried out of ShowModal (the dialog ends as
// Cancel). Each dialog builds its own controls and shows its presenter's
// state in Sync.
#include "AdjustmentSession.h"
#include "ModalFailure.h"

#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <string>
#include <utility>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxEvtHandler;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

class CAdjustmentDlgBase : public wxDialog {
public:
    // cursorTarget: the covered view, or null; it receives EVT_LM_CURSOR_POS.
    CAdjustmentDlgBase(wxWindow* parent, const wxString& caption, wxEvtHandler* cursorTarget);
    ~CAdjustmentDlgBase() override;

    int ShowModal() override;

    // The last cursor report sent (tests read it).
    long LastCursorParam() const { return lastCursorParam_; }
    int CursorReports() const { return cursorReports_; }

protected:
    // Fills the controls once before the dialog shows.
    virtual void InitControls() = 0;
    // Shows the presenter's state in the controls.
    virtual void Sync() = 0;
    // The Preview box was clicked.
    virtual void OnPreview(bool ticked) { (void)ticked; }
    // OK was pressed; false keeps the dialog open.
    virtual bool OnOK() { return true; }

    // Runs a handler of the presenter, then Sync.
    template <class Handler> void Handle(Handler handler) {
        failure_.Run(
            [&] {
                handler();
                Sync();
            },
            [this] {
                if (IsModal()) EndModal(wxID_CANCEL);
            });
    }

    // The column of OK, Cancel, the extra buttons and the Preview box
    // (previewId 0: none).
    wxBoxSizer* ButtonColumn(int previewId, std::initializer_list<std::pair<int, const char*>> extra);
    // moved gets the slider's position at every step of a scroll (thumb,
    // keys, clicks), released once the scroll ends.
    void BindSlider(wxSlider* slider, std::function<void(int)> moved, std::function<void(int)> released);
    // A keystroke the field refuses: the text it had, the caret where the
    // keystroke was made.
    static void TakeBackKeystroke(wxTextCtrl* edit, const std::string& text);
    // Hooks the session's beep to the system's.
    static void UseSystemBeep(AdjustmentSession& session);
    // The message line (kAdjustMessageLine), red, with room for two lines
    // of its width: the longest message wraps.
    wxStaticText* MakeMessageLine(int width);
    // Shows a message in the message line, wrapped to its width.
    void ShowMessage(const std::string& text);

    // The red of a refused value and its message.
    static const wxColour kInvalidRed;

    wxCheckBox* preview_ = nullptr;
    wxButton* ok_ = nullptr;

private:
    void OnTimer(wxTimerEvent& event);

    wxTimer timer_;
    wxStaticText* message_ = nullptr;
    std::string shownMessage_;
    wxWeakRef<wxEvtHandler> cursorTarget_;
    ModalFailure failure_;
    long lastCursorParam_ = -1;
    int cursorReports_ = 0;
    bool initialised_ = false;
};
