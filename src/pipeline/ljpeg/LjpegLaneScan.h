#pragma once
// The first scan of one or two components decoded on the worker pool's lanes,
// with exactly the samples, counts and answers of LjpegFastScan.
//
// The entropy-coded data is cut into chunks, two a lane. A first pass decodes
// every chunk from its first byte as if a code began there (a bit or more
// later where that decode meets an invalid code, as a decode begun off the
// true code starts soon does with a table that leaves codes unused), keeping
// nothing but the starts of its first codes and a count: Huffman codes with
// their extra bits soon fall into step with the true decode, so the codes
// after that point are the true ones. Each chunk's lane goes on into the
// next chunk until it reaches a code start that chunk's own decode also had:
// from there the two decodes are the same, and the lane knows how many codes
// lie before that point and the reader's state there. A lane that never meets the next
// chunk's decode goes through that chunk as well. With a table for each of two
// components a chunk's decode also depends on the table its first code takes;
// where the two choices do not soon fall into step, both are decoded. A short
// step on the calling thread follows the meeting points from the first chunk
// to the true start, table and sample index of each stretch of the data; a
// second pass decodes every stretch from there, cut every half chunk's worth
// of codes, into the caller's output as differences, and the samples are
// rebuilt over them in place (rows of the left-neighbour predictor on every
// lane). Beyond the serial decode, a decode
// holds only the recorded code starts, some tens of kilobytes a chunk.
//
// Everything out of the ordinary (restart intervals, data that runs out or
// that a marker cuts short, an invalid code on the true path, small streams,
// one lane, a call from inside a pool loop) is left to the serial decoder
// before anything is written or reported, so errors and short data keep
// exactly the serial answers.
#include <cstdint>

namespace lumora {

class LjpegSession;

// How a decode spreads over the lanes; the defaults serve the product, tests
// force small chunks to reach every path on small streams.
struct LjpegLaneOptions {
    // Chunks to cut the data into; 0: two for each lane the pool gives, so
    // that a lane the machine holds up leaves its second chunk to the others.
    // Forced chunks are decoded even on one lane.
    unsigned chunks = 0;
    // Smaller chunks are not worth a lane: fewer chunks are cut, and a stream
    // that gives fewer than two is decoded serially.
    uint64_t minChunkBytes = 64u << 10;
    // Code starts each chunk records for the previous chunk's lane to meet.
    uint32_t recordedCodes = 4096;
};

// What a decode did, for tests and benchmarks.
struct LjpegLaneReport {
    bool onLanes = false;     // the samples came from the chunks' decodes
    unsigned chunks = 0;      // chunks cut (0: the serial decoder ran at once)
    unsigned used = 0;        // chunks' decodes the samples came from
    unsigned secondTable = 0; // of those, decodes begun with the second table
};

class LjpegLaneScan {
public:
    // After the scan header has been read and checked: decodes the scan and
    // answers true (with no overrun: a short stream goes to the serial
    // decoder), or answers false having changed nothing the serial decoder
    // reads or writes.
    static bool decode(LjpegSession& session, const LjpegLaneOptions& options, LjpegLaneReport* report);

    // Whether a scan with these parameters would be tried on the lanes, from
    // its header alone (the data may still send it to the serial decoder).
    static bool suits(const LjpegSession& session, const LjpegLaneOptions& options);
};

} // namespace lumora
