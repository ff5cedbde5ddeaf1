// The raw engine on one, two, four and eight lanes of the worker pool: the caller
// sees the same strips, progress calls, cancel answers and failures in the same
// order, every one of them on its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LosslessJpegDecoder.h"
#include "RawEngineFixture.h"
#include "RawEngineV3.h"
#include "RawEngineV3Fixture.h"
#include "WorkerPool.h"

namespace {

using namespace lumora;
using namespace lumora::test;

// The lane counts compared with one lane. The ThreadSanitizer build is there
// for races, which two lanes and the most lanes find; the other builds
// compare the strips at four lanes too.
#if defined(__SANITIZE_THREAD__)
constexpr unsigned kComparedLanes[] = {2u, 8u};
#else
constexpr unsigned kComparedLanes[] = {2u, 4u, 8u};
#endif

constexpr int kLanesWidth = 96, kLanesHeight = 300;

struct LanesEngine {
    RawEngine engine;
    MemoryImage image;
    EngineSetup setup;
    LanesEngine(const EngineOptions& o, int w = kLanesWidth, int h = kLanesHeight) {
        setup.Configure(engine, image, PlainFile(BusySensor(w, h, 7)), w, h, o);
    }
};

// The sensor stored as lossless JPEG. Every rendering decodes it again, so
// the strips worked ahead read its rows while the caller is still decoding.
struct LanesLosslessEngine {
    RawEngine engine;
    MemoryImage image;
    EngineSetup setup;
    LanesLosslessEngine(const EngineOptions& o, const RawFile& file) {
        setup.Configure(engine, image, file, kLanesWidth, kLanesHeight, o);
    }
};

// The version-3 engine with its chroma filter and concealed columns.
struct LanesEngineV3 {
    RawEngineV3 engine;
    MemoryImage image;
    EngineSetup setup;
    V3Setup v3;
    explicit LanesEngineV3(const EngineOptions& o)
        : LanesEngineV3(o, PlainFile(BusySensor(kLanesWidth, kLanesHeight, 11))) {}
    LanesEngineV3(const EngineOptions& o, const RawFile& file) {
        setup.Configure(engine, image, file, kLanesWidth, kLanesHeight, o);
        V3Options v;
        v.chromaLevel = 100;
        v.badColumns = {10, 11, 40};
        v3.Configure(engine, kLanesWidth, kLanesHeight, v);
    }
};

// What the caller saw of one rendering, in order: "p<state>,<percent>" for a
// progress call and "s<bytes>:<hash>" for a strip handed on.
struct LanesSeen {
    std::vector<std::string> calls;
    bool elsewhere = false; // a call came on another thread than the caller's
    VqStatus status = VQ_OK;
    std::thread::id caller;
    int stopAt = -1; // the progress call that answers cancel
    int progressCalls = 0;
    bool bufferUntouched = false; // the caller's buffer still holds what it was filled with
};
thread_local LanesSeen* tLanesSeen = nullptr;

uint64_t LanesHash(const uint8_t* b, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Renders on `lanes` lanes (0: the pool as it is) into a buffer of `rows`
// output rows (0: the whole picture), gathering what the caller sees.
LanesSeen LanesRender(RawEngine& e, uint32_t type, unsigned lanes, int rows, int stopAt = -1, int width = kLanesWidth,
                      int height = kLanesHeight) {
    if (lanes) WorkerPool::Shared().SetLanes(lanes);
    SetParameter(e, RP_OUTPUT_TYPE, int32_t(type));
    LanesSeen seen;
    seen.caller = std::this_thread::get_id();
    seen.stopAt = stopAt;
    tLanesSeen = &seen;
    int32_t sampleBytes = 0, channels = 0;
    e.GetOutputFormat(type, &sampleBytes, &channels);
    const size_t rowBytes = size_t(sampleBytes) * size_t(channels) * size_t(width);
    std::vector<uint8_t> buffer(rowBytes * size_t(rows == 0 ? height : rows), 0xAB);
    ImageBufferRecord record{buffer.data(), uint32_t(buffer.size()), 0, [](void* b, uint32_t n, int32_t) -> void* {
                                 LanesSeen* s = tLanesSeen;
                                 if (!s) return nullptr; // on a worker: its thread has no rendering
                                 s->elsewhere |= std::this_thread::get_id() != s->caller;
                                 s->calls.push_back("s" + std::to_string(n) + ":" +
                                                    std::to_string(LanesHash(static_cast<uint8_t*>(b), n)));
                                 return b;
                             }};
    ProgressRecord progress{[](int32_t state, int32_t percent, int32_t, int32_t) -> int32_t {
                                LanesSeen* s = tLanesSeen;
                                if (!s) return 0;
                                s->elsewhere |= std::this_thread::get_id() != s->caller;
                                s->calls.push_back("p" + std::to_string(state) + "," + std::to_string(percent));
                                return ++s->progressCalls == s->stopAt ? 0 : 1;
                            },
                            0};
    seen.status = e.RenderImage(&record, &progress);
    seen.bufferUntouched = std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAB; });
    if (rows == 0 && seen.status == VQ_OK)
        seen.calls.push_back("w" + std::to_string(LanesHash(buffer.data(), buffer.size())));
    tLanesSeen = nullptr;
    if (lanes) WorkerPool::Shared().SetLanes(ProcessorCount());
    return seen;
}

// A strip that fails is not handed on, and what its pieces packed before the
// failure may stay in the caller's buffer on one lane while strips worked
// ahead leave it alone: `failing` compares what the caller was handed only.
void ExpectSameAsOneLane(const LanesSeen& one, const LanesSeen& many, const std::string& what, bool failing = false) {
    EXPECT_EQ(many.status, one.status) << what;
    EXPECT_EQ(many.calls, one.calls) << what;
    if (!failing) {
        EXPECT_EQ(many.bufferUntouched, one.bufferUntouched) << what;
    }
    EXPECT_FALSE(many.elsewhere) << what;
    EXPECT_FALSE(one.elsewhere) << what;
}

// Strips of a few rows are worked ahead on every lane; a buffer for the whole
// picture spreads its pieces over them, and so does a strip of a few dozen
// rows, in smaller pieces. Every stage that looks at its neighbours is on.
TEST(RawEngineLanes, EveryLaneCountHandsOnTheSameStripsAndProgress) {
    EngineOptions o;
    o.sharpen = o.mosaicFilter = o.offsets = o.gainMap = true;
    o.identityCurves = false;
    LanesEngine t(o);
    for (uint32_t type : {4u, 6u}) {
        for (int rows : {7, 16, 40, 100, 150, 0}) {
            const LanesSeen one = LanesRender(t.engine, type, 1, rows);
            ASSERT_EQ(one.status, VQ_OK) << rows;
            ASSERT_GT(one.calls.size(), 2u);
            for (unsigned lanes : kComparedLanes)
                ExpectSameAsOneLane(one, LanesRender(t.engine, type, lanes, rows),
                                    "type " + std::to_string(type) + ", " + std::to_string(rows) + " rows, " +
                                        std::to_string(lanes) + " lanes");
        }
    }
}

// The version-3 engine works whole strips ahead on the lanes: the same strips
// and progress, and a cancel at the same strip.
TEST(RawEngineLanes, TheVersionThreeEngineHandsOnTheSameStripsOnEveryLaneCount) {
    EngineOptions o;
    o.sharpen = o.offsets = o.gainMap = true;
    o.identityCurves = false;
    LanesEngineV3 t(o);
    for (int rows : {8, 30, 0}) {
        const LanesSeen one = LanesRender(t.engine, 6, 1, rows);
        ASSERT_EQ(one.status, VQ_OK) << rows;
        for (unsigned lanes : kComparedLanes)
            ExpectSameAsOneLane(one, LanesRender(t.engine, 6, lanes, rows),
                                std::to_string(rows) + " rows, " + std::to_string(lanes) + " lanes");
        if (rows == 0) continue;
        for (int stop : {1, 3, one.progressCalls / 2}) {
            const LanesSeen cancelled = LanesRender(t.engine, 6, 1, rows, stop);
            ASSERT_EQ(cancelled.status, VQ_ERR_CANCELLED) << rows << " rows, call " << stop;
            for (unsigned lanes : {2u, 8u})
                ExpectSameAsOneLane(cancelled, LanesRender(t.engine, 6, lanes, rows, stop),
                                    std::to_string(rows) + " rows, call " + std::to_string(stop) + ", " +
                                        std::to_string(lanes) + " lanes");
        }
    }
}

// A cancel at any progress call stops the rendering there: the strips handed
// on before it are the same, none after it, whatever the lanes.
TEST(RawEngineLanes, ACancelStopsAtTheSameStripOnEveryLaneCount) {
    LanesEngine t(EngineOptions{});
    for (int rows : {16, 0}) {
        const LanesSeen whole = LanesRender(t.engine, 6, 1, rows);
        for (int stop = 1; stop <= whole.progressCalls; stop += rows == 0 ? 1 : 5) {
            const LanesSeen one = LanesRender(t.engine, 6, 1, rows, stop);
            ASSERT_EQ(one.status, VQ_ERR_CANCELLED) << rows << " rows, call " << stop;
            for (unsigned lanes : kComparedLanes)
                ExpectSameAsOneLane(one, LanesRender(t.engine, 6, lanes, rows, stop),
                                    std::to_string(rows) + " rows, call " + std::to_string(stop) + ", " +
                                        std::to_string(lanes) + " lanes");
        }
    }
}

// Row offsets that cover only the top of the sensor fail the first strip
// below them: the strips above are handed on, then the failure, as on one
// lane. Strips of 150 rows are worked ahead in two pieces on different
// lanes, the failure in the second; the whole picture fails in one of its
// later pieces while its first still goes through its stages, and leaves the
// caller's buffer as one lane does.
TEST(RawEngineLanes, AFailingStripEndsTheRenderingWhereOneLaneEndsIt) {
    EngineOptions o;
    o.offsets = true;
    LanesEngine t(o);
    for (int covered : {kLanesHeight / 2, kLanesHeight - 20}) {
        SetParameter(t.engine, RP_OFFSET_TABLE_SIZE, int32_t(covered));
        for (int rows : {10, 40, 150, 0}) {
            const LanesSeen one = LanesRender(t.engine, 6, 1, rows);
            ASSERT_EQ(one.status, VQ_ERR_BAD_FILE) << covered << " rows covered, " << rows;
            for (unsigned lanes : kComparedLanes)
                ExpectSameAsOneLane(one, LanesRender(t.engine, 6, lanes, rows),
                                    std::to_string(covered) + " rows covered, " + std::to_string(rows) + " rows, " +
                                        std::to_string(lanes) + " lanes",
                                    rows == 150);
        }
    }
}

// Renders on two threads at once share the pool: whichever gets no worker
// works its strips and pieces alone, and neither waits for a lane that went
// to the other. Each gets what it gets alone on one lane.
TEST(RawEngineLanes, TwoRendersAtOnceShareTheLanesAndGetWhatOneLaneGives) {
    EngineOptions o;
    o.sharpen = o.offsets = true;
    o.identityCurves = false;
    LanesEngine a(o), b(o);
    for (int rows : {7, 150, 0}) {
        const LanesSeen want = LanesRender(a.engine, 6, 1, rows);
        ASSERT_EQ(want.status, VQ_OK) << rows;
        for (unsigned lanes : {2u, 3u, 8u}) {
            WorkerPool::Shared().SetLanes(lanes);
            for (int round = 0; round < 5; ++round) {
                LanesSeen fromA, fromB;
                std::thread other([&] { fromB = LanesRender(b.engine, 6, 0, rows); });
                fromA = LanesRender(a.engine, 6, 0, rows);
                other.join();
                const std::string what = std::to_string(rows) + " rows, " + std::to_string(lanes) + " lanes";
                EXPECT_EQ(fromA.calls, want.calls) << what;
                EXPECT_EQ(fromB.calls, want.calls) << what;
                EXPECT_EQ(fromA.status, VQ_OK) << what;
                EXPECT_EQ(fromB.status, VQ_OK) << what;
            }
        }
        WorkerPool::Shared().SetLanes(ProcessorCount());
    }
}

// A caller that hands back another of its buffers after each strip, with
// padding at the end of each line that nobody writes: every buffer ends as
// one lane leaves it, whatever the rotation and however the strips are cut.
struct RotatingBuffers {
    std::vector<std::vector<uint8_t>> buffers;
    size_t next = 0;
    std::vector<uint64_t> strips;
    bool elsewhere = false;
    std::thread::id caller;
};
thread_local RotatingBuffers* tRotating = nullptr;

RotatingBuffers RenderIntoRotatingBuffers(RawEngine& e, unsigned lanes, int rows, float rotation, uint8_t pad) {
    WorkerPool::Shared().SetLanes(lanes);
    SetParameter(e, RP_OUTPUT_TYPE, int32_t(6));
    SetParameter(e, RP_ROTATION, rotation);
    SetParameter(e, RP_PAD_BYTES, pad);
    const bool turned = rotation == 90.0f || rotation == 270.0f;
    const size_t rowBytes = 6 * size_t(turned ? kLanesHeight : kLanesWidth) + pad;
    RotatingBuffers seen;
    seen.caller = std::this_thread::get_id();
    for (uint8_t fill : {0x11, 0x22, 0x33}) seen.buffers.emplace_back(rowBytes * size_t(rows), fill);
    tRotating = &seen;
    ImageBufferRecord record{seen.buffers[0].data(), uint32_t(seen.buffers[0].size()), 0,
                             [](void* b, uint32_t n, int32_t) -> void* {
                                 RotatingBuffers* s = tRotating;
                                 if (!s) return nullptr;
                                 s->elsewhere |= std::this_thread::get_id() != s->caller;
                                 s->strips.push_back(LanesHash(static_cast<uint8_t*>(b), n) ^ n);
                                 s->next = (s->next + 1) % s->buffers.size();
                                 return s->buffers[s->next].data();
                             }};
    EXPECT_EQ(e.RenderImage(&record, nullptr), VQ_OK);
    tRotating = nullptr;
    SetParameter(e, RP_ROTATION, 0.0f);
    SetParameter(e, RP_PAD_BYTES, uint8_t(0));
    WorkerPool::Shared().SetLanes(ProcessorCount());
    return seen;
}

TEST(RawEngineLanes, ACallerThatHandsBackAnotherBufferEachTimeGetsWhatOneLaneGives) {
    EngineOptions o;
    o.sharpen = o.mosaicFilter = true;
    o.identityCurves = false;
    LanesEngine t(o);
    for (float rotation : {0.0f, 90.0f, 180.0f}) {
        // Turned, the picture is as many rows as the sensor's columns.
        for (int rows : {7, 40, rotation == 90.0f ? 64 : 150}) {
            const RotatingBuffers one = RenderIntoRotatingBuffers(t.engine, 1, rows, rotation, 3);
            ASSERT_GT(one.strips.size(), 1u) << rotation << " degrees, " << rows << " rows";
            for (unsigned lanes : {2u, 8u}) {
                const RotatingBuffers many = RenderIntoRotatingBuffers(t.engine, lanes, rows, rotation, 3);
                const std::string what = std::to_string(rotation) + " degrees, " + std::to_string(rows) + " rows, " +
                                         std::to_string(lanes) + " lanes";
                EXPECT_EQ(many.strips, one.strips) << what;
                EXPECT_EQ(many.buffers, one.buffers) << what;
                EXPECT_FALSE(many.elsewhere) << what;
            }
        }
    }
}

LanesSeen DecodedAgain(RawEngine& e, unsigned lanes, int rows, int stopAt = -1, int width = kLanesWidth,
                       int height = kLanesHeight) {
    e.FreeCache();
    return LanesRender(e, 6, lanes, rows, stopAt, width, height);
}

// The decode overlapped with the strips: the same strips and progress as one
// lane that decodes first, with the precision brought to 12 bits row by row
// below it, at it and above it.
TEST(RawEngineLanes, StripsWorkedWhileTheSensorDecodesAreTheSameOnEveryLaneCount) {
    EngineOptions o;
    o.sharpen = o.mosaicFilter = o.offsets = true;
    o.identityCurves = false;
    const Sensor sensor = BusySensor(kLanesWidth, kLanesHeight, 5);
    LanesEngine plain(o);
    for (uint32_t precision : {12u, 10u, 14u}) {
        LanesLosslessEngine t(o, LosslessFile(sensor, precision));
        for (int rows : {7, 40, 0}) {
            const LanesSeen one = DecodedAgain(t.engine, 1, rows);
            ASSERT_EQ(one.status, VQ_OK) << precision << " bits, " << rows << " rows";
            ASSERT_GT(one.calls.size(), 2u);
            for (unsigned lanes : kComparedLanes)
                ExpectSameAsOneLane(one, DecodedAgain(t.engine, lanes, rows),
                                    std::to_string(precision) + " bits, " + std::to_string(rows) + " rows, " +
                                        std::to_string(lanes) + " lanes");
        }
    }
}

// Streams spoiled three ways, with the decode's answer to each: part way
// (after rows above the fault were decoded and worked on other lanes) or at
// once.
struct SpoiledStream {
    const char* what;
    RawFile file;
    VqStatus status;
};
std::vector<SpoiledStream> SpoiledStreams(const RawFile& good) {
    const size_t start = good.dataOffset, length = good.dataSize;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        VqStatus status;
    };
    const Case cases[] = {
        // The data runs out two thirds down: the rows are there, but bad.
        {"cut short", [&](std::vector<uint8_t>& b) { b.resize(start + length * 2 / 3); }, VQ_ERR_BAD_FILE},
        // A restart marker nobody announced, in the middle of the scan.
        {"stray marker",
         [&](std::vector<uint8_t>& b) {
             b[start + length / 2] = 0xFF;
             b[start + length / 2 + 1] = 0xD3;
         },
         VQ_ERR_LJPEG_FORMAT},
        // A frame of another size than the sensor's: nothing is decoded.
        {"frame size",
         [&](std::vector<uint8_t>& b) {
             for (size_t i = start; i + 6 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xC3) {
                     b[i + 6] ^= 0x01; // the frame's rows
                     break;
                 }
         },
         VQ_ERR_LJPEG_FORMAT},
    };
    std::vector<SpoiledStream> spoiled;
    for (const Case& c : cases) {
        RawFile file = good;
        c.spoil(file.bytes);
        file.dataSize = uint32_t(file.bytes.size() - start);
        spoiled.push_back({c.what, file, c.status});
    }
    return spoiled;
}

// A spoiled stream: the decode's own answer, no progress, no strip and the
// caller's buffer as it was, on every lane count; and a later rendering of
// the same engine reads the file again and fails the same way.
void ExpectNothingHandedOn(RawEngine& e, const SpoiledStream& c, int width = kLanesWidth, int height = kLanesHeight,
                           int fewRows = 7) {
    for (int rows : {fewRows, 30, 0}) {
        const LanesSeen one = DecodedAgain(e, 1, rows, -1, width, height);
        EXPECT_EQ(one.status, c.status) << c.what << ", " << rows << " rows";
        EXPECT_TRUE(one.calls.empty()) << c.what << ", " << rows << " rows";
        EXPECT_TRUE(one.bufferUntouched) << c.what << ", " << rows << " rows";
        for (unsigned lanes : {2u, 8u})
            for (int again = 0; again < 2; ++again)
                ExpectSameAsOneLane(one, LanesRender(e, 6, lanes, rows, -1, width, height),
                                    std::string(c.what) + ", " + std::to_string(rows) + " rows, " +
                                        std::to_string(lanes) + " lanes");
    }
}

TEST(RawEngineLanes, AStreamThatFailsToDecodeHandsOnNothingOnEveryLaneCount) {
    for (const SpoiledStream& c : SpoiledStreams(LosslessFile(BusySensor(kLanesWidth, kLanesHeight, 9)))) {
        LanesLosslessEngine t(EngineOptions{}, c.file);
        ExpectNothingHandedOn(t.engine, c);
    }
}

// A cancel at any progress call of a rendering whose decode is overlapped:
// the first call comes only once the decode is through, and the strips
// handed on before the cancel are those of one lane.
TEST(RawEngineLanes, ACancelWhileTheSensorDecodesStopsWhereOneLaneStops) {
    LanesLosslessEngine t(EngineOptions{}, LosslessFile(BusySensor(kLanesWidth, kLanesHeight, 3)));
    const LanesSeen whole = DecodedAgain(t.engine, 1, 16);
    ASSERT_EQ(whole.status, VQ_OK);
    for (int stop = 1; stop <= whole.progressCalls; stop += 3) {
        const LanesSeen one = DecodedAgain(t.engine, 1, 16, stop);
        ASSERT_EQ(one.status, VQ_ERR_CANCELLED) << "call " << stop;
        for (unsigned lanes : {2u, 8u})
            ExpectSameAsOneLane(one, DecodedAgain(t.engine, lanes, 16, stop),
                                "call " + std::to_string(stop) + ", " + std::to_string(lanes) + " lanes");
    }
}

// The version-3 engine decodes its lossless-JPEG sensor beside its strips
// too, chroma filter and concealed columns on: the same strips, progress and
// cancels as on one lane, and nothing at all from a spoiled stream.
TEST(RawEngineLanes, TheVersionThreeEngineDecodesBesideItsStripsAsOneLaneDoes) {
    EngineOptions o;
    o.sharpen = o.offsets = o.gainMap = true;
    o.identityCurves = false;
    const RawFile file = LosslessFile(BusySensor(kLanesWidth, kLanesHeight, 13));
    LanesEngineV3 t(o, file);
    for (int rows : {7, 40, 0}) {
        const LanesSeen one = DecodedAgain(t.engine, 1, rows);
        ASSERT_EQ(one.status, VQ_OK) << rows << " rows";
        for (unsigned lanes : kComparedLanes)
            ExpectSameAsOneLane(one, DecodedAgain(t.engine, lanes, rows),
                                std::to_string(rows) + " rows, " + std::to_string(lanes) + " lanes");
        if (rows == 0) continue;
        for (int stop : {1, 2, one.progressCalls / 2}) {
            const LanesSeen cancelled = DecodedAgain(t.engine, 1, rows, stop);
            ASSERT_EQ(cancelled.status, VQ_ERR_CANCELLED) << rows << " rows, call " << stop;
            for (unsigned lanes : {2u, 8u})
                ExpectSameAsOneLane(cancelled, DecodedAgain(t.engine, lanes, rows, stop),
                                    std::to_string(rows) + " rows, call " + std::to_string(stop) + ", " +
                                        std::to_string(lanes) + " lanes");
        }
    }
    for (const SpoiledStream& c : SpoiledStreams(file)) {
        LanesEngineV3 spoiled(o, c.file);
        ExpectNothingHandedOn(spoiled.engine, c);
    }
}

// Sensor data of fewer bits is raised to 12 row by row while the decoder
// still predicts each row from the one above: the picture is the one a
// 12-bit stream of the same samples gives.
TEST(RawEngineLanes, LowerPrecisionsAreRaisedToTheSamePictureAsTwelveBits) {
    Sensor sensor = BusySensor(kLanesWidth, kLanesHeight, 13);
    for (uint32_t bits : {10u, 8u}) {
        Sensor coarse = sensor;
        for (uint16_t& v : coarse.samples) v = uint16_t(v >> (12 - bits) << (12 - bits));
        LanesLosslessEngine twelve(EngineOptions{}, LosslessFile(coarse, 12));
        LanesLosslessEngine fewer(EngineOptions{}, LosslessFile(coarse, bits));
        for (unsigned lanes : {1u, 4u}) {
            const LanesSeen want = DecodedAgain(twelve.engine, lanes, 7);
            ASSERT_EQ(want.status, VQ_OK);
            ExpectSameAsOneLane(want, DecodedAgain(fewer.engine, lanes, 7),
                                std::to_string(bits) + " bits, " + std::to_string(lanes) + " lanes");
        }
    }
}

// A sensor whose stream is large enough to decode on the lanes: the engines
// then decode it on every lane before the strips rather than beside them.
constexpr int kWideWidth = 416, kWideHeight = 320;

bool DecodesOnLanes(const RawFile& file, unsigned lanes) {
    WorkerPool::Shared().SetLanes(lanes);
    LosslessJpegDecoder decoder;
    *decoder.parameters()[LosslessJpegDecoder::InputBytes] = int32_t(file.dataSize);
    const bool on = decoder.DecodesOnLanes(file.bytes.data() + file.dataOffset);
    WorkerPool::Shared().SetLanes(ProcessorCount());
    return on;
}

struct WideEngines {
    RawEngine family1;
    RawEngineV3 v3;
    MemoryImage image1, image3;
    EngineSetup setup1, setup3;
    V3Setup v3Setup;
    WideEngines(const EngineOptions& o, const RawFile& file) {
        setup1.Configure(family1, image1, file, kWideWidth, kWideHeight, o);
        setup3.Configure(v3, image3, file, kWideWidth, kWideHeight, o);
        V3Options v;
        v.chromaLevel = 100;
        v.badColumns = {10, 11, 300};
        v3Setup.Configure(v3, kWideWidth, kWideHeight, v);
    }
};

// The same strips, progress and cancels as one lane, with 14-bit data
// brought to 12 bits after the decode; and nothing at all from a stream
// that turns out to be spoiled only once its decode has begun.
TEST(RawEngineLanes, ASensorDecodedOnEveryLaneFirstHandsOnWhatOneLaneDoes) {
    EngineOptions o;
    o.sharpen = o.offsets = o.gainMap = true;
    o.identityCurves = false;
    const Sensor sensor = BusySensor(kWideWidth, kWideHeight, 21);
    for (uint32_t precision : {12u, 14u}) {
        const RawFile file = LosslessFile(sensor, precision);
        ASSERT_TRUE(DecodesOnLanes(file, 4));
        ASSERT_TRUE(DecodesOnLanes(file, 8));
        WideEngines t(o, file);
        for (RawEngine* e : {static_cast<RawEngine*>(&t.family1), static_cast<RawEngine*>(&t.v3)}) {
            const std::string engine = e == &t.family1 ? "family 1, " : "version 3, ";
            for (int rows : {9, 0}) {
                const LanesSeen one = DecodedAgain(*e, 1, rows, -1, kWideWidth, kWideHeight);
                ASSERT_EQ(one.status, VQ_OK) << engine << precision << " bits, " << rows << " rows";
                ASSERT_GT(one.calls.size(), 2u);
                for (unsigned lanes : kComparedLanes)
                    ExpectSameAsOneLane(one, DecodedAgain(*e, lanes, rows, -1, kWideWidth, kWideHeight),
                                        engine + std::to_string(precision) + " bits, " + std::to_string(rows) +
                                            " rows, " + std::to_string(lanes) + " lanes");
                if (rows == 0 || precision != 12) continue;
                for (int stop : {1, one.progressCalls / 2}) {
                    const LanesSeen cancelled = DecodedAgain(*e, 1, rows, stop, kWideWidth, kWideHeight);
                    ASSERT_EQ(cancelled.status, VQ_ERR_CANCELLED) << engine << "call " << stop;
                    ExpectSameAsOneLane(cancelled, DecodedAgain(*e, 8, rows, stop, kWideWidth, kWideHeight),
                                        engine + "call " + std::to_string(stop));
                }
            }
        }
    }
    for (const SpoiledStream& c : SpoiledStreams(LosslessFile(sensor))) {
        WideEngines t(EngineOptions{}, c.file);
        ExpectNothingHandedOn(c.status == VQ_ERR_BAD_FILE ? static_cast<RawEngine&>(t.v3) : t.family1, c, kWideWidth,
                              kWideHeight, 9);
    }
}

} // namespace
