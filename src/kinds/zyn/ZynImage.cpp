// ZynImage: the object, opening and closing the file, what the first
// opening reads, and the answers about the image that come from it.
#include "ZynImage.h"

#include "CameraSettingsStrings.h"
#include "LocalTime.h"
#include "NbErrorCodes.h"
#include "YlmErrp.h"
#include "ZynImageLocks.h"
#include "ZynVqIds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace NimbalCore {

namespace {

// The camera interface's answer for a file another program holds.
constexpr uint32_t kFileInUse = 32;
// Model ids that open only when forced, as the oldest family does.
constexpr int32_t kForcedModelA = 12;
constexpr int32_t kForcedModelB = 15;
// The widest native image that offers no quarter-size rendering.
constexpr int32_t kQuarterSizeMinimumWidth = 2800;
// Where the annotation's search for its leading zero ends, before the
// field's end.
constexpr int32_t kAnnotationSearchMargin = 5;

std::string TextOf(const char* text, size_t length) {
    if (!text) return std::string();
    return std::string(text, strnlen(text, length));
}

} // namespace

// The section --------------------------------------------------------------------

ZynImage::VqSection::VqSection(ZynImage& image)
    : lock_(image.vqLock_), quiet_(), cachePin_(&image.rawCache_), image_(image) {
    if (image.sectionDepth_++ == 0) image.sectionThread_ = std::this_thread::get_id();
    ZynImageLocks::EnterCalls();
    // The pool may have purged the cache while it was not pinned: the
    // interface must not read it again.
    if (image.cacheHandedOver_ && !image.rawCache_.IsAllocated()) {
        VqCleanupCache(&image.info_);
        image.cacheHandedOver_ = false;
    }
}

ZynImage::VqSection::~VqSection() {
    ZynImageLocks::LeaveCalls();
    if (--image_.sectionDepth_ == 0) image_.sectionThread_ = std::thread::id();
}

// The object -----------------------------------------------------------------------

ZynImage::ZynImage(const FilePathSpec& path) : Image(path) {
    fileType_ = 0;
    sourceBitDepth_ = 16;
    const int32_t presets[4][3] = {{0, 10, 3}, {5, 10, 3}, {10, 10, 3}, {15, 10, 5}};
    std::memcpy(sharpenPresets_, presets, sizeof presets);
    // The sharpen library gets source rectangles on even coordinates.
    evenAlignedSharpening_ = true;
    iptcChanged_ = false;
    cameraMake_ = "Orvex";
}

ZynImage::~ZynImage() {
    try {
        if (open_ || info_.handle != 0) ZynImage::Close();
        FreeCachedData();
    } catch (...) {
        // Nothing more to give back.
    }
}

// Opening and closing -----------------------------------------------------------

int ZynImage::Open(bool force) {
    if (IsOpenDisabled()) YLM_THROW("ZynImage::Open", NbErrImageOpenFailed);
    {
        StCriticalSectionLock guard(vqLock_);
        // An image that is open already keeps its handle: a second one would
        // hold the file for good.
        if (info_.handle != 0 && open_) {
            Touch();
            return 0;
        }
        StBlockOMemoryPoolExceptionDisabler quiet;
        ZynImageLocks::TableChange change;
        std::memset(&info_, 0, sizeof info_);
        const uint32_t status = VqOpenImageFile(path_.GetPath().c_str(), &info_);
        if (status != 0) {
            std::memset(&info_, 0, sizeof info_);
            return status == kFileInUse ? NbErrImageFileInUse : NbErrImageFileOpenFailed;
        }
        if ((info_.modelFamily == 0 || info_.modelId == kForcedModelA || info_.modelId == kForcedModelB) && !force) {
            VqCloseImage(&info_);
            std::memset(&info_, 0, sizeof info_);
            return NbErrImageFileOpenFailed;
        }
        // A fresh handle knows none of the settings sent to the last one.
        paramsSent_ = false;
        cacheHandedOver_ = false;
        KeepUnturnedSizes();
        // A picture smaller than the smallest crop could hold no parameter
        // set its own check takes: such a file is refused, not opened.
        if ((activeWidth_ & ~1) < ImageProcessParam::kSmallestCropSide ||
            (activeHeight_ & ~1) < ImageProcessParam::kSmallestCropSide) {
            VqCloseImage(&info_);
            std::memset(&info_, 0, sizeof info_);
            return NbErrImageFileOpenFailed;
        }
    }
    Image::Open();
    if (!informationLoaded_) LoadInformation();
    RemoveFileTypeLines(cameraSettingsBlock_);
    RemoveDimensionLines(cameraSettingsBlock_);
    return 0;
}

int ZynImage::EnsureOpen() {
    // A call made inside a section of this image on its thread finds it open
    // and kept so (a close waits for the image's lock, which the section
    // holds): the open lock, which comes before the image's lock and the
    // table, is not taken under them.
    if (sectionThread_.load() == std::this_thread::get_id() && open_ && info_.handle != 0) {
        Touch();
        return 0;
    }
    StCriticalSectionLock guard(openLock_);
    return Image::EnsureOpen();
}

bool ZynImage::WouldWaitToRender() {
    // A render takes the image's open lock, then its own lock, then the
    // table: to read it, or, for an image that must be opened first, to
    // change it once every other thread's calls are over.
    std::unique_lock<YlmMutex> opening(openLock_, std::try_to_lock);
    if (!opening.owns_lock()) return true;
    std::unique_lock<YlmMutex> own(vqLock_, std::try_to_lock);
    if (!own.owns_lock()) return true;
    const bool opened = info_.handle != 0 && open_;
    return opened ? !ZynImageLocks::CallsWouldGoAhead() : !ZynImageLocks::ChangeWouldGoAhead();
}

void ZynImage::LoadInformation() {
    capabilityFlags_ = info_.flags;
    fileKind_ = info_.fileKind;
    isColor_ = info_.isColour != 0;

    soundKey_ = TextOf(info_.cameraText, info_.cameraTextLength);
    serialNumber_ = TextOf(info_.model2, info_.model2Length);
    if (info_.extraDataLength > 1) gpsText_ = TextOf(static_cast<const char*>(info_.extraData), info_.extraDataLength);

    SetCameraSettings();

    {
        VqSection section(*this);
        uint32_t status = 0;
        const int32_t typeCode = ReadExtensionWord(ZynExtImageTypeCode, &status);
        if (status == 0) imageTypeCode_ = typeCode;
        ProbeLighting(5, &autoLighting_);
        ProbeLighting(4, &customLighting_);
        const int32_t looks = ReadExtensionWord(ZynExtLookCount, &status);
        if (status == 0) lookCount_ = looks;
        // The automatic balance starts from the file's own point: a file
        // without a usable one (a matrix or triple with a zero part) has
        // no automatic balance to offer.
        uint16_t ratios[4] = {};
        hasAutoBalancePoint_ = VqGetExtension(&info_, ZynExtAutoBalanceRatios, ratios) == 0 &&
                               UsableBalancePoint(Triple{ratios[0], ratios[1], ratios[2]}) != Triple{};
    }

    ReadProcessParamsFromFile();
    fileCrop_ = processParams_.crop;

    if (info_.modelFamily != 0) {
        VqSection section(*this);
        uint32_t status = 0;
        const int32_t tag = ReadExtensionWord(ZynExtTag, &status);
        // A file the camera wrote without its tag flag is an untagged image
        // (it has no place to store a tag); any other failure is the file's.
        tagFlagAbsent_ = status == VQ_ERR_VALUE_ABSENT;
        if (status != 0 && !tagFlagAbsent_) YLM_THROW("ZynImage::Open", NbErrCameraSettingsFailed);
        tagged_ = !tagFlagAbsent_ && tag != 0;
    } else {
        tagged_ = false;
    }

    {
        VqSection section(*this);
        union {
            uint32_t words[6];
            VqIptcRecord iptc;
        } value{};
        if (VqGetExtension(&info_, ZynExtIptc, &value) != 0) YLM_THROW("ZynImage::Open", NbErrCameraSettingsFailed);
        const VqIptcRecord& iptc = value.iptc;
        // A block the record refuses leaves the image without one.
        if (iptc.length == 0 || !iptc.data || iptc.length > 0xFFFF ||
            !iptcRecord_.SetFromBuffer(static_cast<const uint8_t*>(iptc.data), uint16_t(iptc.length)))
            iptcRecord_.Reset();
        iptcChanged_ = false;
    }

    const uint32_t capacity = info_.descriptionLength;
    annotation_.reset(new (std::nothrow) char[size_t(capacity) + 1]);
    if (!annotation_) YLM_THROW("ZynImage::Open", NbErrAllocFailed);
    std::memset(annotation_.get(), 0, size_t(capacity) + 1);
    if (info_.description) std::memcpy(annotation_.get(), info_.description, capacity);
    annotationCapacity_ = int32_t(capacity);
    informationLoaded_ = true;

    ReadCaptureDate();
}

int32_t ZynImage::ReadExtensionWord(uint32_t id, uint32_t* status) {
    // Room for any extension's value: five words, or a record with pointers.
    uint32_t value[8] = {};
    *status = VqGetExtension(&info_, id, value);
    int32_t word = 0;
    std::memcpy(&word, value, sizeof word);
    return word;
}

void ZynImage::ProbeLighting(int32_t preset, int32_t* lighting) {
    uint32_t balance[8] = {}, exposure[8] = {}, chosen[8] = {};
    // Without the state to put back, the probe would change the image.
    if (VqGetExtension(&info_, ZynExtWhiteBalance, balance) != 0) return;
    if (VqGetExtension(&info_, ZynExtExposure, exposure) != 0) return;
    const bool set = VqSetExtension(&info_, ZynExtWhiteBalance, VqWord(1), uint32_t(preset), 0, 0, 0) == 0;
    if (!set) return;
    const bool read = VqGetExtension(&info_, ZynExtBalanceLighting, chosen) == 0;
    VqSetExtension(&info_, ZynExtWhiteBalance, VqWord(balance[0] != 0), balance[1], balance[2] != 0, balance[3],
                   balance[4] & 0xFFFFu);
    const bool restored = VqSetExtension(&info_, ZynExtExposure, VqWord(exposure[0]), exposure[1], exposure[2],
                                         exposure[3], exposure[4]) == 0;
    if (read && restored) *lighting = int32_t(chosen[0]);
}

void ZynImage::ReadCaptureDate() {
    // Seconds, minutes, hours, day, month from 0, years since 1900,
    // weekday, day of the year, summer-time flag.
    std::tm tm{};
    tm.tm_sec = info_.date[0];
    tm.tm_min = info_.date[1];
    tm.tm_hour = info_.date[2];
    tm.tm_mday = info_.date[3];
    tm.tm_mon = info_.date[4];
    tm.tm_year = info_.date[5];
    tm.tm_wday = info_.date[6];
    tm.tm_yday = info_.date[7];
    tm.tm_isdst = info_.date[8];
    const time_t t = lumora::LocalTime::toTime(tm);
    std::tm normal{};
    if (t == time_t(-1) || !lumora::LocalTime::fromTime(t, normal)) return;
    captureTime_ = t;
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d:%02d:%02d:%02d", normal.tm_year + 1900, normal.tm_mon + 1,
                  normal.tm_mday, normal.tm_hour, normal.tm_min, normal.tm_sec);
    dateTimeString_ = text;
    dateTimeRead_ = true;
}

void ZynImage::SetCameraSettings() {
    if (const int code = EnsureOpen()) YLM_THROW("ZynImage::SetCameraSettings", code);
    const CameraSettingsStrings labels;
    if (fileKind_ == VQ_FILE_CAMERA_JPEG)
        infoTextHead_ = labels.GetString(CameraSettingsStrings::JpegFile) + "\n";
    else if (fileKind_ == VQ_FILE_RGB_TIFF)
        infoTextHead_ = labels.GetString(CameraSettingsStrings::FinishedFile) + "\n";
    fileType_ = fileKind_ == VQ_FILE_CAMERA_JPEG ? 2 : fileKind_ == VQ_FILE_RGB_TIFF ? 1 : 0;
    VqSection section(*this);
    cameraModel_ = TextOf(info_.model, info_.modelLength);
    firmwareVersion_ = TextOf(info_.software, info_.softwareLength);
    imageNumber_ = info_.imageIndex;

    uint32_t status = 0;
    const int32_t length = ReadExtensionWord(ZynExtSettingsTextLength, &status);
    // The oldest models have no settings text.
    if (info_.modelFamily == 0) return;
    // The interface keeps no more of the camera's data than this: a longer
    // answer is a failed read, never the size of a buffer.
    if (status != 0 || length < 0 || uint32_t(length) > kMostSettingsTextBytes)
        YLM_THROW("ZynImage::SetCameraSettings", NbErrCameraSettingsFailed);
    std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(length) + 1]);
    if (!text) return;
    std::memset(text.get(), 0, size_t(length) + 1);
    void* where[4] = {text.get(), nullptr, nullptr, nullptr};
    if (VqGetExtension(&info_, ZynExtSettingsText, where) != 0)
        YLM_THROW("ZynImage::SetCameraSettings", NbErrCameraSettingsFailed);
    cameraSettingsBlock_ += std::string(text.get(), strnlen(text.get(), size_t(length)));
}

void ZynImage::Close() {
    {
        StCriticalSectionLock guard(vqLock_);
        if (info_.handle != 0) {
            // The interface empties the record; the sizes stay known.
            const ImageGeometry geometry = info_.geometry;
            StBlockOMemoryPoolExceptionDisabler quiet;
            ZynImageLocks::TableChange change;
            VqCloseImage(&info_);
            info_.geometry = geometry;
            info_.handle = 0;
            paramsSent_ = false;
            cacheHandedOver_ = false;
        }
    }
    if (open_) Image::Close();
}

ImageInfoRecord ZynImage::GetInfoRecord() {
    StCriticalSectionLock guard(vqLock_);
    return info_;
}

// What the image offers ------------------------------------------------------------

std::vector<ImageProcessParam::NoiseReductionMode> ZynImage::GetNoiseReductionModes() {
    using P = ImageProcessParam;
    if (!HasCapability(kNoiseReduction)) return {};
    return {P::NoiseOff, HasCapability(kSecondNoiseMode) ? P::NoiseAdvanced : P::NoiseBasic};
}

void ZynImage::GetExposureCompensationRange(float* min, float* max) {
    *min = -2.0f;
    *max = 2.0f;
}

std::vector<ImageProcessParam::Lighting> ZynImage::GetSupportedIlluminants() {
    using P = ImageProcessParam;
    if (!HasCapability(kColourFile)) return {};
    return {P::LightingDaylight, P::LightingTungsten, P::LightingFluorescent, P::LightingFlash};
}

std::vector<ImageProcessParam::BalanceType> ZynImage::GetSupportedBalanceTypes() {
    using P = ImageProcessParam;
    if (fileKind_ != VQ_FILE_RAW_TIFF || !isColor_) return {};
    std::vector<P::BalanceType> types{P::BalanceDaylight, P::BalanceTungsten, P::BalanceFluorescent, P::BalanceFlash,
                                      P::BalanceClick};
    if (HasCapability(kAutoBalance) && hasAutoBalancePoint_) types.push_back(P::BalanceAuto);
    return types;
}

bool ZynImage::ImageShouldBeRenderedForExport() {
    if (const int code = EnsureOpen()) YLM_THROW("ZynImage::ImageShouldBeRenderedForExport", code);
    return fileKind_ != VQ_FILE_CAMERA_JPEG && fileKind_ != VQ_FILE_RGB_TIFF;
}

std::vector<ImageProcessParam::ImageColorMode> ZynImage::GetSupportedColorModes() {
    std::vector<ImageProcessParam::ImageColorMode> modes;
    if (isColor_) modes.push_back(ImageProcessParam::ColorModeColor);
    modes.push_back(ImageProcessParam::ColorModeGrayscale);
    if (fileKind_ == VQ_FILE_RAW_TIFF) modes.push_back(ImageProcessParam::ColorModeLinear);
    return modes;
}

std::map<int, NbRect> ZynImage::GetAvailableResolutions() {
    const NbRect native = GetNativeImageRect();
    const int32_t w = int32_t(native.Width()), h = int32_t(native.Height());
    // Rounded up, a level would hold a last row or column of pixels the
    // interface does not deliver: a subsampled pixel stands for a whole
    // block of the picture's pixels, and a window must lie inside it.
    auto level = [w, h](int32_t scale) { return NbRect(0, 0, w / scale - 1, h / scale - 1); };
    std::map<int, NbRect> levels;
    levels[1] = native;
    levels[2] = level(2);
    if (std::max(w, h) > kQuarterSizeMinimumWidth) levels[4] = level(4);
    return levels;
}

void ZynImage::KeepUnturnedSizes() {
    // A file whose stored settings turn it opens turned, and the record's
    // sizes with it.
    float rotation = 0.0f;
    const int turn = VqGetRotateType(&info_, &rotation) == 0 ? ImageProcessParam::WholeDegrees(rotation) : 0;
    const ImageGeometry& g = info_.geometry;
    const bool across = turn == 90 || turn == 270;
    activeWidth_ = across ? g.activeHeight : g.activeWidth;
    activeHeight_ = across ? g.activeWidth : g.activeHeight;
    thumbnailWidth_ = across ? g.fullHeight : g.fullWidth;
    thumbnailHeight_ = across ? g.fullWidth : g.fullHeight;
    recordWidth_ = g.activeWidth & ~1;
    recordHeight_ = g.activeHeight & ~1;
}

NbRect ZynImage::GetImageRect() {
    // A stretch of calls under way on another thread, which may wait as
    // long as the file takes to answer, is not waited for: between
    // stretches the record holds the size it gave last.
    std::unique_lock<YlmMutex> own(vqLock_, std::try_to_lock);
    if (own.owns_lock()) {
        const ImageGeometry& g = info_.geometry;
        recordWidth_ = g.activeWidth & ~1;
        recordHeight_ = g.activeHeight & ~1;
    }
    return NbRect(0, 0, recordWidth_.load() - 1, recordHeight_.load() - 1);
}

NbRect ZynImage::GetNativeImageRect() {
    return NbRect(0, 0, (activeWidth_.load() & ~1) - 1, (activeHeight_.load() & ~1) - 1);
}

NbRect ZynImage::GetThumbnailRect() {
    StCriticalSectionLock guard(vqLock_);
    const ImageGeometry& g = info_.geometry;
    return NbRect(0, 0, g.fullWidth - 1, g.fullHeight - 1);
}

NbRect ZynImage::GetNativeThumbnailRect() {
    return NbRect(0, 0, thumbnailWidth_.load() - 1, thumbnailHeight_.load() - 1);
}

int ZynImage::GetSamplesPerPixel() {
    StCriticalSectionLock guard(vqLock_);
    return info_.geometry.channels;
}

int ZynImage::GetBytesPerSample() {
    StCriticalSectionLock guard(vqLock_);
    return info_.geometry.bytesPerSample;
}

// Sounds and the annotation -------------------------------------------------------

bool ZynImage::IsSoundOfImage(const FilePathSpec& sound) {
    if (soundKey_.size() < 8) return false;
    if (!sound.GetFolder().IsSameFile(path_.GetFolder())) return false;
    const std::string name = sound.GetFileName();
    // A shorter name has no characters to compare at the key's places.
    if (name.size() < 8) return false;
    auto same = [&](size_t i) {
        return std::tolower(static_cast<unsigned char>(name[i])) ==
               std::tolower(static_cast<unsigned char>(soundKey_[i]));
    };
    return same(1) && same(2) && same(4) && same(5) && same(6) && same(7);
}

bool ZynImage::AddSound(const FilePathSpec& sound) {
    if (!IsSoundOfImage(sound)) return false;
    Image::AddSound(sound);
    return true;
}

bool ZynImage::RemoveSound(const FilePathSpec& sound) {
    if (!IsSoundOfImage(sound)) return false;
    Image::RemoveSound(sound);
    return true;
}

std::string ZynImage::GetAnnotationField() const {
    if (!annotation_) return std::string();
    return std::string(annotation_.get(), size_t(annotationCapacity_));
}

std::string ZynImage::GetAnnotation() {
    Touch();
    if (!annotation_) return std::string();
    const int32_t last = annotationCapacity_ - kAnnotationSearchMargin;
    for (int32_t i = 0; i <= last; ++i) {
        if (annotation_[size_t(i)] != 0) continue;
        // The buffer ends in a zero byte of its own.
        const char* text = annotation_.get() + i + 1;
        return std::string(text, strnlen(text, size_t(annotationCapacity_ - i)));
    }
    return std::string();
}

void ZynImage::SetAnnotation(const std::string& text) {
    if (text == GetAnnotation()) return;
    if (int64_t(text.size()) > int64_t(GetMaxAnnotationLength()) || !annotation_)
        YLM_THROW("ZynImage::SetAnnotation", NbErrAnnotationFailed);
    std::memset(annotation_.get(), 0, size_t(annotationCapacity_) + 1);
    std::memcpy(annotation_.get() + 1, text.data(), text.size());
    Touch();
    SetModified(true);
}

} // namespace NimbalCore
