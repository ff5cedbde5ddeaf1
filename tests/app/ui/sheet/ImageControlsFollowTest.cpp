// The Image Controls bar shows the settings of the image a command changed,
// in a contact sheet of raw pictures (its focused slide) and in a preview:
// after the commands that apply a set through the document, and after those
// that change the images another way (Paste Special's groups, a dialog's
// preview taken back, Undo, Redo); and no image's values once the active
// document has no image focused.
#include "AdjustmentCommands.h"
#include "CContactSheetDoc.h"
#include "CImageSettings.h"
#include "CLMPreviewView.h"
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "CSlideMountView.h"
#include "ExposureCompPresenter.h"
#include "GuiTest.h"
#include "Image.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "ImageSettingsPresenter.h"
#include "LumoraDocManager.h"
#include "MenuCommandIds.h"
#include "PasteSpecialPresenter.h"
#include "ProgramFrame.h"
#include "SheetSlides.h"

#include <gtest/gtest.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The bar's exposure slider, in tenths of a stop.
constexpr int kBarExposure = 1009;

// Where the commands find image B: as the focused slide of the sheet, or as the image of a preview
// that is the current document.
enum class Target { kSheet, kPreview };

class ImageControlsFollow : public ::testing::TestWithParam<Target> {};

// Copies A's raised settings, makes B the target, then runs a chain of commands on B. After each
// one it compares the image's real exposure first and the bar second, which tells a command that
// went wrong from a bar that did not follow.
TEST_P(ImageControlsFollow, TheBarShowsTheImagesSettingsAfterEachCommand) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "Raw";
    fs::create_directories(folder);
    for (const char* name : {"A.ZYR", "B.ZYR"}) ASSERT_TRUE(gui::WriteSampleRaw(folder / name));
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true);
    ASSERT_NE(frame, nullptr);
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    wxWindow* sheetFrame = sheet->GetFirstView()->GetFrame();
    const std::vector<CSlideMountView*> slides = gui::WaitForSlides(sheetFrame, 2);
    // Checked before slides[0] and slides[1] are used, since the wait may end with fewer.
    ASSERT_EQ(slides.size(), 2u);
    auto* bar = dynamic_cast<wxSlider*>(frame->GetImageSettings()->GetControl(kBarExposure));
    // The cast gives null when the control is missing or is not a slider.
    ASSERT_NE(bar, nullptr);

    // A's settings at +1.5 EV, copied in the sheet.
    gui::ClickSlide(slides[0], sheetFrame);
    ASSERT_TRUE(gui::WaitFor([&] { return sheet->Sheet().GetFocusedSlide() == slides[0]->Slide(); }));
    // Starts from A's own settings, so the exposure is the only value that is raised.
    NimbalCore::ImageProcessParam raised = slides[0]->GetRendering()->GetProcessParam();
    raised.exposureCompensation = 1.5f;
    ASSERT_TRUE(sheet->ApplyProcessParams(raised, slides[0]->GetRendering()));
    gui::SendMenuCommand(frame, kCmdCopySettings);
    // Without copied settings the paste steps below would have nothing to apply.
    ASSERT_TRUE(frame->State().settingsCopied);

    // The commands go to B: the sheet's focused slide, or B's own preview.
    NimbalCore::ImageRef b = *slides[1]->GetRendering()->GetImage();
    // In the sheet, focus has to move from A to B, otherwise the commands would still go to A.
    if (GetParam() == Target::kSheet) {
        gui::ClickSlide(slides[1], sheetFrame);
        ASSERT_TRUE(gui::WaitFor([&] { return sheet->Sheet().GetFocusedSlide() == slides[1]->Slide(); }));
    } else {
        auto* preview = dynamic_cast<CPreviewDoc*>(
            manager->CreateDocument(wxString::FromUTF8((folder / "B.ZYR").string()), wxDOC_SILENT));
        ASSERT_NE(preview, nullptr);
        preview->GetFirstView()->Activate(true);
        // Menu commands act on the current document, so the preview must have become that before
        // the first one is sent.
        ASSERT_TRUE(gui::WaitFor([&] { return manager->GetCurrentDocument() == preview; }));
    }
    // Reads B afresh at each call, in the slider's unit: 1.5 gives 15. Rounding matters for a
    // float just below its tenth, as 1.4999 gives 14.999, which truncation would turn into 14.
    const auto exposureOfB = [&b] { return int(std::lround(b->GetProcessParams()->exposureCompensation * 10)); };
    const int own = exposureOfB();
    // If B already stood at 15, pasting and undoing would leave the same number and the steps
    // could not tell success from failure.
    ASSERT_NE(own, 15);
    // The bar must show B before the first command, so that a later mismatch belongs to the step
    // that ran.
    ASSERT_TRUE(gui::WaitFor([&] { return bar->GetValue() == own; }));

    // Each command in turn: the exposure it leaves B with, which the bar
    // shows once the command is over.
    const struct {
        // The order of the steps matters, since each starts from what the one before left. B goes
        // from its own value to 15, back to its own, to 15 again, stays at 15, returns to its own,
        // and ends at 15.
        const char* name;
        std::function<void()> run;
        int exposure;
    } steps[] = {
        {"Paste Special, the exposure alone, OK",
         [&] {
             // Set up before the command is sent, because the command does not return while its
             // modal dialog is open. Clearing all groups and then choosing one limits the paste to
             // the exposure.
             gui::ModalScenario scenario([](wxDialog* d) {
                 gui::Click(d->FindWindow(kPasteSelectNone));
                 gui::Click(d->FindWindow(kPasteExposureComp));
                 gui::ClickToEnd(d, wxID_OK);
             });
             gui::SendMenuCommand(frame, kCmdPasteSpecial);
         },
         15},
        {"Undo", [&] { gui::SendMenuCommand(frame, ID_EDIT_UNDO); }, own},
        {"Redo", [&] { gui::SendMenuCommand(frame, ID_EDIT_REDO); }, 15},
        {"Exposure Compensation, previewed higher, Cancel",
         [&] {
             // Preview is switched on before the slider moves, so the image has been changed when
             // Cancel comes. Cancel has to bring both the image and the bar back to 15.
             gui::ModalScenario scenario([](wxDialog* d) {
                 gui::Click(d->FindWindow(ExposureCompPresenter::kPreview));
                 auto* slider = static_cast<wxSlider*>(d->FindWindow(ExposureCompPresenter::kSlider));
                 gui::Focus(slider);
                 for (int i = 0; i < 5; ++i) gui::KeyHere(WXK_RIGHT);
                 gui::ClickToEnd(d, wxID_CANCEL);
             });
             gui::SendMenuCommand(frame, AdjustmentCommands::kExposureCompensation);
         },
         15},
        {"Undo, then Paste Special previewed, Cancel",
         [&] {
             // Takes B back to its own exposure first. At 15 already, the preview would change
             // nothing and Cancel would have nothing to take back.
             gui::SendMenuCommand(frame, ID_EDIT_UNDO);
             gui::ModalScenario scenario([](wxDialog* d) {
                 gui::Click(d->FindWindow(kPasteSelectNone));
                 gui::Click(d->FindWindow(kPasteExposureComp));
                 gui::Click(d->FindWindow(kPastePreview));
                 gui::ClickToEnd(d, wxID_CANCEL);
             });
             gui::SendMenuCommand(frame, kCmdPasteSpecial);
         },
         own},
        {"Paste Settings", [&] { gui::SendMenuCommand(frame, kCmdPasteSettings); }, 15},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        // Stops the test on a mismatch, because the following steps build on this exposure. A
        // wrong bar below is only recorded, and the chain goes on.
        ASSERT_EQ(exposureOfB(), step.exposure) << "the command left another exposure";
        EXPECT_TRUE(gui::WaitFor([&] { return bar->GetValue() == step.exposure; }, 2000))
            << "the bar shows " << bar->GetValue() << " for an image at " << step.exposure;
    }
    // Lets go of the test's own reference to the image before the program frame is ended.
    b = NimbalCore::ImageRef();
    gui::EndProgramFrame(frame, manager);
}

INSTANTIATE_TEST_SUITE_P(BothDocuments, ImageControlsFollow, ::testing::Values(Target::kSheet, Target::kPreview),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             // Names the two runs "Sheet" and "Preview" in place of the indexes 0
                             // and 1. A name must be unique and made of characters that googletest
                             // accepts.
                             return std::string(info.param == Target::kSheet ? "Sheet" : "Preview");
                         });

// Fills the bar from a preview, closes that preview, and expects blank labels, since the sheet
// that becomes active has no focused slide to supply values.
TEST(ImageControlsFollowActive, APreviewClosedOverASheetWithNoFocusLeavesNoValuesOnTheBar) {
    gui::TempSettings settings;
    settings.Install();
    const fs::path folder = settings.Dir() / "Raw";
    fs::create_directories(folder);
    for (const char* name : {"A.ZYR", "B.ZYR"}) ASSERT_TRUE(gui::WriteSampleRaw(folder / name));
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true);
    ASSERT_NE(frame, nullptr);
    auto* sheet = gui::OpenSheet(manager, folder);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(gui::WaitForSlides(sheet->GetFirstView()->GetFrame(), 2).size(), 2u);
    // Joins the three labels with a bar after each, so blank labels give "|||". A missing control
    // adds "?", which keeps it from passing as a blank one.
    const auto sharpening = [frame] {
        std::string texts;
        for (int id : {1204, 1205, 1206}) {
            auto* text = dynamic_cast<wxStaticText*>(frame->GetImageSettings()->GetControl(id));
            texts += (text ? text->GetLabel().utf8_string() : std::string("?")) + "|";
        }
        return texts;
    };

    // A's preview, sharpened.
    auto* preview = dynamic_cast<CPreviewDoc*>(
        manager->CreateDocument(wxString::FromUTF8((folder / "A.ZYR").string()), wxDOC_SILENT));
    ASSERT_NE(preview, nullptr);
    preview->GetFirstView()->Activate(true);
    ASSERT_TRUE(gui::WaitFor([&] { return manager->GetCurrentDocument() == preview; }));
    NimbalCore::ImageProcessParam sharp = preview->GetCurrentRendering()->GetProcessParam();
    // The radius is held in tenths, so 14 is shown as 1.4, while the amount and the threshold
    // appear as they are.
    sharp.sharpenAmount = 17;
    sharp.sharpenRadius = 14;
    sharp.sharpenThreshold = 2;
    ASSERT_TRUE(preview->ApplyProcessParams(sharp, preview->GetCurrentRendering()));
    // The radius text goes through the presenter's own number formatting, so the comparison does
    // not depend on the decimal sign in use.
    const std::string shown = "17|" + ImageSettingsPresenter::LocalizeNumberText("1.4") + "|2|";
    // The values must have been on the bar once; otherwise the blank labels expected at the end
    // would prove nothing.
    ASSERT_TRUE(gui::WaitFor([&] { return sharpening() == shown; })) << sharpening();

    // Closed unsaved: the sheet is active again, with no slide focused.
    preview->Modify(false);
    wxCommandEvent close(wxEVT_MENU, wxID_CLOSE);
    frame->ProcessWindowEvent(close);
    ASSERT_TRUE(gui::WaitFor([&] { return manager->GetCurrentDocument() == sheet; }));
    // No slide is clicked in this test. A focused slide would rightly put its own values on the
    // bar, and the check below would not apply.
    ASSERT_EQ(sheet->Sheet().GetFocusedSlide(), nullptr);
    // Waits up to the given limit, as the labels need not be blank at the moment the sheet becomes
    // current.
    EXPECT_TRUE(gui::WaitFor([&] { return sharpening() == "|||"; }, 2000))
        << "the bar shows the closed preview's sharpening: " << sharpening();
    gui::EndProgramFrame(frame, manager);
}

} // namespace
