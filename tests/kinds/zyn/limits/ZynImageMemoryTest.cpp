// The camera interface out of memory in the middle of a strip. The cap on the
// address space leaves no room for a sanitizer's shadow memory, so this runs
// in the tree built without one.
#include "ZynTestSupport.h"

#include "AddressSpace.h"
#include "ClaimedEntry.h"

#include "BlockOMemoryPool.h"
#include "TiffTagNumbers.h"

#include "ImageWerks.h"
#include "NbErrorCodes.h"
#include "Sanitized.h"
#include "ZynImage.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

using namespace NimbalCore;
using namespace zyntest;
using factorytest::KindsScope;

namespace {

// In a child process: the whole image as one strip once the address space
// is capped just above what is in use, so that the interface cannot have the
// sensor data. Exits with 0 when the strip failed with 1502.
[[noreturn]] void RenderWithoutMemory(const std::string& path) {
    KindsScope scope;
    ImageRef image;
    if (ImageWerks().OpenImage(FilePathSpec(path), image) != 0) _exit(2);
    ZynImage* zyn = Zyn(image);
    const ImageProcessParam params = LinearParams(zyn);
    std::vector<uint8_t> pixels(size_t(1996) * 1496 * 6);
    VrelSharpenPlanes planes{};
    planes.channels = 3, planes.bitsPerSample = 16, planes.pixelStride = 6, planes.rowStride = 1996 * 6;
    planes.rows = 1496, planes.columns = 1996;
    planes.plane[0] = pixels.data(), planes.plane[1] = pixels.data() + 2, planes.plane[2] = pixels.data() + 4;
    ImageProcessParam sent = params;
    zyn->SetParmsInImageForLinearRendering(sent);
    const rlimit cap{AddressSpace() + (uint64_t(2) << 20), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
    const int code = CodeOf([&] {
        zyn->GetImageRectangleFromCameraSDK(0, params, FilterRect{0, 0, 1496, 1996}, 0.0f, planes, 1, 1, nullptr);
    });
    _exit(code == NbErrAllocFailed ? 0 : 10 + code % 100);
}

// The interface runs out of memory in the middle of a strip: the strip fails
// with 1502, which the program reports as memory, not as a broken file.
TEST(ZynImageRenderDeathTest, AnInterfaceOutOfMemoryIs1502) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory needs the address space";
    lumora::test::TempFolder files;
    const std::string path = WriteFixture(files, "BIG.ZYR", Fixture::Family1, 2000, 1500);
    EXPECT_EXIT(RenderWithoutMemory(path), testing::ExitedWithCode(0), "");
}

// A raw file of a few kilobytes of lossless-JPEG sensor data whose sensor
// directory and frame agree on 4096 x 4096: each sample costs a bit of coded
// data at the least, so the data cannot hold it. The kind's cache is not
// sized by the claim (32 MiB of samples) before the data is weighed: the
// load is refused having taken from the pool no more than the file holds.
TEST(ZynImageCacheClaim, ASensorItsDataCannotHoldGrowsNoCache) {
    constexpr uint32_t kSide = 4096;
    lumora::test::TempFolder files;
    const std::string path = WriteFixture(files, "CLAIM.ZYR", Fixture::Family1Ljpeg);
    for (const auto tag : {lumora::tiff::Tag::ImageWidth, lumora::tiff::Tag::ImageLength})
        ASSERT_TRUE(PatchEntryInFile(path, Directory::Sensor, lumora::tiff::TagNumber(tag), EntryField::Value, kSide));
    std::string bytes = ReadAll(path);
    // The lossless frame's header: length, precision, then height and width.
    const std::string frame = "\xFF\xC3";
    const size_t sof = bytes.find(frame);
    ASSERT_NE(sof, std::string::npos);
    bytes[sof + 5] = char(kSide >> 8), bytes[sof + 6] = char(kSide & 0xFF);
    bytes[sof + 7] = char(kSide >> 8), bytes[sof + 8] = char(kSide & 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
    ZynImage* zyn = Zyn(image);
    ASSERT_GE(int64_t(zyn->GetInfoRecord().geometry.cacheBytes), int64_t(kSide) * kSide * 2) << "the claim";
    BlockOMemoryPool* pool = BlockOMemoryPool::Instance(true);
    const uint64_t before = pool->GetPooledBytes();
    EXPECT_NE(CodeOf([&] { zyn->LoadAndDecompressCache(nullptr); }), 0);
    EXPECT_LE(pool->GetPooledBytes(), before + bytes.size());
}

} // namespace
