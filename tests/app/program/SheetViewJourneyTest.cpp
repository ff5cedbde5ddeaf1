// The contact sheet's window through the program: twenty slides in name
// order with their thumbnails; a rubber band dragged from the background
// over the first row selects it (the last slide it reached holds the focus
// and fills the bars); a click selects one slide; a picture copied into the
// folder appears at its sorted place and leaves again when deleted; the
// zoom commands and the strip toggle of the View menu lay the sheet out
// anew. A screenshot after each step goes to the test's output folder.
#include "JourneyStepsSheet.h"

TEST_F(DayJourney, SheetView) {
    ASSERT_NO_FATAL_FAILURE(OpenTwenty("Twenty"));
    SheetInNameOrder();
    BandOverFirstRow();
    ClickEighth();
    CopiedInAndDeleted();
    ZoomsAndStrip();
    CloseProgram();
}
