// The camera-JPEG and RGB engines on their own: the pixel unpacking with its
// grey formula, the stored RGB thumbnail, the decode's cache rules and the
// answers of what these engines do not do.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "EngineTestSupport.h"
#include "JpegFileEngine.h"
#include "RgbFileEngine.h"
#include "VqOutputTypes.h"
#include "WorkerPool.h"

namespace {

using lumora::JpegFileEngine;
using lumora::RgbFileEngine;

using lumora::test::MemoryImage;
using lumora::test::SetParameter;

} // namespace

// Every s-th pixel of every s-th row; the grey of an RGB pixel is the BT.601
// luma of its 8-bit values raised by the shift, truncated.
TEST(JpegFileEngine, UnpackTakesItsPixelsAndMakesGrey) {
    // Two rows of three RGB pixels.
    const uint8_t rgb[] = {255, 255, 255, 255, 0, 0, 1, 2, 3, 10, 20, 30, 0, 255, 0, 0, 0, 255};
    uint16_t a[6] = {}, b[6] = {}, c[6] = {};
    JpegFileEngine::UnpackToPlanes(a, b, c, rgb, 1, 3, 2, 8, false, true);
    EXPECT_EQ(b[0], 65280); // white
    EXPECT_EQ(b[1], 19518); // red: 299 * 255 * 256 / 1000
    EXPECT_EQ(b[4], 38319); // green: 587 * 255 * 256 / 1000, truncated
    EXPECT_EQ(b[5], 7441);  // blue
    EXPECT_EQ(a[0], 0);     // a and c are not written for grey
    JpegFileEngine::UnpackToPlanes(a, b, c, rgb, 1, 3, 2, 8, false, false);
    EXPECT_EQ((std::vector<uint16_t>{a[2], b[2], c[2]}), (std::vector<uint16_t>{256, 512, 768}));
    // Subsample 2 of a 4 x 2 grey source takes columns 0 and 2 of row 0.
    const uint8_t grey[] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint16_t g[2] = {};
    JpegFileEngine::UnpackToPlanes(nullptr, g, nullptr, grey, 2, 4, 2, 8, true, false);
    EXPECT_EQ((std::vector<uint16_t>{g[0], g[1]}), (std::vector<uint16_t>{256, 768}));
}

TEST(JpegFileEngine, ThumbnailsAndAnswersOfWhatTheEnginesDoNotDo) {
    // A 2 x 1 RGB thumbnail: white, red.
    const uint8_t thumb[] = {255, 255, 255, 255, 0, 0};
    struct Case {
        const char* what;
        int32_t width, height;
        const uint8_t* data;
        uint32_t type;
        uint32_t status;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {"RGB", 2, 1, thumb, VQ_TYPE_RGB8, 0, {255, 255, 255, 255, 0, 0}},
        {"grey by the luma formula", 2, 1, thumb, VQ_TYPE_GRAY8, 0, {255, 76}},
        {"no thumbnail", 2, 1, nullptr, VQ_TYPE_RGB8, VQ_ERR_BAD_HANDLE, {}},
        {"width 0", 0, 1, thumb, VQ_TYPE_RGB8, VQ_ERR_JPEG_THUMB_EMPTY, {}},
    };
    for (const Case& c : cases) {
        JpegFileEngine engine;
        SetParameter(engine, lumora::RP_IS_COLOR, int32_t(1));
        SetParameter(engine, lumora::RP_RAW_WIDTH, int32_t(8));
        SetParameter(engine, lumora::RP_RAW_HEIGHT, int32_t(8));
        SetParameter(engine, lumora::RP_OUTPUT_TYPE, int32_t(c.type));
        int32_t info[8] = {0, 0, 0, int32_t(sizeof thumb), 0, 0, c.width, c.height};
        std::memcpy(engine.Parameter(lumora::RP_THUMBNAIL_INFO), info, sizeof info);
        engine.ParameterChanged(lumora::RP_THUMBNAIL_INFO);
        SetParameter(engine, lumora::RP_THUMBNAIL_DATA, c.data);
        std::vector<uint8_t> out(16, 0xEE);
        EXPECT_EQ(engine.RenderThumbnail(out.data()), c.status) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(c.out.size())), c.out) << c.what;
        }
    }
    JpegFileEngine jpeg;
    RgbFileEngine rgb;
    uint16_t triple[3];
    EXPECT_EQ(jpeg.SampleWhiteBalance(nullptr, triple, 0, nullptr), VQ_ERR_JPEG_ENGINE_UNSUPPORTED);
    EXPECT_EQ(rgb.SampleWhiteBalance(nullptr, triple, 0, nullptr), VQ_ERR_NOT_FOR_THIS_KIND);
    EXPECT_EQ(rgb.DecodeCache(nullptr, 1, 1, 0), 0u);
}

namespace {

// A baseline JPEG stream of w x h pixels of 1 or 3 components, row after row.
std::vector<uint8_t> CompressJpeg(const std::vector<uint8_t>& pixels, int w, int h, int components) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &bytes, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = const_cast<uint8_t*>(pixels.data()) + size_t(cinfo.next_scanline) * size_t(w * components);
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

// A 4 x 4 baseline JPEG stream of one colour.
std::vector<uint8_t> SmallJpeg() {
    std::vector<uint8_t> pixels(4 * 4 * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = 200, pixels[i + 1] = 100, pixels[i + 2] = 50;
    return CompressJpeg(pixels, 4, 4, 3);
}

} // namespace

// A stream is decoded once; a file not wholly loaded is not decoded; a decode
// that fails leaves the next rendering to load and decode again.
TEST(JpegFileEngine, DecodeOnceAndOnlyWhatIsWhollyLoaded) {
    for (bool good : {true, false}) {
        SCOPED_TRACE(good ? "a JPEG stream" : "not a JPEG stream");
        MemoryImage image;
        if (good)
            image.file = SmallJpeg();
        else
            image.file.assign(64, 0x55);
        JpegFileEngine engine;
        lumora::RendererImage* self = &image;
        SetParameter(engine, lumora::RP_IMAGE, self);
        SetParameter(engine, lumora::RP_IS_COLOR, int32_t(1));
        SetParameter(engine, lumora::RP_RAW_WIDTH, int32_t(4));
        SetParameter(engine, lumora::RP_RAW_HEIGHT, int32_t(4));
        SetParameter(engine, lumora::RP_DATA_OFFSET, int32_t(0));
        SetParameter(engine, lumora::RP_DATA_SIZE, int32_t(image.file.size()));
        SetParameter(engine, lumora::RP_OUTPUT_TYPE, int32_t(VQ_TYPE_RGB8));
        EXPECT_EQ(engine.DecodeCache(nullptr, 1, 1, 0), VQ_ERR_CACHE_INCOMPLETE);
        int32_t done = 0;
        ASSERT_EQ(engine.LoadCache(nullptr, 0, &done, 3), 0u);
        EXPECT_EQ(done, 1);
        if (good) {
            ASSERT_EQ(engine.DecodeCache(nullptr, 1, 1, 0), 0u);
            EXPECT_EQ(engine.LastWarnings(), 0);
            // The cache now holds pixels: decoding them as a stream would fail.
            EXPECT_EQ(engine.DecodeCache(nullptr, 1, 1, 0), 0u);
            EXPECT_EQ(image.reads, 1);
        } else {
            EXPECT_EQ(engine.DecodeCache(nullptr, 1, 1, 0), VQ_ERR_JPEG_FAILED_READ_HEADER);
            // The bytes were handed to the decoder: the next try loads them again.
            EXPECT_EQ(engine.DecodeCache(nullptr, 1, 1, 0), VQ_ERR_CACHE_INCOMPLETE);
        }
    }
}

namespace {

// A w x h picture of `components` bytes a pixel whose every byte differs from
// its neighbours', raw or as a baseline JPEG stream.
std::vector<uint8_t> BusyPixels(int w, int h, int components) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(components));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 2654435761u) >> 13);
    return pixels;
}

std::vector<uint8_t> BusyJpeg(int w, int h, int components) {
    return CompressJpeg(BusyPixels(w, h, components), w, h, components);
}

// What the caller saw of one rendering, in order: "p<percent>" for each
// progress call and "s<bytes>:<hash>" for each strip; then the hash of every
// byte of the caller's buffer, padding included.
struct BandsSeen {
    std::vector<std::string> calls;
    uint32_t status = 0;
    bool elsewhere = false;
    std::thread::id caller;
    int stopAt = -1, progressCalls = 0;
};
thread_local BandsSeen* tBandsSeen = nullptr;

uint64_t BandsHash(const uint8_t* b, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

constexpr int kBandsWidth = 97, kBandsHeight = 131;

struct BandsRequest {
    uint32_t type;
    float rotation;
    int16_t subsample;
    uint8_t pad;
    int rows; // of the caller's buffer; 0: the whole picture
    int stopAt = -1;
};

BandsSeen RenderOnLanes(JpegFileEngine& e, const BandsRequest& q, unsigned lanes) {
    lumora::WorkerPool::Shared().SetLanes(lanes);
    SetParameter(e, lumora::RP_OUTPUT_TYPE, int32_t(q.type));
    SetParameter(e, lumora::RP_ROTATION, q.rotation);
    SetParameter(e, lumora::RP_SUBSAMPLE, q.subsample);
    SetParameter(e, lumora::RP_PAD_BYTES, q.pad);
    int32_t sampleBytes = 0, channels = 0;
    e.GetOutputFormat(q.type, &sampleBytes, &channels);
    const bool turned = q.rotation == 90.0f || q.rotation == 270.0f;
    const int across = (turned ? kBandsHeight : kBandsWidth) / q.subsample;
    const int down = (turned ? kBandsWidth : kBandsHeight) / q.subsample;
    const size_t rowBytes = size_t(across) * size_t(sampleBytes) * size_t(channels) + q.pad;
    std::vector<uint8_t> buffer(rowBytes * size_t(q.rows == 0 ? down : q.rows), 0xAB);
    BandsSeen seen;
    seen.caller = std::this_thread::get_id();
    seen.stopAt = q.stopAt;
    tBandsSeen = &seen;
    ImageBufferRecord record{buffer.data(), uint32_t(buffer.size()), 0, [](void* b, uint32_t n, int32_t) -> void* {
                                 BandsSeen* s = tBandsSeen;
                                 if (!s) return nullptr;
                                 s->elsewhere |= std::this_thread::get_id() != s->caller;
                                 s->calls.push_back("s" + std::to_string(n) + ":" +
                                                    std::to_string(BandsHash(static_cast<uint8_t*>(b), n)));
                                 return b;
                             }};
    ProgressRecord progress{[](int32_t, int32_t percent, int32_t, int32_t) -> int32_t {
                                BandsSeen* s = tBandsSeen;
                                if (!s) return 0;
                                s->elsewhere |= std::this_thread::get_id() != s->caller;
                                s->calls.push_back("p" + std::to_string(percent));
                                return ++s->progressCalls == s->stopAt ? 0 : 1;
                            },
                            0};
    seen.status = e.RenderImage(&record, &progress);
    seen.calls.push_back("b" + std::to_string(BandsHash(buffer.data(), buffer.size())));
    tBandsSeen = nullptr;
    lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
    return seen;
}

void SetUpPicture(JpegFileEngine& e, MemoryImage& image, std::vector<uint8_t> file, bool colour) {
    image.file = std::move(file);
    lumora::RendererImage* self = &image;
    SetParameter(e, lumora::RP_IMAGE, self);
    SetParameter(e, lumora::RP_IS_COLOR, int32_t(colour ? 1 : 0));
    SetParameter(e, lumora::RP_RAW_WIDTH, int32_t(kBandsWidth));
    SetParameter(e, lumora::RP_RAW_HEIGHT, int32_t(kBandsHeight));
    SetParameter(e, lumora::RP_DATA_OFFSET, int32_t(0));
    SetParameter(e, lumora::RP_DATA_SIZE, int32_t(image.file.size()));
    SetParameter(e, lumora::RP_OUTPUT_WINDOW, SdkRect{0, 0, int16_t(kBandsWidth), int16_t(kBandsHeight)});
}

} // namespace

// A strip of many lines is worked in bands on every lane: the same strips,
// progress calls, cancels and bytes (padding included) as one lane, for the
// camera JPEG files in colour and grey and for the RGB files, in every
// quarter turn, whole and subsampled, into buffers of a few rows or of the
// whole picture; the caller hears only on its own thread.
TEST(JpegFileEngine, EveryLaneCountRendersTheSameStripsAndProgress) {
    struct Engine {
        const char* what;
        std::unique_ptr<JpegFileEngine> engine;
        MemoryImage image;
    };
    Engine engines[3];
    engines[0].what = "camera JPEG";
    engines[0].engine = std::make_unique<JpegFileEngine>();
    SetUpPicture(*engines[0].engine, engines[0].image, BusyJpeg(kBandsWidth, kBandsHeight, 3), true);
    engines[1].what = "grey camera JPEG";
    engines[1].engine = std::make_unique<JpegFileEngine>();
    SetUpPicture(*engines[1].engine, engines[1].image, BusyJpeg(kBandsWidth, kBandsHeight, 1), false);
    engines[2].what = "RGB file";
    engines[2].engine = std::make_unique<RgbFileEngine>();
    SetUpPicture(*engines[2].engine, engines[2].image, BusyPixels(kBandsWidth, kBandsHeight, 3), true);
    // Every strip and progress call of every one-lane rendering below, as the
    // engines gave them before they worked in bands.
    const uint64_t kOneLane[3] = {0xBE5892CCC7BFCD4Cull, 0x671795AFAD93ACE6ull, 0x4DC9A39DD0739107ull};
    for (Engine& e : engines) {
        uint64_t oneLane = 1469598103934665603ull;
        // A grey file renders grey only (the interface refuses colour types).
        const bool grey = &e == &engines[1];
        const std::vector<uint32_t> types =
            grey ? std::vector<uint32_t>{VQ_TYPE_GRAY8, VQ_TYPE_GRAY16}
                 : std::vector<uint32_t>{VQ_TYPE_RGB8, VQ_TYPE_RGB16, VQ_TYPE_GRAY8, VQ_TYPE_BGRX16};
        for (uint32_t type : types)
            for (float rotation : {0.0f, 90.0f, 180.0f, 270.0f})
                for (int16_t subsample : {int16_t(1), int16_t(2)})
                    for (uint8_t pad : {uint8_t(0), uint8_t(3)})
                        for (int rows : {16, 40, 0}) {
                            const BandsRequest q{type, rotation, subsample, pad, rows};
                            const std::string what = std::string(e.what) + ", type " + std::to_string(type) + ", " +
                                                     std::to_string(int(rotation)) + " degrees, subsample " +
                                                     std::to_string(subsample) + ", pad " + std::to_string(pad) + ", " +
                                                     std::to_string(rows) + " rows";
                            const BandsSeen one = RenderOnLanes(*e.engine, q, 1);
                            ASSERT_EQ(one.status, 0u) << what;
                            for (const std::string& call : one.calls)
                                oneLane =
                                    (oneLane ^ BandsHash(reinterpret_cast<const uint8_t*>(call.data()), call.size())) *
                                    1099511628211ull;
                            for (unsigned lanes : {2u, 8u}) {
                                const BandsSeen many = RenderOnLanes(*e.engine, q, lanes);
                                EXPECT_EQ(many.status, one.status) << what << ", " << lanes << " lanes";
                                EXPECT_EQ(many.calls, one.calls) << what << ", " << lanes << " lanes";
                                EXPECT_FALSE(many.elsewhere) << what << ", " << lanes << " lanes";
                            }
                        }
        EXPECT_EQ(oneLane, kOneLane[&e - engines]) << e.what << ": 0x" << std::hex << oneLane;
        // A cancel at each progress call of a whole-picture rendering.
        for (int stop = 1; stop <= 3; ++stop) {
            const BandsRequest q{grey ? VQ_TYPE_GRAY16 : VQ_TYPE_RGB16, 90.0f, 1, 0, 0, stop};
            const BandsSeen one = RenderOnLanes(*e.engine, q, 1);
            EXPECT_EQ(one.status, VQ_ERR_CANCELLED) << e.what << ", call " << stop;
            const BandsSeen four = RenderOnLanes(*e.engine, q, 4);
            EXPECT_EQ(four.status, one.status) << e.what << ", call " << stop;
            EXPECT_EQ(four.calls, one.calls) << e.what << ", call " << stop;
        }
    }
}

// A frame whose size the file's own directory agrees with is still weighed
// against the stream's coded data, and rows libjpeg makes up after the data
// end are no picture: neither decode keeps a cache.
TEST(JpegFileEngine, AFrameItsDataCannotHoldAndDataThatEndEarlyFail) {
    const struct {
        const char* what;
        uint16_t width, height;
        VqStatus status;
    } cases[] = {
        {"4096 x 4096 from the data of 16 x 16", 4096, 4096, VQ_ERR_JPEG_SIZE_MISMATCH},
        {"twice the rows of its data", 16, 32, VQ_ERR_JPEG_FAILED_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryImage image;
        image.file = BusyJpeg(16, 16, 3);
        size_t sof = 2;
        while (sof + 9 < image.file.size() && !(image.file[sof] == 0xFF && image.file[sof + 1] == 0xC0))
            sof += 2 + (size_t(image.file[sof + 2]) << 8 | image.file[sof + 3]);
        ASSERT_LT(sof + 9, image.file.size());
        image.file[sof + 5] = uint8_t(c.height >> 8), image.file[sof + 6] = uint8_t(c.height);
        image.file[sof + 7] = uint8_t(c.width >> 8), image.file[sof + 8] = uint8_t(c.width);
        JpegFileEngine engine;
        lumora::RendererImage* self = &image;
        SetParameter(engine, lumora::RP_IMAGE, self);
        SetParameter(engine, lumora::RP_IS_COLOR, int32_t(1));
        SetParameter(engine, lumora::RP_RAW_WIDTH, int32_t(c.width));
        SetParameter(engine, lumora::RP_RAW_HEIGHT, int32_t(c.height));
        SetParameter(engine, lumora::RP_DATA_OFFSET, int32_t(0));
        SetParameter(engine, lumora::RP_DATA_SIZE, int32_t(image.file.size()));
        SetParameter(engine, lumora::RP_OUTPUT_TYPE, int32_t(VQ_TYPE_RGB8));
        int32_t done = 0;
        ASSERT_EQ(engine.LoadCache(nullptr, 0, &done, 3), 0u);
        EXPECT_EQ(engine.DecodeCache(nullptr, 1, 1, 0), c.status);
        EXPECT_EQ(engine.DecodeCache(nullptr, 1, 1, 0), VQ_ERR_CACHE_INCOMPLETE);
    }
}
