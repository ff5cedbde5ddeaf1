// The print dialog's "Print to File" naming a place that is there and is
// not a regular file (another program's named pipe, a folder): the print is
// refused before the toolkit writes, with a word why, on every road that
// prints through the dialog (a sheet, a preview, the print preview's Print).
// The toolkit would open a pipe and wait there until another program read
// it; here a reader waits on the pipe, so a print that reaches it shows as
// an open of it and an error of the toolkit's instead of a window that
// hangs.
#include "CContactSheetDoc.h"
#include "CMainFrame.h"
#include "CPreviewDoc.h"
#include "GuiTest.h"
#include "HookedMessageBoxes.h"
#include "ImagePool.h"
#include "LumoraDocManager.h"
#include "MenuCommandIds.h"
#include "CPrintPreviewView.h"
#include "PrintPreviewFrame.h"
#include "ProgramFrame.h"
#include "ScratchMount.h"
#include "SheetSlides.h"
#include "ToolkitPrintDialog.h"
#include "WxCommandId.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/print.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>
#include <poll.h>
#include <sys/inotify.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A named pipe with a reader at its other end for as long as it lives
// (so that nothing waits to open it), which counts the opens of anything
// else and drains what they write.
class ReadPipe {
public:
    explicit ReadPipe(fs::path path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) return;
        end_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (end_ < 0 || watch_ < 0 || ::inotify_add_watch(watch_, path_.c_str(), IN_OPEN) < 0) return;
        reader_ = std::thread([this] { Read(); });
    }
    ~ReadPipe() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (end_ >= 0) ::close(end_);
        if (watch_ >= 0) ::close(watch_);
        ::unlink(path_.c_str());
    }
    ReadPipe(const ReadPipe&) = delete;
    ReadPipe& operator=(const ReadPipe&) = delete;
    bool Ok() const { return reader_.joinable(); }
    // Opens by others, each seen once the reader has looked.
    int Opens() {
        Drain();
        return opens_;
    }

private:
    void Read() {
        char buffer[4096];
        while (!stop_) {
            pollfd wait{end_, POLLIN, 0};
            if (::poll(&wait, 1, 20) > 0 && ::read(end_, buffer, sizeof buffer) == 0) ::usleep(20000);
        }
    }
    void Drain() {
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = ::read(watch_, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->mask & IN_OPEN) ++opens_;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
    }
    fs::path path_;
    int end_ = -1;
    int watch_ = -1;
    int opens_ = 0;
    std::thread reader_;
    std::atomic<bool> stop_{false};
};

// What the toolkit logs meanwhile (it would show an error of its own print
// in a box once the program is idle).
class RecordedLog : public wxLog {
public:
    RecordedLog() : before_(wxLog::SetActiveTarget(this)) {}
    ~RecordedLog() override { wxLog::SetActiveTarget(before_); }
    std::vector<std::string> errors;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
        if (level <= wxLOG_Warning) errors.push_back(text.utf8_string());
    }

private:
    wxLog* before_;
};

// How the photographer prints: each road ends in the toolkit's dialog.
struct PrintRoad {
    const char* name;
    std::function<void(CContactSheetDoc& sheet, CPreviewDoc& preview)> print;
};

void SendToView(wxDocument& doc, int command) {
    wxCommandEvent event(wxEVT_MENU, ToWxId(command));
    doc.GetFirstView()->ProcessEvent(event);
}

class PrintTarget : public ::testing::TestWithParam<PrintRoad> {
protected:
    void SetUp() override {
        settings_.Install();
        const fs::path folder = settings_.Dir() / "Printed";
        fs::create_directories(folder);
        for (const char* name : {"A.JPG", "B.JPG"})
            ASSERT_EQ(std::system(("convert -size 64x48 xc:'#2040A0' '" + (folder / name).string() + "'").c_str()), 0);
        frame_ = gui::StartProgramFrame(manager_, false, 100);
        ASSERT_NE(frame_, nullptr);
        sheet_ = gui::OpenSheet(manager_, folder);
        ASSERT_NE(sheet_, nullptr);
        ASSERT_EQ(gui::WaitForSlides(sheet_->GetFirstView()->GetFrame(), 2).size(), 2u);
        preview_ = dynamic_cast<CPreviewDoc*>(
            manager_->CreateDocument(wxString::FromUTF8((folder / "A.JPG").string()), wxDOC_SILENT));
        ASSERT_NE(preview_, nullptr);
        gui::Settle(200);
    }
    void TearDown() override { gui::EndProgramFrame(frame_, manager_); }

    // Prints by the row's road to the place the dialog is given; the boxes
    // shown meanwhile.
    std::vector<std::string> PrintTo(const fs::path& target) {
        gui::AnsweredPrintDialog answer("file://" + target.string());
        EXPECT_TRUE(answer.HasFilePrinter()) << "the toolkit offers no file printer";
        HookedMessageBoxes boxes;
        RecordedLog log;
        GetParam().print(*sheet_, *preview_);
        gui::Settle(200);
        EXPECT_TRUE(log.errors.empty()) << log.errors.front();
        EXPECT_TRUE(answer.Answered()) << "the print dialog did not come up";
        return boxes.shown;
    }

    gui::TempSettings settings_;
    LumoraDocManager* manager_ = nullptr;
    CMainFrame* frame_ = nullptr;
    CContactSheetDoc* sheet_ = nullptr;
    CPreviewDoc* preview_ = nullptr;
};

TEST_P(PrintTarget, APipeOrAFolderIsRefusedAndNeverOpened) {
    const fs::path pipe = settings_.Dir() / "listening";
    ReadPipe reader(pipe);
    ASSERT_TRUE(reader.Ok());
    const std::vector<std::string> toPipe = PrintTo(pipe);
    EXPECT_EQ(reader.Opens(), 0) << "the print opened the pipe";
    ASSERT_EQ(toPipe.size(), 1u);
    EXPECT_EQ(toPipe[0],
              "Unable to print to \"" + pipe.string() + "\": it is not a regular file. Nothing was printed.");

    const fs::path folder = settings_.Dir() / "Folder.pdf";
    fs::create_directories(folder);
    const std::vector<std::string> toFolder = PrintTo(folder);
    ASSERT_EQ(toFolder.size(), 1u);
    EXPECT_EQ(toFolder[0],
              "Unable to print to \"" + folder.string() + "\": it is not a regular file. Nothing was printed.");
    EXPECT_TRUE(fs::is_empty(folder));

    // A regular file in the same place is printed over, as before.
    const fs::path pdf = settings_.Dir() / "printed.pdf";
    std::ofstream(pdf) << "old";
    EXPECT_TRUE(PrintTo(pdf).empty());
    EXPECT_GT(fs::file_size(pdf), 100u) << "the print did not replace the file";
    for (const auto& entry : fs::directory_iterator(settings_.Dir()))
        EXPECT_EQ(entry.path().filename().string().find(".printed.pdf"), std::string::npos)
            << "left beside the print: " << entry.path();
}

// A disk that fills up, or answers with an input/output error, while the
// toolkit writes: the print leaves no file behind (an empty one would stand
// for a print), keeps a file it would have replaced as it was, and says the
// disk's reason instead of the toolkit's own box.
TEST_P(PrintTarget, AFailingDiskKeepsNoFileAndTheOldOneAndSaysWhy) {
    if (!lumora::test::HasOwnMountNamespace()) GTEST_SKIP() << "no mount namespaces here";
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full disk" : "input/output errors");
        const fs::path disk = settings_.Dir() / (full ? "Full" : "Failing");
        fs::create_directories(disk);
        const fs::path kept = disk / "kept.pdf";
        std::optional<lumora::test::FullHere> fullHere;
        std::optional<lumora::test::FailingHere> failingHere;
        if (full) {
            ASSERT_TRUE(fullHere.emplace(disk.string(), 256 * 1024).Mounted());
            std::ofstream(kept) << "old";
            ASSERT_TRUE(lumora::test::FillUp(disk.string()));
        } else {
            std::ofstream(kept) << "old";
            if (!failingHere.emplace(disk.string()).Mounted()) {
                std::printf("no FUSE mount here: a disk with input/output errors not tried\n");
                continue;
            }
        }
        const std::string cause = full ? "The disk is full." : "The disk reported an input/output error.";

        const fs::path fresh = disk / "sheet.pdf";
        const std::vector<std::string> toFresh = PrintTo(fresh);
        EXPECT_FALSE(fs::exists(fresh)) << "a failed print left a file of " << fs::file_size(fresh) << " bytes";
        ASSERT_EQ(toFresh.size(), 1u);
        EXPECT_EQ(toFresh[0], "Unable to print to \"" + fresh.string() + "\". Nothing was printed.\n" + cause);

        const std::vector<std::string> toKept = PrintTo(kept);
        std::ifstream in(kept);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "old");
        ASSERT_EQ(toKept.size(), 1u);
        EXPECT_EQ(toKept[0], "Unable to print to \"" + kept.string() + "\". Nothing was printed.\n" + cause);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(disk)) left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected{"kept.pdf"};
        if (full) expected.insert(expected.begin(), ".filler");
        EXPECT_EQ(left, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ByEveryRoad, PrintTarget,
    ::testing::Values(
        PrintRoad{"SheetPrint", [](CContactSheetDoc& sheet, CPreviewDoc&) { SendToView(sheet, ID_FILE_PRINT); }},
        PrintRoad{"PreviewPrint", [](CContactSheetDoc&, CPreviewDoc& preview) { SendToView(preview, ID_FILE_PRINT); }},
        // The print preview's own Print button.
        PrintRoad{"PrintPreviewsPrint",
                  [](CContactSheetDoc& sheet, CPreviewDoc&) {
                      SendToView(sheet, ID_FILE_PRINT_PREVIEW);
                      gui::Settle(100);
                      PrintPreviewFrame* shown = nullptr;
                      for (wxWindow* top : wxTopLevelWindows)
                          if (auto* preview = dynamic_cast<PrintPreviewFrame*>(top)) shown = preview;
                      ASSERT_NE(shown, nullptr) << "no print preview";
                      shown->ToolBar()->GetPrintPreview()->Print(true);
                      shown->Close(true);
                  }}),
    [](const ::testing::TestParamInfo<PrintRoad>& info) { return std::string(info.param.name); });

} // namespace
