#pragma once
// The lines of a pass cut into pieces that the worker pool's lanes take in
// order, with gates between them at which the calling thread reports
// progress: a gate's report comes once every piece before it is done, and
// when it answers cancel the output holds exactly the pieces before that
// gate, as when the pieces are worked one after another.
//
// The lanes stay with the pass from its first piece to its last instead of
// being handed a new loop between two reports: a pass over a strip reports
// up to a hundred times, often every few dozen microseconds of work, and
// waking the workers for each such stretch cost more than the stretch. Nor
// do they wait at a gate: a lane the system holds up in the middle of a
// piece would hold every other lane with it. Pieces past a gate not yet
// reported run ahead, each saving the output bytes it is about to write;
// a report that answers cancel puts those bytes back.
#include "FpStatus.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kestra {

struct FpGatedPieces {
    int64_t pieces = 0;
    // Ascending piece counts, each at most `pieces`: report(k) runs once the
    // pieces [0, gates[k]) are done.
    const int64_t* gates = nullptr;
    size_t gateCount = 0;
    // One piece, on a lane below the lanes given to FpRunGatedPieces; no two
    // threads use one lane at the same time.
    std::function<void(int64_t piece, unsigned lane)> work;
    // On the calling thread, in order; anything but FpOk stops the run there
    // and is returned.
    std::function<FpStatus(size_t gate)> report;
    // The output bytes a piece writes, at most savedBytes of them: copied out
    // before the piece runs and back after a cancel. Without them the pieces
    // wait at every gate until its report has answered.
    int64_t savedBytes = 0;
    std::function<void(int64_t piece, uint8_t* to)> save;
    std::function<void(int64_t piece, const uint8_t* from)> restore;
};

// The samples of one line a piece writes, to and from the saved bytes:
// `count` samples of `bytes` bytes (1 or 2), `step` bytes apart.
void FpSaveSamples(const uint8_t* line, int64_t step, int64_t count, int32_t bytes, uint8_t* to);
void FpRestoreSamples(uint8_t* line, int64_t step, int64_t count, int32_t bytes, const uint8_t* from);

// Runs every piece and report on at most `lanes` lanes of the shared worker
// pool (one lane: all on the calling thread, in order). A piece that throws
// stops the run; the exception is thrown here once every lane has stopped.
FpStatus FpRunGatedPieces(const FpGatedPieces& run, unsigned lanes);

} // namespace kestra
