// The export array: its defaults, its buffer and addresses relative to the
// bounds, its spares, and purging by the memory pool.
#include "BlockOMemoryLock.h"
#include "BlockOMemoryPool.h"
#include "CoreTestSupport.h"
#include "ExportImageArray.h"
#include "FakeImage.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "LabelGlyphs.h"
#include "RenderBuffer.h"
#include "NbErrorCodes.h"
#include "StBlockOMemoryPoolExceptionDisabler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>

using namespace NimbalCore;

// A fresh array has a format but no memory: the getters answer at once, while both the buffer
// pointer and any pixel address stay null until Create.
TEST(ExportImageArrayTest, DefaultsAndAddresses) {
    ExportImageArray array;
    EXPECT_EQ(array.GetPixelType(), 1);
    EXPECT_EQ(array.GetChannels(), 3);
    EXPECT_EQ(array.GetBytesPerSample(), 1);
    EXPECT_EQ(array.GetPixels(), nullptr);
    EXPECT_EQ(array.GetPixelAddress(0, 0), nullptr);

    // Bounds count their last column and row in, so 650 - 10 + 1 gives 641 columns and 29 - 20 + 1
    // gives 10 rows.
    array.SetBounds(NbRect(10, 20, 650, 29)); // 641 x 10
    // 641 pixels of 3 bytes take 1923 bytes; one padding byte brings the row to a multiple of 4.
    array.SetRowBytes(1924);
    array.Create(1924 * 10);
    auto* base = static_cast<uint8_t*>(array.GetPixels());
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(array.IsAllocated());
    EXPECT_EQ(array.GetSize(), 1924 * 10);
    // Addresses count from the top left of the bounds, not from the image's origin. The last pixel
    // lies at 9 * 1924 + 640 * 3 = 19236, and its three bytes end just before the last row's
    // padding byte.
    EXPECT_EQ(array.GetPixelAddress(640, 9), base + 9 * 1924 + 640 * 3);
    // Column 641 would start at byte 1923, still inside the buffer but in the padding, so the
    // answer must come from the bounds and not from the buffer's size.
    EXPECT_EQ(array.GetPixelAddress(641, 0), nullptr);
    EXPECT_EQ(array.GetPixelAddress(0, -1), nullptr);
    array.Create(1); // a held buffer is kept
    EXPECT_EQ(array.GetPixels(), base);
    array.Free();
    EXPECT_EQ(array.GetPixels(), nullptr);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_FALSE(array.IsAllocated());

    // Setting the pixel type also sets the channel count, so a caller who wants another count has
    // to call SetChannels afterwards.
    array.SetPixelType(0);
    EXPECT_EQ(array.GetChannels(), 1);
    array.SetPixelType(6);
    EXPECT_EQ(array.GetChannels(), 4);
}

TEST(ExportImageArrayTest, ThePoolPurgesOnlyAnUnpinnedBuffer) {
    ExportImageArray array;
    array.Create(4096);
    StBlockOMemoryPoolExceptionDisabler quiet;
    {
        // The inner braces limit the pin: it ends with the block, and the same Flush after it
        // finds the buffer free to go.
        BlockOMemoryLock pin(&array);
        BlockOMemoryPool::Instance(true)->Flush(4096);
        EXPECT_NE(array.GetPixels(), nullptr);
    }
    BlockOMemoryPool::Instance(true)->Flush(4096);
    EXPECT_EQ(array.GetPixels(), nullptr);
    // The buffer has just been purged, so this Create must really allocate; with a held buffer it
    // would return without trying. The cast comes before the shift because 1 << 40 does not fit an
    // int.
    EXPECT_EQ(coretest::CodeOf([&] { array.Create(uint64_t(1) << 40); }), NbErrAllocFailed);
}

// An exporter's spare arrays are made on first asking and kept with the
// array, each its own, and the pool purges them like any while unpinned.
TEST(ExportImageArrayTest, SparesAreKeptWithTheArrayAndPurgeable) {
    ExportImageArray array;
    // Spare 1 is asked for before spare 0 on purpose: making the lower one later must not move or
    // replace the one already handed out, since callers keep the reference.
    ExportImageArray& second = array.Spare(1);
    ExportImageArray& first = array.Spare(0);
    EXPECT_NE(&first, &second);
    EXPECT_NE(&first, &array);
    EXPECT_EQ(&array.Spare(1), &second);
    first.Create(4096);
    second.Create(8192);
    EXPECT_NE(first.GetPixels(), second.GetPixels());
    EXPECT_EQ(array.GetPixels(), nullptr);
    void* kept = second.GetPixels();
    EXPECT_EQ(array.Spare(1).GetPixels(), kept);
    StBlockOMemoryPoolExceptionDisabler quiet;
    {
        BlockOMemoryLock pin(&second);
        // The request exceeds both buffers together (4096 + 8192 = 12288 bytes), so its size would
        // call for both to go and only the pin can be what saves the second.
        BlockOMemoryPool::Instance(true)->Flush(1 << 20);
        EXPECT_EQ(first.GetPixels(), nullptr);
        EXPECT_EQ(second.GetPixels(), kept);
    }
}

TEST(PixelArrayTest, DescriptorsAndRenderBufferPriority) {
    ExportImageArray array;
    array.SetPixelType(PixelArray::BGR);
    EXPECT_EQ(array.GetChannels(), 3);
    array.SetBounds(NbRect(0, 0, 9, 4));
    // Ten pixels of 3 bytes take 30 bytes, padded to 32.
    array.SetRowBytes(32);
    array.Create(32 * 5);
    auto* p = static_cast<uint8_t*>(array.GetPixels());
    PixelLayout d = array.GetBufferDescriptor();
    EXPECT_EQ(d.sampleType, PixelSample8);
    EXPECT_EQ(d.columnOffset, 3);
    EXPECT_EQ(d.channels, 3);
    // The bases are listed by channel, not by place in memory: in a BGR pixel channel 0 is the
    // last byte, at offset 2, and channel 2 is the first.
    EXPECT_EQ(d.base[0], p + 2);
    EXPECT_EQ(d.base[2], p);
    d = array.DescribeRect(NbRect(2, 1, 4, 3));
    EXPECT_EQ(d.columns, 3);
    EXPECT_EQ(d.rows, 3);
    // The rectangle starts at column 2, row 1: 2 for the channel's place in the pixel, 2 * 3 = 6
    // for the columns and 1 * 32 for the row, together 40 bytes from the start.
    EXPECT_EQ(d.base[0], p + 2 + 6 + 32);
    // The buffer is still held here, so the null base comes from the pixel type alone; the
    // descriptor still reports the array's extent.
    array.SetPixelType(PixelArray::FourSample);
    d = array.GetBufferDescriptor();
    EXPECT_EQ(d.channels, 0);
    EXPECT_EQ(d.base[0], nullptr);
    EXPECT_EQ(d.columns, 10);
}

// Free gives up the memory but not the purge priority, so a buffer that is filled again needs no
// second SetPurgePriority.
TEST(PixelArrayTest, ARenderBufferKeepsItsPriorityWhenFreed) {
    RenderBuffer buffer;
    buffer.SetPurgePriority(BlockOMemoryBase::kPurgeLast);
    buffer.Create(100);
    EXPECT_EQ(buffer.GetPixelAddress(0, 0), buffer.GetData());
    buffer.Free();
    EXPECT_EQ(buffer.GetPurgePriority(), BlockOMemoryBase::kPurgeLast);
    EXPECT_FALSE(buffer.IsAllocated());
    EXPECT_EQ(buffer.GetSize(), 0);
}

namespace {

using coretest::FakeImage;

// A fake whose render fails in a way of the test's choosing.
class FailingImage : public FakeImage {
public:
    using FakeImage::FakeImage;
    int failure = 0; // 1 bad_alloc, 2 runtime_error, 3 passed status 1711, 4 passed status 2202
    void RenderImage(const ImageProcessParam& params, PixelArray& destination, bool useCrop, ProgressCB* progress,
                     int renderScale) override {
        // Each failure is thrown before the destination is touched; with 0 the call goes on to the
        // fake's normal render.
        if (failure == 1) throw std::bad_alloc();
        if (failure == 2) throw std::runtime_error("lost");
        if (failure == 3) YLM_THROW_STATUS(NbErrRenderCancelled);
        if (failure == 4) YLM_THROW_STATUS(NbErrThumbnailReadFailed);
        FakeImage::RenderImage(params, destination, useCrop, progress, renderScale);
    }
};

// Refuses at the first report, which makes an otherwise good render end as cancelled.
class Refusing : public ProgressCB {
public:
    bool Progress(int) override { return false; }
};

// Returns the message of the core error that the call throws, or an empty string if it throws
// nothing. Exceptions of other types are not caught and would fail the test.
std::string OperationOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const YlmErrp& e) {
        return e.Get()->GetMessage();
    }
    return "";
}

class RenderFromRenderingTest : public ::testing::Test {
protected:
    // Runs after the test body's locals are destroyed, so the image references and renderings are
    // gone before the pool is. The tests here reuse one path, and an image of one must not stay
    // for the next.
    void TearDown() override { ImagePool::DeleteInstance(); }
};

} // namespace

TEST_F(RenderFromRenderingTest, PixelTypeRowBytesAndSamplesFollowTheRendering) {
    auto* fake = new FakeImage("/e/1.tif", 700, 40);
    ImageRef hold(fake);
    fake->FillPattern();
    // Row bytes are the 641 columns times channels times bytes, rounded up to a multiple of 4:
    // 1923 to 1924, 3846 to 3848, 641 to 644, 1282 to 1284. Where nothing is rendered, the last
    // two values are not read.
    const struct {
        ImageProcessParam::ImageColorMode colorMode;
        int channels, bytes;
        bool renders;
        int pixelType, rowBytes;
    } cases[] = {
        {ImageProcessParam::ColorModeColor, 3, 1, true, 1, 1924},
        {ImageProcessParam::ColorModeLinear, 3, 2, true, 1, 3848},
        {ImageProcessParam::ColorModeGrayscale, 1, 1, true, 0, 644},
        {ImageProcessParam::ColorModeGrayscale, 1, 2, true, 0, 1284},
        {ImageProcessParam::ColorModeFileProfile, 3, 1, false, -1, 0},
        {ImageProcessParam::ColorModeColor, 1, 1, true, 0, 644}, // one channel is never rendered as colour
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.colorMode) << " bytes " << c.bytes);
        ImageProcessParam p;
        p.colorMode = c.colorMode;
        p.crop = NbRect(10, 4, 650, 13); // 641 x 10
        ImageRendering rendering(hold, p);
        ExportImageArray array;
        // Starts from a type that no rendered case ends with, so a pixel type left unset shows up,
        // and the case that does not render can prove it was left alone. The channel count must
        // follow, as setting the type overwrites it.
        array.SetPixelType(PixelArray::FourSample);
        array.SetChannels(c.channels);
        array.SetBytesPerSample(c.bytes);
        // All cases share one fake whose counters keep running, so only the differences tell about
        // this case.
        const int rendersBefore = fake->renders, freesBefore = fake->frees;
        array.RenderFromRendering(&rendering, nullptr, 1);
        EXPECT_EQ(fake->renders - rendersBefore, c.renders ? 1 : 0);
        EXPECT_EQ(fake->frees - freesBefore, c.renders ? 1 : 0);
        if (!c.renders) {
            EXPECT_EQ(array.GetPixels(), nullptr);
            EXPECT_EQ(array.GetPixelType(), PixelArray::FourSample);
            continue;
        }
        EXPECT_EQ(array.GetPixelType(), c.pixelType);
        EXPECT_EQ(array.GetChannels(), c.channels); // only the pixel type changes
        EXPECT_EQ(array.GetRowBytes(), c.rowBytes);
        EXPECT_EQ(array.GetBounds(), p.crop);
        EXPECT_EQ(array.GetSize(), c.rowBytes * 10);
        EXPECT_EQ(array.GetPurgePriority(), ExportImageArray().GetPurgePriority()); // unpinned again
        // The four corners of the 641 x 10 result are enough to catch a wrong offset or row
        // length. The array counts from 0, the source from the crop's corner at 10, 4.
        for (int32_t y : {0, 9})
            for (int32_t x : {0, 640}) {
                const uint16_t* src = fake->Pixel(10 + x, 4 + y);
                const uint8_t* d = array.GetPixelAddress(x, y);
                uint16_t got;
                if (c.bytes == 2)
                    std::memcpy(&got, d, 2);
                else
                    got = d[0];
                // Two-byte samples keep the source value; one-byte samples keep its high byte, so
                // 0x1234 becomes 0x12.
                EXPECT_EQ(got, c.bytes == 2 ? src[0] : src[0] >> 8) << x << "," << y;
            }
    }
}

TEST_F(RenderFromRenderingTest, TheBufferGrowsOnlyWhenTooSmall) {
    auto* fake = new FakeImage("/e/1.tif", 200, 100);
    ImageRef hold(fake);
    fake->FillPattern();
    ImageProcessParam p;
    p.crop = NbRect(0, 0, 99, 49);
    ImageRendering rendering(hold, p);
    ExportImageArray array;
    array.RenderFromRendering(&rendering, nullptr, 1);
    const void* first = array.GetPixels();
    const int32_t size = array.GetSize();
    // The new crop is 50 x 10: 150 bytes a row, padded to 152, make 1520 bytes. They fit the 300 *
    // 50 = 15000 already held, so buffer and reported size stay, and GetSize is then larger than
    // the picture needs.
    rendering.GetProcessParamPtr()->crop = NbRect(0, 50, 49, 59);
    array.RenderFromRendering(&rendering, nullptr, 1);
    EXPECT_EQ(array.GetPixels(), first);
    EXPECT_EQ(array.GetSize(), size);
    // 200 x 100 pixels need 60000 bytes, more than the 15000 held, so the buffer has to be
    // replaced.
    rendering.GetProcessParamPtr()->crop = NbRect(0, 0, 199, 99);
    array.RenderFromRendering(&rendering, nullptr, 1);
    EXPECT_EQ(array.GetSize(), 600 * 100);
    EXPECT_EQ(array.GetBounds(), NbRect(0, 0, 199, 99));
}

TEST_F(RenderFromRenderingTest, EveryFailureFreesTheBufferAndIsThrown) {
    auto* fake = new FailingImage("/e/1.tif", 64, 32);
    ImageRef hold(fake);
    fake->FillPattern();
    ImageProcessParam p;
    p.crop = NbRect(0, 0, 63, 31);
    ImageRendering rendering(hold, p);
    Refusing cancel;
    // Failures met inside the render are rethrown under the array's own operation name: bad_alloc
    // as an allocation failure, other standard exceptions as a failed render. A thrown status
    // keeps its code, as 2202 does, except 1711, which becomes a failed render. A refusal by the
    // progress callback and a failed opening keep both code and message.
    const struct {
        int failure;
        ProgressCB* progress;
        int ensureOpen;
        int code;
        const char* operation; // null: the core's own error passes unchanged
    } cases[] = {
        {0, &cancel, 0, NbErrRenderCancelled, nullptr},
        {0, nullptr, 1701, 1701, nullptr},
        {1, nullptr, 0, NbErrAllocFailed, "ExportImageArray::RenderFromRendering"},
        {2, nullptr, 0, NbErrRenderFailed, "ExportImageArray::RenderFromRendering"},
        {3, nullptr, 0, NbErrRenderFailed, "ExportImageArray::RenderFromRendering"},
        {4, nullptr, 0, NbErrThumbnailReadFailed, "ExportImageArray::RenderFromRendering"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        fake->failure = c.failure;
        fake->ensureOpenResult = c.ensureOpen;
        ExportImageArray array;
        array.SetBounds(NbRect(0, 0, 63, 31));
        array.SetRowBytes(192);
        // The buffer is already as large as the render needs (64 * 3 = 192 bytes by 32 rows), so
        // the failure has to free memory held from before the call.
        array.Create(192 * 32);
        // The call runs twice, once for the message and once for the code. The second run starts
        // without a buffer, and the checks below see the state it leaves.
        const std::string op = OperationOf([&] { array.RenderFromRendering(&rendering, c.progress, 1); });
        EXPECT_EQ(coretest::CodeOf([&] { array.RenderFromRendering(&rendering, c.progress, 1); }), c.code);
        if (c.operation)
            EXPECT_EQ(op, c.operation);
        else
            EXPECT_NE(op, "ExportImageArray::RenderFromRendering");
        EXPECT_EQ(array.GetPixels(), nullptr);
        EXPECT_FALSE(array.IsAllocated());
    }
}

namespace {

// The label's extent in an array filled with 0x55: the columns and rows
// that changed, and whether every changed sample is all-0 or all-1 bits.
struct LabelExtent {
    int width = 0, height = 0;
    bool blackAndWhite = true, hasBlack = false, hasWhite = false;
};

// Compares every sample with the fill value, which works because a label writes only 0 and 0xFF.
// Width and height run from the array's corner to the farthest changed pixel, and both stay 0 if
// nothing was drawn. Row padding is not looked at.
LabelExtent Measure(ExportImageArray& array, int samplesPerPixel) {
    LabelExtent e;
    const NbRect b = array.GetBounds();
    const int bytes = array.GetBytesPerSample();
    for (int32_t y = 0; y <= b.bottom - b.top; ++y)
        for (int32_t x = 0; x <= b.right - b.left; ++x) {
            const uint8_t* p = array.GetPixelAddress(x, y);
            bool changed = false;
            for (int k = 0; k < array.GetChannels() * bytes; ++k) {
                if (p[k] == 0x55) continue;
                changed = true;
                if (k >= samplesPerPixel * bytes || (p[k] != 0 && p[k] != 0xFF)) e.blackAndWhite = false;
                // k ^ 1 is the other byte of the same 16-bit sample (0 and 1, 2 and 3), so a
                // sample with only one byte written is noticed.
                if (bytes == 2 && p[k] != p[k ^ 1]) e.blackAndWhite = false;
                (p[k] ? e.hasWhite : e.hasBlack) = true;
            }
            if (changed) {
                e.width = std::max(e.width, x + 1);
                e.height = std::max(e.height, y + 1);
            }
        }
    return e;
}

} // namespace

TEST(DrawTextLabelTest, WhiteBoxWithBlackLettersCutToTheArray) {
    // A label is two advances wider than its text: 9 characters give 11, 3 give 5. It is 16 rows
    // high, and the array's own width and height cut it further.
    const int adv = kLabelGlyphAdvance;
    const std::string longText(200, 'W');
    const struct {
        int channels, pixelType, bytes, width, height;
        std::string text;
        bool drawn;
        int labelWidth, labelHeight;
    } cases[] = {
        {3, PixelArray::RGB, 1, 400, 40, "N 48 51.5", true, 11 * adv, 16},
        {3, PixelArray::RGB, 2, 400, 40, "N 48 51.5", true, 11 * adv, 16},
        {1, PixelArray::Gray, 1, 400, 40, "E 2", true, 5 * adv, 16},
        {1, PixelArray::Gray, 2, 400, 10, "E 2", true, 5 * adv, 10}, // a 10-row strip
        {3, PixelArray::RGB, 1, 1000, 20, longText, true, 768, 16},  // cut at the label's width
        {3, PixelArray::RGB, 1, 30, 20, "N 48 51.5", true, 30, 16},  // cut at the array's width
        {3, PixelArray::RGB, 1, 400, 40, "", false, 0, 0},
        {4, PixelArray::FourSample, 1, 400, 40, "N 48", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << "x" << c.bytes << " " << c.width << "x" << c.height << " '"
                                        << c.text.substr(0, 12) << "'");
        ExportImageArray array;
        array.SetPixelType(c.pixelType);
        array.SetChannels(c.channels);
        array.SetBytesPerSample(c.bytes);
        // The bounds start away from 0, 0, so a label placed by image coordinates instead of array
        // coordinates would miss the corner.
        array.SetBounds(NbRect(100, 200, 100 + c.width - 1, 200 + c.height - 1));
        // Rounds up to a multiple of 4: 30 pixels of 3 bytes give 90, and (90 + 3) & ~3 is 92.
        const int32_t rowBytes = (c.width * c.channels * c.bytes + 3) & ~3;
        array.SetRowBytes(rowBytes);
        array.Create(uint64_t(rowBytes) * c.height);
        std::memset(array.GetPixels(), 0x55, size_t(rowBytes) * c.height);
        EXPECT_EQ(array.DrawTextLabel(c.text), c.drawn);
        // Measured also when nothing is drawn: an extent of 0 x 0 then shows that a refused label
        // left the pixels untouched.
        const LabelExtent e = Measure(array, c.channels);
        EXPECT_EQ(e.width, c.labelWidth);
        EXPECT_EQ(e.height, c.labelHeight);
        EXPECT_TRUE(e.blackAndWhite);
        EXPECT_EQ(e.hasBlack, c.drawn);
        EXPECT_EQ(e.hasWhite, c.drawn);
    }
}
