#pragma once
// What the sheet harnesses share: the toolkit started on the display, the
// program's services, kinds and colour engine set up as the program sets
// them, and its main frame shown at a size of the harness's own, so that
// runs compare; and a wait that runs the toolkit meanwhile.
#include "CMainFrame.h"
#include "ColorEngine.h"
#include "ImagePool.h"
#include "InstalledImageKinds.h"
#include "LumoraDocManager.h"
#include "ShellServices.h"

#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace harness {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the toolkit until done answers true; false after the seconds.
inline bool RunUntil(const std::function<bool()>& done, int seconds = 600) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        if (Clock::now() > end) return false;
        wxMilliSleep(1);
    }
    return true;
}

// The program's main frame, shown, with settings kept in the file given;
// null when the toolkit or the frame could not start. The manager is the
// frame's.
inline CMainFrame* StartProgramFrame(char* argv0, const std::filesystem::path& settings, LumoraDocManager*& manager) {
    setenv("NO_AT_BRIDGE", "1", 1);
    wxApp::SetInstance(new wxApp());
    int wxArgc = 1;
    char* wxArgv[] = {argv0, nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) return nullptr;
    UseProgramNumericLocale();
    InstallShellServices(settings);
    NimbalCore::InstalledImageKinds::Install();
    NimbalCore::ImagePool::Instance();
    NimbalCore::ColorEngine::Instance(0, 1);
    manager = new LumoraDocManager;
    manager->RegisterTemplates();
    auto* frame = new CMainFrame(manager);
    if (!frame->CreateFrame()) return nullptr;
    wxTheApp->SetTopWindow(frame);
    frame->SetSize(0, 0, 1400, 1000);
    frame->Show();
    RunUntil([frame] { return frame->IsShownOnScreen(); }, 10);
    return frame;
}

} // namespace harness
