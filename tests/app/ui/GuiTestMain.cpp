// The window tests' program: the toolkit is started once, in a user locale
// with a decimal comma when the machine has one, and the program's numeric
// locale is put in place as the program does it. Its handlers run as the
// program's do, and a nested loop begun inside a toolkit callback fails the
// test that began it. The process mounts in a namespace of its own.
#include "NestedLoops.h"
#include "ScratchMount.h"
#include "ShellServices.h"
#include "ToolkitCallback.h"
#include "WindowManagerCloses.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <locale.h>

// The toolkit's caches live until the process ends.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// The display ctest gave the test, when it hands out displays as a resource
// (tests/app/CMakeLists.txt): its groups come as CTEST_RESOURCE_GROUP_<n>,
// the group's type, and CTEST_RESOURCE_GROUP_<n>_DISPLAYS,
// "id:<display number>,slots:1".
void UseTheDisplayGiven() {
    const char* count = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    for (int group = 0; count && group < std::atoi(count); ++group) {
        const std::string name = "CTEST_RESOURCE_GROUP_" + std::to_string(group);
        const char* type = std::getenv(name.c_str());
        const char* given = std::getenv((name + "_DISPLAYS").c_str());
        if (!type || std::strcmp(type, "displays") != 0 || !given) continue;
        const std::string text = given;
        const size_t id = text.find("id:");
        if (id == std::string::npos) continue;
        const std::string number = text.substr(id + 3, text.find(',', id) - (id + 3));
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return;
    }
}

// A key the tests press and let go is one key however long the machine
// keeps the test from letting go: the display given to the tests repeats
// no held key. The X library is loaded with the toolkit.
bool KeysDoNotRepeat() {
    using Default = void* (*)();
    using XDisplay = void* (*)(void*);
    using Call = int (*)(void*);
    const auto display = reinterpret_cast<Default>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    const auto xdisplay = reinterpret_cast<XDisplay>(::dlsym(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay"));
    const auto off = reinterpret_cast<Call>(::dlsym(RTLD_DEFAULT, "XAutoRepeatOff"));
    const auto sync = reinterpret_cast<int (*)(void*, int)>(::dlsym(RTLD_DEFAULT, "XSync"));
    void* gdk = display ? display() : nullptr;
    void* x = gdk && xdisplay ? xdisplay(gdk) : nullptr;
    if (!x || !off || !sync) return false;
    off(x);
    sync(x, 0);
    return true;
}

// A failed toolkit check fails the test instead of waiting in a dialog.
void AssertHandler(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

// Each handler runs as the program runs it.
class WindowTestApp : public wxApp {
public:
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override {
        NestedLoops::CallHandler(event, [&] { wxApp::CallEventHandler(handler, functor, event); });
    }
};

} // namespace

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();
    // Before any thread starts, so that the toolkit's threads see what a test
    // mounts, and nothing mounted outlives the process.
    lumora::test::TakeOwnMountNamespace();

    if (locale_t comma = newlocale(LC_ALL_MASK, "fr_FR.UTF-8", locale_t(0))) {
        freelocale(comma);
        setenv("LC_ALL", "fr_FR.UTF-8", 1);
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    UseTheDisplayGiven();
    wxApp::SetInstance(new WindowTestApp());
    NestedLoops::Install();
    ToolkitCallback::SetFailure([](const std::string& text) { ADD_FAILURE() << text; });
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) return 2;
    WindowManagerCloses::Install();
    wxSetAssertHandler(AssertHandler);
    if (!KeysDoNotRepeat()) {
        std::fprintf(stderr, "the display's key repeat could not be turned off\n");
        return 2;
    }
    UseProgramNumericLocale();
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
