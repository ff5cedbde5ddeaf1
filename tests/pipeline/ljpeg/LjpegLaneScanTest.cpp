// The lossless-JPEG decoder on the worker pool's lanes: the same samples,
// answers, counts and row reports as the decoder on the calling thread alone,
// for streams of every kind cut into chunks in every way, on 1, 2, 3 and 8
// lanes; and the streams it leaves to the calling thread.
#include "LjpegTestStreams.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

namespace {

using lumora::LjpegLaneOptions;
using lumora::LjpegLaneReport;
using lumora::LosslessJpegDecoder;
using lumora::WorkerPool;
using ljpegtest::makeSamples;
using ljpegtest::options;
using Path = LosslessJpegDecoder::Path;

// The lane counts the decodes are compared on. The ThreadSanitizer build is
// there for races, which two lanes and the most lanes find; the other builds
// compare one and three lanes too.
#if defined(__SANITIZE_THREAD__)
const unsigned kLaneCounts[] = {2, 8};
#else
const unsigned kLaneCounts[] = {1, 2, 3, 8};
#endif

struct LaneRun {
    VqStatus status = 0;
    int32_t outputBytes = -1, precision = -1;
    std::vector<uint16_t> samples;
    std::vector<uint32_t> rows; // the row reports, in order
    bool reportsElsewhere = false;
    LjpegLaneReport report;
};

LaneRun LaneDecode(const std::vector<uint8_t>& stream, uint64_t capacity, Path path,
                   const LjpegLaneOptions& lanes = {}) {
    LosslessJpegDecoder dec;
    dec.setPath(path);
    dec.setLaneOptions(lanes);
    *dec.parameters()[LosslessJpegDecoder::InputBytes] = int32_t(stream.size());
    LaneRun r;
    const std::thread::id caller = std::this_thread::get_id();
    dec.setRowsDone([&](uint32_t rows, int32_t) {
        r.rows.push_back(rows);
        r.reportsElsewhere |= std::this_thread::get_id() != caller;
    });
    // What the output held before stays where nothing is written.
    r.samples.assign(capacity + 1, 0xA5A5);
    r.status = dec.Decode(stream.data(), r.samples.data(), capacity, 0, 0);
    r.outputBytes = *dec.parameters()[LosslessJpegDecoder::OutputBytes];
    r.precision = *dec.parameters()[LosslessJpegDecoder::Precision];
    r.report = dec.laneReport();
    return r;
}

LjpegLaneOptions Forced(unsigned chunks, uint32_t recorded = 4096) {
    LjpegLaneOptions o;
    o.chunks = chunks;
    o.minChunkBytes = 1;
    o.recordedCodes = recorded;
    return o;
}

void ExpectSameAsOneThread(const LaneRun& one, const LaneRun& lanes, const std::string& what) {
    EXPECT_EQ(lanes.status, one.status) << what;
    EXPECT_EQ(lanes.outputBytes, one.outputBytes) << what;
    EXPECT_EQ(lanes.precision, one.precision) << what;
    EXPECT_EQ(lanes.rows, one.rows) << what;
    EXPECT_FALSE(lanes.reportsElsewhere) << what;
    EXPECT_TRUE(lanes.samples == one.samples) << what;
}

// Sets the pool's lanes for one scope.
struct PoolLanes {
    explicit PoolLanes(unsigned n) { WorkerPool::Shared().SetLanes(n); }
    ~PoolLanes() { WorkerPool::Shared().SetLanes(lumora::ProcessorCount()); }
};

std::vector<uint8_t> LaneEncode(const std::vector<uint16_t>& s, const ljpegenc::EncodeOptions& o) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(ljpegenc::encodeLosslessJpeg(s.data(), o, out, &error)) << error;
    return out;
}

// An 8-bit stream of one or two components, X columns x Y rows, with a table
// of its own for each (its code counts by length and its symbols) and the
// entropy-coded data as given (stuffing included).
struct LaneTable {
    std::vector<uint8_t> bits, values;
};
std::vector<uint8_t> LaneHandStream(uint16_t X, uint16_t Y, uint8_t predictor, const std::vector<LaneTable>& tables,
                                    const std::vector<uint8_t>& data) {
    std::vector<uint8_t> s = {0xFF, 0xD8};
    for (size_t t = 0; t < tables.size(); ++t) {
        s.insert(s.end(), {0xFF, 0xC4, 0, uint8_t(19 + tables[t].values.size()), uint8_t(t)});
        for (size_t l = 1; l <= 16; ++l) s.push_back(l <= tables[t].bits.size() ? tables[t].bits[l - 1] : 0);
        s.insert(s.end(), tables[t].values.begin(), tables[t].values.end());
    }
    const uint8_t n = uint8_t(tables.size());
    s.insert(s.end(),
             {0xFF, 0xC3, 0, uint8_t(8 + 3 * n), 8, uint8_t(Y >> 8), uint8_t(Y), uint8_t(X >> 8), uint8_t(X), n});
    for (uint8_t c = 0; c < n; ++c) s.insert(s.end(), {uint8_t(c + 1), 0x11, 0});
    s.insert(s.end(), {0xFF, 0xDA, 0, uint8_t(6 + 2 * n), n});
    for (uint8_t c = 0; c < n; ++c) s.insert(s.end(), {uint8_t(c + 1), uint8_t(c << 4)});
    s.insert(s.end(), {predictor, 0, 0});
    s.insert(s.end(), data.begin(), data.end());
    s.insert(s.end(), {0xFF, 0xD9});
    return s;
}

// Random entropy-coded bytes, FF bytes stuffed; one in `ffEvery` is FF.
std::vector<uint8_t> LaneRandomData(size_t bytes, uint32_t seed, uint32_t ffEvery) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> d;
    while (d.size() < bytes) {
        const uint8_t b = rng() % ffEvery == 0 ? 0xFF : uint8_t(rng() % 255);
        d.push_back(b);
        if (b == 0xFF) d.push_back(0x00);
    }
    return d;
}

struct LaneStream {
    std::string what;
    std::vector<uint8_t> bytes;
    uint64_t capacity;
    std::vector<uint16_t> samples; // what a good stream decodes to (empty: not known)
};

// Components and tables, predictors, precisions, noisy and flat pictures.
std::vector<LaneStream> KindsOfStreams() {
    std::vector<LaneStream> list;
    const uint32_t X = 61, Y = 23;
    struct Layout {
        const char* name;
        uint32_t n;
        bool shared;
    };
    for (const Layout lay :
         {Layout{"one component", 1, false}, Layout{"two tables", 2, false}, Layout{"one table for two", 2, true}})
        for (uint32_t p : {8u, 10u, 12u, 14u, 16u})
            for (uint32_t pred = 0; pred <= 7; ++pred)
                for (bool flat : {false, true}) {
                    std::vector<uint16_t> s = makeSamples(X, Y, lay.n, p, p * 100 + pred * 10 + lay.n);
                    if (flat) std::fill(s.begin(), s.end(), uint16_t((1u << p) / 3));
                    auto o = options(X, Y, lay.n, p, pred);
                    o.sharedTable = lay.shared;
                    list.push_back({std::string(lay.name) + ", P " + std::to_string(p) + ", predictor " +
                                        std::to_string(pred) + (flat ? ", flat" : ", noisy"),
                                    LaneEncode(s, o), s.size(), s});
                }
    // Frames of a sample or a few.
    for (uint32_t n : {1u, 2u}) {
        const auto one = makeSamples(1, 1, n, 12, 5);
        list.push_back(
            {"1 x 1, " + std::to_string(n) + " components", LaneEncode(one, options(1, 1, n, 12, 1)), one.size(), one});
        const auto few = makeSamples(3, 2, n, 14, 6);
        list.push_back(
            {"3 x 2, " + std::to_string(n) + " components", LaneEncode(few, options(3, 2, n, 14, 6)), few.size(), few});
    }
    return list;
}

TEST(LjpegLaneScan, EveryKindOfStreamDecodesAsOnOneThreadCutAnyWayOnAnyLaneCount) {
    const std::vector<LaneStream> streams = KindsOfStreams();
    std::vector<LaneRun> one;
    for (const LaneStream& s : streams) {
        one.push_back(LaneDecode(s.bytes, s.capacity, Path::FastOneLane));
        ASSERT_EQ(one.back().status, VQ_OK) << s.what;
        one.back().samples.pop_back();
        ASSERT_EQ(one.back().samples, s.samples) << s.what;
        one.back().samples.push_back(0xA5A5);
    }
    for (unsigned lanes : kLaneCounts) {
        PoolLanes pool(lanes);
        for (size_t i = 0; i < streams.size(); ++i)
            for (unsigned chunks : {2u, 3u, 8u, 13u}) {
                const LaneRun run = LaneDecode(streams[i].bytes, streams[i].capacity, Path::Fast, Forced(chunks));
                const std::string what =
                    streams[i].what + ", " + std::to_string(chunks) + " chunks, " + std::to_string(lanes) + " lanes";
                ExpectSameAsOneThread(one[i], run, what);
                // A good stream of a few bytes a chunk still decodes on the lanes.
                if (streams[i].bytes.size() > 40 * chunks) {
                    EXPECT_TRUE(run.report.onLanes) << what;
                }
            }
    }
}

// Streams of a few hundred kilobytes as the product cuts them, and with so
// few code starts recorded that lanes often pass them all and decode the
// next chunk as well.
TEST(LjpegLaneScan, LargeStreamsDecodeAsOnOneThreadWithFewOrManyCodeStartsRecorded) {
    struct Big {
        uint32_t x, y, n, p, pred;
        bool shared;
    };
    for (const Big b : {Big{512, 200, 2, 14, 1, false}, Big{700, 160, 1, 12, 1, false}, Big{400, 150, 2, 16, 6, true},
                        Big{333, 190, 2, 12, 4, false}}) {
        const auto samples = makeSamples(b.x, b.y, b.n, b.p, b.x + b.pred);
        auto o = options(b.x, b.y, b.n, b.p, b.pred);
        o.sharedTable = b.shared;
        const auto stream = LaneEncode(samples, o);
        const LaneRun one = LaneDecode(stream, samples.size(), Path::FastOneLane);
        ASSERT_EQ(one.status, VQ_OK);
        for (unsigned lanes : kLaneCounts) {
            PoolLanes pool(lanes);
            const std::string what = std::to_string(b.x) + " x " + std::to_string(b.y) + " x " + std::to_string(b.n) +
                                     ", " + std::to_string(lanes) + " lanes";
            LjpegLaneOptions product;
            product.minChunkBytes = 16u << 10;
            const LaneRun asIs = LaneDecode(stream, samples.size(), Path::Fast, product);
            ExpectSameAsOneThread(one, asIs, what);
            EXPECT_EQ(asIs.report.onLanes, lanes > 1) << what;
            for (uint32_t recorded : {4096u, 3u})
                for (unsigned chunks : {2u, 7u, 16u}) {
                    const LaneRun run = LaneDecode(stream, samples.size(), Path::Fast, Forced(chunks, recorded));
                    ExpectSameAsOneThread(one, run,
                                          what + ", " + std::to_string(chunks) + " chunks, " +
                                              std::to_string(recorded) + " recorded");
                    // Past the bound of its work a lane leaves the whole decode to the
                    // calling thread; two chunks never reach it.
                    if (recorded > 3 || chunks == 2) {
                        EXPECT_TRUE(run.report.onLanes) << what;
                    }
                }
        }
    }
}

// Nearly every third byte is an FF with its stuffed zero, so that many cuts
// fall between the two; the table's two 1-bit codes decode any bits.
TEST(LjpegLaneScan, CutsBetweenAnFFAndItsStuffedZeroDecodeAsOnOneThread) {
    std::vector<uint8_t> data;
    std::mt19937 rng(77);
    for (int i = 0; i < 700; ++i) data.insert(data.end(), {0xFF, 0x00, uint8_t(rng() % 255)});
    const auto stream = LaneHandStream(64, 32, 1, {{{2}, {1, 0}}}, data);
    const LaneRun one = LaneDecode(stream, 64 * 32, Path::FastOneLane);
    ASSERT_EQ(one.status, VQ_OK);
    for (unsigned lanes : kLaneCounts) {
        PoolLanes pool(lanes);
        for (unsigned chunks = 2; chunks <= 60; ++chunks) {
            const LaneRun run = LaneDecode(stream, 64 * 32, Path::Fast, Forced(chunks));
            ExpectSameAsOneThread(one, run, std::to_string(chunks) + " chunks, " + std::to_string(lanes) + " lanes");
            EXPECT_TRUE(run.report.onLanes) << chunks;
        }
    }
}

// Every code with its extra bit is three bits long, so a decode started on a
// byte never falls into step with one whose bit offset differs by a number
// of bits that three does not divide: the lane before it decodes that chunk
// too, or, past the bound of its work, the calling thread decodes it all.
TEST(LjpegLaneScan, ChunksThatNeverFallIntoStepStillGiveTheTrueSamples) {
    const auto stream = LaneHandStream(97, 41, 1, {{{0, 4}, {1, 1, 1, 1}}}, LaneRandomData(1600, 5, 200));
    const LaneRun one = LaneDecode(stream, 97 * 41, Path::FastOneLane);
    ASSERT_EQ(one.status, VQ_OK);
    bool decodedTwice = false, leftToOneThread = false;
    for (unsigned lanes : kLaneCounts) {
        PoolLanes pool(lanes);
        for (unsigned chunks = 2; chunks <= 12; ++chunks) {
            const LaneRun run = LaneDecode(stream, 97 * 41, Path::Fast, Forced(chunks, 64));
            ExpectSameAsOneThread(one, run, std::to_string(chunks) + " chunks, " + std::to_string(lanes) + " lanes");
            decodedTwice |= run.report.onLanes && run.report.used < run.report.chunks;
            leftToOneThread |= !run.report.onLanes;
        }
    }
    EXPECT_TRUE(decodedTwice);
    EXPECT_TRUE(leftToOneThread);
}

// Two tables whose codes, with their extra bits, are all eight bits long: a
// decode begun with the wrong table keeps to the true code starts for ever
// without falling into step, so the chunks whose first code takes the second
// table come from their second decode.
TEST(LjpegLaneScan, ChunksWhoseFirstCodeTakesTheSecondTableDecodeAsOnOneThread) {
    const LaneTable first{{0, 0, 0, 0, 0, 0, 128}, std::vector<uint8_t>(128, 1)};
    const LaneTable second{{0, 0, 0, 0, 0, 64}, std::vector<uint8_t>(64, 2)};
    const auto stream = LaneHandStream(50, 40, 1, {first, second}, LaneRandomData(4200, 9, 150));
    const LaneRun one = LaneDecode(stream, 50 * 40 * 2, Path::FastOneLane);
    ASSERT_EQ(one.status, VQ_OK);
    unsigned fromSecond = 0;
    for (unsigned lanes : kLaneCounts) {
        PoolLanes pool(lanes);
        for (unsigned chunks = 2; chunks <= 12; ++chunks) {
            const LaneRun run = LaneDecode(stream, 50 * 40 * 2, Path::Fast, Forced(chunks));
            const std::string what = std::to_string(chunks) + " chunks, " + std::to_string(lanes) + " lanes";
            ExpectSameAsOneThread(one, run, what);
            EXPECT_TRUE(run.report.onLanes) << what;
            EXPECT_EQ(run.report.used, run.report.chunks) << what;
            fromSecond += run.report.secondTable;
        }
    }
    EXPECT_GT(fromSecond, 0u);
}

// Entropy-coded bytes written from the most significant bit on, FF bytes
// stuffed; ones fill the last byte.
class StuffedBits {
public:
    void Put(uint32_t v, int n) {
        acc_ = acc_ << n | v;
        for (held_ += n; held_ >= 8; held_ -= 8) {
            const uint8_t b = uint8_t(acc_ >> (held_ - 8));
            bytes_.push_back(b);
            if (b == 0xFF) bytes_.push_back(0x00);
        }
    }
    std::vector<uint8_t> Bytes() {
        if (held_) Put((1u << (8 - held_)) - 1, 8 - held_);
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t acc_ = 0;
    int held_ = 0;
};

// Entropy-coded data of `codes` codes that each take `unitBits` bits with
// their extra bits: a code from `codeCount` codes of `codeBits` bits, then
// random extra bits; FF bytes stuffed.
std::vector<uint8_t> LaneUnits(size_t codes, int codeBits, uint32_t codeCount, int unitBits, uint32_t seed) {
    std::mt19937 rng(seed);
    StuffedBits bits;
    for (size_t i = 0; i < codes; ++i) {
        bits.Put(rng() % codeCount, codeBits);
        bits.Put(rng() & ((1u << (unitBits - codeBits)) - 1), unitBits - codeBits);
    }
    return bits.Bytes();
}

// Codes of fixed lengths put the true code starts where the cuts are or
// across them for good. A byte a code: every chunk's own decode is the true
// one from its first byte. Twelve bits a code: a decode begun a byte or two
// into a code never falls into step, so the lane before goes on through
// chunks until one begins on a code. With a code of the sixteen left out such
// decodes soon meet it, and each chunk's decode begins again a bit later
// until it finds the true code starts: every chunk's lane meets the next.
TEST(LjpegLaneScan, CodesOnOrAcrossEveryCutDecodeAsOnOneThread) {
    const uint32_t X = 400, Y = 150;
    struct Kind {
        const char* what;
        LaneTable table;
        int codeBits;
        uint32_t codeCount;
        int unitBits;
        bool everyChunkMet;
    };
    const Kind kinds[] = {
        {"a byte a code", {{0, 0, 0, 0, 0, 0, 128}, std::vector<uint8_t>(128, 1)}, 7, 128, 8, true},
        {"twelve bits a code", {{0, 0, 0, 16}, std::vector<uint8_t>(16, 8)}, 4, 16, 12, false},
        {"twelve bits a code, one left out", {{0, 0, 0, 15}, std::vector<uint8_t>(15, 8)}, 4, 15, 12, true},
    };
    for (const Kind& k : kinds) {
        const auto stream =
            LaneHandStream(X, Y, 1, {k.table}, LaneUnits(X * Y, k.codeBits, k.codeCount, k.unitBits, 3));
        const LaneRun one = LaneDecode(stream, X * Y, Path::FastOneLane);
        ASSERT_EQ(one.status, VQ_OK) << k.what;
        bool furtherChunks = false;
        unsigned onLanes = 0, runs = 0;
        for (unsigned lanes : kLaneCounts) {
            PoolLanes pool(lanes);
            for (unsigned chunks = 2; chunks <= 24; ++chunks) {
                const LaneRun run = LaneDecode(stream, X * Y, Path::Fast, Forced(chunks));
                const std::string what = std::string(k.what) + ", " + std::to_string(chunks) + " chunks, " +
                                         std::to_string(lanes) + " lanes";
                ExpectSameAsOneThread(one, run, what);
                if (k.everyChunkMet) {
                    EXPECT_TRUE(run.report.onLanes) << what;
                    EXPECT_EQ(run.report.used, run.report.chunks) << what;
                }
                furtherChunks |= run.report.onLanes && run.report.used + 2 <= run.report.chunks;
                onLanes += run.report.onLanes;
                ++runs;
            }
        }
        if (!k.everyChunkMet) {
            // Lanes go through one chunk or more that begin inside a code:
            // most cuts stay within the bound of a lane's work.
            EXPECT_TRUE(furtherChunks) << k.what;
            EXPECT_GE(3 * onLanes, 2 * runs) << k.what;
        }
    }
}

// A table of three codes, 0, 10 and 110, leaves every code beginning 111
// invalid, and random extra bits soon lead a decode begun off the true code
// starts to one: every chunk's own decode from its first bit meets an invalid
// code within a few codes, long before it could fall into step. Each chunk
// still gets a decode of its own to meet, begun a few bits later, so that the
// lanes share the data rather than one lane decoding it all.
TEST(LjpegLaneScan, ChunksWhoseFirstBitsLeadToAnInvalidCodeStillShareTheData) {
    const uint32_t X = 400, Y = 150;
    const LaneTable table{{1, 1, 1}, {4, 7, 6}};
    std::mt19937 rng(11);
    StuffedBits bits;
    const struct {
        uint32_t code;
        int bits, extra;
    } codes[] = {{0, 1, 4}, {2, 2, 7}, {6, 3, 6}};
    for (uint32_t i = 0; i < X * Y; ++i) {
        const auto& c = codes[rng() % 3];
        bits.Put(c.code, c.bits);
        bits.Put(rng() & ((1u << c.extra) - 1), c.extra);
    }
    const auto stream = LaneHandStream(X, Y, 1, {table}, bits.Bytes());
    const LaneRun one = LaneDecode(stream, X * Y, Path::FastOneLane);
    ASSERT_EQ(one.status, VQ_OK);
    for (unsigned lanes : kLaneCounts) {
        PoolLanes pool(lanes);
        for (unsigned chunks = 2; chunks <= 16; ++chunks) {
            const LaneRun run = LaneDecode(stream, X * Y, Path::Fast, Forced(chunks));
            const std::string what = std::to_string(chunks) + " chunks, " + std::to_string(lanes) + " lanes";
            ExpectSameAsOneThread(one, run, what);
            EXPECT_TRUE(run.report.onLanes) << what;
            // The lane before may still go through a chunk or so.
            EXPECT_GE(run.report.used + 1, run.report.chunks) << what;
        }
    }
}

// A run of 48 one bits: no code of the encoder's tables is all ones, so the
// decode that reaches it finds an invalid code, whatever code the run begins in.
std::vector<uint8_t> WithInvalidCodeAt(const std::vector<uint8_t>& stream, double where) {
    size_t at = 0;
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == 0xDA) at = i + 2 + (size_t(stream[i + 2]) << 8 | stream[i + 3]);
    const size_t data = stream.size() - 2 - at;
    size_t cut = at + size_t(double(data) * where);
    while (stream[cut - 1] == 0xFF) ++cut; // not between an FF and its stuffed zero
    std::vector<uint8_t> out(stream.begin(), stream.begin() + long(cut));
    for (int i = 0; i < 6; ++i) out.insert(out.end(), {0xFF, 0x00});
    out.insert(out.end(), stream.begin() + long(cut), stream.end());
    return out;
}

// Streams whose true decode meets something unusual: the calling thread
// decodes them from the start, with its own answers and rows.
TEST(LjpegLaneScan, UnusualStreamsAreDecodedOnTheCallingThreadWithItsAnswers) {
    const uint32_t X = 120, Y = 40;
    const auto samples = makeSamples(X, Y, 2, 14, 3);
    const auto good = LaneEncode(samples, options(X, Y, 2, 14, 1));
    const auto three = makeSamples(X, Y, 3, 12, 4);
    std::vector<uint8_t> strayMarker = good;
    strayMarker[good.size() / 2] = 0xFF;
    strayMarker[good.size() / 2 + 1] = 0xD3;
    std::vector<uint8_t> trailing = good;
    trailing.insert(trailing.end(), {0x12, 0xFF, 0xD8, 0xFF, 0xC2});
    std::vector<uint8_t> loneFF(good.begin(), good.end() - 1); // ends in the FF of EOI
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        uint64_t capacity;
        VqStatus status;
        bool onLanes;
    };
    const Case cases[] = {
        {"restart intervals", LaneEncode(samples, options(X, Y, 2, 14, 1, 4 * X)), samples.size(), VQ_OK, false},
        {"three components", LaneEncode(three, options(X, Y, 3, 12, 1)), uint64_t(X) * Y * 2, VQ_OK, false},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() * 2 / 3)), samples.size(),
         VQ_ERR_BAD_FILE, false},
        {"no EOI", std::vector<uint8_t>(good.begin(), good.end() - 2), samples.size(), VQ_ERR_BAD_FILE, false},
        {"ends in an FF", loneFF, samples.size(), VQ_ERR_BAD_FILE, false},
        {"a marker inside the data", strayMarker, samples.size(), VQ_ERR_LJPEG_FORMAT, false},
        {"an invalid code in the first chunk", WithInvalidCodeAt(good, 0.1), samples.size(), VQ_ERR_LJPEG_FORMAT,
         false},
        {"an invalid code in a later chunk", WithInvalidCodeAt(good, 0.8), samples.size(), VQ_ERR_LJPEG_FORMAT, false},
        {"bytes after EOI", trailing, samples.size(), VQ_OK, true},
        {"a good stream", good, samples.size(), VQ_OK, true},
    };
    for (const Case& c : cases) {
        const LaneRun one = LaneDecode(c.stream, c.capacity, Path::FastOneLane);
        EXPECT_EQ(one.status, c.status) << c.what;
        for (unsigned lanes : kLaneCounts) {
            PoolLanes pool(lanes);
            for (unsigned chunks : {2u, 4u, 9u}) {
                const std::string what = std::string(c.what) + ", " + std::to_string(chunks) + " chunks, " +
                                         std::to_string(lanes) + " lanes";
                const LaneRun run = LaneDecode(c.stream, c.capacity, Path::Fast, Forced(chunks));
                ExpectSameAsOneThread(one, run, what);
                EXPECT_EQ(run.report.onLanes, c.onLanes) << what;
            }
        }
    }
}

// Bits flipped, bytes cut off or overwritten and markers inserted anywhere:
// whatever the true decode meets, the lanes' answer is the calling thread's.
TEST(LjpegLaneScan, DamagedStreamsDecodeAsOnOneThread) {
    std::mt19937 rng(2024);
    struct Src {
        uint32_t x, y, n, p, pred;
    };
    PoolLanes pool(3);
    for (const Src s : {Src{90, 30, 2, 14, 1}, Src{70, 25, 1, 12, 5}, Src{40, 20, 2, 16, 1}}) {
        const auto samples = makeSamples(s.x, s.y, s.n, s.p, s.x);
        const auto base = LaneEncode(samples, options(s.x, s.y, s.n, s.p, s.pred));
        for (int trial = 0; trial < 300; ++trial) {
            auto m = base;
            const int kind = trial % 4;
            if (kind == 0) {
                for (int k = 0, flips = 1 + int(rng() % 4); k < flips; ++k)
                    m[rng() % m.size()] ^= uint8_t(1u << (rng() % 8));
            } else if (kind == 1) {
                m.resize(rng() % m.size());
            } else if (kind == 2) {
                m[rng() % m.size()] = uint8_t(rng());
            } else {
                m.insert(m.begin() + long(rng() % m.size()), {0xFF, uint8_t(rng())});
            }
            if (m.empty()) continue;
            const LaneRun one = LaneDecode(m, samples.size(), Path::FastOneLane);
            const LaneRun run = LaneDecode(m, samples.size(), Path::Fast, Forced(2 + unsigned(trial % 7), 16));
            ExpectSameAsOneThread(one, run, "trial " + std::to_string(trial));
        }
    }
}

// A decode started inside a pool loop keeps to its thread: the loop's lanes
// are taken.
TEST(LjpegLaneScan, ADecodeInsideAPoolLoopKeepsToItsThread) {
    PoolLanes pool(4);
    const auto samples = makeSamples(200, 50, 2, 12, 8);
    const auto stream = LaneEncode(samples, options(200, 50, 2, 12, 1));
    const LaneRun one = LaneDecode(stream, samples.size(), Path::FastOneLane);
    std::vector<LaneRun> runs(4);
    WorkerPool::Shared().ForEach(
        runs.size(), [&](size_t i, unsigned) { runs[i] = LaneDecode(stream, samples.size(), Path::Fast, Forced(4)); });
    for (const LaneRun& run : runs) {
        EXPECT_EQ(run.status, one.status);
        EXPECT_EQ(run.samples, one.samples);
        EXPECT_EQ(run.rows, one.rows);
        EXPECT_EQ(run.report.chunks, 0u);
    }
}

// What a caller that would overlap the decode with work on the lanes asks:
// decided from the headers, for the streams the lanes take.
TEST(LjpegLaneScan, TellsFromTheHeadersWhetherADecodeGoesOnTheLanes) {
    const auto samples = makeSamples(600, 300, 2, 14, 9);
    const auto big = LaneEncode(samples, options(600, 300, 2, 14, 1));
    const auto restarts = LaneEncode(samples, options(600, 300, 2, 14, 1, 600));
    const auto small = LaneEncode(makeSamples(60, 30, 2, 14, 9), options(60, 30, 2, 14, 1));
    const auto three = LaneEncode(makeSamples(400, 300, 3, 14, 9), options(400, 300, 3, 14, 1));
    auto refused = big;
    refused[3] = 0xDB; // a DQT segment where the tables were
    auto asks = [](const std::vector<uint8_t>& s, Path path = Path::Fast, int32_t passThrough = 0) {
        LosslessJpegDecoder dec;
        dec.setPath(path);
        *dec.parameters()[LosslessJpegDecoder::InputBytes] = int32_t(s.size());
        *dec.parameters()[LosslessJpegDecoder::PassThrough] = passThrough;
        return dec.DecodesOnLanes(s.data());
    };
    {
        PoolLanes pool(4);
        EXPECT_TRUE(asks(big));
        EXPECT_FALSE(asks(big, Path::FastOneLane));
        EXPECT_FALSE(asks(big, Path::Reference));
        EXPECT_FALSE(asks(big, Path::Fast, 1));
        EXPECT_FALSE(asks(restarts));
        EXPECT_FALSE(asks(small));
        EXPECT_FALSE(asks(three));
        EXPECT_FALSE(asks(refused));
        // And the decode does as the answer said.
        const LaneRun run = LaneDecode(big, samples.size(), Path::Fast);
        EXPECT_TRUE(run.report.onLanes);
        EXPECT_EQ(std::vector<uint16_t>(run.samples.begin(), run.samples.end() - 1), samples);
    }
    PoolLanes pool(1);
    EXPECT_FALSE(asks(big));
}

} // namespace
