#include "SdkPhotoshopBlock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include <jpeglib.h>

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x >> 8), uint8_t(x)}); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
}

constexpr uint8_t kApp13Marker[2] = {0xFF, 0xED};
// "Photoshop 3.0" and its terminating zero, after the segment's length.
constexpr uint8_t kBlockSignature[14] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
constexpr uint64_t kBlockSignatureAt = 4;
constexpr uint64_t kFirstResourceAt = kBlockSignatureAt + sizeof kBlockSignature;
constexpr uint8_t kResourceSignature[4] = {'8', 'B', 'I', 'M'};
// An empty Pascal name, padded to even length.
constexpr uint8_t kEmptyName[2] = {0, 0};
constexpr uint16_t kIptcResourceId = 0x0404;
constexpr uint16_t kResolutionInfoId = 0x03ED;

// One resource: signature, id, Pascal name field (even length), size, data
// padded to even length.
void Resource(std::vector<uint8_t>& v, uint16_t id, lumora::ByteView data,
              lumora::ByteView name = lumora::ByteView(kEmptyName, sizeof kEmptyName)) {
    v.insert(v.end(), std::begin(kResourceSignature), std::end(kResourceSignature));
    Put16(v, id);
    v.insert(v.end(), name.data(), name.data() + name.size());
    Put32(v, uint32_t(data.size()));
    v.insert(v.end(), data.data(), data.data() + data.size());
    if (data.size() % 2) v.push_back(0);
}
void Resource(std::vector<uint8_t>& v, uint16_t id, const std::vector<uint8_t>& data) {
    Resource(v, id, lumora::ByteView(data.data(), data.size()));
}

// A resource of a block as it stands in the block's bytes.
struct ResourceSpan {
    uint16_t id;
    lumora::ByteView name;  // the Pascal name field, padding included
    lumora::ByteView data;  // size bytes
    lumora::ByteView whole; // from the signature through the data's padding
};

// The resources of `bytes` from `from` to the end. Every size is weighed
// against the bytes left before anything is taken; false when a resource does
// not lie whole inside. Zero bytes after the last resource are padding.
bool ReadResources(lumora::ByteView bytes, uint64_t from, std::vector<ResourceSpan>& out) {
    using lumora::ByteOrder;
    uint64_t at = from;
    while (at < bytes.size()) {
        uint64_t zeros = at;
        for (uint8_t b = 0; bytes.u8(zeros, b) && b == 0;) ++zeros;
        if (zeros == bytes.size()) break;
        uint16_t id = 0;
        uint8_t nameLength = 0;
        uint32_t size = 0;
        if (!bytes.matches(at, kResourceSignature, sizeof kResourceSignature) ||
            !bytes.u16(at + 4, ByteOrder::Big, id) || !bytes.u8(at + 6, nameLength))
            return false;
        // The length byte and the name, padded to even length.
        const uint64_t nameField = (uint64_t(nameLength) + 2) & ~uint64_t(1);
        const uint64_t sizeAt = at + 6 + nameField;
        if (!bytes.u32(sizeAt, ByteOrder::Big, size) || !bytes.contains(sizeAt + 4, size)) return false;
        // Odd data are padded to even length; the last resource's pad may be
        // left out at the block's end.
        const uint64_t end = std::min<uint64_t>(sizeAt + 4 + size + (size & 1), bytes.size());
        out.push_back({id, *bytes.sub(at + 6, nameField), *bytes.sub(sizeAt + 4, size), *bytes.sub(at, end - at)});
        at = end;
    }
    return true;
}

constexpr uint32_t kThumbSide = 64;
constexpr uint32_t kThumbJpegBytes = 658;

// A 64 x 64 grey baseline JFIF picture of exactly 658 bytes: the placeholder
// thumbnail of the block (padded with a comment segment before its end).
std::vector<uint8_t> PlaceholderThumbnail() {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &memory, &size);
    cinfo.image_width = kThumbSide;
    cinfo.image_height = kThumbSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 50, TRUE);
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(kThumbSide * 3, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> jpeg(memory, memory + size);
    std::free(memory);
    // A comment segment before EOI brings it to the size the resource states.
    if (jpeg.size() + 4 <= kThumbJpegBytes) {
        const size_t pad = kThumbJpegBytes - jpeg.size();
        std::vector<uint8_t> com = {0xFF, 0xFE, uint8_t((pad - 2) >> 8), uint8_t(pad - 2)};
        com.resize(pad, 0);
        jpeg.insert(jpeg.end() - 2, com.begin(), com.end());
    }
    jpeg.resize(kThumbJpegBytes, 0);
    return jpeg;
}

// The eleven resources after the IPTC record, ResolutionInfo first (its
// bytes filled in by the caller).
const std::vector<uint8_t>& Template() {
    static const std::vector<uint8_t> t = [] {
        std::vector<uint8_t> v;
        Resource(v, 0x03ED, std::vector<uint8_t>(16, 0));
        Resource(v, 0x040D, {0, 0, 0, 120});
        Resource(v, 0x03F3, std::vector<uint8_t>(8, 0));
        Resource(v, 0x040A, {0});
        Resource(v, 0x2710, {0, 1, 0, 0, 0, 0, 0, 0, 0, 2});
        Resource(v, 0x03F5, std::vector<uint8_t>(72, 0));
        Resource(v, 0x03F8, std::vector<uint8_t>(112, 0));
        Resource(v, 0x0408, {0, 0, 0, 1, 0, 0, 0x24, 0, 0, 0, 0x24, 0, 0, 0, 0, 0});
        Resource(v, 0x0414, {0, 0, 0, 1});
        std::vector<uint8_t> thumb;
        Put32(thumb, 1);                           // format: JPEG
        Put32(thumb, kThumbSide);                  // width
        Put32(thumb, kThumbSide);                  // height
        Put32(thumb, kThumbSide * 3);              // bytes per row
        Put32(thumb, kThumbSide * kThumbSide * 3); // raw size
        Put32(thumb, kThumbJpegBytes);             // compressed size
        Put16(thumb, 24);                          // bits per pixel
        Put16(thumb, 1);                           // planes
        const std::vector<uint8_t> jpeg = PlaceholderThumbnail();
        thumb.insert(thumb.end(), jpeg.begin(), jpeg.end());
        Resource(v, 0x040C, thumb);
        Resource(v, 0x0406, {0xFF, 0xFF, 0, 0, 0, 1, 1});
        return v;
    }();
    return t;
}

} // namespace

VqStatus SdkBuildResolutionResource(uint32_t value, int32_t unit, uint8_t* out) {
    if (!out) return VQ_ERR_BAD_HANDLE;
    const uint32_t fixed = unit == 2 ? uint32_t(double(value) * 166461.44) : value * 65536u;
    std::vector<uint8_t> v;
    for (int i = 0; i < 2; ++i) {
        Put32(v, fixed);
        Put16(v, uint32_t(unit));
        Put16(v, 1);
    }
    std::memcpy(out, v.data(), kSdkResolutionResourceBytes);
    return VQ_OK;
}

VqStatus SdkBuildPhotoshopBlock(const uint8_t* iptc, uint32_t n, const uint32_t* resolution, uint32_t,
                                std::vector<uint8_t>* out) {
    if (!resolution || !out || (n && !iptc)) return VQ_ERR_BAD_HANDLE;
    const uint32_t padded = n + (n & 1);
    const uint64_t total = uint64_t(padded) + kSdkPhotoshopBlockOverhead;
    // The segment length is 16 bits.
    if (total - 2 > 0xFFFF) return VQ_ERR_BAD_ARGUMENT;
    try {
        std::vector<uint8_t> v;
        v.reserve(size_t(total));
        v.insert(v.end(), std::begin(kApp13Marker), std::end(kApp13Marker));
        Put16(v, uint32_t(total - 2));
        v.insert(v.end(), std::begin(kBlockSignature), std::end(kBlockSignature));
        Resource(v, kIptcResourceId, lumora::ByteView(iptc, n));
        const std::vector<uint8_t>& t = Template();
        const size_t resolutionAt = v.size() + 12;
        v.insert(v.end(), t.begin(), t.end());
        SdkBuildResolutionResource(resolution[0], int32_t(resolution[1]), v.data() + resolutionAt);
        *out = std::move(v);
    } catch (const std::bad_alloc&) {
        return VQ_ERR_PROCESS_NO_MEMORY;
    }
    return VQ_OK;
}

VqStatus SdkMergePhotoshopBlock(lumora::ByteView segment, const uint8_t* iptc, uint32_t n, const uint32_t* resolution,
                                std::vector<uint8_t>* out) {
    if (!resolution || !out || (n && !iptc)) return VQ_ERR_BAD_HANDLE;
    uint16_t length = 0;
    if (!segment.matches(0, kApp13Marker, sizeof kApp13Marker) || !segment.u16(2, lumora::ByteOrder::Big, length) ||
        uint64_t(length) + 2 != segment.size() ||
        !segment.matches(kBlockSignatureAt, kBlockSignature, sizeof kBlockSignature))
        return VQ_ERR_BAD_FILE;
    std::vector<ResourceSpan> own, fixed;
    if (!ReadResources(segment, kFirstResourceAt, own)) return VQ_ERR_BAD_FILE;
    const std::vector<uint8_t>& t = Template();
    ReadResources(lumora::ByteView(t.data(), t.size()), 0, fixed);
    uint8_t resolutionInfo[kSdkResolutionResourceBytes];
    SdkBuildResolutionResource(resolution[0], int32_t(resolution[1]), resolutionInfo);
    const lumora::ByteView resolutionData(resolutionInfo, sizeof resolutionInfo);
    try {
        std::vector<uint8_t> v;
        v.insert(v.end(), std::begin(kApp13Marker), std::end(kApp13Marker));
        Put16(v, 0);
        v.insert(v.end(), std::begin(kBlockSignature), std::end(kBlockSignature));
        // The record first, where readers of the block look for it; it stands
        // for every record the file held.
        Resource(v, kIptcResourceId, lumora::ByteView(iptc, n));
        std::set<uint16_t> present = {kIptcResourceId};
        for (const ResourceSpan& r : own) {
            const bool first = present.insert(r.id).second;
            if (r.id == kIptcResourceId) continue;
            if (r.id == kResolutionInfoId) {
                // The image's resolution, under the file's own name.
                if (first) Resource(v, r.id, resolutionData, r.name);
                continue;
            }
            v.insert(v.end(), r.whole.data(), r.whole.data() + r.whole.size());
            if (r.whole.size() % 2) v.push_back(0);
        }
        // The fixed resources stand in only for what the file lacks.
        for (const ResourceSpan& r : fixed)
            if (!present.count(r.id)) Resource(v, r.id, r.id == kResolutionInfoId ? resolutionData : r.data);
        // The segment length is 16 bits.
        if (v.size() - 2 > 0xFFFF) return VQ_ERR_BAD_ARGUMENT;
        v[2] = uint8_t((v.size() - 2) >> 8);
        v[3] = uint8_t(v.size() - 2);
        *out = std::move(v);
    } catch (const std::bad_alloc&) {
        return VQ_ERR_PROCESS_NO_MEMORY;
    }
    return VQ_OK;
}
