// ProImage: reading the driver's attributes at the first opening, writing
// metadata back, and the answers about profiles, looks, colour modes and
// resolutions.
#include "ProImage.h"

#include "ColorServices.h"
#include "NbErrorCodes.h"
#include "SavedOriginal.h"
#include "StCriticalSectionLock.h"
#include "ScopeGuard.h"
#include "StImageClosableFlagRestorer.h"
#include "Win32Error.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace NimbalCore {

namespace {

constexpr int32_t kMaxIptcBytes = 65535;
// A driver's pixels come from the file: even packed to a bit each, a
// picture of more than this many pixels a byte is not there.
constexpr uint64_t kMostPixelsPerByte = 8;
const char kIptcWarning[] = "WARNING: original IPTC data format was invalid.";

// Lighting profile files of the model families, by model code.
const char* FamilyOfModel(int32_t code) {
    switch (code) {
    case ProImage::ModelAukC:
    case ProImage::ModelAukC2: return "AukC";
    case ProImage::ModelKeelx:
    case ProImage::ModelKeelxDaylightOnly: return "Keelx";
    case ProImage::ModelPlover: return "Plover";
    case ProImage::ModelDrossel: return "Drossel";
    case ProImage::ModelCorvid: return "Corvid";
    case ProImage::ModelHeronn: return "Heronn";
    case ProImage::ModelHeronc: return "Heronc";
    default: return nullptr;
    }
}

bool SourceNamedFamily(const std::string& family) {
    return family == "AukC" || family == "Keelx" || family == "Plover" || family == "Drossel";
}

std::string StaticName(const std::string& fileName) {
    const ColorServices* services = ColorServices::Get();
    std::string name = services ? services->GetStaticProfileName(fileName) : std::string();
    // Without an engine the file's own name stands for the profile.
    return name.empty() ? fileName : name;
}

} // namespace

// Driver calls ---------------------------------------------------------------

int32_t ProImage::AttributeInfo(int32_t id, int32_t* type, int32_t* count) {
    *type = 0;
    *count = 0;
    if (!plugIn || !plugIn->GetAttributeInfo) return -1;
    return plugIn->GetAttributeInfo(imageRef, id, type, count);
}

int32_t ProImage::ReadInts(int32_t id, int32_t* values, int32_t count, int32_t slotsPerElement) {
    if (!plugIn || !plugIn->GetAttributeValue) return -1;
    // Room for four slots an element whatever the driver's type, so that a
    // rectangle where a number was expected stays inside the buffer.
    std::vector<int32_t> buffer(size_t(std::max(count, 1)) * 4, 0);
    int32_t n = count;
    const int32_t status = plugIn->GetAttributeValue(imageRef, id, &n, buffer.data());
    if (status == 0) std::copy(buffer.begin(), buffer.begin() + size_t(count) * size_t(slotsPerElement), values);
    return status;
}

int32_t ProImage::ReadFloats(int32_t id, float* values, int32_t count) {
    std::vector<int32_t> slots(static_cast<size_t>(count));
    const int32_t status = ReadInts(id, slots.data(), count);
    if (status == 0) std::memcpy(values, slots.data(), size_t(count) * 4);
    return status;
}

int32_t ProImage::ReadTriple(int32_t id, uint16_t triple[3]) {
    int32_t slots[3] = {0, 0, 0};
    const int32_t status = ReadInts(id, slots, 3);
    if (status == 0)
        for (int i = 0; i < 3; ++i) triple[i] = uint16_t(slots[i] & 0xFFFF);
    return status;
}

int32_t ProImage::ReadRect(int32_t id, DriverRect& rect) {
    // A rectangle counts as one element but fills four slots.
    int32_t slots[4] = {0, 0, 0, 0};
    const int32_t status = ReadInts(id, slots, 1, 4);
    if (status == 0) rect = DriverRect{slots[0], slots[1], slots[2], slots[3]};
    return status;
}

int32_t ProImage::ReadList(int32_t id, std::vector<int32_t>& values) {
    values.clear();
    int32_t type = 0, count = 0;
    int32_t status = AttributeInfo(id, &type, &count);
    if (status != 0) return status;
    if (count < 0 || count > 4096) return -1;
    if (count == 0) return 0;
    values.assign(size_t(count), 0);
    status = ReadInts(id, values.data(), count);
    if (status != 0) values.clear();
    return status;
}

int32_t ProImage::ReadSize(int32_t id, int32_t limit, int32_t* size) {
    int32_t type = 0;
    const int32_t status = AttributeInfo(id, &type, size);
    if (status != 0) return status;
    // The callers size a byte buffer by the count: an attribute whose
    // elements are wider than a byte would be written past it.
    if (type != VrelTypeText && type != VrelTypeBlock) {
        *size = 0;
        return -1;
    }
    if (*size <= 0) {
        *size = 0;
        return 0;
    }
    return *size > limit ? -1 : 0;
}

int32_t ProImage::ReadBlock(int32_t id, std::vector<uint8_t>& bytes) {
    bytes.clear();
    int32_t size = 0;
    int32_t status = ReadSize(id, 1 << 26, &size);
    if (status != 0 || size == 0) return status;
    bytes.assign(size_t(size), 0);
    int32_t n = size;
    status = plugIn->GetAttributeValue(imageRef, id, &n, bytes.data());
    if (status != 0)
        bytes.clear();
    else if (n >= 0 && n < size)
        bytes.resize(size_t(n));
    return status;
}

int32_t ProImage::ReadText(int32_t id, std::string& text) {
    text.clear();
    int32_t size = 0;
    int32_t status = ReadSize(id, 1 << 24, &size);
    if (status != 0 || size == 0) return status;
    // One byte more than reported, zeroed: whatever the driver writes, the
    // text ends inside the buffer.
    std::vector<char> buffer(size_t(size) + 1, '\0');
    int32_t n = size;
    status = plugIn->GetAttributeValue(imageRef, id, &n, buffer.data());
    buffer[size_t(size)] = '\0';
    if (status == 0) text = buffer.data();
    return status;
}

int32_t ProImage::WriteInts(int32_t id, int32_t type, const int32_t* values, int32_t count) {
    if (!plugIn || !plugIn->SetAttributeValue) return -1;
    std::vector<int32_t> copy(values, values + (type == VrelTypeRect ? count * 4 : count));
    return plugIn->SetAttributeValue(imageRef, id, type, count, copy.data());
}

int32_t ProImage::WriteFloats(int32_t id, int32_t type, float* values, int32_t count) {
    if (!plugIn || !plugIn->SetAttributeValue) return -1;
    return plugIn->SetAttributeValue(imageRef, id, type, count, values);
}

int32_t ProImage::WriteTriple(int32_t id, int32_t type, const uint16_t triple[3]) {
    const int32_t slots[3] = {type == VrelTypeShortTriple ? int16_t(triple[0]) : triple[0],
                              type == VrelTypeShortTriple ? int16_t(triple[1]) : triple[1],
                              type == VrelTypeShortTriple ? int16_t(triple[2]) : triple[2]};
    return WriteInts(id, type, slots, 3);
}

int32_t ProImage::WriteBlock(int32_t id, const void* data, int32_t count) {
    if (!plugIn || !plugIn->SetAttributeValue) return -1;
    return plugIn->SetAttributeValue(imageRef, id, VrelTypeBlock, count, const_cast<void*>(data));
}

// Reading at the first opening -------------------------------------------------

void ProImage::ReadCaptureTime() {
    std::string text;
    if (ReadText(VrelAttrDateTime, text) != 0) YLM_THROW("ProImage::LoadAttributes", NbErrImageFileOpenFailed);
    if (text.empty()) {
        captureTime_ = 1;
        return;
    }
    // Only a complete stamp is read; a short one counts as a year outside
    // 1990..2099, which keeps the image's own date string.
    time_t parsed = 0;
    if (text.size() >= 19 && ParseExifDateTime(text, &parsed)) {
        dateTimeString_ = text.substr(0, 19);
        captureTime_ = parsed;
        return;
    }
    if (ParseExifDateTime(dateTimeString_, &parsed)) captureTime_ = parsed;
}

void ProImage::ReadToneCapability() {
    canAdjustTone_ = false;
    int32_t option = 0;
    if (ReadInts(VrelAttrToneOption, &option, 1) != 0) return;
    levelsOption_ = option;
    float limits[3];
    if (ReadFloats(VrelAttrToneLimits, limits, 3) != 0) return;
    std::copy(limits, limits + 3, levelsLimits_);
    float gap = 0.01f;
    const int32_t gapStatus = ReadFloats(VrelAttrToneGap, &gap, 1);
    levelsMinimumGap_ = gapStatus == 0 ? gap : 0.01f;
    if (gapStatus != 0) return;
    int32_t enabled = 0;
    float levels[3];
    if (ReadInts(VrelAttrToneEnabled, &enabled, 1) != 0 || ReadFloats(VrelAttrToneLevels, levels, 3) != 0) return;
    canAdjustTone_ = ToneValuesUsable();
}

bool ProImage::ToneValuesUsable() {
    const float lower = levelsLimits_[0], middle = levelsLimits_[1], upper = levelsLimits_[2];
    const float gap = levelsMinimumGap_;
    if (!(std::isfinite(lower) && std::isfinite(upper) && std::isfinite(gap) && lower <= middle && middle <= upper &&
          gap > 0.0f))
        return false;
    // The current levels and the camera's (the at-capture set's) must each
    // be levels the check passes.
    auto passes = [this](const float(&l)[3]) {
        return ValidateLevels(ImageProcessParam::RoundLevel(l[0]), ImageProcessParam::RoundLevel(l[1]),
                              ImageProcessParam::RoundLevel(l[2])) == ImageProcessParam::Valid;
    };
    return passes(processParams_.levels) && passes(atCaptureReferenceLevels);
}

void ProImage::DropToneLevels() {
    for (ImageProcessParam* p : {&processParams_, &atCaptureParams}) {
        std::fill(std::begin(p->levels), std::end(p->levels), 0.0f);
        std::fill(std::begin(p->referenceLevels), std::end(p->referenceLevels), 0.0f);
        p->levelsEnabled = false;
    }
    std::fill(std::begin(atCaptureReferenceLevels), std::end(atCaptureReferenceLevels), 0.0f);
}

void ProImage::ReadIPTCBlock() {
    int32_t type = 0, size = 0;
    if (AttributeInfo(VrelAttrIptcRecord, &type, &size) != 0 || size == 0) return;
    std::vector<uint8_t> block;
    if (ReadBlock(VrelAttrIptcRecord, block) != 0) YLM_THROW("ProImage::LoadAttributes", NbErrImageFileOpenFailed);
    // A block that a 16-bit length cannot carry is invalid, never cut short.
    const bool fits = !block.empty() && block.size() <= size_t(kMaxIptcBytes);
    if (fits && iptcRecord_.SetFromBuffer(block.data(), uint16_t(block.size()))) return;
    iptcRecord_.Reset();
    int index = 0;
    if (IPTCNAARecord2::FindDatasetIndex(5, &index))
        iptcRecord_.AddDataset(index, reinterpret_cast<const uint8_t*>(kIptcWarning), sizeof kIptcWarning - 1);
}

void ProImage::LoadAttributes() {
    static const char* const op = "ProImage::LoadAttributes";
    auto required = [&](int32_t status) {
        if (status != 0) YLM_THROW(op, NbErrImageFileOpenFailed);
    };
    ReadCaptureTime();

    // Sizes of 0 would give empty rectangles and divide by zero later, and a
    // picture smaller than the smallest crop could hold no parameter set its
    // own check takes.
    int32_t w = 0, h = 0;
    required(ReadInts(VrelAttrFullWidth, &w, 1));
    required(ReadInts(VrelAttrFullHeight, &h, 1));
    w &= 0xFFFF, h &= 0xFFFF;
    if (w < ImageProcessParam::kSmallestCropSide || h < ImageProcessParam::kSmallestCropSide)
        YLM_THROW(op, NbErrImageFileOpenFailed);
    // Each side may pass alone while together they name more pixels than
    // the file could hold at a bit each: every array sized by the picture
    // or its thumbnail (which is no larger) would be reserved for nothing.
    std::error_code unknown;
    const uintmax_t fileBytes = std::filesystem::file_size(path_.GetPath(), unknown);
    if (unknown || uint64_t(w) * uint64_t(h) / kMostPixelsPerByte > fileBytes) YLM_THROW(op, NbErrImageFileOpenFailed);
    imageRect_ = NbRect(0, 0, w - 1, h - 1);

    std::vector<int32_t> levels;
    required(ReadList(VrelAttrLevels, levels));
    hasReducedLevel = std::find(levels.begin(), levels.end(), 1) != levels.end();
    previewRect_ = NbRect();
    if (hasReducedLevel) {
        int32_t pw = 0, ph = 0;
        required(ReadInts(VrelAttrReducedWidth, &pw, 1));
        required(ReadInts(VrelAttrReducedHeight, &ph, 1));
        pw &= 0xFFFF, ph &= 0xFFFF;
        // A reduced level of no size, or larger than the picture, is no level.
        if (pw > 0 && ph > 0 && pw <= w && ph <= h)
            previewRect_ = NbRect(0, 0, pw - 1, ph - 1);
        else
            hasReducedLevel = false;
    }

    int32_t tw = 0, th = 0;
    required(ReadInts(VrelAttrThumbnailWidth, &tw, 1));
    required(ReadInts(VrelAttrThumbnailHeight, &th, 1));
    tw &= 0xFFFF, th &= 0xFFFF;
    // The thumbnail sizes every array made for it (a slide's, the
    // histograms'): one larger than the picture, which no driver renders,
    // is refused with the file.
    if (tw <= 0 || th <= 0 || tw > w || th > h) YLM_THROW(op, NbErrImageFileOpenFailed);
    thumbnailRect_ = NbRect(0, 0, tw - 1, th - 1);
    ComputeThumbnailScale(tw, th);

    required(ReadText(VrelAttrDriverInfo, driverInfoText));
    std::string serial;
    required(ReadText(VrelAttrSerialNumber, serial));
    if (!serial.empty()) serialNumber_ = serial;
    processParams_.balanceSource = serialNumber_;

    int32_t tagged = 0;
    required(ReadInts(VrelAttrTagged, &tagged, 1));
    tagged_ = tagged != 0;

    uint16_t whitePoint[3] = {0, 0, 0};
    canAdjustWhitePoint_ = ReadTriple(VrelAttrWhitePoint, whitePoint) == 0;
    if (!canAdjustWhitePoint_) std::fill(whitePoint, whitePoint + 3, uint16_t(0));
    std::copy(whitePoint, whitePoint + 3, whitePointAsRead);
    std::copy(whitePoint, whitePoint + 3, whitePointAtCapture);

    int32_t lens = 0;
    if (ReadInts(VrelAttrLensOptimization, &lens, 1) == 0) {
        canOptimizeLens_ = true;
        driverLensMin = driverLensMax = 0;
        if (ReadInts(VrelAttrLensOptimizationMin, &driverLensMin, 1) != 0) canOptimizeLens_ = false;
        if (ReadInts(VrelAttrLensOptimizationMax, &driverLensMax, 1) != 0) canOptimizeLens_ = false;
        // A value its range does not hold (or a range that holds none) is
        // as good as none: no optimisation.
        if (lens < driverLensMin || lens > driverLensMax) canOptimizeLens_ = false;
        if (!canOptimizeLens_) driverLensMin = driverLensMax = -1;
        if (canOptimizeLens_) {
            lensOptimizationMin_ = driverLensMin;
            lensOptimizationMax_ = driverLensMax;
            // The image's own value: the automatic and at-capture sets start
            // from it before the current set is read, and the driver's
            // range holds it where the default of no optimisation would not.
            processParams_.lensOptimization = lens;
        }
    } else {
        canOptimizeLens_ = false;
        driverLensMin = driverLensMax = -1;
    }

    ReadProcessParamsFromFile();

    if (canAdjustWhitePoint_) {
        uint16_t low = 0, standard = 0, high = 0;
        // A stored type the kinds do not know has the daylight range.
        const uint16_t stored = whitePointAsRead[0];
        const ImageProcessParam::BalanceType type = stored <= static_cast<uint16_t>(ImageProcessParam::BalanceClick)
                                                        ? static_cast<ImageProcessParam::BalanceType>(stored)
                                                        : ImageProcessParam::BalanceDaylight;
        GetBalanceKelvinRange(type, &low, &standard, &high);
        const uint16_t k = whitePointAsRead[1];
        const uint16_t clamped = k < low ? low : k > high ? high : k;
        if (clamped != k) whitePointAsRead[1] = whitePointAtCapture[1] = clamped;
    }

    ReadIPTCBlock();

    std::string text;
    int32_t type = 0, size = 0;
    annotation.clear();
    if (AttributeInfo(VrelAttrAnnotation, &type, &size) == 0 && size > 0)
        required(ReadText(VrelAttrAnnotation, annotation));
    gpsText_.clear();
    if (AttributeInfo(VrelAttrGpsText, &type, &size) == 0 && size > 0) required(ReadText(VrelAttrGpsText, gpsText_));
    if (AttributeInfo(VrelAttrCopyright, &type, &size) == 0 && size > 0)
        required(ReadText(VrelAttrCopyright, copyright_));

    if (AttributeInfo(VrelAttrClearedOnLoad, &type, &size) == 0 && size > 0 && size <= 64) {
        std::vector<int32_t> value(size_t(size) * 4, 0);
        int32_t n = size;
        if (plugIn->GetAttributeValue(imageRef, VrelAttrClearedOnLoad, &n, value.data()) == 0 &&
            std::any_of(value.begin(), value.end(), [](int32_t v) { return v != 0; })) {
            std::fill(value.begin(), value.end(), 0);
            plugIn->SetAttributeValue(imageRef, VrelAttrClearedOnLoad, type, size, value.data());
        }
    }

    ReadToneCapability();
    if (!canAdjustTone_) DropToneLevels();

    const int32_t one = 1;
    WriteInts(VrelAttrLoadedMark, VrelTypeFlag, &one, 1);

    SetCameraSettings();
    openTime_ = time(nullptr);
}

void ProImage::SetCameraSettings() {
    static const char* const op = "ProImage::SetCameraSettings";
    std::string model;
    if (ReadText(VrelAttrCameraModel, model) != 0 || model.empty()) YLM_THROW(op, NbErrImageFileOpenFailed);
    cameraModel_ = model == "Zyn CorvidN" ? "Zyn Corvidn" : model;
    if (ReadText(VrelAttrFirmwareVersion, firmwareVersion_) != 0) YLM_THROW(op, NbErrImageFileOpenFailed);
    if (ReadInts(VrelAttrImageNumber, &imageNumber_, 1) != 0) YLM_THROW(op, NbErrImageFileOpenFailed);
    int32_t type = 0, size = 0;
    if (AttributeInfo(VrelAttrCameraSettings, &type, &size) == 0 && size > 0) {
        std::string settings;
        if (ReadText(VrelAttrCameraSettings, settings) != 0) YLM_THROW(op, NbErrImageFileOpenFailed);
        cameraSettingsBlock_ += settings;
    }
}

// Writing metadata -------------------------------------------------------------

void ProImage::WriteAllMetaDataToFile() {
    static const char* const op = "ProImage::WriteAllMetaDataToFile";
    // Before the file is opened again: the driver would read a new file.
    CheckFileIsTheOneRead(op);
    // Whatever is written from here on is this image's own.
    const OwnFileWrite written(*this);
    {
        // Renders take turns with the write and its closes: a render on
        // another thread never meets the image closed, opened again for
        // writing or its file changed between its strips.
        const StCriticalSectionLock turn(RenderTurn());
        if (!openedReadWrite && open_) Close();
        wantReadWrite = true;
        if (const int opened = EnsureOpen()) YLM_THROW(op, opened);
        if (IsReadOnly()) YLM_THROW_ERRNO(op, NbErrImageReadOnly, GetFilePathSpec().ReadOnlyReason());
        // The attributes change only in the driver until it saves them.
        const bool iptcChanged = iptcChanged_;
        const lumora::ScopeFail unsent([&] { iptcChanged_ = iptcChanged; });
        const int32_t tagged = tagged_ ? 1 : 0;
        MustWrite(op, WriteInts(VrelAttrTagged, VrelTypeFlag, &tagged, 1));
        if (iptcChanged_) {
            const uint8_t* start = nullptr;
            uint32_t size = 0;
            int32_t status;
            if (iptcRecord_.GetBuffer(&start, &size) && start && size > 0) {
                if (size > uint32_t(kMaxIptcBytes)) YLM_THROW(op, NbErrAttributeWriteFailed);
                status = WriteBlock(VrelAttrIptcRecord, start, int32_t(size));
            } else {
                status = WriteBlock(VrelAttrIptcRecord, nullptr, 0);
            }
            MustWrite(op, status);
            iptcChanged_ = false;
        }
        int32_t type = 0, size = 0;
        std::string stored;
        if (AttributeInfo(VrelAttrAnnotation, &type, &size) == 0 &&
            (size == 0 || ReadText(VrelAttrAnnotation, stored) == 0)) {
            if (stored != annotation)
                MustWrite(op, annotation.empty()
                                  ? WriteBlock(VrelAttrAnnotation, nullptr, 0)
                                  : WriteBlock(VrelAttrAnnotation, annotation.c_str(), int32_t(annotation.size() + 1)));
        } else if (!annotation.empty()) {
            YLM_THROW(op, NbErrAttributeWriteFailed);
        }
        WriteProcessParamsToFile();
        if (!plugIn->SavePersistentAttributes) YLM_THROW(op, NbErrAttributeWriteFailed);
        // The driver writes its table over the old one in place: a write that
        // stops part-way would leave a file no road opens. The file is kept
        // whole beside it until the driver's write is through.
        SavedOriginal original(path_.GetPath());
        if (!original.Held()) original.ThrowNotHeld(op, NbErrAttributeWriteFailed);
        {
            // The driver's idea of the file went with its write: the file is
            // read again at the next opening.
            const lumora::ScopeFail putBack([&] {
                if (original.PutBack()) Close();
            });
            MustWrite(op, plugIn->SavePersistentAttributes(imageRef));
            // What the driver wrote may not have reached the file.
            if (const int why = CloseTelling()) YLM_THROW_ERRNO(op, NbErrFileCloseFailed, why);
        }
    }
    // Told with the turn given back: a listener may take its own locks.
    if (modified_) {
        modified_ = false;
        NotifyImageChange(ImageChangeSaved);
    }
}

void ProImage::MustWrite(const char* op, int32_t status) {
    // The driver answers a write the system refused with the system's
    // reason (a full disk, a read-only place, a failing device), which the
    // message says.
    if (status != 0) YLM_THROW_ERRNO(op, NbErrAttributeWriteFailed, lumora::win32::toErrno(uint32_t(status)));
}

bool ProImage::SetIPTCRecord(const IPTCNAARecord2& record) {
    if (record.IsEqual(iptcRecord_)) return false;
    iptcRecord_ = record;
    iptcChanged_ = true;
    modified_ = true;
    return true;
}

void ProImage::SetAnnotation(const std::string& text) {
    if (text == annotation) return;
    annotation = text.substr(0, size_t(GetMaxAnnotationLength()));
    modified_ = true;
}

// Profiles, looks, colour modes, resolutions -------------------------------------

std::string ProImage::GetLightingProfileID(int lighting) {
    const char* family = FamilyOfModel(modelCode);
    using P = ImageProcessParam;
    if (!family || lighting < P::TripleIndexOf(P::LightingDaylight) || lighting > P::TripleIndexOf(P::LightingFlash))
        YLM_THROW("ProImage::GetLightingProfileID", NbErrInvalidValue);
    if (modelCode == ModelKeelxDaylightOnly) lighting = P::TripleIndexOf(P::LightingDaylight);
    static const char* const kLightings[] = {"Daylight", "Tungsten", "Fluorescent", "Flash"};
    const std::string f = family;
    return StaticName("Zyn" + f + kLightings[lighting] + (SourceNamedFamily(f) ? "Source" : "") + ".icm");
}

std::string ProImage::GetLookProfileID(const std::string& lookName) {
    if (lookName.empty()) YLM_THROW("ProImage::GetLookProfileID", NbErrInvalidValue);
    return lookName;
}

std::string ProImage::GetOutputProfileID(ImageProcessParam::OutputSpaceMode outputSpaceMode) {
    if (outputSpaceMode != ImageProcessParam::OutputSpaceWorking)
        YLM_THROW("ProImage::GetOutputProfileID", NbErrInvalidValue);
    return StaticName("ORVEX_sRGB.icm");
}

YlmRefPtr<ColorSpaceDesc> ProImage::GetProfileFromAttribute(int32_t id) {
    int32_t type = 0, size = 0;
    if (AttributeInfo(id, &type, &size) != 0 || size == 0) return YlmRefPtr<ColorSpaceDesc>();
    std::vector<uint8_t> block;
    if (ReadBlock(id, block) != 0) YLM_THROW("ProImage::GetProfileFromAttribute", NbErrReadSettingsFailed);
    // Making a profile from bytes is the colour engine's; without one the
    // stored look is not taken over.
    ColorServices* services = ColorServices::Get();
    if (!services) return YlmRefPtr<ColorSpaceDesc>();
    YlmRefPtr<ColorSpaceDesc> profile = services->MakeProfile(block.data(), uint32_t(block.size()));
    if (profile && !isColor_) {
        // A monochrome file's copy of a grey look gives way to the
        // engine's own profile of that look.
        const std::string name = profile->Name();
        const std::string product = services->GetStaticProfileName("ZynProductGrayscale.icm");
        const std::string portrait = services->GetStaticProfileName("ZynPortraitGrayscale.icm");
        if (!name.empty() && (name == product || name == portrait)) {
            YlmRefPtr<ColorSpaceDesc> own =
                services->FindProfile(name.find("ortrait") != std::string::npos ? portrait : product);
            if (own) profile = own;
        }
    }
    return profile;
}

void ProImage::StoreProfileInAttribute(const YlmRefPtr<ColorSpaceDesc>& profile, int32_t id) {
    static const char* const op = "ProImage::StoreProfileInAttribute";
    std::vector<uint8_t> bytes;
    try {
        if (profile) bytes = profile->GetICCData();
    } catch (const YlmErrp&) {
        YLM_THROW(op, NbErrAttributeWriteFailed);
    }
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX) || WriteBlock(id, bytes.data(), int32_t(bytes.size())) != 0)
        YLM_THROW(op, NbErrAttributeWriteFailed);
}

std::vector<ImageProcessParam::ImageColorMode> ProImage::GetSupportedColorModes() {
    if (isColor_)
        return {ImageProcessParam::ColorModeGrayscale, ImageProcessParam::ColorModeColor,
                ImageProcessParam::ColorModeLinear};
    return {ImageProcessParam::ColorModeGrayscale, ImageProcessParam::ColorModeLinear};
}

std::vector<std::string> ProImage::GetAvailableLooks() {
    const ColorServices* services = ColorServices::Get();
    std::vector<std::string> looks;
    const std::vector<ImageProcessParam::ImageColorMode> modes = GetSupportedColorModes();
    if (services)
        looks = std::find(modes.begin(), modes.end(), ImageProcessParam::ColorModeColor) != modes.end()
                    ? services->GetLookList()
                    : services->GetGrayscaleLookList();
    if (!captureLookName.empty() && rawCameraLook_) {
        looks.push_back(captureLookName);
        std::sort(looks.begin(), looks.end());
    }
    return looks;
}

std::map<int, NbRect> ProImage::GetAvailableResolutions() {
    std::map<int, NbRect> resolutions;
    resolutions[1] = imageRect_;
    if (hasReducedLevel) {
        const int64_t full = imageRect_.Width(), reduced = previewRect_.Width();
        if (reduced > 0) resolutions[int((full + (reduced + 1) / 2) / reduced)] = previewRect_;
    }
    return resolutions;
}

bool ProImage::CanWhiteBalanceFileBeSaved(int* kind) {
    if (kind) *kind = 7;
    return true;
}

void ProImage::GetProcessParamsFromSDK() {
    if (attributesLoaded) return;
    try {
        ReadProcessParamsFromFile();
    } catch (...) {
        // Settings that cannot be read leave the image's current ones; the next open tries again.
    }
}

bool ProImage::GetProcessParamsLoaded() {
    if (attributesLoaded) return true;
    try {
        ReadProcessParamsFromFile();
        return true;
    } catch (...) {
        // Any failure to read the settings is answered as not loaded.
        return false;
    }
}

} // namespace NimbalCore
