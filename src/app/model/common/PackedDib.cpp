/*
 * Converts between packed DIB bytes and top-down RGB pixels. Decode reads the header, checks that
 * the table and rows it announces lie within the bytes, and only then allocates and copies. Encode
 * writes the 24-bit bottom-up form, which Decode can read back. Both take their row stride from
 * RowBytes, so padding is computed in one place.
 */
#include "PackedDib.h"

namespace {

using lumora::ByteOrder;
using lumora::ByteReader;

// Rounds up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 gives 3 words,
// so 12 bytes.
uint64_t RowBytes(uint64_t width, uint64_t bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

} // namespace

std::optional<PackedDib::Rgb> PackedDib::Decode(lumora::ByteView bytes) {
    ByteReader header(bytes, ByteOrder::Little);
    uint32_t headerSize = 0, compression = 0, imageSize = 0, colorsUsed = 0, colorsImportant = 0;
    uint32_t rawWidth = 0, rawHeight = 0, xDensity = 0, yDensity = 0;
    uint16_t planes = 0, bitCount = 0;
    if (!header.u32(headerSize) || !header.u32(rawWidth) || !header.u32(rawHeight) || !header.u16(planes) ||
        !header.u16(bitCount) || !header.u32(compression) || !header.u32(imageSize) || !header.u32(xDensity) ||
        !header.u32(yDensity) || !header.u32(colorsUsed) || !header.u32(colorsImportant))
        return std::nullopt;
    const int32_t width = int32_t(rawWidth);
    const int32_t signedHeight = int32_t(rawHeight);
    // INT32_MIN is refused because its magnitude, 2147483648, does not fit the int height of the
    // result.
    if (headerSize < kHeaderSize || width <= 0 || signedHeight == 0 || signedHeight == INT32_MIN || planes != 1 ||
        compression != 0 || (bitCount != 8 && bitCount != 24))
        return std::nullopt;
    const bool bottomUp = signedHeight > 0;
    const uint64_t height = uint64_t(bottomUp ? int64_t(signedHeight) : -int64_t(signedHeight));
    // In an 8-bit picture a zero count stands for the full table of 256 entries.
    if (bitCount == 8 && colorsUsed == 0) colorsUsed = 256;
    if (bitCount == 8 && colorsUsed > 256) return std::nullopt;

    const uint64_t tableStart = headerSize;
    // A 24-bit picture may carry a table too, which is skipped: a 40-byte header and 2 colours put
    // the pixels at 48.
    const uint64_t pixelStart = tableStart + 4 * uint64_t(colorsUsed);
    const uint64_t rowBytes = RowBytes(uint64_t(width), bitCount);
    // The loops below read through raw pointers without further checks, so both ranges must be
    // proven here, before the header's size is used to allocate.
    if (!bytes.contains(tableStart, 4 * uint64_t(colorsUsed)) || !bytes.containsArray(pixelStart, height, rowBytes))
        return std::nullopt;
    Rgb picture;
    picture.width = width;
    picture.height = int(height);
    picture.pixels.resize(size_t(uint64_t(width) * height * 3));
    const uint8_t* data = bytes.data();
    for (uint64_t y = 0; y < height; ++y) {
        // Bottom-up with height 3, output row 0 comes from stored row 2.
        const uint64_t sourceRow = bottomUp ? height - 1 - y : y;
        const uint8_t* row = data + pixelStart + sourceRow * rowBytes;
        uint8_t* out = picture.pixels.data() + y * uint64_t(width) * 3;
        for (int32_t x = 0; x < width; ++x, out += 3) {
            if (bitCount == 24) {
                out[0] = row[3 * x + 2];
                out[1] = row[3 * x + 1];
                out[2] = row[3 * x];
            } else {
                const uint8_t index = row[x];
                // The table may hold fewer than 256 entries; an index past its end would read
                // pixel bytes as a colour, so the whole picture is refused.
                if (index >= colorsUsed) return std::nullopt;
                const uint8_t* entry = data + tableStart + 4 * uint64_t(index);
                out[0] = entry[2];
                out[1] = entry[1];
                out[2] = entry[0];
            }
        }
    }
    return picture;
}

std::vector<uint8_t> PackedDib::Encode(const Rgb& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height) * 3)
        return {};
    const size_t rowBytes = size_t(RowBytes(uint64_t(picture.width), 24));
    const size_t imageSize = rowBytes * size_t(picture.height);
    // The zero fill also supplies the row padding and the header fields not written below, such as
    // compression and the colour counts.
    std::vector<uint8_t> out(kHeaderSize + imageSize, 0);
    Put32(out, 0, kHeaderSize);
    Put32(out, 4, uint32_t(picture.width));
    Put32(out, 8, uint32_t(picture.height));
    Put16(out, 12, 1);
    Put16(out, 14, 24);
    Put32(out, 20, uint32_t(imageSize));
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* in = picture.pixels.data() + size_t(y) * size_t(picture.width) * 3;
        uint8_t* row = out.data() + kHeaderSize + size_t(picture.height - 1 - y) * rowBytes;
        for (int x = 0; x < picture.width; ++x, in += 3) {
            row[3 * x] = in[2];
            row[3 * x + 1] = in[1];
            row[3 * x + 2] = in[0];
        }
    }
    return out;
}
