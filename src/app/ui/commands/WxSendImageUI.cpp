/*
 * Supplies the user interface of a send batch through small adapters over the program's dialogs.
 * Questions and progress windows are handed out as owned objects, so each lives as long as the
 * caller keeps it. The busy cursor is counted in busy_, which keeps this object's calls balanced
 * with the toolkit's global count.
 */
#include "WxSendImageUI.h"

#include "CProgressDlg.h"
#include "CSaveMsgDlg.h"
#include "MessagePump.h"

#include <wx/utils.h>

namespace {

class SaveMsgQuestion : public SendImageUI::Question {
public:
    void SetSecondButtonText(const std::string& text) override { dialog_.noButtonText = text; }
    int Ask(const std::string& message) override {
        // The user answers with the ordinary pointer.
        wxBusyCursorSuspender normal;
        dialog_.message = message;
        return dialog_.DoModal();
    }
    bool YesToAll() const override { return dialog_.yesToAll != 0; }

private:
    // Lives as long as the question, so YesToAll can be read after Ask has returned.
    CSaveMsgDlg dialog_{nullptr};
};

class ProgressWindow : public SendImageUI::Progress {
public:
    explicit ProgressWindow(int captionId) : dialog_(captionId) {}
    // On false the window is not usable, and MakeProgress returns null in its place; callers must
    // test for that.
    bool Create(int entries) {
        if (!dialog_.Create(nullptr, true)) return false;
        // Without entries the bar follows one image's strips in percent.
        if (entries > 0) {
            // One Step call stands for one entry: 5 entries give a range of 0 to 5.
            dialog_.SetRange(0, entries);
            dialog_.SetStep(1);
        }
        return true;
    }
    bool CancelPressed() override { return dialog_.CheckCancelButton() != 0; }
    void Step() override { dialog_.StepIt(); }
    void Close() override { dialog_.DestroyWindow(); }
    void KeepResponsive() override { ::PumpMessages(); }
    bool Follow(int percent) override {
        ::PumpMessages();
        return dialog_.Progress(percent);
    }

private:
    CProgressDlg dialog_;
};

} // namespace

// Ends what the caller left open: after two Begin calls and one End, busy_ is 1 and one more End
// runs here.
WxSendImageUI::~WxSendImageUI() {
    while (busy_ > 0) EndWaitCursor();
}

void WxSendImageUI::BeginWaitCursor() {
    wxBeginBusyCursor();
    ++busy_;
}

void WxSendImageUI::RestoreWaitCursor() {
    // A question box may have put its own pointer up: the busy pointer is
    // shown again over every window.
    if (busy_ == 0) return;
    wxEndBusyCursor();
    wxBeginBusyCursor();
}

// A call without a matching Begin is ignored; otherwise it would end a busy cursor begun elsewhere
// in the program.
void WxSendImageUI::EndWaitCursor() {
    if (busy_ == 0) return;
    wxEndBusyCursor();
    --busy_;
}

std::unique_ptr<SendImageUI::Question> WxSendImageUI::MakeQuestion() { return std::make_unique<SaveMsgQuestion>(); }

std::unique_ptr<SendImageUI::Progress> WxSendImageUI::MakeProgress(int captionId, int entries) {
    auto window = std::make_unique<ProgressWindow>(captionId);
    if (!window->Create(entries)) return nullptr;
    return window;
}

// Blocks the calling thread and handles no events meanwhile. The value must not be negative, as
// the cast would make it a huge wait.
void WxSendImageUI::Pause(int milliseconds) { wxMilliSleep(unsigned(milliseconds)); }
