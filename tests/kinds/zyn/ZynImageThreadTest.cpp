// One image of the older raw kind rendered on two threads at once: strips
// at two scales, rotations and looks, and thumbnails between them, give the
// bytes one thread gets. Also run under ThreadSanitizer.
#include "ZynTestSupport.h"

#include "ColorEngine.h"
#include "HeldGate.h"
#include "IPTCNAARecord2.h"
#include "NbErrorCodes.h"
#include "ImageWerks.h"
#include "ProgressCB.h"
#include "StaticProfileTable.h"
#include "WaitUntil.h"
#include "WriteBesideRender.h"
#include "ZynImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace NimbalCore;
using namespace zyntest;
using factorytest::KindsScope;

// A small raw file of the newer family, opened.
ZynImage* OpenSmallRaw(const lumora::test::TempFolder& files, ImageRef& image) {
    EXPECT_EQ(ImageWerks().OpenImage(FilePathSpec(WriteFixture(files, "IMG.ZYR", Fixture::Family1, 68, 52)), image), 0);
    return dynamic_cast<ZynImage*>(image.Get());
}

// A 64x48 strip of 16-bit RGB over the pixels, which hold 64 * 48 * 3.
constexpr int kStripColumns = 64, kStripRows = 48;
VrelSharpenPlanes StripPlanes(std::vector<uint16_t>& pixels) {
    VrelSharpenPlanes planes{};
    planes.channels = 3, planes.bitsPerSample = 16, planes.pixelStride = 6, planes.rowStride = kStripColumns * 6;
    planes.rows = kStripRows, planes.columns = kStripColumns;
    planes.plane[0] = pixels.data(), planes.plane[1] = pixels.data() + 1, planes.plane[2] = pixels.data() + 2;
    return planes;
}

TEST(ZynImageThreadTest, TwoThreadsRenderOneImageAsOneThreadDoes) {
    lumora::test::TempFolder files;
    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(
        ImageWerks().OpenImage(FilePathSpec(WriteFixture(files, "IMG.ZYR", Fixture::Family1Ljpeg, 68, 52)), image), 0);
    // One thread: the camera's linear output turned by a quarter at full
    // size; the other: the product look into sRGB at half size, and
    // thumbnails.
    const ImageProcessParam linear = LinearParams(image.Get(), 90.0f);
    ImageProcessParam look = LinearParams(image.Get(), 0.0f);
    look.colorMode = ImageProcessParam::ColorModeColor;
    look.workingSpaceName = StaticProfileTable::Description(StaticProfileTable::kSRGB);
    look.exposureCompensation = 1.0f;
    look.lighting = ImageProcessParam::LightingTungsten;
    look.balanceType = ImageProcessParam::BalanceTungsten;
    const Picture first = RenderThroughCore(image, linear, 1, 16);
    const Picture second = RenderThroughCore(image, look, 2, 8);
    const Picture thumbnail = ThumbnailThroughCore(image, look, 8);

    constexpr int kRounds = 1000;
    std::atomic<int> wrong{0}, failed{0};
    auto run = [&](const std::function<void()>& round) {
        ColorEngine::Instance(0, 1)->InitThread();
        for (int i = 0; i < kRounds; ++i) {
            if (CodeOf(round) != 0) ++failed;
        }
        ColorEngine::Instance(0, 1)->TermThread();
    };
    std::thread a([&] {
        run([&] {
            if (RenderThroughCore(image, linear, 1, 16).data != first.data) ++wrong;
        });
    });
    std::thread b([&] {
        run([&] {
            if (RenderThroughCore(image, look, 2, 8).data != second.data) ++wrong;
            for (int i = 0; i < 4; ++i)
                if (ThumbnailThroughCore(image, look, 8).data != thumbnail.data) ++wrong;
        });
    });
    a.join();
    b.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(image->IsClosable());
    EXPECT_FALSE(image->IsRendering());
}

} // namespace

namespace {

// What two threads may do between the core's sending of a strip's
// parameters and the strip itself, done on one thread: another set sent
// (by a thumbnail) in between. The strip still renders with its own.
TEST(ZynImageThreadTest, AStripRendersWithItsOwnParametersWhateverWasSentBetween) {
    lumora::test::TempFolder files;
    KindsScope scope;
    ImageRef image;
    ZynImage* zyn = OpenSmallRaw(files, image);
    ASSERT_NE(zyn, nullptr);
    ImageProcessParam own = LinearParams(zyn);
    ImageProcessParam other = own;
    other.exposureCompensation = 1.5f;
    other.lighting = ImageProcessParam::LightingFlash;
    other.balanceType = ImageProcessParam::BalanceFlash;
    std::vector<uint16_t> expected(kStripColumns * kStripRows * 3), got(kStripColumns * kStripRows * 3);
    auto strip = [&](std::vector<uint16_t>& into) {
        VrelSharpenPlanes planes = StripPlanes(into);
        zyn->GetImageRectangleFromCameraSDK(0, own, FilterRect{0, 0, 48, 64}, 0.0f, planes, 1, 1, nullptr);
    };
    zyn->SetParmsInImageForLinearRendering(own);
    strip(expected);
    zyn->SetParmsInImageForLinearRendering(own);
    zyn->SetProcessParamsInImageExceptWindow(other);
    strip(got);
    EXPECT_TRUE(got == expected);
    // And the other set renders differently, or the check would prove nothing.
    std::vector<uint16_t> different(kStripColumns * kStripRows * 3);
    zyn->SetParmsInImageForLinearRendering(other);
    VrelSharpenPlanes planes = StripPlanes(different);
    zyn->GetImageRectangleFromCameraSDK(0, other, FilterRect{0, 0, 48, 64}, 0.0f, planes, 1, 1, nullptr);
    EXPECT_FALSE(different == expected);
}

// Stops a strip at its first report from inside the interface (its first
// report comes before) until the test lets it go: a strip whose file
// stopped answering holds the image there as long.
class HeldProgress : public ProgressCB {
public:
    bool Progress(int) override {
        if (reports_.fetch_add(1) >= 1) gate_.Hold();
        return true;
    }
    bool Entered() { return gate_.Entered(); }
    void Release() { gate_.Release(); }

private:
    std::atomic<int> reports_{0};
    lumora::test::HeldGate gate_;
};

// The image's sizes, which the window's thread asks at every move of the
// pointer over its slide and for the Image Info bar, are read while another
// thread's strip is held inside the interface.
TEST(ZynImageThreadTest, TheSizesAreReadWhileAStripIsHeldInTheInterface) {
    lumora::test::TempFolder files;
    KindsScope scope;
    ImageRef image;
    ZynImage* zyn = OpenSmallRaw(files, image);
    ASSERT_NE(zyn, nullptr);
    const NbRect native = zyn->GetNativeImageRect(), thumbnail = zyn->GetNativeThumbnailRect(),
                 turned = zyn->GetImageRect();
    ImageProcessParam params = LinearParams(zyn);
    std::vector<uint16_t> pixels(kStripColumns * kStripRows * 3);
    VrelSharpenPlanes planes = StripPlanes(pixels);
    HeldProgress held;
    std::thread strip([&] {
        ColorEngine::Instance(0, 1)->InitThread();
        zyn->SetParmsInImageForLinearRendering(params);
        CodeOf([&] {
            zyn->GetImageRectangleFromCameraSDK(0, params, FilterRect{0, 0, 48, 64}, 0.0f, planes, 1, 1, &held);
        });
        ColorEngine::Instance(0, 1)->TermThread();
    });
    const bool entered = lumora::test::WaitUntil([&] { return held.Entered(); });
    std::atomic<bool> read{false};
    NbRect seen, seenThumbnail, seenTurned;
    std::thread asker([&] {
        seen = zyn->GetNativeImageRect();
        seenThumbnail = zyn->GetNativeThumbnailRect();
        seenTurned = zyn->GetImageRect();
        read = true;
    });
    const bool answered = entered && lumora::test::WaitUntil([&] { return read.load(); }, std::chrono::seconds(5));
    held.Release();
    strip.join();
    asker.join();
    ASSERT_TRUE(entered) << "the strip made no report from inside the interface";
    EXPECT_TRUE(answered) << "the sizes waited for the strip held in the interface";
    EXPECT_EQ(seen, native);
    EXPECT_EQ(seenThumbnail, thumbnail);
    EXPECT_EQ(seenTurned, turned);
}

} // namespace

namespace {

// Each write of the older raw kind into its own file, started while another
// thread's render of the image is held between two strips: the tag, the
// IPTC record and the settings alone, and a write the file has no place for,
// whose put-back closes the image. The write waits for the render's end;
// both strips are the picture the image gives alone, and the write does
// what it does without a render.
TEST(ZynImageThreadTest, AWriteIntoTheFileWaitsForARenderUnderWayOnAnotherThread) {
    struct Case {
        const char* name;
        bool iptcEntry; // the file has a place for a record
        std::function<void(ZynImage&)> write;
        int code;
    };
    IPTCNAARecord2 record;
    record.Reset();
    const char caption[] = "Harbour at dawn";
    ASSERT_TRUE(
        record.AddDataset(IPTCNAARecord2::kObjectName, reinterpret_cast<const uint8_t*>(caption), sizeof caption - 1));
    const Case cases[] = {
        {"tag", true,
         [](ZynImage& zyn) {
             zyn.SetTagged(!zyn.IsTagged());
             zyn.WriteAllMetaDataToFile();
         },
         0},
        {"IPTC record", true,
         [&](ZynImage& zyn) {
             zyn.SetIPTCRecord(record);
             zyn.WriteAllMetaDataToFile();
         },
         0},
        {"settings", true,
         [](ZynImage& zyn) {
             ImageProcessParam p = *zyn.GetProcessParams();
             p.exposureCompensation += 1.0f;
             zyn.SetProcessParams(p);
             zyn.WriteProcessParamsToFile();
         },
         0},
        {"a write put back", false,
         [&](ZynImage& zyn) {
             ImageProcessParam p = *zyn.GetProcessParams();
             p.exposureCompensation += 1.0f;
             zyn.SetProcessParams(p);
             zyn.SetIPTCRecord(record);
             zyn.WriteAllMetaDataToFile();
         },
         NbErrNoPlaceInFile},
    };
    lumora::test::TempFolder files;
    KindsScope scope;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZyrSampleOptions o = FixtureOptions(Fixture::Family1Ljpeg);
        o.iptc = c.iptcEntry;
        ImageRef image = OpenFile(WriteRaw(files, std::string(c.name) + ".ZYR", o));
        ZynImage* zyn = Zyn(image);
        ASSERT_TRUE(zyn);
        const ImageProcessParam params = LinearParams(zyn);
        const Picture alone = RenderThroughCore(image, params, 1, 16);
        std::atomic<int> wrong{0};
        const kindstest::BesideRender outcome = kindstest::WriteBesideRender(
            *zyn,
            [&] {
                ColorEngine::Instance(0, 1)->InitThread();
                if (RenderThroughCore(image, params, 1, 16).data != alone.data) ++wrong;
                ColorEngine::Instance(0, 1)->TermThread();
            },
            [&] { c.write(*zyn); });
        ASSERT_TRUE(outcome.held);
        EXPECT_FALSE(outcome.writtenWhileHeld) << "written between the render's strips";
        EXPECT_EQ(outcome.renderCode, 0);
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(outcome.writeCode, c.code);
    }
}

} // namespace
