// The marker scan of a camera JPEG file: where its TIFF structure and its
// resources are.
#include "SdkImageBase.h"

#include <algorithm>
#include <cstring>

#include "ByteView.h"
#include "RawContainer.h"

namespace lumora::vq {

namespace {
// Walks the segments at the front of a JPEG file, noting where APP0, APP8 and APP13 lie, until
// APP1 gives the start of the TIFF structure. Reaching APP1 is the only success, so segments
// behind it are not recorded. The results go into jpeg_ and tiffOffset_, both reset at the start
// of each scan.
constexpr uint32_t kResolutionInfoBytes = 16;
} // namespace

VqStatus SdkImageBase::ScanJpegMarkers(const uint8_t* buffer, uint32_t length, int32_t readResources) {
    jpeg_ = JpegMarkers{};
    tiffOffset_ = 0;
    const ByteView view(buffer, length);
    uint16_t first = 0;
    // The first segment ends at first + 4, and the two bytes of the next marker must follow it,
    // hence the 6.
    if (!RawContainer::IsJpegStart(view) || !view.u16(4, ByteOrder::Big, first) || uint64_t(first) + 6 > length)
        return VQ_ERR_NOT_JPEG_STREAM;

    uint64_t pos = 2;
    for (;;) {
        uint8_t ff = 0, marker = 0;
        uint16_t segLength = 0;
        if (!view.contains(pos, 4) || !view.u8(pos, ff) || ff != 0xFF) return VQ_ERR_NOT_JPEG_STREAM;
        if (!view.u8(pos + 1, marker) || !view.u16(pos + 2, ByteOrder::Big, segLength)) return VQ_ERR_NOT_JPEG_STREAM;
        // Everything a segment says is looked for inside the segment itself.
        const uint64_t segEnd = std::min<uint64_t>(pos + 2 + uint64_t(segLength), length);
        const ByteView segment(buffer, segEnd);
        switch (marker) {
        case 0xE0:
            jpeg_.app0Position = uint32_t(pos);
            jpeg_.app0Length = segLength;
            // Both fields are found from the segment's end: with length 16, the units are at pos +
            // 11 and the density at pos + 12.
            if (segLength >= 7 && pos + segLength - 5 >= pos + 4) {
                // A segment cut short by the end of the buffer has no units to give.
                if (!segment.u8(pos + segLength - 5, jpeg_.app0Units) ||
                    !segment.u16(pos + segLength - 4, ByteOrder::Big, jpeg_.app0Density))
                    break;
            }
            break;
        case 0xE1:
            if (pos + 10 > length) return VQ_ERR_READ_PAST_BUFFER;
            // Skips marker, length and the six-byte Exif identifier: an APP1 at position 2 puts
            // the TIFF start at 12.
            tiffOffset_ = uint32_t(pos + 10);
            // Not capped to the buffer, so this end may lie beyond the bytes read.
            jpeg_.app1End = pos + 2 + uint64_t(segLength);
            return 0;
        case 0xE8:
            jpeg_.app8Position = uint32_t(pos);
            jpeg_.app8Length = segLength;
            break;
        case 0xED:
            if (readResources) {
                if (!view.contains(pos, 30)) return VQ_ERR_READ_PAST_BUFFER;
                // The two marker bytes are added, since a segment's own length leaves them out.
                jpeg_.app13Length = uint32_t(segLength) + 2;
                jpeg_.app13Position = uint32_t(pos);
                jpeg_.app13Data = uint32_t(pos + 30);
                if (!view.u16(pos + 28, ByteOrder::Big, jpeg_.app13Value)) return VQ_ERR_READ_PAST_BUFFER;
                // Resource blocks: "8BIM", id, even-padded Pascal name, size, data.
                uint64_t block = pos + 18;
                while (segment.contains(block, 12)) {
                    uint8_t tag[4] = {};
                    if (!segment.copy(block, tag, 4) || std::memcmp(tag, "8BIM", 4) != 0) break;
                    uint16_t id = 0;
                    uint8_t nameLength = 0;
                    if (!segment.u16(block + 4, ByteOrder::Big, id) || !segment.u8(block + 6, nameLength)) break;
                    // Length byte and name together, rounded up to even: an empty name takes 2
                    // bytes, one of 3 takes 4, one of 4 takes 6.
                    const uint64_t nameField = (uint64_t(nameLength) + 2) & ~uint64_t(1);
                    uint32_t size = 0;
                    if (!segment.u32(block + 6 + nameField, ByteOrder::Big, size)) break;
                    const uint64_t data = block + 6 + nameField + 4;
                    if (id == 0x03ED) {
                        // Only a ResolutionInfo of its full size can be rewritten.
                        if (size >= kResolutionInfoBytes && segment.contains(data, size))
                            jpeg_.iptcResource = uint32_t(data);
                        // The first block with this id ends the search, even if it was too small
                        // to be recorded.
                        break;
                    }
                    block = data + ((uint64_t(size) + 1) & ~uint64_t(1));
                }
            }
            break;
        default: break;
        }
        // The step is at least 2 bytes, so the loop either returns or runs out of buffer.
        const uint64_t next = pos + uint64_t(segLength) + 2;
        if (!view.contains(next, 2)) return VQ_ERR_READ_PAST_BUFFER;
        pos = next;
    }
}

} // namespace lumora::vq
