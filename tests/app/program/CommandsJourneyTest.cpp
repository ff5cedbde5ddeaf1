// The command journeys through the running program, in one start: J2b opens
// previews from the sheet (double-clicks, Open Selected Images); J3 adjusts
// a grey card with a colour cast (exposure slider, Tungsten, click balance,
// a turn) and pastes its settings onto two other slides; J4 undoes and
// redoes J3's steps by the Edit menu's names. The watchdog's pings are
// answered within a second throughout J3 and J4. The screenshots of every
// step go to the test's output folder.
#include "JourneyStepsCommands.h"

namespace {

TEST_F(ProgramTest, CommandsJourneys) {
    CommandsJourney j;
    j.folder = root_ / "Twenty";
    j.texts = out_ / "window-texts.txt";
    j.shots = out_;
    WriteCommandsJourneyFolder(j.folder);
    Process p = Start({j.folder.string()}, {}, {{"LUMORA_WINDOW_TEXTS", j.texts.string()}});
    j.frame = FindWindow("^Zyn Lumora");
    ASSERT_FALSE(j.frame.empty()) << ReadFile(p.stderrFile);
    ASSERT_TRUE(WaitForName(j.frame, "Zyn Lumora - Twenty")) << WindowName(j.frame);
    CjSheetShown(j);
    if (HasFatalFailure()) return;

    J2bDoubleClickOpensPreview(j);
    J2bSecondDoubleClickActivatesIt(j);
    J2bOpenSelectedImages(j);
    if (HasFatalFailure()) return;

    CjPinger pinger(j.frame);
    J3SelectGreyCard(j);
    J3ExposurePlusOne(j);
    J3Tungsten(j);
    J3ClickBalance(j);
    J3RotateClockwise(j);
    J3CopyAndPasteSettings(j);
    if (!HasFatalFailure()) J4UndoAndRedo(j);
    const double longest = pinger.Stop();
    std::printf("longest wait for a ping's answer during J3 and J4: %.0f ms\n", longest);
    EXPECT_GE(longest, 0) << "a ping went unanswered";
    EXPECT_LT(longest, 1000) << longest << " ms";
    EXPECT_EQ(WaitExit(p, 0ms), -1) << ReadFile(p.stderrFile);
}

} // namespace
