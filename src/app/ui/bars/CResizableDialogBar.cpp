#include "CResizableDialogBar.h"

#include "FrameMenuKeys.h"
#include "ToolkitLeastSize.h"
#include "WindowKeyboard.h"
#include "WxCommandId.h"

#include <wx/frame.h>
#include <wx/sizer.h>

namespace {

// A point of the bar that takes the keyboard and nothing else: no tab stop,
// nothing drawn but the bar's own background.
class KeyboardHolder : public wxWindow {
public:
    explicit KeyboardHolder(wxWindow* bar) : wxWindow(bar, wxID_ANY, wxPoint(0, 0), wxSize(1, 1)) {}
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

} // namespace

CResizableDialogBar::CResizableDialogBar(wxWindow* parent, int id, const std::string& title, wxSize dialogSize)
    : wxPanel(parent, id), commandTarget_(parent), title_(title) {
    geometry_.SetDialogSize(dialogSize.GetWidth(), dialogSize.GetHeight());
    Bind(wxEVT_CHAR_HOOK, &CResizableDialogBar::OnCharHook, this);
}

void CResizableDialogBar::EnableControl(wxWindow& control, bool enable) {
    if (!enable && control.IsEnabled() && HoldsWindowKeyboard(control)) {
        // Made when first needed: the bar's window, shown, gives its keys to
        // its first control, not to it.
        if (!keyboardHolder_) keyboardHolder_ = new KeyboardHolder(this);
        if (GiveWindowKeyboard(*keyboardHolder_)) keyboardLender_ = &control;
    }
    control.Enable(enable);
    if (enable && keyboardLender_ == &control) {
        keyboardLender_ = nullptr;
        if (keyboardHolder_ && HoldsWindowKeyboard(*keyboardHolder_)) GiveWindowKeyboard(control);
    }
}

bool CResizableDialogBar::Layout() {
    wxSizer* sizer = GetSizer();
    if (!sizer) return wxPanel::Layout();
    LayOutUnsqueezed(*this, *sizer);
    return true;
}

void CResizableDialogBar::OnCharHook(wxKeyEvent& event) {
    event.Skip();
    if (auto* frame = dynamic_cast<wxFrame*>(commandTarget_)) PassKeyToFrameMenus(*frame, event);
}

void CResizableDialogBar::SendCommand(int command) {
    wxCommandEvent event(wxEVT_MENU, ToWxId(command));
    event.SetEventObject(this);
    commandTarget_->GetEventHandler()->ProcessEvent(event);
}

void CResizableDialogBar::BindCommandButton(int command) {
    Bind(
        wxEVT_BUTTON, [this, command](wxCommandEvent&) { SendCommand(command); }, ToWxId(command));
    // A floating bar's own frame would end the update's way up before the
    // main frame: it is asked directly.
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            wxUpdateUIEvent asked(event.GetId());
            asked.SetEventObject(this);
            const bool answered = commandTarget_->GetEventHandler()->ProcessEvent(asked) && asked.GetSetEnabled();
            const bool enable = answered && asked.GetEnabled();
            if (auto* button = dynamic_cast<wxWindow*>(event.GetEventObject())) EnableControl(*button, enable);
            event.Enable(enable);
        },
        ToWxId(command));
}
