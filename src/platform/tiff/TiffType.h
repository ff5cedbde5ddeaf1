#pragma once
// The field types of a TIFF directory entry and the bytes one value of each
// takes in a file. Every reader of TIFF structures sizes values here; the
// export builder, which stores FLOAT values as RATIONALs, has its own written
// size on top of this.
#include <concepts>
#include <cstdint>

namespace lumora::tiff {

enum class TiffType : uint16_t {
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    SByte = 6,
    Undefined = 7,
    SShort = 8,
    SLong = 9,
    SRational = 10,
    Float = 11,
    Double = 12,
};

// The number a directory entry stores for a type.
constexpr uint16_t TypeNumber(TiffType type) { return static_cast<uint16_t>(type); }

// A stored 16-bit number against a type; only a uint16_t, so that a bare
// literal compared with a type does not compile.
template <std::same_as<uint16_t> Number> constexpr bool operator==(Number number, TiffType type) {
    return number == TypeNumber(type);
}

// Bytes of one value of the type a directory entry names; 0 for a number that
// names no type.
constexpr uint32_t TypeSize(uint16_t type) {
    switch (static_cast<TiffType>(type)) {
    case TiffType::Byte:
    case TiffType::Ascii:
    case TiffType::SByte:
    case TiffType::Undefined: return 1;
    case TiffType::Short:
    case TiffType::SShort: return 2;
    case TiffType::Long:
    case TiffType::SLong:
    case TiffType::Float: return 4;
    case TiffType::Rational:
    case TiffType::SRational:
    case TiffType::Double: return 8;
    }
    return 0;
}
constexpr uint32_t TypeSize(TiffType type) { return TypeSize(TypeNumber(type)); }

} // namespace lumora::tiff
