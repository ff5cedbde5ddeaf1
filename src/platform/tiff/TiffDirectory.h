#pragma once
// One directory (IFD) of a TIFF structure, read over bytes already loaded.
// Offsets count from the TIFF header, as the file stores them; every read is
// checked against the bytes held, in 64-bit arithmetic, so no count or offset
// taken from a file can reach outside them.
#include <cstdint>
#include <optional>
#include <vector>

#include "ByteView.h"
#include "TiffType.h"

namespace lumora::tiff {

constexpr uint64_t kEntrySize = 12;

struct DirectoryEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    // The value field as a 32-bit word in the file's byte order: the data
    // itself when it fits in four bytes, else its offset.
    uint32_t word = 0;
    // Offset of the entry's first byte.
    uint64_t position = 0;

    // Bytes of the entry's data: count values of its type (0 for an unknown type).
    uint64_t ByteSize() const { return uint64_t(TypeSize(type)) * count; }
    bool IsInline() const { return ByteSize() <= 4; }
    // Where the data starts: inside the entry's own value field, or at the
    // offset it holds.
    uint64_t DataOffset() const { return IsInline() ? position + 8 : uint64_t(word); }
};

class TiffDirectory {
public:
    // The directory at `offset` of `tiff`; nothing when its 2-byte entry count
    // is not inside the bytes.
    [[nodiscard]] static std::optional<TiffDirectory> At(ByteView tiff, ByteOrder order, uint64_t offset);

    uint64_t Offset() const { return offset_; }
    ByteOrder Order() const { return order_; }
    // The count the directory states, which may promise more than the bytes hold.
    uint16_t Count() const { return count_; }

    // The index-th entry, when all its 12 bytes are inside the bytes.
    [[nodiscard]] std::optional<DirectoryEntry> Entry(uint32_t index) const;
    // The first entry with the tag, looking no further than the first entry
    // that lies outside the bytes.
    [[nodiscard]] std::optional<DirectoryEntry> Find(uint16_t tag) const;
    // The link to the next directory after the last stated entry; nothing when
    // it is outside the bytes.
    [[nodiscard]] std::optional<uint32_t> Next() const;

private:
    TiffDirectory(ByteView tiff, ByteOrder order, uint64_t offset, uint16_t count)
        : tiff_(tiff), order_(order), offset_(offset), count_(count) {}

    ByteView tiff_;
    ByteOrder order_;
    uint64_t offset_;
    uint16_t count_;
};

// Follows the next links from a first directory: stops at a link of 0, at a
// directory outside the bytes, at a directory seen before (links can loop) and
// after `maxDirectories`.
class DirectoryChain {
public:
    DirectoryChain(ByteView tiff, ByteOrder order, uint64_t first, uint32_t maxDirectories);

    [[nodiscard]] std::optional<TiffDirectory> Next();

private:
    ByteView tiff_;
    ByteOrder order_;
    uint64_t offset_;
    uint32_t left_;
    std::vector<uint64_t> seen_;
};

} // namespace lumora::tiff
