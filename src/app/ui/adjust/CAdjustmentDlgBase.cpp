/*
 * Runs the modal life of an adjustment dialog. ShowModal fills the controls on the first call,
 * starts the cursor timer, runs the toolkit's loop and afterwards rethrows a failure caught in a
 * handler. Button, Preview and slider events pass through Handle, which calls the derived dialog's
 * hook and then Sync. The timer works apart from that path and reports the cursor straight to the
 * target view.
 */
#include "CAdjustmentDlgBase.h"

#include "AdjustCursorEvent.h"
#include "FitAndCentre.h"
#include "ToolkitCallback.h"
#include "TranslateWindow.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

wxDEFINE_EVENT(EVT_LM_CURSOR_POS, wxCommandEvent);

namespace {
constexpr int kCursorTimer = 3005;
constexpr int kCursorPeriodMs = 200;
} // namespace

CAdjustmentDlgBase::CAdjustmentDlgBase(wxWindow* parent, const wxString& caption, wxEvtHandler* cursorTarget)
    : wxDialog(parent, wxID_ANY, caption), timer_(this, kCursorTimer), cursorTarget_(cursorTarget) {
    Bind(wxEVT_TIMER, &CAdjustmentDlgBase::OnTimer, this, kCursorTimer);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            bool end = false;
            Handle([&] { end = OnOK(); });
            // If OnOK threw, end is still false and Handle has already closed the dialog as
            // Cancel, so OK cannot override that answer.
            if (end && IsModal()) EndModal(wxID_OK);
        },
        wxID_OK);
}

CAdjustmentDlgBase::~CAdjustmentDlgBase() { timer_.Stop(); }

wxBoxSizer* CAdjustmentDlgBase::ButtonColumn(int previewId, std::initializer_list<std::pair<int, const char*>> extra) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    ok_ = new wxButton(this, wxID_OK, "OK");
    ok_->SetDefault();
    column->Add(ok_, 0, wxEXPAND | wxBOTTOM, 6);
    column->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 6);
    for (const auto& [id, text] : extra) column->Add(new wxButton(this, id, text), 0, wxEXPAND | wxBOTTOM, 6);
    if (previewId) {
        preview_ = new wxCheckBox(this, previewId, "Preview");
        column->Add(preview_, 0, wxTOP, 6);
        preview_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
            const bool ticked = event.IsChecked();
            Handle([&] { OnPreview(ticked); });
        });
    }
    return column;
}

// The position is read before Handle and passed on by value, so a Sync that moves the slider
// cannot alter what the callbacks receive.
void CAdjustmentDlgBase::BindSlider(wxSlider* slider, std::function<void(int)> moved,
                                    std::function<void(int)> released) {
    const auto step = [this, moved](wxScrollEvent& event) {
        const int position = event.GetPosition();
        Handle([&] { moved(position); });
    };
    slider->Bind(wxEVT_SCROLL_TOP, step);
    slider->Bind(wxEVT_SCROLL_BOTTOM, step);
    slider->Bind(wxEVT_SCROLL_LINEUP, step);
    slider->Bind(wxEVT_SCROLL_LINEDOWN, step);
    slider->Bind(wxEVT_SCROLL_PAGEUP, step);
    slider->Bind(wxEVT_SCROLL_PAGEDOWN, step);
    slider->Bind(wxEVT_SCROLL_THUMBTRACK, step);
    // The final position goes through moved once more before released, so the release step works
    // on the value the slider stopped at. Both run in one Handle, with one Sync after them.
    slider->Bind(wxEVT_SCROLL_CHANGED, [this, moved, released](wxScrollEvent& event) {
        const int position = event.GetPosition();
        Handle([&] {
            moved(position);
            released(position);
        });
    });
}

void CAdjustmentDlgBase::TakeBackKeystroke(wxTextCtrl* edit, const std::string& text) {
    // The caret stands after the refused character, so it goes back by one. With "12" and an x
    // typed in the middle, the field holds "1x2" with the caret at 2; "12" returns with the caret
    // at 1.
    const long caret = std::max(0L, edit->GetInsertionPoint() - 1);
    edit->ChangeValue(wxString::FromUTF8(text));
    edit->SetInsertionPoint(std::min(caret, edit->GetLastPosition()));
}

void CAdjustmentDlgBase::UseSystemBeep(AdjustmentSession& session) {
    session.beep = [] { wxBell(); };
}

const wxColour CAdjustmentDlgBase::kInvalidRed(230, 0, 0);

wxStaticText* CAdjustmentDlgBase::MakeMessageLine(int width) {
    message_ = new wxStaticText(this, kAdjustMessageLine, "", wxDefaultPosition, wxSize(width, 2 * GetCharHeight() + 4),
                                wxST_NO_AUTORESIZE);
    message_->SetForegroundColour(kInvalidRed);
    return message_;
}

void CAdjustmentDlgBase::ShowMessage(const std::string& text) {
    // The text is compared with the stored copy, not with the label, because Wrap puts line breaks
    // into the label.
    if (!message_ || shownMessage_ == text) return;
    shownMessage_ = text;
    message_->SetLabel(wxString::FromUTF8(text));
    message_->Wrap(message_->GetSize().x);
}

int CAdjustmentDlgBase::ShowModal() {
    if (!initialised_) {
        initialised_ = true;
        // Done here and not in the constructor, where the derived class's InitControls and Sync
        // cannot be reached yet.
        Handle([this] { InitControls(); });
        // Half-filled controls would show values the image does not have:
        // the dialog does not open, and its command tells the user.
        failure_.RethrowIfFailed();
        // Translation comes before fitting because translated texts may need more room.
        TranslateWindowText(this, false);
        FitAndCentre(*this);
    }
    timer_.Start(kCursorPeriodMs);
    const int answer = wxDialog::ShowModal();
    timer_.Stop();
    // A handler's exception cannot pass through the toolkit's event loop, so it is kept until the
    // loop has ended and thrown to the caller here.
    failure_.RethrowIfFailed();
    return answer;
}

void CAdjustmentDlgBase::OnTimer(wxTimerEvent&) {
    const ToolkitCallback::Scope callback("the adjustment dialog's timer");
    // A dialog opened without a view reports to nobody.
    if (!cursorTarget_) return;
    const wxRect r = GetScreenRect();
    const wxPoint cursor = wxGetMousePosition();
    // GetRight and GetBottom name the last pixel inside, so 1 is added for an exclusive edge: left
    // 100 and width 50 give right 149, passed as 150.
    const long param = AdjustmentSession::CursorParam(
        IntRect{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1}, IntPoint{cursor.x, cursor.y});
    wxCommandEvent event(EVT_LM_CURSOR_POS);
    event.SetExtraLong(param);
    lastCursorParam_ = param;
    ++cursorReports_;
    cursorTarget_->ProcessEvent(event);
}
