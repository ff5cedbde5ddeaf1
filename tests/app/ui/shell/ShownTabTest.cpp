// The document the frame's commands reach (File > Close among them) is the
// one whose tab is shown, and the last one asked to open is in front,
// whatever order the opens end in. A picture's open runs a progress window whose pump lets a
// path handed over meanwhile open in front of it; the earlier open, ending
// last, must not take the commands from the tab in front. A path already
// open comes forward and takes them.
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "GuiTest.h"
#include "LumoraDocManager.h"
#include "ProgramFrame.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// How the documents A and B come to be open; the one that should be in
// front and take the commands afterwards.
struct OpenOrder {
    const char* name;
    std::function<void(LumoraDocManager& manager, const fs::path& a, const fs::path& b)> open;
    char front;
};

wxDocument* Open(LumoraDocManager& manager, const fs::path& path) {
    return manager.CreateDocument(wxString::FromUTF8(path.string()), wxDOC_SILENT);
}

class ShownTab : public ::testing::TestWithParam<OpenOrder> {
protected:
    void SetUp() override {
        settings_.Install();
        for (const char* name : {"A.JPG", "B.JPG"}) {
            const std::string convert =
                "convert -size 640x480 gradient:orange-navy '" + (settings_.Dir() / name).string() + "'";
            ASSERT_EQ(std::system(convert.c_str()), 0);
        }
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_.get(), nullptr);
    }
    void TearDown() override { gui::EndProgramFrame(frame_, manager_); }

    wxDocument* Shown(const char* name) const {
        return manager_->FindDocumentByPath(wxString::FromUTF8((settings_.Dir() / name).string()));
    }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    wxWeakRef<CMainFrame> frame_;
};

TEST_P(ShownTab, TheShownTabsDocumentTakesTheCommands) {
    const OpenOrder& order = GetParam();
    order.open(*manager_, settings_.Dir() / "A.JPG", settings_.Dir() / "B.JPG");
    gui::Settle(100);
    wxDocument* a = Shown("A.JPG");
    wxDocument* b = Shown("B.JPG");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    wxDocument* front = order.front == 'A' ? a : b;
    wxDocument* behind = front == a ? b : a;
    ASSERT_EQ(frame_->GetActiveChild(), front->GetFirstView()->GetFrame()) << "the tab in front is not " << order.front;
    EXPECT_EQ(manager_->GetCurrentDocument(), front)
        << "the commands reach " << (manager_->GetCurrentDocument() == behind ? "the document behind" : "none");

    // File > Close closes the picture shown, and only it.
    const wxWeakRef<wxDocument> frontRef(front);
    const wxWeakRef<wxDocument> behindRef(behind);
    gui::SendMenuCommand(frame_.get(), wxID_CLOSE);
    gui::Settle(100);
    EXPECT_FALSE(frontRef) << "File > Close left the picture shown open";
    EXPECT_TRUE(behindRef) << "File > Close closed the picture behind";
    ASSERT_TRUE(behindRef);
    EXPECT_EQ(frame_->GetActiveChild(), behindRef->GetFirstView()->GetFrame());
    EXPECT_EQ(manager_->GetCurrentDocument(), behindRef.get());
}

INSTANTIATE_TEST_SUITE_P(
    EveryOrder, ShownTab,
    ::testing::Values(OpenOrder{"OneAfterTheOther",
                                [](LumoraDocManager& manager, const fs::path& a, const fs::path& b) {
                                    Open(manager, a);
                                    Open(manager, b);
                                },
                                'B'},
                      // B handed over while A's progress window pumps: B opens inside A's
                      // open, and A's open ends last.
                      OpenOrder{"LaterOpenEndsFirst",
                                [](LumoraDocManager& manager, const fs::path& a, const fs::path& b) {
                                    bool bOpened = false;
                                    wxTheApp->CallAfter(
                                        [&manager, &bOpened, b] { bOpened = Open(manager, b) != nullptr; });
                                    Open(manager, a);
                                    ASSERT_TRUE(bOpened) << "B did not open inside A's open";
                                },
                                'B'},
                      // A opened again from behind B's tab: A comes forward.
                      OpenOrder{"OpenAgainFromBehind",
                                [](LumoraDocManager& manager, const fs::path& a, const fs::path& b) {
                                    Open(manager, a);
                                    Open(manager, b);
                                    Open(manager, a);
                                },
                                'A'}),
    [](const ::testing::TestParamInfo<OpenOrder>& info) { return std::string(info.param.name); });

} // namespace
