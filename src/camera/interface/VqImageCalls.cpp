// The exported image calls: checks, one image operation, record refresh.
#include <cstring>
#include <memory>
#include <new>

#include "DriverState.h"
#include "ImageHandleMap.h"
#include "JpegConverter.h"
#include "SdkFile.h"
#include "SdkImage.h"
#include "VqCall.h"
#include "VqImage.h"

using lumora::vq::Driver;
using lumora::vq::SdkImage;
using lumora::vq::VqCall;

namespace {

// The plain image call.
template <class Op> uint32_t Pattern(ImageInfoRecord* record, Op&& op) {
    return VqCall::Guarded([&] { return VqCall::ImageCall(record, op); });
}

// The operation's own status is ignored; the record is refreshed whatever it said.
template <class Op> uint32_t RefreshAlways(ImageInfoRecord* record, Op&& op) {
    // Spelled out because ImageCall returns a failing operation's status before it refreshes. Here
    // the caller sees only lookup, validity or geometry failures, so a getter or setter that
    // refuses goes unreported.
    return VqCall::Guarded([&]() -> uint32_t {
        SdkImage* image = nullptr;
        if (uint32_t s = VqCall::FindImage(Driver().images.get(), record, image)) return s;
        if (!image->IsValid()) return VQ_ERR_IMAGE_NOT_VALID;
        (void)op(*image);
        return VqCall::RefreshRecord(*image, record);
    });
}

} // namespace

extern "C" {

// Once the handle is found the answer is 0, even for an image that is not valid or a directory
// that was refused. The record is refreshed only when the directory was set, so an unchanged
// record is the caller's only sign of a refusal.
uint32_t VqSetProcessingDirectory(ImageInfoRecord* record, VqPathRecord path) {
    return VqCall::Guarded([&]() -> uint32_t {
        SdkImage* image = nullptr;
        if (uint32_t s = VqCall::FindImage(Driver().images.get(), record, image)) return s;
        if (!image->IsValid()) return 0;
        if (image->SetProcessingDirectory(path) == 0) (void)VqCall::RefreshRecord(*image, record);
        return 0;
    });
}

uint32_t VqGetProcessingDirectory(ImageInfoRecord* record, char* out) {
    return VqCall::Guarded([&]() -> uint32_t {
        SdkImage* image = nullptr;
        if (uint32_t s = VqCall::FindImage(Driver().images.get(), record, image)) return s;
        // The null buffer check falls between lookup and validity, which is why this call does not
        // use the shared helpers. The getter's own status is dropped, and the answer is that of
        // the refresh.
        if (!out) return VQ_ERR_NULL_OUTPUT;
        if (!image->IsValid()) return VQ_ERR_IMAGE_NOT_VALID;
        (void)image->GetProcessingDirectory(out);
        return VqCall::RefreshRecord(*image, record);
    });
}

uint32_t VqGetThumbnail(ImageInfoRecord* record, void* destination) {
    return Pattern(record, [&](SdkImage& i) { return i.GetThumbnail(destination); });
}

uint32_t VqGetImage(ImageInfoRecord* record, ImageBufferRecord* buffer, ProgressRecord* progress) {
    return Pattern(record, [&](SdkImage& i) { return i.GetImage(buffer, progress); });
}

uint32_t VqLoadCache(ImageInfoRecord* record, void* buffer, int32_t steps, int32_t* done) {
    return Pattern(record, [&](SdkImage& i) { return i.LoadCache(buffer, steps, done); });
}

uint32_t VqDecompressCache(ImageInfoRecord* record, void* scratch) {
    return Pattern(record, [&](SdkImage& i) { return i.DecompressCache(scratch); });
}

uint32_t VqCleanupCache(ImageInfoRecord* record) {
    return RefreshAlways(record, [&](SdkImage& i) { return i.CleanupCache(); });
}

uint32_t VqSaveProcessParameters(ImageInfoRecord* record) {
    // Answers a null record with VQ_ERR_BAD_HANDLE; left to Pattern it would be
    // VQ_ERR_NULL_IMAGE_RECORD.
    if (!record) return VQ_ERR_BAD_HANDLE;
    return Pattern(record, [&](SdkImage& i) { return i.SaveProcessParameters(); });
}

uint32_t VqGetSoundInfo(ImageInfoRecord* record, int32_t index, SoundInfoRecord* out) {
    return Pattern(record, [&](SdkImage& i) { return i.GetSoundInfo(index, out); });
}

uint32_t VqGetSound(ImageInfoRecord* record, SoundInfoRecord* info, void* buffer) {
    return VqCall::Guarded([&]() -> uint32_t {
        SdkImage* image = nullptr;
        if (uint32_t s = VqCall::FindImage(Driver().images.get(), record, image)) return s;
        // An image that is not valid is no error here: reading the sound is skipped, and the
        // record is still refreshed. With a valid image a failed read ends the call and leaves the
        // record unrefreshed.
        if (image->IsValid()) {
            if (uint32_t s = image->GetSound(info, buffer)) return s;
        }
        return VqCall::RefreshRecord(*image, record);
    });
}

uint32_t VqSetImageType(ImageInfoRecord* record, uint32_t type) {
    // Using the record inside the operation is sound because the lookup has already refused a null
    // one. The image is told of the type change only after it has accepted the type, so a refused
    // type leaves the colour space alone.
    return Pattern(record, [&](SdkImage& i) -> uint32_t {
        if (uint32_t s = i.SetImageType(type, 0)) return s;
        i.OnImageTypeChanged(type, &record->colourSpace, nullptr);
        return 0;
    });
}

// Goes through RefreshAlways, so a failure to read the type does not reach the caller, unlike a
// failure in VqSetImageType.
uint32_t VqGetImageType(ImageInfoRecord* record, uint32_t* out) {
    return RefreshAlways(record, [&](SdkImage& i) { return i.GetImageType(out); });
}

uint32_t VqSetRotateType(ImageInfoRecord* record, float degrees) {
    return Pattern(record, [&](SdkImage& i) { return i.SetRotation(degrees); });
}

uint32_t VqGetRotateType(ImageInfoRecord* record, float* out) {
    return RefreshAlways(record, [&](SdkImage& i) { return i.GetRotation(out); });
}

uint32_t VqSetWhiteBalance(ImageInfoRecord* record, uint32_t type, const uint16_t* triple) {
    return Pattern(record, [&](SdkImage& i) { return i.SetWhiteBalance(type, triple); });
}

uint32_t VqGetWhiteBalance(ImageInfoRecord* record, uint32_t* type, uint16_t* triple) {
    return Pattern(record, [&](SdkImage& i) { return i.GetWhiteBalance(type, triple); });
}

// The caller's rectangle is only read: the image works on a copy.
uint32_t VqCalculateWhiteBalance(ImageInfoRecord* record, const SdkRect* area, uint16_t* out) {
    // Has to come before the operation, which dereferences the rectangle. The test on the record
    // lets a null record fall through to the lookup and get VQ_ERR_NULL_IMAGE_RECORD, even when
    // both pointers are null.
    if (record && !area) return VQ_ERR_NULL_OUTPUT;
    return Pattern(record, [&](SdkImage& i) -> uint32_t {
        SdkRect copy = *area;
        // The caller's rectangle is in output coordinates and the calculation wants sensor
        // coordinates. The conversion works in place, on the copy, and a rectangle it refuses ends
        // the call before anything is calculated.
        if (uint32_t s = i.OutputRectToSensor(&copy)) return s;
        return i.CalculateWhiteBalance(&copy, out);
    });
}

uint32_t VqSetOutputWindow(ImageInfoRecord* record, const SdkRect* window) {
    if (record && !window) return VQ_ERR_NULL_OUTPUT;
    return Pattern(record, [&](SdkImage& i) -> uint32_t {
        // Converts a copy from output to sensor coordinates, so the caller's window stays as given
        // and the image stores the sensor form. VqGetOutputWindow converts back the other way.
        SdkRect copy = *window;
        if (uint32_t s = i.OutputRectToSensor(&copy)) return s;
        return i.SetOutputWindow(&copy);
    });
}

uint32_t VqGetOutputWindow(ImageInfoRecord* record, SdkRect* out) {
    if (record && !out) return VQ_ERR_NULL_OUTPUT;
    return Pattern(record, [&](SdkImage& i) -> uint32_t {
        (void)i.GetOutputWindow(out);
        // The caller's rectangle first receives the window in sensor coordinates and is then
        // converted in place. If the conversion fails, its status is returned and the rectangle
        // has already been written to.
        return i.SensorRectToOutput(out);
    });
}

uint32_t VqSetSubSample(ImageInfoRecord* record, int16_t factor) {
    return Pattern(record, [&](SdkImage& i) { return i.SetSubSample(factor); });
}

uint32_t VqGetSubSample(ImageInfoRecord* record, int16_t* out) {
    return RefreshAlways(record, [&](SdkImage& i) { return i.GetSubSample(out); });
}

// A setter that uses RefreshAlways: a refused pad value is not reported, and the answer is the
// geometry status.
uint32_t VqSetImagePadBytes(ImageInfoRecord* record, uint8_t pad) {
    return RefreshAlways(record, [&](SdkImage& i) { return i.SetPadBytes(pad); });
}

uint32_t VqGetImagePadBytes(ImageInfoRecord* record, uint8_t* out) {
    return RefreshAlways(record, [&](SdkImage& i) { return i.GetPadBytes(out); });
}

// Has no refresh after the operation: the record itself is passed to SetDescription, whose status
// is the answer. A null text is refused after the handle is found but before validity is checked.
// The length is passed on without being compared with the text.
uint32_t VqSetImageDescription(ImageInfoRecord* record, uint32_t length, const char* text) {
    return VqCall::Guarded([&]() -> uint32_t {
        SdkImage* image = nullptr;
        if (uint32_t s = VqCall::FindImage(Driver().images.get(), record, image)) return s;
        if (!text) return VQ_ERR_BAD_HANDLE;
        if (!image->IsValid()) return VQ_ERR_IMAGE_NOT_VALID;
        return image->SetDescription(record, length, text);
    });
}

uint32_t VqGetHidden(ImageInfoRecord* record, uint32_t id, void* out) {
    if (!out) return VQ_ERR_BAD_HANDLE;
    // The copy retry counter belongs to no image.
    if (id == 13) {
        // Answered before the record is looked at, so this id works with a null record or an
        // unknown handle. The value is copied bytewise because the untyped pointer promises no
        // alignment; the caller must provide four bytes.
        const uint32_t retries = SdkTakeCopyRetryCount();
        std::memcpy(out, &retries, sizeof retries);
        return 0;
    }
    return Pattern(record, [&](SdkImage& i) { return i.GetHidden(id, out); });
}

uint32_t VqSetHidden(ImageInfoRecord* record, uint32_t id, void* value) {
    if (!value) return VQ_ERR_BAD_HANDLE;
    return Pattern(record, [&](SdkImage& i) { return i.SetHidden(id, value); });
}

// Keeps its own order and statuses: handle 0 and an unknown handle both give
// VQ_ERR_NO_IMAGE_HANDLE, while a null record, output or table gives VQ_ERR_BAD_HANDLE. Validity
// is not asked here, so the image itself must cope with that case. The record is refreshed only
// after success.
uint32_t VqGetExtension(ImageInfoRecord* record, uint32_t id, void* out) {
    return VqCall::Guarded([&]() -> uint32_t {
        if (!record) return VQ_ERR_BAD_HANDLE;
        if (record->handle == 0) return VQ_ERR_NO_IMAGE_HANDLE;
        if (!out) return VQ_ERR_BAD_HANDLE;
        if (!Driver().images) return VQ_ERR_BAD_HANDLE;
        SdkImage* image = Driver().images->Find(record->handle);
        if (!image) return VQ_ERR_NO_IMAGE_HANDLE;
        if (uint32_t s = image->GetExtension(id, out)) return s;
        return VqCall::RefreshRecord(*image, record);
    });
}

uint32_t VqSetExtension(ImageInfoRecord* record, uint32_t id, void* data, uint32_t w1, uint32_t w2, uint32_t w3,
                        uint32_t w4) {
    // Replaces Pattern's status for a null record with VQ_ERR_BAD_HANDLE, as
    // VqSaveProcessParameters does.
    if (!record) return VQ_ERR_BAD_HANDLE;
    return Pattern(record, [&](SdkImage& i) { return i.SetExtension(id, data, w1, w2, w3, w4); });
}

uint32_t VqWriteWhiteBalanceFile(ImageInfoRecord* record, const VqPathRecord* path, void* data) {
    return VqCall::Guarded([&]() -> uint32_t {
        // Requires the settings and both tables, although only the image table is used below; with
        // that known, the table can be dereferenced without another check.
        if (VqCall::OpenCallCheck()) return VQ_ERR_BAD_HANDLE;
        if (!record || !path) return VQ_ERR_BAD_HANDLE;
        if (record->handle <= 0) return VQ_ERR_NO_IMAGE_HANDLE;
        SdkImage* image = Driver().images->Find(record->handle);
        if (!image) return VQ_ERR_NO_IMAGE_HANDLE;
        // The colour flag is taken from the caller's record, so it is as current as that record's
        // last refresh. The record is not refreshed by this call.
        if (record->isColour == 0) return VQ_ERR_WB_FILE_NOT_ALLOWED;
        return image->WriteWhiteBalanceFile(*path, data);
    });
}

// The handle is only compared with 0 here; the record goes to the converter without a table
// lookup, so an unknown handle is not caught at this level. A null progress record is passed on,
// while path, buffer and options are required.
uint32_t VqConvertToJPEG(ImageInfoRecord* record, const VqPathRecord* path, ImageBufferRecord* buffer,
                         ProgressRecord* progress, const JpegOptionsRecord* options) {
    return VqCall::Guarded([&]() -> uint32_t {
        if (!record) return VQ_ERR_NULL_IMAGE_RECORD;
        if (!path || !buffer) return VQ_ERR_BAD_HANDLE;
        if (record->handle == 0) return VQ_ERR_NO_IMAGE_HANDLE;
        if (!options) return VQ_ERR_BAD_HANDLE;
        // The converter lives for this one call and is freed on return or when something throws.
        // The nothrow form covers only its own allocation, answered below with VQ_ERR_BAD_HANDLE;
        // an exception from its constructor or from Run becomes VQ_ERR_NO_MEMORY in the guard.
        std::unique_ptr<lumora::vq::JpegConverter> converter(
            new (std::nothrow) lumora::vq::JpegConverter(record, path, buffer, progress, options));
        if (!converter) return VQ_ERR_BAD_HANDLE;
        return converter->Run();
    });
}

} // extern "C"
