// Image operations, camera values and the extension calls.
#include "RawImage.h"

#include <algorithm>
#include <cstring>

#include "ByteView.h"
#include "RawEngine.h"
#include "RawTag.h"
#include "SdkRenderer.h"

namespace lumora::vq {

namespace {

// Serves property and extension calls by numeric id, and rewrites two fields of the image file in
// place. GetExtension sends the low ids to GetCameraValue and answers or forwards the listed
// others, while SetExtension hands work to the setters for balance, look, exposure and camera
// setting. File changes go through BeginEdit, Put and ApplyEdit, and the values in memory follow
// only once the edit has succeeded, so both stay in step.
constexpr uint32_t kColourFlags = 0x1BF8u;

} // namespace

VqStatus RawImage::SetColourFlags() {
    // A monochrome file never reports itself as colour.
    info_.flags = info_.isColour ? kColourFlags : (kColourFlags & ~uint32_t(VQ_IMAGE_COLOUR));
    return 0;
}

// Both direct white balance calls refuse and leave their arguments untouched; the balance mode is
// set and read through VQ_EXT_WHITE_BALANCE instead.
VqStatus RawImage::SetWhiteBalance(uint32_t, const uint16_t*) { return VQ_ERR_NOT_FOR_THIS_KIND; }
VqStatus RawImage::GetWhiteBalance(uint32_t*, uint16_t*) { return VQ_ERR_NOT_FOR_THIS_KIND; }

VqStatus RawImage::WriteWhiteBalanceFile(VqPathRecord, void*) {
    // The refusal is also kept in info_, so the recorded status agrees with the returned one.
    info_.whiteBalanceFileStatus = int32_t(VQ_ERR_WB_FILE_UNSUPPORTED_RAW);
    return VQ_ERR_WB_FILE_UNSUPPORTED_RAW;
}

VqStatus RawImage::LoadCache(void* buffer, int32_t steps, int32_t* done) {
    if (!renderer_) return VQ_ERR_PROCESS_NO_MEMORY;
    // A negative step count becomes 0, since the cast to unsigned would turn -1 into 4294967295.
    return renderer_->LoadCache(static_cast<uint8_t*>(buffer), uint32_t(steps < 0 ? 0 : steps), done, 2);
}

// The base class is asked first, and only an id it does not answer is looked up here. No buffer
// size is passed, so the caller must provide room for the whole entry.
VqStatus RawImage::GetHidden(uint32_t id, void* out) {
    if (SdkImageBase::GetHidden(id, out) == 0) return 0;
    if (id >= 20) return VQ_ERR_UNKNOWN_PROPERTY;
    if (!out) return VQ_ERR_BAD_HANDLE;
    if (id <= 9 || id == 18) {
        const HiddenEntry& e = hidden_[id];
        // An entry without storage still reports success and leaves the caller's buffer as it was.
        if (e.value && e.size) std::memcpy(out, e.value, e.size);
        return 0;
    }
    if (id == 15) {
        std::memcpy(out, &badColumnWord_, sizeof badColumnWord_);
        return 0;
    }
    return VQ_ERR_UNKNOWN_PROPERTY;
}

VqStatus RawImage::SetHidden(uint32_t id, void* value) {
    if (SdkImageBase::SetHidden(id, value) == 0) return 0;
    if (id >= 20) return VQ_ERR_UNKNOWN_PROPERTY;
    // These three ids can be written; the remaining ids below 20 are answered as read-only, even
    // those GetHidden does not know.
    if (id == 9 || id == 18 || id == 15) {
        if (!value) return VQ_ERR_BAD_HANDLE;
        if (id == 15)
            std::memcpy(&badColumnWord_, value, sizeof badColumnWord_);
        else
            std::memcpy(hidden_[id].value, value, hidden_[id].size);
        return 0;
    }
    return VQ_ERR_PROPERTY_READ_ONLY;
}

namespace {

// A camera value is copied to the caller whether or not the file had it; an
// absent one is answered as such.
template <typename T> VqStatus AnswerValue(void* out, T value, bool absent) {
    if (!out) return VQ_ERR_BAD_HANDLE;
    // T decides how many bytes reach the caller, so changing the type in a case below changes what
    // the caller's buffer must hold.
    std::memcpy(out, &value, sizeof value);
    return absent ? VQ_ERR_VALUE_ABSENT : 0;
}

} // namespace

VqStatus RawImage::GetCameraValue(uint32_t id, void* out) {
    const CameraValues& v = cameraValues_;
    // The 16-bit fields hold the absent marker cut to 16 bits, so it is narrowed the same way
    // before comparing.
    auto absent16 = [](int16_t x) { return x == int16_t(kRawAbsent); };
    auto absentF = [](float x) { return x == kRawAbsentFloat; };
    switch (id) {
    // Limited to 0 to 4 and never reported absent: a stored 7 is answered as 4.
    case 0: return AnswerValue<int32_t>(out, std::clamp(v.cameraPreset, 0, 4), false);
    case 1: return AnswerValue<int32_t>(out, 2, false);
    case 3: return AnswerValue<int32_t>(out, v.cameraSettingWord, v.cameraSettingWord == kRawAbsent);
    case 4: return AnswerValue<float>(out, v.exposureIndex, absentF(v.exposureIndex));
    case 5: return AnswerValue<float>(out, v.fNumber, absentF(v.fNumber));
    case 6: {
        if (!out) return VQ_ERR_BAD_HANDLE;
        // An absent time is still copied out, with its second word forced to 1. The change goes to
        // the stored values, and v sees it because it refers to them.
        if (v.exposureTime[0] == kRawAbsent) cameraValues_.exposureTime[1] = 1;
        std::memcpy(out, cameraValues_.exposureTime, sizeof cameraValues_.exposureTime);
        return v.exposureTime[0] == kRawAbsent ? VQ_ERR_VALUE_ABSENT : 0;
    }
    case 7: return AnswerValue<float>(out, v.exposureBias, absentF(v.exposureBias));
    // Tested as a 16-bit value but copied out as 32 bits, unlike flash below, which fills two
    // bytes.
    case 8: return AnswerValue<int32_t>(out, v.meteringMode, absent16(v.meteringMode));
    case 9: return AnswerValue<int16_t>(out, v.flash, absent16(v.flash));
    case 10: return AnswerValue<int16_t>(out, v.cameraSettingA, absent16(v.cameraSettingA));
    case 11: return AnswerValue<float>(out, v.cameraSettingRatio, absentF(v.cameraSettingRatio));
    case 12: return AnswerValue<int16_t>(out, v.cameraSettingB, absent16(v.cameraSettingB));
    case 13: return AnswerValue<int16_t>(out, v.cameraSettingC, absent16(v.cameraSettingC));
    case 14: return AnswerValue<float>(out, v.subjectDistance, absentF(v.subjectDistance));
    case 15: return AnswerValue<int16_t>(out, v.exposureProgram, absent16(v.exposureProgram));
    case 16: return AnswerValue<float>(out, v.focalLength, absentF(v.focalLength));
    case 17:
        // The length of what extension 18 copies: the data kept, at most
        // kMaxSettingsData bytes, whatever count the entry claims.
        return AnswerValue<int32_t>(out, int32_t(settingsData_.size()), v.settingsData.offset == uint32_t(kRawAbsent));
    case 18: {
        // The caller's value holds the address of its buffer.
        if (!out) return VQ_ERR_BAD_HANDLE;
        void* buffer = nullptr;
        std::memcpy(&buffer, out, sizeof buffer);
        if (!buffer) return VQ_ERR_BAD_HANDLE;
        // Extension 17 judges absence by the entry's offset, this one by the bytes kept. An entry
        // that is present but has no data gives length 0 there and VQ_ERR_VALUE_ABSENT here.
        if (settingsData_.empty()) return VQ_ERR_VALUE_ABSENT;
        std::memcpy(buffer, settingsData_.data(), settingsData_.size());
        return 0;
    }
    default: return VQ_ERR_UNKNOWN_EXTENSION;
    }
}

VqStatus RawImage::CalculateWhiteBalance(const SdkRect* area, uint16_t* out) {
    if (!area || !out) return VQ_ERR_NULL_OUTPUT;
    if (!renderer_) return VQ_ERR_NOT_SUPPORTED;
    lumora::SensorGeometry g;
    // The geometry is kept as raw bytes, so it is copied into a real structure before use;
    // savedGeometry_ must hold at least sizeof g bytes.
    std::memcpy(&g, savedGeometry_, sizeof g);
    return renderer_->SampleWhiteBalance(area, out, int32_t(hiddenWord9_), &g);
}

// Writes the text to the file first, then updates the copy in memory and the caller's record. A
// null text is refused even when the length is 0.
VqStatus RawImage::SetDescription(ImageInfoRecord* record, uint32_t length, const char* text) {
    if (length > kDescriptionBytes) return VQ_ERR_DESCRIPTION_TOO_LONG;
    if (!text) return VQ_ERR_BAD_HANDLE;
    // Text equal to what the caller's record already shows needs no edit, so the file is left
    // alone.
    if (record && length == record->descriptionLength &&
        (length == 0 || (record->description && std::memcmp(record->description, text, length) == 0)))
        return 0;
    // The field is rewritten in place: a file whose field is shorter than the
    // usual 512 bytes takes no more than it has, so nothing after it is touched.
    const uint32_t field = std::min(descriptionField_, kDescriptionBytes);
    VqStatus status = 0;
    // A zero offset means there is no field to write to, and it gets the same answer as text that
    // does not fit. With a field of 64 bytes, a text of 100 passes the first check and fails here.
    if (length > field || descriptionOffset_ == 0) {
        status = VQ_ERR_DESCRIPTION_TOO_LONG;
    } else {
        // The whole field is written, padded with zeros, so no tail of a longer earlier text
        // remains. A text that fills the field has no terminating zero within it.
        std::string buffer(field, '\0');
        std::memcpy(buffer.data(), text, length);
        FileEdit edit;
        status = BeginEdit(edit);
        if (status == 0) {
            edit.Put(descriptionOffset_, reinterpret_cast<const uint8_t*>(buffer.data()), field,
                     {uint16_t(RawTag::ImageDescription)});
            status = ApplyEdit(edit);
        }
        if (status == 0) {
            description_ = std::move(buffer);
            // Moving the buffer in may change the string's address, so info_ must be pointed at it
            // again. The length recorded is that of the field, not of the text.
            info_.description = description_.data();
            info_.descriptionLength = field;
        }
    }
    // The record is refreshed from info_ even when the edit failed for another reason. It receives
    // pointers rather than copies, so its description can go stale after the next successful
    // SetDescription.
    if (status != VQ_ERR_DESCRIPTION_TOO_LONG && record) {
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
        record->settingsDataLength = info_.settingsDataLength;
        record->settingsData = info_.settingsData;
        record->extraDataLength = info_.extraDataLength;
        record->extraData = info_.extraData;
        record->cameraTextLength = info_.cameraTextLength;
        record->cameraText = info_.cameraText;
    }
    return status;
}

VqStatus RawImage::SetCameraSetting3(uint32_t value) {
    // The comparison below looks at zero against non-zero: going from 1 to 3 returns success
    // without writing, while going from 0 to 3 writes 3.
    const int32_t current = cameraValues_.cameraSettingWord;
    // A file without the setting has no place to write it to.
    if (current == kRawAbsent || cameraValues_.cameraSettingWordPosition == 0) return VQ_ERR_VALUE_ABSENT;
    // Only switching the setting on or off is written.
    if ((current == 0) == (value == 0)) return 0;
    // In the file's own byte order, where the reader will look for it.
    uint8_t bytes[4];
    lumora::PutU32(bytes, bigEndian_ ? lumora::ByteOrder::Big : lumora::ByteOrder::Little, value);
    FileEdit edit;
    VqStatus status = BeginEdit(edit);
    if (status == 0) {
        edit.Put(cameraValues_.cameraSettingWordPosition, bytes, sizeof bytes, {uint16_t(RawTag::CameraSettingWord)});
        status = ApplyEdit(edit);
    }
    // Updated only after the file, so a failed edit leaves the old value to be reported and
    // compared.
    if (status == 0) cameraValues_.cameraSettingWord = int32_t(value);
    return status;
}

VqStatus RawImage::GetExtension(uint32_t id, void* out) {
    // Low ids are dealt with before the switch, so a case added there for one of them would not be
    // reached.
    if (id <= VQ_EXT_SETTING_BLOCK) return GetCameraValue(id, out);
    switch (id) {
    case VQ_EXT_SETTINGS_TRIPLE:
        if (!out) return VQ_ERR_BAD_HANDLE;
        std::memcpy(out, settingsTriple_, sizeof settingsTriple_);
        return 0;
    case VQ_EXT_RANGE_TRIPLE_1:
    case VQ_EXT_RANGE_TRIPLE_1 + 1:
    case VQ_EXT_RANGE_TRIPLE_3:
    case VQ_EXT_RANGE_TRIPLE_3 + 1:
        if (!out) return VQ_ERR_BAD_HANDLE;
        // The row is the distance from VQ_EXT_RANGE_TRIPLE_1, so these ids must keep their spacing
        // to match the rows of rangeTriples_.
        std::memcpy(out, rangeTriples_[id - VQ_EXT_RANGE_TRIPLE_1], sizeof rangeTriples_[0]);
        return 0;
    case VQ_EXT_TRIPLE_43:
        if (!out) return VQ_ERR_BAD_HANDLE;
        std::memcpy(out, triple43_, sizeof triple43_);
        return 0;
    case VQ_EXT_PARAM_70:
        if (!out) return VQ_ERR_BAD_HANDLE;
        std::memcpy(out, &extension44_, sizeof extension44_);
        return 0;
    case VQ_EXT_WHITE_BALANCE: {
        if (!out) return VQ_ERR_BAD_HANDLE;
        // Starts zeroed, so a field GetBalanceMode does not fill reaches the caller as 0.
        VqWhiteBalanceMode s{};
        GetBalanceMode(&s, true);
        std::memcpy(out, &s, sizeof s);
        return 0;
    }
    case VQ_EXT_LOOK_SET:
        if (!out) return VQ_ERR_BAD_HANDLE;
        std::memcpy(out, &lookIndex_, sizeof lookIndex_);
        return 0;
    case VQ_EXT_PARAM_78: {
        if (!out || !renderer_) return VQ_ERR_BAD_HANDLE;
        // Read from the renderer's parameter rather than a member of the image, which is why a
        // missing renderer is refused above.
        std::memcpy(out, renderer_->Parameter(RP_CAMERA_RGB_MODE), sizeof(int32_t));
        return 0;
    }
    case VQ_EXT_EXPOSURE: {
        if (!out) return VQ_ERR_BAD_HANDLE;
        const VqExposureRecord r{float(exposure_), exposureAvailable_, 0};
        std::memcpy(out, &r, sizeof r);
        return 0;
    }
    case VQ_EXT_LOOK_COUNT: {
        if (!out) return VQ_ERR_BAD_HANDLE;
        // The file's own looks; a colour file's look counts only with its matrix.
        const int32_t count = looks_.CountLooks(true, info_.isColour != 0);
        std::memcpy(out, &count, sizeof count);
        return 0;
    }
    case VQ_EXT_BALANCE_RATIOS: {
        if (!out) return VQ_ERR_BAD_HANDLE;
        // The measured balance (tag 2125) as whole ratios; a file without a
        // usable one has no such extension.
        const uint32_t* t = balanceTriples_[5];
        // The six words form three pairs, and a zero divisor in any of them rules out the whole
        // set before the division.
        if (t[1] == 0 || t[3] == 0 || t[5] == 0) return VQ_ERR_UNKNOWN_EXTENSION;
        const uint16_t ratios[3] = {uint16_t(t[0] / t[1]), uint16_t(t[2] / t[3]), uint16_t(t[4] / t[5])};
        // Whole division drops the fraction, so 1500 / 1000 gives 1 and 500 / 1000 gives 0, which
        // is refused here. The cast to 16 bits also turns 65536 into 0. The caller's buffer is
        // untouched in these cases.
        if (ratios[0] == 0 || ratios[1] == 0 || ratios[2] == 0) return VQ_ERR_UNKNOWN_EXTENSION;
        std::memcpy(out, ratios, sizeof ratios);
        return 0;
    }
    case VQ_EXT_SHARPENING:
    case VQ_EXT_CHROMA_FILTER:
    case VQ_EXT_IPTC:
    case VQ_EXT_LOOK_NAMES:
    case VQ_EXT_RESOLUTION:
    case VQ_EXT_BALANCE_PRESET:
    case VQ_EXT_FILE_DATE:
    case VQ_EXT_SDK_VERSION: return SdkImageBase::GetExtension(id, out);
    default: return VQ_ERR_UNKNOWN_EXTENSION;
    }
}

VqStatus RawImage::SetExtension(uint32_t id, void* data, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
    // Small values travel in the pointer argument itself, not behind it; the low 32 bits are taken
    // as the first word.
    const uint32_t w0 = uint32_t(reinterpret_cast<uintptr_t>(data));
    switch (id) {
    case 3: return SetCameraSetting3(w0);
    case VQ_EXT_SETTINGS_TRIPLE:
        settingsTriple_[0] = w0;
        settingsTriple_[1] = w1;
        settingsTriple_[2] = w2;
        return 0;
    case VQ_EXT_PARAM_70: extension44_ = w0; return 0;
    case VQ_EXT_WHITE_BALANCE:
        return ApplyBalanceMode(int32_t(w0), int32_t(w1), int32_t(w2), w3, uint16_t(w4), 1, info_.outputType);
    case VQ_EXT_LOOK_SET: return SelectLook(int32_t(w0));
    case VQ_EXT_PARAM_78: return SetCameraRgbMode(int32_t(w0));
    case VQ_EXT_EXPOSURE: {
        float stops = 0;
        // The word carries the bits of a float, so they are copied rather than converted:
        // 0x3F800000 becomes 1.0 stop.
        std::memcpy(&stops, &w0, sizeof stops);
        return SetExposure(stops);
    }
    case VQ_EXT_SHARPENING:
    case VQ_EXT_CHROMA_FILTER:
    case VQ_EXT_IPTC:
    // Passes on the original pointer, as w0 would lose its upper half on a 64-bit system.
    case VQ_EXT_RESOLUTION: return SdkImageBase::SetExtension(id, data, w1, w2, w3, w4);
    default: return VQ_ERR_UNKNOWN_EXTENSION;
    }
}

} // namespace lumora::vq
