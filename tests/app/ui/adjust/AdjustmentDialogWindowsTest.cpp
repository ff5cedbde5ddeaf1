// The adjustment dialogs as windows, opened by their commands in a document
// of each kind: typed keys, the Preview box, Cancel and OK, with the images,
// the undo steps and the settings file checked afterwards.
#include "AdjustCursorEvent.h"
#include "AdjustmentCommands.h"
#include "CAdjustmentDlgBase.h"
#include "CDocumentBase.h"
#include "CMainFrame.h"
#include "ProgramFrame.h"
#include "CPreviewDoc.h"
#include "ColorBalancePresenter.h"
#include "ExposureCompPresenter.h"
#include "CExpHistogramView.h"
#include "CExpLevelsControlDlg.h"
#include "ExposureTonePresenter.h"
#include "ImagePool.h"
#include "PixelArray.h"
#include "FakeShell.h"
#include "GuiTest.h"
#include "ImageRendering.h"
#include "LocalizedText.h"
#include "LensOptimizationPresenter.h"
#include "NoiseThresholdPresenter.h"
#include "NbErrorCodes.h"
#include "PreviewParamsApply.h"
#include "SharpenPresenter.h"
#include "WhitePointPresenter.h"
#include "WxCommandId.h"
#include "YlmErrp.h"

#include "../../../core/FakeImage.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using NimbalCore::ImageProcessParam;
using P = ImageProcessParam;
namespace fs = std::filesystem;

// An image that every adjustment dialog can work on.
class AdjustableImage : public coretest::FakeImage {
public:
    // Sets the ranges and curves the dialogs read from an image, so the tests can expect exact
    // limits without a real file. The name is appended to a fixed folder, so "a.zyr" becomes
    // "/photos/a.zyr".
    explicit AdjustableImage(const std::string& name) : FakeImage("/photos/" + name) {
        // A flat thumbnail for the histogram, levels from 0 to 2.5 stops.
        thumbnailRect_ = NimbalCore::NbRect(0, 0, 15, 18);
        // The levels given in SetUp, 0.5, 1.0 and 2.0, lie inside the limits of 0.0 to 2.5. The
        // sets that the tests confirm with OK, 0.3/1.0/2.0 and 0.3/1.3/2.0, also keep neighbours
        // more than the minimum gap of 0.3 apart.
        levelsOption_ = 4000;
        levelsLimits_[0] = 0.0f;
        levelsLimits_[1] = 1.0f;
        levelsLimits_[2] = 2.5f;
        levelsMinimumGap_ = 0.3f;
        // The table has 4096 entries: 0 up to index 4070, then 4095 for the last 25 (4096 - 4071).
        // It never falls as the index grows.
        exposureTable.assign(4096, 0);
        std::fill(exposureTable.begin() + 4071, exposureTable.end(), uint16_t(4095));
    }
    bool CanAdjustTone() override { return true; }
    bool CanSharpen() override { return true; }
    // Answers from a public member, so a test can swap the list before it sends the command. The
    // list decides which dialog the noise command opens: with radius modes in it one dialog,
    // without them the threshold's.
    std::vector<P::NoiseReductionMode> GetNoiseReductionModes() override { return noiseModes; }
    void GetNoiseLevelRange(P::NoiseReductionMode, int* min, int* max) override {
        *min = 1;
        *max = 4;
    }
    void GetNoiseStrengthRange(int* min, int* max) override {
        *min = 0;
        *max = 100;
    }
    // Gives every channel of every pixel the same 16-bit sample, whatever the parameters, so the
    // histogram's input does not change with the settings under test.
    void RenderThumbnail(const ImageProcessParam&, NimbalCore::PixelArray& destination) override {
        const NimbalCore::NbRect b = destination.GetBounds();
        const uint16_t sample = 40000;
        // The bounds are inclusive, hence <= on both axes: a right edge of 15 means 16 columns.
        // Each sample is copied as two bytes at offset 2 * c, so channel 2 starts at byte 4; the
        // destination must therefore hold 16-bit channels.
        for (int32_t y = 0; y <= b.bottom; ++y)
            for (int32_t x = 0; x <= b.right; ++x)
                for (int32_t c = 0; c < destination.GetChannels(); ++c)
                    std::memcpy(destination.GetPixelAddress(x, y) + 2 * c, &sample, 2);
    }
    bool CanAdjustExposure() override { return true; }
    // The scale label test depends on this range: with -2 to +2, the label +1.0 belongs at (1 + 2)
    // / 4 = 0.75 of the slider's travel.
    void GetExposureCompensationRange(float* min, float* max) override {
        *min = -2.0f;
        *max = 2.0f;
    }
    // One range for every balance type. The 5600 K given in SetUp lies inside it, and so does the
    // 5650 K that one test gives the second image.
    void GetBalanceKelvinRange(P::BalanceType, uint16_t* low, uint16_t* standard, uint16_t* high) override {
        *low = 2000;
        *standard = 5000;
        *high = 7500;
    }
    bool CanAdjustWhitePoint() override { return true; }
    bool CanAdjustWhitePointForBalanceType(P::BalanceType) override { return true; }
    bool CanAdjustColorBalance() override { return true; }
    // The colour balance test types against these limits: 150 is refused with a message naming
    // -100 and 100, and 50 is taken.
    void GetColorBalanceLimits(int16_t* a, int16_t* b, int16_t* c) override {
        *a = -100;
        *b = 0;
        *c = 100;
    }
    bool CanOptimizeLens() override { return true; }
    // The upper limit of 99 is what makes the typed 120 invalid in the lens test, while the
    // starting value of 10 is valid.
    void GetLensOptimizationRange(int* min, int* max) override {
        *min = 0;
        *max = 99;
    }
    bool HasAutoParams() override { return true; }
    // Only the exposure differs from default parameters. Its 1.0 is unlike the 0.5 the images
    // start with, so a test can tell an applied auto exposure from an untouched image.
    ImageProcessParam GetAutoParams() override {
        ImageProcessParam p;
        p.exposureCompensation = 1.0f;
        return p;
    }

    // With a radius; none, basic, advanced and moiré alone have none.
    std::vector<P::NoiseReductionMode> noiseModes{P::NoiseOff, P::NoiseBasicRadius, P::NoiseAdvancedRadius,
                                                  P::NoiseMoireRadius, P::NoiseExpert};
};

// A document of either kind over test images, each applied as a preview
// applies; the undo steps are the document base's own.
class AdjustableDocument : public CDocumentBase {
public:
    explicit AdjustableDocument(Kind kind) : kind_(kind) {}
    // Hands out borrowed pointers in the order the renderings were added. They stay owned by the
    // document and end with it.
    std::vector<NimbalCore::ImageRendering*> GetSelectedRenderings() override {
        std::vector<NimbalCore::ImageRendering*> list;
        for (auto& r : renderings) list.push_back(r.get());
        return list;
    }
    Kind CommandKind() override { return kind_; }
    // Counts each call before passing it on to the preview's own code, whatever the result. A test
    // takes the difference of two readings to learn whether typing caused a preview.
    bool ApplyProcessParams(const ImageProcessParam& params, NimbalCore::ImageRendering* rendering) override {
        ++applies;
        return PreviewParamsApply::Apply(params, rendering);
    }
    // Keeps a balance and not a flag: each hold adds one and each release takes one away. Zero
    // after a dialog has closed means that holds and releases were paired.
    void HoldSelection(bool hold) override { holds += hold ? 1 : -1; }

    std::vector<std::unique_ptr<NimbalCore::ImageRendering>> renderings;
    int applies = 0;
    int holds = 0;

private:
    Kind kind_;
};

// The parameter is the document's kind, so each test body runs once for a sheet and once for a
// preview document, with fresh settings, window, document and images each time.
class AdjustmentWindowsTest : public ::testing::TestWithParam<ImageCommandDocument::Kind> {
protected:
    // Builds the same start for each test: an owner window on screen as the application's top
    // window, and a document with two images whose parameters are known. Two images let a test see
    // that OK reaches the whole selection and still leaves a single undo step.
    void SetUp() override {
        settings_.Install();
        owner_ = new wxFrame(nullptr, wxID_ANY, "Owner", wxPoint(20, 20), wxSize(400, 300));
        owner_->Show();
        wxTheApp->SetTopWindow(owner_);
        gui::OnScreen(owner_);
        document_ = std::make_unique<AdjustableDocument>(GetParam());
        for (const char* name : {"a.zyr", "b.zyr"}) {
            // The rendering's reference is made from this raw pointer a few lines further down.
            // The list images_ only borrows it: nothing here deletes through it, and it must not
            // be used once the document has been reset.
            auto* image = new AdjustableImage(name);
            ImageProcessParam p;
            p.exposureCompensation = 0.5f;
            p.whitePoint = 5600;
            p.lensOptimization = 10;
            p.levels[0] = 0.5f;
            p.levels[1] = 1.0f;
            p.levels[2] = 2.0f;
            // The image and its rendering get the same parameters, so both agree when a dialog
            // opens. A test that changes one of them before a command has to change the other too,
            // as the white point test does.
            image->SetProcessParams(p);
            images_.push_back(image);
            document_->renderings.push_back(
                std::make_unique<NimbalCore::ImageRendering>(NimbalCore::ImageRef(image), p));
        }
    }
    // The order matters. The document goes first, with the renderings that refer to images; the
    // application forgets the owner before the owner is destroyed. A frame's Destroy only queues
    // the deletion, so the loop runs briefly to carry it out, and the image pool goes last.
    void TearDown() override {
        document_.reset();
        wxTheApp->SetTopWindow(nullptr);
        owner_->Destroy();
        gui::Settle(20);
        NimbalCore::ImagePool::DeleteInstance();
    }
    // Sends the command as a menu would, straight to the document. The event is handled before the
    // call returns and the dialog is modal, so this comes back only when the dialog has ended. The
    // ModalScenario that drives the dialog must exist before the call.
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, ToWxId(id));
        document_->ProcessEvent(event);
    }
    static void End(wxDialog* d, int id) { gui::ClickToEnd(d, id); }
    // Selecting the old text first makes the first key replace it. The text then arrives key by
    // key, so the dialog also sees each unfinished value: "150" passes through "1" and "15". The
    // id must belong to a text control, as the cast is not checked.
    static void Retype(wxDialog* d, int id, const char* text) {
        auto* edit = static_cast<wxTextCtrl*>(d->FindWindow(id));
        gui::Focus(edit);
        edit->SelectAll();
        gui::TypeHere(text);
    }
    static std::string Text(wxDialog* d, int id) {
        return static_cast<wxTextCtrl*>(d->FindWindow(id))->GetValue().utf8_string();
    }
    static std::string Label(wxDialog* d, int id) { return d->FindWindow(id)->GetLabel().utf8_string(); }
    // Returns copies, so a list taken before a command keeps the old values while the images
    // change.
    std::vector<ImageProcessParam> Params() {
        std::vector<ImageProcessParam> list;
        for (AdjustableImage* image : images_) list.push_back(*image->GetProcessParams());
        return list;
    }

    gui::TempSettings settings_;
    wxFrame* owner_ = nullptr;
    std::unique_ptr<AdjustableDocument> document_;
    std::vector<AdjustableImage*> images_;
};

// What of a wrapped message line does not show: a line wider than the
// line's room, more lines than its height holds, or the room itself past
// the dialog.
std::vector<std::string> CutOfMessageLine(wxDialog* d) {
    // Returns one sentence for each problem found, and an empty list when the message shows whole.
    // The callers print the list, so a failing test says what was cut and by how much.
    auto* note = static_cast<wxStaticText*>(d->FindWindow(kAdjustMessageLine));
    std::vector<std::string> cut;
    const wxSize room = note->GetSize();
    // Text is measured in the label's own font; with another font the widths and the line height
    // would not be those on screen.
    wxClientDC dc(note);
    dc.SetFont(note->GetFont());
    int lines = 0;
    // The zero escape character turns off the backslash handling of wxSplit, so the label is split
    // at line breaks and nowhere else.
    for (const wxString& line : wxSplit(note->GetLabel(), '\n', '\0')) {
        ++lines;
        if (dc.GetTextExtent(line).x > room.x) cut.push_back("too wide: " + line.utf8_string());
    }
    // Height is checked for the block as a whole: three lines of 18 pixels need 54 and are
    // reported in a room of 50.
    if (lines * dc.GetCharHeight() > room.y)
        cut.push_back(std::to_string(lines) + " lines in " + std::to_string(room.y) + " pixels");
    // The label's position is relative to its parent, and the dialog's client rectangle starts at
    // 0,0, so the two can be compared directly.
    const wxRect inDialog(note->GetPosition(), room);
    if (!wxRect(d->GetClientSize()).Contains(inDialog)) cut.push_back("the line runs past the dialog");
    return cut;
}

// A wrapped message line's text read as one line.
std::string Unwrapped(wxDialog* d) {
    // Each line break becomes one space, so "less than\nMidtone" reads "less than Midtone". The
    // result equals the unwrapped message only if wrapping put each break in the place of a space.
    std::string text = d->FindWindow(kAdjustMessageLine)->GetLabel().utf8_string();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Goes through the commands one after the other on the same document, so a dialog that left an
// undo step, a held selection or a changed image behind would also show up in the rounds after it.
TEST_P(AdjustmentWindowsTest, EveryDialogOpensFromItsCommandAndCancelLeavesEverythingAsItWas) {
    const std::string settingsBefore = settings_.Read();
    const std::vector<ImageProcessParam> before = Params();
    // Two of the commands share one caption, so the failure texts carry the command number to tell
    // them apart.
    const std::pair<int, const char*> commands[] = {
        {AdjustmentCommands::kExposureCompensation, "Exposure Compensation"},
        {AdjustmentCommands::kExposureAndTone, "Exposure and Tone"},
        {AdjustmentCommands::kWhitePoint, "White Point"},
        {AdjustmentCommands::kColorBalance, "Color Balance"},
        {AdjustmentCommands::kLensOptimization, "Lens Optimization"},
        {AdjustmentCommands::kSharpening, "Sharpening"},
        {AdjustmentCommands::kNoiseReduction, "Noise Reduction"},
        {AdjustmentCommands::kMoireThreshold, "Moir\u00e9 Threshold"},
        {AdjustmentCommands::kMoireThresholdControl, "Moir\u00e9 Threshold"},
    };
    for (const auto& [command, caption] : commands) {
        std::string shown;
        bool active = false;
        // The lambda runs while the dialog is up and stores what it sees in locals outside, which
        // are checked after the command. If no dialog opened, the caption would stay empty and
        // active false, and the checks would fail.
        gui::ModalScenario scenario([&](wxDialog* d) {
            shown = d->GetTitle().utf8_string();
            active = document_->IsDialogActive();
            End(d, wxID_CANCEL);
        });
        Command(command);
        EXPECT_EQ(shown, caption) << command;
        EXPECT_TRUE(active) << command;
        EXPECT_FALSE(document_->IsDialogActive());
        EXPECT_EQ(document_->History().UndoCount(), 0u) << command;
        EXPECT_EQ(document_->holds, 0);
    }
    // The parameters are compared as a whole, so a change to a field that the dialog does not show
    // is caught too.
    const std::vector<ImageProcessParam> after = Params();
    for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(after[i] == before[i]);
    EXPECT_EQ(settings_.Read(), settingsBefore);
}

TEST_P(AdjustmentWindowsTest, PreviewThenCancelRestoresTheImagesAndOkLeavesOneStep) {
    const std::vector<ImageProcessParam> before = Params();
    const std::string settingsBefore = settings_.Read();
    // With Preview ticked, the auto button must reach the image while the dialog is still open:
    // the exposure goes from 0.5 to 1.0, and Cancel has to bring 0.5 back without an undo step or
    // a write to the settings.
    gui::ModalScenario preview([&](wxDialog* d) {
        gui::Click(d->FindWindow(ExposureCompPresenter::kPreview));
        gui::Click(d->FindWindow(ToWxId(ExposureCompPresenter::kAutoExposure)));
        // The label follows the user's locale, so the expected text is converted as well: "+1.0"
        // reads "+1,0" where the decimal point is a comma.
        EXPECT_EQ(Label(d, ExposureCompPresenter::kValueLabel), ToLocaleDecimalPoint("+1.0"));
        EXPECT_FLOAT_EQ(images_[0]->GetProcessParams()->exposureCompensation, 1.0f);
        End(d, wxID_CANCEL);
    });
    Command(AdjustmentCommands::kExposureCompensation);
    EXPECT_FLOAT_EQ(images_[0]->GetProcessParams()->exposureCompensation, before[0].exposureCompensation);
    EXPECT_EQ(document_->History().UndoCount(), 0u);
    EXPECT_EQ(settings_.Read(), settingsBefore);

    // The second round does not touch the Preview box and ends with OK. Both images change to 1.0
    // in one step, so a single Undo returns the second image to 0.5 as well.
    gui::ModalScenario ok([&](wxDialog* d) {
        gui::Click(d->FindWindow(ToWxId(ExposureCompPresenter::kAutoExposure)));
        End(d, wxID_OK);
    });
    Command(AdjustmentCommands::kExposureCompensation);
    for (AdjustableImage* image : images_) EXPECT_FLOAT_EQ(image->GetProcessParams()->exposureCompensation, 1.0f);
    EXPECT_EQ(document_->History().UndoCount(), 1u);
    document_->Undo();
    EXPECT_FLOAT_EQ(images_[1]->GetProcessParams()->exposureCompensation, 0.5f);
}

// Each preview holds the dialog disabled while it renders; the slider
// stepped with the arrow keys keeps the focus through it, so every key
// steps it once more.
TEST_P(AdjustmentWindowsTest, ArrowKeysStepTheSliderOnceEachThroughThePreviews) {
    // The results are kept outside the lambda because the slider can only be asked for its value
    // and focus while the dialog exists.
    int position = 0;
    bool focused = false;
    gui::ModalScenario keys([&](wxDialog* d) {
        gui::Click(d->FindWindow(ExposureCompPresenter::kPreview));
        auto* slider = static_cast<wxSlider*>(d->FindWindow(ExposureCompPresenter::kSlider));
        gui::Focus(slider);
        // Each key has to find the slider focused again after the preview of the key before it. A
        // lost focus would leave the position short of three steps.
        for (int i = 0; i < 3; ++i) gui::KeyHere(WXK_RIGHT);
        position = slider->GetValue();
        focused = wxWindow::FindFocus() == slider;
        End(d, wxID_OK);
    });
    Command(AdjustmentCommands::kExposureCompensation);
    // The slider counts in tenths of a stop: the images start at 0.5, position 5, and three steps
    // to the right give 8, which OK applies as 0.8.
    EXPECT_EQ(position, 8);
    EXPECT_TRUE(focused) << "the slider lost the focus to a preview";
    for (AdjustableImage* image : images_) EXPECT_NEAR(image->GetProcessParams()->exposureCompensation, 0.8f, 1e-5);
    EXPECT_EQ(document_->History().UndoCount(), 1u);
}

TEST_P(AdjustmentWindowsTest, ATypedNumberOutOfRangeDisablesOkAndAWrongCharacterIsRefused) {
    gui::ModalScenario scenario([&](wxDialog* d) {
        // The same index 1 is used for the edit, for its slider and for the parameter checked
        // afterwards, so the test also shows that the middle row writes to its own value and not
        // to a neighbour's.
        const int edit = ColorBalancePresenter::kEdits[1];
        Retype(d, edit, "150");
        EXPECT_FALSE(d->FindWindow(wxID_OK)->IsEnabled());
        EXPECT_EQ(Label(d, 1224), "Enter a number from -100 to 100.");
        // A valid number must undo what the invalid one did: OK is enabled again and the message
        // is emptied, without the dialog being reopened.
        Retype(d, edit, "50");
        EXPECT_TRUE(d->FindWindow(wxID_OK)->IsEnabled());
        EXPECT_EQ(Label(d, 1224), "");
        // Neither character may enter the field: a letter is no part of a number, and a minus sign
        // cannot stand behind the digits. The text stays "50" and the slider stays with it.
        gui::TypeHere("x-");
        EXPECT_EQ(Text(d, edit), "50");
        EXPECT_EQ(static_cast<wxSlider*>(d->FindWindow(ColorBalancePresenter::kSliders[1]))->GetValue(), 50);
        End(d, wxID_OK);
    });
    Command(AdjustmentCommands::kColorBalance);
    for (AdjustableImage* image : images_) EXPECT_EQ(int16_t(image->GetProcessParams()->fineTuneBalance[0][1]), 50);
    EXPECT_EQ(document_->History().UndoCount(), 1u);

    gui::ModalScenario sharpen([&](wxDialog* d) {
        // The first key gives "1", which is in range; the second makes it 12, above 10.0. The
        // message has to name the limits with the locale's decimal point.
        Retype(d, SharpenPresenter::kEdits[1], "12");
        EXPECT_FALSE(d->FindWindow(wxID_OK)->IsEnabled());
        EXPECT_EQ(Label(d, 1224),
                  "Enter a value from " + ToLocaleDecimalPoint("0.0") + " to " + ToLocaleDecimalPoint("10.0") + ".");
        End(d, wxID_CANCEL);
    });
    Command(AdjustmentCommands::kSharpening);
    // The count carries over from the colour balance part of the test, so 1 here means that the
    // cancelled sharpening added nothing.
    EXPECT_EQ(document_->History().UndoCount(), 1u) << "the colour balance's step only";

    gui::ModalScenario lens([&](wxDialog* d) {
        // "1" and "12" are inside 0 to 99 on the way; only the third key takes the number out of
        // range. After Cancel the image still has its starting value of 10.
        Retype(d, LensOptimizationPresenter::kEdit, "120");
        EXPECT_FALSE(d->FindWindow(wxID_OK)->IsEnabled());
        End(d, wxID_CANCEL);
    });
    Command(AdjustmentCommands::kLensOptimization);
    EXPECT_EQ(images_[0]->GetProcessParams()->lensOptimization, 10);
}

TEST_P(AdjustmentWindowsTest, ExposureAndToneRefusesLevelsOutOfOrderTypedInAnEdit) {
    gui::ModalScenario scenario([&](wxDialog* d) {
        // The histogram paints its bars and handles over white.
        auto* histogram = static_cast<CExpLevelsControlDlg*>(d)->Histogram();
        gui::OnScreen(histogram);
        histogram->Refresh();
        histogram->Update();
        gui::Settle(100);
        const wxSize size = histogram->GetClientSize();
        wxBitmap picture(size);
        {
            // The histogram is painted into memory, so another window lying over it cannot change
            // the picture. The inner block ends the memory DC, which releases the bitmap before it
            // is converted.
            wxMemoryDC memory(picture);
            histogram->PaintTo(memory);
        }
        const wxImage image = picture.ConvertToImage();
        int dark = 0, red = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
                // Both tests look at all three channels, so pale mixed pixels at the edges count
                // as neither: pure red (255, 0, 0) is red and not dark, as its red channel is
                // above 140.
                if (r < 140 && g < 140 && b < 140) ++dark;
                if (r > 200 && g < 60 && b < 60) ++red;
            }
        EXPECT_GT(dark, 50) << "bars, curve and scale";
        EXPECT_GT(red, 10) << "the handles' lines";
        // For a look at it: LUMORA_SHOT_DIR names a folder for the picture.
        if (const char* shots = std::getenv("LUMORA_SHOT_DIR")) {
            // A handler is added only when none is registered for PNG, so running the test for
            // both document kinds does not register a second one. The toolkit owns the handler
            // from then on.
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
            image.SaveFile(wxString::FromUTF8((fs::path(shots) / "adjust-histogram.png").string()), wxBITMAP_TYPE_PNG);
        }
        EXPECT_EQ(Text(d, ExposureTonePresenter::kMidtone), ToLocaleDecimalPoint("1.0"));
        // The midtone is 1.0, so a shadow of 1.5 is out of order even though it lies inside the
        // limits of 0.0 to 2.5. Typing 0.3 puts the order right and must enable OK again.
        Retype(d, ExposureTonePresenter::kShadow, "1.5");
        EXPECT_FALSE(d->FindWindow(wxID_OK)->IsEnabled());
        EXPECT_EQ(Unwrapped(d), "Shadow must be less than Midtone, and Midtone must be less than Highlight.");
        Retype(d, ExposureTonePresenter::kShadow, "0.3");
        EXPECT_TRUE(d->FindWindow(wxID_OK)->IsEnabled());
        gui::TypeHere("x");
        EXPECT_EQ(Text(d, ExposureTonePresenter::kShadow), ToLocaleDecimalPoint("0.3"));
        End(d, wxID_OK);
    });
    Command(AdjustmentCommands::kExposureAndTone);
    for (AdjustableImage* image : images_) EXPECT_NEAR(image->GetProcessParams()->levels[0], 0.3f, 1e-6);
    EXPECT_EQ(document_->History().UndoCount(), 1u);
}

// With Preview ticked every key previews the typed levels, and the field
// keeps the focus and its caret: the keys go on where the user types
// (1.26 keeps one decimal, 1.3), and the preview shows the levels typed.
TEST_P(AdjustmentWindowsTest, LevelsTypedWithPreviewTickedKeepTheCaretAndArePreviewed) {
    // Each row holds what is typed, what the field shows afterwards, and which level must have
    // which value. The midtone comes first, against a shadow of 0.5 and a highlight of 2.0; the
    // shadow is then typed against the new midtone of 1.3, so the levels stay in order.
    const struct {
        int edit;
        const char* typed;
        const char* shown;
        size_t level;
        float previewed;
    } cases[] = {{ExposureTonePresenter::kMidtone, "1.26", "1.3", 1, 1.3f},
                 {ExposureTonePresenter::kShadow, "0.3", "0.3", 0, 0.3f}};
    std::vector<std::string> shown;
    std::vector<float> previewed;
    std::vector<bool> focused;
    int appliesWhileTyping = 0;
    std::string leftHighlight;
    gui::ModalScenario scenario([&](wxDialog* d) {
        gui::Click(d->FindWindow(ExposureTonePresenter::kPreview));
        // Read after the click on Preview, so that a preview caused by the click itself is not
        // counted as one caused by typing.
        const int appliesBefore = document_->applies;
        for (const auto& c : cases) {
            Retype(d, c.edit, c.typed);
            shown.push_back(Text(d, c.edit));
            focused.push_back(wxWindow::FindFocus() == d->FindWindow(c.edit));
            // Read at once, with the dialog still open, so this is the previewed value and not
            // what OK applies later. The loop after the command checks the applied value on both
            // images.
            previewed.push_back(images_[0]->GetProcessParams()->levels[c.level]);
        }
        appliesWhileTyping = document_->applies - appliesBefore;
        // Left for the next control, a field keeps one decimal.
        Retype(d, ExposureTonePresenter::kHighlight, "2.");
        // The typed "2." is unfinished. Moving the focus away with Tab is what must complete it to
        // "2.0".
        gui::KeyHere(WXK_TAB);
        leftHighlight = Text(d, ExposureTonePresenter::kHighlight);
        End(d, wxID_OK);
    });
    Command(AdjustmentCommands::kExposureAndTone);
    // Without this check, a scenario that did not run to its end would leave the lists short, and
    // the loop below would read past them.
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].typed);
        EXPECT_EQ(shown[i], ToLocaleDecimalPoint(cases[i].shown));
        EXPECT_TRUE(focused[i]) << "a preview took the focus";
        EXPECT_NEAR(previewed[i], cases[i].previewed, 1e-5);
        for (AdjustableImage* image : images_)
            EXPECT_NEAR(image->GetProcessParams()->levels[cases[i].level], cases[i].previewed, 1e-5);
    }
    EXPECT_GT(appliesWhileTyping, 0) << "nothing was previewed while typing";
    EXPECT_EQ(leftHighlight, ToLocaleDecimalPoint("2.0"));
    EXPECT_EQ(document_->History().UndoCount(), 1u);
}

TEST_P(AdjustmentWindowsTest, TheWhitePointDialogShowsKelvinAndOkWithoutAMoveKeepsTheRoundedValue) {
    gui::ModalScenario scenario([&](wxDialog* d) {
        // The slider counts in hundreds of kelvin, so 5600 K stands at position 56.
        EXPECT_EQ(Label(d, WhitePointPresenter::kValueLabel), "5600\u00b0 K");
        EXPECT_EQ(static_cast<wxSlider*>(d->FindWindow(WhitePointPresenter::kSlider))->GetValue(), 56);
        End(d, wxID_OK);
    });
    // The second image is set 50 K away, between two slider positions, in both the image and its
    // rendering. OK without a move then writes the shown 5600 to both images.
    images_[1]->GetProcessParams()->whitePoint = 5650;
    document_->renderings[1]->SetProcessParam(*images_[1]->GetProcessParams());
    Command(AdjustmentCommands::kWhitePoint);
    EXPECT_EQ(images_[0]->GetProcessParams()->whitePoint, 5600);
    EXPECT_EQ(images_[1]->GetProcessParams()->whitePoint, 5600);
}

// The view a document's dialogs report the cursor to.
class CursorView : public wxView {
public:
    // The toolkit's view class requires a drawing method; this view exists to receive reports and
    // has nothing to draw.
    void OnDraw(wxDC*) override {}
    std::vector<long> reports;
};

TEST_P(AdjustmentWindowsTest, TheMoireDialogKeepsReportingTheCursorToTheFirstView) {
    auto* frame = new wxFrame(owner_, wxID_ANY, "View", wxPoint(500, 500), wxSize(200, 150));
    frame->Show();
    auto* view = new CursorView;
    view->SetFrame(frame);
    document_->AddView(view);
    // The position travels in the event's extra long. The handler only appends it, so the test can
    // later cut the list at the moment the pointer moved.
    view->Bind(EVT_LM_CURSOR_POS, [view](wxCommandEvent& event) { view->reports.push_back(event.GetExtraLong()); });
    wxPoint outside;
    // The reports made since the pointer last moved: the timer runs from
    // the dialog's start, and before the first move it reports wherever the
    // pointer was left.
    std::vector<long> since;
    // Moves the pointer, lets the move be delivered, and only then notes how many reports exist.
    // It waits for two more and keeps just those made since, so a report with the old position
    // cannot fail the test, and two of them show that the reporting goes on.
    const auto reportsAfterMove = [&](const wxPoint& to) {
        wxUIActionSimulator().MouseMove(to);
        gui::Delivered();
        const size_t first = view->reports.size();
        EXPECT_TRUE(gui::WaitFor([&] { return view->reports.size() >= first + 2; }));
        since.assign(view->reports.begin() + long(first), view->reports.end());
    };
    gui::ModalScenario scenario([&](wxDialog* d) {
        gui::OnScreen(d);
        // A point 20 pixels inside the dialog's corner. Over the dialog itself the report must be
        // 0 and not a position.
        reportsAfterMove(d->GetScreenRect().GetPosition() + wxPoint(20, 20));
        for (long report : since) EXPECT_EQ(report, 0) << "over the dialog";
        // A point beyond the dialog's lower right corner. The report packs both coordinates into
        // one number, y in the upper bits: x 700 and y 600 give 600 * 65536 + 700 = 39322300.
        outside = d->GetScreenRect().GetBottomRight() + wxPoint(30, 40);
        reportsAfterMove(outside);
        for (long report : since)
            EXPECT_EQ(report, long(outside.x | (outside.y << 16))) << "the screen position outside";
        End(d, wxID_CANCEL);
    });
    Command(AdjustmentCommands::kMoireThresholdControl);
    // Taken off quietly: a document that loses its last view deletes itself.
    document_->GetViews().DeleteObject(view);
    // The view's destructor would otherwise go to its document to have itself removed, which could
    // end the document that the fixture still owns.
    view->SetDocument(nullptr);
    delete view;
    frame->Destroy();
}

// The screen's pixels of a window as they are shown.
wxImage Shot(wxWindow* w) {
    // Position and size are in screen coordinates because the pixels are copied from the screen
    // and not painted afresh. Whatever covers the window is in the picture, so the window must be
    // in front.
    const wxRect r = w->GetScreenRect();
    wxBitmap shot(r.width, r.height, 24);
    {
        // The block ends the memory DC, and with it the selection of the bitmap, before the bitmap
        // is converted.
        wxScreenDC screen;
        wxMemoryDC dc(shot);
        dc.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    return shot.ConvertToImage();
}

// The slider draws a tick at every position it names, the ends included:
// each range label stands centred under its position.
TEST_P(AdjustmentWindowsTest, TheExposureScaleLabelsStandUnderTheirSliderPositions) {
    std::vector<std::string> misplaced;
    bool ticksFound = false;
    gui::ModalScenario scenario([&](wxDialog* d) {
        wxWindow* slider = d->FindWindow(ExposureCompPresenter::kSlider);
        // The ticks are the dark marks in the slider's lowest rows, once
        // the toolkit has drawn them.
        std::vector<int> ticks;
        // The search is repeated until at least two ticks are found, since the first pictures may
        // be taken before the slider is drawn. The list is emptied on each try so that marks from
        // an earlier picture do not add up.
        gui::WaitFor([&] {
            const wxImage shot = Shot(slider);
            ticks.clear();
            for (int x = 0; x < shot.GetWidth(); ++x) {
                bool dark = false;
                for (int y = shot.GetHeight() * 2 / 3; y < shot.GetHeight(); ++y)
                    dark = dark || shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y) < 3 * 160;
                // Neighbouring dark columns count as one tick, known by its first column: with
                // dark columns 10, 11 and 12 only 10 is kept. A column has to lie more than two
                // pixels beyond the last tick to start another.
                if (dark && (ticks.empty() || x > ticks.back() + 2)) ticks.push_back(x);
            }
            return ticks.size() >= 2;
        });
        // With fewer than two ticks there is no distance to measure, and front() and back() need a
        // filled list. The dialog is still ended, or the command would not return; ticksFound then
        // fails the test.
        if (ticks.size() < 2) return End(d, wxID_CANCEL);
        ticksFound = true;
        const int first = slider->GetScreenPosition().x + ticks.front();
        const int last = slider->GetScreenPosition().x + ticks.back();
        // -2.0, -1.0, 0, +1.0, +2.0 over the image's range of -2 to +2.
        const std::pair<int, double> labels[] = {{1100, 0.0}, {1101, 0.25}, {1322, 0.5}, {1102, 0.75}, {1103, 1.0}};
        for (const auto& [id, fraction] : labels) {
            const wxRect r = d->FindWindow(id)->GetScreenRect();
            // Positions are interpolated between the outermost ticks and not the slider's edges,
            // as the ticks start some way inside. With ticks at 100 and 300, the label -1.0 at
            // 0.25 is expected at 150, give or take 2.5 pixels.
            const double expected = first + fraction * (last - first);
            if (std::abs(r.x + r.width / 2.0 - expected) > 2.5)
                misplaced.push_back(Label(d, id) + " centred at " + std::to_string(r.x + r.width / 2.0 - first) +
                                    " of " + std::to_string(last - first) + ", its position at " +
                                    std::to_string(expected - first));
        }
        End(d, wxID_CANCEL);
    });
    Command(AdjustmentCommands::kExposureCompensation);
    EXPECT_TRUE(ticksFound);
    EXPECT_TRUE(misplaced.empty()) << ::testing::PrintToString(misplaced);
}

// The dialogs of rows put each scale under its slider: the ends under the
// slider's ends, not under the number field beside it, and a middle label
// under the middle.
TEST_P(AdjustmentWindowsTest, TheRowScalesStandUnderTheirSliders) {
    // Each row names a command, a slider and the labels beneath it with their place as a fraction
    // of the slider. An empty list of noise modes leaves the images' own modes as they are.
    const struct {
        int command;
        std::vector<P::NoiseReductionMode> noiseModes; // without a radius: the threshold's dialog
        int slider;
        std::vector<std::pair<int, double>> labels;
    } dialogs[] = {
        {AdjustmentCommands::kColorBalance,
         {},
         ColorBalancePresenter::kSliders[2],
         {{ColorBalancePresenter::kMinimumLabel, 0.0}, {1276, 0.5}, {ColorBalancePresenter::kMaximumLabel, 1.0}}},
        {AdjustmentCommands::kLensOptimization,
         {},
         LensOptimizationPresenter::kSlider,
         {{LensOptimizationPresenter::kMinimumLabel, 0.0}, {LensOptimizationPresenter::kMaximumLabel, 1.0}}},
        {AdjustmentCommands::kNoiseReduction,
         {P::NoiseOff, P::NoiseBasic, P::NoiseAdvanced, P::NoiseMoire},
         NoiseThresholdPresenter::kSlider,
         {{NoiseThresholdPresenter::kMinimumLabel, 0.0}, {NoiseThresholdPresenter::kMaximumLabel, 1.0}}},
    };
    for (const auto& dialog : dialogs) {
        // The modes must be changed before the command, since they decide which dialog opens.
        if (!dialog.noiseModes.empty())
            for (AdjustableImage* image : images_) image->noiseModes = dialog.noiseModes;
        std::vector<std::string> misplaced;
        gui::ModalScenario scenario([&](wxDialog* d) {
            const wxRect slider = d->FindWindow(dialog.slider)->GetScreenRect();
            for (const auto& [id, fraction] : dialog.labels) {
                const wxRect label = d->FindWindow(id)->GetScreenRect();
                const double centre = label.x + label.width / 2.0;
                // The whole label has to lie between the slider's ends, not just its centre. This
                // is what catches a scale that runs on under the number field.
                const bool inside = label.x >= slider.x && label.GetRight() <= slider.GetRight();
                // In its quarter of the slider; a middle one within a pixel
                // or two of the middle.
                const double at = (centre - slider.x) / slider.width;
                // An end label is pushed inwards by its own width, so it gets a quarter of the
                // slider: 50 pixels on a slider 200 wide. The middle label is held to 2 pixels.
                // Comparing with 0.5 exactly is sound, as the table holds that same literal.
                const bool placed =
                    fraction == 0.5 ? std::abs(at - 0.5) * slider.width <= 2.0 : std::abs(at - fraction) <= 0.25;
                if (!inside || !placed)
                    misplaced.push_back(d->FindWindow(id)->GetLabel().utf8_string() + " at " +
                                        std::to_string(label.x - slider.x) + ".." +
                                        std::to_string(label.GetRight() - slider.x) + " of a slider " +
                                        std::to_string(slider.width) + " wide");
            }
            End(d, wxID_CANCEL);
        });
        Command(dialog.command);
        EXPECT_TRUE(misplaced.empty()) << dialog.command << ": " << ::testing::PrintToString(misplaced);
    }
}

// The threshold's note under a type without threshold is shown whole: its
// wrapped lines fit the line's width and height.
TEST_P(AdjustmentWindowsTest, TheNoiseReductionNoteIsWrappedAndShownWhole) {
    // Modes without a radius make the command open the threshold's dialog, whose message line
    // carries the note.
    for (AdjustableImage* image : images_)
        image->noiseModes = {P::NoiseOff, P::NoiseBasic, P::NoiseAdvanced, P::NoiseMoire};
    std::string shown;
    std::vector<std::string> cut;
    gui::ModalScenario scenario([&](wxDialog* d) {
        // The loop runs for a moment first, so that the label has its final size and line breaks
        // before it is measured.
        gui::Settle(100);
        shown = Unwrapped(d);
        cut = CutOfMessageLine(d);
        End(d, wxID_CANCEL);
    });
    Command(AdjustmentCommands::kNoiseReduction);
    // The text is compared with the translated string as well as measured, since an empty or
    // shortened note would fit its room without a complaint.
    EXPECT_EQ(shown, LoadTranslatedString(62046));
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

// Exposure and Tone's longest message, levels out of order, is shown whole.
TEST_P(AdjustmentWindowsTest, TheExposureAndToneMessageIsWrappedAndShownWhole) {
    std::string shown;
    std::vector<std::string> cut;
    gui::ModalScenario scenario([&](wxDialog* d) {
        // A shadow of 1.5 above the midtone of 1.0 brings up the message. It is measured while the
        // dialog is open and judged after the command.
        Retype(d, ExposureTonePresenter::kShadow, "1.5");
        gui::Settle(100);
        shown = Unwrapped(d);
        cut = CutOfMessageLine(d);
        End(d, wxID_CANCEL);
    });
    Command(AdjustmentCommands::kExposureAndTone);
    EXPECT_EQ(shown, "Shadow must be less than Midtone, and Midtone must be less than Highlight.");
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

// The lambda turns the parameter into the end of each test's name, so a failure reads ".../Sheet"
// or ".../Preview" and not a bare index. Such names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(BothDocuments, AdjustmentWindowsTest,
                         ::testing::Values(ImageCommandDocument::Kind::kSheet, ImageCommandDocument::Kind::kPreview),
                         [](const auto& info) {
                             return info.param == ImageCommandDocument::Kind::kSheet ? "Sheet" : "Preview";
                         });

} // namespace

// A dialog fills its controls once, inside the guard that carries a
// failure out of ShowModal, and not a second time when the toolkit shows
// it (its own initialisation is no override of the toolkit's).
class CountingAdjustmentDlg : public CAdjustmentDlgBase {
public:
    // Stands in for a real dialog with no controls of its own; it records only how often the base
    // class asks for them to be filled.
    explicit CountingAdjustmentDlg(wxWindow* parent) : CAdjustmentDlgBase(parent, "Counting", nullptr) {}
    int fills = 0;

protected:
    void InitControls() override { ++fills; }
    void Sync() override {}
};

TEST(AdjustmentDialogBase, FillsItsControlsOnceWhenShown) {
    auto* owner = new wxFrame(nullptr, wxID_ANY, "Owner");
    owner->Show();
    {
        // The dialog lives on the stack but is a child of the owner. The inner block ends it
        // first, because a window deletes its children when it is destroyed.
        CountingAdjustmentDlg dialog(owner);
        gui::ModalScenario scenario([](wxDialog* d) { d->EndModal(wxID_CANCEL); });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(dialog.fills, 1);
        // The second scenario is needed because the same dialog object is shown modally again and
        // would otherwise wait for the user. The count must still be 1 afterwards.
        gui::ModalScenario again([](wxDialog* d) { d->EndModal(wxID_CANCEL); });
        dialog.ShowModal();
        EXPECT_EQ(dialog.fills, 1) << "a second showing fills nothing again";
    }
    owner->Destroy();
    // Destroy only queues the frame for deletion; running the loop carries that out before the
    // next test starts.
    gui::Settle();
}

// A dialog whose filling fails (a driver that refused the image's tone
// table) does not open half-filled: the failure goes to the command, which
// tells the user.
class FailingAdjustmentDlg : public CAdjustmentDlgBase {
public:
    explicit FailingAdjustmentDlg(wxWindow* parent) : CAdjustmentDlgBase(parent, "Failing", nullptr) {}

protected:
    // Throws where a real dialog would ask its image for data, so the error starts inside the base
    // class's own start-up and has to cross ShowModal to reach the test.
    void InitControls() override { YLM_THROW("ExposureTonePresenter::InitDialog", NimbalCore::NbErrRenderFailed); }
    void Sync() override {}
};

TEST(AdjustmentDialogBase, AFillingThatFailsOpensNothingAndReachesTheCaller) {
    auto* owner = new wxFrame(nullptr, wxID_ANY, "Owner");
    owner->Show();
    {
        FailingAdjustmentDlg dialog(owner);
        bool shown = false;
        // The dialog is not expected to open. If it does, the scenario notes it and ends it, so
        // that the test fails and does not hang.
        gui::ModalScenario scenario([&shown](wxDialog* d) {
            shown = true;
            d->EndModal(wxID_CANCEL);
        });
        try {
            dialog.ShowModal();
            // Reached only when ShowModal returned normally. In the expected course the exception
            // skips this line, and its code must be the one that was thrown.
            ADD_FAILURE() << "the failure was swallowed";
        } catch (const YlmErrp& error) {
            EXPECT_EQ(error.GetCode(), NimbalCore::NbErrRenderFailed);
        }
        // Gives the loop a chance to deliver a showing that was merely queued, so that the two
        // checks after it are not made too early.
        gui::Settle();
        EXPECT_FALSE(shown);
        EXPECT_FALSE(dialog.IsShown());
    }
    owner->Destroy();
    gui::Settle();
}

// A newest-model raw file in the program's frame: Exposure and Tone opens
// with the levels the bar shows, Preview changes the picture, and OK
// applies the levels in one step that Undo takes back.
TEST(ExposureToneOnANewestModelFile, PreviewChangesThePictureAndOkAppliesLevelsThatUndoTakesBack) {
    gui::TempSettings settings;
    settings.Install();
    // The build folder is needed to find the program that writes the raw file. Without the
    // variable the test fails here, with a clear cause, and not later for want of a file.
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const fs::path file = settings.Dir() / "NEW01.ZPX";
    ASSERT_EQ(std::system((std::string(build) + "/bin/zprowrite '" + file.string() + "' >/dev/null").c_str()), 0);
    LumoraDocManager* manager = nullptr;
    CMainFrame* frame = gui::StartProgramFrame(manager, true, 100);
    ASSERT_NE(frame, nullptr);
    // The silent flag keeps the document manager from asking the user anything. The cast is
    // checked, so a file that opened as another kind of document gives null and stops the test at
    // the next line.
    auto* doc = dynamic_cast<CPreviewDoc*>(manager->CreateDocument(wxString::FromUTF8(file.string()), wxDOC_SILENT));
    ASSERT_NE(doc, nullptr);
    NimbalCore::ImageRendering* rendering = doc->GetSelectedImages().at(0);
    // A copy, taken before the dialog opens: it is compared with the levels shown, and again after
    // Undo.
    const ImageProcessParam before = rendering->GetProcessParam();
    // Collects three bytes for each pixel that the picture can give and skips those without data.
    // An empty result means that nothing has been rendered yet, which the wait below relies on.
    const auto pixels = [&] {
        CPictureView& picture = doc->GetPicture();
        int w = 0, h = 0;
        picture.GetSize(w, h);
        std::vector<uint8_t> bytes;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (const uint8_t* p = picture.PixelAt(x, y)) bytes.insert(bytes.end(), p, p + 3);
        return bytes;
    };
    gui::WaitFor([&] { return !pixels().empty(); });
    const std::vector<uint8_t> shownBefore = pixels();
    ASSERT_FALSE(shownBefore.empty()) << "the preview shows no picture";

    // Turns a field's text into a number whichever decimal sign it uses: "1,3" becomes "1.3"
    // before it is converted.
    const auto number = [](const std::string& text) {
        std::string dotted = text;
        std::replace(dotted.begin(), dotted.end(), ',', '.');
        return std::atof(dotted.c_str());
    };
    // Filled in while the dialog is open and checked after the command, when its fields no longer
    // exist.
    std::string shown[3], typed, typedHigh, afterTyping;
    bool changed = false, okEnabled = false;
    gui::ModalScenario scenario([&](wxDialog* d) {
        for (int i = 0; i < 3; ++i)
            shown[i] = static_cast<wxTextCtrl*>(d->FindWindow(ExposureTonePresenter::kLevelEdits[i]))
                           ->GetValue()
                           .utf8_string();
        const double low = number(shown[0]), high = number(shown[2]);
        // A dark picture: midtone and highlight brought down brighten it.
        char text[2][32];
        // The new levels lie at a tenth and a fifth of the way from shadow to highlight. With 0.0
        // and 3.0 shown, they are "0.3" and "0.6". One decimal is used because the fields keep
        // one.
        std::snprintf(text[0], sizeof text[0], "%.1f", low + (high - low) * 0.1);
        std::snprintf(text[1], sizeof text[1], "%.1f", low + (high - low) * 0.2);
        typed = text[0];
        typedHigh = text[1];
        gui::Click(d->FindWindow(ExposureTonePresenter::kPreview));
        auto* edit = static_cast<wxTextCtrl*>(d->FindWindow(ExposureTonePresenter::kMidtone));
        // The whole values at once, as a paste gives them.
        edit->SetValue(wxString::FromUTF8(ToLocaleDecimalPoint(typed)));
        // The midtone is lowered before the highlight, so the levels stay in order in between; the
        // other way round, the new highlight could fall below the old midtone. SetValue sends a
        // text event, so the dialog learns of the change as if it had been typed.
        static_cast<wxTextCtrl*>(d->FindWindow(ExposureTonePresenter::kHighlight))
            ->SetValue(wxString::FromUTF8(ToLocaleDecimalPoint(typedHigh)));
        gui::WaitFor([&] { return pixels() != shownBefore; }, 5000);
        // The picture is compared afresh, as the wait may have ended by running out of time. A
        // rendering that comes later than the five seconds counts as no change.
        changed = pixels() != shownBefore;
        afterTyping = edit->GetValue().utf8_string();
        okEnabled = d->FindWindow(wxID_OK)->IsEnabled();
        gui::Click(d->FindWindow(wxID_OK));
        // The modal state may last a little beyond the click. If OK did not end the dialog within
        // three seconds, it is closed with a code other than wxID_OK, so the test goes on to its
        // checks and does not hang.
        if (d->IsModal()) gui::WaitFor([d] { return !d->IsModal(); }, 3000);
        if (d->IsModal()) d->EndModal(99);
    });
    gui::SendMenuCommand(frame, AdjustmentCommands::kExposureAndTone);
    gui::Settle(200);
    // The fields show one decimal, so they may differ from the stored level by up to 0.05: 1.26 is
    // shown as 1.3. The tolerance lies just above that.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(number(shown[i]), before.levels[i], 0.051) << "level " << i << " is not the bar's";
    EXPECT_EQ(afterTyping, ToLocaleDecimalPoint(typed));
    EXPECT_TRUE(okEnabled);
    EXPECT_TRUE(changed) << "Preview did not change the picture";
    // The rendering must hold the typed values themselves, hence the much closer tolerance than
    // for the levels shown.
    EXPECT_NEAR(rendering->GetProcessParam().levels[1], number(typed), 1e-4);
    EXPECT_NEAR(rendering->GetProcessParam().levels[2], number(typedHigh), 1e-4);
    gui::SendMenuCommand(frame, ID_EDIT_UNDO);
    // The wait stops as soon as the parameters match as a whole; the check after it decides, so
    // running out of time fails the test with a message.
    gui::WaitFor([&] { return rendering->GetProcessParam() == before; });
    EXPECT_TRUE(rendering->GetProcessParam() == before) << "Undo left the levels";

    // Marking the document unchanged keeps closing from asking whether to save. A document that
    // loses its last view deletes itself, so neither doc nor rendering may be used from here on.
    doc->Modify(false);
    doc->DeleteAllViews();
    gui::Settle(100);
    frame->Close(true);
    gui::Settle(200);
    // The application must not keep a pointer to the closed frame. The manager goes after the
    // frame, and the image pool last, when the document that used its images is gone.
    wxTheApp->SetTopWindow(nullptr);
    delete manager;
    NimbalCore::ImagePool::DeleteInstance();
}
