/*
 * Runs the folder picker, the rename check and the Save Selected presenter without a real window.
 * The presenters write into a FakeDialogView, so a test plays the user by setting a control's text
 * or check, calling the handler that would follow, and reading the controls back. Accepting a
 * folder goes through the folder button: it ends the dialog and leaves the path in
 * FolderPickerState, after the rename setup has passed where renaming is on. FolderPickerState and
 * SaveSelectedState are reached through static accessors, so what a test leaves there can be seen
 * by the next one unless it is reset.
 */
#include "FolderPicker.h"
#include "FolderPickerPresenter.h"
#include "RenameValidation.h"
#include "SaveSelectedPresenter.h"

#include "FakeShell.h"
#include "LocalizedText.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class TempTree {
public:
    // The directory comes first because an ofstream does not create missing parents.
    TempTree() {
        std::filesystem::create_directories(root / "Photos");
        std::ofstream(root / "Photos" / "a.tif") << "x";
    }
    // Must stay above root: members are initialised in declaration order, and root calls
    // folder.path().
    lumora::test::TempFolder folder;
    const std::filesystem::path root = folder.path();
};

TEST(FolderPicker, TrackingAndButtonTexts) {
    TempTree tree;
    const std::string photos = (tree.root / "Photos").string();
    const std::string name40(40, 'n');
    // A 40-character name is cut to 32 plus three dots, while the 36-character one (34 and ".d")
    // stays whole, so 32 is the length kept and not by itself the length at which cutting starts.
    struct Row {
        std::string selection;
        std::string folder;
        std::string saveText, openText;
        bool enabled;
    } rows[] = {
        {photos + "/a.tif", photos, "Save Files in \"Photos\"", "Open \"Photos\" as Contact Sheet", true},
        {photos, photos, "Save Files in \"Photos\"", "Open \"Photos\" as Contact Sheet", true},
        {"/", "/", "Save Files in \"/\"", "Open \"/\" as Contact Sheet", true},
        {"/missing-file.tif", "/", "Save Files in \"/\"", "Open \"/\" as Contact Sheet", true},
        {"/data/" + name40 + "/x.tif", "/data/" + name40, "Save Files in \"" + std::string(32, 'n') + "...\"",
         "Open \"" + std::string(32, 'n') + "...\" as Contact Sheet", true},
        {"/data/" + std::string(34, 'n') + ".d/x", "/data/" + std::string(34, 'n') + ".d",
         "Save Files in \"" + std::string(34, 'n') + ".d\"", "Open \"" + std::string(34, 'n') + ".d\" as Contact Sheet",
         true},
        {"", "", "Save Files in Folder", "Open Folder as Contact Sheet", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.selection);
        // The flag tells TrackedFolder that the selection is itself a folder. With true the path
        // comes back as it is; with false its parent does, so "/missing-file.tif" gives "/".
        const std::string folder = TrackedFolder(r.selection, r.selection == photos || r.selection == "/");
        EXPECT_EQ(folder, r.folder);
        const FolderButtonState save = FolderButtonFor(FolderPickerKind::Save, folder);
        EXPECT_EQ(save.text, r.saveText);
        EXPECT_EQ(save.enabled, r.enabled);
        // Browse shares the wording of Save; Open has its own.
        EXPECT_EQ(FolderButtonFor(FolderPickerKind::Browse, folder).text, r.saveText);
        EXPECT_EQ(FolderButtonFor(FolderPickerKind::Open, folder).text, r.openText);
    }
    // A long name of wide characters is cut by characters, not bytes.
    std::string wide;
    // In UTF-8 this letter takes two bytes, so the name is 80 bytes long. A cut after 32 bytes
    // would keep 16 letters, where 32 are expected.
    for (int i = 0; i < 40; ++i) wide += "é";
    std::string cut;
    for (int i = 0; i < 32; ++i) cut += "é";
    EXPECT_EQ(FolderButtonFor(FolderPickerKind::Save, "/x/" + wide).text, "Save Files in \"" + cut + "...\"");
}

// Browse drops a trailing slash except from the root, which would otherwise become an empty path.
// Open hands the string back with its slash.
TEST(FolderPicker, AcceptedFolders) {
    EXPECT_EQ(AcceptedFolder(FolderPickerKind::Save, "/data/Photos"), "/data/Photos");
    EXPECT_EQ(AcceptedFolder(FolderPickerKind::Browse, "/data/Photos/"), "/data/Photos");
    EXPECT_EQ(AcceptedFolder(FolderPickerKind::Browse, "/"), "/"); // the root stays a folder
    EXPECT_EQ(AcceptedFolder(FolderPickerKind::Open, "/data/Photos/"), "/data/Photos/");
}

TEST(FolderPicker, BrowseDialogAcceptsTheShownFolderAsItsCancel) {
    TempTree tree;
    FakeDialogView view;
    // A leftover 1 is planted so that the 0 below proves the constructor clears it, not that it
    // was never set.
    FolderPickerState::Of(FolderPickerKind::Browse).folderChosen = 1;
    FolderPickerPresenter p(FolderPickerKind::Browse, view);
    EXPECT_EQ(FolderPickerState::Of(FolderPickerKind::Browse).folderChosen, 0);
    p.InitDialog();
    EXPECT_FALSE(view.controls[kPickerOk].shown);
    EXPECT_FALSE(view.controls[kPickerFileNameEdit].shown);
    EXPECT_EQ(view.controls[kPickerFileTypeLabel].text, "Format:");
    // The selection is a file, so the button names its parent and the click below stores that
    // parent without "a.tif".
    p.SelectionChanged((tree.root / "Photos" / "a.tif").string(), false);
    EXPECT_EQ(view.controls[kPickerSaveFolderButton].text, "Save Files in \"Photos\"");
    p.FolderButtonClicked();
    EXPECT_TRUE(view.ended);
    EXPECT_EQ(FolderPickerState::Of(FolderPickerKind::Browse).folderChosen, 1);
    EXPECT_EQ(FolderPickerState::Of(FolderPickerKind::Browse).folderPath, (tree.root / "Photos").string());
    // The open picker's state is its own.
    EXPECT_EQ(FolderPickerState::Of(FolderPickerKind::Open).folderChosen, 0);
}

// In these rows the result is the number of digits of n - 1, and 0 up to n = 1. So 10 gives 1
// (from 9), 11 gives 2 (from 10) and 100 still gives 2. The last count lies beyond a 32-bit int,
// so the parameter must be wider than that.
TEST(RenameValidation, DigitsForCountInIntegers) {
    struct Row {
        long long n;
        int digits;
    } rows[] = {{-5, 0}, {0, 0},  {1, 0},   {2, 1},   {10, 1},
                {11, 2}, {21, 2}, {100, 2}, {107, 3}, {2147483647LL + 20, 10}};
    for (const Row& r : rows) EXPECT_EQ(DigitsForCount(r.n), r.digits) << r.n;
}

// What one setup should report. The message ids stand in the order in which their texts are
// joined; an empty list means the setup is accepted and the focus is 0.
struct RenameRow {
    const char* baseName;
    const char* digits;
    const char* start;
    int images;
    std::vector<int> messages;
    int focus;
};

// With start 95 and 12 images the sum is 107, which needs 3 digits, so 2 are refused. When there
// are several faults the first one sets the focus: "a:b" with 20 images reports 60017 and then
// 62064 but focuses 1064, where 62064 alone focuses 1065. One star at the end passes for 12 images
// and is refused for a single one. An empty base name passes, one of blanks does not.
TEST(RenameValidation, Cases) {
    const RenameRow rows[] = {
        {"Trip", "2", "95", 12, {62064}, 1065},
        {"Set*", "1", "1", 1, {60045}, 1064},
        {"a:b", "1", "1", 20, {60017, 62064}, 1064},
        {"a*b*", "3", "1", 5, {60044}, 1064},
        {"   ", "1", "1", 1, {60034}, 1064},
        {"Trip", "1x", "1", 1, {60018}, 1065},
        {"Trip", "12", "1", 1, {60019}, 1065},
        {"Trip", "2", "1a", 1, {60020}, 1066},
        {"Trip", "2", "1234567890", 1, {60021, 60035}, 1066},
        {"Trip", "2", "100", 1, {60035}, 1066},
        {"Trip", "3", "0", 12, {}, 0},
        {"Trip", "2", "-5", 12, {60020}, 1066},
        {"Trip", "2", "5", 0, {}, 0},
        {"Trip*", "3", "1", 12, {}, 0},
        {"", "3", "1", 12, {}, 0},
    };
    for (const RenameRow& r : rows) {
        SCOPED_TRACE(std::string(r.baseName) + "/" + r.digits + "/" + r.start + "/" + std::to_string(r.images));
        // The last two arguments are the values kept when the digits or the start do not read as
        // numbers; the next test relies on them.
        const RenameCheck c = CheckRenameSetup(r.baseName, r.digits, r.start, r.images, 1, 1);
        std::string expected;
        // Ids are turned into text here so that the rows do not depend on the wording.
        for (int id : r.messages) expected += LoadTranslatedString(id);
        EXPECT_EQ(c.message, expected);
        EXPECT_EQ(c.ok, r.messages.empty());
        EXPECT_EQ(c.focusId, r.focus);
    }
    // The limit lies between the two lengths: 243 characters pass and 244 are refused.
    const std::string tooLong(244, 'x');
    const RenameCheck c = CheckRenameSetup(tooLong, "1", "1", 1, 1, 1);
    EXPECT_EQ(c.message, LoadTranslatedString(60016));
    EXPECT_EQ(CheckRenameSetup(std::string(243, 'x'), "1", "1", 1, 1, 1).message, "");
}

// An empty or non-numeric field falls back to the value passed in, here 4 and 7. A number too
// large to hold does not: twenty nines become the largest 32-bit int and are then refused with the
// same message as "12" digits.
TEST(RenameValidation, NumbersThatDoNotReadKeepTheirValues) {
    const RenameCheck c = CheckRenameSetup("a", "", "x", 1, 4, 7);
    EXPECT_EQ(c.numDigits, 4);
    EXPECT_EQ(c.startFrom, 7);
    const RenameCheck huge = CheckRenameSetup("a", "99999999999999999999", "3", 1, 4, 7);
    EXPECT_EQ(huge.numDigits, 2147483647);
    EXPECT_EQ(huge.message, LoadTranslatedString(60019));
}

// The presenter is no member here, because its constructor already reads the settings: a test has
// to fill the store first. The fakes are new for each test and are not handed to the presenter,
// apart from the view.
class SaveSelectedTest : public ::testing::Test {
protected:
    // Static state survives the fixture, so it is reset here. FolderPickerState is not, but
    // constructing the presenter clears folderChosen for Save.
    void SetUp() override { SaveSelectedState::Get() = SaveSelectedState{}; }
    FakeProfileStore store;
    FakeMessageBoxes boxes;
    FakeDialogView view;
};

TEST_F(SaveSelectedTest, ConstructionLoadsTheSettings) {
    store.Set("Save As Basename", "Trip");
    // A stored 0 is raised to 1, as the checks on numDigits and on the edit field show.
    store.Set("Save As Num Digits", "0");
    store.Set("Save As Start From", "40");
    store.Set("TIFF Open With", "1");
    store.Set("Send Files To Path", "/usr/bin/gimp");
    // Leftovers of an earlier dialog, which the constructor has to clear.
    SaveSelectedState::Get().renameFiles = 1;
    FolderPickerState::Of(FolderPickerKind::Save).folderChosen = 1;
    SaveSelectedPresenter p(view);
    const SaveSelectedState& s = SaveSelectedState::Get();
    EXPECT_EQ(s.baseName, "Trip");
    EXPECT_EQ(s.numDigits, 1);
    EXPECT_EQ(s.startFrom, 40);
    EXPECT_EQ(s.openWith, 1);
    EXPECT_EQ(s.renameFiles, 0);
    EXPECT_EQ(FolderPickerState::Of(FolderPickerKind::Save).folderChosen, 0);
    // Would answer with another program. The stored path wins, so the launcher must not even be
    // asked.
    FakeLauncher launcher("/usr/bin/other");
    p.InitDialog();
    EXPECT_EQ(view.controls[kSaveOpenWithBox].text, "Open With \"gimp\"");
    EXPECT_EQ(view.controls[kSaveOpenWithBox].check, 1);
    EXPECT_TRUE(launcher.asked.empty());
    EXPECT_EQ(view.controls[kRenameDigitsEdit].text, "1");
    EXPECT_EQ(view.controls[kRenameStartEdit].text, "40");
    EXPECT_FALSE(view.controls[kRenameBaseNameEdit].enabled);
}

TEST_F(SaveSelectedTest, OpenWithCaptionFromTheDesktop) {
    {
        // The inner scope ends this launcher before the next one is created, so two are not alive
        // at once.
        FakeLauncher launcher("/usr/bin/shotwell");
        SaveSelectedPresenter p(view);
        p.InitDialog();
        EXPECT_EQ(launcher.asked, std::vector<std::string>{"image/tiff"});
        EXPECT_EQ(view.controls[kSaveOpenWithBox].text, "Open With \"shotwell\"");
        EXPECT_TRUE(view.controls[kSaveOpenWithBox].enabled);
    }
    store.Set("TIFF Open With", "1");
    FakeDialogView other;
    // An empty answer means the desktop knows no program. The stored "1" then has to give way and
    // openWith becomes 0.
    FakeLauncher none("");
    SaveSelectedPresenter p(other);
    p.InitDialog();
    EXPECT_FALSE(other.controls[kSaveOpenWithBox].enabled);
    EXPECT_EQ(SaveSelectedState::Get().openWith, 0);
    // A later type change keeps the box disabled: there is nothing to open with.
    p.TypeChanged(kFileTypeJPEG);
    EXPECT_FALSE(other.controls[kSaveOpenWithBox].enabled);
    EXPECT_TRUE(other.controls[kSaveOptionsButton].enabled);
}

TEST_F(SaveSelectedTest, AsIsDisablesOpenWithAndOptionsOnlyOnATypeChange) {
    FakeLauncher launcher("/usr/bin/gimp");
    SaveSelectedState::Get().fileType = kFileTypeAsIs;
    SaveSelectedPresenter p(view);
    p.InitDialog();
    EXPECT_TRUE(view.controls[kSaveOpenWithBox].enabled);
    EXPECT_TRUE(view.controls[kSaveOptionsButton].enabled);
    // The fake does not toggle a box by itself, so the check is set before the handler runs. The
    // click is stored at once, without waiting for the dialog to end.
    view.controls[kSaveOpenWithBox].check = 1;
    p.OpenWithClicked();
    EXPECT_EQ(store.Value("TIFF Open With"), "1");
    // The box loses its check here, but the choice is remembered: going back to TIFF below checks
    // it again.
    p.TypeChanged(kFileTypeAsIs);
    EXPECT_FALSE(view.controls[kSaveOpenWithBox].enabled);
    EXPECT_EQ(view.controls[kSaveOpenWithBox].check, 0);
    EXPECT_FALSE(view.controls[kSaveOptionsButton].enabled);
    p.TypeChanged(kFileTypeTIFF);
    EXPECT_TRUE(view.controls[kSaveOpenWithBox].enabled);
    EXPECT_EQ(view.controls[kSaveOpenWithBox].check, 1);
    EXPECT_EQ(SaveSelectedState::Get().fileType, kFileTypeTIFF);
    int shown = 0;
    p.OptionsClicked([&](int type) { shown = type; });
    EXPECT_EQ(shown, kFileTypeTIFF);
}

TEST_F(SaveSelectedTest, RenameSetupIsCheckedBeforeTheFolderIsAccepted) {
    // Start 1 plus 20 images makes 21, which needs two digits. With one digit typed below, the
    // name and the count are both wrong and share one message box.
    SaveSelectedState::Get().imageCount = 20;
    SaveSelectedPresenter p(view);
    p.InitDialog();
    p.SelectionChanged("/", true);
    view.controls[kRenameFilesBox].check = 1;
    p.RenameClicked();
    EXPECT_TRUE(view.controls[kRenameDigitsEdit].enabled);
    view.controls[kRenameBaseNameEdit].text = "a:b";
    view.controls[kRenameDigitsEdit].text = "1";
    view.controls[kRenameStartEdit].text = "1";
    p.FolderButtonClicked();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], LoadTranslatedString(60017) + LoadTranslatedString(62064));
    EXPECT_EQ(view.focus, kRenameBaseNameEdit);
    EXPECT_FALSE(view.ended);
    EXPECT_TRUE(store.writes.empty());

    // The same dialog goes on after the refusal. The leading blanks are dropped before storing,
    // and three digits are enough for 20 images.
    view.controls[kRenameBaseNameEdit].text = "  Trip*";
    view.controls[kRenameDigitsEdit].text = "3";
    p.FolderButtonClicked();
    EXPECT_TRUE(view.ended);
    EXPECT_EQ(store.Value("Save As Basename"), "Trip*");
    EXPECT_EQ(store.Value("Save As Num Digits"), "3");
    EXPECT_EQ(store.Value("Save As Start From"), "1");
    EXPECT_EQ(FolderPickerState::Of(FolderPickerKind::Save).folderPath, "/");
    EXPECT_EQ(FolderPickerState::Of(FolderPickerKind::Save).folderChosen, 1);
}

// A single image needs no running number, so ticking the box frees the base name alone.
TEST_F(SaveSelectedTest, OneImageKeepsTheNumberFieldsDisabled) {
    SaveSelectedState::Get().imageCount = 1;
    SaveSelectedPresenter p(view);
    p.InitDialog();
    view.controls[kRenameFilesBox].check = 1;
    p.RenameClicked();
    EXPECT_TRUE(view.controls[kRenameBaseNameEdit].enabled);
    EXPECT_FALSE(view.controls[kRenameDigitsEdit].enabled);
    EXPECT_FALSE(view.controls[kRenameStartEdit].enabled);
    view.controls[kRenameFilesBox].check = 0;
    p.RenameClicked();
    EXPECT_FALSE(view.controls[kRenameBaseNameEdit].enabled);
    // Without renaming the folder is taken at once.
    p.FolderButtonClicked();
    EXPECT_TRUE(view.ended);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SaveSelectedTest, FileTypeFromTheSettings) {
    // 2 and 3 are taken as stored; 0 and 4, on either side, fall back to 1.
    for (auto [stored, type] : std::vector<std::pair<const char*, int>>{{"2", 2}, {"3", 3}, {"0", 1}, {"4", 1}}) {
        store.Set("Save As File Type", stored);
        EXPECT_EQ(SaveSelectedPresenter::FileTypeFromSettings(), type);
    }
}

} // namespace
