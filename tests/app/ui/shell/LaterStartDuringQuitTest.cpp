// A later start hands its folder over while the quit asks about a changed
// sheet: the folder's sheet opens once the questions are over. The quit
// ends there with that sheet open and everything it uses in place (the
// document templates above all); a close nobody may refuse shows nothing.
// The folder asked about, handed over again, ends the quit too: its sheet,
// closed by the answer, opens again.
#include "CContactSheetDoc.h"
#include "Image.h"
#include "ImageRendering.h"
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "GuiTest.h"
#include "LumoraDocManager.h"
#include "MessageBoxService.h"
#include "NestedLoops.h"
#include "ProgramFrame.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/weakref.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Answers every save question No; at the question numbered handOverAt a
// folder is handed over meanwhile, as the automation server hands a later
// start's path over inside the question's loop, and the question's loop
// runs what the hand-over left to run after its answer.
class HandOverBoxes : public MessageBoxService {
public:
    HandOverBoxes(LumoraDocManager* manager, fs::path folder, int handOverAt)
        : manager_(manager), folder_(std::move(folder)), handOverAt_(handOverAt) {
        MessageBoxService::SetCurrent(this);
    }
    ~HandOverBoxes() override { MessageBoxService::SetCurrent(nullptr); }
    int Show(const std::string&, const std::string&, Buttons) override {
        NestedLoops::Scope question;
        if (++asked == handOverAt_) {
            manager_->OpenHandedOver(folder_.string());
            wxTheApp->ProcessPendingEvents();
            shownDuringQuestion = manager_->FindDocumentByPath(wxString::FromUTF8(folder_.string())) != nullptr;
        }
        return kAnswerNo;
    }

    int asked = 0;
    // Shown while a question was still up, which its answer may close.
    bool shownDuringQuestion = false;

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
        const std::string picture =
            "convert -size 64x48 gradient:orange-navy '" + (settings_.Dir() / "A" / "A.JPG").string() + "'";
        ASSERT_EQ(std::system(picture.c_str()), 0);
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
    // The first image of a sheet once its first scan is done; null when none comes.
    static NimbalCore::Image* FirstImage(wxDocument* doc) {
        auto* sheet = dynamic_cast<CContactSheetDoc*>(doc);
        if (!sheet || !gui::WaitFor([sheet] {
                return sheet->Sheet().IsFirstScanComplete() && !sheet->Sheet().GetSlides().empty();
            }))
            return nullptr;
        return sheet->Sheet().GetSlides().front()->GetRendering()->GetImage()->Get();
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
        const char* handed; // the folder handed over
    };
    const Row rows[] = {{"TheOnlyQuestion", 1, 1, "Handed"},
                        {"TheLastOfTwo", 2, 2, "Handed"},
                        {"TheFirstOfTwo", 2, 1, "Handed"},
                        {"TheFolderAsked", 1, 1, "A"},
                        {"TheFolderAskedFirstOfTwo", 2, 1, "A"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CContactSheetDoc* asked = OpenChanged("A");
        ASSERT_NE(asked, nullptr);
        // Its change: a tag, made in the image as the sheet's Tag does.
        NimbalCore::Image* picture = FirstImage(asked);
        ASSERT_NE(picture, nullptr);
        picture->SetTagged(true);
        if (row.changedSheets == 2) {
            ASSERT_NE(OpenChanged("C"), nullptr);
        }
        const fs::path handed = settings_.Dir() / row.handed;
        HandOverBoxes boxes(manager_, handed, row.handOverAt);
        frame_->Close();
        gui::Settle(100);
        EXPECT_EQ(boxes.asked, row.changedSheets);
        // Another folder opens only once the questions are over.
        if (std::string(row.handed) != "A") {
            EXPECT_FALSE(boxes.shownDuringQuestion);
        }
        EXPECT_TRUE(FrameStays()) << "the program quit with the sheet handed over";
        ASSERT_TRUE(frame_);
        EXPECT_EQ(manager_->GetDocuments().size(), 1u) << "a sheet answered No stayed open";
        wxDocument* shown = manager_->FindDocumentByPath(wxString::FromUTF8(handed.string()));
        ASSERT_NE(shown, nullptr) << "the folder handed over is not shown";
        // The folder asked about was closed by its No, and is shown anew,
        // its change gone as the answer said.
        if (std::string(row.handed) == "A") {
            EXPECT_FALSE(shown->IsModified());
            NimbalCore::Image* again = FirstImage(shown);
            ASSERT_NE(again, nullptr);
            EXPECT_FALSE(again->IsTagged()) << "the sheet shows the tag its No let go";
        }
        EXPECT_EQ(manager_->GetTemplates().size(), 5u) << "the document templates went";
        EXPECT_FALSE(NestedLoops::Running());
        // The sheet shown goes on as any sheet: it closes and opens again.
        EXPECT_TRUE(manager_->CloseDocument(shown));
        EXPECT_NE(gui::OpenSheet(manager_, handed), nullptr);
        EXPECT_TRUE(manager_->CloseOpenDocuments(true));
    }
}

// The picture a changed preview shows, handed over during the quit's
// question about it: answered No, the preview opens anew, the change let go.
TEST_F(LaterStartDuringQuit, ThePictureAskedAboutOpensAnew) {
    const fs::path file = settings_.Dir() / "A" / "A.JPG";
    auto* preview =
        dynamic_cast<CPreviewDoc*>(manager_->CreateDocument(wxString::FromUTF8(file.string()), wxDOC_SILENT));
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->GetCurrentRendering(), nullptr);
    preview->GetCurrentRendering()->GetImage()->Get()->SetTagged(true);
    preview->Modify(true);
    HandOverBoxes boxes(manager_, file, 1);
    frame_->Close();
    gui::Settle(100);
    EXPECT_EQ(boxes.asked, 1);
    EXPECT_TRUE(FrameStays()) << "the program quit with the picture handed over";
    auto* shown = dynamic_cast<CPreviewDoc*>(manager_->FindDocumentByPath(wxString::FromUTF8(file.string())));
    ASSERT_NE(shown, nullptr) << "the picture handed over is not shown";
    ASSERT_NE(shown->GetCurrentRendering(), nullptr);
    EXPECT_FALSE(shown->IsModified());
    EXPECT_FALSE(shown->GetCurrentRendering()->GetImage()->Get()->IsTagged())
        << "the preview shows the tag its No let go";
    EXPECT_TRUE(manager_->CloseOpenDocuments(true));
}

// A path that is not there, handed over during the quit's question, is
// said to be so and changes nothing: answered No, the quit goes on.
TEST_F(LaterStartDuringQuit, APathNotThereLeavesTheQuitAsAnswered) {
    ASSERT_NE(OpenChanged("A"), nullptr);
    HandOverBoxes boxes(manager_, settings_.Dir() / "Gone", 1);
    frame_->Close();
    EXPECT_TRUE(gui::WaitFor([this] { return !frame_; })) << "a path that is not there ended the quit";
    EXPECT_TRUE(manager_->GetDocuments().empty());
}

TEST_F(LaterStartDuringQuit, AQuitNobodyMayRefuseClosesTheHandedOverSheetToo) {
    ASSERT_NE(OpenChanged("A"), nullptr);
    HandOverBoxes boxes(manager_, settings_.Dir() / "Handed", 1);
    frame_->Close(true);
    EXPECT_EQ(boxes.asked, 1);
    EXPECT_TRUE(manager_->GetDocuments().empty()) << "a sheet stayed open after the quit";
    EXPECT_TRUE(gui::WaitFor([this] { return !frame_; })) << "the program did not quit";
}

} // namespace
