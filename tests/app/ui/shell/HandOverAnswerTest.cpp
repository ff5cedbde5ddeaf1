// A path a later start hands over is answered at once and opened after the
// answer, outside the connection's callback: what the open shows (its
// message, its progress) never runs inside the exchange, and the connection
// may end while it is up. The boxes here begin a nested loop as a real box
// does, and the connection ends inside the first one, as a later start that
// stopped waiting ends it.
#include "AutomationServer.h"
#include "CMainFrame.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "LumoraDocManager.h"
#include "LumoraServer.h"
#include "NestedLoops.h"
#include "ProgramFrame.h"
#include "ToolkitCallback.h"

#include <gtest/gtest.h>
#include <wx/weakref.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The toolkit's end of a connection whose other side hung up: it is marked
// lost, then told, which deletes it.
void HangUp(wxConnectionBase*& connection) {
    if (!connection) return;
    connection->SetConnected(false);
    connection->OnDisconnect();
    connection = nullptr;
}

// The program's target, as far as a hand-over reaches it.
class ManagerTarget : public AutomationTarget {
public:
    explicit ManagerTarget(LumoraDocManager*& manager) : manager_(manager) {}
    bool IsMainFrameVisible() override { return true; }
    void ShowMainFrame(bool) override {}
    void OpenDocument(const std::string& path, std::function<void(bool)> there) override {
        manager_->OpenHandedOver(path, std::move(there));
    }
    void BringForward() override {}

private:
    LumoraDocManager*& manager_;
};

class HandOverAnswer : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        fs::create_directories(settings_.Dir() / "Picks");
        const std::string picture =
            "convert -size 64x48 gradient:orange-navy '" + (settings_.Dir() / "Picks" / "A.JPG").string() + "'";
        ASSERT_EQ(std::system(picture.c_str()), 0);
        std::ofstream(settings_.Dir() / "bad.jpg") << "not a picture\n";
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_.get(), nullptr);
        NestedLoops::Install();
    }
    void TearDown() override { gui::EndProgramFrame(frame_, manager_); }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    wxWeakRef<CMainFrame> frame_;
};

TEST_F(HandOverAnswer, ThePathOpensAfterTheAnswerOutsideTheCallback) {
    struct Row {
        const char* name;
        fs::path path;
        const char* answer;
        bool opens;
        const char* said; // the start of the box shown after the answer; null: none
    };
    const fs::path dir = settings_.Dir();
    const Row rows[] = {
        {"unreadable", dir / "bad.jpg", "1", false, "Unable to open \"bad.jpg\""},
        {"missing", dir / "gone.jpg", "1", false, "Unable to open \"gone.jpg\""},
        {"picture", dir / "Picks" / "A.JPG", "1", true, nullptr},
        {"folder", dir / "Picks", "1", true, nullptr},
    };
    ManagerTarget target(manager_);
    AutomationServer items(target);
    items.SetReady();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> faults;
        const ToolkitCallback::Failure before =
            ToolkitCallback::SetFailure([&faults](const std::string& text) { faults.push_back(text); });
        // The toolkit deletes a connection whose other side hung up.
        wxConnectionBase* connection = new LumoraConnection(items, false);
        HookedMessageBoxes boxes;
        boxes.whileShown = [&connection] {
            NestedLoops::Scope box("a message box");
            HangUp(connection);
        };
        size_t size = 0;
        const void* data = connection->OnRequest("", "OpenFolder " + row.path.string(), &size, wxIPC_TEXT);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(data)), row.answer);
        EXPECT_TRUE(boxes.shown.empty()) << "a box was shown inside the exchange: " << boxes.shown.front();
        const wxString path = wxString::FromUTF8(row.path.string());
        EXPECT_EQ(manager_->FindDocumentByPath(path), nullptr) << "opened inside the exchange";

        if (row.opens) {
            EXPECT_TRUE(gui::WaitFor([&] { return manager_->FindDocumentByPath(path) != nullptr; }))
                << "not opened after the answer";
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
        } else {
            ASSERT_TRUE(gui::WaitFor([&] { return !boxes.shown.empty(); })) << "nothing said after the answer";
            EXPECT_EQ(boxes.shown.front().rfind(row.said, 0), 0u) << boxes.shown.front();
            gui::Settle(100);
            EXPECT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(manager_->FindDocumentByPath(path), nullptr);
        }
        EXPECT_TRUE(faults.empty()) << faults.front();
        HangUp(connection);
        ToolkitCallback::SetFailure(before);
        EXPECT_TRUE(manager_->CloseOpenDocuments(true));
    }
}

// Whatever the target does on an exchange runs inside the connection's
// callback, which the guard watches: a target that began a nested loop on
// a Request, a Poke or an Execute is reported, named by the exchange.
TEST(HandOverGuard, ALoopBegunOnAnyExchangeIsReported) {
    class LoopingTarget : public AutomationTarget {
    public:
        bool IsMainFrameVisible() override { return true; }
        void ShowMainFrame(bool) override { NestedLoops::Scope loop; }
        void OpenDocument(const std::string&, std::function<void(bool)>) override { NestedLoops::Scope loop; }
        void BringForward() override { NestedLoops::Scope loop; }
    };
    struct Row {
        const char* name;
        std::function<void(LumoraConnection&)> exchange;
        const char* callback;
    };
    const Row rows[] = {
        {"Request",
         [](LumoraConnection& c) {
             size_t size = 0;
             c.OnRequest("", "OpenFolder /nowhere", &size, wxIPC_TEXT);
         },
         "a connection's Request"},
        {"Poke", [](LumoraConnection& c) { c.OnPoke("", "Visible", "0", 2, wxIPC_TEXT); }, "a connection's Poke"},
        {"Execute", [](LumoraConnection& c) { c.OnExec("", "Raise"); }, "a connection's Execute"},
    };
    LoopingTarget target;
    AutomationServer items(target);
    items.SetReady();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> faults;
        const ToolkitCallback::Failure before =
            ToolkitCallback::SetFailure([&faults](const std::string& text) { faults.push_back(text); });
        LumoraConnection connection(items, false);
        connection.SetConnected(false);
        row.exchange(connection);
        ToolkitCallback::SetFailure(before);
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults.front().find(row.callback), std::string::npos) << faults.front();
    }
}

} // namespace

namespace {

// Two links to one device (here /dev/zero, which no kind opens) handed over
// by one later start, the second while the first's open still fails with
// its message up: each is a path of its own, opened and said on its own.
// Only an open that succeeded names a document that a later path may bring
// forward.
TEST_F(HandOverAnswer, TwoLinksToOneDeviceAreEachSaid) {
    const fs::path first = settings_.Dir() / "zero1.jpg", second = settings_.Dir() / "zero2.jpg";
    fs::create_symlink("/dev/zero", first);
    fs::create_symlink("/dev/zero", second);
    HookedMessageBoxes boxes;
    boxes.whileShown = [&] {
        if (boxes.shown.size() != 1) return;
        manager_->OpenHandedOver(second.string());
        wxTheApp->ProcessPendingEvents();
    };
    manager_->OpenHandedOver(first.string());
    ASSERT_TRUE(gui::WaitFor([&] { return boxes.shown.size() >= 2; })) << "a path was never said";
    wxTheApp->ProcessPendingEvents();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].rfind("Unable to open \"zero1.jpg\"", 0), 0u) << boxes.shown[0];
    EXPECT_EQ(boxes.shown[1].rfind("Unable to open \"zero2.jpg\"", 0), 0u) << boxes.shown[1];
    EXPECT_TRUE(manager_->GetDocuments().empty());
}

// A folder named with a trailing slash is the folder: its sheet bears the
// folder's name, and the same folder named without the slash (or with it,
// or through a link) comes forward rather than opening twice.
TEST_F(HandOverAnswer, AFolderIsOneDocumentWhateverItsTrailingSlash) {
    const fs::path folder = settings_.Dir() / "Picks";
    fs::create_directory_symlink(folder, settings_.Dir() / "Linked");
    for (const std::string& path :
         {folder.string() + "/", folder.string(), folder.string() + "//", (settings_.Dir() / "Linked").string()}) {
        SCOPED_TRACE(path);
        manager_->OpenHandedOver(path);
        ASSERT_TRUE(gui::WaitFor([&] { return manager_->GetDocuments().size() == 1; }));
        wxTheApp->ProcessPendingEvents();
        ASSERT_EQ(manager_->GetDocuments().size(), 1u) << "the folder opened twice";
        wxDocument* sheet = manager_->GetDocumentsVector().front();
        EXPECT_EQ(sheet->GetUserReadableName(), "Picks");
        EXPECT_EQ(sheet->GetFilename(), wxString::FromUTF8(folder.string()));
        ASSERT_NE(sheet->GetFirstView(), nullptr);
        EXPECT_EQ(sheet->GetFirstView()->GetFrame()->GetLabel(), "Picks");
        // The frame names the document in front at its next tick.
        EXPECT_TRUE(gui::WaitFor([&] { return frame_->GetTitle() == "Zyn Lumora - Picks"; })) << frame_->GetTitle();
    }
    EXPECT_TRUE(manager_->CloseOpenDocuments(true));
}

// Paths handed over while a preview renders behind its progress window: the
// window's pump answers the exchanges and runs the opens posted after them.
// An open begun there would render inside that pump, where its own progress
// window cannot pump, and the program would answer the later start's next
// exchange only once that whole render was over: a render longer than the
// later start's bound (a big raw on a busy machine) leaves it saying the
// program does not answer, the rest of its paths never handed over. What is
// handed over opens once the render under way is over, in its order, the
// last path in front.
TEST_F(HandOverAnswer, PathsHandedOverDuringARenderOpenAfterItAndTheNextExchangeIsAnswered) {
    const fs::path dir = settings_.Dir();
    for (const char* name : {"A.ZYR", "B.ZYR", "C.ZYR", "Picks/S.ZYR"}) ASSERT_TRUE(gui::WriteSampleRaw(dir / name));
    struct Row {
        const char* name;
        std::vector<fs::path> handed;
    };
    const Row rows[] = {
        {"a picture", {dir / "B.ZYR"}},
        {"two pictures and a folder", {dir / "B.ZYR", dir / "C.ZYR", dir / "Picks"}},
    };
    ManagerTarget target(manager_);
    AutomationServer items(target);
    items.SetReady();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No socket under it: the exchanges are called as the toolkit calls them.
        LumoraConnection connection(items, false);
        connection.SetConnected(false);
        bool inOpen = false, handedInOpen = false, answered = false;
        std::vector<std::string> openWhenAnswered;
        // Posted before the open: its progress window runs it at its first
        // pump, as it runs a later start's exchanges then. The exchange
        // after the paths is answered behind their opens.
        wxTheApp->CallAfter([&] {
            handedInOpen = inOpen;
            for (const fs::path& path : row.handed) {
                size_t size = 0;
                const void* taken = connection.OnRequest("", "OpenFolder " + path.string(), &size, wxIPC_TEXT);
                EXPECT_EQ(std::string(taken ? static_cast<const char*>(taken) : ""), "1");
            }
            wxTheApp->CallAfter([&] {
                answered = true;
                for (const fs::path& path : row.handed)
                    if (manager_->FindOpenDocument(path.string())) openWhenAnswered.push_back(path.string());
            });
        });
        inOpen = true;
        wxDocument* first = manager_->CreateDocument(wxString::FromUTF8((dir / "A.ZYR").string()), wxDOC_SILENT);
        inOpen = false;
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(handedInOpen) << "the open's progress window never pumped";
        ASSERT_TRUE(gui::WaitFor([&] { return answered; }));
        EXPECT_TRUE(openWhenAnswered.empty()) << "the next exchange was answered only once " << openWhenAnswered.front()
                                              << " had opened: its render ran inside the other's progress window";

        EXPECT_TRUE(gui::WaitFor([&] {
            for (const fs::path& path : row.handed)
                if (!manager_->FindOpenDocument(path.string())) return false;
            return true;
        })) << "not everything handed over opened";
        std::vector<wxDocument*> inOrder{first};
        for (const fs::path& path : row.handed) inOrder.push_back(manager_->FindOpenDocument(path.string()));
        const wxVector<wxDocument*> open = manager_->GetDocumentsVector();
        EXPECT_EQ(std::vector<wxDocument*>(open.begin(), open.end()), inOrder);
        EXPECT_EQ(manager_->GetCurrentDocument(), inOrder.back());
        EXPECT_FALSE(NestedLoops::Running());
        EXPECT_TRUE(manager_->CloseOpenDocuments(true));
    }
}

} // namespace
