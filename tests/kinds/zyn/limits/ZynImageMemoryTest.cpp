// The camera interface out of memory in the middle of a strip. The cap on the
// address space leaves no room for a sanitizer's shadow memory, so this runs
// in the tree built without one.
#include "ZynTestSupport.h"

#include "AddressSpace.h"

#include "ImageWerks.h"
#include "NbErrorCodes.h"
#include "Sanitized.h"
#include "ZynImage.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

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

} // namespace
