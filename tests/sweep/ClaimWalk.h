#pragma once
// The numbers a file stores that say how many, how long, where or how big
// (entry counts, value counts, offsets, byte counts, segment lengths,
// widths and heights, the counts inside the blocks a reader takes apart),
// found by walking the file's structure as the readers do: TIFF directories
// and every directory they lead to, JPEG marker streams and the segments
// that carry TIFF structures, IPTC, ICC profiles and thumbnails, the model
// drivers' container, IPTC record files and filter files. A test sets each
// of them in turn to a value a file made to hurt would hold and opens the
// result. The walk reads our own well-formed fixtures, but every read is
// still checked: a field outside the bytes is left out, never read.
#include "ByteView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sweep {

// A byte that is the sum of other bytes modulo 256, which a reader checks
// before it believes them: set again after a field inside them changes.
struct ChecksumByte {
    uint64_t at = 0;
    uint64_t from = 0;
    uint64_t count = 0;
};

struct ClaimField {
    uint64_t at = 0;   // the field's first byte in the file
    uint8_t width = 4; // 1, 2 or 4 bytes
    lumora::ByteOrder order = lumora::ByteOrder::Big;
    // Where the walk found it: the path of directories, segments and blocks,
    // then what the field is ("IFD0/330[1]/273 value 0", "APP1 Exif/IFD0
    // count", "SOF3 height").
    std::string name;
    // The same name from the TIFF header the field belongs to, so that a
    // field of a TIFF structure inside a JPEG segment is known by the name
    // it has in a file of that structure alone.
    std::string key;
    std::optional<ChecksumByte> checksum;
    // A directory entry's type word takes type numbers, not lengths.
    bool typeWord = false;
};

// Two fields a reader multiplies or adds together (a width and its height,
// a value count and its type, an offset and its count): each may pass its
// own check while together they name far more than the file holds.
struct ClaimPair {
    enum class Kind { Size, CountAndType, OffsetAndCount, CountAndLength };
    Kind kind = Kind::Size;
    ClaimField first, second;
    // A picture's size that another structure of the file names as well (a
    // directory's width and height and the JPEG frame header of its data, a
    // container's header and its attributes): set with first and second, so
    // that the two agree and neither can be weighed against the other.
    std::vector<ClaimField> firstAlso, secondAlso;
    std::string name, key;
};

// The layouts the walk knows, told from a file's first bytes.
enum class FileLayout { Unknown, Tiff, Jpeg, DriverContainer, IptcRecords, FilterFile };

FileLayout LayoutOf(lumora::ByteView file);

// Every field of the file, in the order the walk met them, each position
// once.
std::vector<ClaimField> WalkClaims(lumora::ByteView file);

// The pairs among the fields the walk finds, each once; then each picture
// size named alike (as written) by two structures of the file, or by two
// directories of one TIFF structure, as one pair with the other's fields.
std::vector<ClaimPair> WalkPairs(lumora::ByteView file);

// The field's value as the file stores it.
uint32_t ValueOf(lumora::ByteView file, const ClaimField& field);

// A copy of the file with the field set to value (cut to the field's width),
// its checksum byte set again.
std::vector<uint8_t> WithValue(const std::vector<uint8_t>& file, const ClaimField& field, uint32_t value);

// The values a file made to hurt puts in a field of that width: nothing,
// one, the largest, near the largest, a quarter of the 32-bit range (a count
// whose bytes pass 32 bits when multiplied by four), and one past the file's
// end; for narrower fields the largest the field holds in place of the
// three large ones. Each once, and none the field holds already.
std::vector<uint32_t> HostileValues(const ClaimField& field, uint32_t current, uint64_t fileSize);

// A copy of the file with both fields of the pair set.
std::vector<uint8_t> WithValues(const std::vector<uint8_t>& file, const ClaimPair& pair,
                                std::pair<uint32_t, uint32_t> values);

// The values a file made to hurt puts in a pair: sizes each within a
// reader's caps (just under them, or large in one direction and small in the
// other) whose product is far past the file; a count whose bytes pass 32
// bits only with the type's size; an offset and count whose end wraps.
std::vector<std::pair<uint32_t, uint32_t>> HostilePairs(const ClaimPair& pair, uint64_t fileSize);

// A copy of a file grown by bytes that hold nothing of its picture: a rule
// that weighs a claimed size against the file's length lets the claim grow
// with them.
struct GrownFile {
    std::string how; // in a report: "zeros after the data"
    std::vector<uint8_t> bytes;
    // The file's length once written: past the bytes, zeros (a hole the file
    // system keeps without room on the disk).
    uint64_t length = 0;
    // The bytes' fields lie where the original's do.
    bool samePlaces = true;
};

// The ways a file of its layout grows: zeros after its data; for a JPEG
// stream, comment and unknown application segments before its frame; for
// the driver container, space before its attribute table. Each far larger
// than the file, as the few kilobytes of a fixture grow to a megabyte.
std::vector<GrownFile> GrownFiles(const std::vector<uint8_t>& file);

// The sizes of a picture (a pair of kind Size) that a rule weighing it
// against a file of that length admits: a byte, a bit, and a bit for each
// 8 x 8 block of the picture's pixels (square, each side within the
// fields' width).
std::vector<std::pair<uint32_t, uint32_t>> GrownPairs(const ClaimPair& pair, uint64_t length);

} // namespace sweep
