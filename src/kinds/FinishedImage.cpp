/*
 * Parses a finished TIFF-style image and supplies its parameter checks, colour transforms and
 * pixel conversion. SetFileBytes installs the leading bytes of the file; the directory readers
 * then resolve tags against tiffBase_ in the order DetectByteOrder found, and ReadFileBytes goes
 * to the file for data beyond those bytes. The parsers of the main, thumbnail, private and Exif
 * directories rest on these readers, fill the image's fields and return 0 or an error code. The
 * main directory belongs before the private one, because its capture date and embedded profile
 * take precedence over the private date text and colour codes.
 */
#include "FinishedImage.h"

#include "ColorServices.h"
#include "File.h"
#include "JpegQualityPreset.h"
#include "MakeExportImage.h"
#include "StripRendering.h"
#include "TiffHeader.h"
#include "YlmErrp.h"
#include "YlmError.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace NimbalCore {

using lumora::ByteOrder;
using lumora::tiff::TiffType;

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The maker's software text, as this program writes it and as older
// versions wrote it: compared without regard to letter case.
constexpr const char* kMakerSoftware = "orvex professional zyn lumora";

// The sharpening and noise-reduction modes of a finished file: modes no raw
// kind offers, so that only a finished file's own set passes its checks.
constexpr ImageProcessParam::SharpenMode kNoOwnSharpening = ImageProcessParam::SharpenFinishedFile;
constexpr ImageProcessParam::NoiseReductionMode kNoOwnNoiseReduction = ImageProcessParam::NoiseNone;

} // namespace

FinishedImage::FinishedImage(const FilePathSpec& path) : Image(path), file_(std::make_unique<File>(path)) {
    // A finished file has no balance, lighting, sharpening or noise
    // reduction of its own to adjust.
    processParams_.SetLighting(ImageProcessParam::LightingNone);
    processParams_.balanceType = ImageProcessParam::BalanceNone;
    processParams_.sharpenMode = kNoOwnSharpening;
    processParams_.sharpenAmount = 0;
    processParams_.noiseReductionMode = kNoOwnNoiseReduction;
    processParams_.noiseReductionStrength = 0;
    // The default name also serves as a mark: ReadColorCodes replaces it only while it is still in
    // place.
    sourceColorSpaceName_ = DefaultSourceSpaceName();
}

FinishedImage::~FinishedImage() {
    if (file_ && file_->IsOpen()) file_->Close();
}

ImageProcessParam FinishedImage::GetAtCaptureParams() {
    YLM_THROW("FinishedImage::GetAtCaptureParams", NbErrNotSupported);
}
ImageProcessParam FinishedImage::GetAutoParams() { YLM_THROW("FinishedImage::GetAutoParams", NbErrNotSupported); }
ImageProcessParam FinishedImage::GetCustomParams() { YLM_THROW("FinishedImage::GetCustomParams", NbErrNotSupported); }
void FinishedImage::CalculateClickBalance(int, int, uint16_t*, uint16_t*, uint16_t*) {
    YLM_THROW("FinishedImage::CalculateClickBalance", NbErrNotSupported);
}
void FinishedImage::ReadProcessParamsFromFile() {
    YLM_THROW("FinishedImage::ReadProcessParamsFromFile", NbErrNotSupported);
}
void FinishedImage::GetProcessParamsFromSDK() {
    YLM_THROW("FinishedImage::GetProcessParamsFromSDK", NbErrNotSupported);
}
void FinishedImage::WriteWhiteBalanceFile(const FilePathSpec&) {
    YLM_THROW("FinishedImage::WriteWhiteBalanceFile", NbErrNotSupported);
}
// Gives reason 3 if the caller asks for one, so that a caller can find out here instead of running
// into the throw of WriteWhiteBalanceFile.
bool FinishedImage::CanWhiteBalanceFileBeSaved(int* reason) {
    if (reason) *reason = 3;
    return false;
}

// Uses the generic camera's tables whatever camera model the file names.
bool FinishedImage::GetJPEGQuantizationTables(bool chroma, int qualityCode, int sizeCode, int* table, int* quality) {
    return GetJpegQuantTable(JpegQualityPreset::kGenericCamera, chroma, qualityCode, sizeCode, table, quality);
}

ExportImage* FinishedImage::CreateExportImage(int fileKind, ImageRendering* rendering, const FilePathSpec& target,
                                              ExportImageArray* array, int32_t) {
    return MakeExportImage(fileKind, rendering, target, array);
}

void FinishedImage::WriteProcessParamsToFile() {
    YLM_THROW("FinishedImage::WriteProcessParamsToFile", NbErrNotSupported);
}
void FinishedImage::SetCameraSettings() { YLM_THROW("FinishedImage::SetCameraSettings", NbErrNotSupported); }

// Turns a rectangle clockwise by fromAngle. The source is measured in the frame seen at viewAngle,
// whose sides are those of nativeRect_, swapped for a quarter turn. Every refusal returns its own
// code, and out may be null when only that code is wanted.
Image::ValidationCodes FinishedImage::MapRectBetweenRotations(const NbRect& source, float fromAngle, NbRect* out,
                                                              float viewAngle) {
    using P = ImageProcessParam;
    NbRect scratch;
    NbRect& dst = out ? *out : scratch;
    // The reset comes before the checks, so a refusal never leaves an old rectangle in out. For
    // the same reason out must not be the source itself, which would be cleared before it is read.
    dst = NbRect();
    // The fraction is tested before the conversion to int, so 90.5 is reported as not whole and
    // cannot pass as a quarter turn.
    if (fromAngle != std::floor(fromAngle)) return P::RotationNotWhole;
    const int from = P::WholeDegrees(fromAngle);
    if (from != 0 && from != 90 && from != 180 && from != 270) return P::RotationNotQuarter;
    int64_t W = int64_t(nativeRect_.Width()), H = int64_t(nativeRect_.Height());
    if (viewAngle == 90.0f || viewAngle == 270.0f) std::swap(W, H);
    // Ends are inclusive, so a right edge equal to W already lies outside. The start must also
    // leave room for the smallest crop side.
    if (source.left > W - P::kSmallestCropSide || source.top > H - P::kSmallestCropSide || source.right >= W ||
        source.bottom >= H)
        return P::CropOutside;
    const int64_t w = source.Width(), h = source.Height();
    int64_t left = source.left, top = source.top, width = w, height = h;
    // Example for 90 degrees in a 100 x 60 frame: left 10, top 5, right 29, bottom 14 is 20 wide
    // and 10 high. The new left is 60 - 14 - 1 = 45 and the new top is 10; with the sides swapped,
    // the result runs from (45, 10) to (54, 29).
    switch (from) {
    case 90: left = H - source.bottom - 1, top = source.left, width = h, height = w; break;
    case 180: left = W - source.right - 1, top = H - source.bottom - 1; break;
    case 270: left = source.top, top = W - source.right - 1, width = h, height = w; break;
    default: break;
    }
    dst = NbRect(int32_t(left), int32_t(top), int32_t(left + width - 1), int32_t(top + height - 1));
    return P::Valid;
}

// Returns the code of the first rule that fails, so the order of the checks decides what a caller
// sees when several fields are wrong. The capability queries select which rules apply. Crop and
// rotation come last, through MapRectBetweenRotations.
Image::ValidationCodes FinishedImage::ValidateProcessParams(const ImageProcessParam& p) {
    using P = ImageProcessParam;
    auto has = []<typename T>(const std::vector<T>& list, T v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    auto zero = [](const uint16_t* t) { return t[0] == 0 && t[1] == 0 && t[2] == 0; };
    if (p.lighting == ImageProcessParam::LightingAuto &&
        !has(GetSupportedBalanceTypes(), ImageProcessParam::BalanceAuto))
        return P::AutoLightingUnsupported;
    if (p.lighting == ImageProcessParam::LightingAsShot && !HasAtCaptureParams()) return P::NoAtCaptureParams;
    const bool click = CanClickBalance();
    // Balance type and ability must agree both ways: an image that can click-balance has to name a
    // type, and one that cannot has to carry BalanceNone.
    if (p.balanceType == ImageProcessParam::BalanceNone && click) return P::BalanceTypeRejected;
    if (p.balanceType != ImageProcessParam::BalanceNone && !click) return P::CannotClickBalance;
    if (p.whitePoint != 0) return P::CannotAdjustWhitePoint;
    if (click) {
        const uint16_t* t = p.balanceType == ImageProcessParam::BalanceCustom  ? p.customBalance
                            : p.balanceType == ImageProcessParam::BalanceAuto  ? p.autoBalance
                            : p.balanceType == ImageProcessParam::BalanceClick ? p.clickBalance
                                                                               : nullptr;
        // A clicked balance is tied to one camera: its source must equal this image's serial
        // number.
        if (p.balanceType == ImageProcessParam::BalanceClick && p.balanceSource != serialNumber_)
            return P::BalanceFromOtherCamera;
        if (t && zero(t)) return P::ZeroBalanceTriple;
    }
    const std::vector<P::Lighting> illuminants = GetSupportedIlluminants();
    // No lighting is acceptable only while there is at most one illuminant to choose from.
    if (p.lighting == ImageProcessParam::LightingNone) {
        if (illuminants.size() > 1) return P::MonochromeOnColor;
    } else if (!has(illuminants, p.lighting)) {
        return P::LightingUnsupported;
    }
    if (p.lighting == ImageProcessParam::LightingAuto && p.balanceType == ImageProcessParam::BalanceClick)
        return P::AutoLightingWithClickBalance;
    // Sharpening counts as requested only when amount and radius are both positive, so an amount
    // with radius 0 passes even if the image cannot sharpen.
    if (p.sharpenAmount > 0 && p.sharpenRadius > 0 && !CanSharpen()) return P::CannotSharpen;
    const std::vector<P::NoiseReductionMode> modes = GetNoiseReductionModes();
    // An image that offers no modes accepts just the mode its constructor set; otherwise the mode
    // has to be in the list.
    if (modes.empty() ? p.noiseReductionMode != kNoOwnNoiseReduction : !has(modes, p.noiseReductionMode))
        return P::NoiseModeUnsupported;
    // Every nonzero compensation is refused here; the ability only selects which code is returned.
    if (p.exposureCompensation != 0.0f) return CanAdjustExposure() ? P::ExposureOutOfRange : P::CannotAdjustExposure;
    float levels[3];
    // Rounding first makes the test for zero and ValidateLevels work on the same values.
    for (int i = 0; i < 3; ++i) levels[i] = P::RoundLevel(p.levels[i]);
    if ((levels[0] != 0.0f || levels[1] != 0.0f || levels[2] != 0.0f) && !CanAdjustTone()) return P::CannotAdjustTone;
    // Levels of an image that cannot adjust its tone are all 0 here, and
    // zero levels are no levels to check.
    if (CanAdjustTone()) {
        if (const ValidationCodes code = ValidateLevels(levels[0], levels[1], levels[2]); code != P::Valid) return code;
    }
    // An empty name or the default profile's name passes without the list of looks being built.
    if (!p.lookName.empty() && p.lookName != GetDefaultProfileName(0)) {
        const std::vector<std::string> looks = GetAvailableLooks();
        if (std::find(looks.begin(), looks.end(), p.lookName) == looks.end()) return P::LookUnavailable;
    }
    // The camera lighting picks one of the seven fine-tuning triples; an
    // index outside them names none.
    if (p.lightingIndex >= 0 && p.lightingIndex < P::kLightingTriples) {
        const uint16_t* t = p.fineTuneBalance[p.lightingIndex];
        if (!CanAdjustColorBalance()) {
            if (!zero(t)) return P::CannotAdjustColorBalance;
        } else {
            // The triple is stored unsigned but holds signed offsets: 0xFFFF is compared as -1.
            // Without the casts each negative offset would look like a large positive one.
            int16_t lo = 0, mid = 0, hi = 0;
            GetColorBalanceLimits(&lo, &mid, &hi);
            for (int i = 0; i < 3; ++i)
                if (int16_t(t[i]) < lo || int16_t(t[i]) > hi) return P::ColorBalanceOutOfLimits;
        }
    }
    if (!CanOptimizeLens()) {
        // -1 stands for no lens optimization and is the one value accepted from an image without
        // that ability.
        if (p.lensOptimization != -1) return P::CannotOptimizeLens;
    } else {
        int lo = 0, hi = 0;
        GetLensOptimizationRange(&lo, &hi);
        if (p.lensOptimization < lo || p.lensOptimization > hi) return P::LensOptimizationOutOfRange;
    }
    NbRect scratch;
    // The crop is measured in the unturned native frame, hence the view angle 0. The mapped
    // rectangle is dropped and only the code is used.
    return MapRectBetweenRotations(p.crop, p.rotation, &scratch, 0.0f);
}

// Equal parameters return early, which spares listeners a notice about nothing. The new set is
// stored before the notice goes out, so a listener that reads the image back sees the new values.
// ValidateProcessParams is a separate step and is not run here.
void FinishedImage::SetProcessParams(const ImageProcessParam& params) {
    if (params == processParams_) return;
    processParams_ = params;
    NotifyImageChange(ImageChangeParams);
}

// A quarter turn swaps the sides: a native 100 x 60 image at 90 degrees gives (0, 0) to (59, 99).
NbRect FinishedImage::GetImageRect() {
    const int rotation = ImageProcessParam::WholeDegrees(processParams_.rotation);
    if (rotation == 90 || rotation == 270) return NbRect(0, 0, nativeRect_.Height() - 1, nativeRect_.Width() - 1);
    return NbRect(0, 0, nativeRect_.Width() - 1, nativeRect_.Height() - 1);
}

NbRect FinishedImage::GetThumbnailRect() {
    const NbRect t = GetNativeThumbnailRect();
    const int rotation = ImageProcessParam::WholeDegrees(processParams_.rotation);
    if (rotation == 90 || rotation == 270) return NbRect(0, 0, t.Height() - 1, t.Width() - 1);
    return NbRect(0, 0, t.Width() - 1, t.Height() - 1);
}

// The image is closed while file_ still refers to the old path, and the new File is built from
// path_ only after the base class has handled the rename. If reopening fails, this throws although
// the rename has already been carried out.
void FinishedImage::Rename(const FilePathSpec& newPath) {
    if (open_) Close();
    Image::Rename(newPath);
    file_ = std::make_unique<File>(path_);
    if (const int status = EnsureOpen()) YLM_THROW("FinishedImage::Rename", status);
}

// Empty when there are no colour services. ReadColorCodes and BuildFinishedColorTransform compare
// other names with this one to recognize the default space.
std::string FinishedImage::DefaultSourceSpaceName() {
    const ColorServices* services = ColorServices::Get();
    return services ? services->GetStaticProfileName("ORVEX_sRGB.icm") : std::string();
}

const char* FinishedImage::ColorCodeProfileFile(int32_t code) {
    // The codes the program's TIFF export writes: 0 camera RGB, 1 linear
    // output, 2 ProPhoto; 3 (also the code of a file without the tag)
    // leaves the default sRGB.
    switch (code) {
    case 0: return "ZynRGB.icm";
    case 1: return "ERIMM_PCS3.icm";
    case 2: return "ProPhotoRGB.icm";
    case 3: return "ORVEX_sRGB.icm";
    // Null makes ReadColorCodes leave the source space as it is.
    default: return nullptr;
    }
}

// Replaces any earlier profile. The raw bytes stay in iccProfile_ even when there is no colour
// engine or the profile has no name; they are dropped only when the engine throws YlmErrp.
void FinishedImage::SetEmbeddedProfile(std::vector<uint8_t> bytes) {
    iccProfile_ = std::move(bytes);
    embeddedProfile_.Reset();
    ColorServices* services = ColorServices::Get();
    if (!services || iccProfile_.empty()) return;
    try {
        YlmRefPtr<ColorSpaceDesc> profile = services->MakeProfile(iccProfile_.data(), uint32_t(iccProfile_.size()));
        if (!profile) return;
        const std::string name = profile->Name();
        if (name.empty()) return;
        // The profile and the space name change together, and only once the name is known to be
        // usable, because BuildFinishedColorTransform applies the profile only to a space of
        // exactly this name.
        embeddedProfile_ = profile;
        sourceColorSpaceName_ = name;
    } catch (const YlmErrp&) {
        // Not a profile the engine can use: the image keeps its default space.
        iccProfile_.clear();
    }
}

YlmRefPtr<ColorSpaceDesc> FinishedImage::GetSourceColorSpaceDesc() {
    if (embeddedProfile_) return embeddedProfile_;
    return Image::GetSourceColorSpaceDesc();
}

// A sound belongs to the image when it lies in the same folder and has the same name apart from
// extension and letter case, as with Photo.TIF and photo.wav. Adding and removing both pass this
// test before the base class acts.
bool FinishedImage::IsOwnSound(const FilePathSpec& sound) const {
    if (!sound.GetFolder().IsSameFile(path_.GetFolder())) return false;
    // A name up to its last dot (the whole name without one).
    auto stem = [](const std::string& name) { return name.substr(0, name.rfind('.')); };
    return strcasecmp(stem(sound.GetFileName()).c_str(), stem(path_.GetFileName()).c_str()) == 0;
}

bool FinishedImage::AddSound(const FilePathSpec& sound) { return IsOwnSound(sound) && Image::AddSound(sound); }

bool FinishedImage::RemoveSound(const FilePathSpec& sound) { return IsOwnSound(sound) && Image::RemoveSound(sound); }

// A null result means that no conversion applies, and ConvertPixels takes a null transform as a
// plain copy. Otherwise the transform is made from a chain of profiles that starts at the source
// space.
YlmRefPtr<ColorTransform> FinishedImage::BuildFinishedColorTransform(const ImageProcessParam& params,
                                                                     const std::string& spaceName, int, int bits) {
    ColorServices* services = ColorServices::Get();
    if (!services) return YlmRefPtr<ColorTransform>();
    // Parameters that name no space (the image's own thumbnail builds
    // among them) leave the pixels as they are.
    const std::string target = params.outputSpaceMode == ImageProcessParam::OutputSpaceDefault
                                   ? services->GetStaticProfileName("ORVEX_sRGB.icm")
                                   : params.GetWorkingSpaceName();
    // The embedded profile describes the main image and the thumbnails made
    // with it; a space named for one thumbnail (the extended-range preview)
    // is found by its name.
    const bool embedded = embeddedProfile_ && spaceName == sourceColorSpaceName_;
    const YlmRefPtr<ColorSpaceDesc> source = embedded ? embeddedProfile_ : YlmRefPtr<ColorSpaceDesc>();
    const int flags = bits == 8 ? 1 : 5;
    std::vector<ProfileChainEntry> chain;
    // In file-profile mode the chain holds the source alone; in the other modes the target space
    // follows it.
    if (params.colorMode == ImageProcessParam::ColorModeFileProfile) {
        chain.push_back({spaceName, 1, source});
    } else {
        if (target.empty() || target == DefaultSourceSpaceName() || target == spaceName)
            return YlmRefPtr<ColorTransform>();
        chain.push_back({spaceName, 1, source});
        chain.push_back({target, 2, YlmRefPtr<ColorSpaceDesc>()});
    }
    return services->GetTransform(chain, flags);
}

void FinishedImage::SetFileBytes(std::vector<uint8_t> bytes, uint64_t fileLength) {
    fileBytes_ = std::move(bytes);
    // The view points into fileBytes_, so it has to be made after the move and made again whenever
    // that buffer is replaced.
    view_ = lumora::ByteView(fileBytes_.data(), fileBytes_.size());
    // The length is never below the number of loaded bytes, so the range test in ReadFileBytes
    // cannot refuse a position the view covers.
    fileLength_ = std::max<uint64_t>(fileLength, fileBytes_.size());
}

// order_ changes only when a header is recognized; a failed probe leaves the previous order in
// force.
bool FinishedImage::DetectByteOrder(uint64_t at) {
    const auto order = lumora::tiff::HeaderOrder(view_, at);
    if (order) order_ = *order;
    return order.has_value();
}

// Tries every offset in turn, so a header behind leading bytes is found too. A hit also sets
// order_ through DetectByteOrder, while storing the returned offset in tiffBase_ is left to the
// caller.
std::optional<uint64_t> FinishedImage::FindTIFFHeader() {
    if (view_.size() < 4) return std::nullopt;
    for (uint64_t i = 0; i + 4 < view_.size(); ++i)
        if (DetectByteOrder(i)) return i;
    return std::nullopt;
}

std::optional<lumora::tiff::TiffDirectory> FinishedImage::DirectoryAt(uint64_t ifd) const {
    // Offset 0 means "no directory" in TIFF, so a chain's end or an absent pointer can be passed
    // in without a check.
    if (ifd == 0) return std::nullopt;
    // Offsets in the file count from the TIFF header, so the view is cut there. The min keeps the
    // unsigned subtraction from wrapping when tiffBase_ lies beyond the loaded bytes.
    const auto tiff = view_.sub(tiffBase_, view_.size() - std::min(tiffBase_, view_.size()));
    if (!tiff) return std::nullopt;
    return lumora::tiff::TiffDirectory::At(*tiff, order_, ifd);
}

// Returns the entry's position in view_, not relative to the header. In the 12-byte entry the type
// lies at +2, the count at +4 and the value or offset at +8, which is where the readers below
// look.
std::optional<uint64_t> FinishedImage::FindIFDEntry(uint64_t ifd, uint16_t tag) const {
    const auto directory = DirectoryAt(ifd);
    if (!directory) return std::nullopt;
    // The limit keeps a damaged entry count from driving a long search.
    if (directory->Count() == 0 || directory->Count() > kMaxDirectoryEntries) return std::nullopt;
    for (uint32_t i = 0; i < directory->Count(); ++i) {
        const auto entry = directory->Entry(i);
        // An entry beyond the loaded bytes, or an empty one, ends the directory.
        if (!entry || (entry->tag == 0 && entry->type == 0)) return std::nullopt;
        if (entry->tag == tag) return tiffBase_ + entry->position;
    }
    return std::nullopt;
}

// A missing tag and an unreadable entry both give 0, so callers treat 0 as absent.
uint32_t FinishedImage::GetIFDCount(uint64_t ifd, uint16_t tag) const {
    const auto e = FindIFDEntry(ifd, tag);
    uint32_t count = 0;
    if (!e || !view_.u32(*e + 4, order_, count)) return 0;
    return count;
}

// Reads one number straight from the entry's value field. A 16-bit value starts at byte 8 in
// either byte order, because TIFF places short values at the front of the field. Other types give
// 0, just like a missing tag. Where several values may be present, check the count first: once
// they outgrow four bytes, the field holds an offset instead.
uint32_t FinishedImage::GetIFDValue(uint64_t ifd, uint16_t tag) const {
    const auto e = FindIFDEntry(ifd, tag);
    if (!e) return 0;
    uint16_t type = 0;
    if (!view_.u16(*e + 2, order_, type)) return 0;
    if (type == TiffType::Short || type == TiffType::SShort) {
        uint16_t v = 0;
        return view_.u16(*e + 8, order_, v) ? v : 0;
    }
    if (type == TiffType::Long || type == TiffType::SLong) {
        uint32_t v = 0;
        return view_.u32(*e + 8, order_, v) ? v : 0;
    }
    return 0;
}

// Tells where an entry's data starts, relative to tiffBase_, so callers add the base themselves. 0
// means that the tag is missing or its type is unknown.
uint32_t FinishedImage::GetIFDValueOffset(uint64_t ifd, uint16_t tag) const {
    const auto e = FindIFDEntry(ifd, tag);
    if (!e) return 0;
    uint16_t type = 0;
    uint32_t count = 0, stored = 0;
    // The entry lies inside the loaded bytes: FindIFDEntry checked all 12.
    (void)view_.u16(*e + 2, order_, type);
    (void)view_.u32(*e + 4, order_, count);
    (void)view_.u32(*e + 8, order_, stored);
    // The entry's own position goes along because up to four bytes of data sit inside the entry:
    // one 16-bit value does, three of them (6 bytes) lie at the stored offset.
    const lumora::tiff::DirectoryEntry entry{0, type, count, stored, *e - tiffBase_};
    // Without an element size there is no data length, and so no way to tell inline data from an
    // offset.
    if (lumora::tiff::TypeSize(type) == 0) return 0;
    return uint32_t(entry.DataOffset());
}

// Accepts ASCII entries only and may read from the file, since text can lie beyond the loaded
// bytes. GetIFDCount includes the closing NUL that is stripped here, so a count is normally one
// more than the length of this string.
std::string FinishedImage::GetIFDString(uint64_t ifd, uint16_t tag) {
    const auto e = FindIFDEntry(ifd, tag);
    if (!e) return {};
    uint16_t type = 0;
    if (!view_.u16(*e + 2, order_, type) || type != TiffType::Ascii) return {};
    const uint32_t count = GetIFDCount(ifd, tag);
    const uint64_t at = tiffBase_ + GetIFDValueOffset(ifd, tag);
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(at, count, bytes)) return {};
    std::string s(bytes.begin(), bytes.end());
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

// 0 stands both for the end of the chain and for a directory that cannot be read.
uint32_t FinishedImage::GetNextIFD(uint64_t ifd) const {
    const auto directory = DirectoryAt(ifd);
    return directory ? directory->Next().value_or(0) : 0;
}

// Takes an offset relative to tiffBase_ and looks only at the loaded bytes. Missing bytes or a
// zero denominator give 0. Dividing in double keeps all 32 bits of both parts until the final
// rounding to float.
float FinishedImage::ReadRational(uint64_t offset) const {
    uint32_t n = 0, d = 0;
    if (!view_.u32(tiffBase_ + offset, order_, n) || !view_.u32(tiffBase_ + offset + 4, order_, d) || d == 0)
        return 0.0f;
    return float(double(n) / double(d));
}

bool FinishedImage::ReadFileBytes(uint64_t position, uint64_t count, std::vector<uint8_t>& out) {
    // Subtracting avoids the overflow that position + count could have. The test also comes before
    // the resize, so a damaged count cannot ask for more memory than the file is long.
    if (position > fileLength_ || count > fileLength_ - position) return false;
    out.resize(count);
    // Loaded bytes answer first. A range that is not wholly loaded is read from the file in full,
    // which moves the file's position. After a false result the contents of out mean nothing.
    if (view_.copy(position, out.data(), count)) return true;
    if (!file_ || !file_->IsOpen()) return false;
    try {
        file_->Seek(int64_t(position), SEEK_SET);
        return count == 0 || file_->ReadExactly(out.data(), 1, count) == count;
    } catch (...) {
        // A read that fails in any way answers that the bytes are not there.
        return false;
    }
}

namespace {

// One row of 8-bit destination samples from 8-bit samples, or from the high
// byte of host-order 16-bit samples (hi: that byte's place in a sample).
template <int Channels>
void NarrowRow(const uint8_t* const* s, int64_t sp, uint8_t* const* d, int64_t dp, int32_t columns, int hi) {
    // sp and dp are the byte steps from one pixel to the next. For 8-bit input hi is 0, and the
    // same loop becomes a plain copy.
    for (int k = 0; k < Channels; ++k) {
        const uint8_t* from = s[k] + hi;
        uint8_t* to = d[k];
        for (int32_t c = 0; c < columns; ++c) to[c * dp] = from[c * sp];
    }
}

#if defined(__x86_64__)
// Handles whole groups of 32 samples and returns how many it has done; the caller finishes the
// rest. The target attribute compiles it for AVX2 whatever the build flags say, so it may be
// called only after the processor has been tested.
__attribute__((target("avx2"))) int64_t NarrowSamplesAvx2(const uint8_t* from, uint8_t* to, int64_t samples, int hi) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    int64_t i = 0;
    for (; i + 32 <= samples; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 2 * i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 2 * i + 32));
        // Each 16-bit lane must be down to 0..255 before the pack, which saturates: taking the
        // high byte of 0x1234 gives 0x12, whereas packing it unshifted would give 255.
        if (hi) {
            a = _mm256_srli_epi16(a, 8);
            b = _mm256_srli_epi16(b, 8);
        } else {
            a = _mm256_and_si256(a, low);
            b = _mm256_and_si256(b, low);
        }
        // The pack works within 128-bit halves: put the quarters in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), packed);
    }
    return i;
}
#endif

// The high (hi 1) or low (hi 0) byte of each 16-bit sample, many at a time
// where the processor can.
void NarrowSamples(const uint8_t* from, uint8_t* to, int64_t samples, int hi) {
    // The stages share i, each going on where the previous one stopped. With AVX2, 100 samples go
    // as 96 in groups of 32; no group of 16 fits after that, and the last 4 are done singly.
    int64_t i = 0;
#if defined(__x86_64__)
    // Static, so the processor is asked once and not for every row.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) i = NarrowSamplesAvx2(from, to, samples, hi);
#endif
#ifdef __SSE2__
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= samples; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * i + 16));
        if (hi) {
            a = _mm_srli_epi16(a, 8);
            b = _mm_srli_epi16(b, 8);
        } else {
            a = _mm_and_si128(a, low);
            b = _mm_and_si128(b, low);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < samples; ++i) to[i] = from[2 * i + hi];
}

} // namespace

// Writes the overlap of source and destination. With a transform all the work goes to
// TransformPixelsInBands, and swapped is not passed on. Without one, samples are copied, narrowed
// to their high byte, widened to 16 bits or byte-swapped, and a gray source is repeated over the
// three destination channels.
void FinishedImage::ConvertPixels(ColorTransform* transform, const VrelSharpenPlanes& source,
                                  const VrelSharpenPlanes& destination, bool swapped) {
    if (transform) {
        TransformPixelsInBands(*this, transform, source, destination);
        return;
    }
    const bool wide = source.bitsPerSample == 16, wideOut = destination.bitsPerSample == 16;
    const int channels = destination.channels == 1 ? 1 : 3;
    const bool gray = source.channels == 1;
    const int32_t rows = std::min(source.rows, destination.rows);
    const int32_t columns = std::min(source.columns, destination.columns);
    if (rows <= 0 || columns <= 0) return;
    const int64_t sp = source.pixelStride, dp = destination.pixelStride;
    // Where the high byte of a 16-bit sample lies.
    const bool littleSamples = (std::endian::native == std::endian::little) != swapped;
    // swapped means that the samples are not in host order. On a little-endian host 0x1234 lies as
    // 34 12, so the high byte is at 1; swapped it lies as 12 34, and the high byte is at 0. For
    // 8-bit input hi stays 0.
    const int hi = wide && littleSamples ? 1 : 0;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* s[3];
        uint8_t* d[3];
        for (int k = 0; k < channels; ++k) {
            s[k] = static_cast<const uint8_t*>(source.plane[gray ? 0 : k]) + int64_t(r) * source.rowStride;
            d[k] = static_cast<uint8_t*>(destination.plane[k]) + int64_t(r) * destination.rowStride;
        }
        // Interleaved into interleaved of the same channels, the same way
        // up: whole rows at once.
        const bool packed =
            (channels == 1 && gray) || (channels == 3 && !gray && s[1] == s[0] + (sp / 3) && s[2] == s[1] + (sp / 3) &&
                                        d[1] == d[0] + (dp / 3) && d[2] == d[1] + (dp / 3));
        const int64_t samples = int64_t(columns) * channels;
        // The strides must equal the pixel size exactly. With any gap between pixels, a whole-row
        // copy would read and write the gaps as samples.
        if (packed && sp == channels * (wide ? 2 : 1) && dp == channels * (wideOut ? 2 : 1)) {
            if (wide == wideOut) {
                std::memcpy(d[0], s[0], size_t(samples) * (wide ? 2 : 1));
                // The copy keeps the source's byte order, so a swapped row is put into host order
                // in place afterwards.
                if (wide && swapped) {
                    for (int64_t i = 0; i < samples; ++i) std::swap(d[0][2 * i], d[0][2 * i + 1]);
                }
            } else if (wide) {
                NarrowSamples(s[0], d[0], samples, hi);
            } else {
                const uint8_t* from = s[0];
                uint8_t* to = d[0];
                // Writing the byte twice equals multiplying by 257: 0x12 becomes 0x1212 and 255
                // becomes 65535, so full white stays full white. Both halves are the same, so byte
                // order plays no part.
                for (int64_t i = 0; i < samples; ++i) to[2 * i] = to[2 * i + 1] = from[i];
            }
            continue;
        }
        // 8-bit output that is not packed ends here; hi already allows for swapped samples. The
        // loop below is left with 16-bit output only.
        if (!wideOut) {
            if (channels == 3) {
                NarrowRow<3>(s, sp, d, dp, columns, hi);
            } else {
                NarrowRow<1>(s, sp, d, dp, columns, hi);
            }
            continue;
        }
        for (int32_t c = 0; c < columns; ++c)
            for (int k = 0; k < channels; ++k) {
                uint16_t v;
                if (wide) {
                    // Copied through memcpy because a plane with arbitrary strides need not be
                    // aligned for uint16_t.
                    std::memcpy(&v, s[k] + c * sp, 2);
                    if (swapped) v = uint16_t(v >> 8 | v << 8);
                } else {
                    v = uint16_t(s[k][c * sp] * 257);
                }
                std::memcpy(d[k] + c * dp, &v, 2);
            }
    }
}

// The first date that parses is kept: the original capture time is tried before the general date
// tag, and once dateTimeRead_ is set later calls change nothing. The text and the time are stored
// together.
bool FinishedImage::ReadCaptureDate(uint64_t ifd) {
    if (dateTimeRead_) return true;
    for (uint16_t tag : {uint16_t(TagDateTimeOriginal), uint16_t(TagDateTime)}) {
        const std::string text = GetIFDString(ifd, tag);
        time_t t = 0;
        if (!text.empty() && ParseExifDateTime(text, &t)) {
            captureTime_ = t;
            dateTimeString_ = text;
            dateTimeRead_ = true;
            return true;
        }
    }
    return false;
}

// Decides whether the file is finished output of the maker's software. The maker's name in the
// Software text is enough; failing that, the make must be Orvex and the model must not start with
// one of the three excluded prefixes. The answer is also kept in finishedZyn_, which starts as
// false so that every early return leaves it so.
bool FinishedImage::TestForFinishedZynImage(uint64_t ifd) {
    finishedZyn_ = false;
    if (GetIFDCount(ifd, TagSoftware) <= 4) return false;
    // A side effect that callers depend on: the date is read even when the answer turns out to be
    // no, but not when the Software text is too short to get this far.
    ReadCaptureDate(ifd);
    const std::string software = GetIFDString(ifd, TagSoftware);
    if (Lower(software).find(kMakerSoftware) == std::string::npos) {
        const std::string model = GetIFDString(ifd, TagModel);
        if (GetIFDCount(ifd, TagModel) < 5) return false;
        if (model.rfind("ZynA", 0) == 0 || model.rfind("ZynB", 0) == 0 || model.rfind("ZynC", 0) == 0) return false;
        // Six is the five letters of "Orvex" and the closing NUL.
        if (GetIFDCount(ifd, TagMake) != 6 || GetIFDString(ifd, TagMake) != "Orvex") return false;
    }
    // Two or more sub-directory offsets do not fit in the entry, so they form a list of 4-byte
    // values and the second one lies at +4. A colour filter array pattern in that directory marks
    // unprocessed sensor data, which rules out a finished image.
    if (GetIFDCount(ifd, TagSubIFDs) >= 2) {
        const uint64_t list = tiffBase_ + GetIFDValueOffset(ifd, TagSubIFDs);
        uint32_t second = 0;
        if (view_.u32(list + 4, order_, second) && FindIFDEntry(second, TagCfaPattern)) return false;
    }
    finishedZyn_ = true;
    return true;
}

// Takes a position in the file, with tiffBase_ already added. The iptc fields are set only when
// the record accepts the bytes; a refused record is reset and nothing of it remains.
void FinishedImage::ReadIPTCRecord(uint64_t offset, uint32_t count) {
    if (count <= 1 || offset == 0) return;
    // The count is in 4-byte units: 100 means 400 bytes. The largest count that passes the 16-bit
    // limit below is 16383, or 65532 bytes.
    const uint64_t length = uint64_t(count) * 4;
    std::vector<uint8_t> bytes;
    // A record longer than the record can hold is refused, never cut short.
    if (length > 0xFFFF || !ReadFileBytes(offset, length, bytes)) return;
    if (iptcRecord_.SetFromBuffer(bytes.data(), uint16_t(length))) {
        iptcCount_ = count;
        iptcOffset_ = offset;
        iptcRead_ = true;
    } else {
        iptcRecord_.Reset();
    }
}

// Mirrored orientations, and the 0 that stands for a missing tag, count as unrotated.
float FinishedImage::RotationOfOrientation(uint32_t orientation) {
    // The Orientation values that ask for a turn of 180, 90 and 270 degrees.
    enum : uint32_t { kRotated180 = 3, kRotated90 = 6, kRotated270 = 8 };
    switch (orientation) {
    case kRotated180: return 180.0f;
    case kRotated90: return 90.0f;
    case kRotated270: return 270.0f;
    default: return 0.0f;
    }
}

// Reads the main directory and refuses layouts the image cannot handle. Fields are filled as the
// parse goes, so after an error some of them already hold this file's values. The result of
// TestForFinishedZynImage does not stop the parse; it is called for finishedZyn_ and the capture
// date.
int FinishedImage::ParseMainIFD() {
    const uint64_t ifd = ifd0_;
    TestForFinishedZynImage(ifd);
    const uint32_t iptcCount = GetIFDCount(ifd, TagIPTC);
    if (iptcCount) ReadIPTCRecord(tiffBase_ + GetIFDValueOffset(ifd, TagIPTC), iptcCount);
    if (copyright_.empty()) copyright_ = GetIFDString(ifd, TagCopyright);
    cameraMake_ = GetIFDString(ifd, TagMake);
    cameraModel_ = GetIFDString(ifd, TagModel);
    // "Zyn Corvid" has ten characters, so index 10 is the suffix letter. Lowering it gives both
    // spellings of the model one name.
    if (cameraModel_.size() == 11 && cameraModel_.rfind("Zyn Corvid", 0) == 0 && cameraModel_[10] == 'N')
        cameraModel_[10] = 'n';
    software_ = GetIFDString(ifd, TagSoftware);
    processParams_.rotation = RotationOfOrientation(GetIFDValue(ifd, TagOrientation));
    const uint32_t photometric = GetIFDValue(ifd, TagPhotometric);
    // In TIFF 1 is grayscale with black at zero and 2 is RGB; palette, inverted gray and other
    // layouts are refused.
    if (photometric != 1 && photometric != 2) return NbErrNotFinishedImage;
    isColor_ = photometric == 2;
    const uint32_t width = GetIFDValue(ifd, TagImageWidth);
    const uint32_t height = GetIFDValue(ifd, TagImageLength);
    // Zero would wrap in width - 1 below, and sides above INT32_MAX do not fit the rectangle's
    // 32-bit fields.
    if (width == 0 || height == 0 || width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX))
        return NbErrNotFinishedImage;
    nativeRect_ = NbRect(0, 0, int32_t(width - 1), int32_t(height - 1));
    // Once headerRead_ is set, a further parse refreshes nativeRect_ but leaves crop and colour
    // mode alone, so settings changed since then survive.
    if (!headerRead_) {
        imageRect_ = nativeRect_;
        processParams_.crop = nativeRect_;
        processParams_.colorMode = isColor_ ? ImageProcessParam::ColorModeColor : ImageProcessParam::ColorModeGrayscale;
    }
    const uint32_t samples = GetIFDValue(ifd, TagSamplesPerPixel);
    if (samples != 1 && samples != 3) return NbErrNotFinishedImage;
    samplesPerPixel_ = int32_t(samples);
    // One bits value per sample, all equal.
    if (GetIFDCount(ifd, TagBitsPerSample) != samples) return NbErrNotFinishedImage;
    uint32_t bits = 0;
    // A single value sits in the entry itself. Three 16-bit values take 6 bytes and lie elsewhere,
    // so they are read through the offset, and each must equal the one before.
    if (samples == 1) {
        bits = GetIFDValue(ifd, TagBitsPerSample);
    } else {
        const uint64_t at = tiffBase_ + GetIFDValueOffset(ifd, TagBitsPerSample);
        for (uint32_t i = 0; i < samples; ++i) {
            uint16_t b = 0;
            if (!view_.u16(at + 2 * i, order_, b) || (i && b != bits)) return NbErrNotFinishedImage;
            bits = b;
        }
    }
    if (bits != 8 && bits != 16) return NbErrNotFinishedImage;
    bytesPerSample_ = int32_t(bits / 8);
    compression_ = int32_t(GetIFDValue(ifd, TagCompression));
    // 1 is uncompressed and 7 is JPEG in TIFF.
    if (compression_ != 1 && compression_ != 7) return NbErrNotFinishedImage;
    // The image must be one strip: with a count of 1 the entry holds the offset itself, not a
    // pointer to a list, and the rows-per-strip test below confirms that the strip covers the full
    // height.
    if (GetIFDCount(ifd, TagStripOffsets) != 1) return NbErrNotFinishedImage;
    imageDataOffset_ = GetIFDValue(ifd, TagStripOffsets);
    const uint64_t dataSize = uint64_t(width) * height * samples * uint64_t(bytesPerSample_);
    if (imageDataOffset_ == 0 || imageDataOffset_ > fileLength_ || dataSize > fileLength_ - imageDataOffset_)
        return NbErrNotFinishedImage;
    if (GetIFDValue(ifd, TagRowsPerStrip) != height) return NbErrNotFinishedImage;
    stripByteCount_ = GetIFDValue(ifd, TagStripByteCounts);
    // Container kind 2 must have a strip of exactly the size of the pixels; for the others it is
    // enough that the length is not 0.
    if (stripByteCount_ == 0 || (containerKind_ == 2 && stripByteCount_ != dataSize)) return NbErrNotFinishedImage;
    const uint32_t iccCount = GetIFDCount(ifd, TagICCProfile);
    // Four bytes or fewer would sit inside the entry and are too few to be a profile.
    if (iccCount > 4) {
        // A profile whose bytes are not in the file is ignored.
        std::vector<uint8_t> icc;
        try {
            if (ReadFileBytes(tiffBase_ + GetIFDValueOffset(ifd, TagICCProfile), iccCount, icc))
                SetEmbeddedProfile(std::move(icc));
        } catch (const std::bad_alloc&) {
            // Running out of memory is reported with its own code, whereas a profile that cannot
            // be used leaves the parse successful.
            return NbErrProfileAllocFailed;
        }
    }
    return 0;
}

// Locates the thumbnail. A directory that names no data returns 0 with the thumbnail's position
// untouched, so success alone does not mean that there is a thumbnail. Data that would run past
// the end of the file is an error.
int FinishedImage::ParseThumbnailIFD() {
    const uint64_t ifd = ifd1_;
    if (!DirectoryAt(ifd)) return NbErrNoThumbnailDirectory;
    thumbnailCompression_ = int32_t(GetIFDValue(ifd, TagCompression));
    uint64_t offset = GetIFDValue(ifd, TagStripOffsets);
    // Compression 6 is the old TIFF form of JPEG, which has its own offset and length tags instead
    // of strips. Lengths of 63 bytes or less are ignored.
    if (offset == 0 && thumbnailCompression_ == 6 && GetIFDValue(ifd, TagJpegLength) > 63) {
        offset = GetIFDValue(ifd, TagJpegOffset);
        thumbnailJpegLength_ = GetIFDValue(ifd, TagJpegLength);
    }
    if (offset == 0) return 0;
    if (thumbnailJpegLength_ != 0) {
        // An embedded JPEG: its own header gives the size, which the
        // directory often leaves out.
        const uint64_t position = tiffBase_ + offset;
        if (position > fileLength_ || thumbnailJpegLength_ > fileLength_ - position) return NbErrNoThumbnailDirectory;
        thumbnailOffset_ = position;
        return 0;
    }
    const uint32_t width = GetIFDValue(ifd, TagImageWidth);
    const uint32_t height = GetIFDValue(ifd, TagImageLength);
    uint32_t channels = GetIFDValue(ifd, TagSamplesPerPixel);
    // A missing SamplesPerPixel is taken as three channels.
    if (channels == 0) channels = 3;
    if (width == 0 || height == 0 || width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX) || channels > 4)
        return NbErrNoThumbnailDirectory;
    const uint64_t position = tiffBase_ + offset;
    // One byte per sample: 160 x 120 with 3 channels needs 57600 bytes. With both sides limited to
    // INT32_MAX and at most 4 channels the product still fits 64 bits.
    const uint64_t size = uint64_t(channels) * width * height;
    if (position > fileLength_ || size > fileLength_ - position) return NbErrNoThumbnailDirectory;
    thumbnailOffset_ = position;
    thumbnailChannels_ = int32_t(channels);
    thumbnailBounds_ = NbRect(0, 0, int32_t(width - 1), int32_t(height - 1));
    return 0;
}

void FinishedImage::ReadColorCodes() {
    // Code 3 names the default space, so a file without the tag, or with a damaged one, keeps it.
    // The two codes change together or not at all.
    colorCodes_[0] = colorCodes_[1] = 3;
    constexpr uint16_t kTagColorCodes = lumora::tiff::TagNumber(lumora::tiff::Tag::ColorCodes);
    // Two 32-bit values take 8 bytes, so they are always stored outside the entry. Only the first
    // one selects the source space below.
    if (GetIFDCount(privateIFD_, kTagColorCodes) == 2) {
        const uint64_t at = tiffBase_ + GetIFDValueOffset(privateIFD_, kTagColorCodes);
        uint32_t a = 0, b = 0;
        if (view_.u32(at, order_, a) && view_.u32(at + 4, order_, b)) {
            colorCodes_[0] = int32_t(a);
            colorCodes_[1] = int32_t(b);
        }
    }
    // A file without a profile of its own is in the space its codes name.
    if (embeddedProfile_ || sourceColorSpaceName_ != DefaultSourceSpaceName()) return;
    const ColorServices* services = ColorServices::Get();
    const char* file = ColorCodeProfileFile(colorCodes_[0]);
    if (!services || !file) return;
    const std::string name = services->GetStaticProfileName(file);
    if (!name.empty()) sourceColorSpaceName_ = name;
}

// Reads the camera settings text and the colour codes, then uses the text's date if no directory
// has supplied one. It returns 0 on every path, since all of this is optional.
int FinishedImage::ParsePrivateIFD() {
    if (privateIFD_ == 0) return 0;
    const std::string text = GetIFDString(privateIFD_, lumora::tiff::TagNumber(lumora::tiff::Tag::CameraSettings));
    // An empty or missing text leaves an earlier settings block in place.
    if (!text.empty()) cameraSettingsBlock_ = text;
    ReadColorCodes();
    const size_t date = cameraSettingsBlock_.find("Date:");
    if (dateTimeRead_ || date == std::string::npos) return 0;
    // Three groups of digits (month, day, year as the camera writes them),
    // then the time from the next digit on.
    const std::string& t = cameraSettingsBlock_;
    std::string groups[3];
    size_t at = date + 5;
    for (std::string& group : groups) {
        while (at < t.size() && !std::isdigit(static_cast<unsigned char>(t[at]))) ++at;
        while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) group += t[at++];
        // An empty group means that the text ended too early; the date is then left unset.
        if (group.empty()) return 0;
    }
    while (at < t.size() && !std::isdigit(static_cast<unsigned char>(t[at]))) ++at;
    // Groups a, b, c are joined as c:a:b, which puts the year first as in Exif dates, and the rest
    // of the text from the next digit follows as the time.
    const std::string stamp = groups[2] + ":" + groups[0] + ":" + groups[1] + ":" + t.substr(at);
    time_t when = 0;
    if (ParseExifDateTime(stamp, &when)) {
        captureTime_ = when;
        // 19 characters are the length of an Exif date and time; settings text after the time is
        // cut off.
        dateTimeString_ = stamp.substr(0, 19);
        dateTimeRead_ = true;
    }
    return 0;
}

int FinishedImage::ParseExifIFD() {
    if (copyright_.empty()) copyright_ = GetIFDString(exifIFD_, TagCopyright);
    return 0;
}

} // namespace NimbalCore
