#pragma once
// Decoder of lossless-JPEG coded sensor data (Huffman, predictors 0..7, one or
// more components, precisions 2..16, restart intervals) into 16-bit samples.
// The callers set the input length and the pass-through flag through the
// parameter table and read back the precision and the bytes written.
#include "LjpegLaneScan.h"
#include "VqStatus.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

namespace lumora {

class LosslessJpegDecoder {
public:
    enum Parameter { InputBytes = 0, OutputBytes = 1, PassThrough = 2, Precision = 3 };
    // Fast: the fast decoder, on every lane of the worker pool where the
    // stream allows it; FastOneLane: the fast decoder on the calling thread
    // only; Reference: the plain sample-by-sample decoder. All three give the
    // same samples, counts and answers.
    enum class Path { Fast, FastOneLane, Reference };

    LosslessJpegDecoder();
    virtual ~LosslessJpegDecoder() = default;
    LosslessJpegDecoder(const LosslessJpegDecoder&) = delete;
    LosslessJpegDecoder& operator=(const LosslessJpegDecoder&) = delete;

    // Entry i points at the i-th value (InputBytes, OutputBytes, PassThrough, Precision).
    const std::array<int32_t*, 4>& parameters() { return table_; }

    // Decodes the first scan of the stream (inputBytes long) into output, which
    // holds outputCapacity samples. Samples are written row after row; with two
    // or more scan components the first two interleave, so a row has
    // frame columns × 2 samples. rawWidth × rawHeight is the sensor size the
    // caller expects: a frame of any other size is refused (0 × 0 accepts any
    // size that fits the output). Answers 0, VQ_ERR_BAD_FILE when the data ran
    // out (the rows are still delivered), VQ_ERR_LJPEG_FORMAT,
    // VQ_ERR_PROCESS_NO_MEMORY or VQ_ERR_NULL_PLANES.
    VqStatus Decode(const uint8_t* input, uint16_t* output, uint64_t outputCapacity, uint32_t rawWidth,
                    uint32_t rawHeight);

    // The plain sample-by-sample decoder, for tests that check the fast one;
    // the calling thread alone, for a caller whose lanes are busy.
    void setPath(Path path) { path_ = path; }
    // How the fast path cuts a stream for the lanes (tests force small
    // chunks), and what the last Decode did.
    void setLaneOptions(const LjpegLaneOptions& options) { laneOptions_ = options; }
    const LjpegLaneReport& laneReport() const { return laneReport_; }
    // Whether Decode of this input (inputBytes long) would be tried on the
    // lanes, from its headers alone; its data may still send it to the
    // calling thread. A caller that would otherwise overlap the decode with
    // work on the lanes decodes first when it is.
    bool DecodesOnLanes(const uint8_t* input);

    // Called on the calling thread, every few dozen rows and once the scan
    // is through, with the rows written so far and the frame's precision, so
    // that a caller can start on the rows above while the rest are decoded.
    // A row reported may still be read by the decoder as the next row's
    // prediction. Rows reported before a failed decode are not good rows:
    // the answer of Decode says whether they are.
    using RowsDone = std::function<void(uint32_t rows, int32_t precision)>;
    void setRowsDone(RowsDone rowsDone) { rowsDone_ = std::move(rowsDone); }

private:
    std::mutex lock_;
    std::array<int32_t*, 4> table_;
    int32_t inputBytes_ = 0;
    int32_t outputBytes_ = 0;
    int32_t passThrough_ = 0;
    int32_t precision_ = 0;
    Path path_ = Path::Fast;
    LjpegLaneOptions laneOptions_;
    LjpegLaneReport laneReport_;
    RowsDone rowsDone_;
};

} // namespace lumora
