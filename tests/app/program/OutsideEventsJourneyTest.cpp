// What other programs and the system do beside the running program never
// ends it: a tool writing pictures into the folder it shows while the sheet
// rescans, and a save that would grow a file past the size limit the
// program was started under. The program says what failed, if anything
// did, and goes on answering. Screenshots go to the test's output folder as
// outside-*.png.
#include "JourneyStepsSave.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

class OutsideEventsJourney : public ProgramTest {
protected:
    // Whether the program still runs; one that ended is left to be reaped
    // by Ending.
    static bool Running(const Process& p) {
        siginfo_t info{};
        return p.pid > 0 && waitid(P_PID, id_t(p.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
    // How the program ended, when it did.
    static std::string Ending(Process& p) {
        const int status = WaitExit(p, 0ms);
        if (status < 0) return "still running";
        return status >= 128 ? "ended by signal " + std::to_string(status - 128)
                             : "ended with status " + std::to_string(status);
    }
    // The last start's window texts, with the lines that a wrapped label
    // breaks joined again.
    static std::string Texts() {
        std::string text = ReadFile(CurrentTexts());
        for (size_t at = 0; (at = text.find("\\n", at)) != std::string::npos;) text.replace(at, 2, " ");
        return text;
    }
};

// A child that opens a file for writing and closes it again in a tight loop,
// as an import or tethering tool writing a picture does, only faster; every
// few hundred opens it gives the file one more name in the shown folder (a
// link) and takes away the name it gave two thousand names before, so that
// each rescan of the sheet finds new names of a file that is being written.
class LinkingWriter {
public:
    LinkingWriter(const fs::path& file, const fs::path& folder) {
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ != 0) return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        // Only calls that are safe in a child of a threaded process.
        char name[4096];
        for (long n = 0;; ++n) {
            const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) close(fd);
            if (n % 300 != 0) continue;
            const long made = n / 300;
            std::snprintf(name, sizeof name, "%s/part-%06ld.tmp", folder.c_str(), made);
            (void)!link(file.c_str(), name);
            std::snprintf(name, sizeof name, "%s/part-%06ld.tmp", folder.c_str(), made - 2000);
            (void)!unlink(name);
        }
    }
    ~LinkingWriter() { Stop(); }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool ok() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Counts the opens of the files of a folder by their names there: the
// program's looks at the new names (the writer opens the file by a name in
// another folder, which is not counted).
class FolderOpens {
public:
    explicit FolderOpens(const fs::path& folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
    }
    ~FolderOpens() {
        if (fd_ >= 0) close(fd_);
    }
    // The opens so far.
    long Count() {
        alignas(inotify_event) char events[65536];
        for (;;) {
            const ssize_t got = read(fd_, events, sizeof events);
            if (got <= 0) return count_;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->mask & IN_OPEN) ++count_;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    long count_ = 0;
};

TEST_F(OutsideEventsJourney, AToolWritingIntoTheShownFolderLeavesTheProgramRunning) {
    const fs::path folder = root_ / "Tether";
    fs::create_directories(folder);
    fs::copy_file(sample_ / "PICTURE01.JPG", folder / "PICTURE01.JPG");
    // The file being written lives in a folder of its own; the shown folder
    // gets its names.
    const fs::path incoming = root_ / "Incoming";
    fs::create_directories(incoming);
    std::ofstream(incoming / "part.tmp") << "not a picture yet";

    Process p = Start({folder.string()});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Tether")) << WindowName(frame);
    ASSERT_TRUE(WaitForSheetCount(1));

    // The program looks at every new name as it rescans. A look that took
    // a lease on the file to find its writer ended the program by the
    // writer's signal within its first ten opens of the names.
    FolderOpens opens(folder);
    ASSERT_TRUE(opens.ok());
    LinkingWriter writer(incoming / "part.tmp", folder);
    ASSERT_TRUE(writer.ok());
    constexpr long kLooks = 5000;
    EXPECT_TRUE(WaitUntil([&] { return opens.Count() >= kLooks || !Running(p); }, 120s,
                          [&] { return std::to_string(opens.Count()) + " opens of the new names"; }));
    Shoot(out_ / "outside-1-writer-beside-the-sheet.png");
    writer.Stop();
    ASSERT_TRUE(Running(p)) << Ending(p) << " after " << opens.Count() << " opens of the new names; "
                            << ReadFile(p.stderrFile);
    EXPECT_GE(opens.Count(), kLooks);

    // Still answering: a picture that comes in afterwards shows.
    fs::copy_file(sample_ / "PICTURE02.JPG", folder / "PICTURE02.JPG");
    EXPECT_TRUE(WaitForSheetCount(2));
    Shoot(out_ / "outside-2-sheet-after-the-writer.png", 300ms);
    EXPECT_TRUE(Running(p)) << Ending(p);
}

TEST_F(OutsideEventsJourney, ASaveBeyondTheFileSizeLimitSaysSoAndKeepsTheOldFile) {
    const fs::path folder = root_ / "Large";
    fs::create_directories(folder);
    ASSERT_EQ(std::system(("convert -size 1200x800 -seed 7 plasma:red-blue -quality 90 '" +
                           (folder / "LARGE.JPG").string() + "'")
                              .c_str()),
              0);
    const std::string source = JdSha(folder / "LARGE.JPG");
    const fs::path out = root_ / "Out";
    fs::create_directories(out);
    std::ofstream(out / "LARGE.tif") << "the copy saved last week";
    fs::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile()) << "[Last Used]\nLastFileSaveAsDialogPath=" << out.string()
                                  << "\nSave\\ As\\ File\\ Type=1\n";

    // The program is started under a limit of 512 KB a file, which the
    // picture's TIFF copy (2.9 MB) goes past.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 512 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    Process p = Start({folder.string()});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Large")) << WindowName(frame);
    ASSERT_TRUE(WaitForSheetCount(1));
    const JourneyDay day{frame, out_, {}};
    ClickAt(frame, 700, 600);
    KeysTo(frame, "key ctrl+a");
    ASSERT_FALSE(JdOpenSaveSelected(day, "outside-3-save-dialog").empty());
    ASSERT_TRUE(JdSaveFilesIn(out));
    // The old copy is there: replaced, the question says.
    ASSERT_TRUE(WaitUntil([&] { return Texts().find("Do you want to replace it?") != std::string::npos; }, 30s))
        << Texts();
    Shoot(out_ / "outside-4-replace-question.png", 300ms);
    ASSERT_TRUE(ClickControl("Zyn Lumora", "Yes"));
    // The write stops at the limit: the program says the save failed in its
    // own words, and why on a line of its own.
    const bool told =
        WaitUntil([&] { return Texts().find("Unable to save") != std::string::npos || !Running(p); }, 60s);
    EXPECT_NE(Texts().find("Unable to save"), std::string::npos) << Texts();
    EXPECT_EQ(Texts().find("It may be in use"), std::string::npos) << Texts();
    EXPECT_NE(Texts().find("The file would be larger than the file-size limit Lumora runs under"), std::string::npos)
        << Texts();
    Shoot(out_ / "outside-5-save-failed.png", 300ms);
    ASSERT_TRUE(Running(p)) << Ending(p) << "; " << ReadFile(p.stderrFile);
    EXPECT_TRUE(told) << Texts();
    Keys("key Return");
    JdWaitGone("^Saving ");
    // Nothing is lost: the old copy and the picture are as they were, and
    // nothing else is left in the folder.
    EXPECT_EQ(ReadFile(out / "LARGE.tif"), "the copy saved last week");
    EXPECT_EQ(JdSha(folder / "LARGE.JPG"), source);
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().filename() != "LARGE.tif") ADD_FAILURE() << "left: " << e.path().filename();
    Shoot(out_ / "outside-6-after-the-failed-save.png", 300ms);
    EXPECT_TRUE(Running(p)) << Ending(p);
}

} // namespace
