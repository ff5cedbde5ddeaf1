/*
 * Checks and reads the header and attribute table of a ZPRO container, and writes the table back.
 * The header comes first, because its table offset and attribute count tell the caller where and
 * how much to read. One entry reader serves both files and memory through a read callback, and the
 * serializer produces the layout it accepts. No state is kept between calls, and a failed parse
 * leaves the caller's output untouched.
 */
#include "ZproContainer.h"

#include <cstring>

namespace zyn {

using lumora::ByteOrder;

// Types 3 and 5 take one byte per count, 18 takes sixteen and the others four. The product is
// 64-bit, so even the largest count cannot overflow.
int64_t ZproValueBytes(int32_t type, int32_t count) {
    if (count < 0) return -1;
    switch (type) {
    case 3:
    case 5: return count;
    case 18: return int64_t(count) * 16;
    case 1:
    case 2:
    case 8:
    case 9:
    case 10:
    case 15:
    case 17:
    case 19: return int64_t(count) * 4;
    default: return -1;
    }
}

bool ParseZproHeader(lumora::ByteView header, uint64_t fileSize, ZproHeader& out) {
    uint32_t version = 0, width = 0, height = 0, pixels = 0, table = 0, count = 0;
    if (!header.contains(0, kZproHeaderBytes) || std::memcmp(header.data(), "ZPRO", 4) != 0) return false;
    if (!header.u32(4, ByteOrder::Little, version) || !header.u32(8, ByteOrder::Little, width) ||
        !header.u32(12, ByteOrder::Little, height) || !header.u32(16, ByteOrder::Little, pixels) ||
        !header.u32(20, ByteOrder::Little, table) || !header.u32(24, ByteOrder::Little, count))
        return false;
    if (version != 1 || width == 0 || height == 0 || width > kZproMaxSide || height > kZproMaxSide) return false;
    // Needs 64 bits: at the greatest sides, 65535 x 65535 x 6 is over 25 thousand million.
    const uint64_t pixelBytes = uint64_t(width) * height * 6;
    if (pixels < kZproHeaderBytes || uint64_t(pixels) + pixelBytes > fileSize) return false;
    // Keeping the table inside the file also stops the subtraction below from wrapping. With 100
    // bytes left, at most 6 entries pass.
    if (uint64_t(table) < uint64_t(pixels) + pixelBytes || table > fileSize) return false;
    // Each entry needs at least its 16-byte head.
    if (uint64_t(count) > (fileSize - table) / 16) return false;
    out.width = width;
    out.height = height;
    out.pixelOffset = pixels;
    out.tableOffset = table;
    out.attributeCount = count;
    return true;
}

bool ReadZproAttributes(const ZproTableRead& read, uint64_t tableBytes, uint32_t count,
                        std::map<int32_t, ZproAttribute>& out, uint64_t* used) {
    std::map<int32_t, ZproAttribute> attributes;
    uint64_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t head[16];
        // The read comes last, so it is never asked for bytes beyond the table.
        if (at > tableBytes || tableBytes - at < sizeof head || !read(at, head, sizeof head)) return false;
        at += sizeof head;
        const lumora::ByteView h(head, sizeof head);
        uint32_t id = 0, type = 0, n = 0, length = 0;
        if (!h.u32(0, ByteOrder::Little, id) || !h.u32(4, ByteOrder::Little, type) || !h.u32(8, ByteOrder::Little, n) ||
            !h.u32(12, ByteOrder::Little, length))
            return false;
        // An unknown type gives -1, which no length equals, so it is refused here too.
        if (n > 0x7FFFFFFF || ZproValueBytes(int32_t(type), int32_t(n)) != int64_t(length)) return false;
        // Rounds up to a multiple of 4, so 5 becomes 8; 64 bits keep a length near the 32-bit
        // limit from wrapping to 0.
        const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
        if (length > kZproMostValueBytes || padded > tableBytes - at) return false;
        ZproAttribute a;
        a.type = int32_t(type);
        a.count = int32_t(n);
        a.bytes.resize(length);
        if (length != 0 && !read(at, a.bytes.data(), length)) return false;
        at += padded;
        attributes[int32_t(id)] = std::move(a);
    }
    // Reached only once every entry has been read, so the caller never sees half a table.
    out.swap(attributes);
    if (used) *used = at;
    return true;
}

bool ParseZproAttributes(lumora::ByteView table, uint32_t count, std::map<int32_t, ZproAttribute>& out) {
    return ReadZproAttributes(
        [&table](uint64_t offset, void* into, uint64_t size) { return table.copy(offset, into, size); }, table.size(),
        count, out);
}

namespace {
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

// Entries come out in ascending id order. The length is taken from the bytes, so type and count
// must agree with them or the reader will refuse the table.
std::vector<uint8_t> SerializeZproAttributes(const std::map<int32_t, ZproAttribute>& attributes) {
    std::vector<uint8_t> out;
    for (const auto& [id, a] : attributes) {
        PutU32(out, uint32_t(id));
        PutU32(out, uint32_t(a.type));
        PutU32(out, uint32_t(a.count));
        PutU32(out, uint32_t(a.bytes.size()));
        // Heads are 16 bytes, so padding the whole output to 4 also pads this value: 5 bytes get 3
        // zeros.
        out.insert(out.end(), a.bytes.begin(), a.bytes.end());
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

} // namespace zyn
