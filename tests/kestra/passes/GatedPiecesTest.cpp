// Pieces of a pass on the worker pool's lanes with progress gates between
// them: every lane count gives the bytes and reports of one lane, also when
// a report cancels while lanes have run ahead of it, and a piece that throws
// ends the run with its exception.
#include "FpGatedPieces.h"
#include "WaitUntil.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace kestra;

namespace {

struct LanesScope {
    explicit LanesScope(unsigned lanes) { lumora::WorkerPool::Shared().SetLanes(lanes); }
    ~LanesScope() { lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount()); }
};

// Byte k is k: a piece's bytes count up from i * 7, wrapping at 256, so they
// are copied from here in runs of 256 rather than stored one at a time (the
// large pieces are half a megabyte each).
const std::array<uint8_t, 512> kRising = [] {
    std::array<uint8_t, 512> a{};
    for (size_t k = 0; k < a.size(); ++k) a[k] = uint8_t(k);
    return a;
}();

// Each piece writes its bytes of `output`; piece `slow` first waits until
// another lane has run ahead of it.
struct PieceRun {
    std::vector<uint8_t> output;
    std::vector<size_t> reports;
    FpStatus status = FpOk;
    bool reportsOnCaller = true;
};

PieceRun runPieces(unsigned lanes, int64_t pieces, const std::vector<int64_t>& gates, int64_t cancelAt, int64_t slow,
                   bool saving, int64_t pieceBytes) {
    LanesScope scope(lanes);
    PieceRun r;
    r.output.assign(size_t(pieces * pieceBytes), 0xEE);
    const std::thread::id caller = std::this_thread::get_id();
    // The piece the other lanes are to reach while the slow one waits: the
    // first past the gate after it (the last piece at most).
    int64_t ahead = slow + 1;
    for (int64_t g : gates)
        if (g > slow) {
            ahead = g;
            break;
        }
    ahead = std::min(ahead, pieces - 1);
    std::atomic<int64_t> furthest{-1};
    FpGatedPieces run;
    run.pieces = pieces;
    run.gates = gates.data();
    run.gateCount = gates.size();
    run.work = [&](int64_t i, unsigned lane) {
        EXPECT_LT(lane, lanes);
        int64_t seen = furthest.load();
        while (i > seen && !furthest.compare_exchange_weak(seen, i)) {
        }
        // The slow piece holds its lane while the others run ahead; where
        // the gates or the room for running ahead stop them short, it goes
        // on after 20 ms.
        if (i == slow) lumora::test::WaitUntil([&] { return furthest.load() >= ahead; }, std::chrono::milliseconds(20));
        uint8_t* to = &r.output[size_t(i * pieceBytes)];
        const uint8_t* from = kRising.data() + uint8_t(i * 7);
        for (int64_t b = 0; b < pieceBytes; b += 256)
            std::memcpy(to + b, from, size_t(std::min<int64_t>(256, pieceBytes - b)));
    };
    run.report = [&](size_t g) -> FpStatus {
        if (std::this_thread::get_id() != caller) r.reportsOnCaller = false;
        r.reports.push_back(g);
        return int64_t(g) == cancelAt ? FpCancelled : FpOk;
    };
    if (saving) {
        run.savedBytes = pieceBytes;
        run.save = [&](int64_t i, uint8_t* to) {
            std::memcpy(to, &r.output[size_t(i * pieceBytes)], size_t(pieceBytes));
        };
        run.restore = [&](int64_t i, const uint8_t* from) {
            std::memcpy(&r.output[size_t(i * pieceBytes)], from, size_t(pieceBytes));
        };
    }
    r.status = FpRunGatedPieces(run, lanes);
    return r;
}

} // namespace

TEST(KestraGatedPieces, EveryLaneCountGivesOneLanesBytesAndReports) {
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        // Some rounds' pieces outgrow the room for running ahead, and wait at
        // each gate.
        const bool large = round % 11 == 10;
        const int64_t pieces = large ? 20 + int64_t(rng() % 20) : 1 + int64_t(rng() % 400);
        const int64_t pieceBytes = large ? int64_t(512) << 10 : 1 + int64_t(rng() % 64);
        std::vector<int64_t> gates;
        for (int64_t g = int64_t(rng() % 6); g <= pieces; g += 1 + int64_t(rng() % 40)) gates.push_back(g);
        // Two reports at one gate, and none at all.
        if (round % 7 == 1 && !gates.empty()) gates.insert(gates.begin(), gates.front());
        if (round % 7 == 2) gates.clear();
        const int64_t cancelAt = round % 3 == 0 || gates.empty() ? -1 : int64_t(rng() % gates.size());
        const int64_t slow = int64_t(rng() % uint32_t(pieces));
        const bool saving = round % 5 != 4;
        const PieceRun one = runPieces(1, pieces, gates, cancelAt, -1, saving, pieceBytes);
        for (unsigned lanes : {2u, 4u, 8u}) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << lanes << " lanes, cancel at " << cancelAt);
            const PieceRun many = runPieces(lanes, pieces, gates, cancelAt, slow, saving, pieceBytes);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.reports, one.reports);
            EXPECT_TRUE(many.reportsOnCaller);
            ASSERT_EQ(many.output, one.output);
        }
    }
}

TEST(KestraGatedPieces, APieceThatThrowsEndsTheRun) {
    for (unsigned lanes : {1u, 4u}) {
        LanesScope scope(lanes);
        std::vector<int64_t> gates{10, 20, 30};
        std::atomic<int> worked{0};
        FpGatedPieces run;
        run.pieces = 200;
        run.gates = gates.data();
        run.gateCount = gates.size();
        run.work = [&](int64_t i, unsigned) {
            ++worked;
            if (i == 25) throw std::runtime_error("piece 25");
        };
        run.report = [](size_t) { return FpOk; };
        run.savedBytes = 1;
        run.save = [](int64_t, uint8_t*) {};
        run.restore = [](int64_t, const uint8_t*) {};
        EXPECT_THROW(FpRunGatedPieces(run, lanes), std::runtime_error) << lanes << " lanes";
        // On one lane the pieces after it never start, as in a plain loop.
        if (lanes == 1) {
            EXPECT_EQ(worked.load(), 26);
        }
    }
}
