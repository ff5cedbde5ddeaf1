// The open-ended channels every image answers: extensions (white-balance mode,
// sharpening, chroma filter, exposure, looks, version) and the hidden
// properties for service access to file data. The raw classes handle their own
// ids first and pass the rest here.
#include "SdkImageBase.h"

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <cstring>
#include <new>
#include <vector>

#include "ByteView.h"
#include "ChromaSettings.h"
#include "LookTable.h"
#include "RawTiffReader.h"
#include "SdkCamera.h"
#include "SdkRenderer.h"
#include "SdkUtilities.h"
#include "SharpenStage.h"
#include "TiffType.h"

namespace lumora::vq {

namespace {

// Answers numbered requests on an image through untyped pointers. GetExtension and GetHidden pick
// a value by id and copy it out byte for byte, so the caller's buffer must have the size that
// belongs to the id. SetExtension unpacks its words and hands them to a setter, which checks them,
// updates the members the getters read back and passes the effect to the renderer. The two file
// lookups use the caller's memory for both request and answer, so they read the request first and
// collect the result in a buffer of their own.
constexpr uint16_t kSdkVersion[5] = {2, 1, 2, 0, 28};
// FindTagHidden reads no more than this from the start of the file, so a directory that lies
// further in is out of its reach.
constexpr uint32_t kTagLookupBytes = 49152;
// The one level besides 0 that SetChromaFilter accepts; values between them are refused.
constexpr int32_t kChromaOn = 100;

// Hidden property ids.
enum HiddenId : uint32_t {
    kHiddenStoredTable = 4,
    kHiddenFindTag = 10,
    kHiddenFileBytes = 11,
    kHiddenFileValues = 14,
    kHiddenLayout = 16,
    kHiddenOne = 17,
    kHiddenCompatibility = 19,
    // SetHidden takes each id below this as known, gaps included: id 5 is answered as read-only
    // there but as unknown by GetHidden. A new id needs the count kept above it.
    kHiddenCount = 20,
};

// An image without looks of its own answers the built-in pair.
const LookTable& BuiltInLooks() {
    // Built on the first call and shared by all images from then on.
    static const LookTable looks;
    return looks;
}

// The type of the value sets how many bytes are written, which is why callers cast to a fixed
// width. Copying bytes also means the caller's pointer needs no particular alignment.
template <typename T> VqStatus Answer(void* out, const T& value) {
    if (!out) return VQ_ERR_BAD_HANDLE;
    std::memcpy(out, &value, sizeof value);
    return 0;
}

} // namespace

// Allows 0.05 of slack at each end: 2.03 becomes 2.0 and counts as valid, while 2.06 becomes 0 and
// returns false. A NaN fails each comparison and ends as 0 too.
bool SdkImageBase::ClampExposure(double* e) {
    if (*e >= -2.0 && *e <= 2.0) return true;
    if (*e >= -2.05 && *e < -2.0) {
        *e = -2.0;
        return true;
    }
    if (*e > 2.0 && *e <= 2.05) {
        *e = 2.0;
        return true;
    }
    *e = 0;
    return false;
}

// The bounds are inclusive upper limits: level 15 takes the first triple, 16 the second and 83 the
// last. Negative levels fall into the first.
const uint32_t* SdkImageBase::GetRangeTriple(int32_t level) const {
    if (level <= 15) return rangeTriples_[0];
    if (level <= 49) return rangeTriples_[1];
    if (level <= 82) return rangeTriples_[2];
    return rangeTriples_[3];
}

// The words are three numerator and denominator pairs. All denominators are checked before
// anything is written, so a refusal leaves the outputs alone. Division drops the fraction, 5/2
// giving 2, and a null output is skipped.
VqStatus SdkImageBase::RationalTripleToShorts(const uint32_t (&w)[6], uint16_t* r, uint16_t* g, uint16_t* b) {
    if (w[1] == 0 || w[3] == 0 || w[5] == 0) return VQ_ERR_BAD_NUMBER;
    if (r) *r = uint16_t(w[0] / w[1]);
    if (g) *g = uint16_t(w[2] / w[3]);
    if (b) *b = uint16_t(w[4] / w[5]);
    return 0;
}

VqStatus SdkImageBase::SetWhiteBalanceMode(int32_t enabled, int32_t preset, int32_t custom, uint32_t rg, uint16_t b) {
    // Exactly one of enabled and custom must be 1; both set or both clear is refused.
    if ((enabled != 0 && enabled != 1) || (custom != 0 && custom != 1) || enabled == custom)
        return VQ_ERR_BAD_BALANCE_MODE;
    uint32_t type = VQ_WB_NONE;
    // Red sits in the low half of rg and green in the high half: 0x01000200 gives red 512 and
    // green 256.
    const uint16_t triple[3] = {uint16_t(rg), uint16_t(rg >> 16), b};
    if (enabled) {
        if (preset < 0 || preset > 3) return VQ_ERR_BAD_BALANCE_KIND;
        type = uint32_t(preset) + VQ_WB_DAYLIGHT;
    } else if (triple[0] || triple[1] || triple[2]) {
        type = VQ_WB_CUSTOM;
    }
    return SetWhiteBalance(type, triple);
}

void SdkImageBase::GetWhiteBalanceMode(VqWhiteBalanceMode* out) const {
    *out = {};
    out->r = whiteBalance_[0];
    out->g = whiteBalance_[1];
    out->b = whiteBalance_[2];
    // A monochrome image reports its triple but neither a mode nor a kind.
    if (!(info_.flags & VQ_IMAGE_COLOUR)) return;
    if (whiteBalanceType_ >= VQ_WB_DAYLIGHT && whiteBalanceType_ <= VQ_WB_FLASH) {
        out->mode = 1;
        out->preset = int32_t(whiteBalanceType_ - VQ_WB_DAYLIGHT);
    } else if (whiteBalanceType_ == VQ_WB_CUSTOM || whiteBalanceType_ == VQ_WB_NONE) {
        // Custom and none look alike in the record; just the triple can tell them apart.
        out->kind = 1;
    }
}

void SdkImageBase::GetSharpening(VqSharpeningRecord* out) const {
    out->mode = sharpenMode_;
    out->level = sharpenLevel_;
    // The stored value counts only while the image flag is set, the same pair of conditions
    // SetSharpening tests.
    out->available = (info_.flags & VQ_IMAGE_SHARPEN_AVAILABLE) ? sharpeningAvailable_ : 0;
    out->secondMode = sharpenSecondMode_;
}

VqStatus SdkImageBase::SetSharpening(int32_t mode, int32_t level) {
    // Refusals go through here as well, so a failed request turns sharpening off instead of
    // keeping the earlier setting. The renderer's own status is dropped in favour of the one
    // given.
    auto off = [&](VqStatus status) {
        sharpenMode_ = 0;
        sharpenLevel_ = 0;
        const int32_t zero = 0;
        SetRendererParameter(lumora::RP_SHARPEN_ON, &zero, sizeof zero);
        return status;
    };
    if (mode == 0) return off(0);
    if (mode != 1 && mode != 2) return off(VQ_ERR_VALUE_OUT_OF_RANGE);
    if (!sharpeningAvailable_ || !(info_.flags & VQ_IMAGE_SHARPEN_AVAILABLE) || !renderer_)
        return off(VQ_ERR_NOT_AVAILABLE);
    int16_t presets[28] = {};
    // Copies 56 bytes of presets, from which MapLevel picks a band. This needs the renderer, so
    // the check above must come first.
    std::memcpy(presets, renderer_->Parameter(lumora::RP_SHARPEN_KERNEL), sizeof presets);
    int32_t mapped = level, band = 0;
    if (VqStatus status = lumora::SharpenStage::MapLevel(presets, &mapped, &band)) return off(status);
    // Level 0, or mode 2 on an image without a second mode, is a valid way to switch off and
    // returns success, provided MapLevel accepted the level.
    if (level == 0 || (mode == 2 && sharpenSecondMode_ == 0)) return off(0);
    sharpenMode_ = mode;
    // Keeps the caller's level, not the mapped one, so GetSharpening returns what was asked for.
    // The renderer receives the preset of the band instead.
    sharpenLevel_ = level;
    const int32_t on = presets[band];
    return SetRendererParameter(lumora::RP_SHARPEN_ON, &on, sizeof on);
}

VqStatus SdkImageBase::SetChromaFilter(int32_t level, uint32_t word) {
    VqStatus status = 0;
    if (level == 0) {
        // A table size of zero is what switches the filter off in the renderer.
        const uint16_t size = 0;
        status = SetRendererParameter(lumora::RP_CFA_TABLE_SIZE, &size, sizeof size);
        chromaLevel_ = 0;
        chromaWord_ = word;
    } else if (level == kChromaOn) {
        if (chromaAvailable_ == 0) {
            status = VQ_ERR_CHROMA_NOT_AVAILABLE;
        } else {
            // chromaAvailable_ serves as both the availability flag and the table size, so the
            // size sent here is never zero.
            status = SetRendererParameter(lumora::RP_CFA_TABLE_SIZE, &chromaAvailable_, sizeof chromaAvailable_);
            chromaLevel_ = kChromaOn;
            chromaWord_ = word;
        }
    } else {
        status = VQ_ERR_VALUE_OUT_OF_RANGE;
    }
    if (renderer_) {
        // The chroma filter's own record follows the level as it now stands.
        void* settings = nullptr;
        // The parameter holds a pointer to the record, not the record itself. The level is written
        // through it, and a null pointer is passed over.
        std::memcpy(&settings, renderer_->Parameter(lumora::RP_CHROMA_SETTINGS), sizeof settings);
        if (settings)
            std::memcpy(static_cast<uint8_t*>(settings) + offsetof(lumora::ChromaSettings, level), &chromaLevel_,
                        sizeof chromaLevel_);
    }
    return status;
}

// The date comes from the camera's entry for this image, in DOS form, which counts seconds in
// steps of two. The caller's memory must hold a time_t and is not written when the lookup fails.
VqStatus SdkImageBase::GetFileDate(void* out) {
    if (!out) return VQ_ERR_BAD_HANDLE;
    if (!camera_) return VQ_ERR_BAD_HANDLE;
    uint16_t date = 0, time = 0;
    uint32_t size = 0;
    if (VqStatus status = camera_->GetEntryFacts(imageIndex_, &size, &date, &time)) return status;
    SdkDosToTime(date, time, static_cast<time_t*>(out));
    return 0;
}

VqStatus SdkImageBase::GetExtension(uint32_t id, void* out) {
    switch (id) {
    case VQ_EXT_LOOK:
    case VQ_EXT_LOOK_SET: return Answer(out, lookIndex_);
    case VQ_EXT_WHITE_BALANCE: {
        VqWhiteBalanceMode m;
        GetWhiteBalanceMode(&m);
        return Answer(out, m);
    }
    case VQ_EXT_SHARPENING: {
        VqSharpeningRecord r;
        GetSharpening(&r);
        return Answer(out, r);
    }
    case VQ_EXT_CHROMA_FILTER: return Answer(out, VqChromaRecord{chromaLevel_, chromaAvailable_, 0});
    // Exposure is kept as a double but answered as a float, the form in which SetExtension
    // receives it.
    case VQ_EXT_EXPOSURE: return Answer(out, VqExposureRecord{float(exposure_), exposureAvailable_, 0});
    case VQ_EXT_LOOK_COUNT: return Answer(out, int32_t(BuiltInLooks().CountLooks(false, false)));
    case VQ_EXT_LOOK_NAMES:
        if (!out) return VQ_ERR_BAD_HANDLE;
        return BuiltInLooks().GetName(*static_cast<LookTable::NameRecord*>(out), false, false);
    case VQ_EXT_IPTC: {
        VqIptcRecord r;
        GetIptc(&r);
        return Answer(out, r);
    }
    case VQ_EXT_RESOLUTION: return Answer(out, GetResolution());
    case VQ_EXT_BALANCE_PRESET: return Answer(out, presetIndex_);
    case VQ_EXT_FILE_DATE: return GetFileDate(out);
    // The array is passed by reference and keeps its size, so all five numbers go out, 10 bytes in
    // total.
    case VQ_EXT_SDK_VERSION: return Answer(out, kSdkVersion);
    default: return VQ_ERR_UNKNOWN_EXTENSION;
    }
}

VqStatus SdkImageBase::SetExtension(uint32_t id, void* data, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
    // Most ids carry a plain number in the pointer argument, and its low 32 bits are that number.
    // Only VQ_EXT_IPTC treats it as an address.
    const uint32_t w0 = uint32_t(reinterpret_cast<uintptr_t>(data));
    switch (id) {
    case VQ_EXT_LOOK:
    case VQ_EXT_LOOK_SET: return SetLook(int32_t(w0));
    case VQ_EXT_WHITE_BALANCE: return SetWhiteBalanceMode(int32_t(w0), int32_t(w1), int32_t(w2), w3, uint16_t(w4));
    case VQ_EXT_SHARPENING: return SetSharpening(int32_t(w0), int32_t(w1));
    case VQ_EXT_CHROMA_FILTER: return SetChromaFilter(int32_t(w0), w1);
    case VQ_EXT_RESOLUTION: return SetResolution(w0, int32_t(w1), w2);
    case VQ_EXT_EXPOSURE: {
        if (!exposureAvailable_) return VQ_ERR_UNKNOWN_EXTENSION;
        float stops = 0;
        // The word holds the bits of a float, not an integer: 0x3F800000 means 1.0 stop.
        std::memcpy(&stops, &w0, sizeof stops);
        // Written as a negated range so that a NaN is refused too. There is no slack here as in
        // ClampExposure: 2.03 is an error.
        if (!(stops >= -2.0f && stops <= 2.0f)) return VQ_ERR_VALUE_OUT_OF_RANGE;
        // ApplyExposure works from the member, so the new value has to be stored first and is
        // taken back if applying fails.
        const double previous = exposure_;
        exposure_ = stops;
        if (VqStatus status = ApplyExposure()) {
            exposure_ = previous;
            return status;
        }
        return 0;
    }
    case VQ_EXT_IPTC:
        if (!data) return VQ_ERR_BAD_HANDLE;
        return SetIptc(*static_cast<const VqIptcRecord*>(data));
    default: return VQ_ERR_UNKNOWN_EXTENSION;
    }
}

VqStatus SdkImageBase::GetHidden(uint32_t id, void* out) {
    switch (id) {
    case kHiddenStoredTable:
        if (!out) return VQ_ERR_BAD_HANDLE;
        // Entries are two bytes each, and the caller's memory must hold the whole table. An empty
        // table leaves it untouched and still succeeds.
        if (!storedTable_.empty()) std::memcpy(out, storedTable_.data(), storedTable_.size() * 2);
        return 0;
    case kHiddenFindTag: return FindTagHidden(out);
    case kHiddenFileBytes:
    case kHiddenFileValues: return GetHiddenFileValues(id, out);
    case kHiddenLayout: {
        if (!out) return VQ_ERR_BAD_HANDLE;
        VqLayoutRecord r;
        // The record is later copied whole, so this also clears any padding and the fields not set
        // below.
        std::memset(&r, 0, sizeof r);
        r.dataOffset = dataOffset_;
        r.cache = imageData_;
        r.bytesPerSample = bytesPerStoredSample_;
        r.width = dataWidth_;
        r.height = dataHeight_;
        r.headerStripOffset = headerStripOffset_;
        // Points into the image's own storage, so it is good only as long as the image lives and
        // keeps these planes unchanged.
        r.thumbnail = thumbnailPlanes_.empty() ? nullptr : thumbnailPlanes_.data();
        r.ifd0FirstStrip = ifd0FirstStrip_;
        VqStatus status =
            camera_ ? camera_->GetEntryFacts(imageIndex_, &r.fileSize, nullptr, nullptr) : VqStatus(VQ_ERR_BAD_HANDLE);
        // Copied out even when the file size could not be found; the other fields are filled and
        // the status reports the failure.
        std::memcpy(out, &r, sizeof r);
        return status;
    }
    case kHiddenOne: return Answer(out, int32_t(1));
    case kHiddenCompatibility: return Answer(out, compatibility_);
    default: return VQ_ERR_UNKNOWN_PROPERTY;
    }
}

VqStatus SdkImageBase::SetHidden(uint32_t id, void*) {
    // Writes to these two ids are accepted and have no effect.
    if (id == 0 || id == kHiddenOne) return 0;
    return id < kHiddenCount ? VQ_ERR_PROPERTY_READ_ONLY : VQ_ERR_UNKNOWN_PROPERTY;
}

// File values: the record's offset and length (and for id 14 the field type)
// come in, the bytes go out over the record itself. The caller's record must
// hold the length, and the bytes must lie in the file.
VqStatus SdkImageBase::GetHiddenFileValues(uint32_t id, void* out) {
    if (!out) return VQ_ERR_BAD_HANDLE;
    uint32_t offset = 0, length = 0, type = 0;
    // Offset, length and type lie at bytes 0, 4 and 8 of the record. They must be taken out now,
    // since the answer overwrites them.
    std::memcpy(&offset, out, 4);
    std::memcpy(&length, static_cast<uint8_t*>(out) + 4, 4);
    if (id == kHiddenFileValues) std::memcpy(&type, static_cast<uint8_t*>(out) + 8, 4);
    if (length == 0) return 0;
    // Added in 64 bits, because 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 bits and pass the
    // test. A fileSize_ of zero switches the test off.
    const uint64_t end = uint64_t(offset) + length;
    if (fileSize_ != 0 && end > fileSize_) return VQ_ERR_READ_PAST_BUFFER;
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(length, 0);
    } catch (const std::bad_alloc&) {
        return VQ_ERR_FILE_NO_MEMORY;
    }
    // Reads into a separate buffer, so a failure here or an unknown field type below leaves the
    // caller's record intact.
    if (VqStatus status = ReadFileBytes(bytes.data(), offset, length, 0)) return status;
    if (id == kHiddenFileValues && bigEndian_) {
        // The unit is the size of one number, not of one field: the TIFF rationals, types 5 and
        // 10, are turned as two separate 4-byte halves. With type 3 and length 5, bytes 12 34 56
        // 78 9A become 34 12 78 56 9A.
        size_t unit = 0;
        switch (type) {
        case 1:
        case 2:
        case 6:
        case 7: unit = 1; break;
        case 3:
        case 8: unit = 2; break;
        case 4:
        case 5:
        case 9:
        case 10:
        case 11: unit = 4; break;
        case 12: unit = 8; break;
        default: return VQ_ERR_BAD_FIELD_TYPE;
        }
        // Only whole units are turned; a tail shorter than a unit stays.
        for (size_t at = 0; unit > 1 && at + unit <= bytes.size(); at += unit)
            std::reverse(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + unit));
    }
    std::memcpy(out, bytes.data(), bytes.size());
    return 0;
}

VqStatus SdkImageBase::FindTagHidden(void* out) {
    if (!out) return VQ_ERR_BAD_HANDLE;
    // Takes three shorts in and puts eight 32-bit words out over the same memory, so the caller
    // must provide 32 bytes although the request fills just 6.
    uint16_t request[3] = {};
    std::memcpy(request, out, sizeof request);
    uint64_t available = kTagLookupBytes;
    if (fileSize_ != 0) available = std::min<uint64_t>(available, fileSize_);
    std::vector<uint8_t> head;
    try {
        head.assign(size_t(available), 0);
    } catch (const std::bad_alloc&) {
        return VQ_ERR_FILE_NO_MEMORY;
    }
    if (VqStatus status = ReadFileBytes(head.data(), 0, uint32_t(available), 0)) return status;
    // Must precede the subtraction below, which would wrap if the TIFF part began beyond the bytes
    // read.
    if (tiffOffset_ >= available) return VQ_ERR_BAD_FILE;
    const ByteView tiff(head.data() + tiffOffset_, available - tiffOffset_);
    RawTiffReader reader;
    reader.Clear();
    uint32_t first = 0;
    if (VqStatus status = reader.ReadHeader(tiff, first)) return status;
    RawTiffReader::Entry found;
    uint32_t position = 0;
    const VqStatus status = reader.FindTag(tiff, first, request[0], request[1], request[2], found, position);
    // Goes out even when the tag is not found, in which case the caller gets zeros along with the
    // status. Word 1 stays zero in either case.
    uint32_t record[8] = {};
    if (status == 0) {
        const uint32_t typeSize = lumora::tiff::TypeSize(found.type);
        // Multiplied in 64 bits, as a large count times an 8-byte type does not fit in 32; word 4
        // then stops at UINT32_MAX.
        const uint64_t byteSize = uint64_t(found.count) * typeSize;
        record[0] = uint32_t(found.tag) | uint32_t(found.type) << 16;
        // TIFF keeps up to four bytes of data in the entry and otherwise stores an offset from the
        // TIFF header. One rational takes 8 bytes, so tiffOffset_ is added to give a file
        // position; two shorts take 4 and are returned as they stand.
        record[2] = byteSize > 4 ? found.value + tiffOffset_ : found.value;
        record[3] = lumora::tiff::TypeNumber(found.type);
        record[4] = uint32_t(std::min<uint64_t>(byteSize, UINT32_MAX));
        record[5] = found.count;
        record[6] = typeSize;
        // Handed on as FindTag gave it, without tiffOffset_ added, unlike the data offset in word
        // 2.
        record[7] = position;
    }
    std::memcpy(out, record, sizeof record);
    return status;
}

} // namespace lumora::vq
