#pragma once
// Helpers of the window tests: waiting for the toolkit, clicks and keys
// through the X test extension, modal dialogs reached through a hook, and a
// settings file of the test's own.
#include "MultiClickAccount.h"
#include "Sanitized.h"
#include "ShellServices.h"
#include "TempFolder.h"
#include "TestTimeScale.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/settings.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace gui {

// A sanitizer's checks make the code several times slower, and the
// sanitizer tree runs more window tests side by side than there are cores:
// a folder's first scan waited for 5 s gave up there once on eight cores.
inline constexpr double kSanitizedSlowdown = kSanitized ? 3.0 : 1.0;

// Runs the toolkit until cond holds (true) or the time is up (false); the
// time is scaled for the machine (TestTimeScale) and a sanitizer's slowdown.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long long>(ms * TestTimeScale() * kSanitizedSlowdown));
    for (;;) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        if (cond()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        wxMilliSleep(5);
    }
}

inline void Settle(int ms = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

// Returns once the input sent so far has been handled: whatever the load
// on the machine, a check after it sees what the keys and the pointer did.
// The simulator's own connection has the server take each event before
// its call returns; a round trip on the toolkit's connection then brings
// every event the server made of them ahead of its answer, and a yield
// hands them all to their windows. A time waited for instead runs out
// when the test or the server is starved, and the keys arrive in the
// middle of the next step.
inline void Delivered() {
    using Default = void* (*)();
    using Sync = void (*)(void*);
    static const auto display = reinterpret_cast<Default>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    static const auto sync = reinterpret_cast<Sync>(::dlsym(RTLD_DEFAULT, "gdk_display_sync"));
    if (display && sync)
        if (void* d = display()) sync(d);
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
}

inline bool OnScreen(wxWindow* w) {
    return WaitFor([w] { return w->IsShownOnScreen(); });
}

// The toolkit's account of the presses the window tests make, with its own
// rule (MultiClickAccount.h): two clicks on one control back to back, on a
// quick machine, would otherwise be a double-click.
inline MultiClickAccount& Presses() {
    static MultiClickAccount account(MultiClickRule{
        std::chrono::milliseconds(wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC)),
        std::max(wxSystemSettings::GetMetric(wxSYS_DCLICK_X), wxSystemSettings::GetMetric(wxSYS_DCLICK_Y))});
    return account;
}

// A click of the left button at a point of the screen, with a key held over
// it (WXK_CONTROL, WXK_SHIFT; 0 for none), once the toolkit would join it
// to no earlier press: the wait runs the toolkit meanwhile.
inline void ClickAtScreen(const wxPoint& at, int heldKey = 0) {
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    Delivered();
    Settle(30);
    const auto wait =
        Presses().WaitBeforeClick(MultiClickAccount::Clock::now(), at.x, at.y, 1, std::chrono::milliseconds(30));
    if (wait.count() > 0) Settle(int(wait.count()));
    if (heldKey != 0) sim.KeyDown(heldKey);
    sim.MouseClick();
    if (heldKey != 0) sim.KeyUp(heldKey);
    Presses().Count(MultiClickAccount::Clock::now(), at.x, at.y, 1);
    Delivered();
}

// A real click at the window's centre.
inline void Click(wxWindow* w) {
    OnScreen(w);
    Settle();
    ClickAtScreen(w->GetScreenRect().GetPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2));
    Settle();
}

// Ends a modal dialog by a real click on its button; one the click did not
// end is ended all the same (with 99), so that a lost click fails the test
// instead of hanging it.
inline void ClickToEnd(wxDialog* d, int button) {
    Click(d->FindWindow(button));
    if (d->IsModal()) WaitFor([d] { return !d->IsModal(); }, 3000);
    if (d->IsModal()) d->EndModal(99);
}

// Puts the pointer over the window (keys go where it is) and focuses it.
inline void Focus(wxWindow* w) {
    OnScreen(w);
    wxUIActionSimulator sim;
    sim.MouseMove(w->GetScreenRect().GetPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2));
    Delivered();
    Settle(30);
    w->SetFocus();
    WaitFor([w] { return wxWindow::FindFocus() == w; }, 2000);
    Settle(30);
}

// Types into the window that has the focus.
inline void TypeHere(const char* text) {
    wxUIActionSimulator sim;
    sim.Text(text);
    Delivered();
    Settle();
}

inline void Type(wxWindow* w, const char* text) {
    Focus(w);
    wxUIActionSimulator sim;
    sim.Text(text);
    Delivered();
    Settle();
}

inline void KeyHere(int keycode, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator sim;
    sim.Char(keycode, modifiers);
    Delivered();
    Settle();
}

inline void Key(wxWindow* w, int keycode, int modifiers = wxMOD_NONE) {
    Focus(w);
    wxUIActionSimulator sim;
    sim.Char(keycode, modifiers);
    Delivered();
    Settle();
}

// The window manager's close of a top-level window: the message a window
// manager sends it (the tool waits until the display has taken it).
inline bool WindowManagerClose(wxWindow& window) {
    using GtkWindowOf = void* (*)(void*);
    using Xid = unsigned long (*)(void*);
    static const auto windowOf = reinterpret_cast<GtkWindowOf>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto xid = reinterpret_cast<Xid>(::dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    if (!windowOf || !xid || !build || !window.GetHandle()) return false;
    const std::string command =
        std::string(build) + "/bin/wmdelete " + std::to_string(xid(windowOf(window.GetHandle())));
    return std::system(command.c_str()) == 0;
}

// Runs a scenario inside the next modal dialog of a given type once it is up.
class ModalScenario : public wxModalDialogHook {
public:
    explicit ModalScenario(std::function<void(wxDialog*)> scenario) : scenario_(std::move(scenario)) { Register(); }
    ~ModalScenario() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        if (scenario_) {
            auto run = std::move(scenario_);
            scenario_ = nullptr;
            dialog->CallAfter([dialog, run] {
                OnScreen(dialog);
                run(dialog);
            });
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog*)> scenario_;
};

// A settings file of the test's own, installed behind the shell's seams.
class TempSettings {
public:
    TempSettings() = default;
    ~TempSettings() { RemoveShellServices(); }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;
    void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
    void Install() { InstallShellServices(file_); }
    std::string Read() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    const std::filesystem::path& File() const { return file_; }
    const std::filesystem::path& Dir() const { return dir_.path(); }

private:
    lumora::test::TempFolder dir_;
    std::filesystem::path file_ = dir_.path() / "Lumora.conf";
};

} // namespace gui
