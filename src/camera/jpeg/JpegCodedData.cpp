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
// A scan header: its component count, a selector and table byte for each
// component, then the spectral selection and the successive approximation.
constexpr size_t kScanHeaderBytes = 1 + 2 * MAX_COMPS_IN_SCAN + 3;

// What a scan header says of the scan that follows it.
struct Scan {
    int count = 0;
    uint8_t components[MAX_COMPS_IN_SCAN] = {};
    // The first coefficient coded, and the high bit position of a successive
    // approximation (0 in the first scan of those coefficients).
    uint8_t spectralStart = 0, approximationHigh = 0;
};

// Hears of each scan as the walk meets it: how many of its coded bytes are
// to be counted, then how many were. Whether the walk goes on.
class ScanBudget {
public:
    virtual ~ScanBudget() = default;
    virtual uint64_t Opened(const Scan& scan) = 0;
    virtual bool Closed(uint64_t counted) = 0;
};

// Walks the stream a piece at a time, each piece taken from Position() on.
class Counter {
public:
    explicit Counter(ScanBudget& budget) : budget_(budget) {}

    uint64_t Position() const { return position_; }

    // The end of what the walk is given: a scan it was in ends there.
    void Finish() {
        if (state_ == State::Coded || state_ == State::CodedAfterPrefix) CloseScan();
        state_ = State::Done;
    }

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
    enum class State {
        Start,
        StartCode,
        Prefix,
        Code,
        LengthHigh,
        LengthLow,
        Body,
        ScanHeader,
        Coded,
        CodedAfterPrefix,
        Done
    };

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
            if (marker_ == kStartOfScan) {
                // Its header is read, not skipped: it names what the scan codes.
                header_.clear();
                state_ = State::ScanHeader;
                if (skip_ == 0) OpenScan();
                break;
            }
            state_ = State::Body;
            if (skip_ == 0) AfterBody();
            break;
        case State::ScanHeader:
            if (header_.size() < kScanHeaderBytes) header_.push_back(b);
            if (--skip_ == 0) OpenScan();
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
                CloseScan();
                if (state_ != State::Done) Marker(b);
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
        state_ = State::Prefix;
    }

    void OpenScan() {
        Scan scan;
        const size_t n = header_.empty() ? 0 : header_[0];
        // A header of another length than its component count gives is no
        // scan libjpeg decodes: none of its bytes count.
        if (n >= 1 && n <= MAX_COMPS_IN_SCAN && length_ == kLengthBytes + 1 + 2 * n + 3) {
            scan.count = int(n);
            for (size_t i = 0; i < n; ++i) scan.components[i] = header_[1 + 2 * i];
            scan.spectralStart = header_[1 + 2 * n];
            scan.approximationHigh = uint8_t(header_[3 + 2 * n] >> 4);
        }
        scanLeft_ = budget_.Opened(scan);
        scanCounted_ = 0;
        scanOpen_ = true;
        state_ = State::Coded;
        if (scanLeft_ == 0) CloseScan();
    }

    // Tells the budget what the scan counted, once.
    void CloseScan() {
        if (!scanOpen_) return;
        scanOpen_ = false;
        if (!budget_.Closed(scanCounted_)) state_ = State::Done;
    }

    void Count() {
        if (!scanOpen_) return;
        ++scanCounted_;
        if (--scanLeft_ == 0) CloseScan();
    }

    ScanBudget& budget_;
    std::vector<uint8_t> header_;
    uint64_t scanLeft_ = 0;
    uint64_t scanCounted_ = 0;
    bool scanOpen_ = false;
    uint64_t position_ = 0;
    uint64_t length_ = 0;
    uint64_t skip_ = 0;
    uint8_t marker_ = 0;
    State state_ = State::Start;
};

// Every scan's bytes, up to a total.
class TotalBudget : public ScanBudget {
public:
    explicit TotalBudget(uint64_t enough) : enough_(enough) {}
    uint64_t Opened(const Scan&) override { return enough_ - counted_; }
    bool Closed(uint64_t counted) override {
        counted_ += counted;
        return counted_ < enough_;
    }
    uint64_t Counted() const { return counted_; }

private:
    uint64_t enough_;
    uint64_t counted_ = 0;
};

// Each component's blocks against the scan that first codes their DC
// coefficients: a bit a block at the least. A sequential frame codes every
// coefficient of its blocks in each scan, so any scan is such a scan.
class FrameBudget : public ScanBudget {
public:
    explicit FrameBudget(const jpeg_decompress_struct& header) : progressive_(header.progressive_mode) {
        for (int c = 0; c < header.num_components && c < MAX_COMPONENTS && header.comp_info; ++c) {
            const jpeg_component_info& info = header.comp_info[c];
            components_.push_back(
                {info.component_id, uint64_t(info.width_in_blocks) * uint64_t(info.height_in_blocks), false});
        }
        uncoded_ = components_.size();
    }

    uint64_t Opened(const Scan& scan) override {
        due_ = 0;
        opened_.clear();
        const bool firstDc = !progressive_ || (scan.spectralStart == 0 && scan.approximationHigh == 0);
        if (!firstDc) return 0;
        for (int i = 0; i < scan.count; ++i)
            for (Component& c : components_)
                if (c.id == scan.components[i] && !c.coded &&
                    std::find(opened_.begin(), opened_.end(), &c) == opened_.end()) {
                    opened_.push_back(&c);
                    due_ += c.blocks;
                }
        return (due_ + kBitsPerByte - 1) / kBitsPerByte;
    }

    bool Closed(uint64_t counted) override {
        if (counted >= (due_ + kBitsPerByte - 1) / kBitsPerByte)
            for (Component* c : opened_) {
                c->coded = true;
                --uncoded_;
            }
        opened_.clear();
        return uncoded_ != 0;
    }

    bool Held() const { return !components_.empty() && uncoded_ == 0; }

private:
    struct Component {
        int id;
        uint64_t blocks;
        bool coded;
    };
    bool progressive_;
    std::vector<Component> components_;
    size_t uncoded_ = 0;
    std::vector<Component*> opened_;
    uint64_t due_ = 0;
};

void Walk(const StreamRead& read, ScanBudget& budget) {
    Counter counter(budget);
    std::vector<uint8_t> buffer(kChunkBytes);
    for (;;) {
        const uint64_t got = std::min(read(counter.Position(), buffer.data(), kChunkBytes), kChunkBytes);
        if (got == 0 || !counter.Take(lumora::ByteView(buffer.data(), got))) break;
    }
    counter.Finish();
}

void Walk(lumora::ByteView stream, ScanBudget& budget) {
    Counter counter(budget);
    bool more = true;
    while (more && counter.Position() < stream.size()) {
        const auto piece = stream.sub(counter.Position(), stream.size() - counter.Position());
        more = piece && counter.Take(*piece);
    }
    counter.Finish();
}

template <class Stream> uint64_t Count(const Stream& stream, uint64_t enough) {
    if (enough == 0) return 0;
    TotalBudget budget(enough);
    Walk(stream, budget);
    return budget.Counted();
}

template <class Stream> bool Holds(const jpeg_decompress_struct& header, const Stream& stream) {
    if (header.arith_code) return false;
    FrameBudget budget(header);
    Walk(stream, budget);
    return budget.Held();
}

} // namespace

uint64_t CountCodedBytes(const StreamRead& read, uint64_t enough) { return Count(read, enough); }
uint64_t CountCodedBytes(lumora::ByteView stream, uint64_t enough) { return Count(stream, enough); }

bool CodedDataHoldsSamples(const StreamRead& read, uint64_t samples) {
    return Count(read, samples / kBitsPerByte) >= samples / kBitsPerByte;
}
bool CodedDataHoldsSamples(lumora::ByteView stream, uint64_t samples) {
    return Count(stream, samples / kBitsPerByte) >= samples / kBitsPerByte;
}

bool CodedDataHoldsFrame(const jpeg_decompress_struct& header, const StreamRead& read) { return Holds(header, read); }
bool CodedDataHoldsFrame(const jpeg_decompress_struct& header, lumora::ByteView stream) {
    return Holds(header, stream);
}

} // namespace lumora::jpeg
