#pragma once
// Where a write-back into a file of TIFF structure may land. One walk of what
// the file holds gives the places no write may touch: the header; every
// directory reachable from it (through next links, sub-directories and the
// private, Exif, GPS and interoperability directories), each with its count,
// its entries and its link; the data each entry keeps outside itself; and the
// strips, tiles and thumbnail the entries point at. Every writer of the
// camera interface weighs its target here before its first byte goes out, so
// a field that a file aims at its own header, at a directory, at another
// entry's data or past its end is refused, and the file stays as it was.
//
// The map is made from the file as it is at the time of the write (a write
// that grew or rearranged the file makes the next map differ); it reads only
// the bytes the walk needs, each checked against the structure's end.
#include <cstdint>
#include <functional>
#include <vector>

#include "VqStatus.h"

namespace lumora::vq {

class WriteBackMap {
public:
    // Reads count bytes at a file offset into out; non-zero when they cannot
    // be had.
    using ReadBytes = std::function<VqStatus(uint64_t at, uint32_t count, uint8_t* out)>;

    // Directories followed at most; a raw file has five, a camera JPEG's
    // structure a few more.
    static constexpr uint32_t kMaxDirectories = 256;
    // Strips, tiles and sub-directories taken from one entry at most.
    static constexpr uint32_t kMaxPointers = 65536;

    // Walks the TIFF structure whose header starts at file offset `base` and
    // whose bytes end at `end` (the file's size, or the end of the segment
    // that carries the structure). What points past `end` is not there to be
    // hurt and is left out. A header that cannot be read is VQ_ERR_BAD_FILE,
    // or the read's own status.
    // A walk that could not finish (more directories or pieces than it
    // follows, or a read that failed inside the structure) leaves a map
    // that admits nothing.
    static VqStatus Walk(const ReadBytes& read, uint64_t base, uint64_t end, WriteBackMap& out);

    // Whether `count` bytes at file offset `at` may be written through the
    // data of an entry of one of the tags `own`: they lie inside the
    // structure's bytes, outside the header, outside every directory but
    // for one entry of those tags (the four bytes of a value kept inside
    // its entry, or the whole entry), and outside the data of every entry
    // of another tag. 0, or VQ_ERR_BAD_FILE.
    // The data of an entry of those tags that claims more than the structure
    // holds is no field to write into either.
    [[nodiscard]] VqStatus AdmitValue(uint64_t at, uint64_t count, const std::vector<uint16_t>& own) const;
    // Whether a directory may be written anew in place: the bytes start where
    // a directory starts and cover it, touch neither the header nor another
    // directory, and what they cover after it is weighed as AdmitValue weighs
    // it (a directory that grows into room of its own).
    [[nodiscard]] VqStatus AdmitDirectory(uint64_t at, uint64_t count, const std::vector<uint16_t>& own) const;

private:
    // Bytes [begin, end) of the file and the tag they belong to (0 for the
    // header and the directories); cut when the claim ran past the end.
    struct Span {
        uint64_t begin = 0, end = 0;
        uint16_t tag = 0;
        bool cut = false;
        // An entry whose data lies in its own value field.
        bool holdsData = false;
        bool Meets(uint64_t from, uint64_t to) const { return from < end && begin < to; }
    };
    VqStatus WalkDirectory(const ReadBytes& read, uint32_t offset, std::vector<uint32_t>& queue);
    // The values of an entry that names offsets or byte counts (SHORT or
    // LONG), at most kMaxPointers of them; none when they are not all there.
    std::vector<uint32_t> Values(const ReadBytes& read, uint16_t type, uint32_t count, const uint8_t* word);
    // A directory offset to walk later.
    void Follow(uint32_t offset, std::vector<uint32_t>& queue);
    void AddData(uint64_t offset, uint64_t bytes, uint16_t tag);

    uint64_t base_ = 0, end_ = 0;
    bool big_ = false;
    bool complete_ = true;
    Span header_;
    std::vector<Span> directories_;
    std::vector<Span> entries_;
    std::vector<Span> data_;
};

} // namespace lumora::vq
