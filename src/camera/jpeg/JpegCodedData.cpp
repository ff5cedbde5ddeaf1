#include "JpegCodedData.h"

#include <algorithm>
#include <vector>

namespace lumora::jpeg {

namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStuffedZero = 0x00;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kTemporary = 0x01;
bool IsRestart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }
// A marker's segment length counts its own two bytes.
constexpr uint64_t kLengthBytes = 2;
// Bytes read at a time from a stream that is not in memory.
constexpr uint64_t kChunkBytes = 16384;
// A Huffman code is one bit at the least.
constexpr uint64_t kBitsPerByte = 8;

// Walks the stream a piece at a time, each piece taken from Position() on.
class Counter {
public:
    explicit Counter(uint64_t enough) : enough_(enough) {}

    uint64_t Position() const { return position_; }
    uint64_t Counted() const { return counted_; }

    // False once the walk wants no more of the stream.
    bool Take(lumora::ByteView piece) {
        const uint64_t start = position_;
        for (uint64_t i = 0; i < piece.size() && state_ != State::Done;) {
            if (state_ == State::Body) {
                // A segment's body is skipped without reading it, within this
                // piece or by moving on past it.
                if (skip_ > piece.size() - i) {
                    position_ = start + i + skip_;
                    AfterBody();
                    return state_ != State::Done;
                }
                i += skip_;
                AfterBody();
                continue;
            }
            uint8_t b = 0;
            (void)piece.u8(i++, b);
            Step(b);
        }
        position_ = start + piece.size();
        return state_ != State::Done;
    }

private:
    enum class State { Start, StartCode, Prefix, Code, LengthHigh, LengthLow, Body, Coded, CodedAfterPrefix, Done };

    void Step(uint8_t b) {
        switch (state_) {
        case State::Start: state_ = b == kMarkerPrefix ? State::StartCode : State::Done; break;
        case State::StartCode: state_ = b == kStartOfImage ? State::Prefix : State::Done; break;
        case State::Prefix: state_ = b == kMarkerPrefix ? State::Code : State::Done; break;
        case State::Code: Marker(b); break;
        case State::LengthHigh:
            length_ = uint64_t(b) << 8;
            state_ = State::LengthLow;
            break;
        case State::LengthLow:
            length_ |= b;
            if (length_ < kLengthBytes) {
                state_ = State::Done;
                break;
            }
            skip_ = length_ - kLengthBytes;
            state_ = State::Body;
            if (skip_ == 0) AfterBody();
            break;
        case State::Coded:
            if (b == kMarkerPrefix)
                state_ = State::CodedAfterPrefix;
            else
                Count();
            break;
        case State::CodedAfterPrefix:
            if (b == kStuffedZero) {
                state_ = State::Coded;
                Count();
            } else if (IsRestart(b)) {
                state_ = State::Coded;
            } else if (b != kMarkerPrefix) {
                Marker(b);
            }
            break;
        case State::Body:
        case State::Done: break;
        }
    }

    // The code of a marker, fill bytes before it.
    void Marker(uint8_t code) {
        if (code == kMarkerPrefix) {
            state_ = State::Code;
        } else if (code == kEndOfImage || code == kStuffedZero) {
            state_ = State::Done;
        } else if (code == kStartOfImage || code == kTemporary || IsRestart(code)) {
            state_ = State::Prefix;
        } else {
            marker_ = code;
            state_ = State::LengthHigh;
        }
    }

    void AfterBody() {
        skip_ = 0;
        state_ = marker_ == kStartOfScan ? State::Coded : State::Prefix;
    }

    void Count() {
        if (++counted_ >= enough_) state_ = State::Done;
    }

    uint64_t enough_;
    uint64_t position_ = 0;
    uint64_t counted_ = 0;
    uint64_t length_ = 0;
    uint64_t skip_ = 0;
    uint8_t marker_ = 0;
    State state_ = State::Start;
};

} // namespace

uint64_t CountCodedBytes(const StreamRead& read, uint64_t enough) {
    if (enough == 0) return 0;
    Counter counter(enough);
    std::vector<uint8_t> buffer(kChunkBytes);
    for (;;) {
        const uint64_t got = std::min(read(counter.Position(), buffer.data(), kChunkBytes), kChunkBytes);
        if (got == 0 || !counter.Take(lumora::ByteView(buffer.data(), got))) break;
    }
    return counter.Counted();
}

uint64_t CountCodedBytes(lumora::ByteView stream, uint64_t enough) {
    if (enough == 0) return 0;
    Counter counter(enough);
    while (counter.Position() < stream.size()) {
        const auto piece = stream.sub(counter.Position(), stream.size() - counter.Position());
        if (!piece || !counter.Take(*piece)) break;
    }
    return counter.Counted();
}

uint64_t LeastCodedBytes(const jpeg_decompress_struct& header) {
    uint64_t blocks = 0;
    for (int c = 0; c < header.num_components && header.comp_info; ++c)
        blocks += uint64_t(header.comp_info[c].width_in_blocks) * uint64_t(header.comp_info[c].height_in_blocks);
    return blocks / kBitsPerByte;
}

bool CodedDataHoldsFrame(const jpeg_decompress_struct& header, const StreamRead& read) {
    if (header.arith_code) return false;
    const uint64_t least = LeastCodedBytes(header);
    return CountCodedBytes(read, least) >= least;
}

bool CodedDataHoldsFrame(const jpeg_decompress_struct& header, lumora::ByteView stream) {
    if (header.arith_code) return false;
    const uint64_t least = LeastCodedBytes(header);
    return CountCodedBytes(stream, least) >= least;
}

} // namespace lumora::jpeg
