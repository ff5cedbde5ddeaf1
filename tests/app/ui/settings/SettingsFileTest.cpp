/*
 * Checks that settings set through ProfileItemManager end up as key=value lines in a sectioned
 * text file and come back from it, with WxProfileStore in between. Tests install a temporary
 * settings file or build a store on a path, use the items, then look at the file itself or at the
 * values read. Text that a test prepares is on disk before the store that reads it exists. The
 * current store and the numeric locale belong to the whole process, so a test that changes them
 * has to leave them fit for the next one.
 */
#include "WxProfileStore.h"

#include "FakeShell.h"
#include "GuiTest.h"
#include "ProfileItemManager.h"
#include "ScratchMount.h"
#include "TempFolder.h"
#include "UnansweredPipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/wait.h>

namespace {

// Cuts out one section, header included, so that a line found under another header does not count.
// An absent section gives an empty string, in which no expected line is found.
std::string Section(const std::string& text, const std::string& name) {
    const size_t start = text.find("[" + name + "]");
    if (start == std::string::npos) return {};
    const size_t end = text.find("\n[", start + 1);
    // The + 1 keeps the newline that ends the section's last line. For "[A]\nx=1\n[B]\n" the end
    // is found at 7, so 8 characters are returned: "[A]\nx=1\n".
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// Needs a current store beforehand. The tests that call it repeat these values as literals, so
// change both together. The string holds a dollar sign, quotes, spaces and a percent sign, which a
// config format might expand or escape.
void WriteSequence() {
    ProfileItemManager pm;
    pm.SetRect(PI_TOOLBAR_POSITION, 10, 20, 300, 60);
    pm.SetDouble(PI_RESIZE_PIXEL_WIDTH, 1280.5);
    pm.SetInt(PI_CROP_HEIGHT_X10000, 15000);
    pm.SetString(PI_WORKING_SPACE_NAME, "ORVEX sRGB Display");
    pm.SetInt(PI_TIFF_OUTPUT_MODE, -1);
    pm.SetString(PI_SEND_TO_FOLDER, "$HOME/Photos \"send\" 100%");
}

TEST(SettingsFile, WritesTheExpectedLinesInTheCLocale) {
    // The test program runs with a decimal-comma locale where one exists;
    // make the process itself use it for this test too.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    const std::string previous = old ? old : "C";
    // Where this locale is not installed, the call returns null and changes nothing; the test then
    // runs in the locale already in force.
    std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    gui::TempSettings settings;
    settings.Install();
    WriteSequence();
    // Put back because another test here expects LC_NUMERIC to be "C".
    std::setlocale(LC_NUMERIC, previous.c_str());

    const std::string section = Section(settings.Read(), "Last Used");
    // The newline in each expected line fixes where the value ends: "TIFF Output Mode=-1\n" does
    // not match a value of -10.
    for (const char* line :
         {"ToolBarPosition=10 20 300 60\n", "resize pixel width=1280.500\n", "Constrained Crop Height X 10000=15000\n",
          "RGB Working Space Name=ORVEX sRGB Display\n", "TIFF Output Mode=-1\n"})
        EXPECT_NE(section.find(line), std::string::npos) << line << "\n" << section;
    // Written at once: nothing left to flush, and no temporary file left.
    int files = 0;
    // Adds 1 for each regular file, so a temporary file left beside the settings would make the
    // count 2.
    for (const auto& entry : std::filesystem::directory_iterator(settings.Dir())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(SettingsFile, AnotherProcessReadsEveryValueBack) {
    gui::TempSettings settings;
    settings.Install();
    WriteSequence();
    // The child starts with a copy of the parent's memory, so it builds a store of its own from
    // the file; the values it compares then come from disk.
    const pid_t child = fork();
    if (child == 0) {
        WxProfileStore store(settings.File());
        ProfileStore::SetCurrent(&store);
        ProfileItemManager pm;
        IntRect r;
        pm.GetRect(PI_TOOLBAR_POSITION, r);
        double d = 0;
        pm.GetDouble(PI_RESIZE_PIXEL_WIDTH, d);
        int crop = 0, mode = 0;
        pm.GetInt(PI_CROP_HEIGHT_X10000, crop);
        pm.GetInt(PI_TIFF_OUTPUT_MODE, mode);
        std::string folder;
        pm.GetString(PI_SEND_TO_FOLDER, folder);
        const bool ok = r == IntRect{10, 20, 300, 60} && d == 1280.5 && crop == 15000 && mode == -1 &&
                        folder == "$HOME/Photos \"send\" 100%";
        // The exit status carries the verdict to the parent. _exit also keeps the child from going
        // on with the remaining tests and from flushing output buffers copied from the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so a child ended by a signal fails
    // here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SettingsFile, HandEditedUnknownValuesStay) {
    gui::TempSettings settings;
    settings.Write("# my notes\n[Last Used]\nUnknown Key=keep me\nJPEGImageQuality=2\n"
                   "[Somebody Else]\nx y=1\n\n[MainFrame Position]\nwp.left=5\n");
    settings.Install();
    int quality = 0;
    ProfileItemManager().GetInt(PI_JPEG_IMAGE_QUALITY, quality);
    EXPECT_EQ(quality, 2);
    // Changes one known key, which rewrites the file; the comment, the unknown key and the foreign
    // section must survive that.
    ProfileItemManager().SetInt(PI_JPEG_IMAGE_QUALITY, 1);
    const std::string text = settings.Read();
    for (const char* kept :
         {"# my notes", "Unknown Key=keep me", "[Somebody Else]", "x y=1", "wp.left=5", "JPEGImageQuality=1"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
}

TEST(SettingsFile, ALinkedSettingsFileStaysALink) {
    gui::TempSettings settings;
    const auto real = settings.Dir() / "real.conf";
    std::ofstream(real) << "[Last Used]\nJPEGImageQuality=2\n";
    std::filesystem::create_symlink(real, settings.File());
    settings.Install();
    ProfileItemManager().SetInt(PI_JPEG_IMAGE_QUALITY, 1);
    // is_symlink looks at the path without following it. Renaming a new file over the path would
    // have replaced the link with a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(settings.File()));
    std::ifstream in(real);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("JPEGImageQuality=1"), std::string::npos);
}

// A named pipe in the settings file's place holds no settings: the start goes
// on with the defaults rather than waiting for a writer for good.
TEST(SettingsFile, APipeInItsPlaceIsReadAsNoSettings) {
    gui::TempSettings settings;
    const lumora::test::UnansweredPipe pipe(settings.File().string());
    std::unique_ptr<WxProfileStore> store;
    // Opening a pipe for reading normally blocks until a writer opens it, so the store is built
    // inside the callback.
    EXPECT_TRUE(pipe.ReturnsUnanswered([&] { store = std::make_unique<WxProfileStore>(settings.File()); }));
    ASSERT_TRUE(store);
}

TEST(SettingsFile, UnreadableValuesReadAsTheDefault) {
    gui::TempSettings settings;
    // One kind of bad value per key: a word, a number beyond a 32-bit int, a word for a double,
    // and three numbers where a rectangle needs four. The 0 between spaces is the exception and
    // must be read.
    settings.Write("[Last Used]\nImage Info Panel Height=tall\nImage Info Panel Width=99999999999\n"
                   "Allow Docking= 0 \nresize pixel width=abc\nToolBarPosition=1 2 3\n");
    settings.Install();
    ProfileItemManager pm;
    // docking starts at 1, so the 0 expected below can only come from the file.
    int height = 0, width = 0, docking = 1;
    pm.GetInt(PI_IMAGE_INFO_HEIGHT, height);
    pm.GetInt(PI_IMAGE_INFO_WIDTH, width);
    pm.GetInt(PI_ALLOW_DOCKING, docking);
    EXPECT_EQ(height, 533);
    EXPECT_EQ(width, 225);
    EXPECT_EQ(docking, 0);
    // The unreadable double leaves the caller's 3.0 in place, while the rectangle below loses its
    // 9s and becomes all zero.
    double d = 3.0;
    pm.GetDouble(PI_RESIZE_PIXEL_WIDTH, d);
    EXPECT_EQ(d, 3.0);
    IntRect r{9, 9, 9, 9};
    pm.GetRect(PI_TOOLBAR_POSITION, r);
    EXPECT_TRUE(r.IsAllZero());
}

TEST(SettingsFile, NamesKeepTheirSpacesAndOtherEscapesStay) {
    // Only names are unescaped: the header and the key get their spaces, while the value after the
    // equals sign keeps its backslash.
    EXPECT_EQ(WxProfileStore::UnescapeNames("[Last\\ Used]\nA\\ B=c\\ d\n"), "[Last Used]\nA B=c\\ d\n");
    // An escaped equals sign does not end the name, so the escaped space behind it still belongs
    // to the name and is turned into a plain one.
    EXPECT_EQ(WxProfileStore::UnescapeNames("a\\=b\\ c=1\n"), "a\\=b c=1\n");
    EXPECT_EQ(WxProfileStore::UnescapeNames("\\ lead=1\n"), "\\ lead=1\n");
    EXPECT_EQ(WxProfileStore::UnescapeNames("; comment\\ x\n"), "; comment\\ x\n");
}

TEST(SettingsFile, ProgramFormatsNumbersWithAPointAfterTheToolkitStarted) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%1.5f", 2.5);
    EXPECT_STREQ(buffer, "2.50000");
    EXPECT_EQ(wxString::Format("%.3f", 640.0), "640.000");
    // A null locale argument only asks for the current setting and changes nothing.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

// The settings folder on a full disk: every write fails, the old file stays
// whole, and at the end the user is told once why the settings were not
// kept.
TEST(SettingsFile, AFullDiskKeepsTheOldFileAndIsToldOnce) {
    if (!lumora::test::CanMountScratch()) GTEST_SKIP() << "no mount namespaces here";
    lumora::test::TempFolder disk;
    const std::string file = disk.file("Lumora.conf");
    const std::string old = "[Last Used]\nCrop Height=12000\n";
    // The callback returns a description of what went wrong; an empty string means that every
    // check held.
    const std::string told = lumora::test::InScratch(disk.path().string(), lumora::test::Scratch::Full, [&] {
        // Written before the disk is filled, while there is still room. The unnamed stream closes
        // at the end of the statement, so its bytes are out by then.
        std::ofstream(file, std::ios::binary) << old;
        if (!lumora::test::FillUp(disk.path().string())) return std::string("the disk did not fill");
        WxProfileStore store(file);
        ProfileStore::SetCurrent(&store);
        FakeMessageBoxes boxes;
        ProfileItemManager pm;
        pm.SetInt(PI_CROP_HEIGHT_X10000, 15000);
        pm.SetString(PI_WORKING_SPACE_NAME, "ORVEX sRGB Display");
        // Two failed writes and two calls must still give a single message.
        ProfileStore::TellWriteFailure();
        ProfileStore::TellWriteFailure();
        // The store is local to the callback, so it must not stay current after its lifetime ends.
        ProfileStore::SetCurrent(nullptr);
        std::string wrong;
        const std::string expected = "Lumora could not save its settings in " + file +
                                     ". The next start uses the settings saved before.\nThe disk is full.";
        if (boxes.shown != std::vector<std::string>{expected})
            wrong += "told: " + std::to_string(boxes.shown.size()) + " " +
                     (boxes.shown.empty() ? std::string() : boxes.shown[0]) + "; ";
        std::ifstream in(file, std::ios::binary);
        if (std::string(std::istreambuf_iterator<char>(in), {}) != old) wrong += "the old file changed; ";
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(disk.path()))
            names.push_back(e.path().filename().string());
        // A directory is listed in no fixed order; sorting puts ".filler" before "Lumora.conf" for
        // the comparison.
        std::sort(names.begin(), names.end());
        if (names != std::vector<std::string>{".filler", "Lumora.conf"}) wrong += "something was left beside it; ";
        return wrong;
    });
    EXPECT_EQ(told, "");
}

} // namespace
