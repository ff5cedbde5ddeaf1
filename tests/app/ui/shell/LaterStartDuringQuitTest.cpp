// A later start hands its folder over while the quit asks about a changed
// sheet: the folder's sheet opens inside the question's loop. The quit ends
// there with that sheet open and everything it uses in place (the document
// templates above all); a close nobody may refuse closes it as well.
#include "CContactSheetDoc.h"
#include "CMainFrame.h"
#include "GuiTest.h"
#include "LumoraDocManager.h"
#include "MessageBoxService.h"
#include "NestedLoops.h"
#include "ProgramFrame.h"

#include <gtest/gtest.h>
#include <wx/weakref.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

bool StillOpen(wxDocManager* manager, wxDocument* doc) {
    const wxList& docs = manager->GetDocuments();
    return std::find(docs.begin(), docs.end(), doc) != docs.end();
}

// Answers every save question No; at the question numbered handOverAt a
// folder's sheet opens meanwhile, as the automation server opens a later
// start's path inside the question's loop.
class HandOverBoxes : public MessageBoxService {
public:
    HandOverBoxes(LumoraDocManager* manager, fs::path folder, int handOverAt)
        : manager_(manager), folder_(std::move(folder)), handOverAt_(handOverAt) {
        MessageBoxService::SetCurrent(this);
    }
    ~HandOverBoxes() override { MessageBoxService::SetCurrent(nullptr); }
    int Show(const std::string&, const std::string&, Buttons) override {
        NestedLoops::Scope question;
        if (++asked == handOverAt_) handedOver = gui::OpenSheet(manager_, folder_);
        return kAnswerNo;
    }

    int asked = 0;
    CContactSheetDoc* handedOver = nullptr;

private:
    LumoraDocManager* manager_;
    fs::path folder_;
    int handOverAt_;
};

class LaterStartDuringQuit : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        for (const char* name : {"A", "C", "Handed"}) fs::create_directories(settings_.Dir() / name);
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_.get(), nullptr);
        NestedLoops::Install();
    }
    void TearDown() override { gui::EndProgramFrame(frame_, manager_); }

    CContactSheetDoc* OpenChanged(const char* name) {
        CContactSheetDoc* sheet = gui::OpenSheet(manager_, settings_.Dir() / name);
        if (sheet) sheet->Modify(true);
        return sheet;
    }
    bool FrameStays() const {
        return frame_ && !frame_->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(frame_.get());
    }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    wxWeakRef<CMainFrame> frame_;
};

TEST_F(LaterStartDuringQuit, TheQuitEndsWithTheHandedOverSheetOpen) {
    struct Row {
        const char* name;
        int changedSheets;
        int handOverAt;
    };
    const Row rows[] = {{"TheOnlyQuestion", 1, 1}, {"TheLastOfTwo", 2, 2}, {"TheFirstOfTwo", 2, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(OpenChanged("A"), nullptr);
        if (row.changedSheets == 2) {
            ASSERT_NE(OpenChanged("C"), nullptr);
        }
        HandOverBoxes boxes(manager_, settings_.Dir() / "Handed", row.handOverAt);
        frame_->Close();
        gui::Settle(100);
        EXPECT_EQ(boxes.asked, row.changedSheets);
        ASSERT_NE(boxes.handedOver, nullptr);
        EXPECT_TRUE(FrameStays()) << "the program quit with the sheet handed over";
        ASSERT_TRUE(frame_);
        EXPECT_TRUE(StillOpen(manager_, boxes.handedOver)) << "the sheet handed over was closed";
        EXPECT_EQ(manager_->GetDocuments().size(), 1u) << "a sheet answered No stayed open";
        EXPECT_EQ(manager_->GetTemplates().size(), 5u) << "the document templates went";
        EXPECT_FALSE(NestedLoops::Running());
        // The sheet shown goes on as any sheet: it closes and opens again.
        EXPECT_TRUE(manager_->CloseDocument(boxes.handedOver));
        EXPECT_NE(gui::OpenSheet(manager_, settings_.Dir() / "Handed"), nullptr);
        EXPECT_TRUE(manager_->CloseDocuments(true));
    }
}

TEST_F(LaterStartDuringQuit, AQuitNobodyMayRefuseClosesTheHandedOverSheetToo) {
    ASSERT_NE(OpenChanged("A"), nullptr);
    HandOverBoxes boxes(manager_, settings_.Dir() / "Handed", 1);
    frame_->Close(true);
    ASSERT_NE(boxes.handedOver, nullptr);
    EXPECT_TRUE(manager_->GetDocuments().empty()) << "a sheet stayed open after the quit";
    EXPECT_TRUE(gui::WaitFor([this] { return !frame_; })) << "the program did not quit";
}

} // namespace
