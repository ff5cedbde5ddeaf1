// The guard against a nested loop begun inside a toolkit callback: a
// popup's, a pump's or a modal dialog's loop inside a marked callback is
// reported with both named; a loop outside every callback, and a callback
// that runs inside a loop begun outside it, are not.
#include "NestedLoops.h"
#include "ToolkitCallback.h"

#include "GuiTest.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A real modal dialog, ended from its own loop.
void RunModalDialog() {
    wxDialog dialog(nullptr, wxID_ANY, "Guarded");
    dialog.CallAfter([&dialog] { dialog.EndModal(wxID_OK); });
    dialog.ShowModal();
}

TEST(NestedLoopGuard, ALoopBegunInsideACallbackIsReported) {
    NestedLoops::Install();
    struct Row {
        const char* name;
        std::function<void()> run;
        const char* reported; // null: nothing
    };
    const Row rows[] = {
        {"popup inside a timer",
         [] {
             ToolkitCallback::Scope timer("a timer");
             NestedLoops::Scope popup("a popup menu");
         },
         "A nested loop (a popup menu) began inside a timer."},
        {"dialog inside a Request",
         [] {
             ToolkitCallback::Scope request("a connection's Request");
             RunModalDialog();
         },
         "A nested loop (a modal dialog) began inside a connection's Request."},
        {"innermost callback named",
         [] {
             ToolkitCallback::Scope outer("a timer");
             ToolkitCallback::Scope inner("a drop target's data");
             NestedLoops::Scope pump;
         },
         "A nested loop (a nested loop) began inside a drop target's data."},
        {"after the callback",
         [] {
             { ToolkitCallback::Scope idle("an idle handler"); }
             RunModalDialog();
         },
         nullptr},
        {"callback inside a loop begun outside",
         [] {
             NestedLoops::Scope box("a message box");
             ToolkitCallback::Scope timer("a timer");
         },
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> faults;
        const ToolkitCallback::Failure before =
            ToolkitCallback::SetFailure([&faults](const std::string& text) { faults.push_back(text); });
        row.run();
        ToolkitCallback::SetFailure(before);
        EXPECT_EQ(ToolkitCallback::Current(), nullptr);
        EXPECT_FALSE(NestedLoops::Running());
        if (row.reported) {
            EXPECT_EQ(faults, std::vector<std::string>{row.reported});
        } else {
            EXPECT_TRUE(faults.empty()) << faults.front();
        }
    }
}

} // namespace
