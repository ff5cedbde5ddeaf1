// A later start hands a path over while a changed document's close asks
// whether to save it, whichever road asked for the close. A path naming
// another document opens as any hand-over does; one naming the document
// asked about brings it forward behind the question, and once the answer
// has closed it, it opens anew: the later start was told its path was
// taken, so the picture or folder must not end up shown nowhere.
#include "CCloseUpDialogBar.h"
#include "CContactSheetDoc.h"
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "GuiTest.h"
#include "Image.h"
#include "ImageRendering.h"
#include "LumoraDocManager.h"
#include "MessageBoxService.h"
#include "NestedLoops.h"
#include "ProgramFrame.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Answers the save question No (or Cancel); a path is handed over while
// the first question is up, as the server hands a later start's path over
// from the question's loop. Boxes other than the save question (a path
// that is not there is said so) are answered OK.
class CloseQuestionHandOver : public MessageBoxService {
public:
    CloseQuestionHandOver(LumoraDocManager* manager, fs::path handed, int answer)
        : manager_(manager), handed_(std::move(handed)), answer_(answer) {
        MessageBoxService::SetCurrent(this);
    }
    ~CloseQuestionHandOver() override { MessageBoxService::SetCurrent(nullptr); }
    int Show(const std::string&, const std::string&, Buttons buttons) override {
        if (buttons != kYesNoCancel) return kAnswerOk;
        NestedLoops::Scope question;
        if (++asked == 1) {
            manager_->OpenHandedOver(handed_.string());
            // The path opens after the exchange's answer, from the queue the
            // question's own loop runs.
            wxTheApp->ProcessPendingEvents();
        }
        return answer_;
    }

    int asked = 0;

private:
    LumoraDocManager* manager_;
    fs::path handed_;
    int answer_;
};

void SendMenu(CMainFrame& frame, int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    frame.ProcessWindowEvent(command);
}

// A way the user closes the changed document (or everything).
struct CloseRoad {
    const char* name;
    std::function<void(CMainFrame& frame, wxDocument& doc)> close;
};

// The document the question asks about: a changed preview or sheet.
enum class Asked { kPicture, kFolder };

class LaterStartDuringClose : public ::testing::TestWithParam<CloseRoad> {
protected:
    void SetUp() override {
        settings_.Install();
        for (const char* name : {"A", "Handed"}) fs::create_directories(settings_.Dir() / name);
        for (const char* picture : {"A/A.JPG", "Handed/H.JPG"}) {
            const std::string convert =
                "convert -size 64x48 gradient:orange-navy '" + (settings_.Dir() / picture).string() + "'";
            ASSERT_EQ(std::system(convert.c_str()), 0);
        }
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_.get(), nullptr);
        NestedLoops::Install();
    }
    void TearDown() override { gui::EndProgramFrame(frame_, manager_); }

    fs::path PathOf(Asked asked) const {
        return asked == Asked::kPicture ? settings_.Dir() / "A" / "A.JPG" : settings_.Dir() / "A";
    }
    // The first image the document shows once it is read; null when none comes.
    static NimbalCore::Image* ShownImage(wxDocument* doc) {
        if (auto* preview = dynamic_cast<CPreviewDoc*>(doc)) {
            NimbalCore::ImageRendering* rendering = preview->GetCurrentRendering();
            return rendering ? rendering->GetImage()->Get() : nullptr;
        }
        auto* sheet = dynamic_cast<CContactSheetDoc*>(doc);
        if (!sheet || !gui::WaitFor([sheet] {
                return sheet->Sheet().IsFirstScanComplete() && !sheet->Sheet().GetSlides().empty();
            }))
            return nullptr;
        return sheet->Sheet().GetSlides().front()->GetRendering()->GetImage()->Get();
    }
    // The document opened and changed: its image tagged.
    wxDocument* OpenChanged(Asked asked) {
        wxDocument* doc = manager_->CreateDocument(wxString::FromUTF8(PathOf(asked).string()), wxDOC_SILENT);
        NimbalCore::Image* image = ShownImage(doc);
        if (!image) return nullptr;
        image->SetTagged(true);
        doc->Modify(true);
        return doc;
    }
    wxDocument* Shown(const fs::path& path) const {
        return manager_->FindDocumentByPath(wxString::FromUTF8(path.string()));
    }
    // Closes what is open without a question (a test that failed may
    // leave a changed document).
    void CloseEverything() {
        for (wxDocument* doc : manager_->GetDocumentsVector()) doc->Modify(false);
        EXPECT_TRUE(manager_->CloseOpenDocuments(true));
    }
    bool FrameStays() const {
        return frame_ && !frame_->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(frame_.get());
    }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    wxWeakRef<CMainFrame> frame_;
};

TEST_P(LaterStartDuringClose, ThePathHandedOverIsShownAfterTheAnswer) {
    const CloseRoad& road = GetParam();
    for (const Asked asked : {Asked::kPicture, Asked::kFolder}) {
        for (const bool handsOverAsked : {true, false}) {
            SCOPED_TRACE(std::string(asked == Asked::kPicture ? "picture" : "folder") +
                         (handsOverAsked ? ", the one asked about handed over" : ", another handed over"));
            wxDocument* doc = OpenChanged(asked);
            ASSERT_NE(doc, nullptr);
            const wxWeakRef<wxDocument> askedDoc(doc);
            const fs::path handed = handsOverAsked ? PathOf(asked) : settings_.Dir() / "Handed";
            {
                CloseQuestionHandOver boxes(manager_, handed, MessageBoxService::kAnswerNo);
                road.close(*frame_, *doc);
                EXPECT_TRUE(gui::WaitFor([&] { return !askedDoc && Shown(handed); }))
                    << "the document asked about stayed open, or the path handed over is shown nowhere";
                gui::Settle(100);
                EXPECT_EQ(boxes.asked, 1);
            }
            EXPECT_TRUE(FrameStays()) << "the program quit with a path handed over";
            ASSERT_TRUE(frame_);
            EXPECT_EQ(manager_->GetDocuments().size(), 1u) << "a document answered No stayed open";
            wxDocument* shown = Shown(handed);
            ASSERT_NE(shown, nullptr) << "the path handed over is shown nowhere";
            // Shown anew: the change the answer let go is not in it.
            EXPECT_FALSE(shown->IsModified());
            NimbalCore::Image* image = ShownImage(shown);
            ASSERT_NE(image, nullptr);
            EXPECT_FALSE(image->IsTagged()) << "the document shows the tag its No let go";
            EXPECT_FALSE(NestedLoops::Running());
            CloseEverything();
            gui::Settle(100);
        }
    }
}

// Cancelled, the close leaves the document as it was; the path handed over
// named it and brought it forward, and later closes of it do not open it
// again.
TEST_P(LaterStartDuringClose, ACancelledCloseLeavesTheDocumentAndItsLaterCloseFinal) {
    const CloseRoad& road = GetParam();
    wxDocument* doc = OpenChanged(Asked::kPicture);
    ASSERT_NE(doc, nullptr);
    const wxWeakRef<wxDocument> askedDoc(doc);
    {
        CloseQuestionHandOver boxes(manager_, PathOf(Asked::kPicture), MessageBoxService::kAnswerCancel);
        road.close(*frame_, *doc);
        // The next close comes as soon as the question is answered, before
        // the program is idle again: a photographer's Ctrl+W right after
        // the Cancel is taken before then.
        // (A road through the menus asks at once; one through keys asks
        // once the program has taken them.)
        if (boxes.asked == 0) {
            EXPECT_TRUE(gui::WaitFor([&] { return boxes.asked > 0; })) << "no question";
        }
        EXPECT_EQ(boxes.asked, 1);
    }
    ASSERT_TRUE(askedDoc) << "Cancel closed the document";
    EXPECT_TRUE(askedDoc->IsModified());
    EXPECT_TRUE(FrameStays());
    askedDoc->Modify(false);
    EXPECT_TRUE(manager_->CloseDocument(askedDoc.get()));
    gui::Settle(200);
    EXPECT_TRUE(manager_->GetDocuments().empty()) << "a close after the cancelled one opened the picture again";
}

// Ctrl+W typed into a close-up window: the frame's menus have the key.
void CtrlWInCloseUp(CMainFrame& frame, wxDocument& doc) {
    NimbalCore::ImageRendering* rendering = nullptr;
    if (auto* preview = dynamic_cast<CPreviewDoc*>(&doc)) rendering = preview->GetCurrentRendering();
    if (auto* sheet = dynamic_cast<CContactSheetDoc*>(&doc))
        rendering = sheet->Sheet().GetSlides().front()->GetRendering();
    ASSERT_NE(frame.OpenCloseUpBar(rendering), nullptr);
    CCloseUpDialogBar* bar = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* closeUp = dynamic_cast<CCloseUpDialogBar*>(window)) bar = closeUp;
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->GetChildren().empty());
    gui::Key(bar->GetChildren().front(), 'W', wxMOD_CONTROL);
}

INSTANTIATE_TEST_SUITE_P(
    ByEveryRoad, LaterStartDuringClose,
    ::testing::Values(CloseRoad{"FileClose", [](CMainFrame& frame, wxDocument&) { SendMenu(frame, wxID_CLOSE); }},
                      CloseRoad{"WindowClose",
                                [](CMainFrame& frame, wxDocument&) {
                                    wxMenu* menu = frame.GetWindowMenu();
                                    const int id = menu ? menu->FindItem("Close") : wxNOT_FOUND;
                                    ASSERT_NE(id, wxNOT_FOUND);
                                    SendMenu(frame, id);
                                }},
                      CloseRoad{"CloseAll", [](CMainFrame& frame, wxDocument&) { SendMenu(frame, wxID_CLOSE_ALL); }},
                      // The tab's close box closes the document's window.
                      CloseRoad{"CloseUpCtrlW", CtrlWInCloseUp},
                      CloseRoad{"TabClose",
                                [](CMainFrame&, wxDocument& doc) { doc.GetFirstView()->GetFrame()->Close(); }},
                      // The window manager's close of the frame with the one document.
                      CloseRoad{"FrameClose", [](CMainFrame& frame, wxDocument&) { frame.Close(); }}),
    [](const ::testing::TestParamInfo<CloseRoad>& info) { return std::string(info.param.name); });

} // namespace
