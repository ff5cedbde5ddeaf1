// A camera JPEG file's APP13 segment from any bytes, merged with a new IPTC
// record: it answers a status, and a block it makes is a whole segment that
// merges again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SdkPhotoshopBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF - 2) return 0;
    std::vector<uint8_t> segment = {0xFF, 0xED, uint8_t((size + 2) >> 8), uint8_t(size + 2)};
    segment.insert(segment.end(), data, data + size);
    static const uint8_t iptc[] = {0x1C, 0x02, 0x78, 0x00, 0x03, 'N', 'e', 'w'};
    const uint32_t resolution[2] = {300, 1};
    std::vector<uint8_t> block, again;
    if (SdkMergePhotoshopBlock(lumora::ByteView(segment.data(), segment.size()), iptc, sizeof iptc, resolution, &block))
        return 0;
    if (block.size() < 4 || (size_t(block[2]) << 8 | block[3]) + 2 != block.size()) __builtin_trap();
    if (SdkMergePhotoshopBlock(lumora::ByteView(block.data(), block.size()), iptc, sizeof iptc, resolution, &again))
        __builtin_trap();
    if (again != block) __builtin_trap();
    return 0;
}
