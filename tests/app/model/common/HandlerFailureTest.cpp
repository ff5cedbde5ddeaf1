// An error that leaves an event handler: the core's and the library's are
// told to the user, one box at a time, and the loop goes on; anything else
// ends it as before.
#include "HandlerFailure.h"
#include "LocalizedText.h"
#include "HookedMessageBoxes.h"
#include "NbErrorCodes.h"
#include "StringIds.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::exception_ptr CoreError() {
    try {
        YLM_THROW("FinishedJPEGImage::RenderImageInternal", NimbalCore::NbErrRenderFailed);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(HandlerFailure, AnErrorOfTheProgramIsToldOnceAtATimeAndTheLoopGoesOn) {
    HookedMessageBoxes boxes;
    bool nestedGoesOn = false;
    boxes.whileShown = [&] { nestedGoesOn = ReportHandlerFailure(CoreError()); };
    EXPECT_TRUE(ReportHandlerFailure(CoreError()));
    EXPECT_TRUE(nestedGoesOn);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{LoadTranslatedString(IDS_UNABLE_TO_RENDER_IMAGE)});

    boxes.whileShown = nullptr;
    EXPECT_TRUE(ReportHandlerFailure(std::make_exception_ptr(std::bad_alloc())));
    EXPECT_EQ(boxes.shown.size(), 2u) << "a later failure is told again";

    EXPECT_FALSE(ReportHandlerFailure(std::make_exception_ptr(42))) << "not an error of the program";
    EXPECT_EQ(boxes.shown.size(), 2u);
}

} // namespace
