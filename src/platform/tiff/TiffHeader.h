#pragma once
// The eight-byte TIFF header: byte-order mark, the number 42, first directory.
#include <cstdint>
#include <optional>

#include "ByteView.h"

namespace lumora::tiff {

constexpr uint64_t kHeaderSize = 8;
constexpr uint16_t kMagic = 42;

// The byte order of the header at `at` ("MM" then 42 big-endian, "II" then 42
// little-endian); nothing when the four bytes are not there or are no header.
[[nodiscard]] inline std::optional<ByteOrder> HeaderOrder(ByteView bytes, uint64_t at = 0) {
    uint8_t h[4];
    if (!bytes.copy(at, h, sizeof h)) return std::nullopt;
    if (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == kMagic) return ByteOrder::Big;
    if (h[0] == 'I' && h[1] == 'I' && h[2] == kMagic && h[3] == 0) return ByteOrder::Little;
    return std::nullopt;
}

} // namespace lumora::tiff
