// The preview window in the running program: File > Open on a raw file of
// the sheet's folder opens its preview fitted to the window; opening it
// again brings the same window forward; the View menu zooms in twice, fits,
// switches to Faster and back to Better; the crop tool draws a crop over the
// picture; the close-up tool opens the close-up window. A screenshot of
// every step goes to the test's output folder.
#include "JourneyStepsSheet.h"

TEST_F(DayJourney, Preview) {
    ASSERT_NO_FATAL_FAILURE(OpenTwenty("Twenty"));
    ASSERT_NO_FATAL_FAILURE(PreviewOpens("LARGE01.ZYR"));
    PreviewZoomsAndQuality();
    PreviewCropsAndClosesUp();
    EXPECT_EQ(WaitExit(proc_, 0ms), -1) << ReadFile(proc_.stderrFile);
}
