#include "CResizableDialogBar.h"

#include "ToolkitLeastSize.h"
#include "WindowKeyboard.h"
#include "WxCommandId.h"

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textentry.h>

#include <memory>

namespace {

// The keys a text field edits with (with or without Ctrl): they stay with it.
bool IsEditingKey(const wxKeyEvent& event) {
    if (!event.ControlDown() && !event.AltDown()) return true;
    if (event.AltDown()) return false;
    switch (event.GetKeyCode()) {
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Y':
    case 'Z':
    case WXK_INSERT:
    case WXK_DELETE:
    case WXK_BACK:
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_HOME:
    case WXK_END: return true;
    default: return false;
    }
}

bool MatchesKey(const wxAcceleratorEntry& entry, const wxKeyEvent& event) {
    const int flags = entry.GetFlags();
    return entry.GetKeyCode() == event.GetKeyCode() && ((flags & wxACCEL_CTRL) != 0) == event.ControlDown() &&
           ((flags & wxACCEL_ALT) != 0) == event.AltDown() && ((flags & wxACCEL_SHIFT) != 0) == event.ShiftDown();
}

// The menu item whose accelerator the key is, in the menu or its submenus;
// 0 when none.
int AcceleratorCommand(wxMenu* menu, const wxKeyEvent& event) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (wxMenu* sub = item->GetSubMenu()) {
            if (const int id = AcceleratorCommand(sub, event)) return id;
            continue;
        }
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (accel && MatchesKey(*accel, event)) return item->GetId();
    }
    return 0;
}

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
    // Only a field the user types into edits: a read-only list (the bar's
    // combo boxes) takes none of those keys.
    const auto* entry = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
    if (entry && entry->IsEditable() && IsEditingKey(event)) return;
    auto* frame = dynamic_cast<wxFrame*>(commandTarget_);
    wxMenuBar* menus = frame ? frame->GetMenuBar() : nullptr;
    if (!menus) return;
    int command = 0;
    for (size_t i = 0; i < menus->GetMenuCount() && !command; ++i)
        command = AcceleratorCommand(menus->GetMenu(i), event);
    if (!command) return;
    event.Skip(false);
    // A disabled item's key does nothing, as in the frame.
    wxUpdateUIEvent update(command);
    update.SetEventObject(frame);
    if (frame->ProcessWindowEvent(update) && update.GetSetEnabled() && !update.GetEnabled()) return;
    wxCommandEvent run(wxEVT_MENU, command);
    run.SetEventObject(frame);
    frame->ProcessWindowEvent(run);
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
