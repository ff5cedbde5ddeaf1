// Changes the user lets go at a close's question (No) never come back,
// whatever else still holds the picture's image when the close is over: a
// close-up window (which lets go of it only once the close's events have
// run), the contact sheet's slide, the image pool. Every road that asks
// (the quit, Close All, File > Close, a tab's close); a preview's question
// and a sheet's. The picture opened anew at once, the slide and the sheet's
// Save all see the file as it is. A preview left open on a picture the
// sheet changed keeps the change, and its own question with it.
#include "CContactSheetDoc.h"
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "CloseUpViewBase.h"
#include "GuiTest.h"
#include "Image.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "LumoraDocManager.h"
#include "MessageBoxService.h"
#include "NestedLoops.h"
#include "ProgramFrame.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Road { kQuit, kCloseAll, kFileClose, kTabClose };
const char* Name(Road road) {
    const char* names[] = {"the quit", "Close All", "File > Close", "the tab's close"};
    return names[int(road)];
}
// What holds the picture besides the document asked about, and which
// document is asked.
enum class Holder { kCloseUp, kSheet, kCloseUpOfSheet, kPreviewOfSheet };
const char* Name(Holder holder) {
    const char* names[] = {"a close-up window", "the sheet's slide", "a slide's close-up window, the sheet asked",
                           "a preview, the sheet asked"};
    return names[int(holder)];
}

// Answers the question about the document asked No, and any other Cancel
// (a round that goes on to another document stops there, and the program
// stays); at the first question the picture's path is handed over, as a
// later start would hand it, so that the quit shows it at once.
class Answers : public MessageBoxService {
public:
    Answers(LumoraDocManager& manager, std::string asked, std::string handed)
        : manager_(manager), asked_(std::move(asked)), handed_(std::move(handed)) {
        MessageBoxService::SetCurrent(this);
    }
    ~Answers() override { MessageBoxService::SetCurrent(nullptr); }
    int Show(const std::string& text, const std::string&, Buttons buttons) override {
        NestedLoops::Scope box("a message box");
        if (buttons != kYesNoCancel) {
            said.push_back(text);
            return kAnswerOk;
        }
        questions.push_back(text);
        if (questions.size() == 1) {
            manager_.OpenHandedOver(handed_);
            wxTheApp->ProcessPendingEvents();
        }
        return text == asked_ ? kAnswerNo : kAnswerCancel;
    }

    std::vector<std::string> questions, said;

private:
    LumoraDocManager& manager_;
    std::string asked_, handed_;
};

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DiscardedChanges : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Install();
        NestedLoops::Install();
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_.get(), nullptr);
    }
    void TearDown() override {
        if (manager_) gui::EndProgramFrame(frame_, manager_);
    }
    bool FrameStays() const {
        return frame_ && !frame_->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(frame_.get());
    }
    CPreviewDoc* OpenPreview(const fs::path& file) {
        return dynamic_cast<CPreviewDoc*>(manager_->CreateDocument(wxString::FromUTF8(file.string()), wxDOC_SILENT));
    }
    CContactSheetDoc* OpenSheet(const fs::path& folder, size_t slides) {
        CContactSheetDoc* sheet = gui::OpenSheet(manager_, folder);
        if (!sheet || !gui::WaitFor([&] { return sheet->Sheet().GetSlides().size() == slides; })) return nullptr;
        return sheet;
    }
    static SheetDocument::SlidePtr SlideOf(CContactSheetDoc& sheet, const fs::path& file) {
        for (const SheetDocument::SlidePtr& slide : sheet.Sheet().GetSlides())
            if (slide->ShowsFile(NimbalCore::FilePathSpec(file.string()))) return slide;
        return nullptr;
    }
    void Close(Road road, wxDocument& asked) {
        const auto command = [this](int id) {
            wxCommandEvent event(wxEVT_MENU, id);
            frame_->ProcessWindowEvent(event);
        };
        switch (road) {
        case Road::kQuit: frame_->Close(); break;
        case Road::kCloseAll: command(wxID_CLOSE_ALL); break;
        case Road::kFileClose:
            asked.Activate();
            ASSERT_TRUE(gui::WaitFor([&] { return manager_->GetCurrentDocument() == &asked; }));
            command(wxID_CLOSE);
            break;
        case Road::kTabClose: asked.GetFirstView()->GetFrame()->Close(); break;
        }
    }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    wxWeakRef<CMainFrame> frame_;
};

TEST_F(DiscardedChanges, NeverComeBackThroughWhatStillHoldsTheImage) {
    int round = 0;
    for (const Holder holder : {Holder::kCloseUp, Holder::kSheet, Holder::kCloseUpOfSheet, Holder::kPreviewOfSheet})
        for (const Road road : {Road::kQuit, Road::kCloseAll, Road::kFileClose, Road::kTabClose}) {
            SCOPED_TRACE(std::string(Name(holder)) + ", " + Name(road));
            if (!FrameStays()) {
                gui::EndProgramFrame(nullptr, manager_);
                frame_ = gui::StartProgramFrame(manager_, false, 100);
                ASSERT_NE(frame_.get(), nullptr);
            }
            // A raw file large enough for a close-up, and a JPEG file whose
            // tag the sheet cannot store: the sheet stays changed, is asked,
            // and stays open.
            const fs::path dir = settings_.Dir() / ("round" + std::to_string(++round));
            fs::create_directories(dir);
            const fs::path picture = dir / "PICTURE.ZYR", other = dir / "OTHER.JPG";
            ASSERT_TRUE(gui::WriteSampleRaw(picture, "--sensor 1100x800 --tag-word 0"));
            ASSERT_EQ(std::system(("convert -size 64x48 gradient:orange-navy '" + other.string() + "'").c_str()), 0);
            const std::string stored = Bytes(picture);

            // A round asks the documents in the order they opened: the one
            // asked first.
            CContactSheetDoc* sheet = nullptr;
            const auto openSheet = [&] {
                sheet = OpenSheet(dir, 2);
                ASSERT_NE(sheet, nullptr);
                (*SlideOf(*sheet, other)->GetRendering()->GetImage())->SetTagged(true);
                ASSERT_TRUE(sheet->IsModified());
            };
            const bool sheetAsked = holder == Holder::kCloseUpOfSheet || holder == Holder::kPreviewOfSheet;
            if (sheetAsked) {
                ASSERT_NO_FATAL_FAILURE(openSheet());
            }
            CPreviewDoc* preview = nullptr;
            NimbalCore::ImageRendering* rendering = nullptr;
            if (holder == Holder::kCloseUpOfSheet) {
                rendering = SlideOf(*sheet, picture)->GetRendering();
            } else {
                preview = OpenPreview(picture);
                ASSERT_TRUE(preview && preview->GetCurrentRendering());
                rendering = preview->GetCurrentRendering();
            }
            const wxWeakRef<wxDocument> previewDoc(preview);
            const NimbalCore::ImageRef image = *rendering->GetImage();
            ASSERT_TRUE(image->CanAdjustExposure());
            const NimbalCore::ImageProcessParam asStored = *image->GetProcessParams();
            if (holder == Holder::kSheet) {
                ASSERT_NO_FATAL_FAILURE(openSheet());
            }
            const wxWeakRef<wxDocument> sheetDoc(sheet);

            // The change: a tag and another exposure, made in the document
            // the question will be about.
            NimbalCore::ImageProcessParam changed = asStored;
            changed.exposureCompensation = asStored.exposureCompensation + 1.0f;
            if (sheetAsked) {
                SheetDocument::SlidePtr slide = SlideOf(*sheet, picture);
                ASSERT_TRUE(sheet->ApplyProcessParams(changed, slide->GetRendering()));
            } else {
                ASSERT_TRUE(preview->ApplyProcessParams(changed, rendering));
            }
            image->SetTagged(true);
            ASSERT_TRUE(preview ? preview->IsModified() : sheet->IsModified());
            if (holder == Holder::kCloseUp) {
                preview->ShowCloseUpAt(550, 400);
            } else if (holder == Holder::kCloseUpOfSheet) {
                // As the slide's close-up tool opens it.
                image->SetCloseUpPoint(NimbalCore::NbPoint{550, 400});
                ASSERT_NE(frame_->OpenCloseUpBar(rendering), nullptr);
                ASSERT_TRUE(NimbalCore::CloseUpViewBase::ShowCloseUpFor(sheet->SheetPtr().get(), rendering));
            }
            if (holder == Holder::kCloseUp || holder == Holder::kCloseUpOfSheet) {
                ASSERT_NE(NimbalCore::CloseUpViewBase::FindUnpinnedView(), nullptr);
                ASSERT_NE(NimbalCore::CloseUpViewBase::FindUnpinnedView()->GetCloseUp(), nullptr);
            }

            wxDocument& asked = sheetAsked ? *static_cast<wxDocument*>(sheet) : *preview;
            const std::string question =
                "Save changes to " + (sheetAsked ? dir.filename().string() : picture.string()) + "?";
            const bool keptByPreview = holder == Holder::kPreviewOfSheet;
            {
                Answers answers(*manager_, question, picture.string());
                Close(road, asked);
                ASSERT_FALSE(answers.questions.empty());
                EXPECT_EQ(answers.questions.front(), question);
                // At once, before the close's own events run: the pool
                // hands out what the file holds, or nothing.
                NimbalCore::ImageRef pooled;
                if (!keptByPreview &&
                    NimbalCore::ImagePool::Instance()->Lookup(NimbalCore::FilePathSpec(picture.string()), pooled)) {
                    EXPECT_FALSE(pooled->IsTagged()) << "the pool hands out the tag let go";
                    EXPECT_EQ(pooled->GetProcessParams()->exposureCompensation, asStored.exposureCompensation)
                        << "the pool hands out the exposure let go";
                }
                // The picture handed over during the question is shown once
                // the round is over.
                ASSERT_TRUE(gui::WaitFor([&] {
                    return manager_->FindOpenDocument(picture.string()) != nullptr &&
                           (holder == Holder::kPreviewOfSheet || !previewDoc ||
                            manager_->FindOpenDocument(picture.string()) != previewDoc.get());
                }));
                gui::Settle(100);
                EXPECT_TRUE(answers.said.empty()) << answers.said.front();
                if (keptByPreview && (road == Road::kQuit || road == Road::kCloseAll)) {
                    // The round goes on to the preview, which asks about
                    // the change it still shows.
                    EXPECT_EQ(answers.questions.back(), "Save changes to " + picture.string() + "?")
                        << "the preview was not asked";
                }
            }
            ASSERT_TRUE(FrameStays()) << "the program quit";

            // The picture shown again (opened anew, or the preview left
            // open) shows the file, unchanged; a preview the sheet's No left
            // open keeps the change, and its own question.
            auto* shown = dynamic_cast<CPreviewDoc*>(manager_->FindOpenDocument(picture.string()));
            ASSERT_TRUE(shown && shown->GetCurrentRendering());
            const NimbalCore::ImageRef again = *shown->GetCurrentRendering()->GetImage();
            if (keptByPreview) {
                EXPECT_EQ(shown, previewDoc.get());
                EXPECT_TRUE(shown->IsModified()) << "the preview lost the change it asks about";
                EXPECT_TRUE(again->IsTagged());
                EXPECT_EQ(shown->GetCurrentRendering()->GetProcessParam().exposureCompensation,
                          changed.exposureCompensation);
            } else {
                EXPECT_FALSE(shown->IsModified()) << "the picture shown again is changed";
                EXPECT_FALSE(again->IsTagged()) << "the picture shown again has the tag let go";
                EXPECT_EQ(shown->GetCurrentRendering()->GetProcessParam().exposureCompensation,
                          asStored.exposureCompensation)
                    << "the picture shown again has the exposure let go";
            }
            if (sheetDoc) {
                // The slide shows the file, and the sheet's Save leaves it so.
                SheetDocument::SlidePtr slide = SlideOf(*sheet, picture);
                ASSERT_NE(slide, nullptr);
                const NimbalCore::ImageRef held = *slide->GetRendering()->GetImage();
                EXPECT_FALSE(held->IsTagged()) << "the slide has the tag let go";
                EXPECT_EQ(slide->GetRendering()->GetProcessParam().exposureCompensation, asStored.exposureCompensation)
                    << "the slide has the exposure let go";
                // The other picture's tag has no place in its file: Save
                // would stop to ask about it.
                (*SlideOf(*sheet, other)->GetRendering()->GetImage())->SetTagged(false);
                bool failed = false;
                gui::ModalScenario failure([&](wxDialog* dialog) {
                    failed = true;
                    dialog->EndModal(wxID_NO);
                });
                sheet->Sheet().Save();
                EXPECT_FALSE(failed) << "the sheet's Save failed";
                EXPECT_TRUE(Bytes(picture) == stored) << "the sheet's Save wrote the change let go";
            } else {
                EXPECT_TRUE(Bytes(picture) == stored) << "the file changed";
            }
            EXPECT_FALSE(NestedLoops::Running());
            for (wxDocument* doc : manager_->GetDocumentsVector()) doc->Modify(false);
            EXPECT_TRUE(manager_->CloseOpenDocuments(true));
            gui::Settle(100);
        }
}

} // namespace
