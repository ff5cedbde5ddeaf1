/*
 * Builds a list of occupied byte ranges from a TIFF structure and weighs planned writes against
 * it. Walk checks the header, then takes directory offsets from a work list; WalkDirectory records
 * the ranges of each directory and adds the further offsets it finds. All ranges are absolute file
 * offsets, while offsets inside the structure count from base_. Trouble during the walk clears
 * complete_, and from then on both Admit methods refuse any write that has bytes in it.
 */
#include "WriteBackMap.h"

#include <algorithm>
#include <unordered_set>

#include "ByteView.h"
#include "TiffDirectory.h"
#include "TiffTagNumbers.h"
#include "TiffType.h"

namespace lumora::vq {

namespace {

using lumora::tiff::Tag;
using lumora::tiff::TagNumber;

constexpr uint64_t kTiffHeaderBytes = 8;
constexpr uint16_t kTiffMagicNumber = 42;
constexpr uint64_t kDirectoryLinkBytes = 4;
// Where an entry's value field starts.
constexpr uint64_t kValueField = 8;
// A directory that gives its children's offsets as values of this type.
constexpr uint16_t kIfdValueType = 13;
// Tiled pictures keep their pieces as strips do.
constexpr uint16_t kTileOffsetsTag = 324, kTileByteCountsTag = 325;

// Tags whose values are the offsets of further directories.
bool LeadsToDirectories(uint16_t tag) {
    return tag == TagNumber(Tag::SubIfds) || tag == TagNumber(Tag::PrivateIfd) || tag == TagNumber(Tag::ExifIfd) ||
           tag == TagNumber(Tag::GpsIfd) || tag == TagNumber(Tag::InteroperabilityIfd);
}

// Tags that give where a picture's pieces lie, and the tag that gives their
// byte counts.
uint16_t CountsTagOf(uint16_t tag) {
    if (tag == TagNumber(Tag::StripOffsets)) return TagNumber(Tag::StripByteCounts);
    if (tag == kTileOffsetsTag) return kTileByteCountsTag;
    if (tag == TagNumber(Tag::JpegInterchangeFormat)) return TagNumber(Tag::JpegInterchangeFormatLength);
    return 0;
}

// An empty tag list matches nothing, so a caller that names no tags of its own can write only to
// bytes that no entry claims.
bool HasTag(const std::vector<uint16_t>& tags, uint16_t tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

} // namespace

VqStatus WriteBackMap::Walk(const ReadBytes& read, uint64_t base, uint64_t end, WriteBackMap& out) {
    out = WriteBackMap{};
    out.base_ = base;
    out.end_ = end;
    uint8_t head[kTiffHeaderBytes];
    // The order matters: with base past end the unsigned subtraction would wrap to a huge size and
    // pass the length test.
    if (base > end || end - base < kTiffHeaderBytes) return VQ_ERR_BAD_FILE;
    if (VqStatus status = read(base, kTiffHeaderBytes, head)) return status;
    const lumora::ByteView view(head, sizeof head);
    if (head[0] == 'M' && head[1] == 'M')
        out.big_ = true;
    else if (head[0] != 'I' || head[1] != 'I')
        return VQ_ERR_BAD_FILE;
    const lumora::ByteOrder order = out.big_ ? lumora::ByteOrder::Big : lumora::ByteOrder::Little;
    uint16_t magic = 0;
    uint32_t first = 0;
    if (!view.u16(2, order, magic) || magic != kTiffMagicNumber || !view.u32(4, order, first)) return VQ_ERR_BAD_FILE;
    out.header_ = {base, base + kTiffHeaderBytes, 0, false, false};

    // Offsets are taken from the back, so the directory found last is walked first. The order has
    // no effect on which ranges are recorded unless a limit is hit.
    std::vector<uint32_t> queue{first};
    std::unordered_set<uint32_t> seen;
    while (!queue.empty()) {
        const uint32_t offset = queue.back();
        queue.pop_back();
        // Zero ends a chain of links. The set of seen offsets stops directories that link back to
        // each other from looping forever, and as repeats are dropped before the limit is tested,
        // exactly 256 distinct directories still make a complete map.
        if (offset == 0 || seen.count(offset)) continue;
        // A directory the walk does not follow is one it cannot protect.
        if (seen.size() == kMaxDirectories) {
            out.complete_ = false;
            break;
        }
        seen.insert(offset);
        if (VqStatus status = out.WalkDirectory(read, offset, queue)) return status;
    }
    return 0;
}

// Answers 0 even when a read fails; the failure is kept in complete_ instead, so Walk goes on and
// the finished map refuses writes.
VqStatus WriteBackMap::WalkDirectory(const ReadBytes& read, uint32_t offset, std::vector<uint32_t>& queue) {
    const lumora::ByteOrder order = big_ ? lumora::ByteOrder::Big : lumora::ByteOrder::Little;
    const uint64_t at = base_ + offset;
    // A directory whose count lies past the structure is not there.
    if (at >= end_ || end_ - at < 2) return 0;
    uint8_t countBytes[2];
    if (read(at, 2, countBytes) != 0) {
        complete_ = false;
        return 0;
    }
    uint16_t count = 0;
    (void)lumora::ByteView(countBytes, 2).u16(0, order, count);
    // The directory as it claims to be, cut where the structure ends.
    const uint64_t claimed = at + 2 + lumora::tiff::kEntrySize * count + kDirectoryLinkBytes;
    // With three entries at offset 100 the claim is 2 + 36 + 4 bytes, so the range is 100 to 142.
    // It is recorded before the entries are read.
    directories_.push_back({at, std::min(claimed, end_), 0, false, false});
    // The entries (and the link) that are wholly there.
    const uint64_t room = end_ - at - 2;
    // A directory cut by the end still gives its whole entries: a count of 3 with 30 bytes of room
    // yields two 12-byte entries.
    const uint32_t whole = uint32_t(std::min<uint64_t>(count, room / lumora::tiff::kEntrySize));
    // When the link fits, all entries before it fit too, so it lies directly after the last whole
    // entry in the buffer read below.
    const bool linked = claimed <= end_;
    std::vector<uint8_t> bytes(size_t(lumora::tiff::kEntrySize * whole + (linked ? kDirectoryLinkBytes : 0)));
    if (!bytes.empty() && read(at + 2, uint32_t(bytes.size()), bytes.data()) != 0) {
        complete_ = false;
        return 0;
    }
    const lumora::ByteView entries(bytes.data(), bytes.size());

    // Offsets and byte counts sit in separate entries, so both lists are gathered first and paired
    // once the whole directory has been read.
    struct Pointers {
        uint16_t tag;
        std::vector<uint32_t> values;
    };
    std::vector<Pointers> pointers;
    for (uint32_t i = 0; i < whole; ++i) {
        const uint64_t e = lumora::tiff::kEntrySize * i;
        uint16_t tag = 0, type = 0;
        uint32_t valueCount = 0, word = 0;
        (void)entries.u16(e, order, tag);
        (void)entries.u16(e + 2, order, type);
        (void)entries.u32(e + 4, order, valueCount);
        (void)entries.u32(e + 8, order, word);
        const uint64_t position = at + 2 + e;
        const uint16_t sizeType = type == kIfdValueType ? uint16_t(lumora::tiff::TiffType::Long) : type;
        const uint64_t dataBytes = uint64_t(lumora::tiff::TypeSize(sizeType)) * valueCount;
        // Up to four bytes live in the entry itself: two SHORT values do, three need six bytes and
        // make the value field an offset, which AddData then records.
        entries_.push_back({position, position + lumora::tiff::kEntrySize, tag, false, dataBytes <= 4});
        if (dataBytes > 4) AddData(word, dataBytes, tag);
        if (LeadsToDirectories(tag) || type == kIfdValueType) {
            for (uint32_t child : Values(read, type, valueCount, bytes.data() + e + 8)) Follow(child, queue);
        } else if (CountsTagOf(tag) != 0 || tag == TagNumber(Tag::StripByteCounts) || tag == kTileByteCountsTag ||
                   tag == TagNumber(Tag::JpegInterchangeFormatLength)) {
            pointers.push_back({tag, Values(read, type, valueCount, bytes.data() + e + 8)});
        }
    }
    // Each picture piece: its offset and its byte count, paired in order.
    for (const Pointers& where : pointers) {
        const uint16_t countsTag = CountsTagOf(where.tag);
        // The byte-count entries are in this list only as partners and start no pairing
        // themselves.
        if (countsTag == 0) continue;
        const auto counts =
            std::find_if(pointers.begin(), pointers.end(), [&](const Pointers& p) { return p.tag == countsTag; });
        if (counts == pointers.end()) continue;
        const size_t n = std::min(where.values.size(), counts->values.size());
        // The piece is filed under the tag of the offsets, not of the counts, so a caller that
        // writes into a strip must name the offsets tag as its own.
        for (size_t i = 0; i < n; ++i) AddData(where.values[i], counts->values[i], where.tag);
    }
    if (linked) {
        uint32_t next = 0;
        if (entries.u32(lumora::tiff::kEntrySize * whole, order, next)) Follow(next, queue);
    }
    return 0;
}

std::vector<uint32_t> WriteBackMap::Values(const ReadBytes& read, uint16_t type, uint32_t count, const uint8_t* word) {
    const lumora::ByteOrder order = big_ ? lumora::ByteOrder::Big : lumora::ByteOrder::Little;
    const bool shorts = type == lumora::tiff::TiffType::Short;
    if (!shorts && type != lumora::tiff::TiffType::Long && type != kIfdValueType) return {};
    const uint32_t size = shorts ? 2 : 4;
    // Offsets beyond the limit would go unrecorded, so the whole map is marked incomplete rather
    // than used with gaps.
    if (count > kMaxPointers) complete_ = false;
    const uint32_t n = std::min(count, kMaxPointers);
    // Uses the full count, not the limited one, because it decides whether the entry holds its
    // values or an offset to them.
    const uint64_t bytes = uint64_t(size) * count;
    std::vector<uint8_t> data;
    if (bytes <= 4) {
        // Values kept in the entry are left-justified in either byte order, so a single SHORT is
        // read from the first two bytes.
        data.assign(word, word + 4);
    } else {
        uint32_t offset = 0;
        (void)lumora::ByteView(word, 4).u32(0, order, offset);
        const uint64_t at = base_ + offset;
        if (at >= end_ || uint64_t(size) * n > end_ - at) return {};
        data.resize(size_t(size) * n);
        if (read(at, uint32_t(data.size()), data.data()) != 0) {
            complete_ = false;
            return {};
        }
    }
    const lumora::ByteView view(data.data(), data.size());
    std::vector<uint32_t> values(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (shorts) {
            uint16_t v = 0;
            (void)view.u16(uint64_t(2) * i, order, v);
            values[i] = v;
        } else {
            (void)view.u32(uint64_t(4) * i, order, values[i]);
        }
    }
    return values;
}

void WriteBackMap::Follow(uint32_t offset, std::vector<uint32_t>& queue) {
    // Offset 0 is the header, so it can only mean that there is no directory.
    if (offset == 0) return;
    // More directories waiting than the walk follows: it cannot protect them all.
    if (queue.size() >= kMaxDirectories) {
        complete_ = false;
        return;
    }
    queue.push_back(offset);
}

void WriteBackMap::AddData(uint64_t offset, uint64_t bytes, uint16_t tag) {
    const uint64_t at = base_ + offset;
    if (bytes == 0 || at >= end_) return;
    // Clipped by comparing with the room left: 300 bytes claimed at 900 in a structure ending at
    // 1000 become 900 to 1000, marked cut. AdmitValue refuses a write that meets such a range,
    // even for its own tag.
    data_.push_back({at, at + std::min(bytes, end_ - at), tag, bytes > end_ - at, false});
}

VqStatus WriteBackMap::AdmitValue(uint64_t at, uint64_t count, const std::vector<uint16_t>& own) const {
    if (count == 0) return 0;
    // Comparing count with the room left, after at is known not to exceed end_, keeps the sum
    // below from overflowing.
    if (!complete_ || at < base_ || at > end_ || count > end_ - at) return VQ_ERR_BAD_FILE;
    const uint64_t to = at + count;
    if (header_.Meets(at, to)) return VQ_ERR_BAD_FILE;
    for (const Span& d : directories_) {
        if (!d.Meets(at, to)) continue;
        // Only the whole of one of the field's own entries, or a value inside
        // the value field of one that keeps its data there.
        const bool inOwnEntry = std::any_of(entries_.begin(), entries_.end(), [&](const Span& e) {
            // For an entry at 100 to 112 that holds its data, a write of 108 to 110 passes and one
            // of 106 to 110 fails, as it would change the count. Rewriting all twelve bytes passes
            // wherever the data lies.
            if (!HasTag(own, e.tag)) return false;
            if (at == e.begin && to == e.end) return true;
            return e.holdsData && e.begin + kValueField <= at && to <= e.end;
        });
        if (!inOwnEntry) return VQ_ERR_BAD_FILE;
    }
    // Every overlapping range is checked, so data shared by an own entry and a foreign one is
    // refused. Bytes that no range covers are free to write.
    for (const Span& s : data_)
        if (s.Meets(at, to) && (s.cut || !HasTag(own, s.tag))) return VQ_ERR_BAD_FILE;
    return 0;
}

VqStatus WriteBackMap::AdmitDirectory(uint64_t at, uint64_t count, const std::vector<uint16_t>& own) const {
    const auto directory =
        std::find_if(directories_.begin(), directories_.end(), [&](const Span& d) { return d.begin == at; });
    // The test for a found directory comes before its end is read, because the iterator cannot be
    // dereferenced otherwise. A rewrite shorter than the old directory is refused as well.
    if (!complete_ || directory == directories_.end() || at > end_ || count > end_ - at || at + count < directory->end)
        return VQ_ERR_BAD_FILE;
    const uint64_t to = at + count;
    if (header_.Meets(at, to)) return VQ_ERR_BAD_FILE;
    for (const Span& d : directories_)
        if (&d != &*directory && d.Meets(at, to)) return VQ_ERR_BAD_FILE;
    // Only the growth is weighed here: a directory at 100 to 142 rewritten with 54 bytes leaves
    // 142 to 154 to check. At unchanged size the count is 0, which is admitted.
    return AdmitValue(directory->end, to - directory->end, own);
}

} // namespace lumora::vq
