/*
 * Wraps each call in a fresh LjpegSession, passing in the parameter table's input length and
 * copying the precision and byte count back. The mutex keeps calls on one decoder from mixing
 * those shared values.
 */
#include "LosslessJpegDecoder.h"

#include "ByteView.h"
#include "LjpegSession.h"

namespace lumora {

LosslessJpegDecoder::LosslessJpegDecoder() : table_{&inputBytes_, &outputBytes_, &passThrough_, &precision_} {}

VqStatus LosslessJpegDecoder::Decode(const uint8_t* input, uint16_t* output, uint64_t outputCapacity, uint32_t rawWidth,
                                     uint32_t rawHeight) {
    if (!input || !output) return VQ_ERR_NULL_PLANES;
    // Held through the rows-done callback as well, so the callback must not call Decode or
    // DecodesOnLanes on this decoder.
    std::lock_guard<std::mutex> hold(lock_);
    // Output, byte count and precision keep their earlier values.
    if (passThrough_ != 0) return VQ_OK;
    const uint64_t length = inputBytes_ > 0 ? uint64_t(inputBytes_) : 0;
    LjpegSession session(ByteView(input, length), output, outputCapacity, rawWidth, rawHeight,
                         path_ == Path::Reference);
    if (rowsDone_) session.rowsDone = &rowsDone_;
    // Cleared for every path, so a report never describes an earlier decode.
    laneReport_ = LjpegLaneReport{};
    if (path_ == Path::Fast) {
        session.lanes = &laneOptions_;
        session.laneReport = &laneReport_;
    }
    const LjpegSession::Result r = session.run();
    precision_ = r.precision;
    // The session refuses frames whose byte count would not fit.
    outputBytes_ = int32_t(r.samplesWritten * 2);
    return r.status;
}

} // namespace lumora

namespace lumora {

bool LosslessJpegDecoder::DecodesOnLanes(const uint8_t* input) {
    if (!input || passThrough_ != 0 || path_ != Path::Fast) return false;
    std::lock_guard<std::mutex> hold(lock_);
    const uint64_t length = inputBytes_ > 0 ? uint64_t(inputBytes_) : 0;
    // The null output is never written, because the probe stops before any decoding.
    LjpegSession session(ByteView(input, length), nullptr, 0, 0, 0, false);
    return session.suitsLanes(laneOptions_);
}

} // namespace lumora
