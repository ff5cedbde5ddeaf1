// An adjustment dialog previewing on three selected raw images of
// 4000 x 3000 in the running program: the sheet selects all three, the
// Image menu opens Exposure Compensation, the slider moves five steps with
// the preview on, and Cancel takes the images back. Meanwhile no event may
// hold the program's user-interface thread for a second, unless a progress
// window was up at the time (the user then sees why the program waits); the
// program measures that itself, and the window manager's pings report.
#include "ProgramFixture.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

TEST_F(ProgramTest, AnAdjustmentPreviewOnThreeLargeRawImagesKeepsTheProgramAnswering) {
    const fs::path folder = root_ / "Three Raws";
    fs::create_directories(folder);
    for (const char* name : {"BIG01.ZYR", "BIG02.ZYR", "BIG03.ZYR"}) {
        ASSERT_EQ(std::system(((BinDir() / "zyrwrite").string() + " --sample '" + (folder / name).string() +
                               "' --sensor 4004x3004 --settings-data >/dev/null")
                                  .c_str()),
                  0);
    }
    Process p = Start({folder.string()});
    const std::string frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(frame, "Zyn Lumora - Three Raws", 20)) << WindowName(frame);
    // The watcher's first scan makes the three slides.
    ASSERT_TRUE(WaitForSheetCount(3));
    Shoot(out_ / "adjust-1-sheet.png", 1000ms);
    KeysTo(frame, "key ctrl+a");

    // A progress window seen while the pings run, polled alongside them.
    std::atomic<bool> pinging{true}, progressSeen{false};
    std::thread progressWatch([&] {
        while (pinging) {
            if (IsVisible("^Rendering Image$")) progressSeen = true;
            std::this_thread::sleep_for(100ms);
        }
    });
    std::string pings;
    std::thread pinger([&pings, frame] { pings = Capture((BinDir() / "wmping").string() + " " + frame + " 10"); });

    // Sharpening by its accelerator.
    KeysTo(frame, "key ctrl+shift+y");
    const std::string dialog = FindWindow("^Sharpening$", 10);
    EXPECT_FALSE(dialog.empty());
    if (dialog.empty()) Shoot(out_ / "adjust-2-no-dialog.png");
    if (!dialog.empty()) {
        Shoot(out_ / "adjust-2-dialog.png", 300ms);
        // Preview on, then the amount up three steps and the three
        // presets, each shown on all three images (places in the dialog as
        // it lays itself out).
        ClickControl("Sharpening", "Preview");
        // The amount's spin arrow has no name in the window texts.
        for (int i = 0; i < 3; ++i) ClickAt(dialog, 466, 33);
        for (const char* preset : {"Low", "Medium", "High"}) ClickControl("Sharpening", preset);
        Shoot(out_ / "adjust-3-previewed.png", 300ms);
        ClickControl("Sharpening", "Cancel");
        EXPECT_TRUE(WaitUntil([&] { return !IsVisible("^Sharpening$"); }));
    }
    pinger.join();
    pinging = false;
    progressWatch.join();
    if (dialog.empty()) return;
    Shoot(out_ / "adjust-4-cancelled.png", 300ms);

    // The pings only report (a busy machine delays them too, and a window
    // manager may take their answers); the program's own figure counts.
    long sent = 0, answered = 0;
    double longest = -1;
    std::sscanf(pings.c_str(), "pings %ld answered %ld longest-ms %lf", &sent, &answered, &longest);
    std::printf("pings %ld, answered %ld, longest wait for an answer: %.0f ms (progress window seen: %s)\n", sent,
                answered, longest, progressSeen ? "yes" : "no");
    ExpectResponsive(p);
    EXPECT_EQ(WaitExit(p, 0ms), -1) << ReadFile(p.stderrFile);
}

} // namespace
