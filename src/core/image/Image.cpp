/*
 * Holds the behaviour that images share: opening and closing, change notices, the state as last
 * saved, checks of the file's identity, pixel layout geometry and the info texts. Setters such as
 * SetProcessParams compare first, then mark the image modified and call NotifyImageChange, which
 * tells the listeners at once or queues the notice in the thread's innermost HeldNotices. A Saved
 * notice also makes KeepStoredState record what DiscardChanges later restores. Open, EnsureOpen
 * and OwnFileWrite work with fileRead_, the identity of the file the image was read from, so that
 * a file replaced from outside is noticed. Several methods are plain defaults that answer with
 * zeros, null, false or NbErrNotImplemented.
 */
#include "Image.h"

#include "CameraSettingsStrings.h"
#include "ColorServices.h"
#include "File.h"
#include "ImagePool.h"
#include "ImageRef.h"
#include "LocalTime.h"
#include "NbErrorCodes.h"
#include "PixelArray.h"
#include "PixelShift.h"
#include "StCriticalSectionLock.h"
#include "YlmErrp.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace NimbalCore {

namespace {

// The look profiles a camera look setting stands for: colour, monochrome.
const char* const kDefaultLooks[8][2] = {
    {"ZynProductLook.icm", "ZynProductGrayscale.icm"},      {"ZynPortraitLook.icm", "ZynPortraitGrayscale.icm"},
    {"ZynProductLookRed.icm", "ZynProductGrayscale.icm"},   {"ZynPortraitLookRed.icm", "ZynPortraitGrayscale.icm"},
    {"ZynProductGrayscale.icm", "ZynProductGrayscale.icm"}, {"ZynPortraitGrayscale.icm", "ZynProductGrayscale.icm"},
    {"ZynWeddingLook.icm", "ZynProductGrayscale.icm"},      {"ZynEventLook.icm", "ZynProductGrayscale.icm"},
};

// Empty without an engine as well as for an unregistered file, so callers need only one test.
std::string StaticProfileName(const char* fileName) {
    const ColorServices* services = ColorServices::Get();
    return services ? services->GetStaticProfileName(fileName) : std::string();
}

// Two-digit (or n-digit) field of a text; false when it is not all digits.
bool Digits(const std::string& text, size_t at, size_t count, int* value) {
    // Checked before the loop, so a short text fails instead of being read past its end.
    if (at + count > text.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return true;
}

std::string FormatInt(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return buffer;
}

// "%d by %d pixels" without handing a translated text to printf.
std::string FormatTwoInts(std::string format, int a, int b) {
    // Each pass replaces the first %d left, so the values land in order: 40 and 30 give "40 by 30
    // pixels". A format with a single %d drops the second value, and one with none comes back
    // unchanged.
    for (int value : {a, b}) {
        const size_t at = format.find("%d");
        if (at == std::string::npos) break;
        format.replace(at, 2, FormatInt(value));
    }
    return format;
}

// Null stays null, so an absent plane does not become a stray pointer when a layout is turned.
void* Moved(void* p, int64_t offset) { return p ? static_cast<void*>(static_cast<uint8_t*>(p) + offset) : nullptr; }

// The shift copies of unrotated strips: interleaved 16-bit RGB rows into
// interleaved RGB (or the first channel into grey) rows, as contiguous runs.
// False when the layouts are not of that shape (turned, padded or
// reordered), for the general loop.
bool ShiftInterleavedRows(const PixelLayout& from, const PixelLayout& to, int32_t rows, int32_t columns, bool twelve) {
    auto* s0 = static_cast<const uint8_t*>(from.base[0]);
    auto* d0 = static_cast<uint8_t*>(to.base[0]);
    // The source needs three adjacent 16-bit samples per pixel, at bytes 0, 2 and 4 with a step of
    // 6. Addresses and row steps must be even because the rows are read through uint16_t pointers.
    if (!s0 || !d0 || from.columnOffset != 6 || from.base[1] != s0 + 2 || from.base[2] != s0 + 4 ||
        (reinterpret_cast<uintptr_t>(s0) & 1) || (from.rowOffset & 1))
        return false;
    const int b = to.sampleType == PixelSample8 ? 1 : 2;
    if (to.channels == 3 && (to.columnOffset != 3 * b || to.base[1] != d0 + b || to.base[2] != d0 + 2 * b))
        return false;
    if (to.channels == 1 && to.columnOffset != b) return false;
    if (b == 2 && ((reinterpret_cast<uintptr_t>(d0) & 1) || (to.rowOffset & 1))) return false;
    // 12-bit samples lose 4 bits for 8-bit output, so 4095 gives 255; 16-bit samples lose 8. The
    // shifts must match those of the general loop in TransformPixels, or turned and unturned
    // strips would differ in brightness.
    const int shift8 = twelve ? 4 : 8, shift16 = twelve ? 4 : 0;
    for (int32_t r = 0; r < rows; ++r) {
        const auto* s = reinterpret_cast<const uint16_t*>(s0 + int64_t(r) * from.rowOffset);
        uint8_t* drow = d0 + int64_t(r) * to.rowOffset;
        if (to.channels == 3) {
            const int64_t n = int64_t(columns) * 3;
            if (b == 1)
                ShiftSamplesTo8(s, drow, n, shift8);
            else
                ShiftSamplesTo16(s, reinterpret_cast<uint16_t*>(drow), n, shift16);
        } else if (b == 1) {
            ShiftFirstOfThreeTo8(s, drow, columns, shift8);
        } else {
            ShiftFirstOfThreeTo16(s, reinterpret_cast<uint16_t*>(drow), columns, shift16);
        }
    }
    return true;
}

} // namespace

Image::Image(const FilePathSpec& path) : path_(path), previousPath_(path) {}

Image::~Image() {
    // Named with its class because the derived part is already destroyed here and a virtual call
    // could not reach it.
    if (open_) Image::Close();
}

namespace {

// Null means that End deletes the image itself.
std::atomic<Image::Ender> installedEnder{nullptr};

} // namespace

// Returns the hook it replaces, so the caller can put it back later.
Image::Ender Image::SetEnder(Ender ender) { return installedEnder.exchange(ender); }

// With an ender installed the image is handed over and not deleted here, so the ender then decides
// its fate.
void Image::End(Image* image) {
    if (!image) return;
    if (const Ender ender = installedEnder.load()) return ender(image);
    delete image;
}

bool Image::Release() {
    // Always the pool's lock before the image's: eviction holds the pool's
    // lock while it takes images' locks, so the other order could deadlock.
    StCriticalSectionLock poolGuard(ImagePool::GetPoolLock());
    StCriticalSectionLock imageGuard(GetMutex());
    // Two references are taken to be the caller's and the pool's; without this step the pool's
    // would be left as the last one. HoldsImage makes sure that the entry under this path is this
    // very image before it is removed.
    if (GetReferenceCount() == 2) {
        ImagePool* pool = ImagePool::Live();
        if (pool && pool->HoldsImage(path_, this)) pool->Remove(path_);
    }
    return RemoveReference();
}

// Half the size is added to the edge, so a rectangle that does not start at zero is centred too:
// left 100 and width 50 give 125.
void Image::CenterCloseUpPoint() {
    const NbRect r = GetImageRect();
    closeUpPoint_[0] = int32_t(r.left + r.Width() / 2);
    closeUpPoint_[1] = int32_t(r.top + r.Height() / 2);
}

// Falls back twice: an index outside 0 to 7 uses row 0, and a look whose profile is not registered
// uses the first colour look, even for a monochrome image. The result can still be empty, for
// instance without an engine.
std::string Image::GetDefaultProfileName(int lookIndex) const {
    if (lookIndex < 0 || lookIndex > 7) lookIndex = 0;
    std::string name = StaticProfileName(kDefaultLooks[lookIndex][isColor_ ? 0 : 1]);
    if (name.empty()) name = StaticProfileName(kDefaultLooks[0][0]);
    return name;
}

// Reads digits at fixed places, as in 2024:05:17 08:09:10, without looking at the separators. The
// year must lie between 1990 and 2099, and out is written only on success.
bool Image::ParseExifDateTime(const std::string& text, time_t* out) {
    int year, month, day, hour, minute, second;
    if (!Digits(text, 0, 4, &year) || year < 1990 || year > 2099) return false;
    if (!Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day) || !Digits(text, 11, 2, &hour) ||
        !Digits(text, 14, 2, &minute) || !Digits(text, 17, 2, &second))
        return false;
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 2024 and 05 become 124 and 4.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = 0;
    const time_t t = lumora::LocalTime::toTime(tm);
    if (t == time_t(-1)) return false;
    *out = t;
    return true;
}

// Works in place: 0x1234 becomes 0x3412.
void Image::SwapBytes16(uint16_t* values, size_t count) {
    for (size_t i = 0; i < count; ++i) values[i] = uint16_t((values[i] >> 8) | (values[i] << 8));
}

void Image::SwapBytes32(uint32_t* values, size_t count) {
    for (size_t i = 0; i < count; ++i) values[i] = __builtin_bswap32(values[i]);
}

// Changes the matrix as well as the samples. A call with shift equal to divisor works factor into
// the coefficients and leaves shift at 13, so a later call with the same matrix uses it as it
// stands and does not apply factor again. Depths other than 8, 10, 12 and 16 are refused.
int Image::ApplyColorMatrix(uint16_t* samples, int32_t matrix[18], size_t pixelCount, int bitDepth, float factor) {
    // Nine coefficients, each followed by a word; the words after the first
    // two are the shift and the divisor.
    int32_t& shift = matrix[1];
    int32_t& divisor = matrix[3];
    // The scale below divides by shift, so zero is refused first.
    if (shift == 0) return NbErrPixelFormatUnsupported;
    if (bitDepth != 8 && bitDepth != 10 && bitDepth != 12 && bitDepth != 16) return NbErrPixelFormatUnsupported;
    auto coefficient = [&](int row, int col) -> int32_t& { return matrix[2 * (row * 3 + col)]; };
    bool identity = factor == 1.0f;
    for (int r = 0; r < 3 && identity; ++r)
        for (int c = 0; c < 3; ++c)
            if (coefficient(r, c) != (r == c ? 1 : 0)) identity = false;
    if (identity) return 0;
    // Equal words mean that both hold the divisor, and the coefficients are brought to steps of
    // 1/8192. With 4096 in both and factor 1, a coefficient of 6144 becomes 12288, still 1.5, and
    // a shift by 13 then replaces the division.
    if (shift == divisor) {
        const double scale = double(factor) * 8192.0 / double(shift);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const double v = std::trunc(double(coefficient(r, c)) * scale);
                // Converting a double outside the 32-bit range is undefined, hence the clamp
                // before the cast.
                coefficient(r, c) = int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
            }
        shift = 13;
        divisor = 8192;
    }
    // A record from a file may carry any shift; only a real one is used.
    if (shift < 0 || shift > 31) return NbErrPixelFormatUnsupported;
    // The largest sample, 4095 for 12 bits; brighter results are cut there and negative ones
    // become 0.
    const int64_t maxValue = (int64_t(1) << bitDepth) - 1;
    for (size_t p = 0; p < pixelCount; ++p) {
        uint16_t* px = samples + 3 * p;
        // The pixel is changed in place, so the three inputs are copied before the first output
        // overwrites one of them.
        const int64_t in[3] = {px[0], px[1], px[2]};
        for (int r = 0; r < 3; ++r) {
            // 64-bit sums: bright samples under large coefficients overflow 32.
            int64_t sum = 0;
            for (int c = 0; c < 3; ++c) sum += int64_t(coefficient(r, c)) * in[c];
            if (sum <= 0) {
                px[r] = 0;
                continue;
            }
            if (shift > 0) sum >>= shift;
            px[r] = uint16_t(std::min(sum, maxValue));
        }
    }
    return 0;
}

// These three name no profile, whatever the argument.
std::string Image::GetLightingProfileID(int) { return std::string(); }
std::string Image::GetLookProfileID(const std::string&) { return std::string(); }
std::string Image::GetOutputProfileID(ImageProcessParam::OutputSpaceMode) { return std::string(); }

// Writes 19 characters with a colon also between date and time, such as 2024:05:17:08:09:10, so
// the fixed places match those ParseExifDateTime and GetImageInfoText read. Without a capture
// time, or when the conversion fails, the old text stays.
void Image::UpdateDateTimeString() {
    std::tm tm{};
    if (captureTime_ == 0 || !lumora::LocalTime::fromTime(captureTime_, tm)) return;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d:%02d:%02d:%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    dateTimeString_ = buffer;
}

// A range whose ends are equal leaves nothing to adjust; these four and the Kelvin range below
// report zeros.
void Image::GetNoiseStrengthRange(int* min, int* max) { *min = *max = 0; }
void Image::GetNoiseLevelRange(ImageProcessParam::NoiseReductionMode, int* min, int* max) { *min = *max = 0; }
void Image::GetExposureCompensationRange(float* min, float* max) { *min = *max = 0.0f; }
void Image::GetLensOptimizationRange(int* min, int* max) { *min = *max = 0; }

void Image::GetBalanceKelvinRange(ImageProcessParam::BalanceType, uint16_t* low, uint16_t* standard, uint16_t* high) {
    *low = *standard = *high = 0;
}

void Image::GetColorBalanceLimits(int16_t* a, int16_t* b, int16_t* c) {
    *a = colorBalanceLimits_[0];
    *b = colorBalanceLimits_[1];
    *c = colorBalanceLimits_[2];
}

void Image::GetLevelsLimits(float* lower, float* middle, float* upper) {
    *lower = levelsLimits_[0];
    *middle = levelsLimits_[1];
    *upper = levelsLimits_[2];
}

// False says that no table was computed; the caller's buffer is left untouched.
bool Image::ComputeExposureTableFromLevels(float, float, float, int, uint16_t*) { return false; }

bool Image::SupportsGrayscale() {
    const std::vector<ImageProcessParam::ImageColorMode> modes = GetSupportedColorModes();
    return std::find(modes.begin(), modes.end(), ImageProcessParam::ColorModeGrayscale) != modes.end();
}

// Setting equal parameters does nothing, so listeners are not called and the image is not marked
// modified.
void Image::SetProcessParams(const ImageProcessParam& params) {
    if (params == processParams_) return;
    processParams_ = params;
    modified_ = true;
    NotifyImageChange(ImageChangeParams);
}

ExportImage* Image::CreateExportImage(int, ImageRendering*, const FilePathSpec&, ExportImageArray*, int32_t) {
    return nullptr;
}

void Image::GetImageRectangleFromCameraSDK(int, const ImageProcessParam&, const FilterRect&, float, VrelSharpenPlanes&,
                                           int, int, ProgressCB*) {
    YLM_THROW("Image::GetImageRectangleFromCameraSDK", NbErrNotImplemented);
}

void Image::SetParmsInImageForLinearRendering(ImageProcessParam&) {
    YLM_THROW("Image::SetParmsInImageForLinearRendering", NbErrNotImplemented);
}

// Turns the view of the pixels, not the pixels: only strides, size and plane origins change. With
// W = 4, H = 3, P = 6 and R = 24, an angle of 90 starts at byte 18 (the top right pixel), steps 24
// per column and -6 per row, and gives 4 rows of 3. Walking that layout reads the picture turned
// anticlockwise. Angles not listed change nothing.
void Image::RotatePixelLayout(VrelSharpenPlanes& layout, int angle) {
    // The old values are kept because the offsets need them after the strides and size have been
    // overwritten.
    const int64_t P = layout.pixelStride, R = layout.rowStride, H = layout.rows, W = layout.columns;
    int64_t offset = 0;
    switch (angle) {
    case 90:
    case -270:
        layout.pixelStride = int32_t(R);
        layout.rowStride = int32_t(-P);
        std::swap(layout.rows, layout.columns);
        offset = P * (W - 1);
        break;
    case 180:
    case -180:
        layout.pixelStride = int32_t(-P);
        layout.rowStride = int32_t(-R);
        // The last pixel of the last row becomes the first: 18 + 48 = 66 in the example above.
        offset = P * (W - 1) + R * (H - 1);
        break;
    case 270:
    case -90:
        layout.pixelStride = int32_t(-R);
        layout.rowStride = int32_t(P);
        std::swap(layout.rows, layout.columns);
        // Starts at the bottom left pixel, byte 48 in that example, and reads up the column.
        offset = R * (H - 1);
        break;
    default: return;
    }
    for (void*& plane : layout.plane) plane = Moved(plane, offset);
}

// Moves the origins and swaps the size as RotatePixelLayout does, but puts the old strides back,
// so the caller still steps in the stored directions.
void Image::RotatePixelOrigins(VrelSharpenPlanes& layout, int angle) {
    const int32_t pixelStride = layout.pixelStride, rowStride = layout.rowStride;
    RotatePixelLayout(layout, angle);
    layout.pixelStride = pixelStride;
    layout.rowStride = rowStride;
}

void Image::DescribePixelArray(PixelArray& array, VrelSharpenPlanes& layout) {
    // Cleared first, so a pixel type not listed below ends with no channels and null planes.
    std::memset(&layout, 0, sizeof layout);
    const int32_t b = array.GetBytesPerSample();
    const NbRect bounds = array.GetBounds();
    layout.bitsPerSample = b * 8;
    layout.rows = int32_t(bounds.Height());
    layout.columns = int32_t(bounds.Width());
    layout.rowStride = array.GetRowBytes();
    uint8_t* a = static_cast<uint8_t*>(array.GetData());
    // n counts samples, not bytes: at(2) in a 16-bit array is byte 4. Without data the planes stay
    // null.
    auto at = [&](int32_t n) -> void* { return a ? a + int64_t(n) * b : nullptr; };
    switch (array.GetPixelType()) {
    case PixelArray::Gray:
        layout.channels = 1;
        layout.pixelStride = b;
        // The three planes share the grey sample, so a transform with three inputs reads grey as
        // equal red, green and blue. TransformPixels relies on this when it raises the channel
        // count.
        layout.plane[0] = layout.plane[1] = layout.plane[2] = at(0);
        break;
    case PixelArray::RGB:
        layout.channels = 3;
        layout.pixelStride = 3 * b;
        layout.plane[0] = at(0), layout.plane[1] = at(1), layout.plane[2] = at(2);
        break;
    case PixelArray::BGR:
        layout.channels = 3;
        layout.pixelStride = 3 * b;
        // Planes are kept in red, green, blue order whatever the stored order, so here plane 0 is
        // the third sample.
        layout.plane[0] = at(2), layout.plane[1] = at(1), layout.plane[2] = at(0);
        break;
    case PixelArray::XRGB:
        layout.channels = 3;
        layout.pixelStride = 4 * b;
        layout.plane[0] = at(1), layout.plane[1] = at(2), layout.plane[2] = at(3);
        break;
    case PixelArray::BGRX:
        layout.channels = 4;
        layout.pixelStride = 4 * b;
        layout.plane[0] = at(2), layout.plane[1] = at(1), layout.plane[2] = at(0);
        break;
    default: break;
    }
}

void Image::DescribeRenderBuffer(const VrelSharpenPlanes& planes, PixelLayout& layout) {
    std::memset(&layout, 0, sizeof layout);
    // A depth other than 16 is taken as 8. Samples of 12 bits in 16-bit words come out as 16-bit
    // here, and TransformPixels relabels them where needed.
    layout.sampleType = planes.bitsPerSample == 16 ? PixelSample16 : PixelSample8;
    layout.columns = planes.columns;
    layout.rows = planes.rows;
    layout.columnOffset = planes.pixelStride;
    layout.rowOffset = planes.rowStride;
    layout.channels = planes.channels;
    for (int i = 0; i < 3; ++i) layout.base[i] = planes.plane[i];
}

// Takes one of three ways: the transform straight into the destination, the transform in place
// followed by a reduction to grey, or, without a transform, a copy that only shifts bits. That
// copy reads two bytes per source sample, so the source must hold 16-bit samples.
void Image::TransformPixels(ColorTransform* transform, const VrelSharpenPlanes& source,
                            const VrelSharpenPlanes& destination, bool fromKind) {
    PixelLayout from, to;
    DescribeRenderBuffer(source, from);
    DescribeRenderBuffer(destination, to);
    if (transform) {
        // 12-bit samples must reach the transform as 12-bit, or they read
        // as a sixteenth of their brightness.
        if (fromKind && sourceBitDepth_ == 12 && from.sampleType == PixelSample16) from.sampleType = PixelSample12in16;
        int32_t inChannels = 0, outChannels = 0;
        transform->GetChannels(&inChannels, &outChannels);
        if (from.channels == 1 && inChannels > 1) from.channels = inChannels;
        // A grey destination has no room for the transform's colour output, so the source pixels
        // are overwritten with it; the caller must not need them afterwards.
        if (to.channels == 1 && outChannels > 1) {
            // Into the source in place, then one grey channel from it.
            PixelLayout inPlace = from;
            inPlace.channels = outChannels;
            transform->Evaluate(from, inPlace);
            ColorServices* services = ColorServices::Get();
            if (!services) YLM_THROW("Image::TransformPixels", NbErrColorEvaluateFailed);
            services->RGBColorToGrayscale(inPlace, to, !isColor_);
            return;
        }
        transform->Evaluate(from, to);
        return;
    }
    if (to.channels != 3 && to.channels != 1) return;
    const bool twelve = sourceBitDepth_ == 12;
    // The smaller of both sizes, so that neither buffer is overrun when they differ.
    const int32_t rows = std::min(to.rows, from.rows), columns = std::min(to.columns, from.columns);
    if (ShiftInterleavedRows(from, to, rows, columns, twelve)) return;
    // The layout read once, outside the walk over every sample; the order
    // stays pixel by pixel, as source and destination may share bytes.
    const int channels = to.channels;
    const bool toEight = to.sampleType == PixelSample8;
    const int64_t fromStep = from.columnOffset, toStep = to.columnOffset;
    const uint8_t* fromRow[3] = {};
    uint8_t* toRow[3] = {};
    for (int32_t r = 0; r < rows; ++r) {
        for (int k = 0; k < channels; ++k) {
            fromRow[k] = static_cast<const uint8_t*>(from.base[k]) + int64_t(r) * from.rowOffset;
            toRow[k] = static_cast<uint8_t*>(to.base[k]) + int64_t(r) * to.rowOffset;
        }
        for (int32_t c = 0; c < columns; ++c) {
            for (int k = 0; k < channels; ++k) {
                uint16_t v;
                // memcpy, because a sample may lie at an odd address, where reading through a
                // uint16_t pointer would be undefined.
                std::memcpy(&v, fromRow[k] + int64_t(c) * fromStep, 2);
                uint8_t* d = toRow[k] + int64_t(c) * toStep;
                if (toEight) {
                    *d = uint8_t(v >> (twelve ? 4 : 8));
                } else {
                    // 4095 becomes 65520, which puts 12-bit white near the top of the 16-bit
                    // range.
                    const uint16_t out = twelve ? uint16_t(v << 4) : v;
                    std::memcpy(d, &out, 2);
                }
            }
        }
    }
}

// Sounds are told apart by path; one already in the list gives false and no notice.
bool Image::AddSound(const FilePathSpec& sound) {
    for (const FilePathSpec& s : sounds_)
        if (s.GetPath() == sound.GetPath()) return false;
    sounds_.push_back(sound);
    NotifyImageChange(ImageChangeSounds);
    return true;
}

// A sound that is not in the list throws, unlike a duplicate in AddSound, which only returns
// false.
bool Image::RemoveSound(const FilePathSpec& sound) {
    for (auto it = sounds_.begin(); it != sounds_.end(); ++it)
        if (it->GetPath() == sound.GetPath()) {
            // Erasing invalidates the iterator, so the loop must be left right after it.
            sounds_.erase(it);
            NotifyImageChange(ImageChangeSounds);
            return true;
        }
    YLM_THROW("Image::RemoveSound", NbErrSoundNotFound);
}

bool Image::IsListening(ImageChangeCB* listener) const {
    return std::find(changeCallbacks_.begin(), changeCallbacks_.end(), listener) != changeCallbacks_.end();
}

// Skipping a listener already present keeps it from being called twice per change. The list holds
// plain pointers, so a listener must be removed before it is destroyed.
void Image::AddImageChangeCB(ImageChangeCB* listener) {
    if (!listener || IsListening(listener)) return;
    changeCallbacks_.push_back(listener);
}

// Throws for a listener that is not registered; null is ignored.
void Image::RemoveImageChangeCB(ImageChangeCB* listener) {
    if (!listener) return;
    auto it = std::find(changeCallbacks_.begin(), changeCallbacks_.end(), listener);
    if (it == changeCallbacks_.end()) YLM_THROW("Image::RemoveImageChangeCB", NbErrImageChangeCBNotFound);
    changeCallbacks_.erase(it);
}

// Gathers the state first and takes storedLock_ only for the final move, so the getters do not run
// under that lock.
void Image::KeepStoredState() {
    StoredState now;
    now.kept = true;
    now.params = *GetProcessParams();
    now.tagged = IsTagged();
    now.iptc = *GetIPTCRecord();
    now.annotation = GetAnnotation();
    std::lock_guard<std::mutex> guard(storedLock_);
    stored_ = std::move(now);
}

// Goes back to the state KeepStoredState last recorded. False means that none was recorded yet or
// that nothing had changed.
bool Image::DiscardChanges() {
    StoredState stored;
    {
        std::lock_guard<std::mutex> guard(storedLock_);
        stored = stored_;
    }
    if (!stored.kept) return false;
    const bool differs = !(*GetProcessParams() == stored.params) || IsTagged() != stored.tagged ||
                         !GetIPTCRecord()->IsEqual(stored.iptc) || GetAnnotation() != stored.annotation;
    // An image marked modified whose values match the stored ones still goes on, so that the mark
    // is cleared.
    if (!differs && !IsModified()) return false;
    // A listener may drop the last outside reference during its call.
    ImageRef keepAlive(this);
    SetProcessParams(stored.params);
    SetTagged(stored.tagged);
    SetIPTCRecord(stored.iptc);
    SetAnnotation(stored.annotation);
    // The flags are cleared after the setters because those raise them again. The Saved notice
    // that follows records the restored state anew.
    iptcChanged_ = false;
    SetModified(false);
    NotifyImageChange(ImageChangeSaved);
    return true;
}

namespace {

// The notices the calling thread holds back, innermost scope first.
thread_local Image::HeldNotices* heldNotices = nullptr;

} // namespace

// Scopes form a stack per thread through outer_, so they must end on the thread that began them
// and in reverse order, as local variables do.
Image::HeldNotices::HeldNotices() : outer_(heldNotices) { heldNotices = this; }

// Notices not fetched with Take are dropped here.
Image::HeldNotices::~HeldNotices() { heldNotices = outer_; }

std::vector<Image::HeldNotices::Notice> Image::HeldNotices::Take() { return std::move(notices_); }

// Goes straight to TellListeners, so an outer scope on this thread does not hold the notices a
// second time. The paths are those recorded at the change, even if the image was renamed since.
void Image::HeldNotices::Tell(const std::vector<Notice>& notices) {
    for (const Notice& notice : notices)
        if (notice.image) notice.image->TellListeners(notice.type, notice.path, notice.previous);
}

void Image::NotifyImageChange(ImageChangeType type) {
    // The file holds what the image does now.
    if (type == ImageChangeSaved) KeepStoredState();
    // Without listeners nothing is queued either, so one added later does not hear of this change.
    if (changeCallbacks_.empty()) return;
    if (heldNotices) {
        // The ImageRef keeps the image alive for as long as the notice waits.
        heldNotices->notices_.push_back({ImageRef(this), type, path_, previousPath_});
        return;
    }
    TellListeners(type, path_, previousPath_);
}

void Image::TellListeners(ImageChangeType type, const FilePathSpec& path, const FilePathSpec& previous) {
    if (changeCallbacks_.empty()) return;
    // A listener may drop the last outside reference during its call.
    ImageRef keepAlive(this);
    // A copy, because a listener may add or remove listeners while it is called, which would
    // invalidate the loop's iterators. The check in the loop skips those removed meanwhile; those
    // added wait for the next change.
    const std::vector<ImageChangeCB*> listeners = changeCallbacks_;
    for (ImageChangeCB* listener : listeners) {
        if (!IsListening(listener)) continue;
        switch (type) {
        case ImageChangeFile: listener->ImageFileChanged(path); break;
        case ImageChangeParams: listener->ProcessParamsChanged(path); break;
        case ImageChangeSounds: listener->SoundsChanged(path); break;
        case ImageChangeSaved: listener->ImageSaved(path); break;
        case ImageChangeTag: listener->TagChanged(path); break;
        case ImageChangeRenamed: listener->ImageRenamed(previous, path); break;
        default: break;
        }
    }
}

// Throws when opening is disabled; otherwise it marks the image open, tells the pool and returns
// 0.
int Image::Open() {
    if (IsOpenDisabled()) YLM_THROW("Image::Open", NbErrImageOpenFailed);
    // What the kind read at its first open stays what the image holds; a
    // later open of a closed image reads no settings again.
    if (!FileRead().exists) NoteFileRead();
    open_ = true;
    openTime_ = time(nullptr);
    ImagePool::Instance()->ImageOpened(path_);
    return 0;
}

// Asks for the pool with Live, which may give null, and not with Instance as Open does: the
// destructor also comes through here.
void Image::Close() {
    open_ = false;
    StCriticalSectionLock poolGuard(ImagePool::GetPoolLock());
    if (ImagePool* pool = ImagePool::Live()) pool->ImageClosed();
}

void Image::Rename(const FilePathSpec& newPath) {
    const FilePathSpec old = path_;
    File file(path_);
    // The file is renamed first: if that throws, path_ and previousPath_ are unchanged and no
    // listener is told.
    file.Rename(newPath);
    previousPath_ = old;
    path_ = FilePathSpec(newPath.GetPath());
    NotifyImageChange(ImageChangeRenamed);
}

// True only when the tag changed, which also marks the image modified.
bool Image::SetTagged(bool tagged) {
    if (tagged == tagged_) return false;
    tagged_ = tagged;
    modified_ = true;
    NotifyImageChange(ImageChangeTag);
    return true;
}

void Image::CalculateClickBalance(int, int, uint16_t* a, uint16_t* b, uint16_t* c) { *a = *b = *c = 0; }

std::string Image::GetImageInfoText() {
    CameraSettingsStrings labels;
    std::string text = infoTextHead_;
    auto line = [&](int item, const std::string& value) { text += labels.GetString(item) + value + "\n"; };
    if (!cameraModel_.empty()) line(CameraSettingsStrings::Camera, cameraModel_);
    if (!serialNumber_.empty()) line(CameraSettingsStrings::SerialNumber, serialNumber_);
    if (!firmwareVersion_.empty()) line(CameraSettingsStrings::FirmwareVersion, firmwareVersion_);
    // A negative image number stands for none, while zero is shown.
    if (imageNumber_ >= 0) line(CameraSettingsStrings::ImageNumber, FormatInt(imageNumber_));
    // A file's own date text may be shorter than the full stamp: then it
    // gives no date lines rather than a read past its end.
    const std::string& d = dateTimeString_;
    if (d.size() >= 19) {
        // Fixed slices of the stamp: 2024:05:17 08:09:10 gives 05/17/2024 and 08:09:10.
        line(CameraSettingsStrings::Date, d.substr(5, 2) + "/" + d.substr(8, 2) + "/" + d.substr(0, 4));
        line(CameraSettingsStrings::Time, d.substr(11, 2) + ":" + d.substr(14, 2) + ":" + d.substr(17, 2));
    }
    const NbRect r = GetImageRect();
    line(CameraSettingsStrings::Width, FormatInt(int(r.Width())));
    line(CameraSettingsStrings::Height, FormatInt(int(r.Height())));
    float value;
    int divisor;
    GetMegapixels(&value, &divisor);
    text += labels.FormatFloat(CameraSettingsStrings::Resolution, value) + "\n";
    GetFileSizeMB(&value, &divisor);
    text += labels.FormatFloat(CameraSettingsStrings::FileSize, value) + "\n";
    text += cameraSettingsBlock_;
    return text;
}

// Gives the size from the native rectangle, where GetImageInfoText takes GetImageRect for its
// width and height. An unknown file type leaves the first line empty, and no newline follows the
// file size.
std::string Image::GetFileInfoText() {
    CameraSettingsStrings labels;
    std::string text;
    switch (GetFileType()) {
    case 0: text += labels.GetString(CameraSettingsStrings::ZynRawFile); break;
    case 1: text += labels.GetString(CameraSettingsStrings::TiffFile); break;
    case 2: text += labels.GetString(CameraSettingsStrings::JpegFile); break;
    case 3: text += labels.GetString(CameraSettingsStrings::WqxJpegFile); break;
    default: break;
    }
    text += "\n";
    const NbRect r = GetNativeImageRect();
    text += FormatTwoInts(labels.GetString(CameraSettingsStrings::PixelSize), int(r.Width()), int(r.Height()));
    text += "\n";
    float value;
    int divisor;
    GetMegapixels(&value, &divisor);
    text += labels.FormatFloat(CameraSettingsStrings::Resolution, value) + "\n";
    GetFileSizeMB(&value, &divisor);
    text += labels.FormatFloat(CameraSettingsStrings::FileSize, value);
    return text;
}

void Image::GetFileSizeMB(float* value, int* divisor) {
    // fileSize_ caches the size and 0 means not known, so an empty or unreadable file is asked
    // again on the next call. A size of 3145728 bytes gives 3.0.
    if (fileSize_ == 0) {
        try {
            File file(path_);
            const int64_t size = file.GetSize();
            // Cut to 4294967295, the most a 32-bit field can hold.
            fileSize_ = size > 0 ? uint32_t(std::min<int64_t>(size, 0xFFFFFFFF)) : 0;
        } catch (const YlmErrp&) {
            fileSize_ = 0;
        }
    }
    *value = float(double(fileSize_) / 1048576.0);
    *divisor = 1048576;
}

void Image::GetMegapixels(float* value, int* divisor) {
    // 4000 by 3000 native pixels give 12.0.
    const NbRect r = GetNativeImageRect();
    *value = float(double(r.Width()) * double(r.Height()) * 0.000001);
    *divisor = 1000000;
}

// Linear support is required first, whatever mode is asked for. After that one case fails: linear
// mode with a greyscale look on an image that also supports colour. A null mode asks only the
// first question.
bool Image::IsColorModeValid(const ImageProcessParam& params, const ImageProcessParam::ImageColorMode* mode) {
    using P = ImageProcessParam;
    const std::vector<P::ImageColorMode> modes = GetSupportedColorModes();
    auto has = [&](P::ImageColorMode m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
    if (!has(P::ColorModeLinear)) return false;
    if (!mode || *mode != P::ColorModeLinear) return true;
    return !(P::IsGrayscaleLook(params.lookName) && has(P::ColorModeColor));
}

// Limits are checked first, then the order, then the gaps, and the first failure is the one
// reported: a shadow out of range hides a midtone out of range. The midtone is held to the same
// lower and upper limits as the other two.
Image::ValidationCodes Image::ValidateLevels(float shadow, float midtone, float highlight) {
    using P = ImageProcessParam;
    float lower, middle, upper;
    GetLevelsLimits(&lower, &middle, &upper);
    const float s = P::RoundLevel(shadow), m = P::RoundLevel(midtone), h = P::RoundLevel(highlight);
    lower = P::RoundLevel(lower);
    upper = P::RoundLevel(upper);
    if (s < lower) return P::ShadowTooLow;
    if (s > upper) return P::ShadowTooHigh;
    if (m < lower) return P::MidtoneTooLow;
    if (m > upper) return P::MidtoneTooHigh;
    if (h < lower) return P::HighlightTooLow;
    if (h > upper) return P::HighlightTooHigh;
    if (s > m || s > h || m > h) return P::LevelsOutOfOrder;
    // Levels and limits lie on the one-decimal grid: two levels exactly the
    // minimum gap apart are too close, as the levels dialog has always
    // treated them (a tenth's float error must not decide it).
    const float g = GetLevelsMinimumGap();
    constexpr float kHalfStep = 0.05f;
    // The half step puts the border between two grid values. With a gap of 0.2 and a shadow of
    // 1.0, a midtone of 1.2 fails because 1.0 > 0.95, while 1.3 passes because 1.0 < 1.05.
    if (s > P::RoundLevel(m - g) - kHalfStep || m < P::RoundLevel(s + g) + kHalfStep ||
        m > P::RoundLevel(h - g) - kHalfStep || P::RoundLevel(m + g) > h - kHalfStep)
        return P::LevelsTooClose;
    return P::Valid;
}

// IsEqual looks only at some datasets, so a record that differs just in the others counts as
// unchanged and is not stored. No notice is sent; the two flags carry the change.
bool Image::SetIPTCRecord(const IPTCNAARecord2& record) {
    if (record.IsEqual(iptcRecord_)) return false;
    iptcRecord_ = record;
    iptcChanged_ = true;
    modified_ = true;
    return true;
}

bool Image::CanWhiteBalanceFileBeSaved(int* reason) {
    if (reason) *reason = 0;
    return false;
}

// Picks a step from the reduction that would bring the longer side to 156 pixels: 6000 gives f =
// 0.026 and scale 0.125, 400 gives 0.39 and 0.4, 200 gives 0.78 and full size.
void Image::ComputeThumbnailScale(int width, int height) {
    if (width <= 156 && height <= 156) {
        thumbnailScale_ = 1.0f;
        return;
    }
    // The early return leaves only longer sides above 156, so this cannot divide by zero.
    const float f = 156.0f / float(std::max(width, height));
    if (f < 0.2f)
        thumbnailScale_ = 0.125f;
    else if (f < 0.38f)
        thumbnailScale_ = 0.25f;
    else if (f < 0.45f)
        thumbnailScale_ = 0.4f;
    else if (f < 0.7f)
        thumbnailScale_ = 0.5f;
    else
        thumbnailScale_ = 1.0f;
}

// More than one resolution is enough by itself; otherwise noise reduction and sharpening must both
// be available.
bool Image::CanRenderFastPreview() {
    if (GetAvailableResolutions().size() > 1) return true;
    return !GetNoiseReductionModes().empty() && CanSharpen();
}

// Null without an engine; otherwise the name is looked up afresh on each call.
YlmRefPtr<ColorSpaceDesc> Image::GetSourceColorSpaceDesc() {
    const ColorServices* services = ColorServices::Get();
    if (!services) return YlmRefPtr<ColorSpaceDesc>();
    return services->FindProfile(sourceColorSpaceName_);
}

// TransformPixels takes a null transform as the order to copy by shifting bits.
YlmRefPtr<ColorTransform> Image::BuildColorTransform(const ImageProcessParam&, int, int) {
    return YlmRefPtr<ColorTransform>();
}

// Types other than 0, 1 and 3 use row 2, so an unknown value cannot index outside the presets.
void Image::GetSharpenPreset(int presetType, int32_t triple[3]) {
    const int preset = (presetType == 0 || presetType == 1 || presetType == 3) ? presetType : 2;
    std::copy(sharpenPresets_[preset], sharpenPresets_[preset] + 3, triple);
}

// Only the outermost scope saves the flag, since an inner one would save the value already forced.
// Until the last matching LeaveFlagScope, closable stays forced to false or rendering to true.
void Image::EnterFlagScope(FlagScope which) {
    std::lock_guard guard(flagScopeLock_);
    FlagScopeState& scope = which == FlagScope::Closable ? closableScope_ : renderingScope_;
    if (scope.depth++ == 0) scope.saved = which == FlagScope::Closable ? IsClosable() : IsRendering();
    if (which == FlagScope::Closable)
        SetClosable(false);
    else
        SetRendering(true);
}

void Image::LeaveFlagScope(FlagScope which) {
    std::lock_guard guard(flagScopeLock_);
    FlagScopeState& scope = which == FlagScope::Closable ? closableScope_ : renderingScope_;
    // A leave without an enter is ignored, so depth cannot fall below zero. After two enters the
    // first leave changes nothing and the second restores the flag.
    if (scope.depth == 0 || --scope.depth != 0) return;
    if (which == FlagScope::Closable)
        SetClosable(scope.saved);
    else
        SetRendering(scope.saved);
}

// Waits for renderTurn_, so a render holding it finishes before the file is closed. The open state
// is tested after the wait, as it may have changed meanwhile.
void Image::CloseBetweenRenders() {
    const StCriticalSectionLock turn(renderTurn_);
    if (IsOpen()) Close();
}

// Reports a replaced file by its return value, while Open can also throw, so callers must handle
// both. An image already open only gets a new openTime_.
int Image::EnsureOpen() {
    if (!open_) {
        // Opened again, the image would take whatever file now has its name
        // for the picture it holds. Its own writes check before they begin.
        if (ownWrites_.load() == 0 && FileIsAnother()) return NbErrFileChangedOutside;
        return Open();
    }
    openTime_ = time(nullptr);
    return 0;
}

// Returns a copy, so the caller can compare it without holding fileReadLock_.
FileIdentity Image::FileRead() {
    std::lock_guard<std::mutex> guard(fileReadLock_);
    return fileRead_;
}

void Image::NoteFileRead() {
    // The file system is asked before the lock is taken, so a slow disk does not hold up FileRead.
    const FileIdentity now = FileIdentity::Of(path_.GetPath());
    std::lock_guard<std::mutex> guard(fileReadLock_);
    fileRead_ = now;
}

bool Image::FileIsAnother() {
    const FileIdentity read = FileRead();
    // An image that never read its file has nothing of another picture.
    if (!read.exists) return false;
    const FileIdentity now = FileIdentity::Of(path_.GetPath());
    // A file that is gone is the caller's own failure to report.
    return now.exists && now != read;
}

// The throwing form of FileIsAnother; op names the operation in the error.
void Image::CheckFileIsTheOneRead(const char* op) {
    if (FileIsAnother()) YLM_THROW(op, NbErrFileChangedOutside);
}

Image::FileStanding Image::StandingOf(const FilePathSpec& path) {
    // Read first and compared again at the end, because a write may start and finish in between
    // and leave ownWrites_ at 0 both times. Turns that went from 4 to 6 then give it away.
    const uint64_t turns = ownWriteTurns_.load();
    if (ownWrites_.load() > 0) return FileStanding::BeingWritten;
    const FileIdentity now = FileIdentity::Of(path.GetPath());
    const FileIdentity read = FileRead();
    if (ownWrites_.load() > 0 || ownWriteTurns_.load() != turns) return FileStanding::BeingWritten;
    // An image that has read no file yet gets Another as well.
    return read.exists && now == read ? FileStanding::TheOneRead : FileStanding::Another;
}

// While this object lives, EnsureOpen skips its check for a replaced file and StandingOf answers
// BeingWritten. ownWrites_ is a count, so overlapping writes add up.
Image::OwnFileWrite::OwnFileWrite(Image& image) : image_(image) {
    ++image_.ownWrites_;
    ++image_.ownWriteTurns_;
}

Image::OwnFileWrite::~OwnFileWrite() {
    // The new identity is noted before the count drops. In the other order another thread could
    // see no write under way, compare with the old identity and take the image's own file for a
    // foreign one.
    image_.NoteFileRead();
    ++image_.ownWriteTurns_;
    --image_.ownWrites_;
}

// Erases from the first place the key occurs to the end of that line, newline included; text
// before the key stays. A last line without a newline is left alone and gives false.
bool Image::RemoveTextLine(std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return false;
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    text.erase(at, end - at + 1);
    return true;
}

// Returns the number of lines removed, 0 to 2.
int Image::RemoveDimensionLines(std::string& text) {
    int removed = 0;
    if (RemoveTextLine(text, "Width")) ++removed;
    if (RemoveTextLine(text, "Height")) ++removed;
    return removed;
}

bool Image::RemoveFileTypeLines(std::string& text) {
    CameraSettingsStrings labels;
    bool result = false;
    // Every label's line goes; the answer is whether the last label's line
    // was there (`=`, not `|=`), as callers and their tests have it.
    for (int item : {CameraSettingsStrings::FinishedFile, CameraSettingsStrings::WqxJpegFile,
                     CameraSettingsStrings::TiffFile, CameraSettingsStrings::JpegFile})
        result = RemoveTextLine(text, labels.GetString(item));
    return result;
}

void Image::CopyCopyrightToIPTC() {
    const uint8_t* start;
    uint32_t size;
    // GetBuffer only serves to ask whether the record has a buffer.
    if (copyright_.empty() || !iptcRecord_.GetBuffer(&start, &size)) return;
    int index;
    const uint8_t* data;
    uint16_t length;
    // A notice that already has text wins. An empty one does not count, and the new dataset is
    // then added behind it.
    for (bool more = iptcRecord_.GetFirstDataset(&index, &data, &length); more;
         more = iptcRecord_.GetNextDataset(&index, &data, &length))
        if (index == IPTCNAARecord2::kCopyrightNotice && length > 0) return;
    // 128 bytes is the table's limit for this dataset. AddDataset would refuse a longer text
    // whole, so of 200 bytes the first 128 are kept.
    const size_t n = std::min<size_t>(copyright_.size(), 128);
    iptcRecord_.AddDataset(IPTCNAARecord2::kCopyrightNotice, reinterpret_cast<const uint8_t*>(copyright_.data()),
                           uint32_t(n));
}

} // namespace NimbalCore
