// Printing a folder from the command line: "--print-to FOLDER PRINTER"
// opens the sheet, waits for its watcher's first scan and prints every
// slide without a dialog, then the program ends. Where the named printer
// takes the job and writes a PDF file into the home folder, pdftoppm turns
// the first page into a picture and pdftotext reads its names and footer
// back. The toolkit looks for printers in its "file" back end only (its
// "cups" back end waits for ever without a print server) and never hands
// its own "Print to File" printer to a print without a dialog: without a
// printer the program must still end at once, saying that nothing was
// printed, and the page checks are skipped.
#include "ProgramFixture.h"

#include <ctime>

namespace {

// The file the toolkit's file printer wrote into the folder, if any.
fs::path PrintJourneyOutput(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().stem() == "output") return entry.path();
    return {};
}

} // namespace

TEST_F(ProgramTest, CommandLinePrintEndsCleanlyAndPrintsTheWholeSheetWhereAPrinterTakesIt) {
    const fs::path home = root_ / "home";
    fs::create_directories(home);
    fs::create_directories(root_ / "config" / "gtk-3.0");
    std::ofstream(root_ / "config" / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-print-backends=file\n";
    Process p = Start({"--print-to", sample_.string(), "Print to File"}, home,
                      {{"HOME", home.string()}, {"TZ", "UTC"}, {"LANG", "C"}, {"LC_ALL", "C"}});
    const int status = WaitExit(p, 60s);
    ASSERT_NE(status, -1) << "the print did not end: " << ReadFile(p.stderrFile);
    const fs::path printed = PrintJourneyOutput(home);
    if (status != 0 && printed.empty()) {
        // The documents opened for the print close with the program.
        EXPECT_EQ(status, 1) << ReadFile(p.stderrFile);
        EXPECT_NE(ReadFile(p.stderrFile).find("nothing was printed"), std::string::npos) << ReadFile(p.stderrFile);
        GTEST_SKIP() << "no printer takes a job without a dialog here: " << ReadFile(p.stderrFile);
    }
    ASSERT_EQ(status, 0) << ReadFile(p.stderrFile);
    ASSERT_FALSE(printed.empty()) << "the program said it printed, but no file came";
    ASSERT_EQ(printed.extension(), ".pdf");

    // One page holds all six slides of the sample folder.
    const std::string info = Capture("pdfinfo '" + printed.string() + "' | grep '^Pages:'");
    EXPECT_NE(info.find(" 1"), std::string::npos) << info;
    const fs::path page = out_ / "printed-page";
    ASSERT_EQ(
        std::system(
            ("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + printed.string() + "' '" + page.string() + "'").c_str()),
        0);
    const fs::path png = page.string() + ".png";
    EXPECT_GT(ColourCount(png), 1000) << "the page holds no pictures";

    // The footer names the folder and the day of the print.
    const std::string text = Capture("pdftotext -layout '" + printed.string() + "' -");
    EXPECT_NE(text.find("Sample Folder"), std::string::npos) << text;
    for (const char* name : {"SAMPLE01.ZYR", "PICTURE03.JPG"}) EXPECT_NE(text.find(name), std::string::npos) << name;
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    gmtime_r(&now, &today);
    const std::string day = std::to_string(today.tm_mon + 1) + "/" + std::to_string(today.tm_mday) + "/" +
                            std::to_string(today.tm_year + 1900);
    EXPECT_NE(text.find(day), std::string::npos) << day << " in " << text;
}
