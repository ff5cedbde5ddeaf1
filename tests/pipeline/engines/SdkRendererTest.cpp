/*
 * Exercises SdkRenderer on its own: parameter cells, strip planning, the file cache, the rules for
 * output types and complete renders of small synthetic files. Values are copied into raw cells and
 * ParameterChanged announces them; PrepareStages then builds the stages, and RenderImage reads its
 * samples through a fake image backed by a byte vector. Some strip tests write the cells directly,
 * because the planning methods take their inputs from there. The strip and progress callbacks are
 * plain functions, so what they collect sits in globals that a test must set or clear before it
 * renders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Fnv64.h"
#include "GoldenHashes.h"
#include "LutStage.h"
#include "RawUnpackStage.h"
#include "RendererImage.h"
#include "SdkRenderer.h"
#include "VqOutputTypes.h"

using namespace lumora;

namespace {

// An image whose file is a byte vector; it records every read.
class FakeImage : public RendererImage {
public:
    std::vector<uint8_t> file;
    std::vector<std::pair<uint64_t, uint32_t>> reads;
    VqStatus failWith = VQ_OK;

    VqStatus ReadFileBytes(void* dst, uint64_t offset, uint32_t count, uint32_t) override {
        // Logged before either failure check, so refused reads count too and a test can tell that
        // no read was tried at all.
        reads.emplace_back(offset, count);
        if (failWith != VQ_OK) return failWith;
        if (offset + count > file.size()) return 38; // reading past the end of the file
        std::memcpy(dst, file.data() + offset, count);
        return VQ_OK;
    }
    VqStatus OnImageTypeChanged(uint32_t, uint32_t*, int32_t*) override { return VQ_OK; }
};

// Copies exactly sizeof value bytes, so T has to match the size of the cell: hence the casts at
// the call sites, such as int16_t(1) for the two-byte subsample. An array argument would decay to
// a pointer and the pointer would be stored, which is why arrays are copied with memcpy instead. A
// failed ASSERT leaves only this helper; the calling test goes on.
template <typename T> void setParam(SdkRenderer& r, uint32_t id, T value) {
    std::memcpy(r.Parameter(id), &value, sizeof value);
    ASSERT_EQ(r.ParameterChanged(id), VQ_OK);
}

// An engine that marks its cache decoded, as the engines' DecodeCache does.
struct DecodingRenderer : SdkRenderer {
    VqStatus DecodeCache(void*, int32_t, int32_t, int32_t) override {
        // ResetCacheState acts only when this flag is set, so the reset test needs a renderer that
        // sets it.
        cacheDecoded_ = 1;
        return VQ_OK;
    }
};

} // namespace

TEST(SdkRendererParameters, EveryIdHasItsOwnCellAndSubsampleStartsAtOne) {
    SdkRenderer r;
    std::set<void*> cells;
    for (uint32_t id = 0; id < RP_PARAMETER_COUNT; ++id) {
        ASSERT_NE(r.Parameter(id), nullptr) << id;
        cells.insert(r.Parameter(id));
    }
    // Two ids sharing an address would collapse into one entry of the set, so equal counts prove
    // that the addresses are distinct. Overlap of neighbouring cells is a matter for the size
    // test.
    EXPECT_EQ(cells.size(), size_t(RP_PARAMETER_COUNT));
    // The count itself is the first id out of range and answers null.
    EXPECT_EQ(r.Parameter(RP_PARAMETER_COUNT), nullptr);
    EXPECT_EQ(*static_cast<int16_t*>(r.Parameter(RP_SUBSAMPLE)), 1);
    EXPECT_EQ(*static_cast<int32_t*>(r.Parameter(RP_OUTPUT_TYPE)), 0);
}

// Each cell records its size; no cell reaches into another.
TEST(SdkRendererParameters, EveryCellHasItsSize) {
    SdkRenderer r;
    struct Case {
        uint32_t id;
        size_t bytes;
    };
    for (const Case& c : {Case{RP_SUBSAMPLE, 2}, Case{RP_PAD_BYTES, 1}, Case{RP_OUTPUT_TYPE, 4}, Case{RP_ROTATION, 4},
                          Case{RP_OUTPUT_WINDOW, 8}, Case{RP_WHITE_BALANCE, 6}, Case{RP_SHADING_POLY_1, 20},
                          Case{RP_PROCESSING_DIRECTORY, 260}, Case{RP_MODEL_NAME, 260}, Case{RP_THUMBNAIL_INFO, 32},
                          Case{RP_COLOR_MATRIX, 72}, Case{RP_UNPACK_TABLE, sizeof(void*)}, Case{RP_LINEAR_GAIN, 4},
                          Case{RP_BALANCE_STATE, 20}, Case{RP_SHARPEN_KERNEL, 56}, Case{RP_SHARPEN_5, 4},
                          Case{RP_CFA_TABLE_SIZE, 2}, Case{RP_DEMOSAIC_THRESHOLD, 2}})
        EXPECT_EQ(r.ParameterSize(c.id), c.bytes) << c.id;
    EXPECT_EQ(r.ParameterSize(RP_PARAMETER_COUNT), 0u);

    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    for (uint32_t id = 0; id < RP_PARAMETER_COUNT; ++id) {
        ASSERT_GT(r.ParameterSize(id), 0u) << id;
        const uintptr_t at = reinterpret_cast<uintptr_t>(r.Parameter(id));
        ranges.emplace_back(at, at + r.ParameterSize(id));
    }
    // Once sorted by start address, comparing each range with the next is enough: if none ends
    // after its successor begins, no two ranges overlap anywhere. Ranges that touch are allowed.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) EXPECT_LE(ranges[i - 1].second, ranges[i].first) << i;
}

// The base renderer's own pipeline over a small colour file of 8-bit codes.
struct BaseRendererFixture {
    SdkRenderer r;
    FakeImage image;
    std::vector<uint16_t> table = std::vector<uint16_t>(256);
    uint16_t tone[32768];
    uint16_t gamma[4096];

    // Sets up a file of one repeated code and the parameters a render needs, but leaves
    // PrepareStages to the test, so that parameters can still be changed first. The renderer is
    // given pointers to the image, the table and the curves held in this object; a copied fixture
    // would still point into the one it was copied from.
    explicit BaseRendererFixture(int32_t group = 2, int32_t w = 64, int32_t h = 48, uint8_t code = 100) {
        // Spreads the 8-bit codes over 0 to 4095, rounding down: code 100 becomes 409500 / 255 =
        // 1605, and code 255 becomes 4095, the maximum set below.
        for (uint32_t i = 0; i < 256; ++i) table[i] = uint16_t(i * 4095 / 255);
        // Identity up to 4095 and flat above it, so larger values are held at the maximum.
        for (uint32_t i = 0; i < 32768; ++i) tone[i] = uint16_t(std::min<uint32_t>(i, 4095));
        for (uint32_t i = 0; i < 4096; ++i) gamma[i] = uint16_t(i * 16);
        // Sixteen bytes come before the samples, matching RP_DATA_OFFSET below. They hold the same
        // code as the samples.
        image.file.assign(16 + size_t(w) * size_t(h), code);
        setParam(r, RP_IS_COLOR, int32_t(1));
        setParam(r, RP_SENSOR_GROUP, group);
        setParam<RendererImage*>(r, RP_IMAGE, &image);
        setParam(r, RP_OUTPUT_WINDOW, SdkRect{0, 0, int16_t(w), int16_t(h)});
        const uint16_t balance[3] = {256, 256, 256};
        std::memcpy(r.Parameter(RP_WHITE_BALANCE), balance, sizeof balance);
        std::memcpy(r.Parameter(RP_SAMPLE_BALANCE), balance, sizeof balance);
        setParam<uint16_t*>(r, RP_UNPACK_TABLE, table.data());
        setParam(r, RP_RAW_WIDTH, w);
        setParam(r, RP_RAW_HEIGHT, h);
        setParam(r, RP_MAX_VALUE, uint16_t(4095));
        const int32_t unit[5] = {0, 0, 0, 0, 0x100000};
        std::memcpy(r.Parameter(RP_SHADING_POLY_1), unit, sizeof unit);
        std::memcpy(r.Parameter(RP_SHADING_POLY_2), unit, sizeof unit);
        setParam(r, RP_DATA_OFFSET, int32_t(16));
        setParam(r, RP_DATA_SIZE, w * h);
        setParam<uint16_t*>(r, RP_TONE_CURVE, tone);
        setParam<uint16_t*>(r, RP_OUTPUT_CURVE, gamma);
        setParam(r, RP_OUTPUT_CURVE_SIZE, int32_t(4096));
        setParam(r, RP_SUBSAMPLE, int16_t(1));
        RationalValue identity[9];
        // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix and get 32/32; the others get
        // 0/32. Together they make an identity matrix in rational form.
        for (int i = 0; i < 9; ++i) identity[i] = {i % 4 == 0 ? 32 : 0, 32};
        std::memcpy(r.Parameter(RP_COLOR_MATRIX), identity, sizeof identity);
        std::memcpy(r.Parameter(RP_COLOR_MATRICES), identity, sizeof identity);
    }
};

// PrepareStages works once: with stages in place it returns VQ_OK and keeps both the objects and
// their settings. Later edits therefore reach the stages through ParameterChanged, and only for
// ids that pass them on. Changing the offset alone leaves the unpack stage at 0, while announcing
// the table carries the 20 into the unpack and sample stages together.
TEST(SdkRendererBasePipeline, PrepareStagesOnceAndByGroup) {
    BaseRendererFixture f(0);
    ASSERT_EQ(f.r.PrepareStages(), VQ_OK);
    ASSERT_NE(f.r.UnpackStage(), nullptr);
    ASSERT_NE(f.r.SampleStage(), nullptr);
    ASSERT_NE(f.r.Shading(), nullptr);
    const auto* unpack = f.r.UnpackStage();
    const auto* shading = f.r.Shading();
    // A second call changes nothing, even after parameters changed.
    setParam(f.r, RP_UNPACK_OFFSET, uint16_t(20));
    EXPECT_EQ(f.r.PrepareStages(), VQ_OK);
    EXPECT_EQ(f.r.UnpackStage(), unpack);
    EXPECT_EQ(f.r.Shading(), shading);
    EXPECT_EQ(f.r.UnpackStage()->offset, 0);
    // The offset reaches the stages with the next change of the table.
    ASSERT_EQ(f.r.ParameterChanged(RP_UNPACK_TABLE), VQ_OK);
    EXPECT_EQ(f.r.UnpackStage()->offset, 20);
    EXPECT_EQ(f.r.SampleStage()->offset, 20);

    // A group that is not supported is refused, and no shading stage is left behind.
    BaseRendererFixture bad(3);
    EXPECT_EQ(bad.r.PrepareStages(), VQ_ERR_BAD_STAGE_MODE);
    EXPECT_EQ(bad.r.Shading(), nullptr);

    // Without stages there is nothing to render with.
    BaseRendererFixture none(0);
    ImageBufferRecord buffer{};
    // Gives the record a buffer that is not null, so the refusal below is down to the unprepared
    // stages. The single byte is never meant to receive a strip.
    uint8_t byte = 0;
    buffer.buffer = &byte;
    EXPECT_EQ(none.r.RenderImage(&buffer, nullptr), VQ_ERR_BAD_STAGE_MODE);
    EXPECT_EQ(none.r.DecodeCache(nullptr, 1, 1, 0), VQ_OK);
}

// Answers null on every call, the first included, so a render using it ends with
// VQ_ERR_BAD_HANDLE.
void* NullAfterFirst(void*, uint32_t, int32_t) { return nullptr; }
// Hands back the buffer it was given, so each strip overwrites the one before. That is enough
// where only the progress calls matter.
void* SameBuffer(void* buffer, uint32_t, int32_t) { return buffer; }
std::vector<std::pair<int32_t, int32_t>> gProgress;
int32_t RecordProgress(int32_t state, int32_t percent, int32_t, int32_t) {
    gProgress.emplace_back(state, percent);
    return 1;
}
int32_t gStopAt = 0;
// Answers 1 while fewer than gStopAt calls have been recorded and 0 from that call on. With
// gStopAt at 3, the start call and the first strip pass, and the report of the second strip
// cancels.
int32_t StopProgress(int32_t state, int32_t percent, int32_t, int32_t) {
    gProgress.emplace_back(state, percent);
    return int32_t(gProgress.size()) < gStopAt;
}

// The 52 by 36 window at 6, 6 leaves exactly six samples on each side of the 64 by 48 sensor (6 +
// 52 + 6 and 6 + 36 + 6). Each part clears gProgress first, because both the call counts and the
// stop position are taken from its size.
TEST(SdkRendererBasePipeline, RendersStripsWithCallbacksAndProgress) {
    BaseRendererFixture f(0);
    ASSERT_EQ(f.r.PrepareStages(), VQ_OK);
    setParam(f.r, RP_OUTPUT_TYPE, int32_t(VQ_TYPE_RGB8));
    setParam(f.r, RP_OUTPUT_WINDOW, SdkRect{6, 6, 52, 36});
    // One strip: the progress callback runs once for the start and six times
    // after, the last time with the final state at 100.
    std::vector<uint8_t> out(52 * 36 * 3, 0xEE);
    ImageBufferRecord buffer{};
    buffer.buffer = out.data();
    buffer.bufferBytes = uint32_t(out.size());
    ProgressRecord progress{};
    progress.callback = &RecordProgress;
    gProgress.clear();
    ASSERT_EQ(f.r.RenderImage(&buffer, &progress), VQ_OK);
    ASSERT_EQ(gProgress.size(), 7u);
    EXPECT_EQ(gProgress.front(), std::make_pair(0, 0));
    EXPECT_EQ(gProgress.back(), std::make_pair(2, 100));
    // The file holds a single code, so every pixel has to equal the first one. The comparison
    // starts at the second pixel, three bytes in.
    for (size_t i = 3; i < out.size(); i += 3)
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + 3, out.begin() + i)) << i;
    // Several strips: one report per strip, only the last one final.
    buffer.bufferBytes = 52 * 3 * 12;
    // The buffer size is now 52 * 3 * 12 = 1872 bytes, or 12 of the 36 output rows. Several strips
    // therefore need a callback that supplies a buffer for the next one.
    buffer.stripCallback = &SameBuffer;
    gProgress.clear();
    ASSERT_EQ(f.r.RenderImage(&buffer, &progress), VQ_OK);
    ASSERT_GT(gProgress.size(), 2u);
    EXPECT_EQ(gProgress.back(), std::make_pair(2, 100));
    for (size_t i = 1; i + 1 < gProgress.size(); ++i) EXPECT_EQ(gProgress[i].first, 1) << i;
    // The start call is not a strip, so it is taken off the number of reports.
    const size_t strips = gProgress.size() - 1;
    // A stop asked for in the second strip ends the rendering there.
    gProgress.clear();
    gStopAt = 3;
    progress.callback = &StopProgress;
    EXPECT_EQ(f.r.RenderImage(&buffer, &progress), VQ_ERR_CANCELLED);
    EXPECT_EQ(gProgress.size(), 3u);
    // A complete run makes strips + 1 calls, so fewer calls show that the rendering really ended
    // early.
    EXPECT_LT(gProgress.size(), strips + 1);
    // A strip callback that answers null stops the rendering.
    buffer.stripCallback = &NullAfterFirst;
    EXPECT_EQ(f.r.RenderImage(&buffer, nullptr), VQ_ERR_BAD_HANDLE);
}

// Points at the vector that collects the current render. It must be set before AppendStrip runs,
// and cleared once that vector is gone.
std::vector<uint8_t>* gStrips = nullptr;
// Copies the strip out before returning the same buffer, because the next strip overwrites it. The
// collected bytes are thus the whole output in the order the strips were delivered.
void* AppendStrip(void* buffer, uint32_t bytes, int32_t) {
    const uint8_t* strip = static_cast<const uint8_t*>(buffer);
    gStrips->insert(gStrips->end(), strip, strip + bytes);
    return buffer;
}

// One row of the golden table, found by its colour flag and type. Equal hashes mean equal results:
// type 0 gives the same in both colour modes, monochrome types 4 and 8 agree, as do monochrome
// types 6 and 10, and types 15 to 20 share one hash throughout.
struct BaseExpected {
    bool colour;
    uint32_t type;
    uint64_t hash; // over every subsample and rotation of the type
};

// clang-format off
const BaseExpected kBaseExpected[] = {
    {true, 0, 0x1EC742AC9A8D2AD1ull},
    {true, 2, 0x21ACB0556764921Dull},
    {true, 3, 0x2B90457E347B3E65ull},
    {true, 4, 0x16FAE589CDE3DEBDull},
    {true, 5, 0x963D521C3176AC8Dull},
    {true, 6, 0x4FCCD8824BB4D585ull},
    {true, 7, 0xD7A4BE2B95F7F045ull},
    {true, 8, 0x2DC1749047081475ull},
    {true, 9, 0x34A182ECF897051Dull},
    {true, 10, 0xBB2272861421C525ull},
    {true, 11, 0xD46CDA5DF085AC65ull},
    {true, 12, 0xDE3EE2A5AA797E6Dull},
    {true, 13, 0xBCE618F25A2F1915ull},
    {true, 14, 0x11D0E788F02E0665ull},
    {true, 15, 0xA9340B6795F19075ull},
    {true, 16, 0xA9340B6795F19075ull},
    {true, 17, 0xA9340B6795F19075ull},
    {true, 18, 0xA9340B6795F19075ull},
    {true, 19, 0xA9340B6795F19075ull},
    {true, 20, 0xA9340B6795F19075ull},
    {false, 0, 0x1EC742AC9A8D2AD1ull},
    {false, 2, 0xF5BB7293944B57A1ull},
    {false, 3, 0xD7053C039547BA15ull},
    {false, 4, 0x3ED5731DD716D319ull},
    {false, 5, 0xF256D5AAA337496Dull},
    {false, 6, 0x7AA56ACCB66ADB75ull},
    {false, 7, 0x7D4FDF5565E8B4E5ull},
    {false, 8, 0x3ED5731DD716D319ull},
    {false, 9, 0x24B16108732A6815ull},
    {false, 10, 0x7AA56ACCB66ADB75ull},
    {false, 11, 0x82116FC623F51905ull},
    {false, 12, 0x430E19D35C0DBDEDull},
    {false, 13, 0x8F12AE19365B880Dull},
    {false, 14, 0x063B0E26F9F6668Dull},
    {false, 15, 0xA9340B6795F19075ull},
    {false, 16, 0xA9340B6795F19075ull},
    {false, 17, 0xA9340B6795F19075ull},
    {false, 18, 0xA9340B6795F19075ull},
    {false, 19, 0xA9340B6795F19075ull},
    {false, 20, 0xA9340B6795F19075ull},
};
// clang-format on

// The base pipeline's renders of a file with detail in it, in strips, against
// hashes taken from renders known to be right: a change of any output byte,
// strip size or status shows here. The window keeps its margins inside the
// sensor: rows the window copy leaves unwritten outside it are not rendered
// alike from one call to the next.
TEST(SdkRendererBasePipeline, EveryTypeSubsampleAndRotationRendersAsBefore) {
    lumora::test::GoldenHashes<BaseExpected> golden(kBaseExpected);
    constexpr int32_t kWidth = 80, kHeight = 60;
    for (bool colour : {true, false}) {
        // A new fixture for each colour mode, because PrepareStages builds the stages only once.
        // The colour flag has to be set before that call.
        BaseRendererFixture f(0, kWidth, kHeight);
        // Fills every sample with a value that depends on both its row and its column, wrapped to
        // a byte. At x = 10, y = 20 the sum is 70 + 260 + 200 % 31 = 344, which is stored as 88.
        // Shifted, swapped or wrongly rotated samples therefore change the hash.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                f.image.file[16 + size_t(y) * kWidth + size_t(x)] = uint8_t(x * 7 + y * 13 + (x * y) % 31);
        setParam(f.r, RP_IS_COLOR, int32_t(colour ? 1 : 0));
        // Leaves eight samples free on every side: columns 8 to 71 of 80 and rows 8 to 51 of 60.
        setParam(f.r, RP_OUTPUT_WINDOW, SdkRect{8, 8, kWidth - 16, kHeight - 16});
        ASSERT_EQ(f.r.PrepareStages(), VQ_OK);
        for (uint32_t type = VQ_TYPE_RAW; type <= VQ_TYPE_LAST; ++type) {
            if (type == 1) continue; // not a type
            // One hash runs through all twelve renders of a type, three subsamples by four
            // rotations. The order of these loops is part of the expected value, so reordering
            // them invalidates the table.
            lumora::test::Fnv64 hash;
            for (int16_t subsample : {int16_t(1), int16_t(2), int16_t(4)}) {
                for (float rotation : {0.0f, 90.0f, 180.0f, 270.0f}) {
                    setParam(f.r, RP_OUTPUT_TYPE, int32_t(type));
                    setParam(f.r, RP_SUBSAMPLE, subsample);
                    setParam(f.r, RP_ROTATION, rotation);
                    // The buffer has 80 * 8 * 16 = 10240 bytes. The widest formats take 8 bytes a
                    // pixel, so an unrotated full-size row of 64 pixels needs 512 bytes and 20
                    // rows fit. The 44 rows of the window then need several strips, and
                    // AppendStrip joins them.
                    std::vector<uint8_t> strips, buffer(kWidth * 8 * 16, 0xEE);
                    gStrips = &strips;
                    ImageBufferRecord record{};
                    record.buffer = buffer.data();
                    record.bufferBytes = uint32_t(buffer.size());
                    record.stripCallback = &AppendStrip;
                    // The status and length go in ahead of the bytes, so a refused render still
                    // contributes to the hash and differs from one that succeeds with no output.
                    hash.Add32(f.r.RenderImage(&record, nullptr));
                    hash.Add32(uint32_t(strips.size()));
                    hash.Add(strips.data(), strips.size());
                }
            }
            // Holds the result in the form of a table row. The longest one, with false and a
            // two-digit type, takes 35 characters and the terminator.
            char line[64];
            std::snprintf(line, sizeof line, "{%s, %u, 0x%016" PRIX64 "ull},", colour ? "true" : "false", type,
                          hash.value());
            golden.Check([&](const BaseExpected& e) { return e.colour == colour && e.type == type; }, hash.value(),
                         line);
        }
    }
    // The vectors it pointed to were local to the loop and no longer exist.
    gStrips = nullptr;
    golden.ExpectEveryRowChecked();
}

// A window whose margins reach above and below the sensor renders the same
// every time, whatever the memory it is rendered in held before (here the
// buffers of another file's render, freed just before).
TEST(SdkRendererBasePipeline, AWindowReachingPastTheSensorRendersAlikeEveryTime) {
    constexpr int32_t kWidth = 80, kHeight = 60;
    // Renders into a fresh buffer filled with 0xEE and returns it. A byte the renderer failed to
    // write would hold the same filler in every result, so differences between two results come
    // from what was written.
    const auto render = [](BaseRendererFixture& f) {
        std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3, 0xEE);
        ImageBufferRecord record{};
        record.buffer = out.data();
        record.bufferBytes = uint32_t(out.size());
        EXPECT_EQ(f.r.RenderImage(&record, nullptr), VQ_OK);
        return out;
    };
    // The seed changes the horizontal step of the pattern, so the two files differ and leave
    // different contents in memory. The output is RGB8, which matches the three bytes a pixel that
    // the render helper allocates.
    const auto patterned = [](BaseRendererFixture& f, int seed) {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                f.image.file[16 + size_t(y) * kWidth + size_t(x)] = uint8_t(x * seed + y * 13 + (x * y) % 31);
        setParam(f.r, RP_OUTPUT_TYPE, int32_t(VQ_TYPE_RGB8));
        ASSERT_EQ(f.r.PrepareStages(), VQ_OK);
    };
    // Both keep the constructor's window, the full 80 by 60 sensor, so the margins around it lie
    // outside the stored samples.
    BaseRendererFixture first(0, kWidth, kHeight), other(0, kWidth, kHeight, 250);
    patterned(first, 7);
    patterned(other, 3);
    const std::vector<uint8_t> once = render(first);
    render(other);
    // Compared twice with the other file rendered in between each time, so a result that depends
    // on leftover memory has two chances to show.
    EXPECT_EQ(render(first), once);
    render(other);
    EXPECT_EQ(render(first), once);
}

TEST(SdkRendererBasePipeline, SampleWhiteBalance) {
    BaseRendererFixture f(0);
    ASSERT_EQ(f.r.PrepareStages(), VQ_OK);
    SdkRect area{8, 8, 16, 16};
    uint16_t rgb[3] = {};
    ASSERT_EQ(f.r.SampleWhiteBalance(&area, rgb, 0, nullptr), VQ_OK);
    // The expected value is the table entry for code 100: 409500 / 255, rounded down to 1605. With
    // equal balance factors and a flat file the three channels agree.
    const uint16_t v = uint16_t(100 * 4095 / 255);
    EXPECT_EQ(rgb[0], v);
    EXPECT_EQ(rgb[1], v);
    EXPECT_EQ(rgb[2], v);
    // One saturated byte inside the area.
    f.image.file[16 + 10 * 64 + 12] = 255;
    // The changed byte is row 10, column 12, inside the area of rows and columns 8 to 23. Code 255
    // maps to 4095, the maximum, and one such sample is enough to refuse the whole area. The edit
    // is noticed after an earlier successful call, so the samples are read again each time.
    EXPECT_EQ(f.r.SampleWhiteBalance(&area, rgb, 0, nullptr), VQ_ERR_SAMPLE_SATURATED);
    // An area off the sensor is refused before anything is read.
    SdkRect outside{60, 8, 16, 16};
    // Columns 60 to 75 run past the sensor width of 64.
    EXPECT_EQ(f.r.SampleWhiteBalance(&outside, rgb, 0, nullptr), VQ_ERR_BAD_ARGUMENT);
}

TEST(SdkRendererFormat, OutputFormatOfEveryType) {
    SdkRenderer r;
    struct Row {
        uint32_t type;
        int32_t bytes, channels;
        VqStatus status;
    };
    const Row rows[] = {{0, 1, 1, 0},
                        {1, 0, 0, VQ_ERR_BAD_IMAGE_TYPE},
                        {2, 1, 1, 0},
                        {3, 2, 1, 0},
                        {4, 1, 3, 0},
                        {5, 1, 4, 0},
                        {6, 2, 3, 0},
                        {7, 2, 4, 0},
                        {8, 1, 3, 0},
                        {9, 1, 4, 0},
                        {10, 2, 3, 0},
                        {11, 2, 4, 0},
                        {12, 1, 3, 0},
                        {13, 2, 3, 0},
                        {14, 2, 3, 0},
                        {15, 1, 1, 0},
                        {16, 2, 1, 0},
                        {17, 1, 4, 0},
                        {18, 2, 4, 0},
                        {19, 1, 3, 0},
                        {20, 2, 3, 0},
                        {21, 0, 0, VQ_ERR_BAD_IMAGE_TYPE},
                        {0xFFFFFFFF, 0, 0, VQ_ERR_BAD_IMAGE_TYPE}};
    for (const Row& row : rows) {
        // Both start at -1, so the zeros expected for refused types prove that the outputs are
        // written on failure as well.
        int32_t b = -1, c = -1;
        EXPECT_EQ(r.GetOutputFormat(row.type, &b, &c), row.status) << row.type;
        EXPECT_EQ(b, row.bytes) << row.type;
        EXPECT_EQ(c, row.channels) << row.type;
    }
}

namespace {
// One call of ConfigureOutput and what it should give. The buffer is in bytes, while the width and
// height are in sensor samples before rotation and subsampling. The plan is compared only when the
// status is VQ_OK, so refused cases leave it empty.
struct PlanCase {
    const char* what;
    uint32_t buffer;
    int32_t w, h;
    int16_t subsample;
    float rotation;
    uint8_t pad;
    uint32_t type;
    int32_t isColour;
    VqStatus status;
    StripPlan plan; // rowMargin, colMargin, stripSize, stripWidth, stripCount, lastRows, lastWidth
};
} // namespace

TEST(SdkRendererStrips, PlansForSizesSubsamplesAndRotations) {
    // At full size, strips are lowered until the last one has at least 6 rows: a buffer of 16 rows
    // for 20 would leave 4, so the plan uses 14 and 6. When subsampling, the buffer holds output
    // rows, each standing for several source rows: at factor 2, three rows of 150 bytes cover 6
    // source rows, and 50 rows make 9 strips with 2 left over. At factor 4 the 50 rows are first
    // cut to 48, giving 12 strips of 4. At 90 degrees the strips divide the columns: 100 becomes
    // 40, 40 and 20.
    const PlanCase cases[] = {
        {"10 rows, buffer of 8 rows: lowered to 2", 8 * 30, 10, 10, 1, 0, 0, 4, 1, VQ_ERR_STRIP_TOO_SMALL, {}},
        {"10 rows, buffer of 10 rows: one strip", 10 * 30, 10, 10, 1, 0, 0, 4, 1, 0, {4, 4, 10, 10, 1, 10, 10}},
        {"last strip kept at 6 rows or more", 16 * 30, 10, 20, 1, 0, 0, 4, 1, 0, {4, 4, 14, 10, 2, 6, 10}},
        {"odd row count from the buffer is made even", 9 * 30, 10, 18, 1, 0, 0, 4, 1, 0, {4, 4, 6, 10, 3, 6, 10}},
        {"pad bytes count in every row", 10 * 12, 10, 10, 1, 180, 2, 2, 1, 0, {4, 4, 10, 10, 1, 10, 10}},
        {"rotation 90: 40-column strips over 100 columns",
         40 * 60,
         100,
         20,
         1,
         90,
         0,
         4,
         1,
         0,
         {4, 4, 20, 40, 3, 20, 20}},
        {"subsample 2: strip a multiple of the factor", 3 * 150, 100, 50, 2, 0, 0, 4, 1, 0, {4, 0, 6, 100, 9, 2, 100}},
        {"subsample 4: one output row", 1 * 75, 100, 50, 4, 0, 0, 4, 1, 0, {4, 0, 4, 100, 12, 4, 100}},
        {"subsample 2: window cut to a multiple of the factor",
         5 * 150,
         101,
         51,
         2,
         0,
         0,
         4,
         1,
         0,
         {4, 0, 10, 100, 5, 10, 100}},
        {"subsample 2: buffer below one row plus pad", 150, 100, 50, 2, 0, 1, 4, 1, VQ_ERR_STRIP_TOO_SMALL, {}},
        {"monochrome file has context rows but no margin columns",
         10 * 10,
         10,
         10,
         1,
         0,
         0,
         2,
         0,
         0,
         {4, 0, 10, 10, 1, 10, 10}},
        {"type 1 is not a type", 10000, 10, 10, 1, 0, 0, 1, 1, VQ_ERR_BAD_IMAGE_TYPE, {}},
        {"huge buffer, window of 4 rows", 0xFFFFFFFFu, 10, 4, 1, 0, 0, 4, 1, VQ_ERR_STRIP_TOO_SMALL, {}},
        {"huge buffer, window of 8 rows: one strip of 8",
         0xFFFFFFFFu,
         10,
         8,
         1,
         0,
         0,
         4,
         1,
         0,
         {4, 4, 8, 10, 1, 8, 10}},
        {"huge buffer, window of 9 rows: one strip of 10",
         0xFFFFFFFFu,
         10,
         9,
         1,
         0,
         0,
         4,
         1,
         0,
         {4, 4, 10, 10, 1, 9, 10}},
        {"huge buffer at subsample 2: one strip of the window",
         0xFFFFFFFFu,
         100,
         50,
         2,
         0,
         0,
         4,
         1,
         0,
         {4, 0, 50, 100, 1, 50, 100}},
        {"huge buffer, rotation 90: one strip of every column",
         0xFFFFFFFFu,
         100,
         20,
         1,
         90,
         0,
         4,
         1,
         0,
         {4, 4, 20, 100, 1, 20, 100}},
    };
    for (const PlanCase& c : cases) {
        // A new renderer for each case keeps one case's cells and output settings out of the next.
        SdkRenderer r;
        *static_cast<int16_t*>(r.Parameter(RP_SUBSAMPLE)) = c.subsample;
        *static_cast<int32_t*>(r.Parameter(RP_IS_COLOR)) = c.isColour;
        *static_cast<int32_t*>(r.Parameter(RP_OUTPUT_TYPE)) = int32_t(c.type);
        StripPlan plan;
        const VqStatus s = r.ConfigureOutput(c.buffer, 0, 0, c.w, c.h, &plan, c.rotation, c.pad, c.type);
        EXPECT_EQ(s, c.status) << c.what;
        if (s != VQ_OK || c.status != VQ_OK) continue;
        EXPECT_EQ(plan.rowMargin, c.plan.rowMargin) << c.what;
        EXPECT_EQ(plan.colMargin, c.plan.colMargin) << c.what;
        EXPECT_EQ(plan.stripSize, c.plan.stripSize) << c.what;
        EXPECT_EQ(plan.stripWidth, c.plan.stripWidth) << c.what;
        EXPECT_EQ(plan.stripCount, c.plan.stripCount) << c.what;
        EXPECT_EQ(plan.lastRows, c.plan.lastRows) << c.what;
        EXPECT_EQ(plan.lastWidth, c.plan.lastWidth) << c.what;
        // The size rule depends on the factor: subsampled strips are whole multiples of it, and
        // full-size strips are even and at least 6 rows high. The last strip is exempt from
        // evenness, as in the case with 9 rows.
        if (c.subsample > 1)
            EXPECT_EQ(plan.stripSize % c.subsample, 0) << c.what;
        else
            EXPECT_TRUE(plan.stripSize % 2 == 0 && plan.stripSize >= 6) << c.what;
    }
}

// Raw output needs no context samples, even for a colour file that would get margins of 4 and 4
// for type 4.
TEST(SdkRendererStrips, RawOutputTypeHasNoMargins) {
    SdkRenderer r;
    *static_cast<int32_t*>(r.Parameter(RP_IS_COLOR)) = 1;
    StripPlan plan;
    ASSERT_EQ(r.ConfigureOutput(10 * 10, 0, 0, 10, 10, &plan, 0, 0, 0), VQ_OK);
    EXPECT_EQ(plan.rowMargin, 0);
    EXPECT_EQ(plan.colMargin, 0);
}

TEST(SdkRendererStrips, FitStripHeightGuards) {
    SdkRenderer r;
    // The height is both input and output: it goes in as the rows that fit the buffer and is
    // lowered in steps of two until it suits the factor and the total.
    uint32_t n = 5;
    EXPECT_EQ(r.FitStripHeight(1, &n, 13), VQ_ERR_STRIP_TOO_SMALL);
    n = 7; // odd heights lowered past 1 must stop, not wrap
    EXPECT_EQ(r.FitStripHeight(1, &n, 9), VQ_ERR_STRIP_TOO_SMALL);
    n = 7; // an odd count can never reach a multiple of an even factor
    EXPECT_EQ(r.FitStripHeight(4, &n, 100), VQ_ERR_STRIP_TOO_SMALL);
    // 8 is not a multiple of 3, but two less is 6, which is accepted although 100 rows then leave
    // a last strip of 4. The minimum of 6 rows for the last strip applies at factor 1.
    n = 8;
    EXPECT_EQ(r.FitStripHeight(3, &n, 100), VQ_OK);
    EXPECT_EQ(n, 6u);
    // Neither 4 nor 2 is a multiple of 3, so the search runs out and is refused.
    n = 4;
    EXPECT_EQ(r.FitStripHeight(3, &n, 100), VQ_ERR_STRIP_TOO_SMALL);
    *static_cast<int16_t*>(r.Parameter(RP_SUBSAMPLE)) = 0;
    StripPlan plan;
    EXPECT_EQ(r.ConfigureOutput(1000, 0, 0, 10, 10, &plan, 0, 0, 4), VQ_ERR_BAD_SUBSAMPLE);
}

TEST(SdkRendererStrips, SourceRectanglesFollowTheRotation) {
    SdkRenderer r;
    *static_cast<int32_t*>(r.Parameter(RP_IS_COLOR)) = 1;
    *static_cast<int32_t*>(r.Parameter(RP_OUTPUT_TYPE)) = 4;
    StripPlan plan;
    ASSERT_EQ(r.ConfigureOutput(40 * 60, 10, 20, 100, 20, &plan, 90, 0, 4), VQ_OK);
    ClipRecord clip;
    struct Want {
        float rotation;
        int32_t strip;
        SdkRect rect;
    };
    // Strips of 40, 40 and 20 columns over a window at 10, 20, widened by a margin of 4 on each
    // side. Strip 1 at 90 degrees starts at 10 + 40 - 4 = 46 and is 40 + 8 = 48 wide; strip 2
    // starts at 10 + 80 - 4 = 86 and is 20 + 8 = 28 wide. At 270 degrees the same rectangles come
    // in reverse order, so the short strip is first.
    const Want wants[] = {
        {90, 0, {6, 16, 48, 28}},   {90, 1, {46, 16, 48, 28}},  {90, 2, {86, 16, 28, 28}},
        {270, 0, {86, 16, 28, 28}}, {270, 1, {46, 16, 48, 28}}, {270, 2, {6, 16, 48, 28}},
    };
    for (const Want& w : wants) {
        SdkRect rect{};
        ASSERT_EQ(r.SourceRectForRotation(w.strip, plan, 10, 20, 100, 20, &rect, w.rotation, &clip), VQ_OK);
        EXPECT_EQ(rect.x, w.rect.x) << w.rotation << " " << w.strip;
        EXPECT_EQ(rect.y, w.rect.y);
        EXPECT_EQ(rect.width, w.rect.width) << w.rotation << " " << w.strip;
        EXPECT_EQ(rect.height, w.rect.height);
    }

    ASSERT_EQ(r.ConfigureOutput(16 * 30, 0, 0, 10, 20, &plan, 180, 0, 4), VQ_OK); // strips 14, 6
    // The extra margin is added to the plan's row margin at both ends, making 4 + 2 = 6 rows above
    // and below each strip.
    clip.extraRowMargin = 2;
    SdkRect rect{};
    ASSERT_EQ(r.SourceRectForRotation(0, plan, 0, 0, 10, 20, &rect, 180, &clip), VQ_OK);
    EXPECT_EQ(rect.y, 14 - 2 - 4); // far end first
    EXPECT_EQ(rect.height, 6 + 2 * (4 + 2));
    ASSERT_EQ(r.SourceRectForRotation(0, plan, 0, 0, 10, 20, &rect, 0, &clip), VQ_OK);
    // A rectangle may start above the sensor: it is not clipped here, and CopyWindow deals with
    // rows that do not exist.
    EXPECT_EQ(rect.y, -6);
    EXPECT_EQ(rect.height, 14 + 12);
    EXPECT_EQ(r.SourceRectForRotation(0, plan, 0, 0, 10, 20, &rect, 45, &clip), VQ_ERR_BAD_ROTATION);
}

TEST(SdkRendererStrips, StripBufferSizes) {
    SdkRenderer r;
    *static_cast<int32_t*>(r.Parameter(RP_IS_COLOR)) = 1;
    StripBufferSizes sizes;
    ASSERT_EQ(r.GetStripBufferSizes(&sizes, 18, 14, 2, 1), VQ_OK);
    EXPECT_EQ(sizes.windowBytes, 18u * 14);
    EXPECT_EQ(sizes.unpackedBytes, 18u * 14 * 2);
    // At subsample 2 the planes are halved both ways: 18 by 14 becomes 9 by 7. Two further rows
    // are added, and each sample takes 2 bytes, giving 9 * 9 * 2 = 162.
    EXPECT_EQ(sizes.firstPlaneBytes, 9u * (7 + 2) * 2);
    EXPECT_EQ(sizes.thirdPlaneBytes, sizes.firstPlaneBytes);
    *static_cast<int32_t*>(r.Parameter(RP_IS_COLOR)) = 0;
    ASSERT_EQ(r.GetStripBufferSizes(&sizes, 18, 14, 1, 1), VQ_OK);
    // A monochrome file has a single plane, so the other two need no memory.
    EXPECT_EQ(sizes.secondPlaneBytes, 0u);
    EXPECT_EQ(sizes.thirdPlaneBytes, 0u);
    EXPECT_EQ(r.GetStripBufferSizes(&sizes, 18, 14, 0, 1), VQ_ERR_BAD_SUBSAMPLE);
}

namespace {
// Multiplying by 7 makes the 256 bytes of a block all different, and adding i >> 8 shifts each
// following block by one. Byte 0 is 0 and byte 256 is 1, so data copied to a place 256 bytes off
// does not match.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + (i >> 8));
    return v;
}
} // namespace

TEST(SdkRendererCache, LoadsIn64KSteps) {
    SdkRenderer r;
    FakeImage image;
    image.file = pattern(200000);
    setParam<RendererImage*>(r, RP_IMAGE, &image);
    setParam<int32_t>(r, RP_RAW_WIDTH, 400);
    setParam<int32_t>(r, RP_RAW_HEIGHT, 500);
    setParam<int32_t>(r, RP_DATA_OFFSET, 0);
    setParam<int32_t>(r, RP_DATA_SIZE, 200000);
    std::vector<int32_t> dones;
    // With the second argument at 1, a call reads at most 65536 bytes. 200000 bytes take three
    // full steps, up to 196608, and a fourth of 3392; done becomes 1 only with the last.
    for (int call = 0; call < 4; ++call) {
        int32_t done = -1;
        ASSERT_EQ(r.LoadCache(nullptr, 1, &done, 1), VQ_OK);
        dones.push_back(done);
    }
    EXPECT_EQ(dones, (std::vector<int32_t>{0, 0, 0, 1}));
    ASSERT_EQ(image.reads.size(), 4u);
    EXPECT_EQ(image.reads[3], (std::pair<uint64_t, uint32_t>{196608, 3392}));
    EXPECT_EQ(r.LoadedBytes(), 200000u);
    EXPECT_EQ(std::memcmp(r.Cache(), image.file.data(), 200000), 0);
    int32_t done = 0;
    ASSERT_EQ(r.LoadCache(nullptr, 1, &done, 1), VQ_OK); // nothing left: no read
    EXPECT_EQ(done, 1);
    EXPECT_EQ(image.reads.size(), 4u);
}

TEST(SdkRendererCache, StoredDataLargerThanSensorIsHeldWhole) {
    SdkRenderer r;
    FakeImage image;
    image.file = pattern(1000 + 5000);
    setParam<RendererImage*>(r, RP_IMAGE, &image);
    setParam<int32_t>(r, RP_RAW_WIDTH, 10);
    setParam<int32_t>(r, RP_RAW_HEIGHT, 10);
    setParam<int32_t>(r, RP_DATA_OFFSET, 1000);
    setParam<int32_t>(r, RP_DATA_SIZE, 5000);
    int32_t done = 0;
    ASSERT_EQ(r.LoadCache(nullptr, 0, &done, 2), VQ_OK);
    EXPECT_EQ(done, 1);
    // The cache mirrors the file from its first byte, header included: 1000 + 5000 = 6000. The 10
    // by 10 sensor at 2 bytes a sample would need only 200 bytes of data, so the larger stored
    // size decides.
    EXPECT_EQ(r.CacheBytes(), 6000u);
    EXPECT_EQ(std::memcmp(r.Cache(), image.file.data(), 6000), 0);

    // The sensor larger than the stored data: room for the whole sensor, zeroed.
    SdkRenderer s;
    setParam<RendererImage*>(s, RP_IMAGE, &image);
    setParam<int32_t>(s, RP_RAW_WIDTH, 100);
    setParam<int32_t>(s, RP_RAW_HEIGHT, 100);
    setParam<int32_t>(s, RP_DATA_OFFSET, 1000);
    setParam<int32_t>(s, RP_DATA_SIZE, 100);
    ASSERT_EQ(s.LoadCache(nullptr, 0, &done, 1), VQ_OK);
    // Here the sensor decides: 1000 + 100 * 100 = 11000 bytes, of which the file supplies the
    // header and 100 bytes of data. The rest reads as zero.
    EXPECT_EQ(s.CacheBytes(), 11000u);
    EXPECT_EQ(s.Cache()[10999], 0);

    // Data that grows after the cache was made is refused, not read past it.
    setParam<int32_t>(r, RP_DATA_SIZE, 9000);
    // The cache was made for 6000 bytes, and 1000 + 9000 no longer fit in it.
    EXPECT_EQ(r.LoadCache(nullptr, 0, &done, 2), VQ_ERR_READ_PAST_BUFFER);
    EXPECT_EQ(done, 0);
}

TEST(SdkRendererCache, FailedReadForgetsTheCacheAndLentBuffersAreNotFreed) {
    SdkRenderer r;
    FakeImage image;
    image.file = pattern(300000);
    setParam<RendererImage*>(r, RP_IMAGE, &image);
    setParam<int32_t>(r, RP_RAW_WIDTH, 500);
    setParam<int32_t>(r, RP_RAW_HEIGHT, 500);
    setParam<int32_t>(r, RP_DATA_SIZE, 250000);
    int32_t done = 0;
    ASSERT_EQ(r.LoadCache(nullptr, 1, &done, 1), VQ_OK);
    image.failWith = 5;
    // The first step has already loaded part of the data when this read fails. The image's own
    // status comes back unchanged, and the partial cache is dropped together with its byte count,
    // so a later load starts from the beginning.
    EXPECT_EQ(r.LoadCache(nullptr, 1, &done, 1), 5u);
    EXPECT_EQ(r.Cache(), nullptr);
    EXPECT_EQ(r.LoadedBytes(), 0u);

    std::vector<uint8_t> lent(250000, 0xEE);
    image.failWith = VQ_OK;
    ASSERT_EQ(r.LoadCache(lent.data(), 0, &done, 1), VQ_OK);
    // The lent buffer itself becomes the cache. It stays the caller's property and must outlive
    // its use by the renderer.
    EXPECT_EQ(r.Cache(), lent.data());
    EXPECT_EQ(lent[1234], image.file[1234]);
    r.FreeCache(); // must not free the caller's buffer
    EXPECT_EQ(r.Cache(), nullptr);

    SdkRenderer noImage;
    setParam<int32_t>(noImage, RP_DATA_SIZE, 10);
    EXPECT_EQ(noImage.LoadCache(nullptr, 0, &done, 1), VQ_ERR_BAD_HANDLE);
    setParam<int32_t>(noImage, RP_DATA_SIZE, -10);
    // This renderer still has no image, yet the negative size is what gets reported, so the size
    // is checked before the image.
    EXPECT_EQ(noImage.LoadCache(nullptr, 0, &done, 1), VQ_ERR_BAD_FILE);
}

TEST(SdkRendererCache, CopyWindowClipsRowsAndColumns) {
    SdkRenderer r;
    FakeImage image;
    // 6 x 4 raw bytes after a 3-byte header; sample = 10 * row + column.
    image.file = {0xAA, 0xBB, 0xCC};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) image.file.push_back(uint8_t(10 * y + x));
    setParam<RendererImage*>(r, RP_IMAGE, &image);
    setParam<int32_t>(r, RP_RAW_WIDTH, 6);
    setParam<int32_t>(r, RP_RAW_HEIGHT, 4);
    setParam<int32_t>(r, RP_DATA_OFFSET, 3);
    setParam<int32_t>(r, RP_DATA_SIZE, 24);
    int32_t done = 0;
    ASSERT_EQ(r.LoadCache(nullptr, 0, &done, 1), VQ_OK);

    // Window x -2 .. 5 (8 columns), y -1 .. 4 (6 rows): one row above, one below.
    std::vector<uint8_t> out(8 * 6, 0x77);
    ClipRecord clip;
    // The window is wider than the sensor on one side and higher at both ends. Columns -2 and -1
    // repeat column 0, so the first row inside begins 0, 0, 0, 1. Rows outside the sensor are not
    // written; they are only counted in the clip record, and the caller has to allow for their old
    // contents.
    ASSERT_EQ(r.CopyWindow(-2, -1, 8, 6, out.data(), 1, 1, 3, &clip), VQ_OK);
    EXPECT_EQ(clip.rowsAbove, 1);
    EXPECT_EQ(clip.rowsBelow, 1);
    const std::vector<uint8_t> want = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, // above: untouched
                                       0,    0,    0,    1,    2,    3,    4,    5, // edge column repeated to the left
                                       10,   10,   10,   11,   12,   13,   14,   15,   20,   20,  20,
                                       21,   22,   23,   24,   25,   30,   30,   30,   31,   32,  33,
                                       34,   35,   0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}; // below: untouched
    EXPECT_EQ(out, want);

    std::vector<uint8_t> right(4 * 2, 0);
    ASSERT_EQ(r.CopyWindow(4, 3, 4, 2, right.data(), 1, 1, 3, &clip), VQ_OK);
    EXPECT_EQ(right[0], 34);
    EXPECT_EQ(right[1], 35);
    EXPECT_EQ(right[2], 35); // past the right edge: repeated, not the next row
    EXPECT_EQ(right[3], 35);

    std::vector<uint8_t> wide(2 * 2 * 2, 0);
    // The output size of 2 widens each 8-bit sample to 16 bits without scaling it: the byte 11
    // becomes the value 11.
    ASSERT_EQ(r.CopyWindow(1, 1, 2, 2, wide.data(), 1, 2, 3, &clip), VQ_OK);
    uint16_t samples[4];
    // Copied instead of cast, because a byte vector may not be read through a uint16_t pointer.
    std::memcpy(samples, wide.data(), 8);
    EXPECT_EQ(samples[0], 11);
    EXPECT_EQ(samples[1], 12);
    EXPECT_EQ(samples[2], 21);
    EXPECT_EQ(samples[3], 22);
}

TEST(SdkRendererTypes, ColourManagedTypesFollowTheProfile) {
    SdkRenderer r;
    OcmsImageRecord record;
    // The cell holds a pointer to this record, so the edits below take effect without setting the
    // parameter again.
    setParam<OcmsImageRecord*>(r, RP_CMS_TRANSFORM, &record);
    record.mode = 1;
    record.channels = 4;
    EXPECT_EQ(r.MapColorManagedType(6), 6u); // mode 1: no colour management
    record.mode = 2;
    // Four profile channels turn a three-channel type into CMYK of the same depth: type 6 has 2
    // bytes a sample and becomes CMYK16, type 8 has 1 and becomes CMYK8. The one-channel type 2 is
    // left alone.
    EXPECT_EQ(r.MapColorManagedType(6), VQ_TYPE_CMYK16);
    EXPECT_EQ(r.MapColorManagedType(8), VQ_TYPE_CMYK8);
    EXPECT_EQ(r.MapColorManagedType(2), 2u);
    record.channels = 3;
    record.colourSpace = 0x4C616220; // "Lab "
    EXPECT_EQ(r.MapColorManagedType(4), VQ_TYPE_LAB8);
    EXPECT_EQ(r.MapColorManagedType(10), VQ_TYPE_LAB16);
    // Types 5 and 7 have four channels, so the three-channel Lab mapping does not apply to them.
    EXPECT_EQ(r.MapColorManagedType(5), 5u);
    EXPECT_EQ(r.MapColorManagedType(7), 7u);
    record.colourSpace = 0x73524742; // "sRGB"
    EXPECT_EQ(r.MapColorManagedType(4), 4u);
}

TEST(SdkRendererTypes, PipelineModesByType) {
    SdkRenderer r;
    OcmsImageRecord record;
    setParam<OcmsImageRecord*>(r, RP_CMS_TRANSFORM, &record);
    // A row gives the type, colour flag, look and colour-management mode, then the status and
    // modes expected. Colour and monochrome files differ in the unpack and shading modes, 0
    // against 1. For type 4 the look moves the transform from 0 to 3. Type 13 is accepted with
    // management mode 1 but conflicts with mode 2.
    struct Row {
        uint32_t type;
        int32_t colour, look;
        uint32_t cmsMode;
        VqStatus status;
        PipelineModes m;
    };
    // unpack, shading, passThrough, demosaic, transform, subsampled, lut
    const Row rows[] = {
        {0, 1, 0, 1, 0, {0, 0, 1, 1, 2, 0, 2}},
        {0, 0, 0, 1, 0, {1, 1, 1, 1, 2, 0, 2}},
        {4, 1, 0, 1, 0, {0, 0, 0, 0, 0, 0, 2}},
        {4, 1, 1, 1, 0, {0, 0, 0, 0, 3, 0, 2}},
        {9, 1, 0, 3, 0, {0, 0, 0, 1, 4, 0, 0}},
        {2, 0, 0, 1, 0, {1, 1, 0, 0, 1, 0, 0}},
        {13, 1, 0, 1, 0, {0, 0, 0, 1, 2, 0, 0}},
        {13, 1, 0, 2, VQ_ERR_OCMS_TYPE_CONFLICT, {0, 0, 0, 1, 2, 0, 0}},
        {15, 1, 0, 1, VQ_ERR_BAD_IMAGE_TYPE, {0, 0, 0, 0, 2, 0, 0}},
        {1, 1, 0, 1, VQ_ERR_BAD_IMAGE_TYPE, {0, 0, 0, 0, 2, 0, 0}},
    };
    for (const Row& row : rows) {
        record.mode = row.cmsMode;
        PipelineModes m;
        // The modes are filled in even when a type is refused, so they are compared for every row
        // whatever the status. The look is stored in its cell in the same way.
        EXPECT_EQ(r.ConfigurePipeline(row.type, row.colour, &m, 1, row.look), row.status) << row.type;
        EXPECT_EQ(*static_cast<int32_t*>(r.Parameter(RP_LOOK)), row.look);
        EXPECT_EQ(m.unpackMode, row.m.unpackMode) << row.type;
        EXPECT_EQ(m.shadingMode, row.m.shadingMode) << row.type;
        EXPECT_EQ(m.passThrough, row.m.passThrough) << row.type;
        EXPECT_EQ(m.demosaicMode, row.m.demosaicMode) << row.type;
        EXPECT_EQ(m.transformMode, row.m.transformMode) << row.type;
        EXPECT_EQ(m.subsampled, 0);
        EXPECT_EQ(m.lutMode, row.m.lutMode) << row.type;
    }
    PipelineModes m;
    r.ConfigurePipeline(4, 1, &m, 2, 0);
    // A factor of 2 sets the flag that stayed 0 for every row above, where the factor was 1.
    EXPECT_EQ(m.subsampled, 1);
}

TEST(SdkRendererTypes, LinearLutSpreadsTheMaximumOverSixteenBits) {
    SdkRenderer r;
    setParam<uint16_t>(r, RP_MAX_VALUE, 4095);
    LutStage lut;
    ASSERT_EQ(r.PrepareLinearLut(lut, 0), VQ_OK);
    // One entry for each value from 0 to the maximum of 4095, both included.
    EXPECT_EQ(lut.size, 4096u);
    ASSERT_NE(lut.table, nullptr);
    EXPECT_EQ(lut.table[0], 0);
    // 2048 * 65535 / 4095 is about 32775.5, and the table holds the value rounded up; cutting off
    // the fraction would give 32775.
    EXPECT_EQ(lut.table[2048], 32776);
    EXPECT_EQ(lut.table[4095], 65535);
    LutStage off;
    ASSERT_EQ(r.PrepareLinearLut(off, 2), VQ_OK);
    // In mode 2 only the mode is recorded and no table is made.
    EXPECT_EQ(off.mode, 2);
    EXPECT_EQ(off.table, nullptr);
}

TEST(SdkRendererCache, ResetKeepsTheBufferButForgetsTheContents) {
    DecodingRenderer r;
    FakeImage image;
    image.file = pattern(5000);
    setParam<RendererImage*>(r, RP_IMAGE, &image);
    setParam<int32_t>(r, RP_DATA_SIZE, 5000);
    int32_t done = 0;
    ASSERT_EQ(r.LoadCache(nullptr, 0, &done, 1), VQ_OK);
    const uint8_t* cache = r.Cache();
    ASSERT_EQ(r.ResetCacheState(), VQ_OK); // not decoded: nothing changes
    EXPECT_EQ(r.LoadedBytes(), 5000u);
    // Sets the decoded flag, which lets the next reset take effect.
    ASSERT_EQ(r.DecodeCache(nullptr, 0, 0, 0), VQ_OK);
    ASSERT_EQ(r.ResetCacheState(), VQ_OK);
    // Decoded contents no longer count as loaded file bytes, so the count returns to 0 and the
    // next load reads the file again. The buffer itself is kept, and the pointer taken earlier
    // stays valid.
    EXPECT_EQ(r.LoadedBytes(), 0u);
    EXPECT_EQ(r.CacheDecoded(), 0);
    EXPECT_EQ(r.Cache(), cache);
    ASSERT_EQ(r.LoadCache(nullptr, 0, &done, 1), VQ_OK); // reloaded into the same buffer
    EXPECT_EQ(r.Cache(), cache);
    EXPECT_EQ(done, 1);
}
