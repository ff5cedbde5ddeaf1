/*
 * Collects directory entries and writes them out as a single big-endian block. NewIFD chooses the
 * directory that AddEntry and AddString fill; values of up to four bytes stay inside the entry,
 * and longer ones go to one value area shared by the directories. Until Build, offsets count from
 * the start of that area and values are in host order. Build places the directories, copies the
 * value area behind them, turns offsets into block positions, swaps the bytes and then drops the
 * entries.
 */
#include "TiffBuilder.h"

#include "NbErrorCodes.h"
#include "TiffTag.h"
#include "TiffTypeSize.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace NimbalCore {

namespace {

// Host order is spelled out as lowest byte first: 05 00 00 00 reads as 5.
uint32_t ReadHost32(const uint8_t b[4]) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void WriteHost32(uint8_t b[4], uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

void PutBig16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void PutBig32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

bool IsDateTime(uint16_t tag) {
    return tag == TiffTagDateTime || tag == TiffTagDateTimeOriginal || tag == TiffTagDateTimeDigitized;
}

// Hundredths, cut toward zero; a value beyond what 32 bits hold keeps the
// nearest one rather than wrapping.
int32_t Hundredths(double value) {
    const double scaled = std::trunc(value * 100.0);
    // NaN fails both range tests below, and converting it to an integer is undefined, so it is
    // caught first.
    if (std::isnan(scaled)) return 0;
    if (scaled >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (scaled <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(scaled);
}

// Rounds up to a multiple of 16 and adds 16 more, so 16 to 31 bytes stay free: 26 and 32 both give
// 48.
uint32_t RoundUpPast(uint64_t end) { return uint32_t((end + 31) & ~uint64_t(15)); }

} // namespace

TiffBuilder::TiffBuilder(int32_t mode) : BlockOMemory(0), mode_(mode) {}

TiffBuilder::~TiffBuilder() = default;

void TiffBuilder::Free() {
    ClearEntries();
    BlockOMemory::Free();
}

int TiffBuilder::NewIFD(int id) {
    // Ids index the eight descriptors: anything else would write past them.
    if (id < 0 || id >= kUnusedId) YLM_THROW("TiffBuilder::NewIFD", NbErrBadArgument);
    IFD& ifd = ifds_[id];
    ifd.id = id;
    // Opening an id again drops the entries it held and its link to a next directory.
    ifd.entries.clear();
    ifd.entryCount = 0;
    ifd.next = 0;
    ++ifdCount_;
    current_ = id;
    return id;
}

// The index is a place among the opened directories sorted by id, not an id; 0 ends the chain.
void TiffBuilder::SetNextIFD(int index) {
    if (current_ >= 0) ifds_[current_].next = index;
}

// The id must be 0 to 7. The count is kept apart from the entries, so it still answers after Build
// has emptied them.
int32_t TiffBuilder::GetEntryCount(int id) const { return ifds_[id].entryCount; }

// Meaningful only once Build has placed the directories.
int32_t TiffBuilder::GetIFDOffset(int id) const { return ifds_[id].offset; }

// Keeps valueAreaLength_ equal to the area's size, padding included: a 5-byte value takes 6 bytes.
void TiffBuilder::AppendValue(const uint8_t* bytes, uint32_t length) {
    valueArea_.insert(valueArea_.end(), bytes, bytes + length);
    valueAreaLength_ += int32_t(length);
    // Every value starts on an even offset.
    if (length & 1) {
        valueArea_.push_back(0);
        ++valueAreaLength_;
    }
}

// Copies the value, so the caller's buffer is free again on return. With no directory open it
// returns early and leaves the caller's record as it was.
void TiffBuilder::AddEntry(TiffEntry* caller) {
    if (!caller) YLM_THROW("TiffBuilder::AddEntry", NbErrNullTiffEntry);
    if (current_ < 0) return;
    Entry entry;
    entry.tag = caller->tag;
    entry.type = caller->type;
    entry.count = caller->count;
    const uint8_t* source = static_cast<const uint8_t*>(caller->value);
    // This is the size as written, not as read: three FLOATs count 24 bytes here although the
    // source holds 12.
    uint64_t length = uint64_t(TiffTypeSize(entry.type)) * entry.count;

    // Dates are cut to their fixed 20 bytes on our own copy; the caller's
    // string is never written to. Only text is cut: a date tag of another
    // type from a damaged source keeps its count, so its bytes stay whole.
    std::vector<uint8_t> date;
    if (IsDateTime(entry.tag) && entry.type == TiffTypeAscii && length > kDateTimeBytes && source) {
        date.assign(source, source + kDateTimeBytes);
        date[kDateTimeBytes - 1] = 0;
        entry.count = kDateTimeBytes;
        caller->count = kDateTimeBytes;
        length = kDateTimeBytes;
        // The source now points into date, which is declared outside this block so that it lives
        // until the bytes are copied below.
        source = date.data();
    }

    if (length <= kInlineBytes) {
        const bool byteWise =
            entry.type == TiffTypeByte || entry.type == TiffTypeAscii || entry.type == TiffTypeUndefined;
        // A single integer arrives widened to 32 bits, so these types copy all four bytes: a SHORT
        // of 5 is kept as 05 00 00 00. Byte types copy just their length, as a 2-byte string may
        // have nothing readable behind it.
        if (source) std::memcpy(entry.inlineValue, source, byteWise ? size_t(length) : kInlineBytes);
    } else {
        // Relative to the value area, whose place is unknown until Build has counted the entries.
        entry.offset = uint32_t(valueAreaLength_);
        if (entry.type == TiffTypeFloat || entry.type == TiffTypeDouble) {
            // Stored as rationals of hundredths, signed when negative.
            std::vector<uint8_t> converted;
            bool negative = false;
            for (uint32_t i = 0; i < entry.count; ++i) {
                double v;
                if (entry.type == TiffTypeFloat) {
                    float f;
                    // The source may not be aligned for a float, so the value is copied out rather
                    // than read through a cast pointer.
                    std::memcpy(&f, source + 4 * uint64_t(i), sizeof f);
                    v = f;
                } else {
                    std::memcpy(&v, source + 8 * uint64_t(i), sizeof v);
                }
                if (i == 0) negative = v < 0;
                uint8_t pair[8];
                // 2.5 becomes 250/100; -1.25 becomes -125/100, its numerator kept in two's
                // complement.
                WriteHost32(pair, uint32_t(Hundredths(v)));
                WriteHost32(pair + 4, 100);
                converted.insert(converted.end(), pair, pair + 8);
            }
            entry.type = negative ? TiffTypeSRational : TiffTypeRational;
            AppendValue(converted.data(), uint32_t(converted.size()));
        } else {
            AppendValue(source, uint32_t(length));
        }
    }
    IFD& ifd = ifds_[current_];
    ifd.entries.push_back(entry);
    ++ifd.entryCount;
    *caller = TiffEntry{0, 0, 0, nullptr};
}

// The count includes the closing zero, so "abc" fits inside the entry while "abcd" counts 5 and
// goes to the value area.
void TiffBuilder::AddString(uint16_t tag, const std::string& text) {
    if (text.empty()) return;
    TiffEntry entry{tag, TiffTypeAscii, uint32_t(text.size() + 1), text.c_str()};
    AddEntry(&entry);
}

// Leaves ids, links, counts and offsets alone, so a built directory can still be asked for its
// offset.
void TiffBuilder::ClearEntries() {
    valueArea_.clear();
    valueArea_.shrink_to_fit();
    valueAreaLength_ = 0;
    for (IFD& ifd : ifds_) {
        ifd.entries.clear();
        ifd.entries.shrink_to_fit();
    }
}

// Swapping twice restores host order, so a value must pass through here once. A rational is
// swapped as two separate 32-bit halves, and types without a case keep their bytes.
void TiffBuilder::SwapValues(uint16_t type, int byteCount, void* data) const {
    uint8_t* p = static_cast<uint8_t*>(data);
    switch (type) {
    case TiffTypeShort:
    case TiffTypeSShort:
        for (int i = 0; i + 1 < byteCount; i += 2) std::swap(p[i], p[i + 1]);
        break;
    case TiffTypeLong:
    case TiffTypeRational:
    case TiffTypeSLong:
    case TiffTypeSRational:
        for (int i = 0; i + 3 < byteCount; i += 4) {
            std::swap(p[i], p[i + 3]);
            std::swap(p[i + 1], p[i + 2]);
        }
        break;
    default: break;
    }
}

void TiffBuilder::SwapEntry(const Entry& entry, uint8_t out[kEntryBytes]) const {
    PutBig16(out, entry.tag);
    PutBig16(out + 2, entry.type);
    PutBig32(out + 4, entry.count);
    const uint64_t length = uint64_t(TiffTypeSize(entry.type)) * entry.count;
    if (length > kInlineBytes) {
        PutBig32(out + 8, entry.offset);
    } else {
        // The swap works on the output copy. A SHORT of 5, held as 05 00 00 00, leaves as 00 05 00
        // 00, left-justified as TIFF wants it.
        std::memcpy(out + 8, entry.inlineValue, kInlineBytes);
        SwapValues(entry.type, kInlineBytes, out + 8);
    }
}

// A place past the last opened directory gives 0, which readers take as no directory.
uint32_t TiffBuilder::PositionOffset(const std::vector<const IFD*>& order, int k) const {
    return k < int(order.size()) ? uint32_t(order[k]->offset) : 0;
}

// Replaces the words that can't be known before layout. Directory pointers go by place in the
// sorted order, so ids must run from 0 without gaps for place and id to agree.
uint32_t TiffBuilder::FixUp(const Entry& entry, uint32_t word, uint32_t dataStart,
                            const std::vector<const IFD*>& order) const {
    const bool tiff = mode_ == TiffFile;
    switch (entry.tag) {
    case TiffTagStripOffsets:
        // In a TIFF file the caller passes 0 for pixels at the block's end and 1 for pixels behind
        // the main image: with dataStart 4096 and a main image of 3000 bytes, 1 becomes 7096.
        if (!tiff || word == 0) return dataStart;
        if (word == 1) return dataStart + uint32_t(mainImageBytes_);
        return word;
    case TiffTagJPEGInterchangeFormat: return dataStart;
    case TiffTagSubIFDs: return 0;
    case TiffTagPrivateIFD: return tiff ? PositionOffset(order, 2) : 0;
    case TiffTagExifIFD: return PositionOffset(order, tiff ? 3 : 2);
    case TiffTagGPSInfoIFD: return PositionOffset(order, 4);
    case TiffTagInteroperabilityIFD: return PositionOffset(order, 3);
    default: return word;
    }
}

void TiffBuilder::Build() {
    static const uint8_t kFileHeader[kHeaderBytes] = {0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08};

    std::vector<const IFD*> order;
    for (const IFD& ifd : ifds_)
        if (ifd.id != kUnusedId) order.push_back(&ifd);
    std::stable_sort(order.begin(), order.end(), [](const IFD* a, const IFD* b) { return a->id < b->id; });

    uint64_t end = kHeaderBytes;
    for (const IFD* ifd : order) {
        // Offsets for all directories are set before any entry is written, since an entry may
        // point to a later directory. One with 3 entries takes 2 + 36 + 4 = 42 bytes.
        ifds_[ifd->id].offset = int32_t(end);
        end += 2 + uint64_t(kEntryBytes) * ifd->entries.size() + 4;
    }
    const uint32_t valueStart = RoundUpPast(end);
    const uint32_t dataStart = RoundUpPast(uint64_t(valueStart) + uint32_t(valueAreaLength_));

    Create(dataStart);
    uint8_t* block = static_cast<uint8_t*>(GetData());
    std::memset(block, 0, dataStart);
    std::memcpy(block, kFileHeader, kHeaderBytes);
    if (!valueArea_.empty()) std::memcpy(block + valueStart, valueArea_.data(), valueArea_.size());

    for (const IFD* ifd : order) {
        uint8_t* p = block + ifd->offset;
        PutBig16(p, uint16_t(ifd->entries.size()));
        p += 2;
        for (Entry entry : ifd->entries) {
            const uint64_t length = uint64_t(TiffTypeSize(entry.type)) * entry.count;
            if (length > kInlineBytes) {
                entry.offset += valueStart;
                // The IPTC block travels as the bytes it is.
                if (entry.tag != TiffTagIPTC) SwapValues(entry.type, int(length), block + entry.offset);
                // Must follow the swap, which needs the real offset to find the bytes; this call
                // may replace it.
                entry.offset = FixUp(entry, entry.offset, dataStart, order);
            } else {
                // The whole 32-bit word may be replaced, so a pointer entry has to be a LONG for
                // SwapEntry to reverse its four bytes together.
                WriteHost32(entry.inlineValue, FixUp(entry, ReadHost32(entry.inlineValue), dataStart, order));
            }
            SwapEntry(entry, p);
            p += kEntryBytes;
        }
        PutBig32(p, ifd->next == 0 ? 0 : PositionOffset(order, ifd->next));
    }
    ClearEntries();
}

} // namespace NimbalCore
