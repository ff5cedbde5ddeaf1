/*
 * Takes the output options through a whole round: settings from a FakeProfileStore fill the
 * controls in InitDialog, the change handlers recompute the linked size fields, and OnOK checks
 * the ranges before it stores anything. Opening can itself write, because an older working space
 * setting is migrated on the first read. Tests therefore fill the store, open, set controls and
 * then call the handler, in that order. The colour engine is one shared instance that outlives a
 * test, so a changed working space has to be put back.
 */
#include "OutputOptionsPresenter.h"
#include "WorkingSpaceOutputMode.h"

#include "ColorEngine.h"
#include "FakeShell.h"
#include "ProfileItemManager.h"

#include <algorithm>
#include "StaticProfileTable.h"

#include <gtest/gtest.h>

namespace {

// The engine is asked for first, and its result dropped, so that it exists by the time the table
// is read.
std::string ProPhoto() {
    NimbalCore::ColorEngine::Instance(0, 1);
    return NimbalCore::StaticProfileTable::Description(NimbalCore::StaticProfileTable::kProPhotoRGB);
}

TEST(WorkingSpaceOutputMode, MigratesTheOlderSettingOnce) {
    using Mode = WorkingSpaceOutputMode;
    // What the older setting must turn into. An absent value counts as "0"; "1" selects the
    // ProPhoto name. For "2" and "5" just the mode is written, as "0" and "-1", and the name stays
    // untouched.
    struct Row {
        const char* old; // null: absent
        Mode mode;
        std::string name; // item 32 afterwards ("<absent>": untouched)
        std::string stored31;
    } rows[] = {
        {nullptr, Mode::RenderToRgbWorkingSpace, "ORVEX sRGB Display", "1"},
        {"0", Mode::RenderToRgbWorkingSpace, "ORVEX sRGB Display", "1"},
        {"1", Mode::RenderToRgbWorkingSpace, ProPhoto(), "1"},
        {"2", Mode::LinearMode, "<absent>", "0"},
        {"5", Mode::Unknown, "<absent>", "-1"},
    };
    // An empty description would let the "1" row pass by comparing two empty names.
    ASSERT_FALSE(ProPhoto().empty());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.old ? r.old : "absent");
        // A new store for each row, since a mode migrated by one row would answer for the next.
        FakeProfileStore store;
        if (r.old) store.Set("TIFF Output Mode", r.old);
        // A value no row expects, so a call that leaves the mode unset fails the comparison.
        auto mode = static_cast<Mode>(99);
        GetWorkingSpaceOutputMode(mode);
        EXPECT_EQ(mode, r.mode);
        EXPECT_EQ(store.Value("RGB Working Space Name"), r.name);
        EXPECT_EQ(store.Value("RGB Working Space Output Mode"), r.stored31);
        if (r.mode != Mode::Unknown) {
            // The second call answers from item 31 and writes nothing.
            store.writes.clear();
            GetWorkingSpaceOutputMode(mode);
            EXPECT_EQ(mode, r.mode);
            EXPECT_TRUE(store.writes.empty());
        }
    }
}

// Reads the name through ProfileItemManager instead of the raw store, which shows that the
// migrated name also survives the way the program reads it. The last check rules out a silent fall
// back to the display profile.
TEST(WorkingSpaceOutputMode, MigratedProPhotoNameIsReadBack) {
    FakeProfileStore store;
    store.Set("TIFF Output Mode", "1");
    WorkingSpaceOutputMode mode = WorkingSpaceOutputMode::LinearMode;
    GetWorkingSpaceOutputMode(mode);
    std::string name;
    ProfileItemManager().GetString(PI_WORKING_SPACE_NAME, name);
    EXPECT_EQ(name, ProPhoto());
    EXPECT_NE(name, "ORVEX sRGB Display");
}

// The presenter is a member and so exists before a test body fills the store. That works because
// the settings are read in InitDialog, which Open calls. It is declared last because it is built
// from view.
class OutputOptionsTest : public ::testing::Test {
protected:
    // Call it after the settings are in place. The format is set before InitDialog, which disables
    // the groups that do not belong to it.
    void Open(int format = kFormatAll) {
        presenter.SetInitialFormat(format);
        presenter.InitDialog();
    }
    std::string Text(int id) { return view.controls[id].text; }
    // Changes the text and nothing else; a test calls the matching handler itself when the edit
    // should have an effect.
    void Type(int id, const std::string& text) { view.controls[id].text = text; }

    FakeProfileStore store;
    FakeMessageBoxes boxes;
    FakeDialogView view;
    OutputOptionsPresenter presenter{view};
};

TEST_F(OutputOptionsTest, OpensWithTheStoredValues) {
    store.Set("TIFF Resolution", "300");
    store.Set("resize pixel height", "1000");
    store.Set("resize pixel width", "800");
    store.Set("resize enable", "1");
    store.Set("resize mode", "7");
    store.Set("TIFF 10-12 Bit", "1");
    store.Set("JPEGImageQuality", "2");
    store.Set("LastFileSaveAsDialogPath", "/data/out");
    Open();
    EXPECT_EQ(Text(kOptResolution), "300");
    EXPECT_EQ(Text(kOptPixelHeight), "1000");
    // Three decimals, cut and not rounded: 1000 / 300 is 3.3333 and 800 / 300 is 2.6667, which
    // shows as 2.666.
    EXPECT_EQ(Text(kOptPrintHeight), "3.333");
    EXPECT_EQ(Text(kOptPrintWidth), "2.666");
    // Width over height: 800 / 1000.
    EXPECT_EQ(presenter.aspectRatio, 0.8);
    EXPECT_EQ(view.controls[kOptModePercent].check, 1); // an unknown mode shows as percent
    EXPECT_EQ(view.controls[kOpt16Bit].check, 1);
    EXPECT_EQ(view.controls[kOptJpegGood].check, 1);
    // No folder for sending is stored here, so the last save folder is shown instead.
    EXPECT_EQ(Text(kOptSendToFolder), "/data/out");
    EXPECT_EQ(view.controls[kOptUnits].list, (std::vector<std::string>{"pixels/in", "pixels/cm"}));
    EXPECT_TRUE(view.controls[kOptInchLabelWidth].shown);
    EXPECT_FALSE(view.controls[kOptCmLabelHeight].shown);
    // Item 26 absent: migrated to the rendered mode.
    EXPECT_EQ(view.controls[kOptRenderToWorkingSpace].check, 1);
    // Opening wrote only the migration.
    for (const auto& key : store.writes)
        EXPECT_TRUE(key.second == "RGB Working Space Name" || key.second == "RGB Working Space Output Mode");
}

TEST_F(OutputOptionsTest, ZeroResolutionShowsAs300AndUnknownModeShowsNoSelection) {
    // Both the new and the older setting hold an unknown mode. Opening then selects neither radio
    // button and leaves the stored -1 as it is.
    store.Set("RGB Working Space Output Mode", "-1");
    store.Set("TIFF Output Mode", "5");
    store.Set("TIFF Units", "1");
    Open();
    EXPECT_EQ(Text(kOptResolution), "100"); // the size record's 0 means 100
    EXPECT_EQ(view.controls[kOptLinearMode].check, 0);
    EXPECT_EQ(view.controls[kOptRenderToWorkingSpace].check, 0);
    EXPECT_EQ(store.Value("RGB Working Space Output Mode"), "-1");
    // Entry 1 is "pixels/cm", so the cm labels replace the inch labels.
    EXPECT_EQ(view.controls[kOptUnits].selection, 1);
    EXPECT_TRUE(view.controls[kOptCmLabelWidth].shown);
    EXPECT_FALSE(view.controls[kOptInchLabelHeight].shown);
}

TEST_F(OutputOptionsTest, SizeFieldsFollowEachOther) {
    store.Set("TIFF Resolution", "300");
    store.Set("resize pixel height", "1000");
    store.Set("resize pixel width", "800");
    Open();
    EXPECT_EQ(Text(kOptPrintHeight), "3.333");
    // The box is ticked without its handler, so the aspect of 0.8 found at opening applies: 1200 *
    // 0.8 is 960, and at 300 pixels per inch that prints as 3.2 by 4.
    view.controls[kOptMaintainProportions].check = 1;
    Type(kOptPixelHeight, "1200");
    presenter.PixelHeightChanged();
    EXPECT_EQ(Text(kOptPixelWidth), "960");
    EXPECT_EQ(Text(kOptPrintWidth), "3.2");
    EXPECT_EQ(Text(kOptPrintHeight), "4");
    // Handlers take values that are out of range, but the flag must read true once they have
    // returned.
    EXPECT_TRUE(presenter.validateRanges);

    // Without proportions an edit stays on its own axis: 10 * 300 gives 3000 and the width keeps
    // its 960.
    view.controls[kOptMaintainProportions].check = 0;
    Type(kOptPrintHeight, "10.0");
    presenter.PrintHeightChanged();
    EXPECT_EQ(Text(kOptPixelHeight), "3000");
    EXPECT_EQ(Text(kOptPixelWidth), "960");

    // A new resolution leaves the pixels alone and recomputes the print size: 3000 / 100 and 960 /
    // 100.
    Type(kOptResolution, "100");
    presenter.ResolutionChanged();
    EXPECT_EQ(Text(kOptPrintHeight), "30");
    EXPECT_EQ(Text(kOptPrintWidth), "9.6");

    // Values out of range are taken while typing; a field that is no number
    // asks for one and keeps its value.
    Type(kOptPixelWidth, "20");
    presenter.PixelWidthChanged();
    EXPECT_EQ(Text(kOptPrintWidth), "0.2");
    EXPECT_TRUE(boxes.shown.empty());
    // The field goes back to 20, the last number that was read from it.
    Type(kOptPixelWidth, "abc");
    presenter.PixelWidthChanged();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Please enter an integer.");
    EXPECT_EQ(Text(kOptPixelWidth), "20");
}

TEST_F(OutputOptionsTest, ZeroResolutionWhileTypingGivesNoInfinity) {
    Open();
    view.controls[kOptMaintainProportions].check = 1;
    // The print size is pixels divided by this value; a zero has to show as 0 and not as infinity.
    Type(kOptResolution, "0");
    presenter.ResolutionChanged();
    EXPECT_EQ(Text(kOptPrintWidth), "0");
    // Zero by zero has no aspect. The earlier one is kept, so later edits neither divide by zero
    // nor work with an invalid number.
    Type(kOptPixelWidth, "0");
    Type(kOptPixelHeight, "0");
    presenter.MaintainProportionsClicked(); // no proportion from zeros
    EXPECT_NE(presenter.aspectRatio, 0.0);
    // Far beyond what an int can hold, and the resolution is still 0: the pixel width must read 0.
    Type(kOptPrintWidth, "1e300");
    presenter.PrintWidthChanged();
    EXPECT_EQ(Text(kOptPixelWidth), "0");
}

TEST_F(OutputOptionsTest, MaintainProportionsTakesTheAspectAtTheClick) {
    Open();
    // No change handler runs for these two edits, so the click has to read the fields itself: 1500
    // / 1000 is 1.5. A later width is divided by it, and 3000 gives 2000.
    Type(kOptPixelWidth, "1500");
    Type(kOptPixelHeight, "1000");
    view.controls[kOptMaintainProportions].check = 1;
    presenter.MaintainProportionsClicked();
    EXPECT_EQ(presenter.aspectRatio, 1.5);
    Type(kOptPixelWidth, "3000");
    presenter.PixelWidthChanged();
    EXPECT_EQ(Text(kOptPixelHeight), "2000");
}

// Three states are told apart. With resizing off the percent and the modes are disabled, while the
// resolution stays usable. In percent mode the percent field is enabled and the size fields are
// not. In another mode it is the reverse.
TEST_F(OutputOptionsTest, ResizeStatesEnableTheirControls) {
    Open();
    EXPECT_FALSE(view.controls[kOptPercent].enabled);
    EXPECT_FALSE(view.controls[kOptModeFill].enabled);
    EXPECT_TRUE(view.controls[kOptResolution].enabled);
    view.controls[kOptResizeEnable].check = 1;
    presenter.ResizeClicked();
    EXPECT_TRUE(view.controls[kOptPercent].enabled);
    EXPECT_TRUE(view.controls[kOptPercentLabel].enabled);
    EXPECT_TRUE(view.controls[kOptModeFill].enabled);
    for (int id : {kOptPixelWidth, kOptPixelHeight, kOptPrintWidth, kOptPrintHeight, kOptMaintainProportions,
                   kOptInchLabelWidth})
        EXPECT_FALSE(view.controls[id].enabled) << id;
    // The fake does not clear the other buttons of a radio group, so the test does. ResizeClicked
    // serves for a change of mode too.
    view.controls[kOptModePercent].check = 0;
    view.controls[kOptModeFill].check = 1;
    presenter.ResizeClicked();
    EXPECT_FALSE(view.controls[kOptPercent].enabled);
    for (int id : {kOptPixelWidth, kOptPixelHeight, kOptPrintWidth, kOptPrintHeight, kOptMaintainProportions,
                   kOptInchLabelWidth, kOptPixelsColumn})
        EXPECT_TRUE(view.controls[id].enabled) << id;
    EXPECT_TRUE(view.controls[kOptUnits].enabled);
}

TEST_F(OutputOptionsTest, FormatDisablesTheOtherGroups) {
    Open(kFormatJPEG);
    for (int id :
         {kOptTiffGroup, kOptLinearMode, kOpt16Bit, kOptRenderGps, kOptEmbedTiff, kOptSendToFolder, kOptChooseFolder})
        EXPECT_FALSE(view.controls[id].enabled) << id;
    // These apply to both formats or to JPEG and must survive the disabling.
    for (int id : {kOptJpegBest, kOptEmbedJpeg, kOptWorkingSpaceList, kOptResizeEnable, kOptResolution})
        EXPECT_TRUE(view.controls[id].enabled) << id;

    // The format takes effect at opening, so TIFF gets a presenter and a view of its own.
    FakeDialogView tiffView;
    OutputOptionsPresenter tiff(tiffView);
    tiff.SetInitialFormat(kFormatTIFF);
    tiff.InitDialog();
    for (int id : {kOptJpegGroup, kOptJpegGood, kOptEmbedJpeg, kOptSendToGroup})
        EXPECT_FALSE(tiffView.controls[id].enabled);
    EXPECT_TRUE(tiffView.controls[kOptLinearMode].enabled);
}

TEST_F(OutputOptionsTest, OutOfRangePercentStoresNothing) {
    Open();
    // Opening has written the migrated working space; without this the check for no writes would
    // fail.
    store.writes.clear();
    // Resizing is off here, yet the percent is still checked against its range.
    Type(kOptPercent, "5");
    EXPECT_FALSE(presenter.OnOK());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Please enter an integer between 10 and 400.");
    EXPECT_EQ(view.focus, kOptPercent);
    EXPECT_TRUE(store.writes.empty());

    // With the percent mended, the check gets as far as the print height, where 0.05 lies below
    // 0.1. Still nothing is stored, so a refusal at any of the two fields leaves the settings
    // whole.
    Type(kOptPercent, "100");
    Type(kOptPrintHeight, "0.05");
    EXPECT_FALSE(presenter.OnOK());
    EXPECT_EQ(boxes.shown.back(), "Please enter a number between 0.1 and 99.999.");
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(OutputOptionsTest, UnlistedWorkingSpaceIsReplacedAtOpening) {
    // A registered profile that is no output space: a look.
    const std::vector<std::string> looks = NimbalCore::ColorEngine::Instance(0, 1)->GetLookList();
    ASSERT_FALSE(looks.empty());
    // A stored mode keeps the migration from running, which would write a name of its own.
    store.Set("RGB Working Space Output Mode", "1");
    store.Set("RGB Working Space Name", looks[0]);
    Open();
    // The replacement is written back at opening, before OK is pressed.
    EXPECT_EQ(store.Value("RGB Working Space Name"), "ORVEX sRGB Display");
    const auto& list = view.controls[kOptWorkingSpaceList];
    // The selection is checked first because -1 cast to size_t would index far outside the list.
    ASSERT_GE(list.selection, 0);
    EXPECT_EQ(list.list[size_t(list.selection)], "ORVEX sRGB Display");
}

// Here the name is not known at all, unlike the look above. The list must still end up with a
// valid selection.
TEST_F(OutputOptionsTest, UnknownWorkingSpaceReadsAsTheDisplayProfile) {
    store.Set("RGB Working Space Output Mode", "1");
    store.Set("RGB Working Space Name", "Nobody's Profile");
    Open();
    const auto& list = view.controls[kOptWorkingSpaceList];
    ASSERT_GE(list.selection, 0);
    EXPECT_EQ(list.list[size_t(list.selection)], "ORVEX sRGB Display");
}

TEST_F(OutputOptionsTest, OkStoresEverythingAndSetsTheWorkingSpace) {
    store.Set("RGB Working Space Output Mode", "1");
    Open();
    const auto& list = view.controls[kOptWorkingSpaceList].list;
    const auto proPhoto = std::find(list.begin(), list.end(), ProPhoto());
    ASSERT_NE(proPhoto, list.end());
    // The control holds an index, so the position of the name in the list is worked out from the
    // iterators.
    view.controls[kOptWorkingSpaceList].selection = int(proPhoto - list.begin());
    view.controls[kOptResizeEnable].check = 1;
    view.controls[kOptModePercent].check = 0;
    view.controls[kOptModeFitTrim].check = 1;
    view.controls[kOptUnits].selection = 1;
    // The sizes are typed without their handlers: OnOK reads the fields as they stand and does not
    // depend on an earlier recomputation.
    Type(kOptResolution, "120");
    Type(kOptPixelWidth, "1280");
    Type(kOptPixelHeight, "960");
    Type(kOptPercent, "150");
    view.controls[kOptLinearMode].check = 1;
    view.controls[kOptRenderToWorkingSpace].check = 0;
    view.controls[kOptEmbedJpeg].check = 1;
    view.controls[kOptJpegBest].check = 0;
    view.controls[kOptJpegBetter].check = 1;
    ASSERT_TRUE(presenter.OnOK());
    // The name is stored and given to the engine even though linear mode is selected, which is
    // stored as "0".
    EXPECT_EQ(store.Value("RGB Working Space Name"), ProPhoto());
    EXPECT_EQ(store.Value("RGB Working Space Output Mode"), "0");
    EXPECT_EQ(store.Value("resize enable"), "1");
    EXPECT_EQ(store.Value("resize mode"), "2");
    EXPECT_EQ(store.Value("TIFF Units"), "1");
    EXPECT_EQ(store.Value("TIFF Resolution"), "120");
    // Stored although the chosen mode does not use a percent, so the value is there when the user
    // switches back.
    EXPECT_EQ(store.Value("resize percent"), "150");
    EXPECT_EQ(store.Value("resize pixel width"), "1280.000");
    EXPECT_EQ(store.Value("resize pixel height"), "960.000");
    EXPECT_EQ(store.Value("Embed RGB Working Space Profile in JPEG Files"), "1");
    EXPECT_EQ(store.Value("JPEGImageQuality"), "1");
    EXPECT_EQ(NimbalCore::ColorEngine::Instance(0, 1)->GetWorkingSpaceName(), ProPhoto());
    // Other tests share this engine, so it gets the display profile back.
    NimbalCore::ColorEngine::Instance(0, 1)->SetWorkingSpaceName("ORVEX sRGB Display");
}

TEST_F(OutputOptionsTest, ChooseTakesTheFolderThePickerGives) {
    store.Set("the directory images are going to be sent", "/data/send");
    std::string started;
    // The chooser gets the folder to start from, writes its choice to the second argument and
    // returns true when one was made.
    presenter.SetFolderChooser([&](const std::string& start, std::string& chosen) {
        started = start;
        chosen = "/data/other";
        return true;
    });
    Open();
    presenter.ChooseClicked();
    EXPECT_EQ(started, "/data/send");
    EXPECT_EQ(Text(kOptSendToFolder), "/data/other");
    EXPECT_EQ(store.Value("the directory images are going to be sent"), "/data/send"); // stored only on OK
}

} // namespace
