/*
 * Walks a lossless-JPEG stream marker by marker, gathers tables, frame and scan parameters into
 * the session, and hands the first scan to one of the decoders. The order is enforced by a phase:
 * one frame header, then a scan, then the end marker or a second scan header. prepareScan turns
 * what the headers left behind into the fields the scan decoders read, so it must run between
 * readScanHeader and any decode. Failures in the helpers are thrown as Error and become a status
 * in run.
 */
#include "LjpegSession.h"

#include "LjpegFastScan.h"
#include "LjpegReferenceScan.h"

#include <climits>
#include <new>

namespace lumora {

LjpegSession::LjpegSession(ByteView input, uint16_t* output, uint64_t capacity, uint32_t rawWidth, uint32_t rawHeight,
                           bool reference)
    : in(input), out(output), capacity_(capacity), rawWidth_(rawWidth), rawHeight_(rawHeight), reference_(reference) {}

// Works once per session, since the input position, the frame and the component count stay as the
// first call left them.
LjpegSession::Result LjpegSession::run() {
    Result result;
    try {
        if (in.byte() != 0xFF || in.byte() != 0xD8) fail(VQ_ERR_LJPEG_FORMAT);
        enum { BeforeFrame, BeforeScan, AfterScan } phase = BeforeFrame;
        bool overrun = false;
        for (bool done = false; !done;) {
            const uint8_t m = in.findMarker();
            switch (m) {
            case 0xC0:
            case 0xC1:
            case 0xC3:
                if (phase != BeforeFrame) fail(VQ_ERR_LJPEG_FORMAT);
                readFrame();
                // Stored at once, so the precision is still answered when a later segment or the
                // scan fails.
                result.precision = int32_t(P);
                phase = BeforeScan;
                break;
            case 0xC2:
            case 0xC5:
            case 0xC6:
            case 0xC7:
            case 0xC8:
            case 0xC9:
            case 0xCA:
            case 0xCB:
            case 0xCD:
            case 0xCE:
            case 0xCF:
            case 0xD0:
            case 0xD1:
            case 0xD2:
            case 0xD3:
            case 0xD4:
            case 0xD5:
            case 0xD6:
            case 0xD7:
            case 0xD8:
            case 0xDB:
            // Restart markers are refused here because those inside a scan are consumed by the
            // scan decoder through expectRestart.
            case 0x01: fail(VQ_ERR_LJPEG_FORMAT);
            case 0xD9:
                if (phase != AfterScan) fail(VQ_ERR_LJPEG_FORMAT);
                done = true;
                break;
            case 0xDA:
                if (phase == BeforeFrame) fail(VQ_ERR_LJPEG_FORMAT);
                readScanHeader();
                // The second header has still passed the checks of readScanHeader, so a malformed
                // one fails the whole decode even though the first scan's samples are complete.
                if (phase == AfterScan) { // only the first scan is decoded
                    done = true;
                    break;
                }
                prepareScan();
                if (probe_) {
                    suits_ = LjpegLaneScan::suits(*this, *probe_);
                    done = true;
                    break;
                }
                // When the lanes decline, the fast decoder starts from the same input position;
                // when they succeed, overrun keeps its false.
                if (reference_)
                    overrun = LjpegReferenceScan::decode(*this);
                else if (!lanes || !LjpegLaneScan::decode(*this, *lanes, laneReport))
                    overrun = LjpegFastScan::decode(*this);
                phase = AfterScan;
                break;
            case 0xC4: readTables(); break;
            case 0xDD: readRestartInterval(); break;
            default: skipSegment(); break;
            }
        }
        result.samplesWritten = samplesWritten;
        // Output whose data ran out (the stream ended, or a marker cut an
        // interval short) is delivered but not reported as a good decode.
        result.status = (in.pastEnd() || overrun) ? VQ_ERR_BAD_FILE : VQ_OK;
    } catch (const Error& e) {
        // Samples may already be in the output, but a count of 0 tells the caller to use none of
        // them.
        result.status = e.status;
        result.samplesWritten = 0;
    } catch (const std::bad_alloc&) {
        result.status = VQ_ERR_PROCESS_NO_MEMORY;
        result.samplesWritten = 0;
    }
    return result;
}

// Runs the ordinary header walk with probe_ set, which makes prepareScan skip the output checks
// and run stop before decoding. A stream that fails on the way answers false.
bool LjpegSession::suitsLanes(const LjpegLaneOptions& options) {
    probe_ = &options;
    const Result r = run();
    probe_ = nullptr;
    return r.status == VQ_OK && suits_;
}

void LjpegSession::skipSegment() {
    const uint32_t length = in.u16();
    // The length counts its own two bytes, so a value of 2 or less has no payload, and subtracting
    // from it could wrap.
    if (length > 2) in.skip(length - 2);
}

void LjpegSession::readRestartInterval() {
    if (in.u16() != 4) fail(VQ_ERR_LJPEG_FORMAT);
    // Counted in units of one sample per component, as prepareScan admits only 1 × 1 sampling; 0
    // turns restarts off.
    ri_ = in.u16();
}

// One segment may hold several tables. Each is only stored here; prepareScan builds those the scan
// selects, so a table sent again before the scan replaces the earlier one.
void LjpegSession::readTables() {
    int64_t left = int64_t(in.u16()) - 2;
    while (left > 0) {
        const uint8_t tcth = in.byte();
        // The high four bits are the table class, which must be 0, and the low four the slot, 0 to
        // 3.
        if ((tcth & 0x10) || tcth > 3) fail(VQ_ERR_LJPEG_FORMAT);
        std::array<uint8_t, 17> bits{};
        uint32_t total = 0;
        for (int l = 1; l <= 16; ++l) {
            bits[l] = in.byte();
            total += bits[l];
        }
        // Must come before the symbols are read, as total bounds the writes into values.
        if (total > 256) fail(VQ_ERR_LJPEG_FORMAT);
        auto& slot = slots_[tcth];
        if (!slot) slot = std::make_unique<LjpegHuffmanTable>();
        slot->bits = bits;
        slot->count = int(total);
        for (uint32_t i = 0; i < total; ++i) slot->values[i] = in.byte();
        // A segment of length 34 leaves 32 after its length field; one table with 15 symbols takes
        // 17 + 15 and ends it exactly at 0.
        left -= 17 + int64_t(total);
        // A table that runs over its segment's length is a broken segment.
        if (left < 0) fail(VQ_ERR_LJPEG_FORMAT);
    }
}

void LjpegSession::readFrame() {
    const uint32_t lf = in.u16();
    const uint32_t p = in.byte();
    const uint32_t y = in.u16();
    const uint32_t x = in.u16();
    const uint32_t nf = in.byte();
    if (y == 0 || x == 0 || nf == 0) fail(VQ_ERR_LJPEG_FORMAT);
    if (p < 2 || p > 16) fail(VQ_ERR_LJPEG_FORMAT);
    // Two components need a length of 14.
    if (lf != 8 + 3 * nf) fail(VQ_ERR_LJPEG_FORMAT);
    frame_.assign(nf, Component{});
    for (auto& c : frame_) {
        c.id = in.byte();
        const uint8_t hv = in.byte();
        c.h = hv >> 4;
        c.v = hv & 15;
        in.byte(); // quantisation table: not used by the lossless process
    }
    P = p;
    Y = y;
    X = x;
    frameRead_ = true;
}

void LjpegSession::readScanHeader() {
    const uint32_t ls = in.u16();
    const uint32_t n = in.byte();
    if (n < 1 || n > 4 || ls != 6 + 2 * n) fail(VQ_ERR_LJPEG_FORMAT);
    // Everything is read into locals first, so that a later scan's header can be checked without
    // disturbing the first scan's parameters.
    std::array<uint32_t, 4> index{};
    std::array<uint8_t, 4> selector{};
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t cs = in.byte();
        uint32_t k = 0;
        while (k < frame_.size() && frame_[k].id != cs) ++k;
        // A scan may name only components the frame declared.
        if (k == frame_.size()) fail(VQ_ERR_LJPEG_FORMAT);
        index[i] = k;
        selector[i] = in.byte() >> 4;
    }
    const uint32_t s = in.byte();
    in.byte(); // Se: not used by the lossless process
    const uint32_t t = in.byte() & 15;
    // ns doubles as the mark that a scan header has been accepted; n is at least 1, so it cannot
    // stay 0.
    if (ns != 0) return; // a later scan: checked, not decoded
    ns = n;
    scanFrameIndex_ = index;
    for (uint32_t i = 0; i < n; ++i) frame_[index[i]].table = selector[i];
    ss = s;
    pt = t;
}

void LjpegSession::prepareScan() {
    // Covers the frame's components outside the scan too.
    for (const auto& c : frame_)
        if (c.h != 1 || c.v != 1) fail(VQ_ERR_LJPEG_FORMAT);
    for (uint32_t i = 0; i < ns; ++i) {
        const uint8_t sel = frame_[scanFrameIndex_[i]].table;
        if (sel > 3 || !slots_[sel]) fail(VQ_ERR_LJPEG_FORMAT);
        if (!slots_[sel]->build()) fail(VQ_ERR_LJPEG_FORMAT);
        // The pointer stays owned by slots_, which lives as long as the session.
        tables[i] = slots_[sel].get();
    }
    // The opening prediction 2^(P - Pt - 1) needs Pt below P.
    if (pt >= P) fail(VQ_ERR_LJPEG_FORMAT);
    // Restarts are handled in whole rows; an interval shorter than a row means
    // no restart handling at all. A longer interval that ends inside a row
    // would make the marker search skip data and decode the wrong samples
    // without complaint, so it is refused instead of misread.
    if (ri_ > X && ri_ % X != 0) fail(VQ_ERR_LJPEG_FORMAT);
    // With X = 100, an interval of 300 gives 3 rows, 50 gives 0 and 250 has been refused above.
    rowsPerRestart = ri_ / X;
    nextRestart_ = 0;
    outComponents = ns >= 2 ? 2 : 1;
    // A probe has no output buffer, so the size and capacity checks below would refuse it wrongly.
    if (probe_) return; // nothing is written
    // 64 bits are needed: 65535 columns × 2 components × 65535 rows exceeds 32 bits.
    const uint64_t rowSamples = uint64_t(X) * outComponents;
    if ((rawWidth_ != 0 || rawHeight_ != 0) && (rowSamples != rawWidth_ || Y != rawHeight_)) fail(VQ_ERR_LJPEG_FORMAT);
    if (rowSamples * Y > capacity_) fail(VQ_ERR_LJPEG_FORMAT);
    // The byte count is reported as a 32-bit value.
    if (rowSamples * Y * 2 > uint64_t(INT32_MAX)) fail(VQ_ERR_LJPEG_FORMAT);
}

void LjpegSession::expectRestart() {
    const uint8_t m = in.findMarker();
    if (m != 0xD0 + nextRestart_) fail(VQ_ERR_LJPEG_FORMAT);
    // The markers cycle, so 0xD7 is followed by 0xD0 again.
    nextRestart_ = (nextRestart_ + 1) & 7;
}

} // namespace lumora
