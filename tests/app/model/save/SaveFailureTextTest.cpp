// The one account of a failed write of an image's settings into its own
// file, which the sheet's Save and the preview's Save both show: why, where
// the core says why, and a failed save for anything else.
#include "SaveFailureText.h"

#include "NbErrorCodes.h"
#include "StringIds.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace {

std::exception_ptr CoreFailure(int code) {
    try {
        YLM_THROW("SaveFailureTextTest", code);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(SaveFailureText, SaysWhyWhereTheCoreSaysWhy) {
    const std::string path = "/photos/2026 \"Harbour\"/A.ZYR";
    const std::string unable = "Unable to save \"" + path + "\"";
    const struct {
        const char* name;
        std::exception_ptr failure;
        std::string text;
    } cases[] = {
        {"replaced by another program", CoreFailure(NimbalCore::NbErrFileChangedOutside),
         unable + ": another program changed the file after Lumora read it, and nothing was written into it"},
        {"no place in the file", CoreFailure(NimbalCore::NbErrNoPlaceInFile),
         unable + ": the file has no place for a tag, IPTC record or setting that was changed, and nothing was "
                  "written into it"},
        {"past the file-size limit", CoreFailure(NimbalCore::NbErrFileTooLarge),
         unable + ": the file would be larger than the file-size limit Lumora runs under or the file system allows"},
        {"a write that failed", CoreFailure(NimbalCore::NbErrFileWriteFailed), unable},
        {"a refused setting", CoreFailure(NimbalCore::NbErrCameraSettingRefused), unable},
        {"out of memory", std::make_exception_ptr(std::bad_alloc()), unable},
        {"anything else", std::make_exception_ptr(std::runtime_error("?")), unable},
        {"an exception of no class", std::make_exception_ptr(7), unable},
    };
    for (const auto& c : cases) EXPECT_EQ(SaveFailureText(c.failure, path), c.text) << c.name;
}

TEST(SaveFailureText, ARenderedCopyPastTheFileSizeLimitSaysSoAndOtherFailuresKeepTheirText) {
    const std::string target = "/out/A.tif";
    const std::string tooLarge = "Unable to save A.ZYR to /out/A.tif: the file would be larger than the file-size "
                                 "limit Lumora runs under or the file system allows";
    const std::string inUse = "Unable to save A.ZYR to TIFF file /out/A.tif. It may be in use";
    const struct {
        const char* name;
        std::exception_ptr failure;
        std::string text;
    } cases[] = {
        {"past the file-size limit", CoreFailure(NimbalCore::NbErrFileTooLarge), tooLarge},
        {"a write that failed", CoreFailure(NimbalCore::NbErrFileWriteFailed), inUse},
        {"no place in the file", CoreFailure(NimbalCore::NbErrNoPlaceInFile), inUse},
        {"out of memory", std::make_exception_ptr(std::bad_alloc()), inUse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportFailureText(c.failure, IDS_SEND_TO_SAVE_FAILED, "A.ZYR", target), c.text) << c.name;
}

} // namespace
