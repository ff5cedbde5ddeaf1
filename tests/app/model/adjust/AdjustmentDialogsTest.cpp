// The adjustment dialogs' logic headless: each presenter over a document of
// test images with a real undo history, opened through its command with a
// stand-in for the windows that plays the user's part.
#include "AdjustmentCommands.h"
#include "AdjustmentDialogs.h"
#include "AdjustmentSession.h"
#include "CommaLocale.h"
#include "BusyDialog.h"
#include "ColorBalancePresenter.h"
#include "DecimalField.h"
#include "ExposureCompPresenter.h"
#include "ExposureTonePresenter.h"
#include "FakeShell.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "PixelArray.h"
#include "IntegerRow.h"
#include "LensOptimizationPresenter.h"
#include "MoireThresholdPresenter.h"
#include "PreviewParamsApply.h"
#include "NoiseReductionPresenter.h"
#include "NoiseThresholdPresenter.h"
#include "QuietUndoHost.h"
#include "SharpenPresenter.h"
#include "UndoHistory.h"
#include "StringIds.h"
#include "WhitePointPresenter.h"

#include "../../../core/FakeImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using NimbalCore::ImageProcessParam;
using NimbalCore::ImageRendering;
using P = ImageProcessParam;

// A test image with the adjustment capabilities and ranges a test sets.
class AdjustImage : public coretest::FakeImage {
public:
    // The base class gets a path under /photos, and what the image can do sits in public fields. A
    // test can therefore change it between two runs of a command on the same document, as the
    // exposure and lens tests do.
    explicit AdjustImage(const std::string& name) : FakeImage("/photos/" + name) {}
    bool CanAdjustExposure() override { return true; }
    // Returns the bounds a test sets, fractions included. The command cuts them to whole stops:
    // -2.7 to 1.9 becomes -2 to 1, which the slider holds in tenths as -20 to 10.
    void GetExposureCompensationRange(float* min, float* max) override {
        *min = exposureRange[0];
        *max = exposureRange[1];
    }
    bool HasAutoParams() override { return hasAuto; }
    ImageProcessParam GetAutoParams() override { return autoParams; }
    bool HasAtCaptureParams() override { return hasAtCapture; }
    ImageProcessParam GetAtCaptureParams() override { return atCaptureParams; }
    // The balance type is ignored, so images of any lighting share one range. The white point
    // slider counts in hundreds of kelvin, which makes this 20 to 75 with the standard at 50.
    void GetBalanceKelvinRange(ImageProcessParam::BalanceType, uint16_t* low, uint16_t* standard,
                               uint16_t* high) override {
        *low = 2000;
        *standard = 5000;
        *high = 7500;
    }
    bool CanAdjustWhitePoint() override { return true; }
    bool CanAdjustWhitePointForBalanceType(ImageProcessParam::BalanceType) override { return true; }
    bool CanAdjustColorBalance() override { return true; }
    void GetColorBalanceLimits(int16_t* a, int16_t* b, int16_t* c) override {
        *a = -100;
        *b = 0;
        *c = 100;
    }
    bool CanOptimizeLens() override { return lens; }
    void GetLensOptimizationRange(int* min, int* max) override {
        *min = 0;
        *max = 99;
    }
    ValidationCodes ValidateProcessParams(const ImageProcessParam& params) override {
        if (throwOnApply) throw std::runtime_error("render failed");
        return FakeImage::ValidateProcessParams(params);
    }

    bool CanSharpen() override { return true; }
    // A triple is amount, radius in tenths and threshold, so preset 3 means amount 15, radius 1.0
    // and threshold 5. An index outside 0 to 3 takes the row of preset 2 instead of reading past
    // the table.
    void GetSharpenPreset(int presetType, int32_t triple[3]) override {
        static const int32_t presets[4][3] = {{0, 10, 3}, {5, 10, 3}, {10, 10, 3}, {15, 10, 5}};
        const int32_t* chosen = presets[presetType >= 0 && presetType <= 3 ? presetType : 2];
        std::copy(chosen, chosen + 3, triple);
    }

    float exposureRange[2] = {-2.0f, 2.0f};
    bool hasAuto = true;
    bool hasAtCapture = true;
    bool lens = true;
    bool throwOnApply = false;
    ImageProcessParam autoParams;
    ImageProcessParam atCaptureParams;
};

// An image with tone levels: a flat thumbnail whose histogram the level
// control can compute, a level axis from 0 to 2.5 stops and a minimum gap
// of 0.3 stops.
class ToneImage : public AdjustImage {
public:
    // The level fields belong to the base image and are filled here, before a dialog asks for
    // them. The limits are in stops, in the order shadow end, middle, highlight end; levels given
    // to a test image should lie between 0 and 2.5 and keep the gap of 0.3, as 0.5, 1.0 and 2.0
    // do.
    explicit ToneImage(const std::string& name) : AdjustImage(name) {
        thumbnailRect_ = NimbalCore::NbRect(0, 0, 15, 18);
        levelsOption_ = 4000;
        levelsLimits_[0] = 0.0f;
        levelsLimits_[1] = 1.0f;
        levelsLimits_[2] = 2.5f;
        levelsMinimumGap_ = 0.3f;
        exposureTable.assign(4096, 0);
        // The table is a single step: 0 up to index 4070, then 4095 for the last 25 entries.
        std::fill(exposureTable.begin() + 4071, exposureTable.end(), uint16_t(4095));
    }
    bool CanAdjustTone() override { return tone; }
    // The parameters are ignored, so the picture is the same whatever exposure or levels are being
    // previewed, and what a test sees move in the level control does not come from the picture.
    void RenderThumbnail(const ImageProcessParam&, NimbalCore::PixelArray& destination) override {
        const NimbalCore::NbRect b = destination.GetBounds();
        const uint16_t sample = 64960;
        // The bounds are inclusive, hence <= in both loops; with < the last row and column would
        // stay unwritten. A sample takes two bytes, so channel c starts 2 * c bytes into the
        // pixel, and memcpy writes it without asking for an aligned address.
        for (int32_t y = 0; y <= b.bottom; ++y)
            for (int32_t x = 0; x <= b.right; ++x)
                for (int32_t c = 0; c < destination.GetChannels(); ++c)
                    std::memcpy(destination.GetPixelAddress(x, y) + 2 * c, &sample, 2);
    }
    // Turned off, this gives an image that still stores levels but cannot put them in force, which
    // is the case the sheet test needs.
    bool tone = true;
};

// An image with noise reduction: the types a test lists, radius levels
// 1..4 (advanced), 1..10 (moire) and 2..6 (basic) over percents.
class NoiseImage : public AdjustImage {
public:
    using Mode = ImageProcessParam::NoiseReductionMode;
    // These are the modes with a radius. NoiseAdvanced, NoiseMoire and NoiseBasic without the
    // suffix are other values, and an image that lists just those gets the threshold dialog in
    // place of the radius one.
    static constexpr Mode kAdvanced = ImageProcessParam::NoiseAdvancedRadius;
    static constexpr Mode kMoire = ImageProcessParam::NoiseMoireRadius;
    static constexpr Mode kBasic = ImageProcessParam::NoiseBasicRadius;

    explicit NoiseImage(const std::string& name) : AdjustImage(name) {}
    std::vector<Mode> GetNoiseReductionModes() override { return modes; }
    // Modes other than the three with a radius fall through to 1 to 100. Basic runs from 2 to 6,
    // but PercentToNoiseLevel gives it just the even levels, so its slider has three steps.
    void GetNoiseLevelRange(Mode type, int* min, int* max) override {
        *min = type == kBasic ? 2 : 1;
        *max = type == kAdvanced ? 4 : type == kMoire ? 10 : type == kBasic ? 6 : 100;
    }
    void GetNoiseStrengthRange(int* min, int* max) override {
        *min = 0;
        *max = 100;
    }
    // Parameters store the radius as a percent, and this turns it into the level shown. Basic
    // gives 2 below 25, 4 below 75 and 6 from there on. The others divide whole numbers and drop
    // the rest: 50 percent is 1 + 150 / 100 = 2 for advanced and 1 + 450 / 100 = 5 for moire.
    int PercentToNoiseLevel(Mode type, int percent) override {
        if (type == kBasic) return percent < 25 ? 2 : percent < 75 ? 4 : 6;
        if (type == kAdvanced) return 1 + percent * 3 / 100;
        if (type == kMoire) return 1 + percent * 9 / 100;
        return percent;
    }
    // The way back from a shown level to the stored percent: advanced level 4 gives 3 * 100 / 3 =
    // 100 and basic level 4 gives 50. Dropped remainders keep it from being an exact inverse:
    // advanced level 2 gives 33, and 33 gives level 1. Tests that compare stored percents use
    // levels that divide evenly.
    int NoiseLevelToPercent(Mode type, int level) override {
        if (type == kBasic) return (level - 2) * 25;
        if (type == kAdvanced) return (level - 1) * 100 / 3;
        if (type == kMoire) return (level - 1) * 100 / 9;
        return level;
    }
    // Percents, not levels: through PercentToNoiseLevel the first three give Basic 10 -> 2, 50 ->
    // 4 and 90 -> 6, the three steps its preset buttons are expected to reach.
    std::vector<int> GetNoiseLevelPresets() override { return {10, 50, 90, 30}; }
    std::vector<int> GetNoiseStrengthPresets() override { return {20, 40, 60, 35}; }
    // The numbers differ from those of the two lists above, so a test can tell which list a preset
    // came from: Expert's preset 2 must give 33, the third entry here.
    std::vector<int> GetMoirePresets() override { return {11, 22, 33, 44}; }
    // The order is the order of the dialog's type list, and tests select by index: 4 is Expert.
    // Removing or moving an entry changes what OnTypeSelected(4) means.
    std::vector<Mode> modes{ImageProcessParam::NoiseOff, kBasic, kAdvanced, kMoire, ImageProcessParam::NoiseExpert};
};

// Two arguments land in fields whose names say something else: percent, the radius, goes to
// noiseReductionThreshold, and expert goes to basicNoiseReductionStrength. Assertions on the
// radius therefore read noiseReductionThreshold.
ImageProcessParam NoiseParams(P::NoiseReductionMode type, int strength, int percent = 0, int expert = 0) {
    ImageProcessParam p;
    p.noiseReductionMode = type;
    p.noiseReductionStrength = strength;
    p.noiseReductionThreshold = percent;
    p.basicNoiseReductionStrength = expert;
    return p;
}

// Sets the levels without touching levelsEnabled, so the image has levels that are not in force.
// Several tests rely on that to see whether a dialog switched them on.
ImageProcessParam ToneParams(float exposure, float shadow, float midtone, float highlight) {
    ImageProcessParam p;
    p.exposureCompensation = exposure;
    p.levels[0] = shadow;
    p.levels[1] = midtone;
    p.levels[2] = highlight;
    return p;
}

// Several images, all selected, each applied as a preview applies; a real
// undo history behind the steps.
class AdjustDoc : public ImageCommandDocument, public UndoDocument {
public:
    // Each rendering starts from the parameters its image has at this moment, so images must be
    // set up before the document is made. An image added later is not part of it.
    AdjustDoc(const std::vector<AdjustImage*>& images, Kind kind) : history(*this, host), kind_(kind) {
        for (AdjustImage* image : images)
            renderings.push_back(
                std::make_unique<ImageRendering>(NimbalCore::ImageRef(image), *image->GetProcessParams()));
    }
    Kind CommandKind() override { return kind_; }
    // Every image counts as selected, in the order it was added. The pointers are lent: the
    // document owns the renderings, and they end with it.
    std::vector<ImageRendering*> GetSelectedImages() override {
        std::vector<ImageRendering*> list;
        for (auto& r : renderings) list.push_back(r.get());
        return list;
    }
    // The last image added has the focus, so a test with several images decides by the order of
    // its Add calls whose values the dialog opens with. Without images the result is null and
    // false.
    bool GetFocusedImage(ImageRendering** out) override {
        *out = renderings.empty() ? nullptr : renderings.back().get();
        return *out != nullptr;
    }
    std::optional<UndoSelection> GetUndoSelection() override { return std::nullopt; }
    void RestoreSelection(UndoSelection) override {}
    void BeginUndo(int u, int r, bool p, bool i, bool t, bool a, bool f) override {
        history.BeginUndo(u, r, p, i, t, a, f);
    }
    void EndUndo() override { history.EndUndo(); }
    void DiscardLastUndo() override { history.DiscardLastUndo(); }
    // Noted before it is passed on, so the call stands in the list even if the history throws.
    // With pop the step is meant to go as well; without it the step stays open for a later preview
    // or OK.
    void RevertLastUndo(bool pop) override {
        calls.push_back(pop ? "revert pop" : "revert");
        history.RevertLastUndo(pop);
    }
    void RevertGroupsOfLastUndo(const std::vector<int>& groups) override { history.RevertGroupsOfLastUndo(groups); }
    void Undo() override { history.Undo(); }
    void Redo() override { history.Redo(); }
    int GetUndoTextId() override { return history.GetUndoTextId(); }
    int GetRedoTextId() override { return history.GetRedoTextId(); }
    bool PasteSettings(const std::vector<int>&) override { return false; }
    void SetDialogActive(bool active) override { dialogActive = active; }
    // Each call leaves "apply", but "changed" follows just when the parameters really differ from
    // what the image had. That tells a dialog that applied the same values again from one that
    // altered the image, and ExpectUnchanged counts on the difference.
    bool ApplyProcessParams(const ImageProcessParam& params, ImageRendering* rendering) override {
        calls.push_back("apply");
        bool changed = false;
        const bool applied = PreviewParamsApply::Apply(params, rendering, &changed);
        // The preview document marks itself changed on this.
        if (changed) calls.push_back("changed");
        return applied;
    }
    void BeginCommand() override {}
    void EndCommand() override {}
    // Hold and release share the list with the applies, so a test can check that they enclose the
    // whole run by looking at its first and last entry.
    void HoldSelection(bool hold) override { calls.push_back(hold ? "hold" : "release"); }
    void MarkModified() override {}
    bool HasMainWindow() override { return true; }
    int CurrentTool() override { return 0; }

    // Must stay above history: members are built in the order they are declared, and the history
    // is built with this host. It also outlives the history, since destruction runs the other way.
    apptest::QuietUndoHost host;
    UndoHistory history;
    std::vector<std::unique_ptr<ImageRendering>> renderings;
    std::vector<std::string> calls;
    bool dialogActive = false;

private:
    Kind kind_;
};

// A window reduced to its enabled flag. Presenters disable it while a preview runs, and tests read
// the flag during and after one.
class AdjustWindow : public EnableTarget {
public:
    bool IsEnabled() const override { return enabled; }
    void Enable(bool enable) override { enabled = enable; }
    bool enabled = true;
};

// Plays the user: each dialog's script runs on its presenter, and the
// answer says whether it ends with OK.
class ScriptedDialogs : public AdjustmentDialogs {
public:
    // Makes this object the one the commands open their dialogs through, for as long as it lives.
    // The destructor clears the pointer so that no later test reaches a dead object. As a member
    // of the fixture it is new for each test, with no script left over.
    ScriptedDialogs() { SetCurrent(this); }
    ~ScriptedDialogs() override { SetCurrent(nullptr); }
    bool Run(ImageCommandDocument& d, ExposureCompPresenter& p) override { return Play(d, p, exposure); }
    // Spelled out because this presenter's InitDialog needs a size for the level control, which
    // Play does not pass. The order of steps is otherwise the one of Play and should stay so.
    bool Run(ImageCommandDocument& d, ExposureTonePresenter& p) override {
        activeDuringRun = static_cast<AdjustDoc&>(d).dialogActive;
        p.InitDialog(280, 160);
        const bool ok = tone(p);
        if (ok) p.OnOK();
        return ok;
    }
    bool Run(ImageCommandDocument& d, WhitePointPresenter& p) override { return Play(d, p, whitePoint); }
    bool Run(ImageCommandDocument& d, ColorBalancePresenter& p) override { return Play(d, p, balance); }
    bool Run(ImageCommandDocument& d, LensOptimizationPresenter& p) override { return Play(d, p, lens); }
    // The one dialog whose presenter gets no OnOK: the script's answer goes straight back, and the
    // command takes the value from the presenter.
    bool Run(ImageCommandDocument& d, MoireThresholdPresenter& p) override {
        activeDuringRun = static_cast<AdjustDoc&>(d).dialogActive;
        p.InitDialog();
        return moire(p);
    }
    bool Run(ImageCommandDocument& d, SharpenPresenter& p) override { return Play(d, p, sharpen); }
    bool Run(ImageCommandDocument& d, NoiseReductionPresenter& p) override { return Play(d, p, noise); }
    bool Run(ImageCommandDocument& d, NoiseThresholdPresenter& p) override { return Play(d, p, threshold); }
    EnableTarget& DialogWindow() override { return window; }

    // A script left unset throws std::bad_function_call when its dialog opens, so a test sets one
    // for each dialog its command can reach. A script stays in place for later runs until the test
    // assigns another.
    std::function<bool(ExposureCompPresenter&)> exposure;
    std::function<bool(ExposureTonePresenter&)> tone;
    std::function<bool(WhitePointPresenter&)> whitePoint;
    std::function<bool(ColorBalancePresenter&)> balance;
    std::function<bool(LensOptimizationPresenter&)> lens;
    std::function<bool(MoireThresholdPresenter&)> moire;
    std::function<bool(SharpenPresenter&)> sharpen;
    std::function<bool(NoiseReductionPresenter&)> noise;
    std::function<bool(NoiseThresholdPresenter&)> threshold;
    AdjustWindow window;
    // Taken before InitDialog, so it shows that the command had told the document of the dialog
    // before the dialog did anything.
    bool activeDuringRun = false;

private:
    // The order is the life of a dialog: set up, the user's actions, then OnOK if the user ends
    // with OK. A script that throws leaves before OnOK, which is how a failure inside a dialog is
    // played. The document must be an AdjustDoc, for the cast is not checked.
    template <class P> bool Play(ImageCommandDocument& d, P& p, const std::function<bool(P&)>& script) {
        activeDuringRun = static_cast<AdjustDoc&>(d).dialogActive;
        p.InitDialog();
        const bool ok = script(p);
        if (ok) p.OnOK();
        return ok;
    }
};

class AdjustmentDialogsTest : public ::testing::Test {
protected:
    // The pool is shared by the whole process, so it is dropped after each test and the next one
    // starts with an empty one. This runs while the fixture's members, refs and doc among them,
    // still exist.
    void TearDown() override { NimbalCore::ImagePool::DeleteInstance(); }
    // Returns the image as its own type so that a test can go on to set fields such as modes or
    // atCaptureParams. The same image goes into images, which gives it its index, and into refs,
    // which holds it.
    template <class Kind = AdjustImage>
    Kind* Add(const std::string& name, ImageProcessParam params = ImageProcessParam()) {
        auto* image = new Kind(name);
        image->SetProcessParams(params);
        // Comes after the parameters are set, so that a modified flag seen later stems from the
        // dialog and not from this set-up.
        image->SetModified(false);
        images.push_back(image);
        refs.emplace_back(image);
        return image;
    }
    // Replaces the document made before, so references to that one, its history and its call list
    // are dead after this. It takes the images as they stand in the list now.
    AdjustDoc& Doc(ImageCommandDocument::Kind kind = ImageCommandDocument::Kind::kSheet) {
        doc = std::make_unique<AdjustDoc>(images, kind);
        return *doc;
    }
    const ImageProcessParam& Params(size_t i) { return *images[i]->GetProcessParams(); }
    // A dialog that ended left the first image with its own set, unmarked,
    // and nothing to undo.
    void ExpectUnchanged(AdjustDoc& d, const ImageProcessParam& own) {
        // The marks are checked as well as the end state: a preview that altered the image and was
        // taken back would leave equal parameters but also a "changed" in the list, and the
        // document would count as edited.
        EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), "changed"), 0);
        EXPECT_TRUE(Params(0) == own);
        EXPECT_FALSE(images[0]->IsModified());
        EXPECT_EQ(d.history.UndoCount(), 0u);
    }

    FakeProfileStore store;
    FakeMessageBoxes boxes;
    ScriptedDialogs dialogs;
    // Index 0 is what Params(0) and ExpectUnchanged look at, and the last one has the focus. A
    // test that starts over clears this list; refs keeps its entries, so pointers from earlier Add
    // calls stay usable.
    std::vector<AdjustImage*> images;
    std::vector<NimbalCore::ImageRef> refs;
    std::unique_ptr<AdjustDoc> doc;
};

// The slider holds tenths of a stop: -0.25 is -2.5 tenths, rounded away from zero to -3, and the
// label shows the rounded value and not the stored one. The script ends with Cancel, so nothing
// typed may leave a step.
TEST_F(AdjustmentDialogsTest, ExposureAndToneShowsTheLevelsAndKeepsTypedLevelsToOneDecimal) {
    Add<ToneImage>("a.zyr", ToneParams(-0.25f, 0.5f, 1.0f, 2.0f));
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    dialogs.tone = [&](ExposureTonePresenter& dlg) {
        EXPECT_EQ(dlg.Position(), -3);
        EXPECT_EQ(dlg.slider.valueLabel, "-0.3");
        EXPECT_EQ(std::vector<std::string>(dlg.levelTexts, dlg.levelTexts + 3),
                  (std::vector<std::string>{"0.5", "1.0", "2.0"}));
        EXPECT_TRUE(dlg.okEnabled);
        // Typing is two calls: the update filters the text and may rewrite it, here 1.26 to 1.3,
        // and the change then hands the number to the level control. A refused text such as 1-3
        // leaves the last good one in place.
        EXPECT_TRUE(dlg.OnLevelTextUpdate(1, "1.26"));
        EXPECT_EQ(dlg.levelTexts[1], "1.3");
        dlg.OnLevelTextChange(1);
        EXPECT_NEAR(dlg.Levels()[1], 1.3f, 0.01f) << "the handle follows the typed level";
        EXPECT_FALSE(dlg.OnLevelTextUpdate(1, "1-3"));
        EXPECT_EQ(dlg.levelTexts[1], "1.3");
        // An empty field is allowed while the user types, or the last digit could not be deleted.
        // It becomes 0.0 when the field loses the focus.
        EXPECT_TRUE(dlg.OnLevelTextUpdate(0, ""));
        dlg.OnLevelKillFocus(0);
        EXPECT_EQ(dlg.levelTexts[0], "0.0");
        return false;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureAndTone);
    EXPECT_EQ(d.history.UndoCount(), 0u);
}

// A handle dragged by a press and a release with no motion between (a busy
// window takes none) ends where the release is, as one moved there does.
TEST_F(AdjustmentDialogsTest, AHandleReleasedWithNoMotionSinceItsPressEndsAtTheRelease) {
    Add<ToneImage>("a.zyr", ToneParams(0.0f, 0.5f, 1.0f, 2.0f));
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    // Both ways use the same document: the script cancels, so the second pass starts from the same
    // levels as the first. They must come to the same end, which is why one expectation serves
    // both.
    for (const bool moved : {true, false}) {
        SCOPED_TRACE(moved ? "a motion before the release" : "the release alone");
        std::array<float, 3> levels{};
        dialogs.tone = [&](ExposureTonePresenter& dlg) {
            NimbalCore::ControlHandle handle;
            // The hit rectangle is relative to the handle's origin, so its middle is added to the
            // origin to get a point in the control. Pressing there makes sure the handle is caught
            // and not the empty axis beside it.
            EXPECT_TRUE(dlg.LevelControl().GetHandle(NimbalCore::ExpLevelsControlBase::ShadowHandle, handle));
            const int x = handle.originX + (handle.hitRect.left + handle.hitRect.right) / 2;
            const int y = handle.originY + (handle.hitRect.top + handle.hitRect.bottom) / 2;
            dlg.OnMouseDown(x, y);
            EXPECT_TRUE(dlg.Dragging());
            if (moved) dlg.OnMouseMove(x + 20, y);
            dlg.OnMouseUp(x + 20, y);
            EXPECT_FALSE(dlg.Dragging());
            levels = dlg.Levels();
            return false;
        };
        AdjustmentCommands::Run(d, AdjustmentCommands::kExposureAndTone);
        // The margin of 0.05 stops keeps rounding from passing as a move; 20 pixels to the right
        // must raise the shadow level clearly above its starting 0.5.
        EXPECT_GT(levels[0], 0.5f + 0.05f) << "the shadow handle stayed where it was pressed";
    }
}

// A shadow of 1.5 lies above the midtone of 1.0, so the text stays as typed but the handles do not
// follow, and OK is off until the order is right again. With 0.4 the order holds and so does the
// gap of 0.3.
TEST_F(AdjustmentDialogsTest, LevelsOutOfOrderDisableOkWithTheImagesReasonAndLeaveTheHandles) {
    Add<ToneImage>("a.zyr", ToneParams(0.0f, 0.5f, 1.0f, 2.0f));
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    dialogs.tone = [&](ExposureTonePresenter& dlg) {
        const std::array<float, 3> before = dlg.Levels();
        dlg.OnLevelTextUpdate(0, "1.5");
        dlg.OnLevelTextChange(0);
        EXPECT_FALSE(dlg.okEnabled);
        EXPECT_EQ(dlg.message, "Shadow must be less than Midtone, and Midtone must be less than Highlight.");
        EXPECT_EQ(dlg.Levels(), before);
        dlg.OnLevelTextUpdate(0, "1.6");
        dlg.OnLevelTextChange(0);
        // The beep marks the passage from valid to refused. The second bad value, 1.6, comes while
        // the levels are already refused and adds none, so typing a longer number does not beep at
        // each key.
        EXPECT_EQ(dlg.session.beeps, 1) << "one run of refused levels beeps once";
        dlg.OnLevelTextUpdate(0, "0.4");
        dlg.OnLevelTextChange(0);
        EXPECT_TRUE(dlg.okEnabled);
        EXPECT_EQ(dlg.message, "");
        return false;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureAndTone);
}

TEST_F(AdjustmentDialogsTest, ExposureAndToneAppliesExposureAndLevelsAndKeepsAReferencesPrecision) {
    ImageProcessParam p = ToneParams(0.0f, 0.5f, 1.0f, 2.0f);
    // The typed 0.4 is what this reference looks like at one decimal. The level stored must then
    // be 0.4321 exactly, hence EXPECT_EQ below and not a comparison with tolerance.
    p.referenceLevels[0] = 0.4321f;
    ToneImage* image = Add<ToneImage>("a.zyr", p);
    image->atCaptureParams = ToneParams(1.0f, 0.3f, 1.1f, 2.2f);
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    dialogs.tone = [&](ExposureTonePresenter& dlg) {
        // Takes over exposure and all three levels from the capture set: position 10, and 2.2 for
        // the highlight. The shadow is then typed over, so the result mixes both sources: 0.4321
        // from the reference and 2.2 from the capture.
        dlg.OnAtCapture();
        EXPECT_EQ(dlg.Position(), 10);
        EXPECT_EQ(dlg.slider.valueLabel, "+1.0");
        EXPECT_EQ(dlg.levelTexts[2], "2.2");
        dlg.OnLevelTextUpdate(0, "0.4");
        dlg.OnLevelTextChange(0);
        dlg.OnPreviewClicked(true);
        EXPECT_FLOAT_EQ(Params(0).exposureCompensation, 1.0f);
        EXPECT_TRUE(Params(0).levelsEnabled);
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureAndTone);
    EXPECT_EQ(Params(0).levels[0], 0.4321f);
    EXPECT_FLOAT_EQ(Params(0).levels[2], 2.2f);
    EXPECT_EQ(d.history.UndoCount(), 1u);
    EXPECT_EQ(d.GetUndoTextId(), IDS_UNDO_EXPOSURE_AND_TONE);
}

// The level text shows 0.4 for a stored 0.4321 and the exposure goes through tenths, so values
// read back from the fields could differ from the image's own. Neither the preview nor OK may turn
// that into a change, nor set levelsEnabled.
TEST_F(AdjustmentDialogsTest, ExposureAndTonePreviewedUnmovedIsNoChange) {
    // Levels the image has, not in force; a reference at full precision.
    ImageProcessParam p = ToneParams(0.0f, 0.5f, 1.0f, 2.0f);
    p.referenceLevels[0] = 0.4321f;
    p.levels[0] = 0.4321f;
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // The pass needs a fresh image at index 0, where Params(0) and ExpectUnchanged look.
        // Without the clear they would go on reading the image of the pass before.
        images.clear();
        Add<ToneImage>("a.zyr", p);
        AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
        dialogs.tone = [&](ExposureTonePresenter& dlg) {
            dlg.OnPreviewClicked(true);
            EXPECT_FALSE(Params(0).levelsEnabled) << "levels nobody moved were put in force";
            return ok;
        };
        AdjustmentCommands::Run(d, AdjustmentCommands::kExposureAndTone);
        ExpectUnchanged(d, p);
    }
    // A level moved and back puts the levels in force: that was a change.
    images.clear();
    Add<ToneImage>("b.zyr", p);
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    dialogs.tone = [&](ExposureTonePresenter& dlg) {
        dlg.OnPreviewClicked(true);
        dlg.OnLevelTextUpdate(2, "2.2");
        dlg.OnLevelTextChange(2);
        EXPECT_FLOAT_EQ(Params(0).levels[2], 2.2f);
        // The highlight is back at its stored 2.0, so the numbers alone no longer differ. The step
        // that remains comes from levelsEnabled, which the first move switched on.
        dlg.OnLevelTextUpdate(2, "2.0");
        dlg.OnLevelTextChange(2);
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureAndTone);
    EXPECT_TRUE(Params(0).levelsEnabled);
    EXPECT_EQ(Params(0).levels[2], 2.0f);
    EXPECT_EQ(d.history.UndoCount(), 1u);
}

// A driver that keeps exposure in thirds of a stop saves +0.3 EV as a
// third: both dialogs show it as three tenths and hand those back, which
// is the image's own exposure, not a change. Moving the slider is one.
TEST_F(AdjustmentDialogsTest, AnExposureInThirdsHandedBackUnmovedIsNoChange) {
    // A third of a stop is 3.33 tenths, so the slider stands at 3 and would give back 0.3. The
    // exact comparison in the scripts catches that, as 0.3 is not the stored 0.3333.
    const float third = 1.0f / 3.0f;
    const ImageProcessParam p = ToneParams(third, 0.5f, 1.0f, 2.0f);
    for (const bool ok : {false, true}) {
        // Both scripts are set in each pass, since the same command call opens one dialog or the
        // other. The trace names the command by its number.
        for (const auto dialog : {AdjustmentCommands::kExposureCompensation, AdjustmentCommands::kExposureAndTone}) {
            SCOPED_TRACE(std::string(ok ? "OK, " : "Cancel, ") + std::to_string(int(dialog)));
            images.clear();
            Add<ToneImage>("a.zyr", p);
            AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
            dialogs.exposure = [&](ExposureCompPresenter& dlg) {
                EXPECT_EQ(dlg.slider.position, 3);
                dlg.OnPreviewClicked(true);
                EXPECT_EQ(Params(0).exposureCompensation, third);
                return ok;
            };
            dialogs.tone = [&](ExposureTonePresenter& dlg) {
                EXPECT_EQ(dlg.slider.position, 3);
                dlg.OnPreviewClicked(true);
                EXPECT_EQ(Params(0).exposureCompensation, third);
                return ok;
            };
            AdjustmentCommands::Run(d, dialog);
            ExpectUnchanged(d, p);
        }
    }
    // Another position is the tenths the slider shows.
    images.clear();
    Add<ToneImage>("b.zyr", p);
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    dialogs.exposure = [&](ExposureCompPresenter& dlg) {
        // Once the slider moves, the stored third no longer counts: position 4 gives 0.4, not a
        // third plus a tenth.
        dlg.OnScroll(4);
        dlg.OnSliderReleased();
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureCompensation);
    EXPECT_FLOAT_EQ(Params(0).exposureCompensation, 0.4f);
    EXPECT_EQ(d.history.UndoCount(), 1u);
}

// The focused image decides whether the dialog opens, but the values go to every selected image.
// Alone, the image without tone has the focus and the command does nothing; with the second image
// added last, that one has the focus and the dialog opens.
TEST_F(AdjustmentDialogsTest, AnImageWithoutToneShowsNothingAndASheetStillGetsItsExposure) {
    ToneImage* flat = Add<ToneImage>("a.zyr", ToneParams(0.0f, 0.5f, 1.0f, 2.0f));
    flat->tone = false;
    bool shown = false;
    // Assigns and returns in one: if the dialog did open, it would also end with OK, and the undo
    // count would then show a step.
    dialogs.tone = [&](ExposureTonePresenter&) { return shown = true; };
    {
        images.clear();
        images.push_back(flat);
        AdjustDoc& preview = Doc(ImageCommandDocument::Kind::kPreview);
        AdjustmentCommands::Run(preview, AdjustmentCommands::kExposureAndTone);
        EXPECT_FALSE(shown);
        EXPECT_EQ(preview.history.UndoCount(), 0u);
        EXPECT_EQ(AdjustmentCommands::Update(preview, AdjustmentCommands::kExposureAndTone)->enable, false);
    }
    // In a sheet whose focused image has tone, every selected image gets
    // the exposure and the levels; only the image with tone puts them in
    // force.
    Add<ToneImage>("b.zyr", ToneParams(0.0f, 0.5f, 1.0f, 2.0f));
    // This replaces the preview document, so the reference of the block above must not be used
    // from here on. The new one has both images, the one without tone at index 0.
    AdjustDoc& sheet = Doc();
    dialogs.tone = [&](ExposureTonePresenter& dlg) {
        dlg.OnScroll(7);
        dlg.OnLevelTextUpdate(2, "2.2");
        dlg.OnLevelTextChange(2);
        return true;
    };
    AdjustmentCommands::Run(sheet, AdjustmentCommands::kExposureAndTone);
    EXPECT_FLOAT_EQ(Params(0).exposureCompensation, 0.7f);
    EXPECT_FLOAT_EQ(Params(0).levels[2], 2.2f);
    EXPECT_FALSE(Params(0).levelsEnabled) << "levels stored without the tone flag";
    EXPECT_FLOAT_EQ(Params(1).exposureCompensation, 0.7f);
    EXPECT_FLOAT_EQ(Params(1).levels[2], 2.2f);
    EXPECT_TRUE(Params(1).levelsEnabled);
}

// The two images start at different exposures, 0.5 and 0, so Cancel cannot pass by setting one
// value on both: each must get back its own. Several previews still make a single step, and that
// one is dropped.
TEST_F(AdjustmentDialogsTest, CancelAfterSeveralPreviewsRestoresEveryImageAndLeavesNoStep) {
    ImageProcessParam p;
    p.exposureCompensation = 0.5f;
    Add("a.zyr", p);
    Add("b.zyr");
    AdjustDoc& d = Doc();
    dialogs.exposure = [&](ExposureCompPresenter& dlg) {
        EXPECT_TRUE(d.dialogActive);
        dlg.OnPreviewClicked(true);
        dlg.OnScroll(12);
        dlg.OnSliderReleased();
        dlg.OnScroll(-7);
        dlg.OnSliderReleased();
        EXPECT_FLOAT_EQ(Params(0).exposureCompensation, -0.7f);
        EXPECT_FLOAT_EQ(Params(1).exposureCompensation, -0.7f);
        return false;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureCompensation);
    EXPECT_FALSE(d.dialogActive);
    EXPECT_FLOAT_EQ(Params(0).exposureCompensation, 0.5f);
    EXPECT_FLOAT_EQ(Params(1).exposureCompensation, 0.0f);
    EXPECT_EQ(d.history.UndoCount(), 0u);
    // Cancel keeps the Preview box as it was.
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(AdjustmentDialogsTest, UntickingPreviewRestoresAndALaterOkStillAppliesWithOneStep) {
    Add("a.zyr");
    AdjustDoc& d = Doc();
    dialogs.exposure = [&](ExposureCompPresenter& dlg) {
        dlg.OnPreviewClicked(true);
        dlg.OnScroll(10);
        dlg.OnSliderReleased();
        EXPECT_FLOAT_EQ(Params(0).exposureCompensation, 1.0f);
        // The images go back, but the step is kept: the revert is done without the pop. OK then
        // applies the slider's 10 once more into the same step, which is why the count is 1 at the
        // end and not 2.
        dlg.OnPreviewClicked(false);
        EXPECT_FLOAT_EQ(Params(0).exposureCompensation, 0.0f);
        EXPECT_EQ(d.history.UndoCount(), 1u) << "the step stays open";
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureCompensation);
    EXPECT_FLOAT_EQ(Params(0).exposureCompensation, 1.0f);
    EXPECT_EQ(d.history.UndoCount(), 1u);
    EXPECT_EQ(d.GetUndoTextId(), IDS_UNDO_EXPOSURE_COMPENSATION);
    // The box is stored as it stood at OK: unticked, so 0, although a preview had run earlier.
    EXPECT_EQ(store.Value("Exposure Compensation Preview"), "0");
    d.Undo();
    EXPECT_FLOAT_EQ(Params(0).exposureCompensation, 0.0f);
}

// Ticking Preview applies the values the image already has and opens a step. OK finds nothing
// changed and removes that step, or Undo would offer an action with no effect.
TEST_F(AdjustmentDialogsTest, OkWithoutChangeLeavesNoStepAndKeepsThePreviewBox) {
    Add("a.zyr");
    AdjustDoc& d = Doc();
    dialogs.exposure = [&](ExposureCompPresenter& dlg) {
        dlg.OnPreviewClicked(true);
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureCompensation);
    EXPECT_EQ(d.history.UndoCount(), 0u);
    EXPECT_EQ(store.Value("Exposure Compensation Preview"), "1");
    // The next opening starts with Preview ticked.
    dialogs.exposure = [&](ExposureCompPresenter& dlg) {
        EXPECT_TRUE(dlg.session.preview);
        return false;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureCompensation);
}

TEST_F(AdjustmentDialogsTest, APreviewThatThrowsGivesTheDialogBackAndTheCommandRestoresTheImages) {
    Add("a.zyr");
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    // The setter's own failure is reported by the document; a failure past
    // it leaves the dialog enabled and no busy dialog.
    AdjustWindow window;
    // Stands in for the command's own target so that the throw comes straight into the presenter.
    // The presenter must undo its disabling on the way out: left disabled, the dialog could not be
    // used or closed.
    struct Throwing : AdjustmentTarget {
        void SetExposureAndTone(int, const float*) override { throw std::runtime_error("x"); }
        void SetWhitePoint(int) override {}
        void SetColorBalance(const std::array<int16_t, 3>&) override {}
        void SetLensOptimization(int) override {}
        void SetSharpening(int, int, int) override {}
        void SetNoiseReduction(P::NoiseReductionMode, int, int, int) override {}
        void RevertLastUndo(bool) override {}
    } throwing;
    ExposureCompPresenter presenter(&throwing, window, 0.0f, -2, 2, 0.0f, true, false);
    presenter.InitDialog();
    EXPECT_THROW(presenter.OnPreviewClicked(true), std::runtime_error);
    EXPECT_TRUE(window.enabled);
    EXPECT_EQ(BusyDialog, nullptr);

    // Through the command: the dialog's failure comes out of its run, the
    // step is taken back and the user is told.
    dialogs.exposure = [&](ExposureCompPresenter& dlg) -> bool {
        // A real preview to +0.5 comes first, so there is something to take back when the script
        // throws. Play then never reaches OnOK, and the command has to revert, drop the step, tell
        // the document that the dialog is gone and show one message.
        dlg.OnPreviewClicked(true);
        dlg.OnScroll(5);
        dlg.OnSliderReleased();
        throw std::runtime_error("carried out of the dialog");
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureCompensation);
    EXPECT_FLOAT_EQ(Params(0).exposureCompensation, 0.0f);
    EXPECT_EQ(d.history.UndoCount(), 0u);
    EXPECT_FALSE(d.dialogActive);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Unable to render image."});
}

TEST_F(AdjustmentDialogsTest, PreviewsRunWithTheDialogDisabledAsTheBusyDialog) {
    Add("a.zyr");
    AdjustDoc& d = Doc();
    bool busy = false;
    struct Watching : AdjustmentTarget {
        AdjustWindow* w;
        bool* busy;
        // The check has to sit inside the setter, for the disabling and the busy dialog last just
        // as long as the preview. Afterwards both are back, as the expectations at the end show.
        void SetExposureAndTone(int, const float*) override { *busy = !w->enabled && BusyDialog == w; }
        void SetWhitePoint(int) override {}
        void SetColorBalance(const std::array<int16_t, 3>&) override {}
        void SetLensOptimization(int) override {}
        void SetSharpening(int, int, int) override {}
        void SetNoiseReduction(P::NoiseReductionMode, int, int, int) override {}
        void RevertLastUndo(bool) override {}
    } watching;
    AdjustWindow window;
    // Both pointers have no starting value and are read by the setter, so they are set before the
    // presenter gets the target.
    watching.w = &window;
    watching.busy = &busy;
    ExposureCompPresenter presenter(&watching, window, 0.0f, -2, 2, 0.0f, true, false);
    presenter.InitDialog();
    presenter.OnPreviewClicked(true);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(window.enabled);
    EXPECT_EQ(BusyDialog, nullptr);
    (void)d;
}

// The position is one number with x in the low 16 bits and y above them: (400, 60) is 400 + 60 *
// 65536 = 3932560. Zero means no position. The right and bottom edges lie outside the dialog, so
// (399, 249) is over it and (400, 60) is not.
TEST_F(AdjustmentDialogsTest, TheCursorReportIsZeroOverTheDialogAndThePackedPositionElsewhere) {
    const IntRect dialog{100, 50, 400, 250};
    EXPECT_EQ(AdjustmentSession::CursorParam(dialog, {100, 50}), 0);
    EXPECT_EQ(AdjustmentSession::CursorParam(dialog, {399, 249}), 0);
    EXPECT_EQ(AdjustmentSession::CursorParam(dialog, {400, 60}), 400 | (60L << 16));
    EXPECT_EQ(AdjustmentSession::CursorParam(dialog, {5, 700}), 5 | (700L << 16));
    // The views read the point back; none over the dialog.
    IntPoint screen{-1, -1};
    EXPECT_FALSE(AdjustmentSession::CursorPoint(0, screen));
    // The last point fills both halves with ones. Each half must come back unsigned, or 65535
    // would be read as -1.
    for (const IntPoint p : {IntPoint{400, 60}, IntPoint{5, 700}, IntPoint{65535, 65535}}) {
        ASSERT_TRUE(AdjustmentSession::CursorPoint(AdjustmentSession::CursorParam(dialog, p), screen));
        EXPECT_EQ(screen, p);
    }
}

// A row keeps text and value apart. TakeTypedText filters a keystroke and leaves the old text if
// it refuses; TakeTextValue then turns the text into the number. A minus is taken at the front but
// not in the middle, and a decimal point is not taken at all.
TEST_F(AdjustmentDialogsTest, WholeNumberRowsFilterKeystrokesAndReadAnEmptyTextAsZero) {
    IntegerRow row;
    row.SetRange(-100, 100, 10);
    row.SetValue(7);
    EXPECT_FALSE(row.TakeTypedText("1-2"));
    EXPECT_EQ(row.text, "7");
    EXPECT_FALSE(row.TakeTypedText("1.5"));
    EXPECT_TRUE(row.TakeTypedText("-5"));
    EXPECT_TRUE(row.TakeTextValue());
    EXPECT_EQ(row.value, -5);
    EXPECT_TRUE(row.TakeTypedText(""));
    EXPECT_TRUE(row.TakeTextValue());
    EXPECT_EQ(row.value, 0);
    EXPECT_EQ(row.RangeMessage(), "Enter a number from -100 to 100.");
}

// With the sign asked for, zero still has none. Texts on the way to a number are accepted as they
// are, an empty one and "1." included, since the user is not done typing.
TEST_F(AdjustmentDialogsTest, DecimalFieldsUseTheUsersSeparator) {
    EXPECT_EQ(DecimalField::Format(1.5, true), "+1.5");
    EXPECT_EQ(DecimalField::Format(0.0, true), "0.0");
    EXPECT_EQ(DecimalField::Format(-2.0, true), "-2.0");
    EXPECT_TRUE(DecimalField::Accepts("-1.5"));
    EXPECT_TRUE(DecimalField::Accepts(""));
    EXPECT_FALSE(DecimalField::Accepts("1.5.2"));
    EXPECT_FALSE(DecimalField::Accepts("1-"));
    EXPECT_FALSE(DecimalField::Accepts("1a"));
    EXPECT_EQ(DecimalField::KeepOneDecimal("1.26"), "1.3");
    EXPECT_EQ(DecimalField::KeepOneDecimal("1."), "1.");
    // Rounding -0.04 to one decimal gives a negative zero, which would print as -0.0; the level
    // text drops that sign.
    EXPECT_EQ(DecimalField::Level(-0.04), "0.0");
    EXPECT_EQ(DecimalField::Read(""), 0.0);
    EXPECT_DOUBLE_EQ(DecimalField::Read("2.5"), 2.5);
}

// A user locale with a decimal comma (skipped where the machine has none),
// the process's own numbers included.
class AdjustCommaLocale : public lumora::test::CommaLocaleTest {
protected:
    AdjustCommaLocale() : CommaLocaleTest(true) {}
};

// The point is still read beside the comma, so 2.5 means the same under both locales, while what
// is written back uses the comma. A second separator of the user's own kind is refused.
TEST_F(AdjustCommaLocale, DecimalFieldsShowAndTakeTheComma) {
    EXPECT_EQ(DecimalField::Format(1.5, true), "+1,5");
    EXPECT_TRUE(DecimalField::Accepts("1,5"));
    EXPECT_TRUE(DecimalField::Accepts("1.5"));
    EXPECT_FALSE(DecimalField::Accepts("1,5,"));
    EXPECT_DOUBLE_EQ(DecimalField::Read("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(DecimalField::Read("2.5"), 2.5);
    EXPECT_EQ(DecimalField::KeepOneDecimal("1,26"), "1,3");
    EXPECT_EQ(DecimalField::KeepOneDecimal("1,5"), "1,5");
    AdjustWindow window;
    // No target is needed: nothing is previewed here, and the labels are made from the range
    // alone.
    ExposureCompPresenter p(nullptr, window, 0.0f, -2, 2, 0.0f, false, false);
    p.InitDialog();
    EXPECT_EQ(p.slider.rangeLabels[1], "-1,0");
    // The comma counts because of the locale. With the point as separator the same text stops at
    // the comma and reads as 20, as a later test shows.
    EXPECT_EQ(SharpenPresenter::ReadTenths("2,3"), 23);
    EXPECT_EQ(SharpenPresenter::TenthsText(100), "10,0");
}

// Ten positions make a stop, so -2 to 2 stops is -20 to 20. The four labels are the two ends and
// the halfway points to zero: -1.0, -0.5, +0.5 and +1.0 for a range of one stop.
TEST_F(AdjustmentDialogsTest, ExposureRangesGiveSliderPositionsLabelsAndRoundedStarts) {
    struct Case {
        float exposure;
        int minimum, maximum;
        int position, sliderMin, sliderMax, ticks;
        std::vector<std::string> labels;
        std::string value;
    };
    // The third row has both the smaller range and a start between two tenths: -0.25 must show as
    // -3 and -0.3. Its upper end is also where the automatic exposure of 1.0 lands, position 10 of
    // 10.
    const Case cases[] = {
        {0.0f, -2, 2, 0, -20, 20, 2, {"-2.0", "-1.0", "+1.0", "+2.0"}, "0.0"},
        {1.5f, -2, 2, 15, -20, 20, 2, {"-2.0", "-1.0", "+1.0", "+2.0"}, "+1.5"},
        {-0.25f, -1, 1, -3, -10, 10, 1, {"-1.0", "-0.5", "+0.5", "+1.0"}, "-0.3"},
    };
    for (const Case& c : cases) {
        AdjustWindow window;
        ExposureCompPresenter p(nullptr, window, c.exposure, c.minimum, c.maximum, 1.0f, true, false);
        p.InitDialog();
        const ExposureSlider& s = p.slider;
        EXPECT_EQ(s.position, c.position);
        EXPECT_EQ(s.sliderMinimum, c.sliderMin);
        EXPECT_EQ(s.sliderMaximum, c.sliderMax);
        EXPECT_EQ(s.tickFrequency, c.ticks);
        EXPECT_EQ(std::vector<std::string>(s.rangeLabels, s.rangeLabels + 4), c.labels);
        EXPECT_EQ(s.valueLabel, c.value);
        EXPECT_EQ(p.note, "");
        p.OnAutoExposure();
        EXPECT_EQ(s.position, 10);
        EXPECT_EQ(s.valueLabel, "+1.0");
    }
}

// The bounds are cut towards zero, never widened, so the slider cannot offer an exposure the image
// refuses. The automatic 0.84 becomes position 8, and 0.8 is what gets stored.
TEST_F(AdjustmentDialogsTest, TheExposureCommandCutsTheRangeToWholeStopsAndTakesTheAutoExposure) {
    ImageProcessParam autoParams;
    autoParams.exposureCompensation = 0.84f;
    AdjustImage* image = Add("a.zyr");
    image->exposureRange[0] = -2.7f;
    image->exposureRange[1] = 1.9f;
    image->autoParams = autoParams;
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    dialogs.exposure = [&](ExposureCompPresenter& dlg) {
        EXPECT_EQ(dlg.slider.sliderMinimum, -20);
        EXPECT_EQ(dlg.slider.sliderMaximum, 10);
        EXPECT_TRUE(dlg.autoEnabled);
        dlg.OnAutoExposure();
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureCompensation);
    EXPECT_FLOAT_EQ(Params(0).exposureCompensation, 0.8f);

    image->hasAuto = false;
    dialogs.exposure = [&](ExposureCompPresenter& dlg) {
        EXPECT_FALSE(dlg.autoEnabled);
        return false;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kExposureCompensation);
}

// The kelvin after OK is read from the slider position and then held inside the range, even if
// nobody moved it. So 5650 opens at 56 and ends as 5600, an image without a white point ends at
// the lowest 2000, and 9000 comes down to 7500.
TEST_F(AdjustmentDialogsTest, WhitePointSliderTicksLabelsAndOkWithoutAMove) {
    struct Case {
        unsigned whitePoint, low, high;
        int position, firstTick, lastTick, kelvinAfterOk;
        std::string label;
    };
    // The positions 0 and 90 lie outside the slider's 20 to 75: the stored value is shown as it
    // is, and the bounds are applied at OK. Ticks start at the first multiple of five above the
    // low end, so 20 and 23 both give 25.
    const Case cases[] = {
        {5600, 2000, 7500, 56, 25, 70, 5600, "5600° K"},
        {5650, 2300, 7500, 56, 25, 70, 5600, "5600° K"},
        {0, 2000, 7500, 0, 25, 70, 2000, "   0° K"},
        {9000, 2000, 7500, 90, 25, 70, 7500, "9000° K"},
    };
    for (const Case& c : cases) {
        AdjustWindow window;
        WhitePointPresenter p(nullptr, window, c.whitePoint, c.low, c.high, 5000, false);
        p.InitDialog();
        EXPECT_EQ(p.sliderMinimum, int(c.low / 100));
        EXPECT_EQ(p.sliderMaximum, 75);
        ASSERT_FALSE(p.ticks.empty());
        EXPECT_EQ(p.ticks.front(), c.firstTick);
        EXPECT_EQ(p.ticks.back(), c.lastTick);
        EXPECT_EQ(p.position, c.position);
        EXPECT_EQ(p.valueLabel, c.label);
        EXPECT_EQ(p.lowestLabel, WhitePointPresenter::KelvinText(int(c.low)));
        p.OnOK();
        EXPECT_EQ(p.Kelvin(), c.kelvinAfterOk) << c.whitePoint;
    }
}

// The dialog opens from the focused image, but its result replaces the white point of both.
// Position 43 is 4300 kelvin.
TEST_F(AdjustmentDialogsTest, TheWhitePointCommandAppliesTheSliderKelvinToEverySelectedImage) {
    ImageProcessParam p;
    p.whitePoint = 5650;
    Add("a.zyr", p);
    Add("b.zyr");
    AdjustDoc& d = Doc();
    dialogs.whitePoint = [&](WhitePointPresenter& dlg) {
        EXPECT_EQ(dlg.position, 0) << "the focused image is the last, with no white point";
        dlg.OnScroll(43);
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kWhitePoint);
    EXPECT_EQ(Params(0).whitePoint, 4300);
    EXPECT_EQ(Params(1).whitePoint, 4300);
    EXPECT_EQ(d.GetUndoTextId(), IDS_UNDO_WHITE_POINT);
}

TEST_F(AdjustmentDialogsTest, ColorBalanceRowsRangeMessagesSpinsAndAtCapture) {
    ImageProcessParam a;
    a.lightingIndex = 1;
    // The field is unsigned but holds a signed number: -30 is kept as 65506. Both casts are needed
    // here, and the assertions cast back before they compare.
    a.fineTuneBalance[1][0] = uint16_t(int16_t(-30));
    ImageProcessParam b;
    b.lightingIndex = 3;
    Add("a.zyr", b);
    // The set named a goes to b.zyr, which is added last and has the focus. The dialog therefore
    // opens with -30, while the image at index 0 has lighting 3 and a triple of zeros.
    Add("b.zyr", a);
    AdjustDoc& d = Doc();
    dialogs.balance = [&](ColorBalancePresenter& dlg) {
        EXPECT_EQ(dlg.tickFrequency, 10);
        EXPECT_EQ(dlg.rows[0].pageSize, 10);
        EXPECT_EQ(dlg.rows[0].minimumLabel, "-100");
        EXPECT_EQ(dlg.rows[0].value, -30) << "the focused image's own triple";
        dlg.OnPreviewClicked(true);
        // Drops the entries of the first preview so that an empty list after the bad 150 proves
        // none followed. It also drops "hold", which is why the first entry after this run is
        // "apply".
        d.calls.clear();
        EXPECT_TRUE(dlg.OnValueTextUpdate(1, "150"));
        dlg.OnValueTextChange(1);
        EXPECT_FALSE(dlg.okEnabled);
        EXPECT_TRUE(dlg.rows[1].invalid);
        EXPECT_EQ(dlg.message, "Enter a number from -100 to 100.");
        EXPECT_EQ(dlg.selectRow, 1);
        EXPECT_EQ(dlg.session.beeps, 1);
        EXPECT_TRUE(d.calls.empty()) << "no preview while a row is invalid";
        EXPECT_TRUE(dlg.OnValueTextUpdate(1, "50"));
        dlg.OnValueTextChange(1);
        EXPECT_TRUE(dlg.okEnabled);
        EXPECT_EQ(dlg.message, "");
        EXPECT_FALSE(d.calls.empty()) << "a valid number previews";
        // The arguments are the row, the position the spin stands at and the step. From 100 one
        // step up would be 101, past the limit, so the row takes 100 and beeps.
        dlg.OnSpin(2, 100, 1);
        EXPECT_EQ(dlg.rows[2].value, 100);
        EXPECT_EQ(dlg.session.beeps, 2);
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kColorBalance);
    // Each image's own lighting selects its triple.
    EXPECT_EQ(int16_t(Params(0).fineTuneBalance[3][1]), 50);
    // The triple is chosen by each image's own lightingIndex: the same typed 50 goes to row 3 of
    // the first image and row 1 of the second.
    EXPECT_EQ(int16_t(Params(1).fineTuneBalance[1][1]), 50);
    EXPECT_EQ(int16_t(Params(1).fineTuneBalance[1][0]), -30);
    EXPECT_EQ(int16_t(Params(1).fineTuneBalance[1][2]), 100);
    EXPECT_EQ(d.calls.front(), "apply");
    EXPECT_EQ(d.history.UndoCount(), 1u);

    dialogs.balance = [&](ColorBalancePresenter& dlg) {
        // Leaves a row invalid on purpose. At Capture must replace the text and also clear the
        // mark and the message, or OK would stay off for values that are fine.
        dlg.OnValueTextUpdate(0, "999");
        dlg.OnValueTextChange(0);
        dlg.OnAtCapture();
        for (const IntegerRow& row : dlg.rows) {
            EXPECT_EQ(row.value, 0);
            EXPECT_FALSE(row.invalid);
        }
        EXPECT_TRUE(dlg.okEnabled);
        return true;
    };
    d.calls.clear();
    AdjustmentCommands::Run(d, AdjustmentCommands::kColorBalance);
    EXPECT_EQ(int16_t(Params(1).fineTuneBalance[1][0]), 0);
    // The sheet's selection is held for the whole run.
    EXPECT_EQ(d.calls.front(), "hold");
    EXPECT_EQ(d.calls.back(), "release");
}

// Three different strengths, 20, 60 and 33, so each button shows by its number where it took the
// value from. The last one pressed is what OK stores.
TEST_F(AdjustmentDialogsTest, LensOptimizationRangeAutoAndAtCapture) {
    ImageProcessParam own;
    own.lensOptimization = 20;
    AdjustImage* image = Add("a.zyr", own);
    image->autoParams.lensOptimization = 60;
    image->atCaptureParams.lensOptimization = 33;
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    dialogs.lens = [&](LensOptimizationPresenter& dlg) {
        EXPECT_EQ(dlg.tickFrequency, 4);
        EXPECT_EQ(dlg.rows[0].pageSize, 4);
        EXPECT_EQ(dlg.rows[0].maximumLabel, "99");
        EXPECT_EQ(dlg.Strength(), 20);
        dlg.OnAuto();
        EXPECT_EQ(dlg.Strength(), 60);
        dlg.OnAtCapture();
        EXPECT_EQ(dlg.Strength(), 33);
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kLensOptimization);
    EXPECT_EQ(Params(0).lensOptimization, 33);

    // The image still has an automatic set with 60, so the dialog has to look at the image's
    // ability and not just at that set. The strength stays at the 33 the first run stored.
    image->lens = false;
    dialogs.lens = [&](LensOptimizationPresenter& dlg) {
        dlg.OnAuto();
        EXPECT_EQ(dlg.Strength(), 33) << "an image that cannot optimize the lens has no automatic strength";
        return false;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kLensOptimization);
}

// The dialog edits a single number, and the mode follows from it: above 0 the images get Moire
// with that strength, at 0 they get no noise reduction. The earlier Advanced mode is replaced
// either way, and the history stays empty.
TEST_F(AdjustmentDialogsTest, MoireThresholdSetsTypeAndStrengthWithoutAnUndoStep) {
    ImageProcessParam p;
    p.noiseReductionMode = ImageProcessParam::NoiseAdvanced;
    p.noiseReductionStrength = 40;
    Add("a.zyr", p);
    Add("b.zyr", p);
    AdjustDoc& d = Doc();
    dialogs.moire = [&](MoireThresholdPresenter& dlg) {
        EXPECT_EQ(dlg.tickFrequency, 5);
        EXPECT_EQ(dlg.valueLabel, " 40");
        EXPECT_EQ(std::vector<std::string>(dlg.rangeLabels, dlg.rangeLabels + 5),
                  (std::vector<std::string>{"  0", " 25", " 50", " 75", "100"}));
        EXPECT_EQ(dlg.note, "");
        dlg.OnScroll(7);
        EXPECT_EQ(dlg.valueLabel, "  7");
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kMoireThresholdControl);
    EXPECT_TRUE(dialogs.activeDuringRun);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Params(i).noiseReductionMode, P::NoiseMoire);
        EXPECT_EQ(Params(i).noiseReductionStrength, 7);
    }
    EXPECT_EQ(d.history.UndoCount(), 0u);

    dialogs.moire = [&](MoireThresholdPresenter& dlg) {
        dlg.OnScroll(0);
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kMoireThreshold);
    EXPECT_EQ(Params(0).noiseReductionMode, P::NoiseOff);
    EXPECT_EQ(Params(0).noiseReductionStrength, 0);
    EXPECT_EQ(d.history.UndoCount(), 0u);

    dialogs.moire = [&](MoireThresholdPresenter& dlg) {
        dlg.OnScroll(90);
        return false;
    };
    // Run after the value 0 was stored: had the cancelled 90 been applied, the mode would have
    // gone from off to Moire.
    AdjustmentCommands::Run(d, AdjustmentCommands::kMoireThreshold);
    EXPECT_EQ(Params(1).noiseReductionMode, P::NoiseOff) << "Cancel changes nothing";
}

// The rows are amount, radius and threshold. With an amount but radius 0 the result depends on the
// row moved last: raising the amount from 0 opens all three, while pulling the radius down to 0
// leaves just the radius usable. A rule computed from the values alone would fail here.
TEST_F(AdjustmentDialogsTest, SharpeningRowsFollowAmountAndRadius) {
    ImageProcessParam p;
    p.sharpenAmount = 0;
    p.sharpenRadius = 0;
    p.sharpenThreshold = 0;
    Add("a.zyr", p);
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    using Rows = std::vector<bool>;
    dialogs.sharpen = [&](SharpenPresenter& dlg) {
        EXPECT_EQ(dlg.rowEnabled, (Rows{true, false, false})) << "amount 0, radius 0: the amount alone";
        dlg.OnSpin(SharpenPresenter::kAmount, 0, 1);
        EXPECT_EQ(dlg.rowEnabled, (Rows{true, true, true})) << "raising the amount opens the other rows";
        dlg.OnValueTextUpdate(SharpenPresenter::kRadius, "2.3");
        dlg.OnValueTextChange(SharpenPresenter::kRadius);
        EXPECT_EQ(dlg.Radius(), 23);
        EXPECT_EQ(dlg.rowEnabled, (Rows{true, true, true}));
        dlg.OnScroll(SharpenPresenter::kRadius, 5, 0);
        EXPECT_EQ(dlg.rows[SharpenPresenter::kRadius].text, "0.0");
        EXPECT_EQ(dlg.rowEnabled, (Rows{false, true, false})) << "radius back to 0 with an amount";
        dlg.OnScroll(SharpenPresenter::kThreshold, 5, 40);
        EXPECT_EQ(dlg.rowEnabled, (Rows{false, true, false})) << "the threshold changes no enabling";
        // Preset 0 is the triple 0, 10, 3. The radius is kept in tenths, so 10 shows as 1.0, and
        // with amount 0 the other two rows close.
        dlg.OnPreset(0);
        EXPECT_EQ(dlg.Amount(), 0);
        EXPECT_EQ(dlg.rows[SharpenPresenter::kRadius].text, "1.0");
        EXPECT_EQ(dlg.Threshold(), 3);
        EXPECT_EQ(dlg.rowEnabled, (Rows{true, false, false})) << "the None preset leaves the amount alone usable";
        return false;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kSharpening);
}

TEST_F(AdjustmentDialogsTest, SharpeningRangesMessagesAndSpinBounds) {
    ImageProcessParam p;
    p.sharpenAmount = 20;
    p.sharpenRadius = 100;
    p.sharpenThreshold = 255;
    Add("a.zyr", p);
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    dialogs.sharpen = [&](SharpenPresenter& dlg) {
        // Each row starts at its upper bound, 20, 10.0 and 255, so one step up changes none of
        // them and each beeps once.
        for (size_t row : {0u, 1u, 2u}) dlg.OnSpin(row, dlg.rows[row].value, 1);
        EXPECT_EQ(dlg.session.beeps, 3);
        EXPECT_EQ(dlg.Amount(), 20);
        EXPECT_EQ(dlg.rows[SharpenPresenter::kRadius].text, "10.0");
        EXPECT_EQ(dlg.Threshold(), 255);
        // Read as 120 tenths, above the limit of 100. The text stays for the user to correct, but
        // Radius keeps the last value in range.
        dlg.OnValueTextUpdate(SharpenPresenter::kRadius, "12");
        dlg.OnValueTextChange(SharpenPresenter::kRadius);
        EXPECT_EQ(dlg.message, "Enter a value from 0.0 to 10.0.");
        EXPECT_FALSE(dlg.okEnabled);
        EXPECT_EQ(dlg.Radius(), 100) << "a number out of range never becomes the radius";
        EXPECT_FALSE(dlg.OnValueTextUpdate(SharpenPresenter::kAmount, "1a"));
        dlg.OnValueTextUpdate(SharpenPresenter::kThreshold, "300");
        dlg.OnValueTextChange(SharpenPresenter::kThreshold);
        EXPECT_EQ(dlg.message, "Enter a whole number from 0 to 255.");
        // Characters the radius cannot hold: the message, and the leading
        // number still used.
        dlg.OnValueTextUpdate(SharpenPresenter::kThreshold, "7");
        dlg.OnValueTextChange(SharpenPresenter::kThreshold);
        dlg.OnValueTextUpdate(SharpenPresenter::kRadius, "3x");
        dlg.OnValueTextChange(SharpenPresenter::kRadius);
        EXPECT_EQ(dlg.Radius(), 30);
        EXPECT_EQ(dlg.message, "Enter a value from 0.0 to 10.0.");
        EXPECT_FALSE(dlg.okEnabled);
        return false;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kSharpening);
    // Further decimals are cut, not rounded: 2.37 gives 23. A text with no leading number gives 0.
    EXPECT_EQ(SharpenPresenter::ReadTenths("2.37"), 23);
    EXPECT_EQ(SharpenPresenter::ReadTenths("2,3"), 20) << "with the point as the user's separator";
    EXPECT_EQ(SharpenPresenter::ReadTenths("x"), 0);
}

// The dialog has no control for the sharpening mode, so the mode must stay each image's own.
// Copying the focused image's whole set to the others would spread it; just amount, radius and
// threshold may travel, here preset 3 with 15, 10 and 5.
TEST_F(AdjustmentDialogsTest, ASharpeningPreviewInASheetLeavesEveryImagesModeAsOkDoes) {
    ImageProcessParam one;
    one.sharpenMode = P::SharpenOwn;
    ImageProcessParam two;
    two.sharpenMode = P::SharpenFinishedFile;
    Add("a.zyr", one);
    Add("b.zyr", two);
    AdjustDoc& d = Doc();
    dialogs.sharpen = [&](SharpenPresenter& dlg) {
        dlg.OnPreviewClicked(true);
        dlg.OnPreset(3);
        EXPECT_EQ(Params(0).sharpenAmount, 15);
        EXPECT_EQ(Params(0).sharpenMode, P::SharpenOwn) << "the focused image's mode does not spread";
        EXPECT_EQ(Params(1).sharpenMode, P::SharpenFinishedFile);
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kSharpening);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Params(i).sharpenAmount, 15);
        EXPECT_EQ(Params(i).sharpenRadius, 10);
        EXPECT_EQ(Params(i).sharpenThreshold, 5);
    }
    EXPECT_EQ(Params(0).sharpenMode, P::SharpenOwn);
    EXPECT_EQ(Params(1).sharpenMode, P::SharpenFinishedFile);
    EXPECT_EQ(d.GetUndoTextId(), IDS_UNDO_SHARPENING);
    EXPECT_EQ(d.calls.front(), "hold");
}

// None of the listed modes has a radius, and that decides which dialog opens. With None selected
// the row is disabled and shows 100, not the stored 40. A preview writes the type and leaves 40;
// OK writes the 100 shown.
TEST_F(AdjustmentDialogsTest, AnImageWithoutRadiusGetsTheThresholdDialog) {
    Add<NoiseImage>("a.zyr", NoiseParams(P::NoiseOff, 40))->modes = {P::NoiseOff, P::NoiseBasic};
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    dialogs.threshold = [&](NoiseThresholdPresenter& dlg) {
        EXPECT_EQ(dlg.typeTexts, (std::vector<std::string>{"None", "Basic"}));
        EXPECT_FALSE(dlg.rowEnabled[0]);
        EXPECT_EQ(dlg.message,
                  "Threshold control is only available when Type is set to Advanced with Moire Reduction.");
        EXPECT_EQ(dlg.Value(), 100);
        dlg.OnPreviewClicked(true);
        dlg.OnTypeSelected(1);
        EXPECT_EQ(Params(0).noiseReductionMode, P::NoiseBasic);
        EXPECT_EQ(Params(0).noiseReductionStrength, 40) << "a preview keeps the strength at opening";
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kNoiseReduction);
    EXPECT_EQ(Params(0).noiseReductionMode, P::NoiseBasic);
    EXPECT_EQ(Params(0).noiseReductionStrength, 100) << "OK stores the shown value";
    EXPECT_EQ(d.GetUndoTextId(), IDS_UNDO_NOISE_REDUCTION);
}

// The first run is cancelled, so the stored Moire with 25 is still there for the second. That one
// lists Moire and opens with it. A threshold of 0 means no reduction, so OK stores the type None
// along with it.
TEST_F(AdjustmentDialogsTest, TheThresholdDialogSelectsTheFirstTypeForOneItLacksAndTurnsThreshold0IntoNone) {
    NoiseImage* image = Add<NoiseImage>("a.zyr", NoiseParams(P::NoiseMoire, 25));
    image->modes = {P::NoiseOff, P::NoiseAdvanced};
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    dialogs.threshold = [&](NoiseThresholdPresenter& dlg) {
        EXPECT_EQ(dlg.selection, 0);
        EXPECT_EQ(dlg.type, P::NoiseOff);
        return false;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kNoiseReduction);
    image->modes = {P::NoiseOff, P::NoiseMoire};
    dialogs.threshold = [&](NoiseThresholdPresenter& dlg) {
        EXPECT_EQ(dlg.type, P::NoiseMoire);
        EXPECT_TRUE(dlg.rowEnabled[0]);
        EXPECT_EQ(dlg.Value(), 25);
        dlg.OnValueTextUpdate(0, "150");
        dlg.OnValueTextChange(0);
        EXPECT_EQ(dlg.message, "Enter a whole number from 0 to 100.");
        EXPECT_FALSE(dlg.okEnabled);
        // Moving the slider replaces the refused 150 with a valid number and so clears the
        // message; without that OK would not be possible.
        dlg.OnScroll(0, 6, 0);
        EXPECT_TRUE(dlg.message.empty());
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kNoiseReduction);
    EXPECT_EQ(Params(0).noiseReductionMode, P::NoiseOff);
    EXPECT_EQ(Params(0).noiseReductionStrength, 0);
}

// A mode stored without a radius is shown as its counterpart with one, and a value that is no mode
// falls back to Advanced, so the list has a selection in each case.
TEST_F(AdjustmentDialogsTest, TheRadiusDialogShowsStoredTypesAsTheListNamesThem) {
    struct Case {
        P::NoiseReductionMode stored;
        P::NoiseReductionMode shown;
    };
    // 9 is no mode at all.
    const auto unknown = static_cast<P::NoiseReductionMode>(9);
    for (const Case c : {Case{P::NoiseAdvanced, P::NoiseAdvancedRadius}, Case{P::NoiseBasic, P::NoiseBasicRadius},
                         Case{P::NoiseMoire, P::NoiseMoireRadius}, Case{P::NoiseExpert, P::NoiseExpert},
                         Case{unknown, P::NoiseAdvancedRadius}}) {
        AdjustWindow window;
        auto* image = new NoiseImage("a.zyr");
        // Holds the image while the presenter works on it by reference, and lets it go at the end
        // of the pass.
        const NimbalCore::ImageRef held(image);
        NoiseReductionPresenter p(nullptr, window, *image, NoiseParams(c.stored, 50, 50, 30));
        p.InitDialog();
        EXPECT_EQ(p.type, c.shown) << static_cast<int>(c.stored);
    }
    // At capture, an older Basic shows as Advanced.
    NoiseImage* image = Add<NoiseImage>("a.zyr", NoiseParams(P::NoiseOff, 50));
    image->atCaptureParams = NoiseParams(P::NoiseBasic, 30, 50);
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    // At Capture treats Basic differently from the opening: there it shows as Basic with a radius,
    // here as Advanced. The level follows from the type now shown: 50 percent is 1 + 150 / 100 = 2
    // on the advanced scale, where Basic would give 4.
    dialogs.noise = [&](NoiseReductionPresenter& dlg) {
        EXPECT_EQ(dlg.type, P::NoiseOff);
        EXPECT_FALSE(dlg.sliderShown[0]);
        dlg.OnAtCapture();
        EXPECT_EQ(dlg.type, P::NoiseAdvancedRadius);
        EXPECT_EQ(dlg.typeTexts[size_t(dlg.selection)], "Advanced");
        EXPECT_EQ(dlg.level, 2);
        return false;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kNoiseReduction);
}

// The radius row counts steps, not levels: 30 percent is level 4, which is step 2 of 1 to 3. The
// labels at the ends still show the levels 2 and 6.
TEST_F(AdjustmentDialogsTest, BasicHasThreeRadiusStepsAndExpertOneStrengthRow) {
    Add<NoiseImage>("a.zyr", NoiseParams(P::NoiseBasicRadius, 50, 30, 15));
    AdjustDoc& d = Doc(ImageCommandDocument::Kind::kPreview);
    dialogs.noise = [&](NoiseReductionPresenter& dlg) {
        EXPECT_EQ(dlg.level, 4);
        EXPECT_EQ(dlg.rows[0].value, 2);
        EXPECT_EQ(dlg.rows[0].minimum, 1);
        EXPECT_EQ(dlg.rows[0].maximum, 3);
        EXPECT_EQ(dlg.rows[0].minimumLabel, "2");
        EXPECT_EQ(dlg.rows[0].maximumLabel, "6");
        EXPECT_EQ(dlg.tickLabels, std::vector<std::string>{"4"});
        EXPECT_FALSE(dlg.editShown[0]) << "no text or spin for Basic's radius";
        for (int preset : {0, 1, 2}) {
            dlg.OnPreset(preset);
            EXPECT_EQ(dlg.level, 2 * (preset + 1));
        }
        // Step 1 is level 2, and that is stored as (2 - 2) * 25 = 0 percent.
        dlg.OnScroll(0, 5, 1);
        EXPECT_EQ(dlg.level, 2);
        EXPECT_EQ(dlg.percent, 0);
        dlg.OnSpin(1, 100, 1);
        EXPECT_EQ(dlg.session.beeps, 1) << "a spin past the bound beeps and stays";
        EXPECT_EQ(dlg.strength, 100);
        // Expert: one row with the expert strength.
        dlg.OnTypeSelected(4);
        EXPECT_EQ(dlg.type, P::NoiseExpert);
        EXPECT_EQ(dlg.rows[0].value, 15);
        EXPECT_EQ(dlg.rows[0].maximumLabel, "100%");
        EXPECT_FALSE(dlg.sliderShown[1]);
        dlg.OnValueTextUpdate(0, "140");
        dlg.OnValueTextChange(0);
        EXPECT_EQ(dlg.message, "Enter a whole number from 0 to 100.");
        // The preset replaces the refused 140 and makes OK possible again. The strength raised to
        // 100 under Basic is not written under Expert, so the image keeps its 50.
        dlg.OnPreset(2);
        EXPECT_EQ(dlg.expert, 33);
        EXPECT_TRUE(dlg.okEnabled);
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kNoiseReduction);
    EXPECT_EQ(Params(0).noiseReductionMode, P::NoiseExpert);
    EXPECT_EQ(Params(0).basicNoiseReductionStrength, 33);
    EXPECT_EQ(Params(0).noiseReductionStrength, 50) << "Expert writes only type and expert strength";
}

// The second image has the focus and a radius, so the radius dialog opens. Level 4 is the top of
// the advanced scale and is stored as 3 * 100 / 3 = 100 percent. The first image stays at 0 during
// the preview and gets the 100 at OK.
TEST_F(AdjustmentDialogsTest, ARadiusGoesToEverySlideOnOkButOnlyToSlidesWithARadiusOnPreview) {
    Add<NoiseImage>("a.zyr", NoiseParams(P::NoiseOff, 0))->modes = {P::NoiseOff, P::NoiseBasic};
    Add<NoiseImage>("b.zyr", NoiseParams(P::NoiseAdvancedRadius, 50, 0));
    AdjustDoc& d = Doc();
    dialogs.noise = [&](NoiseReductionPresenter& dlg) {
        dlg.OnPreviewClicked(true);
        dlg.OnValueTextUpdate(0, "4");
        dlg.OnValueTextChange(0);
        EXPECT_EQ(Params(1).noiseReductionThreshold, 100);
        EXPECT_EQ(Params(0).noiseReductionThreshold, 0) << "no radius for a slide without one";
        return true;
    };
    AdjustmentCommands::Run(d, AdjustmentCommands::kNoiseReduction);
    EXPECT_EQ(Params(0).noiseReductionThreshold, 100);
    EXPECT_EQ(Params(1).noiseReductionThreshold, 100);
    EXPECT_EQ(d.calls.front(), "hold");
    EXPECT_EQ(d.calls.back(), "release");
}

// A reference is matched by what it looks like at one decimal: -1.2345 shows as -1.2 and 2.071 as
// 2.1, so typing those gives the full number back. 1.26 is near none of them and is simply rounded
// to 1.3.
TEST_F(AdjustmentDialogsTest, TypedLevelsEqualToAReferenceKeepItsFullPrecision) {
    const float references[3] = {-1.2345f, 0.0f, 2.071f};
    EXPECT_EQ(P::SnapLevel(-1.2f, references), -1.2345f);
    EXPECT_EQ(P::SnapLevel(2.1f, references), 2.071f);
    EXPECT_FLOAT_EQ(P::SnapLevel(1.26f, references), 1.3f);
}

} // namespace
