// The strip renderer with the fake kind: strip plans, progress, every
// rotation with and without crop, render kinds, depths and formats against a
// reference turned and cut straight from the source; refusals; sharpening
// through a fake library.
#include "CoreTestSupport.h"
#include "FakeImage.h"
#include "ImagePool.h"
#include "ProgressAccumulator.h"
#include "RenderBuffer.h"
#include "StripRendering.h"
#include "VrelSharpenProcs.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace NimbalCore;
using coretest::CodeOf;
using coretest::FakeImage;

namespace {

struct Recording : ProgressCB {
    std::vector<int> seen;
    // The default of -1 matches no call, as the index compared is 0 or more.
    int refuseAt = -1; // index of the call to refuse
    bool Progress(int percent) override {
        seen.push_back(percent);
        // The percent is already stored here, so the first call has index 0 and a refused percent
        // still shows in seen.
        return int(seen.size()) - 1 != refuseAt;
    }
};

class StripRenderTest : public ::testing::Test {
protected:
    // Runs after the test body's locals, the ImageRefs among them, are gone, so no pool instance
    // carries over to the next test.
    void TearDown() override { ImagePool::DeleteInstance(); }
};

// A destination of w x h pixels.
void Shape(RenderBuffer& buffer, int32_t w, int32_t h, int type, int bytes) {
    // The tests reuse one buffer for many shapes, so the old memory goes before a new size is set.
    buffer.Free();
    buffer.SetPixelType(type);
    buffer.SetBytesPerSample(bytes);
    // Right and bottom are inclusive: 37 x 30 pixels give (0, 0, 36, 29).
    buffer.SetBounds(NbRect(0, 0, w - 1, h - 1));
    // The four spare bytes catch code that takes rows to be packed: 37 RGB pixels of one byte a
    // sample take 111 bytes, and the next row starts at 115.
    buffer.SetRowBytes(w * buffer.GetChannels() * bytes + 4); // padded rows
    buffer.Create(uint64_t(buffer.GetRowBytes()) * h);
    // A known filler, so that a test can tell whether a render wrote anything.
    std::memset(buffer.GetData(), 0xA5, size_t(buffer.GetSize()));
}

// The native point shown at (x, y) of a view of area turned by rotation.
void NativeOf(const NbRect& area, int rotation, int64_t x, int64_t y, int64_t& nx, int64_t& ny) {
    // The sides of the area before turning; for 90 and 270 the view is h wide and w high.
    const int64_t w = area.Width(), h = area.Height();
    switch (rotation) {
    // The view's top left shows the area's bottom left, a clockwise quarter turn: with h = 30,
    // view point (0, 0) reads native (0, 29).
    case 90: nx = y, ny = h - 1 - x; break;
    case 180: nx = w - 1 - x, ny = h - 1 - y; break;
    // The other way round: view point (0, 0) reads the area's top right, (w - 1, 0).
    case 270: nx = w - 1 - y, ny = x; break;
    default: nx = x, ny = y; break;
    }
    // The switch counts from the area's own corner; this moves the point to image coordinates.
    nx += area.left;
    ny += area.top;
}

// Counts the destination samples that differ from the reference.
int Mismatches(const FakeImage& image, RenderBuffer& buffer, const NbRect& area, int rotation, bool twelveBit = false) {
    // The walk covers the buffer's bounds, not the area's, so the buffer must be shaped to the
    // turned area or the lookup leaves it.
    const NbRect b = buffer.GetBounds();
    const int channels = buffer.GetChannels(), bytes = buffer.GetBytesPerSample();
    int bad = 0;
    for (int64_t y = 0; y <= b.bottom; ++y)
        for (int64_t x = 0; x <= b.right; ++x) {
            int64_t nx, ny;
            NativeOf(area, rotation, x, y, nx, ny);
            const uint16_t* src = image.Pixel(nx, ny);
            const uint8_t* d = buffer.GetPixelAddress(int32_t(x), int32_t(y));
            for (int k = 0; k < channels; ++k) {
                uint32_t want = src[k], got;
                if (bytes == 1) {
                    // Keeps the top eight bits of the sample: 0xABCD gives 0xAB at 16 bits, 0x0FFF
                    // gives 0xFF at 12.
                    want >>= twelveBit ? 4 : 8;
                    want &= 0xFF;
                    got = d[k];
                } else {
                    uint16_t v;
                    // Copied byte by byte, so the address need not be aligned for a 16-bit read.
                    std::memcpy(&v, d + 2 * k, 2);
                    got = v;
                }
                if (got != want) ++bad;
            }
        }
    return bad;
}

// A sharpen library that copies its source and records what it was asked.
struct FakeSharpen {
    // Nothing sets these counters back, so a test reads either totals since the process began or
    // the difference from a value it saved.
    static inline int strips = 0, filters = 0, releases = 0;
    static inline bool cancel = false;
    static VrelSharpenStatus Init(int32_t, SharpenLibrary** library) {
        // Its address serves only as a handle that is not null; the fake never looks behind it.
        static int object;
        *library = reinterpret_cast<SharpenLibrary*>(&object);
        return 0;
    }
    static VrelSharpenStatus Term(SharpenLibrary** library) {
        *library = nullptr;
        return 0;
    }
    static VrelSharpenStatus Create(SharpenLibrary*, SharpenFilter** filter, const FilterRect*, uint32_t, uint32_t,
                                    uint32_t, uint32_t, uint32_t) {
        static int f;
        *filter = reinterpret_cast<SharpenFilter*>(&f);
        ++filters;
        return 0;
    }
    static VrelSharpenStatus Sizes(SharpenFilter*, const FilterRect* strip, uint32_t* in, uint32_t* work,
                                   uint32_t* out) {
        // Right and bottom are exclusive in a FilterRect, hence no + 1. Six bytes are three 16-bit
        // samples: a strip of 40 x 40 pixels needs 9600.
        const uint32_t bytes = uint32_t((strip->bottom - strip->top) * (strip->right - strip->left) * 6);
        *in = *out = bytes;
        *work = 64;
        return 0;
    }
    static VrelSharpenStatus Rects(SharpenFilter*, const FilterRect* strip, FilterRect* source) {
        *source = *strip;
        return 0;
    }
    static VrelSharpenStatus Strip(SharpenFilter*, void*, const FilterRect*, const VrelSharpenPlanes* dst,
                                   const VrelSharpenPlanes* src, VrelSharpenProgressProc progress, void* context) {
        ++strips;
        // Any answer other than 1 stops the strip with 735 before a row is copied. The question at
        // 50 is put only when a test sets cancel.
        if (progress(0, context) != 1 || (cancel && progress(50, context) != 1)) return 735;
        // Source and destination may have different strides, so rows are copied one at a time. As
        // the pixels come through unchanged, a sharpened render can be held against the plain
        // reference.
        for (int32_t r = 0; r < src->rows; ++r)
            std::memcpy(static_cast<uint8_t*>(dst->plane[0]) + int64_t(r) * dst->rowStride,
                        static_cast<uint8_t*>(src->plane[0]) + int64_t(r) * src->rowStride, size_t(src->columns) * 6);
        return progress(100, context) == 1 ? 0 : 735;
    }
    static VrelSharpenStatus Release(SharpenFilter** filter) {
        *filter = nullptr;
        ++releases;
        return 0;
    }
    static int32_t Load(const char* name, VrelSharpenProcs* p) {
        // Answers to one library name only, so the test also proves which name the core asks for.
        if (std::strcmp(name, "VrelSharpenLib") != 0) return 701;
        p->initialize = Init;
        p->terminate = Term;
        p->createFilter = Create;
        p->bufferSizes = Sizes;
        p->stripRects = Rects;
        p->stripWithProgress = Strip;
        p->releaseFilter = Release;
        return 0;
    }
    static int32_t Unload(VrelSharpenProcs*) { return 0; }
};

} // namespace

TEST(StripPlanTest, Cases) {
    const struct {
        uint32_t height, limit;
        // A last of 0 means the strips divide the height evenly, and count then equals full;
        // otherwise count is one more.
        uint32_t full, count, rows, last;
    } cases[] = {
        {1000, 300, 4, 4, 250, 0}, {1001, 300, 3, 4, 252, 245}, {999, 300, 3, 4, 250, 249}, {1200, 300, 4, 4, 300, 0},
        {7, 3, 3, 4, 2, 1},        {100, 100, 1, 1, 100, 0},    {50, 1000, 1, 1, 50, 0},    {301, 301, 1, 1, 301, 0},
        {10, 0, 5, 5, 2, 0},       {11, 1, 5, 6, 2, 1},         {9, 5, 2, 3, 4, 1},
    };
    // A height within the limit stays one strip, odd or not. Other strips have an even number of
    // rows, at least 2 even for a limit of 0 or 1. For 1001 rows and a limit of 300, four strips
    // need 250.25 rows each, which goes up to 252: three full strips make 756 rows and the last
    // has 245.
    for (const auto& c : cases) {
        const StripPlan p = PlanStrips(c.height, c.limit);
        EXPECT_EQ(p.fullStrips, c.full) << c.height << "/" << c.limit;
        EXPECT_EQ(p.stripCount, c.count) << c.height << "/" << c.limit;
        EXPECT_EQ(p.stripRows, c.rows) << c.height << "/" << c.limit;
        EXPECT_EQ(p.lastRows, c.last) << c.height << "/" << c.limit;
        // No row is lost or planned twice.
        EXPECT_EQ(uint64_t(p.fullStrips) * p.stripRows + p.lastRows, c.height);
    }
}

TEST(ProgressAccumulatorTest, SubStepsMapOntoOneRange) {
    Recording target;
    ProgressAccumulator two(&target, 2);
    for (int p : {0, 50, 100, 0, 100}) two.Progress(p);
    // Each run from 0 to 100 fills one half of the target's range, so the 0 that opens the second
    // run reports 50 once more.
    EXPECT_EQ(target.seen, (std::vector<int>{0, 25, 50, 50, 100}));
    Recording four;
    ProgressAccumulator acc(&four, 4);
    for (int p : {0, 100, 0, 100, 0, 50, 100, 0, 100}) acc.Progress(p);
    // Halfway through the third quarter is 50 + 12.5, cut to 62.
    EXPECT_EQ(four.seen, (std::vector<int>{0, 25, 25, 50, 50, 62, 75, 75, 100}));
    Recording none;
    // With no sub-steps there is no share to work out, and whatever comes in is passed on as 100.
    ProgressAccumulator zero(&none, 0);
    zero.Progress(3);
    EXPECT_EQ(none.seen, (std::vector<int>{100}));
    // Without a context there is nobody to refuse, so the library is told to go on.
    EXPECT_EQ(SharpenProgressBridge(150, nullptr), 1);
    // The target has already had one call, so index 1 is the next.
    none.refuseAt = 1;
    EXPECT_EQ(SharpenProgressBridge(-5, &none), NbErrProgressCancelled);
    // The -5 was raised to 0 before it reached the target.
    EXPECT_EQ(none.seen.back(), 0);
}

TEST_F(StripRenderTest, EveryRotationCropDepthAndFormatMatchesTheReference) {
    auto* fake = new FakeImage("/r/1.tif", 37, 30);
    // Keeps a reference for the whole test; the raw pointer is there to reach the fake's own
    // fields.
    ImageRef hold(fake);
    fake->FillPattern();
    RenderBuffer buffer;
    for (int rotation : {0, 90, 180, 270})
        for (bool crop : {false, true})
            for (int bytes : {1, 2})
                for (int type : {PixelArray::RGB, PixelArray::Gray}) {
                    SCOPED_TRACE(testing::Message()
                                 << rotation << " crop " << crop << " bytes " << bytes << " type " << type);
                    ImageProcessParam p;
                    p.rotation = float(rotation);
                    p.crop = NbRect(3, 4, 30, 27);
                    // Both corners are inclusive: the crop is 28 x 24 pixels, the whole image 37 x
                    // 30.
                    const NbRect area = crop ? p.crop : NbRect(0, 0, 36, 29);
                    int32_t w = int32_t(area.Width()), h = int32_t(area.Height());
                    // A quarter turn swaps the sides, so the 28 x 24 crop needs a destination of
                    // 24 x 28.
                    if (rotation == 90 || rotation == 270) std::swap(w, h);
                    Shape(buffer, w, h, type, bytes);
                    // Cleared so that the count below belongs to this render alone.
                    fake->sdkRects.clear();
                    fake->resolutionDivisor_ = 1;
                    fake->RenderKind(p, buffer, crop, nullptr, 0);
                    EXPECT_EQ(Mismatches(*fake, buffer, area, rotation), 0);
                    // Half the image's height is the strip limit: two or more strips.
                    EXPECT_GE(fake->sdkRects.size(), 2u);
                }
}

// Strips tall enough to be converted in bands of rows, on one lane of the
// worker pool and on several, match the reference at every rotation.
TEST_F(StripRenderTest, BandsOnEveryLaneCountMatchTheReference) {
    // Upright and at 180 the 200 rows make two strips of 100; turned a quarter, the view has 70
    // rows and fits in one.
    auto* fake = new FakeImage("/r/1.tif", 70, 200);
    ImageRef hold(fake);
    fake->FillPattern();
    RenderBuffer buffer;
    for (unsigned lanes : {1u, 4u}) {
        // Changes the shared pool for the whole process, which is why the test sets the lane count
        // again at its end.
        lumora::WorkerPool::Shared().SetLanes(lanes);
        for (int rotation : {0, 90, 180, 270})
            for (int bytes : {1, 2})
                for (int type : {PixelArray::RGB, PixelArray::Gray}) {
                    SCOPED_TRACE(testing::Message()
                                 << lanes << " lanes, " << rotation << " bytes " << bytes << " type " << type);
                    ImageProcessParam p;
                    p.rotation = float(rotation);
                    int32_t w = 70, h = 200;
                    if (rotation == 90 || rotation == 270) std::swap(w, h);
                    Shape(buffer, w, h, type, bytes);
                    fake->resolutionDivisor_ = 1;
                    fake->RenderKind(p, buffer, false, nullptr, 0);
                    EXPECT_EQ(Mismatches(*fake, buffer, NbRect(0, 0, 69, 199), rotation), 0);
                }
    }
    lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
}

// A full render in one strip, made while a deferral lives on its thread,
// leaves its destination as it was and hands over its colour transform; its
// bands, run in any order and on other threads, then give the reference. A
// render in several strips, a preview or a thumbnail runs its own, and the
// scope gives the thread back its outer deferral when it ends.
TEST_F(StripRenderTest, ADeferralTakesTheTransformOfARenderInOneStrip) {
    auto* fake = new FakeImage("/r/1.tif", 70, 200);
    ImageRef hold(fake);
    fake->FillPattern();
    fake->resolutionDivisor_ = 1;
    fake->previewRect_ = NbRect(0, 0, 69, 199);
    fake->thumbnailRect_ = NbRect(0, 0, 15, 9);
    RenderBuffer buffer, fresh;
    EXPECT_EQ(StripTransformDeferral::Current(), nullptr);
    for (int rotation : {0, 90})
        for (int bytes : {1, 2})
            for (int type : {PixelArray::RGB, PixelArray::Gray}) {
                SCOPED_TRACE(testing::Message() << rotation << " bytes " << bytes << " type " << type);
                ImageProcessParam p;
                p.rotation = float(rotation);
                // The limit is half of the image's 200 rows. The crop has 80 rows upright and 60
                // when turned, so both stay in one strip.
                p.crop = NbRect(5, 50, 64, 129); // 80 rows: within one strip
                int32_t w = 60, h = 80;
                if (rotation == 90) std::swap(w, h);
                Shape(buffer, w, h, type, bytes);
                // Shaped alike and never rendered into, it shows what an untouched destination
                // looks like, padding included.
                Shape(fresh, w, h, type, bytes);
                std::unique_ptr<DeferredStripTransform> held;
                {
                    StripTransformDeferral deferral;
                    EXPECT_EQ(StripTransformDeferral::Current(), &deferral);
                    fake->RenderKind(p, buffer, true, nullptr, 0);
                    // Taken while the deferral lives; the transform outlives it, and its bands run
                    // after the scope has ended.
                    held = deferral.Take();
                }
                EXPECT_EQ(StripTransformDeferral::Current(), nullptr);
                ASSERT_NE(held, nullptr);
                EXPECT_EQ(std::memcmp(buffer.GetData(), fresh.GetData(), size_t(buffer.GetSize())), 0);
                ASSERT_GE(held->Bands(), 1u);
                std::thread other([&] {
                    // The test comes before the decrement, so the loop visits the last band down
                    // to 0 and the unsigned index is never used below zero.
                    for (size_t band = held->Bands(); band-- > 0;)
                        if (band % 2) held->RunBand(band);
                });
                other.join();
                // The other thread did the odd bands and these are the even ones, so each band
                // runs exactly once. After the join nothing overlaps: the point is that order and
                // thread do not matter.
                for (size_t band = 0; band < held->Bands(); band += 2) held->RunBand(band);
                EXPECT_EQ(Mismatches(*fake, buffer, p.crop, rotation), 0);
            }

    StripTransformDeferral outer;
    {
        StripTransformDeferral inner;
        Shape(buffer, 70, 200, PixelArray::RGB, 2);
        fake->RenderKind(ImageProcessParam(), buffer, false, nullptr, 0); // two strips of 100 rows
        EXPECT_EQ(inner.Take(), nullptr);
        EXPECT_EQ(Mismatches(*fake, buffer, NbRect(0, 0, 69, 199), 0), 0);
        fake->RenderKind(ImageProcessParam(), buffer, false, nullptr, 1);
        EXPECT_EQ(inner.Take(), nullptr);
        EXPECT_EQ(Mismatches(*fake, buffer, fake->previewRect_, 0), 0);
        Shape(buffer, 16, 10, PixelArray::RGB, 1);
        // Ten rows fit in one strip, yet a thumbnail still runs its own transform.
        fake->RenderKind(ImageProcessParam(), buffer, false, nullptr, 2);
        EXPECT_EQ(inner.Take(), nullptr);
        EXPECT_EQ(Mismatches(*fake, buffer, fake->thumbnailRect_, 0), 0);
    }
    EXPECT_EQ(StripTransformDeferral::Current(), &outer);
    // What ran under the inner deferral must not turn up in the outer one.
    EXPECT_EQ(outer.Take(), nullptr);
}

TEST_F(StripRenderTest, NinetyDegreesCutsVerticalBandsFilledTopToBottom) {
    auto* fake = new FakeImage("/r/1.tif", 40, 24);
    ImageRef hold(fake);
    fake->FillPattern();
    fake->resolutionDivisor_ = 1;
    RenderBuffer buffer;
    Shape(buffer, 24, 40, PixelArray::RGB, 1);
    ImageProcessParam p;
    p.rotation = 90;
    fake->RenderKind(p, buffer, false, nullptr, 0);
    // Forty rows under a limit of 12 take four strips of 10 rows.
    ASSERT_EQ(fake->sdkRects.size(), 4u); // limit 12 over 40 rows of the view
    int32_t left = 0;
    // At 90 degrees a view row is a source column, so the strips arrive as full-height bands from
    // left to right. Each must start where the last one ended, without gap or overlap; the ends
    // are exclusive, so they reach 24 and 40.
    for (const FilterRect& r : fake->sdkRects) {
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.bottom, 24);
        EXPECT_EQ(r.left, left);
        left = r.right;
    }
    EXPECT_EQ(left, 40);
    EXPECT_EQ(Mismatches(*fake, buffer, NbRect(0, 0, 39, 23), 90), 0);
}

TEST_F(StripRenderTest, PreviewAndThumbnailKindsAndOneOrManyStrips) {
    auto* fake = new FakeImage("/r/1.tif", 64, 300);
    ImageRef hold(fake);
    fake->FillPattern();
    fake->previewRect_ = NbRect(2, 0, 61, 299);
    fake->thumbnailRect_ = NbRect(0, 0, 15, 9);
    RenderBuffer buffer;
    Shape(buffer, 60, 300, PixelArray::RGB, 2);
    fake->RenderKind(ImageProcessParam(), buffer, false, nullptr, 1);
    // 300 rows at 128 a strip take three strips of 100.
    EXPECT_EQ(fake->sdkRects.size(), 3u); // at most 128 rows a strip
    EXPECT_EQ(Mismatches(*fake, buffer, fake->previewRect_, 0), 0);
    fake->sdkRects.clear();
    Shape(buffer, 16, 10, PixelArray::Gray, 1);
    fake->RenderKind(ImageProcessParam(), buffer, false, nullptr, 2);
    EXPECT_EQ(fake->sdkRects.size(), 1u);
    EXPECT_EQ(Mismatches(*fake, buffer, fake->thumbnailRect_, 0), 0);
    EXPECT_EQ(fake->sdkKinds.back(), 2);
}

TEST_F(StripRenderTest, TwelveBitSourcesShiftByFour) {
    auto* fake = new FakeImage("/r/1.tif", 16, 8);
    ImageRef hold(fake);
    fake->FillPattern();
    // Leaves values a 12-bit source can hold. Shifted by eight they would never pass 0x0F; shifted
    // by four they reach 0xFF.
    for (uint16_t& v : fake->pixels) v &= 0x0FFF;
    fake->sourceBitDepth_ = 12;
    fake->resolutionDivisor_ = 1;
    RenderBuffer buffer;
    Shape(buffer, 16, 8, PixelArray::RGB, 1);
    fake->RenderKind(ImageProcessParam(), buffer, false, nullptr, 0);
    EXPECT_EQ(Mismatches(*fake, buffer, NbRect(0, 0, 15, 7), 0, true), 0);
}

TEST_F(StripRenderTest, RefusalsLeaveTheDestinationUntouched) {
    auto* fake = new FakeImage("/r/1.tif", 20, 20);
    ImageRef hold(fake);
    fake->FillPattern();
    fake->resolutionDivisor_ = 1;
    RenderBuffer buffer;
    auto untouched = [&] {
        const uint8_t* p = static_cast<const uint8_t*>(buffer.GetData());
        // Looks at the whole buffer, so a stray write into the row padding counts too.
        for (int32_t i = 0; i < buffer.GetSize(); ++i)
            if (p[i] != 0xA5) return false;
        return true;
    };
    // Too small for the area (also when only the turned view would fit).
    Shape(buffer, 19, 20, PixelArray::RGB, 1);
    EXPECT_EQ(CodeOf([&] { fake->RenderKind(ImageProcessParam(), buffer, false, nullptr, 0); }), NbErrRenderFailed);
    EXPECT_TRUE(untouched());
    ImageProcessParam turned;
    turned.rotation = 90;
    // The crop is 10 x 20 pixels and its turned view 20 x 10, so a buffer of 10 x 20 matches the
    // crop but not the view.
    turned.crop = NbRect(0, 0, 9, 19);
    Shape(buffer, 10, 20, PixelArray::RGB, 1);
    EXPECT_EQ(CodeOf([&] { fake->RenderKind(turned, buffer, true, nullptr, 0); }), NbErrRenderFailed);
    EXPECT_TRUE(untouched());
    // The size check comes before the first request for source data.
    EXPECT_EQ(fake->sdkCalls, 0);

    // A refused first progress: no data asked for.
    Shape(buffer, 20, 20, PixelArray::RGB, 1);
    Recording refuse;
    refuse.refuseAt = 0;
    EXPECT_EQ(CodeOf([&] { fake->RenderKind(ImageProcessParam(), buffer, false, &refuse, 0); }), NbErrRenderCancelled);
    EXPECT_EQ(fake->sdkCalls, 0);
    EXPECT_TRUE(untouched());

    // A file that cannot be opened again is an error, and the render ends.
    const int endsBefore = fake->endRenders;
    // Stays set on the fake, so a render added after this point would fail as well.
    fake->ensureOpenResult = NbErrFileOpenFailed;
    EXPECT_EQ(CodeOf([&] { fake->RenderKind(ImageProcessParam(), buffer, false, nullptr, 0); }), NbErrFileOpenFailed);
    EXPECT_TRUE(untouched());
    EXPECT_EQ(fake->endRenders, endsBefore + 1);
    EXPECT_TRUE(fake->IsClosable());
    EXPECT_FALSE(fake->IsRendering());
}

TEST_F(StripRenderTest, ProgressRunsOverTheStripsAndACancelEndsTheRender) {
    auto* fake = new FakeImage("/r/1.tif", 20, 20);
    ImageRef hold(fake);
    fake->FillPattern();
    fake->resolutionDivisor_ = 1;
    RenderBuffer buffer;
    Shape(buffer, 20, 20, PixelArray::RGB, 1);
    Recording progress;
    fake->RenderKind(ImageProcessParam(), buffer, false, &progress, 0);
    EXPECT_EQ(progress.seen.front(), 0);
    EXPECT_EQ(progress.seen.back(), 100);
    // Percentages may repeat from one strip to the next but never go back.
    EXPECT_TRUE(std::is_sorted(progress.seen.begin(), progress.seen.end()));
    Recording cancel;
    // The fifth call, by which time the render is under way.
    cancel.refuseAt = 4;
    EXPECT_EQ(CodeOf([&] { fake->RenderKind(ImageProcessParam(), buffer, false, &cancel, 0); }), NbErrRenderCancelled);
    EXPECT_FALSE(fake->IsRendering());
}

TEST_F(StripRenderTest, SharpeningGoesThroughTheLibrary) {
    // The binding must be in place before the library is opened, since opening goes through it.
    VrelSharpenProcs::SetBinding(&FakeSharpen::Load, &FakeSharpen::Unload);
    ASSERT_EQ(Image::OpenSharpenLibrary(), 0);
    auto* fake = new FakeImage("/r/1.tif", 40, 120);
    ImageRef hold(fake);
    fake->FillPattern();
    fake->resolutionDivisor_ = 1;
    RenderBuffer buffer;
    Shape(buffer, 40, 120, PixelArray::RGB, 1);
    ImageProcessParam p;
    p.sharpenAmount = 5;
    p.sharpenRadius = 10;
    fake->RenderKind(p, buffer, false, nullptr, 0);
    // A third of 120 rows is 40, well over the 16 rows that sharpening needs.
    EXPECT_EQ(FakeSharpen::strips, 3); // a third of the image's height a strip
    EXPECT_EQ(FakeSharpen::releases, 1);
    EXPECT_EQ(Mismatches(*fake, buffer, NbRect(0, 0, 39, 119), 0), 0);

    // A cancel inside the library arrives through the bridge as 1711.
    FakeSharpen::cancel = true;
    Recording cancel;
    // With cancel set, the fake also asks at 50, which gives the recorder a call to refuse in the
    // middle of a strip.
    cancel.refuseAt = 4;
    EXPECT_EQ(CodeOf([&] { fake->RenderKind(p, buffer, false, &cancel, 0); }), NbErrRenderCancelled);
    // The filter is released after a cancelled render too.
    EXPECT_EQ(FakeSharpen::releases, 2);
    FakeSharpen::cancel = false;

    // Strips under 16 rows render unsharpened.
    auto* small = new FakeImage("/r/2.tif", 40, 40);
    ImageRef holdSmall(small);
    small->FillPattern();
    small->resolutionDivisor_ = 1;
    Shape(buffer, 40, 40, PixelArray::RGB, 1);
    // The cancelled render has added to the count, so only the difference says anything.
    const int before = FakeSharpen::strips;
    small->RenderKind(p, buffer, false, nullptr, 0);
    EXPECT_EQ(FakeSharpen::strips, before);
    EXPECT_EQ(Mismatches(*small, buffer, NbRect(0, 0, 39, 39), 0), 0);

    // Closed while the fake is still bound; only then is the binding taken away, so later tests
    // start without a library.
    Image::CloseSharpenLibrary();
    VrelSharpenProcs::SetBinding(nullptr, nullptr);
    EXPECT_EQ(VrelSharpenProcs::library, nullptr);
}

TEST_F(StripRenderTest, ASharpenLibraryThatDoesNotOpenRaisesTheCoresErrorWithItsCode) {
    using Bind = VrelSharpenProcs::BindProc;
    struct Case {
        const char* what;
        Bind bind;
        int code;
    };
    const Case cases[] = {
        {"no binder", nullptr, NbErrSharpenLibraryFailed},
        {"the binder's own status", [](const char*, VrelSharpenProcs*) -> int32_t { return 7; }, 7},
        {"a binder that throws",
         [](const char*, VrelSharpenProcs*) -> int32_t { throw std::runtime_error("outside code"); },
         NbErrSharpenLibraryFailed},
        {"no start-up call bound", [](const char*, VrelSharpenProcs*) -> int32_t { return 0; },
         NbErrSharpenLibraryNotLoaded},
    };
    // A status from the binder comes out unchanged, here 7. An exception from it is turned into
    // the core's own code, and a binder that reports success but fills in no start-up call is
    // still refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before each case, so calls bound earlier cannot make up for what this binder
        // leaves out.
        VrelSharpenProcs::table = VrelSharpenProcs{};
        VrelSharpenProcs::SetBinding(c.bind, nullptr);
        // Caught by hand because the message is checked along with the code; returning without an
        // exception counts as a failure.
        try {
            Image::OpenSharpenLibrary();
            ADD_FAILURE() << "opened";
        } catch (const YlmErrp& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(e.Get()->GetMessage(), "Image::OpenSharpenLibrary");
        }
    }
    // The table and the binding are static, so both are cleared for whichever test runs next.
    VrelSharpenProcs::table = VrelSharpenProcs{};
    VrelSharpenProcs::SetBinding(nullptr, nullptr);
}
