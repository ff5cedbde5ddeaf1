// Settings that travel with the picture, written back into the file of an
// oldest-model image in place: the description, the stored settings block and
// the print resolution. Every write stays inside the field it replaces and
// inside the file, clear of the file's own structures; nothing is written
// before every check has passed.
#include "SdkImageBase.h"

#include <algorithm>
#include <cstring>

#include "ByteView.h"
#include "RawTag.h"
#include "SdkCamera.h"
#include "SdkRenderer.h"
#include "StoredSettingsRecord.h"
#include "WriteBackMap.h"

namespace lumora::vq {

namespace {

// Carries changed settings from the image object back into its file. A save encodes the values in
// the file's byte order, gathers them with their tags in a FileEdit sized by BeginEdit, and passes
// that to ApplyEdit; the copy of what the file holds is renewed only after that answers 0. Field
// positions count from the TIFF header, so tiffOffset_ is added to reach a file position, while
// the 2048-byte head limit is compared before that addition. LoadResolution has to run before
// SaveResolution, because it supplies the field positions and the stored value.
constexpr uint32_t kPatchableHeadBytes = 2048;
// One less than the TIFF ResolutionUnit values 2 (inch) and 3 (centimetre); loading subtracts the
// 1 and saving adds it back.
constexpr int32_t kUnitInch = 1, kUnitCentimetre = 2;
// The two limits lie close together: 4000 per centimetre is 10160 per inch.
constexpr uint32_t kMaxPerInch = 10000, kMaxPerCentimetre = 4000;

// The tags a write-back of each kind goes through.
const std::vector<uint16_t> kDescriptionTags = {uint16_t(RawTag::ImageDescription)};
// The stored block lies at the offset tag 1021 gives, or inside the data of
// tag 65535.
const std::vector<uint16_t> kStoredBlockTags = {uint16_t(RawTag::StoredSettings), uint16_t(RawTag::SettingsText)};
const std::vector<uint16_t> kResolutionTags = {uint16_t(RawTag::XResolution), uint16_t(RawTag::YResolution),
                                               uint16_t(RawTag::ResolutionUnit)};

} // namespace

VqStatus SdkImageBase::BeginEdit(FileEdit& edit) {
    edit = FileEdit{};
    if (!camera_) return VQ_ERR_BAD_HANDLE;
    uint32_t size = fileSize_;
    if (size == 0) {
        uint16_t date = 0, time = 0;
        if (VqStatus status = camera_->GetEntryFacts(imageIndex_, &size, &date, &time)) return status;
    }
    // Equal sizes to start with: the edits here replace bytes in place and leave the file's length
    // alone.
    edit.size = edit.newSize = size;
    return 0;
}

// Positions given to the reader are absolute in the file, and the walk starts at tiffOffset_. In a
// 3,000,000-byte JPEG whose APP1 segment ends at 40,000, the walk's end is 40,000.
VqStatus SdkImageBase::MapFile(uint64_t size, WriteBackMap& map) {
    if (!camera_) return VQ_ERR_BAD_HANDLE;
    auto read = [this](uint64_t at, uint32_t count, uint8_t* out) -> VqStatus {
        // ReadImageBytes takes a signed 32-bit position, so a larger one is refused before the
        // cast below could change it.
        if (at + count > uint64_t(INT32_MAX)) return VQ_ERR_READ_PAST_BUFFER;
        return camera_->ReadImageBytes(imageIndex_, count, out, 0, int32_t(at), 0);
    };
    // A camera JPEG file's structure is the APP1 segment's: a field it aims
    // past the segment lands in the picture's other segments.
    const uint64_t end = tiffOffset_ != 0 && jpeg_.app1End != 0 ? std::min<uint64_t>(size, jpeg_.app1End) : size;
    return WriteBackMap::Walk(read, tiffOffset_, end, map);
}

// Takes an absolute file position, with tiffOffset_ already added. A range ending exactly at the
// file's size passes.
VqStatus SdkImageBase::CheckInsideFile(uint64_t at, uint32_t length) {
    if (!camera_) return VQ_ERR_BAD_HANDLE;
    uint32_t size = fileSize_;
    if (size == 0) {
        uint16_t date = 0, time = 0;
        if (VqStatus status = camera_->GetEntryFacts(imageIndex_, &size, &date, &time)) return status;
    }
    if (at + length > size || at > uint64_t(INT32_MAX)) return VQ_ERR_READ_PAST_BUFFER;
    return 0;
}

// Answers 0 when the size cannot be found out, so a caller must read 0 as unknown. The lookup's
// own status is dropped.
uint64_t SdkImageBase::KnownFileSize() {
    uint32_t size = fileSize_;
    uint16_t date = 0, time = 0;
    if (size == 0 && (!camera_ || camera_->GetEntryFacts(imageIndex_, &size, &date, &time) != 0)) return 0;
    return size;
}

VqStatus SdkImageBase::WriteInsideFile(uint64_t offset, const void* bytes, uint32_t length) {
    const uint64_t at = offset + tiffOffset_;
    if (VqStatus status = CheckInsideFile(at, length)) return status;
    // The narrowing cast keeps the value, because CheckInsideFile has refused positions above
    // INT32_MAX.
    return StoredSettingsRecord::WriteWithRetry(camera_, imageIndex_, bytes, length, uint32_t(at));
}

// Bytes not set below stay zero, so equal settings give equal blocks and SaveProcessParameters can
// compare them with memcmp.
void SdkImageBase::BuildStoredBlock(uint8_t (&block)[kStoredBlockBytes]) const {
    std::memset(block, 0, sizeof block);
    const lumora::ByteOrder order = bigEndian_ != 0 ? lumora::ByteOrder::Big : lumora::ByteOrder::Little;
    // Two four-bit fields share the byte, each capped at 15 so neither spills into the other:
    // output type 2 with balance type 4 gives 0x24.
    block[1] = uint8_t(std::min<uint32_t>(info_.outputType, 15) << 4 | std::min<uint32_t>(whiteBalanceType_, 15));
    for (int i = 0; i < 3; ++i) lumora::PutU16(block + 2 + 2 * i, order, whiteBalance_[i]);
    lumora::PutU16(block + 8, order, uint16_t(int32_t(Rotation())));
    const int16_t window[4] = {outputWindow_.x, outputWindow_.y, outputWindow_.width, outputWindow_.height};
    for (int i = 0; i < 4; ++i) lumora::PutU16(block + 10 + 2 * i, order, uint16_t(window[i]));
    block[18] = uint8_t(lookIndex_);
    // Byte 0 is the sum of all the later bytes modulo 256, so it has to be computed after they are
    // filled in.
    uint32_t sum = 0;
    for (uint32_t i = 1; i < kStoredBlockBytes; ++i) sum += block[i];
    block[0] = uint8_t(sum);
}

// The block and the resolution are two separate edits. A failed block write returns before the
// resolution is tried, and a failed resolution write leaves a block already written in the file.
VqStatus SdkImageBase::SaveProcessParameters() {
    uint8_t block[kStoredBlockBytes];
    BuildStoredBlock(block);
    if (std::memcmp(block, storedBlock_, sizeof block) != 0) {
        if (storedBlockOffset_ == 0) return VQ_ERR_NO_SETTINGS_RECORD;
        if (uint64_t(storedBlockOffset_) + kStoredBlockBytes > kPatchableHeadBytes) return VQ_ERR_BAD_FILE;
        FileEdit edit;
        if (VqStatus status = BeginEdit(edit)) return status;
        edit.Put(uint64_t(tiffOffset_) + storedBlockOffset_, block, kStoredBlockBytes, kStoredBlockTags);
        if (VqStatus status = ApplyEdit(edit)) return status;
        // Updated only after the write succeeded; otherwise the next save would find no difference
        // and skip the block.
        std::memcpy(storedBlock_, block, sizeof block);
    }
    return SaveResolution();
}

// Length 0 succeeds at once and leaves the record untouched. A shorter text is placed at the end
// of the field: 20 bytes in a 64-byte field at offset 500 start at 544.
VqStatus SdkImageBase::SetDescription(ImageInfoRecord* record, uint32_t length, const char* text) {
    if (length == 0) return 0;
    if (!text) return VQ_ERR_BAD_HANDLE;
    if (length > descriptionFieldLength_) return VQ_ERR_DESCRIPTION_TOO_LONG;
    // Only a field of its own (not inline in its entry) inside the head can be
    // rewritten.
    if (descriptionFieldLength_ <= 4 || descriptionFieldOffset_ == 0) return VQ_ERR_TAG_NOT_FOUND;
    if (uint64_t(descriptionFieldOffset_) + descriptionFieldLength_ > kPatchableHeadBytes) return VQ_ERR_BAD_FILE;
    // The text ends where the field ends; the field's earlier bytes stay.
    const uint32_t at = descriptionFieldOffset_ + (descriptionFieldLength_ - length);
    FileEdit edit;
    if (VqStatus status = BeginEdit(edit)) return status;
    // Exactly length bytes are written and no terminator is added; a caller who wants one in the
    // file counts it in length.
    edit.Put(uint64_t(tiffOffset_) + at, reinterpret_cast<const uint8_t*>(text), length, kDescriptionTags);
    if (VqStatus status = ApplyEdit(edit)) return status;
    // The whole field is read back because its earlier bytes may still hold older text. If this
    // read fails the call still answers 0, and the previous description stays in memory.
    std::string field(descriptionFieldLength_, '\0');
    if (camera_ && camera_->ReadImageBytes(imageIndex_, descriptionFieldLength_, field.data(), 0,
                                           int32_t(descriptionFieldOffset_ + tiffOffset_), 0) == 0) {
        description_ = std::move(field);
        // The pointer has to be renewed after the move, since the old text's storage may be gone.
        info_.description = description_.data();
        info_.descriptionLength = descriptionFieldLength_;
    }
    if (record) {
        record->descriptionLength = info_.descriptionLength;
        record->description = info_.description;
        record->modelLength = info_.modelLength;
        record->model = info_.model;
        record->model2Length = info_.model2Length;
        record->model2 = info_.model2;
        record->processingDataLength = info_.processingDataLength;
        record->processingData = info_.processingData;
        record->softwareLength = info_.softwareLength;
        record->software = info_.software;
    }
    return 0;
}

void SdkImageBase::LoadResolution(const ResolutionRecord& r) {
    resolutionPositions_ = r;
    // Only denominators 100 and 1000 are accepted; another one leaves precision 0, which selects
    // the default of 300 per inch below.
    int32_t precision = r.xDenominator == 100 ? 1 : r.xDenominator == 1000 ? 2 : 0;
    // Without a unit field the Y denominator tells the unit, matching SaveResolution, which writes
    // 1 for inches and 2 for centimetres.
    int32_t unit = r.unitPresent ? int32_t(r.unit) - 1 : int32_t(r.yDenominator);
    if (unit < kUnitInch || unit > kUnitCentimetre) {
        precision = 0;
        unit = kUnitInch;
    }
    int64_t value = 0;
    // Rounds to the nearest whole number: 11811/100 becomes 118.
    if (r.xDenominator != 0) value = int64_t(double(r.xNumerator) / double(r.xDenominator) + 0.5);
    const int64_t limit = unit == kUnitCentimetre ? kMaxPerCentimetre : kMaxPerInch;
    if (r.xDenominator == 0 || value < 1 || value > limit) precision = 0;
    storedResolution_ =
        precision == 0 ? ResolutionValue{300, kUnitInch, 0} : ResolutionValue{int32_t(value), unit, precision};
    resolution_ = storedResolution_;
    resolutionDirty_ = false;
}

VqStatus SdkImageBase::SetResolution(uint32_t value, int32_t unit, uint32_t) {
    if (unit < kUnitInch || unit > kUnitCentimetre) return VQ_ERR_BAD_RESOLUTION_UNIT;
    // Only the low 16 bits count, so 65536 turns into 0 and is refused.
    value &= 0xFFFF;
    if (value == 0 || value > (unit == kUnitCentimetre ? kMaxPerCentimetre : kMaxPerInch)) return VQ_ERR_BAD_RESOLUTION;
    resolution_ = {int32_t(value), unit, 2};
    // Precision is compared too: 300 per inch read with denominator 100 still counts as a change
    // and is rewritten with 1000.
    if (!(storedResolution_.value == int32_t(value) && storedResolution_.unit == unit &&
          storedResolution_.precision == 2))
        resolutionDirty_ = true;
    return 0;
}

VqStatus SdkImageBase::SaveResolution() {
    if (!resolutionDirty_) return 0;
    const ResolutionRecord& p = resolutionPositions_;
    const lumora::ByteOrder order = bigEndian_ != 0 ? lumora::ByteOrder::Big : lumora::ByteOrder::Little;
    VqStatus status = 0;
    // Without the fields in the file there is nowhere to put the values.
    if (p.xOffset == 0 || p.yOffset == 0) status = VQ_ERR_RESOLUTION_NOT_SAVED;
    uint8_t x[8], y[8], unit[2];
    const uint32_t v = uint32_t(resolution_.value);
    // For 118 per centimetre X becomes 118000/1000, Y becomes 236/2 and the unit 3. The largest
    // product, 10000 * 1000, fits 32 bits.
    lumora::PutU32(x, order, v * 1000);
    lumora::PutU32(x + 4, order, 1000);
    lumora::PutU32(y, order, resolution_.unit == kUnitCentimetre ? 2 * v : v);
    lumora::PutU32(y + 4, order, resolution_.unit == kUnitCentimetre ? 2 : 1);
    lumora::PutU16(unit, order, uint16_t(resolution_.unit + 1));
    // Every position is checked before the first byte is written.
    FileEdit edit;
    if (!status) status = BeginEdit(edit);
    auto inside = [&](uint64_t at, uint32_t n) { return at + tiffOffset_ + n <= edit.size; };
    if (!status && (!inside(p.xOffset, 8) || !inside(p.yOffset, 8) || (p.unitPosition && !inside(p.unitPosition, 2))))
        status = VQ_ERR_READ_PAST_BUFFER;
    if (!status) {
        edit.Put(uint64_t(tiffOffset_) + p.xOffset, x, 8, kResolutionTags);
        edit.Put(uint64_t(tiffOffset_) + p.yOffset, y, 8, kResolutionTags);
        // A position of 0 means there is no unit field; the Y denominator still carries the unit
        // then.
        if (p.unitPosition) edit.Put(uint64_t(tiffOffset_) + p.unitPosition, unit, 2, kResolutionTags);
        status = ApplyEdit(edit);
    }
    // The unsaved value is given up, so memory again shows the resolution last loaded or saved.
    if (status) {
        resolution_ = storedResolution_;
        return status;
    }
    storedResolution_ = resolution_;
    resolutionDirty_ = false;
    return 0;
}

} // namespace lumora::vq
