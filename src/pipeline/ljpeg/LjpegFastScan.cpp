/*
 * Rebuilds the samples of a scan row by row: each difference is read from the bit stream, added to
 * a prediction modulo 2^16 and written straight into the session's output. The component count and
 * the predictor are template arguments, chosen once per scan, so the sample loops don't branch on
 * them. While a row is decoded, the bits at hand live in a local Hot copy. It must go back through
 * setHot() before the reader's own methods run, and be fetched again after them, or bits are read
 * twice or lost.
 */
#include "LjpegFastScan.h"

#include "LjpegBitReader.h"
#include "LjpegPredict.h"
#include "LjpegReferenceScan.h"
#include "LjpegSession.h"

namespace lumora {
namespace {

using Table = LjpegHuffmanTable;

// Takes what difference() leaves over: codes longer than kFastBits, and resolved codes whose
// symbol is above 16, which are refused. It works on the reader's own state and never refills, as
// the 32 bits made ready beforehand cover a 16-bit code with 15 extra bits.
[[gnu::noinline]] uint16_t slowDifference(LjpegBitReader& br, const Table& h, uint32_t e) {
    int t;
    if (e & Table::kCodeOnly) {
        br.consume(int(e & 31));
        t = int(e >> 8 & 0xFF);
    } else {
        int l = Table::kFastBits + 1;
        int32_t code;
        for (;; ++l) {
            if (l > 16) LjpegSession::fail(VQ_ERR_LJPEG_FORMAT);
            code = int32_t(br.peek(l));
            // A length without codes has maxcode -1, which no peeked value can reach, so the
            // search passes over it.
            if (code <= h.maxcode[l]) break;
        }
        br.consume(l);
        const int32_t index = h.valptr[l] + code - h.mincode[l];
        if (index < 0 || index >= h.count) LjpegSession::fail(VQ_ERR_LJPEG_FORMAT);
        t = h.values[index];
    }
    if (t > 16) LjpegSession::fail(VQ_ERR_LJPEG_FORMAT);
    // get() can't be asked for 0 bits, as that would shift by 64, and reading 16 for symbol 16
    // would eat into the next code.
    if (t == 0 || t == 16) return Table::extend(0, t);
    return Table::extend(br.get(t), t);
}

// One difference on the reader's held state; rare codes go through the reader.
[[gnu::always_inline]] inline uint16_t difference(LjpegBitReader& br, LjpegBitReader::Hot& hot, const Table& h,
                                                  const uint32_t* fast) {
    br.need32(hot);
    const uint32_t e = fast[uint32_t(hot.buf >> (64 - Table::kFastBits))];
    if (__builtin_expect((e & Table::kFull) != 0, 1)) {
        const int n = int(e & 31);
        hot.buf <<= n;
        hot.bits -= n;
        return uint16_t(e >> 16);
    }
    // A short code whose extra bits run past the lookahead (common in dense
    // data): its 1 ... 15 extra bits are still within the 32 bits at hand.
    const int t = int(e >> 8 & 0xFF);
    if ((e & Table::kCodeOnly) && t < 16) {
        const int n = int(e & 31) + t;
        const uint32_t v = uint32_t(hot.buf << (e & 31) >> (64 - t));
        hot.buf <<= n;
        hot.bits -= n;
        // Extra bits below half the range stand for a negative difference.
        const uint32_t negative = uint32_t(int32_t(v << (32 - t)) >> 31) ^ 0xFFFFFFFFu;
        // With t = 4, the bits 0101 give v = 5 with a clear top bit, so 15 is subtracted and the
        // difference is -10; 1100 has its top bit set and stays 12.
        return uint16_t(v - (negative & ((1u << t) - 1)));
    }
    br.setHot(hot);
    const uint16_t d = slowDifference(br, h, e);
    hot = br.hot();
    return d;
}

// Answers whether the scan used zero bits that stood in for missing data; invalid codes leave
// through fail() instead.
template <int NS, int PRED> bool decodeRows(LjpegSession& s, bool validPredictor) {
    LjpegBitReader br(s.in);
    const uint32_t X = s.X;
    const uint64_t stride = uint64_t(X) * NS;
    const Table& h0 = *s.tables[0];
    const Table& h1 = *s.tables[NS == 2 ? 1 : 0];
    const uint32_t* f0 = h0.fast.data();
    const uint32_t* f1 = h1.fast.data();
    // Half the sample range: with P = 14 and pt = 0, prediction opens at 8192.
    const uint16_t opening = uint16_t(1u << (s.P - s.pt - 1));
    uint16_t* cur = s.out;
    LjpegBitReader::Hot hot = br.hot();
    for (uint32_t r = 0; r < s.Y; ++r, cur += stride) {
        bool openingRow = r == 0;
        // restart() drops the bits held and gives the input its byte position, expectRestart()
        // moves the input on, and resume() picks up the new position, so the order is fixed. The
        // row then predicts as the first one does, without the row above.
        if (r > 0 && s.rowsPerRestart && r % s.rowsPerRestart == 0) {
            br.setHot(hot);
            br.restart();
            s.expectRestart();
            br.resume();
            hot = br.hot();
            openingRow = true;
        }
        if (openingRow) {
            uint16_t a0 = uint16_t(opening + difference(br, hot, h0, f0));
            cur[0] = a0;
            if constexpr (NS == 1) {
                for (uint32_t c = 1; c < X; ++c) cur[c] = a0 = uint16_t(a0 + difference(br, hot, h0, f0));
            } else {
                uint16_t a1 = uint16_t(opening + difference(br, hot, h1, f1));
                cur[1] = a1;
                for (uint32_t c = 1; c < X; ++c) {
                    cur[2 * c] = a0 = uint16_t(a0 + difference(br, hot, h0, f0));
                    cur[2 * c + 1] = a1 = uint16_t(a1 + difference(br, hot, h1, f1));
                }
            }
        } else {
            const uint16_t* prev = cur - stride;
            // Opening rows and the first column need no predictor, so an invalid one goes
            // unnoticed in a scan one sample wide.
            if (!validPredictor && X > 1) LjpegSession::fail(VQ_ERR_LJPEG_FORMAT);
            uint16_t a0 = uint16_t(prev[0] + difference(br, hot, h0, f0));
            cur[0] = a0;
            if constexpr (NS == 1) {
                for (uint32_t c = 1; c < X; ++c)
                    cur[c] = a0 = uint16_t(ljpegPredict<PRED>(a0, prev[c], prev[c - 1]) + difference(br, hot, h0, f0));
            } else {
                uint16_t a1 = uint16_t(prev[1] + difference(br, hot, h1, f1));
                cur[1] = a1;
                for (uint32_t c = 1; c < X; ++c) {
                    // Components alternate, so the left neighbour of the same component is two
                    // places back.
                    const uint32_t k = 2 * c;
                    cur[k] = a0 = uint16_t(ljpegPredict<PRED>(a0, prev[k], prev[k - 2]) + difference(br, hot, h0, f0));
                    cur[k + 1] = a1 =
                        uint16_t(ljpegPredict<PRED>(a1, prev[k + 1], prev[k - 1]) + difference(br, hot, h1, f1));
                }
            }
        }
        // Counted after the row is complete, so a failure partway leaves only whole rows in the
        // count.
        s.samplesWritten += stride;
        if ((r + 1) % LjpegSession::kRowsPerReport == 0) s.reportRows(r + 1);
    }
    s.reportRows(s.Y);
    // finish() compares the bits left with the padding, so it needs the loop's last state, and
    // overrun() is final only after it.
    br.setHot(hot);
    br.finish();
    return br.overrun();
}

template <int NS> bool decodeWithPredictor(LjpegSession& s) {
    switch (s.ss) {
    case 1: return decodeRows<NS, 1>(s, true);
    case 2: return decodeRows<NS, 2>(s, true);
    case 3: return decodeRows<NS, 3>(s, true);
    case 4: return decodeRows<NS, 4>(s, true);
    case 5: return decodeRows<NS, 5>(s, true);
    case 6: return decodeRows<NS, 6>(s, true);
    case 7: return decodeRows<NS, 7>(s, true);
    case 0: return decodeRows<NS, 0>(s, true);
    default: return decodeRows<NS, 0>(s, false); // refused at the first sample that needs it
    }
}

} // namespace

bool LjpegFastScan::decode(LjpegSession& s) {
    if (s.ns == 1) return decodeWithPredictor<1>(s);
    if (s.ns == 2) return decodeWithPredictor<2>(s);
    return LjpegReferenceScan::decode(s);
}

} // namespace lumora
