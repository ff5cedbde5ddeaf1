// Files far larger than what describes them: a good picture's head followed
// by 2 GiB the kinds have no use for (a hole in a sparse file, as a card
// recovery tool or a broken copy leaves one). A kind reads what it needs of
// a file, not the whole of it: each opens, scans and shows its thumbnail in
// a child whose address space is capped far below the file's size. The cap
// leaves no room for a sanitizer's shadow memory, so this runs in the tree
// built without one.
#include "ZynTestSupport.h"

#include "ClaimedEntry.h"

#include "FinishedJPEGImage.h"
#include "Image.h"
#include "ImageWerks.h"
#include "ProImage.h"
#include "Sanitized.h"
#include "ZproWriter.h"
#include "ZyrCameraFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

using namespace NimbalCore;
using namespace zyntest;

// Named: the limit tests are compiled in one unit.
namespace zynlarge {

constexpr off_t kLargeFileSize = off_t(2) << 30;

enum class LargeKind { FinishedJpeg, DriverRaw, FolderPlugInRaw };

struct LargeCase {
    const char* name;
    LargeKind kind;
    const char* fileName;
};

void PrintTo(const LargeCase& c, std::ostream* out) { *out << c.name; }

const LargeCase kLargeCases[] = {
    {"FinishedJpeg", LargeKind::FinishedJpeg, "BIG.JPG"},
    // Each model driver is offered the file in turn.
    {"DriverRaw", LargeKind::DriverRaw, "BIG.ZYR"},
    {"FolderPlugInRaw", LargeKind::FolderPlugInRaw, "BIG.zpx"},
};

constexpr int kWidth = 64, kHeight = 48;

// The picture, at its own size.
std::string WriteSmall(const lumora::test::TempFolder& folder, const LargeCase& c, const std::string& name) {
    const std::string path = folder.file(name);
    if (c.kind == LargeKind::FinishedJpeg) {
        ZyrCameraFileOptions o;
        o.width = kWidth, o.height = kHeight;
        const std::vector<uint8_t> jpeg = ZyrCameraFile::Compress(o);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    } else {
        ZproSpec spec;
        spec.width = kWidth, spec.height = kHeight;
        spec.SetDefaults();
        EXPECT_TRUE(WriteZproFile(path, spec));
    }
    return path;
}

// The same picture, the file then made 2 GiB long.
std::string WriteLarge(const lumora::test::TempFolder& folder, const LargeCase& c) {
    const std::string path = WriteSmall(folder, c, c.fileName);
    EXPECT_EQ(::truncate(path.c_str(), kLargeFileSize), 0);
    return path;
}

enum LargeFailure {
    kFactoryOpen = 40, // the factory (a scan's road) does not open it
    kWrongKind,        // or opens it as another kind
    kWrongSize,        // or with another picture size
    kThumbnail,        // its thumbnail fails
    kKindOpen,         // the kind itself does not open it
};

int OpenLargeUnderCap(const LargeCase& c, const std::string& path) {
    ImageRef image;
    if (CodeOf([&] {
            if (ImageWerks().OpenImage(FilePathSpec(path), image) != 0) image = ImageRef();
        }) != 0 ||
        !image)
        return kFactoryOpen;
    const bool jpeg = dynamic_cast<FinishedJPEGImage*>(image.Get()) != nullptr;
    const bool driver = dynamic_cast<ProImage*>(image.Get()) != nullptr;
    if ((c.kind == LargeKind::FinishedJpeg && !jpeg) || (c.kind != LargeKind::FinishedJpeg && !driver))
        return kWrongKind;
    if (image->GetNativeImageRect() != NbRect(0, 0, kWidth - 1, kHeight - 1)) return kWrongSize;
    if (CodeOf([&] { (void)ThumbnailThroughCore(image, *image->GetProcessParams(), 8); }) != 0) return kThumbnail;
    if (c.kind == LargeKind::FinishedJpeg) {
        FinishedJPEGImage own{FilePathSpec(path)};
        if (own.Open() != 0) return kKindOpen;
    }
    return 0;
}

class LargeFileDeathTest : public testing::TestWithParam<LargeCase> {};

TEST_P(LargeFileDeathTest, OpensByWhatItHoldsInBoundedMemory) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory needs the address space";
    const LargeCase& c = GetParam();
    lumora::test::TempFolder files;
    const std::string warmUp = WriteSmall(files, c, std::string("WARM") + std::strrchr(c.fileName, '.'));
    const std::string path = WriteLarge(files, c);
    EXPECT_EXIT(RunCapped(warmUp, [&] { return OpenLargeUnderCap(c, path); }), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, LargeFileDeathTest, testing::ValuesIn(kLargeCases),
                         [](const testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.name); });

} // namespace zynlarge
