/*
 * Reads TIFF directories from a byte view and walks the links between them. A directory object
 * exists only once its entry count has been read; entries and the next link are then read on
 * demand, from the offset and count it keeps. The chain asks each directory for its link to find
 * the following one and remembers the offsets it has visited.
 */
#include "TiffDirectory.h"

#include <algorithm>

namespace lumora::tiff {

std::optional<TiffDirectory> TiffDirectory::At(ByteView tiff, ByteOrder order, uint64_t offset) {
    uint16_t count = 0;
    if (!tiff.u16(offset, order, count)) return std::nullopt;
    return TiffDirectory(tiff, order, offset, count);
}

std::optional<DirectoryEntry> TiffDirectory::Entry(uint32_t index) const {
    if (index >= count_) return std::nullopt;
    // Entries follow the two count bytes: in a directory at 8, entry 2 starts at 8 + 2 + 24 = 34.
    const uint64_t at = offset_ + 2 + kEntrySize * index;
    if (!tiff_.contains(at, kEntrySize)) return std::nullopt;
    DirectoryEntry e;
    e.position = at;
    // Inside the bytes, checked just above: the reads cannot fail.
    (void)tiff_.u16(at, order_, e.tag);
    (void)tiff_.u16(at + 2, order_, e.type);
    (void)tiff_.u32(at + 4, order_, e.count);
    (void)tiff_.u32(at + 8, order_, e.word);
    return e;
}

std::optional<DirectoryEntry> TiffDirectory::Find(uint16_t tag) const {
    for (uint32_t i = 0; i < count_; ++i) {
        const auto e = Entry(i);
        if (!e) break;
        if (e->tag == tag) return e;
    }
    return std::nullopt;
}

std::optional<uint32_t> TiffDirectory::Next() const {
    uint32_t next = 0;
    if (!tiff_.u32(offset_ + 2 + kEntrySize * count_, order_, next)) return std::nullopt;
    return next;
}

DirectoryChain::DirectoryChain(ByteView tiff, ByteOrder order, uint64_t first, uint32_t maxDirectories)
    : tiff_(tiff), order_(order), offset_(first), left_(maxDirectories) {}

std::optional<TiffDirectory> DirectoryChain::Next() {
    if (offset_ == 0 || left_ == 0) return std::nullopt;
    if (std::find(seen_.begin(), seen_.end(), offset_) != seen_.end()) return std::nullopt;
    auto directory = TiffDirectory::At(tiff_, order_, offset_);
    if (!directory) return std::nullopt;
    seen_.push_back(offset_);
    --left_;
    // An unreadable link becomes 0, so this directory is still returned and the next call ends the
    // chain.
    offset_ = directory->Next().value_or(0);
    return directory;
}

} // namespace lumora::tiff
