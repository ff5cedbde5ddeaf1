// Rendering the older raw files through the camera interface: strips through
// the core equal the interface's own rendering at every scale and rotation,
// gray strips arrive as three equal channels, the interface is left as a
// strip leaves it, the failures of strips and thumbnails are the caller's to
// see, and the colour transforms of the pixels.
#include "ZynTestSupport.h"

#include "BlockOMemoryPool.h"
#include "ColorServices.h"
#include "HeldLocks.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "NbErrorCodes.h"
#include "ProgressCB.h"
#include "RenderBuffer.h"
#include "StaticProfileTable.h"
#include "YlmErrp.h"
#include "ZynImage.h"
#include "ZyrCameraFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace NimbalCore;
using namespace zyntest;
using factorytest::KindsScope;

class Refuse : public ProgressCB {
public:
    bool Progress(int) override {
        ++calls;
        return false;
    }
    int calls = 0;
};

// One strip through the kind's own operation, as the core asks for it:
// {top, left, bottom, right} with exclusive ends, into 16-bit RGB.
Picture Strip(ZynImage* zyn, const ImageProcessParam& params, FilterRect rect, float angle, int scale,
              ProgressCB* progress = nullptr) {
    Picture p;
    p.width = rect.right - rect.left;
    p.height = rect.bottom - rect.top;
    p.channels = 3;
    p.bytes = 2;
    p.data.assign(size_t(p.width) * size_t(p.height) * 6, 0);
    VrelSharpenPlanes planes{};
    planes.channels = 3;
    planes.bitsPerSample = 16;
    planes.pixelStride = 6;
    planes.rowStride = p.width * 6;
    planes.rows = p.height;
    planes.columns = p.width;
    planes.plane[0] = p.data.data();
    planes.plane[1] = p.data.data() + 2;
    planes.plane[2] = p.data.data() + 4;
    ImageProcessParam sent = params;
    zyn->SetParmsInImageForLinearRendering(sent);
    zyn->GetImageRectangleFromCameraSDK(0, params, rect, angle, planes, 1, scale, progress);
    return p;
}

struct InterfaceState {
    uint32_t type = 0;
    float rotation = -1;
    int16_t subsample = 0;
    SdkRect window{0, 0, 0, 0};
};

InterfaceState StateOf(ZynImage* zyn) {
    ImageInfoRecord info = zyn->GetInfoRecord();
    InterfaceState s;
    EXPECT_EQ(VqGetImageType(&info, &s.type), 0u);
    EXPECT_EQ(VqGetRotateType(&info, &s.rotation), 0u);
    EXPECT_EQ(VqGetSubSample(&info, &s.subsample), 0u);
    EXPECT_EQ(VqGetOutputWindow(&info, &s.window), 0u);
    return s;
}

bool SameWindow(const SdkRect& a, const SdkRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The picture turned by half a turn.
Picture Turned180(Picture p) {
    const size_t pixel = size_t(p.channels) * size_t(p.bytes), n = p.data.size() / pixel;
    std::vector<uint8_t> out(p.data.size());
    for (size_t i = 0; i < n; ++i) std::memcpy(&out[(n - 1 - i) * pixel], &p.data[i * pixel], pixel);
    p.data = std::move(out);
    return p;
}

// Renders through the core equal the interface's own. Where the core cuts
// the image into strips across its rows, each strip is the interface's
// rendering of that window: the interface renders a window's first and last
// rows from the rows beyond them a little differently from the same rows
// inside a larger window, so the comparison is with the windows the core
// asked for.
TEST(ZynImageRenderTest, RendersEqualTheInterfacesAtEveryScaleAndRotation) {
    for (Fixture kind : {Fixture::Family1, Fixture::Family1Ljpeg, Fixture::Family3, Fixture::Family3Ljpeg}) {
        SCOPED_TRACE(int(kind));
        lumora::test::TempFolder files;
        const std::string path = WriteFixture(files, "IMG.ZYR", kind);
        KindsScope scope;
        std::map<std::pair<int, int>, Picture> expected;
        for (int scale : {1, 2, 4})
            for (int rotation : {0, 90, 180, 270})
                expected[{scale, rotation}] =
                    RenderThroughInterface(path, VQ_TYPE_CAMERA_RGB16, scale, float(rotation));
        // At full size the core renders the 96 rows as two strips of 48.
        const SdkRect upperWindow{0, 0, 128, 48}, lowerWindow{0, 48, 128, 48};
        Picture strips = RenderThroughInterface(path, VQ_TYPE_CAMERA_RGB16, 1, 0.0f, &upperWindow);
        const Picture lower = RenderThroughInterface(path, VQ_TYPE_CAMERA_RGB16, 1, 0.0f, &lowerWindow);
        ASSERT_EQ(strips.status | lower.status, 0u);
        strips.data.insert(strips.data.end(), lower.data.begin(), lower.data.end());
        strips.height += lower.height;
        expected[{1, 0}] = strips;
        expected[{1, 180}] = Turned180(strips);

        ImageRef image;
        ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
        ASSERT_NE(Zyn(image), nullptr);
        for (int scale : {1, 2, 4}) {
            for (int rotation : {0, 90, 180, 270}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << " rotation " << rotation);
                const Picture& want = expected[{scale, rotation}];
                ASSERT_EQ(want.status, 0u);
                const Picture got = RenderThroughCore(image, LinearParams(image.Get(), float(rotation)), scale, 16);
                EXPECT_EQ(got.width, want.width);
                EXPECT_EQ(got.height, want.height);
                EXPECT_TRUE(got.data == want.data);
            }
        }
    }
}

TEST(ZynImageRenderTest, EachStripIsTheInterfacesRenderingOfItsWindow) {
    lumora::test::TempFolder files;
    const std::string path = WriteFixture(files, "IMG.ZYR", Fixture::Family1Ljpeg);
    KindsScope scope;
    // {top, left, bottom, right} of the core's strip, the scale, and the
    // interface's window (in the image's own pixels) it stands for.
    const struct {
        FilterRect strip;
        int scale;
        SdkRect window;
    } cases[] = {
        {{0, 0, 96, 128}, 1, {0, 0, 128, 96}},
        {{16, 8, 40, 72}, 1, {8, 16, 64, 24}},
        // Rows 12 to 23 of the half-size image are rows 24 to 47 of the
        // image, and its columns 8 to 55 the image's 16 to 111.
        {{12, 8, 24, 56}, 2, {16, 24, 96, 24}},
        {{4, 4, 20, 28}, 4, {16, 16, 96, 64}},
    };
    std::vector<Picture> expected;
    for (const auto& c : cases)
        expected.push_back(RenderThroughInterface(path, VQ_TYPE_CAMERA_RGB16, c.scale, 0.0f, &c.window));
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(expected[i].status, 0u);
        for (float angle : {0.0f, 90.0f}) {
            const Picture got = Strip(Zyn(image), LinearParams(image.Get()), cases[i].strip, angle, cases[i].scale);
            EXPECT_TRUE(got.data == expected[i].data);
        }
    }
}

// The samples of a 16-bit portable any-map vqclient wrote, in host order;
// an empty picture when it is not one.
Picture ReadAnyMap16(const std::string& path) {
    Picture p;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    in.get();
    if (!in || (magic != "P6" && magic != "P5") || maxval != 65535 || p.width <= 0 || p.height <= 0) return Picture();
    p.channels = magic == "P6" ? 3 : 1;
    p.bytes = 2;
    std::vector<uint8_t> big(size_t(p.width) * size_t(p.height) * size_t(p.channels) * 2);
    if (!in.read(reinterpret_cast<char*>(big.data()), std::streamsize(big.size())) || in.peek() != EOF)
        return Picture();
    p.data.resize(big.size());
    for (size_t i = 0; i < big.size(); i += 2) {
        const uint16_t v = uint16_t(big[i] << 8 | big[i + 1]);
        std::memcpy(&p.data[i], &v, 2);
    }
    return p;
}

// A strip with the camera's linear output is, byte for byte, what the
// camera interface's own client renders of the same file at the same output
// type, window and subsampling. The client takes its pixels through a
// buffer of 64 rows, and the interface renders the rows at the seams of its
// buffers differently, so the windows here are at most 64 rows high.
TEST(ZynImageRenderTest, LinearStripsEqualVqclientsRendering) {
    lumora::test::TempFolder files;
    const std::string path = WriteFixture(files, "IMG.ZYR", Fixture::Family1Ljpeg);
    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
    const struct {
        FilterRect strip;
        int scale;
        const char* window;
    } cases[] = {
        {{0, 0, 64, 128}, 1, "0,0,128,64"},  {{32, 0, 96, 128}, 1, "0,32,128,64"}, {{16, 8, 40, 72}, 1, "8,16,64,24"},
        {{12, 8, 24, 56}, 2, "16,24,96,24"}, {{0, 0, 48, 64}, 2, "0,0,128,96"},    {{4, 4, 20, 28}, 4, "16,16,96,64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const std::string out = (files.path() / "vq.ppm").string();
        const std::string command = std::string(ZYN_VQCLIENT) + " --render '" + out + "' --type " +
                                    std::to_string(VQ_TYPE_CAMERA_RGB16) + " --subsample " + std::to_string(c.scale) +
                                    " --window " + c.window + " '" + path + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Picture want = ReadAnyMap16(out);
        const Picture got = Strip(Zyn(image), LinearParams(image.Get()), c.strip, 0.0f, c.scale);
        ASSERT_EQ(want.channels, 3);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_TRUE(got.data == want.data);
    }
}

TEST(ZynImageRenderTest, GrayStripsArriveAsThreeEqualChannels) {
    for (Fixture kind : {Fixture::Mono, Fixture::MonoLjpeg}) {
        lumora::test::TempFolder files;
        const std::string path = WriteFixture(files, "MONO.ZYR", kind);
        KindsScope scope;
        const Picture gray = RenderThroughInterface(path, VQ_TYPE_GRAY16);
        ASSERT_EQ(gray.status, 0u);
        ImageRef image;
        ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
        ZynImage* zyn = Zyn(image);
        ImageProcessParam params = LinearParams(zyn);
        params.colorMode = ImageProcessParam::ColorModeGrayscale;
        const Picture strip = Strip(zyn, params, FilterRect{0, 0, gray.height, gray.width}, 0.0f, 1);
        ASSERT_EQ(strip.data.size(), gray.data.size() * 3);
        bool equal = true;
        for (size_t i = 0; i < gray.data.size() / 2; ++i)
            for (int c = 0; c < 3; ++c)
                equal = equal && std::memcmp(&strip.data[i * 6 + size_t(c) * 2], &gray.data[i * 2], 2) == 0;
        EXPECT_TRUE(equal);
        // And through the core into a gray buffer, the interface's samples.
        const Picture core = RenderThroughCore(image, params, 1, 16, true);
        EXPECT_TRUE(core.data == gray.data);
    }
}

// Camera JPEG and RGB TIFF files come out of the interface at 8 bits a
// sample only: the core's 16-bit strips of them are the interface's 8-bit
// samples widened (v * 257, so that 8-bit output gives them back), colour
// and grey, whole at both sizes and turned, and in a strip whose window the
// interface cannot take as it is.
TEST(ZynImageRenderTest, EightBitOnlyFilesRenderAsTheInterfacesSamplesWidened) {
    auto widened = [](const Picture& eight) {
        std::vector<uint8_t> wide(eight.data.size() * 2);
        for (size_t i = 0; i < eight.data.size(); ++i) {
            const auto v = uint16_t(eight.data[i] * 257);
            std::memcpy(&wide[2 * i], &v, 2);
        }
        return wide;
    };
    const struct { bool rgbTiff, colour; } kinds[] = {{false, true}, {true, true}, {true, false}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(testing::Message() << "RGB TIFF " << kind.rgbTiff << " colour " << kind.colour);
        lumora::test::TempFolder files;
        ZyrCameraFileOptions o;
        o.rgbTiff = kind.rgbTiff;
        o.colour = kind.colour;
        o.width = kind.rgbTiff ? 520 : 64;
        o.height = 48;
        o.settingsData = true;
        o.tagWord = 1;
        const std::vector<uint8_t> bytes = ZyrCameraFile::Make(o);
        const std::string path = files.write("CAM.ZYR", std::string(bytes.begin(), bytes.end()));
        const uint32_t type = kind.colour ? VQ_TYPE_RGB8 : VQ_TYPE_GRAY8;
        KindsScope scope;
        ImageRef image;
        ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
        ASSERT_NE(Zyn(image), nullptr);
        ASSERT_FALSE(image->Supports16BitOutput());
        for (int scale : {1, 2})
            for (float rotation : {0.0f, 90.0f}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << " rotation " << rotation);
                const Picture want = RenderThroughInterface(path, type, scale, rotation);
                ASSERT_EQ(want.status, 0u);
                ImageProcessParam params = LinearParams(image.Get(), rotation);
                params.colorMode =
                    kind.colour ? ImageProcessParam::ColorModeColor : ImageProcessParam::ColorModeGrayscale;
                Picture got;
                ASSERT_EQ(CodeOf([&] { got = RenderThroughCore(image, params, scale, 16, !kind.colour); }), 0);
                EXPECT_EQ(got.width, want.width);
                EXPECT_EQ(got.height, want.height);
                EXPECT_TRUE(got.data == widened(want)) << "the samples differ";
            }
        // Rows 3 to 20 and columns 5 to 36: a window the interface takes
        // only as a larger one, rendered aside; its pixels are the whole
        // picture's there.
        const Picture whole = RenderThroughInterface(path, type);
        ASSERT_EQ(whole.status, 0u);
        ImageProcessParam params = LinearParams(image.Get());
        params.colorMode = kind.colour ? ImageProcessParam::ColorModeColor : ImageProcessParam::ColorModeGrayscale;
        Picture strip;
        ASSERT_EQ(CodeOf([&] { strip = Strip(Zyn(image), params, FilterRect{3, 5, 21, 37}, 0.0f, 1); }), 0);
        const std::vector<uint8_t> wide = widened(whole);
        const size_t channels = kind.colour ? 3 : 1;
        std::vector<uint8_t> expected;
        for (size_t y = 3; y < 21; ++y)
            for (size_t x = 5; x < 37; ++x)
                for (size_t c = 0; c < 3; ++c) {
                    const size_t at = ((y * size_t(whole.width) + x) * channels + (kind.colour ? c : 0)) * 2;
                    expected.insert(expected.end(), wide.begin() + long(at), wide.begin() + long(at) + 2);
                }
        EXPECT_TRUE(strip.data == expected) << "the strip's samples differ";
    }
}

TEST(ZynImageRenderTest, AStripLeavesTheInterfaceAtItsAngleWithTheWindowItHad) {
    lumora::test::TempFolder files;
    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(WriteFixture(files, "IMG.ZYR", Fixture::Family1)), image), 0);
    ZynImage* zyn = Zyn(image);
    const InterfaceState before = StateOf(zyn);
    ASSERT_EQ(before.rotation, 0.0f);
    Strip(zyn, LinearParams(zyn), FilterRect{0, 0, 48, 64}, 90.0f, 2);
    const InterfaceState after = StateOf(zyn);
    EXPECT_EQ(after.rotation, 90.0f) << "the strip's angle";
    // The whole image, now counted in the turned image's coordinates.
    EXPECT_TRUE(
        SameWindow(after.window, SdkRect{before.window.x, before.window.y, before.window.height, before.window.width}));
    EXPECT_EQ(after.type, uint32_t(VQ_TYPE_RGB8));
}

TEST(ZynImageRenderTest, ACallbackThatRefusesAtOnceChangesNoSetting) {
    lumora::test::TempFolder files;
    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(WriteFixture(files, "IMG.ZYR", Fixture::Family1)), image), 0);
    ZynImage* zyn = Zyn(image);
    zyn->SetRotation(180.0f);
    zyn->SetOutputWindow(NbRect(8, 4, 71, 51));
    const InterfaceState before = StateOf(zyn);
    Refuse refuse;
    ImageProcessParam params = LinearParams(zyn);
    VrelSharpenPlanes planes{};
    std::vector<uint8_t> pixels(64 * 48 * 6, 0xAB);
    planes.channels = 3, planes.bitsPerSample = 16, planes.pixelStride = 6, planes.rowStride = 64 * 6;
    planes.rows = 48, planes.columns = 64, planes.plane[0] = pixels.data();
    EXPECT_EQ(CodeOf([&] {
                  zyn->GetImageRectangleFromCameraSDK(0, params, FilterRect{0, 0, 48, 64}, 0.0f, planes, 1, 1, &refuse);
              }),
              NbErrRenderCancelled);
    EXPECT_EQ(refuse.calls, 1);
    const InterfaceState after = StateOf(zyn);
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.rotation, 180.0f);
    EXPECT_EQ(after.subsample, before.subsample);
    EXPECT_TRUE(SameWindow(after.window, before.window));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0xAB; }));

    // A refusal inside the interface's rendering: 1711, with the interface
    // put back all the same.
    class RefuseLater : public ProgressCB {
    public:
        bool Progress(int) override { return ++calls < 2; }
        int calls = 0;
    } later;
    EXPECT_EQ(
        CodeOf([&] {
            zyn->GetImageRectangleFromCameraSDK(0, params, FilterRect{0, 0, 48, 64}, 270.0f, planes, 1, 1, &later);
        }),
        NbErrRenderCancelled);
    EXPECT_EQ(StateOf(zyn).rotation, 270.0f);
}

// The core cuts an export into strips of any row count (749 rows of a
// 2996-row picture), the interface takes only even windows of eight pixels
// a side or more: such a strip is the matching part of the even window
// around it, and one at the image's edge is taken from a window moved back
// inside the image.
TEST(ZynImageRenderTest, StripsOfOddRowsAndColumnsAreCutFromTheEvenWindowAroundThem) {
    lumora::test::TempFolder files;
    const std::string path = WriteFixture(files, "IMG.ZYR", Fixture::Family1);
    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
    ZynImage* zyn = Zyn(image);
    struct Case {
        FilterRect strip; // top, left, bottom, right; ends exclusive
        SdkRect around;   // x, y, width, height
    };
    const Case cases[] = {
        {FilterRect{5, 3, 17, 41}, SdkRect{2, 4, 40, 14}},
        {FilterRect{93, 0, 96, 128}, SdkRect{0, 88, 128, 8}},
        {FilterRect{0, 127, 96, 128}, SdkRect{120, 0, 8, 96}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "strip from row " << c.strip.top << " column " << c.strip.left);
        const Picture got = Strip(zyn, LinearParams(zyn), c.strip, 0.0f, 1);
        const Picture around = RenderThroughInterface(path, VQ_TYPE_CAMERA_RGB16, 1, 0.0f, &c.around);
        ASSERT_EQ(around.status, 0u);
        ASSERT_EQ(around.width, c.around.width);
        const size_t pixel = 6, rowBytes = size_t(got.width) * pixel;
        for (int r = 0; r < got.height; ++r) {
            const size_t from =
                (size_t(r + c.strip.top - c.around.y) * size_t(around.width) + size_t(c.strip.left - c.around.x)) *
                pixel;
            ASSERT_EQ(std::memcmp(&got.data[size_t(r) * rowBytes], &around.data[from], rowBytes), 0) << "row " << r;
        }
    }
}

TEST(ZynImageRenderTest, WindowsTooSmallToSendAreNotSent) {
    lumora::test::TempFolder files;
    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(WriteFixture(files, "IMG.ZYR", Fixture::Family1)), image), 0);
    ZynImage* zyn = Zyn(image);
    zyn->SetOutputWindow(NbRect(8, 4, 71, 51));
    zyn->SetOutputWindow(NbRect(10, 10, 10, 10));
    NbRect window;
    zyn->GetOutputWindow(window);
    EXPECT_EQ(window, NbRect(8, 4, 71, 51)) << "a 1 x 1 window is not sent";
    // A window the interface refuses (odd), and one beyond its 16-bit fields.
    EXPECT_EQ(CodeOf([&] { zyn->SetOutputWindow(NbRect(1, 0, 20, 20)); }), NbErrCameraSettingRefused);
    EXPECT_EQ(CodeOf([&] { zyn->SetOutputWindow(NbRect(0, 0, 70000, 20)); }), NbErrCameraSettingRefused);
}

// Also for a picture taller than wide, whose thumbnail is too.
TEST(ZynImageRenderTest, ThumbnailsEqualTheInterfacesAndRefuseArraysTheyCannotFill) {
    lumora::test::TempFolder files;
    ZyrSampleOptions tall = FixtureOptions(Fixture::Family1, 100, 132);
    tall.thumbWidth = 24;
    tall.thumbHeight = 32;
    const std::string path = WriteFixture(files, "IMG.ZYR", Fixture::Family1);
    KindsScope scope;
    for (const std::string& file : {path, WriteRaw(files, "TALL.ZYR", tall)}) {
        SCOPED_TRACE(file);
        std::map<int, Picture> expected;
        for (int rotation : {0, 90, 180, 270})
            expected[rotation] = ThumbnailThroughInterface(file, VQ_TYPE_CAMERA_RGB8, float(rotation));
        ImageRef image;
        ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(file), image), 0);
        ZynImage* zyn = Zyn(image);
        for (int rotation : {0, 90, 180, 270}) {
            SCOPED_TRACE(rotation);
            ASSERT_EQ(expected[rotation].status, 0u);
            const Picture got = ThumbnailThroughCore(image, LinearParams(zyn, float(rotation)), 8);
            EXPECT_EQ(got.width, expected[rotation].width);
            EXPECT_EQ(got.height, expected[rotation].height);
            EXPECT_TRUE(got.data == expected[rotation].data);
            EXPECT_EQ(StateOf(zyn).rotation, 0.0f) << "the image's own rotation again";
        }
    }

    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
    ZynImage* zyn = Zyn(image);
    std::map<int, Picture> expected;
    expected[0] = ThumbnailThroughInterface(path, VQ_TYPE_CAMERA_RGB8, 0.0f);

    // Too small by one byte, and not allocated: 1708, the array untouched.
    const Picture whole = expected[0];
    RenderBuffer small;
    small.SetPixelType(PixelArray::RGB);
    small.SetBytesPerSample(1);
    small.SetBounds(NbRect(0, 0, whole.width - 1, whole.height - 1));
    small.SetRowBytes(whole.width * 3);
    small.Create(whole.data.size() - 1);
    std::memset(small.GetData(), 0x5A, whole.data.size() - 1);
    ImageProcessParam params = LinearParams(zyn);
    EXPECT_EQ(CodeOf([&] { zyn->RenderThumbnail(params, small); }), NbErrThumbnailRenderFailed);
    const auto* bytes = static_cast<const uint8_t*>(small.GetData());
    EXPECT_TRUE(std::all_of(bytes, bytes + whole.data.size() - 1, [](uint8_t b) { return b == 0x5A; }));
    RenderBuffer none;
    none.SetPixelType(PixelArray::RGB);
    none.SetBytesPerSample(1);
    none.SetBounds(small.GetBounds());
    none.SetRowBytes(whole.width * 3);
    EXPECT_EQ(CodeOf([&] { zyn->RenderThumbnail(params, none); }), NbErrThumbnailRenderFailed);
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_EQ(StateOf(zyn).type, uint32_t(VQ_TYPE_RGB8)) << "the type a failed thumbnail set is taken back";
    // Rows padded by more than the interface's one-byte pad count: the pad
    // would be cut short and the rows land in the wrong places. 1704, the
    // array untouched.
    RenderBuffer wide;
    wide.SetPixelType(PixelArray::RGB);
    wide.SetBytesPerSample(1);
    wide.SetBounds(small.GetBounds());
    wide.SetRowBytes(whole.width * 3 + 256);
    const size_t wideBytes = size_t(whole.width * 3 + 256) * size_t(whole.height);
    wide.Create(wideBytes);
    std::memset(wide.GetData(), 0x5A, wideBytes);
    EXPECT_EQ(CodeOf([&] { zyn->RenderThumbnail(params, wide); }), NbErrSetPadFailed);
    const auto* wideData = static_cast<const uint8_t*>(wide.GetData());
    EXPECT_TRUE(std::all_of(wideData, wideData + wideBytes, [](uint8_t b) { return b == 0x5A; }));
    // A rotation that is not a quarter turn is said, not silently skipped.
    params.rotation = 45.0f;
    EXPECT_EQ(CodeOf([&] { zyn->RenderThumbnail(params, small); }), NbErrBadRotation);
    EXPECT_FALSE(zyn->IsRendering());
    EXPECT_TRUE(zyn->IsClosable());
}

namespace {

// The arrays the thumbnail tests render into: a colour file into a slide's RGB
// array, a grey file into a grey one and (the grey road) into an RGB one.
struct ThumbnailCase {
    const char* what;
    Fixture kind;
    bool grayArray;
};
const ThumbnailCase kThumbnailCases[] = {
    {"colour file", Fixture::Family1, false},
    {"grey file, grey array", Fixture::Mono, true},
    {"grey file, RGB array", Fixture::Mono, false},
};

// The thumbnail rendered into a w x h array of one byte per sample, once
// filled with 0x00 and once with 0xFF beforehand: the two arrays' bytes, and
// the code the first render that failed answered.
struct FilledRenders {
    int code = 0;
    std::vector<uint8_t> got[2];
};
FilledRenders RenderIntoFilledArrays(ZynImage* zyn, const ImageProcessParam& params, int w, int h, bool gray) {
    FilledRenders r;
    const int channels = gray ? 1 : 3;
    const size_t bytes = size_t(w) * size_t(h) * size_t(channels);
    for (int fill : {0x00, 0xFF}) {
        RenderBuffer array;
        array.SetPixelType(gray ? PixelArray::Gray : PixelArray::RGB);
        array.SetBytesPerSample(1);
        array.SetBounds(NbRect(0, 0, w - 1, h - 1));
        array.SetRowBytes(w * channels);
        array.Create(bytes);
        std::memset(array.GetData(), fill, bytes);
        if ((r.code = CodeOf([&] { zyn->RenderThumbnail(params, array); })) != 0) return r;
        const auto* data = static_cast<const uint8_t*>(array.GetData());
        r.got[fill ? 1 : 0].assign(data, data + bytes);
    }
    return r;
}

} // namespace

// The thumbnail is the picture the file stores, at its own size, and every
// pixel of the array that size asks for is written: an array filled with 0x00
// and one filled with 0xFF come back equal. A grey file's thumbnail reaches an
// RGB array (a slide's) as three equal channels of its grey thumbnail.
TEST(ZynImageRenderTest, ThumbnailsAreTheStoredPictureWithEveryPixelWritten) {
    lumora::test::TempFolder files;
    KindsScope scope;
    for (const ThumbnailCase& c : kThumbnailCases) {
        SCOPED_TRACE(c.what);
        ZyrSampleOptions o = FixtureOptions(c.kind, 320, 240);
        o.thumbWidth = 40;
        o.thumbHeight = 30;
        const std::string path = WriteRaw(files, std::string(c.what) + ".ZYR", o);
        ImageRef image;
        ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
        ZynImage* zyn = Zyn(image);
        EXPECT_EQ(image->GetNativeThumbnailRect(), NbRect(0, 0, 39, 29));
        EXPECT_EQ(image->GetThumbnailRect(), NbRect(0, 0, 39, 29));
        for (int rotation : {0, 90}) {
            SCOPED_TRACE(rotation);
            ImageProcessParam params = *image->GetProcessParams();
            params.rotation = float(rotation);
            const int w = rotation == 90 ? 30 : 40, h = rotation == 90 ? 40 : 30;
            const FilledRenders r = RenderIntoFilledArrays(zyn, params, w, h, c.grayArray);
            ASSERT_EQ(r.code, 0);
            const std::vector<uint8_t>* got = r.got;
            EXPECT_TRUE(got[0] == got[1]) << "a pixel of the array was left as it was";
            const uint8_t brightest = *std::max_element(got[0].begin(), got[0].end());
            EXPECT_GT(brightest, 0) << "the stored picture, not black";
            if (c.kind == Fixture::Mono && !c.grayArray) {
                const Picture gray = ThumbnailThroughCore(image, params, 8, true);
                ASSERT_EQ(gray.data.size() * 3, got[0].size());
                for (size_t i = 0; i < gray.data.size(); ++i)
                    ASSERT_TRUE(got[0][3 * i] == gray.data[i] && got[0][3 * i + 1] == gray.data[i] &&
                                got[0][3 * i + 2] == gray.data[i])
                        << "pixel " << i;
            }
        }
        EXPECT_FALSE(zyn->IsRendering());
    }
}

// A raw file whose main directory names the sensor (256 x 192) and whose
// thumbnail directory the small picture (160 x 119): a slide's array of the
// record's thumbnail size is filled wholly, the interface's thumbnail centred
// in it and the slide mount's grey around it, as a slide shows a thumbnail
// smaller than itself. The grey road (a grey file into an RGB array) alike.
TEST(ZynImageRenderTest, AThumbnailSmallerThanTheMainPictureIsMountedInTheWholeArray) {
    constexpr int kMainWidth = 256, kMainHeight = 192, kThumbWidth = 160, kThumbHeight = 119;
    constexpr uint8_t kMount = 192;
    lumora::test::TempFolder files;
    KindsScope scope;
    for (const ThumbnailCase& c : kThumbnailCases) {
        SCOPED_TRACE(c.what);
        ZyrSampleOptions o = FixtureOptions(c.kind, kMainWidth, kMainHeight);
        o.thumbWidth = kThumbWidth;
        o.thumbHeight = kThumbHeight;
        const std::string path =
            WriteRaw(files, std::string(c.what) + ".ZYR", o, [](ZyrWriter& w, const ZyrSample::Ifds& d) {
                w.Remove(d.main, 256);
                w.Remove(d.main, 257);
                w.Longs(d.main, 256, {uint32_t(kMainWidth)});
                w.Longs(d.main, 257, {uint32_t(kMainHeight)});
            });
        ImageRef image;
        ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
        ZynImage* zyn = Zyn(image);
        ASSERT_EQ(image->GetNativeThumbnailRect(), NbRect(0, 0, kMainWidth - 1, kMainHeight - 1));
        for (int rotation : {0, 90}) {
            SCOPED_TRACE(rotation);
            const bool turned = rotation == 90;
            // The file's own settings, with the interface's output as it is
            // (no conversion after it).
            ImageProcessParam params = LinearParams(image.Get(), float(rotation));
            params.colorMode = ImageProcessParam::ColorModeGrayscale;
            const int w = turned ? kMainHeight : kMainWidth, h = turned ? kMainWidth : kMainHeight;
            const int tw = turned ? kThumbHeight : kThumbWidth, th = turned ? kThumbWidth : kThumbHeight;
            const int channels = c.grayArray ? 1 : 3;
            const FilledRenders r = RenderIntoFilledArrays(zyn, params, w, h, c.grayArray);
            ASSERT_EQ(r.code, 0);
            const std::vector<uint8_t>* got = r.got;
            ASSERT_TRUE(got[0] == got[1]) << "a pixel of the array was left as it was";

            // The interface's thumbnail, at its own size at the start of a
            // record-sized destination.
            const bool grayFile = c.kind == Fixture::Mono;
            const Picture own =
                ThumbnailThroughInterface(path, grayFile ? VQ_TYPE_GRAY8 : VQ_TYPE_RGB8, float(rotation));
            ASSERT_EQ(own.status, 0u);
            const int left = (w - tw) / 2, top = (h - th) / 2;
            size_t wrong = 0, mount = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k < channels; ++k) {
                        const uint8_t v = got[0][(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(k)];
                        const bool inside = x >= left && x < left + tw && y >= top && y < top + th;
                        if (!inside) {
                            mount += v == kMount;
                            continue;
                        }
                        const size_t at = size_t(y - top) * size_t(tw) + size_t(x - left);
                        const uint8_t want = grayFile ? own.data[at] : own.data[at * 3 + size_t(k)];
                        wrong += v != want;
                    }
            EXPECT_EQ(wrong, 0u) << "samples of the centred thumbnail that differ from the interface's";
            EXPECT_EQ(mount, (size_t(w) * size_t(h) - size_t(tw) * size_t(th)) * size_t(channels))
                << "the mount around the thumbnail";
        }
        EXPECT_FALSE(zyn->IsRendering());
    }
}

TEST(ZynImageRenderTest, ACropAtAReducedScaleIsRefusedWithTheArrayUntouched) {
    lumora::test::TempFolder files;
    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(WriteFixture(files, "IMG.ZYR", Fixture::Family1)), image), 0);
    ImageProcessParam params = LinearParams(image.Get());
    params.crop = NbRect(8, 8, 39, 31);
    RenderBuffer buffer;
    buffer.SetPixelType(PixelArray::RGB);
    buffer.SetBytesPerSample(1);
    buffer.SetBounds(NbRect(0, 0, 15, 11));
    buffer.SetRowBytes(16 * 3);
    buffer.Create(16 * 12 * 3);
    std::memset(buffer.GetData(), 0x77, 16 * 12 * 3);
    EXPECT_EQ(CodeOf([&] { image->RenderImage(params, buffer, true, nullptr, 2); }), NbErrNotSupported);
    const auto* bytes = static_cast<const uint8_t*>(buffer.GetData());
    EXPECT_TRUE(std::all_of(bytes, bytes + 16 * 12 * 3, [](uint8_t b) { return b == 0x77; }));
    // The same crop at full scale renders.
    RenderBuffer full;
    full.SetPixelType(PixelArray::RGB);
    full.SetBytesPerSample(1);
    full.SetBounds(NbRect(0, 0, 31, 23));
    full.SetRowBytes(32 * 3);
    ImageRendering rendering(image, params);
    EXPECT_EQ(CodeOf([&] { full.RenderFrom(&rendering, nullptr, 1, 0); }), 0);
}

// The whole picture at full scale, linear, into 16-bit RGB: each step of
// the render told to progress.
void RenderWhole(const ImageRef& image, ZynImage* zyn, ProgressCB* progress) {
    ImageRendering rendering(image, LinearParams(zyn));
    RenderBuffer buffer;
    buffer.SetPixelType(PixelArray::RGB);
    buffer.SetBytesPerSample(2);
    const NbRect native = zyn->GetNativeImageRect();
    buffer.SetBounds(native);
    buffer.SetRowBytes(int32_t(native.Width() * 6));
    buffer.RenderFrom(&rendering, progress, 1, 1);
}

TEST(ZynImageRenderTest, ARenderReportsProgressToItsCallback) {
    lumora::test::TempFolder files;
    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(WriteFixture(files, "IMG.ZYR", Fixture::Family1)), image), 0);
    ZynImage* zyn = Zyn(image);
    EXPECT_TRUE(zyn->ReportRenderProgress(50)) << "no render yet: nothing to refuse";
    class Count : public ProgressCB {
    public:
        bool Progress(int percent) override {
            seen.push_back(percent);
            return true;
        }
        std::vector<int> seen;
    } count;
    RenderWhole(image, zyn, &count);
    ASSERT_FALSE(count.seen.empty());
    EXPECT_EQ(count.seen.back(), 100);
    // The callback belongs to its render: once it returned, the image no
    // longer calls an object its caller may have let go.
    count.seen.clear();
    EXPECT_TRUE(zyn->ReportRenderProgress(42));
    EXPECT_TRUE(count.seen.empty());
}

} // namespace

namespace {

// Which transform a parameter set gets, by look kind, transform kind, output
// mode and working space: the colour engine hands equal chains the same
// cached transform, so each is compared with the chain it must be.
TEST(ZynImageColourTest, TransformsFollowTheLookKindAndTheOutput) {
    lumora::test::TempFolder files;
    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(WriteFixture(files, "IMG.ZYR", Fixture::Family1)), image), 0);
    ColorServices* services = ColorServices::Get();
    ASSERT_NE(services, nullptr);
    const std::string source = StaticProfileTable::Description(StaticProfileTable::kZynRGB);
    const std::string lab = StaticProfileTable::Description(StaticProfileTable::kLab);
    const std::string display = StaticProfileTable::DisplayDescription();
    const std::string srgb = StaticProfileTable::Description(StaticProfileTable::kSRGB);
    auto chain = [&](const std::string& from, const std::string& to) {
        return services->GetTransform({{from, 1, {}}, {to, 2, {}}}, 1).Get();
    };
    struct Row {
        const char* what;
        ImageProcessParam::ImageColorMode colorMode;
        ImageProcessParam::OutputSpaceMode outputMode;
        std::string space;
        int kind;
        ColorTransform* expected;
    };
    const Row rows[] = {
        {"linear", ImageProcessParam::ColorModeLinear, ImageProcessParam::OutputSpaceDefault, srgb, 1, nullptr},
        {"a working space", ImageProcessParam::ColorModeColor, ImageProcessParam::OutputSpaceWorking, srgb, 1,
         chain(source, srgb)},
        {"to Lab for sharpening", ImageProcessParam::ColorModeColor, ImageProcessParam::OutputSpaceWorking, srgb, 2,
         chain(source, lab)},
        {"from Lab after sharpening", ImageProcessParam::ColorModeColor, ImageProcessParam::OutputSpaceWorking, srgb, 3,
         chain(lab, srgb)},
        {"the display", ImageProcessParam::ColorModeGrayscale, ImageProcessParam::OutputSpaceDefault, "", 1,
         chain(source, display)},
        {"the display, from Lab", ImageProcessParam::ColorModeColor, ImageProcessParam::OutputSpaceDefault, srgb, 3,
         chain(lab, display)},
        {"no working space", ImageProcessParam::ColorModeColor, ImageProcessParam::OutputSpaceWorking, "", 1, nullptr},
        {"the source space itself", ImageProcessParam::ColorModeColor, ImageProcessParam::OutputSpaceWorking, source, 1,
         nullptr},
        {"the file's own profile after sharpening", ImageProcessParam::ColorModeFileProfile,
         ImageProcessParam::OutputSpaceWorking, srgb, 3, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ImageProcessParam p = *image->GetProcessParams();
        p.colorMode = r.colorMode;
        p.outputSpaceMode = r.outputMode;
        p.workingSpaceName = r.space;
        EXPECT_EQ(image->BuildColorTransform(p, 1, r.kind).Get(), r.expected);
    }
    // Look kind 3: the source profile's own transform, not a chain.
    ImageProcessParam own = *image->GetProcessParams();
    own.colorMode = ImageProcessParam::ColorModeFileProfile;
    EXPECT_NE(image->BuildColorTransform(own, 1, 1).Get(), nullptr);
    EXPECT_NE(image->BuildColorTransform(own, 1, 2).Get(), nullptr);
}

// A thumbnail into a working space is the interface's thumbnail converted
// in place; a linear one is the interface's as it comes.
TEST(ZynImageColourTest, ThumbnailsAreConvertedInPlace) {
    lumora::test::TempFolder files;
    const std::string path = WriteFixture(files, "IMG.ZYR", Fixture::Family1);
    KindsScope scope;
    const Picture plain = ThumbnailThroughInterface(path, VQ_TYPE_RGB8);
    ASSERT_EQ(plain.status, 0u);
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
    ImageProcessParam params = LinearParams(image.Get());
    params.colorMode = ImageProcessParam::ColorModeColor;
    const Picture unconverted = ThumbnailThroughCore(image, params, 8);
    EXPECT_TRUE(unconverted.data == plain.data) << "the source space: no conversion";
    params.workingSpaceName = StaticProfileTable::Description(StaticProfileTable::kSRGB);
    const Picture converted = ThumbnailThroughCore(image, params, 8);
    // Converted with the same transform, by hand.
    YlmRefPtr<ColorTransform> transform = image->BuildColorTransform(params, PixelSample8, 1);
    ASSERT_TRUE(transform);
    std::vector<uint8_t> expected = plain.data;
    PixelLayout layout{};
    layout.sampleType = PixelSample8;
    layout.columns = plain.width;
    layout.rows = plain.height;
    layout.columnOffset = 3;
    layout.rowOffset = plain.width * 3;
    layout.channels = 3;
    layout.base[0] = expected.data(), layout.base[1] = expected.data() + 1, layout.base[2] = expected.data() + 2;
    transform->Evaluate(layout, layout);
    EXPECT_TRUE(converted.data == expected);
    EXPECT_FALSE(converted.data == plain.data);
}

// A narrow RGB TIFF picture (520 x 8) keeps a thumbnail taller than itself
// (16 x 12): the slide's thumbnail is that picture, in either turn, not a
// failed render.
TEST(ZynImageRenderTest, AThumbnailTallerThanANarrowPictureRenders) {
    lumora::test::TempFolder files;
    const std::string path = WriteFixture(files, "NARROW.ZYR", Fixture::RgbTiff, 520, 8);
    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
    ASSERT_EQ(image->GetNativeThumbnailRect(), NbRect(0, 0, 15, 11));
    for (float rotation : {0.0f, 90.0f}) {
        SCOPED_TRACE(rotation);
        ImageProcessParam params = LinearParams(image.Get(), rotation);
        params.colorMode = ImageProcessParam::ColorModeColor;
        Picture shown;
        EXPECT_EQ(CodeOf([&] { shown = ThumbnailThroughCore(image, params, 8); }), 0);
        const size_t lit = size_t(std::count_if(shown.data.begin(), shown.data.end(), [](uint8_t v) { return v; }));
        EXPECT_GT(lit, shown.data.size() / 2) << "the thumbnail was not written";
    }
}

// A step the interface reports comes from inside a stretch of calls, which
// holds the image's lock and the interface's table; a progress window shows
// each step by pumping the window's events, and an event that waits there
// for one of them on behalf of a thread that waits for this one stops the
// program for good. Every step of a render, of one strip and of a camera
// JPEG export reaches the callback with no lock held.
TEST(ZynImageRenderTest, EveryStepReachesTheCallbackHoldingNoLock) {
    lumora::test::TempFolder files;
    KindsScope scope;
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(WriteFixture(files, "IMG.ZYR", Fixture::Family1, 1200, 900)), image),
              0);
    ZynImage* zyn = Zyn(image);
    class Held : public ProgressCB {
    public:
        bool Progress(int) override {
            held.push_back(lumora::HeldLocks::Names());
            return true;
        }
        std::vector<std::string> held;
    };
    struct Row {
        const char* name;
        std::function<void(ProgressCB*)> run;
    };
    const Row rows[] = {
        {"a whole render", [&](ProgressCB* progress) { RenderWhole(image, zyn, progress); }},
        {"a strip",
         [&](ProgressCB* progress) {
             Strip(zyn, LinearParams(zyn), FilterRect{0, 0, 48, 64}, 0.0f, 1, progress);
         }},
        {"a camera JPEG export",
         [&](ProgressCB* progress) {
             zyn->ExportJPEG(FilePathSpec(files.file("out.jpg")), 0, 0, 0, 300, *zyn->GetProcessParams(), progress);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Held steps;
        row.run(&steps);
        ASSERT_FALSE(steps.held.empty());
        for (const std::string& held : steps.held) EXPECT_EQ(held, "");
    }
    EXPECT_EQ(lumora::HeldLocks::Count(), 0);
}

} // namespace
