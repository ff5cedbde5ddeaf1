// Progressive JPEG files of a few kilobytes of picture whose frame claims
// 16384 x 16384 to 28000 x 28000, their last scan filled with bytes up to a
// bit for every block the claim has (787 KB to 2.3 MB): a decoder keeps
// 128 bytes of coefficients for each block of a progressive frame, 0.8 to
// 2.3 GB. Every road of the program (open, information, thumbnail, render,
// histograms, export to TIFF and JPEG, the scan) takes them in a child whose
// every allocation past 64 MB is a failure: they may be refused, and nothing
// may cost what the frame claims.
#include "ChildProcesses.h"
#include "SweepRoads.h"

#include "JpegCodedData.h"
#include "JpegFixture.h"
#include "Sanitized.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using namespace sweep;

constexpr uint64_t kFrameHeadroom = uint64_t(512) << 20;
constexpr uint64_t kFrameLargestAllocation = uint64_t(64) << 20;
constexpr unsigned kFrameSeconds = kSanitized ? 120 : 30;

uint64_t Coded(const std::vector<uint8_t>& jpeg) {
    return lumora::jpeg::CountCodedBytes(lumora::ByteView(jpeg.data(), jpeg.size()), ~uint64_t(0));
}

} // namespace

TEST(ClaimedFrameRoads, AProgressiveFrameItsScansCannotHoldCostsNothingOfItsClaim) {
    lumora::test::TempFolder folder;
    const std::vector<uint8_t> picture = JpegFixture::Encode(JpegFixture::Pattern(64, 48, 3, 11), 85, true);
    struct File {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<File> files;
    for (const int side : {16384, 28000}) {
        const std::vector<uint8_t> claimed = JpegFixture::ClaimFrame(picture, side, side);
        // A bit for every block in the scans' bytes, the filler among them.
        const uint64_t least = JpegFixture::FrameBlocks(claimed) / 8;
        files.push_back({std::to_string(side), JpegFixture::FillLastScan(claimed, least - Coded(claimed) + 64, 0x00)});
    }

    ChildProcesses children(2, kFrameSeconds, [&](size_t i, const ChildOutcome& o) {
        if (o.end != ChildOutcome::End::Exited || o.code != 0)
            ADD_FAILURE() << files[i].name << " ended with " << o.code << ":\n" << o.log;
    });
    for (size_t i = 0; i < files.size(); ++i) {
        RoadPlan plan;
        const std::string own = folder.file(files[i].name);
        ::mkdir(own.c_str(), 0700);
        plan.file = own + "/CLAIM.JPG";
        plan.scanFolder = own + "/scan";
        plan.outputFolder = own;
        plan.kinds = {"jpeg"};
        plan.writeBacks = false;
        plan.headroom = kSanitized ? 0 : kFrameHeadroom;
        plan.largestAllocation = kFrameLargestAllocation;
        ::mkdir(plan.scanFolder.c_str(), 0700);
        JpegFixture::WriteFile(plan.file, files[i].bytes);
        JpegFixture::WriteFile(plan.scanFolder + "/CLAIM.JPG", files[i].bytes);
        children.Start(i, own + ".log", [plan] { RunRoads(plan); });
    }
    children.Finish();
}
