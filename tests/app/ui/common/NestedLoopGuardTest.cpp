// The guard against a nested loop begun inside a toolkit callback: a
// popup's, a pump's or a modal dialog's loop inside a marked callback is
// reported with both named; a loop outside every callback, and a callback
// that runs inside a loop begun outside it, are not. Every event the
// toolkit sends from inside its own work on a menu, a window or a timer
// marks its handlers so, and an error that leaves such a handler is told
// after it. A check of the toolkit's that fails is reported the same way,
// never in a box.
#include "NestedLoops.h"
#include "ToolkitCallback.h"
#include "ToolkitChecks.h"

#include "GuiTest.h"
#include "HeldLocks.h"
#include "HookedMessageBoxes.h"
#include "ImagePool.h"
#include "MessagePump.h"
#include "NbErrorCodes.h"
#include "SheetLock.h"
#include "StCriticalSectionLock.h"
#include "YlmErrp.h"
#include "ZynImageLocks.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <functional>
#include <future>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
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

// An event of a type alone, for those whose class the toolkit alone makes.
class TypedEvent : public wxEvent {
public:
    explicit TypedEvent(wxEventType type) : wxEvent(0, type) {}
    wxEvent* Clone() const override { return new TypedEvent(*this); }
};

// Every event of the toolkit's own work, sent as the toolkit sends it, and
// events the user's input sends, which are no such callback: a loop begun
// by a handler is reported for the first alone.
TEST(NestedLoopGuard, EveryEventOfTheToolkitsOwnWorkMarksItsHandlers) {
    NestedLoops::Install();
    wxEvtHandler target;
    wxMenu menu;
    struct Row {
        const char* name;
        std::function<std::unique_ptr<wxEvent>()> make;
        const char* callback; // null: none
    };
    const Row rows[] = {
        {"menu open", [&] { return std::make_unique<wxMenuEvent>(wxEVT_MENU_OPEN, 0, &menu); }, "a menu's open"},
        {"menu close", [&] { return std::make_unique<wxMenuEvent>(wxEVT_MENU_CLOSE, 0, &menu); }, "a menu's close"},
        {"menu highlight", [&] { return std::make_unique<wxMenuEvent>(wxEVT_MENU_HIGHLIGHT, 7, &menu); },
         "a menu item's highlight"},
        {"item states", [] { return std::make_unique<wxUpdateUIEvent>(7); }, "an update of a menu's or bar's states"},
        {"paint", [] { return std::make_unique<TypedEvent>(wxEVT_PAINT); }, "a window's paint"},
        {"background", [] { return std::make_unique<wxEraseEvent>(); }, "a window's paint"},
        {"size", [] { return std::make_unique<wxSizeEvent>(wxSize(10, 10)); }, "a window's size"},
        {"timer", [] { return std::make_unique<wxTimerEvent>(); }, "a timer"},
        {"idle", [] { return std::make_unique<wxIdleEvent>(); }, "an idle handler"},
        {"menu command", [] { return std::make_unique<wxCommandEvent>(wxEVT_MENU, 7); }, nullptr},
        {"button", [] { return std::make_unique<wxCommandEvent>(wxEVT_BUTTON, 7); }, nullptr},
        {"click", [] { return std::make_unique<wxMouseEvent>(wxEVT_LEFT_DOWN); }, nullptr},
        {"key", [] { return std::make_unique<wxKeyEvent>(wxEVT_KEY_DOWN); }, nullptr},
        {"close", [] { return std::make_unique<wxCloseEvent>(wxEVT_CLOSE_WINDOW); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<wxEvent> event = row.make();
        const wxEventTypeTag<wxEvent> type(event->GetEventType());
        std::vector<std::string> faults;
        const ToolkitCallback::Failure before =
            ToolkitCallback::SetFailure([&faults](const std::string& text) { faults.push_back(text); });
        const char* seen = nullptr;
        const auto handler = [&seen](wxEvent&) {
            seen = ToolkitCallback::Current();
            NestedLoops::Scope popup("a popup menu");
        };
        target.Bind(type, handler);
        target.ProcessEvent(*event);
        target.Unbind(type, handler);
        ToolkitCallback::SetFailure(before);
        EXPECT_EQ(ToolkitCallback::Current(), nullptr);
        if (row.callback) {
            EXPECT_STREQ(seen, row.callback);
            EXPECT_EQ(faults, std::vector<std::string>{std::string("A nested loop (a popup menu) began inside ") +
                                                       row.callback + "."});
        } else {
            EXPECT_EQ(seen, nullptr);
            EXPECT_TRUE(faults.empty()) << faults.front();
        }
    }
}

// Every kind of lock the window's thread may hold, against every kind of
// nested loop: a loop begun with one held is reported with the locks
// named, since an event it runs may wait for that lock on behalf of a
// thread that waits for this one. Holds that have ended, a recursive lock
// let go as often as it was taken, and another thread's holds are not.
TEST(NestedLoopGuard, ALoopBegunHoldingALockIsReported) {
    NestedLoops::Install();
    using Hold = std::function<std::shared_ptr<void>()>;
    // Each hold lasts while the object it gives is alive; null: none.
    const auto held = [](auto take, auto give) {
        take();
        return std::shared_ptr<void>(nullptr, [give](void*) { give(); });
    };
    static lumora::CountedLock<std::mutex> plain("a counted lock");
    static lumora::CountedLock<std::shared_mutex> shared("a counted shared lock");
    static SheetLock sheet("a sheet's document lock");
    static NimbalCore::YlmMutex core("a core lock");
    struct Lock {
        const char* name;
        Hold hold;
        const char* reported; // null: nothing
    };
    const Lock locks[] = {
        {"the image pool's lock",
         [&] {
             return held([] { NimbalCore::ImagePool::GetPoolLock().lock(); },
                         [] { NimbalCore::ImagePool::GetPoolLock().unlock(); });
         },
         "the image pool's lock"},
        {"a core lock", [&] { return held([] { core.lock(); }, [] { core.unlock(); }); }, "a core lock"},
        {"the camera interface's table, read",
         [&] {
             return held([] { NimbalCore::ZynImageLocks::EnterCalls(); },
                         [] { NimbalCore::ZynImageLocks::LeaveCalls(); });
         },
         "the camera interface's table of images"},
        {"the camera interface's table, changed",
         [&] {
             auto change = std::make_shared<NimbalCore::ZynImageLocks::TableChange>();
             return std::shared_ptr<void>(change);
         },
         "the camera interface's table of images"},
        {"a sheet's lock, twice",
         [&] { return held([] { sheet.lock(), sheet.lock(); }, [] { sheet.unlock(), sheet.unlock(); }); },
         "a sheet's document lock, a sheet's document lock"},
        {"a counted lock and a core lock",
         [&] { return held([] { plain.lock(), core.lock(); }, [] { core.unlock(), plain.unlock(); }); },
         "a counted lock, a core lock"},
        {"a shared lock, read", [&] { return held([] { shared.lock_shared(); }, [] { shared.unlock_shared(); }); },
         "a counted shared lock"},
        {"locks let go again",
         [&] {
             sheet.lock(), sheet.lock(), sheet.unlock(), sheet.unlock();
             { NimbalCore::StCriticalSectionLock pool(NimbalCore::ImagePool::GetPoolLock()); }
             std::unique_lock first(plain);
             std::unique_lock second(core);
             first.unlock();
             second.unlock();
             return std::shared_ptr<void>();
         },
         nullptr},
        {"another thread's hold",
         [&] {
             auto release = std::make_shared<std::promise<void>>();
             std::promise<void> taken;
             auto thread = std::make_shared<std::thread>([&taken, gate = release->get_future()]() mutable {
                 std::lock_guard guard(plain);
                 taken.set_value();
                 gate.wait();
             });
             taken.get_future().wait();
             return std::shared_ptr<void>(nullptr, [release, thread](void*) {
                 release->set_value();
                 thread->join();
             });
         },
         nullptr},
    };
    struct Loop {
        const char* kind;
        std::function<void()> run;
    };
    const Loop loops[] = {
        {"a modal dialog", RunModalDialog},
        {"a progress window's pump", PumpMessages},
        {"a popup menu", [] { NestedLoops::Scope popup("a popup menu"); }},
        {"a drag", [] { NestedLoops::Scope drag("a drag"); }},
        {"a print", [] { NestedLoops::Scope print("a print"); }},
    };
    for (const Lock& lock : locks) {
        for (const Loop& loop : loops) {
            SCOPED_TRACE(std::string(lock.name) + " / " + loop.kind);
            std::vector<std::string> faults;
            const ToolkitCallback::Failure before =
                ToolkitCallback::SetFailure([&faults](const std::string& text) { faults.push_back(text); });
            {
                const std::shared_ptr<void> hold = lock.hold();
                loop.run();
            }
            ToolkitCallback::SetFailure(before);
            EXPECT_EQ(lumora::HeldLocks::Count(), 0);
            if (lock.reported) {
                EXPECT_EQ(faults, std::vector<std::string>{std::string("A nested loop (") + loop.kind +
                                                           ") began holding " + lock.reported + "."});
            } else {
                EXPECT_TRUE(faults.empty()) << faults.front();
            }
        }
    }
}

// A box is a nested loop too: the program's error that leaves a paint is
// told once the paint is over, and only then; an error of no one's goes on
// to the toolkit, and outside every callback nothing changes.
TEST(NestedLoopGuard, AnErrorLeavingACallbackIsToldAfterIt) {
    NestedLoops::Install();
    const TypedEvent paint(wxEVT_PAINT);
    HookedMessageBoxes boxes;
    const char* shownInside = "no box";
    boxes.whileShown = [&] { shownInside = ToolkitCallback::Current(); };

    NestedLoops::CallHandler(paint, [] { YLM_THROW("a render", NimbalCore::NbErrRenderFailed); });
    EXPECT_TRUE(boxes.shown.empty()) << "told inside the paint";
    ASSERT_TRUE(gui::WaitFor([&] { return !boxes.shown.empty(); }));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Unable to render image."});
    EXPECT_EQ(shownInside, nullptr);

    EXPECT_THROW(NestedLoops::CallHandler(paint, [] { throw 42; }), int);
    wxCommandEvent command(wxEVT_MENU, 7);
    EXPECT_THROW(NestedLoops::CallHandler(command, [] { YLM_THROW("a render", NimbalCore::NbErrRenderFailed); }),
                 YlmErrp);
    EXPECT_EQ(ToolkitCallback::Current(), nullptr);
    gui::Settle(50);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// The program's handler of the toolkit's checks (the toolkit's own would
// show a box and run the program's timers in its loop): the failed check is
// a fault the guard's way reports, with where it failed and why, and no
// loop begins.
TEST(NestedLoopGuard, AFailedCheckOfTheToolkitIsReportedAsAFaultNeverABox) {
    NestedLoops::Install();
    std::vector<std::string> faults;
    const ToolkitCallback::Failure before =
        ToolkitCallback::SetFailure([&faults](const std::string& text) { faults.push_back(text); });
    int loops = 0;
    gui::ModalScenario box([&loops](wxDialog* dialog) {
        ++loops;
        dialog->EndModal(wxID_CANCEL);
    });
    const wxAssertHandler_t toolkits = wxSetAssertHandler(&ToolkitChecks::Report);
    const int line = __LINE__ + 1;
    wxFAIL_MSG("a check that fails on purpose");
    wxSetAssertHandler(toolkits);
    ToolkitCallback::SetFailure(before);
    gui::Settle(50);
    EXPECT_EQ(loops, 0) << "a box came up";
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("a check that fails on purpose"), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find("NestedLoopGuardTest.cpp:" + std::to_string(line)), std::string::npos) << faults[0];
}

} // namespace
