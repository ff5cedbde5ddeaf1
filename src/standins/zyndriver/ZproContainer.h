#pragma once
// Our own small raw container, read by the stand-in model drivers:
//   0 "ZPRO", 4 version 1, 8 width, 12 height, 16 pixel offset,
//   20 attribute-table offset, 24 attribute count (all little-endian uint32);
//   the pixels: width x height x 3 16-bit samples of 12-bit RGB, row by row;
//   the attribute table after the pixels: per attribute id, type, count and
//   byte length (32-bit each), then the bytes, padded to 4.
#include "ByteView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace zyn {

struct ZproAttribute {
    int32_t type = 0;
    int32_t count = 0;
    std::vector<uint8_t> bytes;
};

struct ZproHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t pixelOffset = 0;
    uint64_t tableOffset = 0;
    uint32_t attributeCount = 0;
    // The bytes from the table's offset that are the table's own: its
    // entries as read or last written, or the larger place it had before.
    uint64_t tableBytes = 0;
};

constexpr uint64_t kZproHeaderBytes = 28;
constexpr uint32_t kZproMaxSide = 65535;

// The byte length an attribute of that type and count must have; -1 for a
// type or count the container does not hold.
int64_t ZproValueBytes(int32_t type, int32_t count);

// Checks the header against the file's size: the pixels and the table lie
// inside the file, the table after the pixels, the count fits the table.
bool ParseZproHeader(lumora::ByteView header, uint64_t fileSize, ZproHeader& out);
// The most bytes one attribute's value holds: more than any the drivers
// keep (the kind reads no text longer), far less than a file can claim.
constexpr uint64_t kZproMostValueBytes = uint64_t(16) << 20;

// Reads size bytes at offset (counted from the table's start) into out;
// false when they are not there.
using ZproTableRead = std::function<bool(uint64_t offset, void* out, uint64_t size)>;

// Every entry of a table of tableBytes bytes, read entry by entry: each
// entry's head, then its value once its length is checked against the table
// and kZproMostValueBytes, so that nothing is allocated for a claimed length
// and nothing after the last entry is read. A later entry of the same id
// replaces an earlier one. used, when given, takes the bytes the entries
// take, up to the end of the last one.
bool ReadZproAttributes(const ZproTableRead& read, uint64_t tableBytes, uint32_t count,
                        std::map<int32_t, ZproAttribute>& out, uint64_t* used = nullptr);
// The same over a table already in memory.
bool ParseZproAttributes(lumora::ByteView table, uint32_t count, std::map<int32_t, ZproAttribute>& out);
// The table as stored (the inverse of ParseZproAttributes).
std::vector<uint8_t> SerializeZproAttributes(const std::map<int32_t, ZproAttribute>& attributes);

} // namespace zyn
