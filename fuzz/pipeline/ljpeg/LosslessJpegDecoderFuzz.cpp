// Fuzzes the lossless-JPEG decoder and checks the fast path, on the calling
// thread and cut into chunks for the worker pool's lanes, against the plain
// reference path on every input: same status, counts and samples.
#include "LosslessJpegDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Run {
    VqStatus status;
    int32_t bytes, precision;
    std::vector<uint16_t> out;
};

Run decode(const uint8_t* data, size_t size, lumora::LosslessJpegDecoder::Path path, uint64_t capacity,
           unsigned chunks = 0) {
    lumora::LosslessJpegDecoder dec;
    dec.setPath(path);
    if (chunks) {
        // Chunks of a few bytes, so that small inputs reach every step of
        // the decode on the lanes.
        lumora::LjpegLaneOptions lanes;
        lanes.chunks = chunks;
        lanes.minChunkBytes = 1;
        lanes.recordedCodes = 32;
        dec.setLaneOptions(lanes);
    }
    *dec.parameters()[lumora::LosslessJpegDecoder::InputBytes] = int32_t(size);
    Run r;
    r.out.assign(capacity, 0x5A5A);
    static const uint8_t none = 0;
    r.status = dec.Decode(size ? data : &none, r.out.data(), capacity, 0, 0);
    r.bytes = *dec.parameters()[lumora::LosslessJpegDecoder::OutputBytes];
    r.precision = *dec.parameters()[lumora::LosslessJpegDecoder::Precision];
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Frames larger than this are refused by the capacity check, which keeps
    // each run small; the output vector's exact size lets ASan see overruns.
    const uint64_t capacity = 1u << 16;
    const Run ref = decode(data, size, lumora::LosslessJpegDecoder::Path::Reference, capacity);
    const Run fast = decode(data, size, lumora::LosslessJpegDecoder::Path::FastOneLane, capacity);
    // The chunk count comes from the input's length, so that it varies.
    const Run lanes = decode(data, size, lumora::LosslessJpegDecoder::Path::Fast, capacity, 2 + unsigned(size % 7));
    for (const Run* r : {&fast, &lanes}) {
        if (r->status != ref.status || r->bytes != ref.bytes || r->precision != ref.precision) std::abort();
        if ((r->status == VQ_OK || r->status == VQ_ERR_BAD_FILE) && r->out != ref.out) std::abort();
    }
    return 0;
}
