// Finished files that carry a profile whose description claims 33 million
// records in 74 bytes (a profile a fuzzer made): every road of the program
// (open, information, thumbnail, render, histograms, export to TIFF and
// JPEG, the scan) takes them in a child whose every allocation past a few
// dozen megabytes is a failure. The profile may be refused or the file with
// it; nothing may cost what the profile claims.
#include "ChildProcesses.h"
#include "SweepRoads.h"

#include "FinishedTiffWriter.h"
#include "JpegFixture.h"
#include "Sanitized.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace sweep;

constexpr uint64_t kCarrierHeadroom = uint64_t(512) << 20;
constexpr uint64_t kCarrierLargestAllocation = uint64_t(64) << 20;
constexpr unsigned kCarrierSeconds = kSanitized ? 120 : 30;

std::vector<uint8_t> ReadCarrier(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::string kProfile = LUMORA_FUZZ_SEEDS "/ProfileLoadFuzzer/DescriptionOf33MillionRecords.icc";

struct Carrier {
    std::string name, fileName, kind;
    std::vector<uint8_t> bytes;
};

} // namespace

TEST(ClaimingProfileRoads, AFileCarryingItCostsNothingOfWhatItClaimsOnAnyRoad) {
    lumora::test::TempFolder folder;
    const std::vector<uint8_t> profile = ReadCarrier(kProfile);
    ASSERT_FALSE(profile.empty()) << kProfile;

    std::vector<Carrier> carriers;
    FinishedTiffSpec tiff;
    tiff.width = 24;
    tiff.height = 16;
    tiff.icc = profile;
    carriers.push_back({"finished TIFF", "FINISHED.TIF", "tiff", FinishedTiffWriter::Build(tiff)});
    if (JpegFixture::HaveTool("exiftool")) {
        const std::string jpeg = folder.file("CAMERA.JPG");
        JpegFixture::WriteFile(jpeg, JpegFixture::Encode(JpegFixture::Pattern(48, 32, 3, 6), 85));
        ASSERT_TRUE(
            JpegFixture::Run("exiftool -q -overwrite_original -Make=Orvex '-ICC_Profile<=" + kProfile + "' " + jpeg));
        carriers.push_back({"JPEG", "CAMERA.JPG", "jpeg", ReadCarrier(jpeg)});
    } else {
        ADD_FAILURE() << "exiftool is missing: no JPEG carrying the profile";
    }

    ChildProcesses children(2, kCarrierSeconds, [&](size_t i, const ChildOutcome& o) {
        if (o.end != ChildOutcome::End::Exited || o.code != 0)
            ADD_FAILURE() << carriers[i].name << " ended with " << o.code << ":\n" << o.log;
    });
    for (size_t i = 0; i < carriers.size(); ++i) {
        const Carrier& c = carriers[i];
        RoadPlan plan;
        const std::string own = folder.file(c.kind);
        ::mkdir(own.c_str(), 0700);
        plan.file = own + "/" + c.fileName;
        plan.scanFolder = own + "/scan";
        plan.outputFolder = own;
        plan.kinds = {c.kind};
        plan.headroom = kSanitized ? 0 : kCarrierHeadroom;
        plan.largestAllocation = kCarrierLargestAllocation;
        ::mkdir(plan.scanFolder.c_str(), 0700);
        std::ofstream(plan.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        std::ofstream(plan.scanFolder + "/" + c.fileName, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        children.Start(i, own + ".log", [plan] { RunRoads(plan); });
    }
    children.Finish();
}
