#include "ExportImage.h"

#include "BlockOMemory.h"
#include "ExportImageArray.h"
#include "ExportTags.h"
#include "Image.h"
#include "NbErrorCodes.h"
#include "StripRendering.h"
#include "Thumbnail.h"
#include "TiffBuilder.h"
#include "TiffTag.h"
#include "TiffType.h"
#include "WorkerPool.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>

namespace NimbalCore {

namespace {

// Puts the first character in the lowest byte, the order in which an inline entry value is packed:
// '0','2','2','1' becomes 0x31323230.
constexpr uint32_t Bytes4(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

int32_t Trunc32(double v) {
    // Written as a negated range test so that NaN, for which every comparison is false, also gives
    // 0. The conversion below would be undefined for such values.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return int32_t(v);
}

bool IsDateTimeTag(uint16_t tag) {
    return tag == TagDateTime || tag == TagDateTimeOriginal || tag == TagDateTimeDigitized;
}

} // namespace

// Works on its own copy of the rendering, and on a copy of the IPTC record so that
// MergeCopyrightIntoIPTC does not alter the image's record.
ExportImage::ExportImage(ImageRendering& rendering, const FilePathSpec& target, ExportImageArray* array)
    : rendering_(new ImageRendering(rendering)), target_(target), array_(array) {
    if (Image* image = GetImage()) {
        if (IPTCNAARecord2* record = image->GetIPTCRecord()) iptc_ = *record;
    }
}

ExportImage::~ExportImage() {
    exif_.Close();
    // The scaler goes first: it may still hold an open strip sequence.
    scaler_.reset();
}

// The pointer stays good for as long as kept_ holds the block: moving a vector hands over its heap
// storage, so adding further blocks does not shift the bytes.
const void* ExportImage::KeepBytes(std::vector<uint8_t> bytes) {
    kept_.push_back(std::move(bytes));
    return kept_.back().data();
}

int ExportImage::SetSizeOptions(ExportSizeOptions options) {
    // Options that are not valid are ignored as a whole, leaving the earlier settings in force,
    // and the answer is still 0.
    if (options.IsValid()) {
        resizeEnabled_ = options.resizeEnabled;
        resizeMode_ = options.resizeMode;
        units_ = options.units;
        resolution_ = options.resolution;
        percent_ = options.percent;
        targetWidth_ = options.pixelWidth;
        targetHeight_ = options.pixelHeight;
    }
    return 0;
}

// TIFF and Exif code 3 means centimetres and 2 means inches; every unit but 1 is written as
// inches.
uint16_t ExportImage::GetResolutionUnitCode() const { return units_ == 1 ? 3 : 2; }

std::string ExportImage::GetSoftwareName() { return std::string("ORVEX PROFESSIONAL ZYN Lumora 4.3.0.8") + " W"; }

std::string ExportImage::GetCameraSettingsText() {
    Image* image = GetImage();
    return image ? image->GetCameraSettingsBlock() : std::string();
}

void ExportImage::WriteBigEndian16(uint16_t value, uint8_t* out) {
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}

void ExportImage::WriteBigEndian32(uint32_t value, uint8_t* out) {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

short ExportImage::ContinueProgress(int, void*) { return 1; }

// Accepts "dddd:dd:dd dd:dd:dd" with a blank or a colon in the middle and writes the blank form.
// Only the shape is tested, not the range of month or hour, and *out is left alone when the answer
// is false.
bool ExportImage::ToExifDateTime(const std::string& text, std::string* out) {
    if (text.size() != 19) return false;
    for (size_t i = 0; i < 19; ++i) {
        const char c = text[i];
        const bool ok = (i == 4 || i == 7 || i == 13 || i == 16) ? c == ':'
                        : i == 10                                ? (c == ' ' || c == ':')
                                                                 : (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    *out = text;
    (*out)[10] = ' ';
    return true;
}

// ---- Output geometry -------------------------------------------------------

int ExportImage::SetupResize(int channels) {
    if (!resizeEnabled_) return 0;
    int result;
    switch (resizeMode_) {
    case ResizeByPercent: result = SetupResizeByPercent(); break;
    case ResizeToFill: result = SetupResizeToFill(); break;
    case ResizeToFit: result = SetupResizeToFit(); break;
    case ResizeToFitAndPad: result = SetupResizeToFitAndPad(); break;
    default: result = NbErrBadArgument; break;
    }
    // A private signal from the percent mode, not an error: the export goes on unscaled and the
    // caller sees success.
    if (result == kNothingToResize) {
        resizeEnabled_ = false;
        scale_ = 1.0;
        scaledRect_ = outputRect_ = cropRect_;
        return 0;
    }
    // A result that matches the crop exactly needs no scaler, so the pixels can pass straight
    // through.
    if (result == 0 && resizeEnabled_ && cropRect_ == scaledRect_ && outputRect_ == scaledRect_) resizeEnabled_ = false;
    if (result == 0 && resizeEnabled_) {
        // The size limit is tested before a scaler is made, on the output rectangle, which
        // includes any padding.
        if (outputRect_.Width() > kMaxOutputPixels || outputRect_.Height() > kMaxOutputPixels)
            return NbErrExportTooLarge;
        scaler_ = MakeExportScaler();
        // The scaler receives the ratio as two integers rather than the rounded scale_, along with
        // the sample layout; without an array it is told one byte a sample.
        result = scaler_ ? scaler_->Setup(false, rendering_->GetImageBounds(), scaledRect_,
                                          array_ ? array_->GetBytesPerSample() : 1, channels, scaleNumerator_,
                                          scaleDenominator_)
                         : int(NbErrScalerNotSetUp);
        // A failed set-up drops the half-prepared scaler and returns the geometry to unscaled, but
        // the error is still answered.
        if (result != 0) {
            resizeEnabled_ = false;
            scale_ = 1.0;
            scaler_.reset();
        }
    }
    if (!resizeEnabled_) scaledRect_ = outputRect_ = cropRect_;
    return result;
}

bool ExportImage::CommonSizeSetup(int64_t* cw, int64_t* ch, bool* heightLed) {
    *cw = cropRect_.Width();
    *ch = cropRect_.Height();
    // Guards the divisions below and those of the three fixed-size modes, which refuse the request
    // when this answers false.
    if (targetWidth_ <= 0 || targetHeight_ <= 0 || *cw <= 0 || *ch <= 0) return false;
    // heightLed is set only when the height ratio exceeds the width ratio by at least 2 %. For a
    // 3000 x 2000 crop, a 1500 x 1200 target gives 0.5 and 0.6, a gap of 20 %, so it is set; 1500
    // x 1010 gives 0.5 and 0.505, a gap of 1 %, so it is not.
    const double wr = double(targetWidth_) / double(*cw), hr = double(targetHeight_) / double(*ch);
    *heightLed = hr > wr && std::fabs(hr - wr) / wr >= 0.02;
    return true;
}

// The scaled image's rectangle, and a box centred on the crop's scaled centre
// and kept inside it.
void ExportImage::GrowStripBuffer(BlockOMemory& buffer, uint64_t bytes) {
    // A block that is already large enough is kept from strip to strip; otherwise the old one is
    // freed before the new one is requested, so the two are not held together. A request for zero
    // bytes still creates one byte.
    if (uint64_t(buffer.GetSize()) >= bytes && buffer.GetData()) return;
    buffer.Free();
    buffer.Create(std::max<uint64_t>(bytes, 1));
}

// Opens the scaler's strip sequence on the first strip, asks which source rectangle the
// destination needs, then sizes both buffers. Either buffer may be replaced, so the caller must
// fetch data pointers only after this returns. Scaler errors are thrown under the caller's op
// name.
NbRect ExportImage::BeginScaledStrip(bool first, const NbRect& destination, BlockOMemory& work, BlockOMemory& receiving,
                                     size_t* destinationBytes, const char* op) {
    if (first)
        if (int code = scaler_->StripBegin()) YLM_THROW(op, code);
    // The scaler takes the wanted rectangle through a pointer, so it is given a copy and the
    // caller's destination stays as it was.
    NbRect source, second, asked = destination;
    if (int code = scaler_->GetSourceRect(&source, &asked, &second)) YLM_THROW(op, code);
    size_t workBytes = 0;
    *destinationBytes = 0;
    if (int code = scaler_->GetBufferSizes(&workBytes, destinationBytes)) YLM_THROW(op, code);
    GrowStripBuffer(receiving, *destinationBytes);
    GrowStripBuffer(work, workBytes);
    return source;
}

VrelSharpenPlanes ExportImage::InterleavedPlanes(int channels, int bytesPerSample, int32_t rowStride,
                                                 const NbRect& rect, uint8_t* origin) {
    VrelSharpenPlanes planes{};
    planes.channels = channels;
    planes.bitsPerSample = bytesPerSample * 8;
    // Step from one pixel to the next in bytes. With three channels of two bytes it is 6, and the
    // planes start at origin, origin + 2 and origin + 4.
    planes.pixelStride = int32_t(uint64_t(channels) * uint64_t(bytesPerSample));
    planes.rowStride = rowStride;
    planes.rows = int32_t(rect.Height());
    planes.columns = int32_t(rect.Width());
    // Channels past the third count in the stride but get no plane pointer.
    for (int k = 0; k < channels && k < 3; ++k) planes.plane[k] = origin + k * bytesPerSample;
    return planes;
}

// Reads scale_, so each mode must set it first. Moves the box without choosing its size: a crop
// with left 1000 and width 2000 has its centre at 2000, which at scale 0.5 puts the box's centre
// at 1000.
void ExportImage::CenterInScaledImage(NbRect& box) {
    const NbRect image = rendering_->GetImageBounds();
    // Rectangles include their right and bottom edges, hence the - 1 after each size.
    scaledImageRect_ =
        NbRect(0, 0, Trunc32(double(image.Width()) * scale_) - 1, Trunc32(double(image.Height()) * scale_) - 1);
    const int32_t cx = int32_t(cropRect_.left + cropRect_.Width() / 2);
    const int32_t cy = int32_t(cropRect_.top + cropRect_.Height() / 2);
    box.CenterOn(NbPoint{Trunc32(scale_ * cx), Trunc32(scale_ * cy)});
    box.MoveInside(scaledImageRect_);
}

int ExportImage::SetupResizeByPercent() {
    const int64_t p = percent_;
    if (p == 100) return kNothingToResize;
    const int64_t cw = cropRect_.Width(), ch = cropRect_.Height();
    if (p <= 0 || cw <= 0 || ch <= 0) return NbErrBadArgument;
    // 64-bit products keep the multiplication by the percentage from overflowing, and the division
    // drops fractions. At 50 %, left 101 and width 333 become 50 and 166, so the right edge is 50
    // + 166 - 1 = 215.
    const int64_t left = cropRect_.left * p / 100, top = cropRect_.top * p / 100;
    const int64_t newWidth = cw * p / 100, newHeight = ch * p / 100;
    // A small crop at a small percentage can be cut down to nothing, which is refused.
    if (newWidth <= 0 || newHeight <= 0) return NbErrBadArgument;
    scaledRect_ = NbRect(int32_t(left), int32_t(top), int32_t(newWidth + left - 1), int32_t(newHeight + top - 1));
    outputRect_ = scaledRect_;
    const NbRect crop = rendering_->GetCropDimensions();
    // Dropped fractions can make the two ratios differ, so the larger one, which lost less,
    // becomes the scale. For 333 x 200 at 50 % that is 100/200 rather than 166/333.
    if (double(newHeight) / double(crop.Height()) > double(newWidth) / double(crop.Width())) {
        scaleNumerator_ = int32_t(newHeight);
        scaleDenominator_ = int32_t(crop.Height());
    } else {
        scaleNumerator_ = int32_t(newWidth);
        scaleDenominator_ = int32_t(crop.Width());
    }
    scale_ = double(scaleNumerator_) / scaleDenominator_;
    padding_.Clear();
    return 0;
}

int ExportImage::SetupResizeToFill() {
    int64_t cw, ch;
    bool heightLed;
    if (!CommonSizeSetup(&cw, &ch, &heightLed)) return NbErrBadArgument;
    const NbRect crop = rendering_->GetCropDimensions();
    // Filling follows the larger ratio and lets the box cut off the excess. A 3000 x 2000 crop for
    // 1500 x 1200 is scaled by 0.6 to 1800 x 1200, and the centred box leaves out 150 columns on
    // each side.
    if (heightLed) {
        scaleNumerator_ = targetHeight_;
        scaleDenominator_ = int32_t(crop.Height());
    } else {
        scaleNumerator_ = targetWidth_;
        scaleDenominator_ = int32_t(crop.Width());
    }
    scale_ = double(scaleNumerator_) / scaleDenominator_;
    NbRect box(0, 0, targetWidth_ - 1, targetHeight_ - 1);
    CenterInScaledImage(box);
    // Both rectangles are the full target size, so no padding is needed.
    scaledRect_ = outputRect_ = box;
    padding_.Clear();
    return 0;
}

int ExportImage::SetupResizeToFit() {
    int64_t cw, ch;
    bool heightLed;
    if (!CommonSizeSetup(&cw, &ch, &heightLed)) return NbErrBadArgument;
    const NbRect crop = rendering_->GetCropDimensions();
    NbRect box;
    // The opposite choice to filling: when the height ratio leads, the width sets the scale and
    // the height follows. A 3000 x 2000 crop for 1500 x 1200 is scaled by 0.5 and comes out as
    // 1500 x 1000.
    if (heightLed) {
        scaleNumerator_ = targetWidth_;
        scaleDenominator_ = int32_t(crop.Width());
        scale_ = double(scaleNumerator_) / scaleDenominator_;
        box = NbRect(0, 0, targetWidth_ - 1, Trunc32(double(ch) * scale_) - 1);
    } else {
        scaleNumerator_ = targetHeight_;
        scaleDenominator_ = int32_t(crop.Height());
        scale_ = double(scaleNumerator_) / scaleDenominator_;
        box = NbRect(0, 0, Trunc32(double(cw) * scale_) - 1, targetHeight_ - 1);
    }
    // Catches a very narrow or flat crop whose shorter side is cut to zero, and also the 0 that
    // Trunc32 gives for a value out of range.
    if (box.Width() <= 0 || box.Height() <= 0) return NbErrBadArgument;
    CenterInScaledImage(box);
    scaledRect_ = outputRect_ = box;
    padding_.Clear();
    return 0;
}

int ExportImage::SetupResizeToFitAndPad() {
    int64_t cw, ch;
    bool heightLed;
    if (!CommonSizeSetup(&cw, &ch, &heightLed)) return NbErrBadArgument;
    const NbRect crop = rendering_->GetCropDimensions();
    const int64_t W = targetWidth_, H = targetHeight_;
    // Padding must fit the picture inside W x H: within the 2 % band the
    // width-led box could come out taller than H (or the height-led one
    // wider than W), so the smaller of the two ratios is taken then.
    bool byWidth = heightLed;
    // For a 3000 x 2000 crop and a 1500 x 1010 target heightLed is false, yet the height's ratio
    // would give about 1515 columns; the width's ratio is used instead and the picture becomes
    // 1500 x 1000.
    if (!byWidth && Trunc32(double(cw) * (double(H) / double(crop.Height()))) > W) byWidth = true;
    NbRect box;
    if (byWidth) {
        scaleNumerator_ = int32_t(W);
        scaleDenominator_ = int32_t(crop.Width());
        scale_ = double(scaleNumerator_) / scaleDenominator_;
        box = NbRect(0, 0, int32_t(W - 1), std::min<int32_t>(Trunc32(double(ch) * scale_), int32_t(H)) - 1);
    } else {
        scaleNumerator_ = int32_t(H);
        scaleDenominator_ = int32_t(crop.Height());
        scale_ = double(scaleNumerator_) / scaleDenominator_;
        box = NbRect(0, 0, std::min<int32_t>(Trunc32(double(cw) * scale_), int32_t(W)) - 1, int32_t(H - 1));
    }
    if (box.Width() <= 0 || box.Height() <= 0) return NbErrBadArgument;
    const int64_t bw = box.Width(), bh = box.Height();
    // The output is the whole target and starts at 0,0, while scaledRect_ lies in the coordinates
    // of the scaled image. padding_ links the two.
    outputRect_ = NbRect(0, 0, int32_t(W - 1), int32_t(H - 1));
    CenterInScaledImage(box);
    scaledRect_ = box;
    // Holds four border widths, not a rectangle's corners. Halving both sizes separately gives an
    // odd pixel to the right or bottom: a width of 101 around a picture of 50 gets 25 on the left
    // and 26 on the right, which adds up to 101 again.
    padding_ = NbRect(int32_t(W / 2 - bw / 2), int32_t(H / 2 - bh / 2), int32_t((W - W / 2) - (bw - bw / 2)),
                      int32_t((H - H / 2) - (bh - bh / 2)));
    return 0;
}

void ExportImage::ComputeStrips(int32_t* stripCount, int32_t* rowsPerStrip) {
    NbRect source = rendering_->GetCropDimensions();
    // A crop of one pixel or less in either direction is taken as no usable crop, and the whole
    // image is used in its place.
    if (source.Width() <= 1 || source.Height() <= 1) {
        source = rendering_->GetImageBounds();
        scaledRect_ = source;
    }
    const uint64_t channels = array_ ? uint64_t(array_->GetChannels()) : 3;
    const uint64_t bytesPerSample = array_ ? uint64_t(array_->GetBytesPerSample()) : 1;
    const uint64_t bytes = bytesPerSample * channels * uint64_t(source.Width()) * uint64_t(source.Height());
    uint64_t total = bytes;
    // When scaling, the budget also covers the scaled result and an image scaled in one direction
    // only. At scale 0.5 that is 1 + 0.25 + 0.5 = 1.75 times the source bytes.
    if (resizeEnabled_) total = bytes + uint64_t(double(bytes) * scale_ * scale_) + uint64_t(double(bytes) * scale_);
    total = (total + 3) & ~uint64_t(3);
    uint64_t count = (total + kStripBytes - 1) / kStripBytes;
    if (count < 1) count = 1;
    const uint64_t height = uint64_t(source.Height());
    // Rows are shared out in source terms and then scaled, rounding up both times so that the
    // strips cover the full height. 3000 rows in 7 strips are 429 source rows each, or 215 output
    // rows at scale 0.5.
    const uint64_t sourceRows = (height + count - 1) / count;
    *stripCount = int32_t(count);
    *rowsPerStrip = int32_t(std::ceil(double(sourceRows) * scale_));
    if (*rowsPerStrip < 1) *rowsPerStrip = 1;
}

// ---- Metadata ---------------------------------------------------------------

int ExportImage::BuildExifIFD(int ifdId) {
    // Works in three steps: sets the entries that describe the export itself, collects those of
    // the source file, then corrects or removes what does not suit the new file. The corrections
    // must stay after CollectEntries, since they act on what it brought in.
    Image* image = GetImage();
    exif_.ReadFromFile(image->GetFilePathSpec());
    const int channels = array_ ? array_->GetChannels() : 3;
    const bool jpeg = exportFormat_ == FormatJPEG;
    if (int s = exif_.SetPixelDimensions(int(outputRect_.Width()), int(outputRect_.Height()))) return s;
    if (int s = exif_.SetResolution(float(resolution_), float(resolution_), GetResolutionUnitCode())) return s;
    if (int s = exif_.SetEntry(ExifEntry{TagExifVersion, TiffTypeUndefined, 4, Bytes4('0', '2', '2', '1'), nullptr}))
        return s;
    // The values 1, 2, 3, 0 stand for Y, Cb, Cr and no fourth component.
    if (channels == 3 || jpeg)
        if (int s = exif_.SetEntry(
                ExifEntry{TagComponentsConfiguration, TiffTypeUndefined, 4, Bytes4(1, 2, 3, 0), nullptr}))
            return s;
    if (int s =
            exif_.SetEntry(ExifEntry{TagFlashpixVersion, TiffTypeUndefined, 4, Bytes4('0', '1', '0', '0'), nullptr}))
        return s;
    // In Exif, 1 declares sRGB and 65535 an uncalibrated space.
    if (int s =
            exif_.SetEntry(ExifEntry{TagColorSpace, TiffTypeShort, 1, (channels == 3 || jpeg) ? 1u : 65535u, nullptr}))
        return s;
    if (jpeg)
        if (int s = exif_.SetEntry(ExifEntry{TagInteroperabilityIFD, TiffTypeLong, 1, 0, nullptr})) return s;
    // A source directory that cannot be read ends the collection, but not
    // the directory: the export's own entries are written all the same, so
    // the main directory never points at an Exif directory that is not
    // there. The collector's status is still answered.
    const int collected = exif_.CollectEntries(0xFF & ~int(Exif::CollectGPS));
    // Has to follow the collection, because it gives way to a sound tag already taken from the
    // source.
    AddRelatedSoundFiles();
    hasGPS_ = false;
    // The pointer is dropped unless the position data is valid, so the file does not announce a
    // GPS directory that AddGPSIFD will then decline to write.
    if (exif_.HasTag(TagGPSInfoIFD)) {
        hasGPS_ = exif_.IsGPSValid();
        if (!hasGPS_) exif_.RemoveTag(TagGPSInfoIFD);
    }
    copyright_.clear();
    // Kept for MergeCopyrightIntoIPTC, which uses it when the IPTC record has no notice of its
    // own.
    exif_.GetString(TagCopyright, copyright_);
    std::string date;
    // The image's own date takes the place of the collected one, but only when it has the right
    // shape.
    if (ToExifDateTime(image->GetDateTimeString(), &date))
        if (int s = exif_.SetString(date, TagDateTimeOriginal)) return s;
    ExifEntry index;
    // Fills in a missing speed rating from the exposure index. A value of 0 means nothing usable
    // was found, and no tag is added.
    if (!exif_.HasTag(TagISOSpeedRatings) && exif_.GetEntry(TagExposureIndex, &index) == 0) {
        uint32_t value = 0;
        switch (index.type) {
        case TiffTypeByte:
        case TiffTypeSByte: value = index.value & 0xFF; break;
        case TiffTypeShort:
        case TiffTypeSShort: value = index.value & 0xFFFF; break;
        case TiffTypeLong:
        case TiffTypeSLong: value = index.value; break;
        case TiffTypeRational:
        case TiffTypeSRational:
            if (index.data) {
                uint32_t num, den;
                // Copied bytewise because the data pointer need not be aligned for a 32-bit read.
                // 400/1 gives 400; a zero numerator or denominator leaves the value at 0.
                std::memcpy(&num, index.data, 4);
                std::memcpy(&den, index.data + 4, 4);
                if (num && den) value = num / den;
            }
            break;
        default: break;
        }
        if (value) exif_.SetEntry(ExifEntry{TagISOSpeedRatings, TiffTypeShort, 1, value & 0xFFFF, nullptr});
    }
    // Runs after the original date has been settled, so both tags carry the same time.
    if (exif_.HasTag(TagDateTimeOriginal)) exif_.CopyEntry(TagDateTimeDigitized, TagDateTimeOriginal);
    if (jpeg) exif_.RemoveTag(TagFurtherSettingsData);
    exif_.RemoveTag(TagCFAPattern);
    // One sample a pixel has no components to order: a configuration
    // collected from a colour source would describe the file wrongly.
    if (channels != 3 && !jpeg) exif_.RemoveTag(TagComponentsConfiguration);
    // A TIFF has no Interoperability directory: a pointer collected from
    // the source would be fixed up to the Exif directory itself, a loop.
    if (!jpeg) exif_.RemoveTag(TagInteroperabilityIFD);
    const std::vector<ExifEntry>* entries = nullptr;
    if (int s = exif_.GetEntriesForIFD(Exif::KindExif, &entries)) return s;
    AddIFDFromEntries(entries, ifdId);
    return collected;
}

int ExportImage::AddGPSIFD(int ifdId) {
    // Both conditions come from BuildExifIFD; without valid position data this is a success with
    // nothing written.
    if (!hasGPS_ || !exif_.IsOpen()) return 0;
    // Discards the entries gathered for the Exif directory, so that directory must already have
    // been added.
    exif_.ClearEntries();
    if (int s = exif_.CollectEntries(Exif::CollectGPS)) return s;
    const std::vector<ExifEntry>* entries = nullptr;
    if (int s = exif_.GetEntriesForIFD(Exif::KindGPS, &entries)) return s;
    AddIFDFromEntries(entries, ifdId);
    return 0;
}

void ExportImage::AddIFDFromEntries(const std::vector<ExifEntry>* entries, int ifdId) {
    // An empty list creates no directory at all.
    if (!entries || entries->empty() || !builder_) return;
    builder_->NewIFD(ifdId);
    for (const ExifEntry& e : *entries) {
        TiffEntry t{e.tag, e.type, e.count, nullptr};
        if (IsDateTimeTag(e.tag)) {
            // Dates go out in the Exif form or not at all.
            std::string text, date;
            if (e.type != TiffTypeAscii || exif_.GetString(e.tag, text) != 0 || !ToExifDateTime(text, &date)) continue;
            std::vector<uint8_t> bytes(date.begin(), date.end());
            // The Exif count includes the closing zero: 19 characters and one more make 20 bytes.
            bytes.push_back(0);
            t.count = uint32_t(bytes.size());
            t.value = KeepBytes(std::move(bytes));
        } else {
            // The entry holds its values as the source file did: inline up to
            // four bytes (a lone FLOAT too, which the builder widens).
            const uint64_t length = uint64_t(lumora::tiff::TypeSize(e.type)) * e.count;
            // An entry too long to be inline but without data has nothing to write and is left
            // out; the others go on.
            if (length > 4 && !e.data) continue;
            t.value = length <= 4 ? static_cast<const void*>(&e.value) : static_cast<const void*>(e.data);
        }
        builder_->AddEntry(&t);
    }
    // Ends the chain, as nothing follows this directory.
    builder_->SetNextIFD(0);
}

void ExportImage::AddRelatedSoundFiles() {
    Image* image = GetImage();
    if (exif_.HasTag(TagRelatedSoundFile) || image->GetSoundCount() == 0) return;
    soundNames_.clear();
    const std::vector<FilePathSpec>* sounds = image->GetSounds();
    for (const FilePathSpec& sound : *sounds) {
        const std::string name = sound.GetFileName();
        // One sound without a name drops the whole list rather than writing a partial one.
        if (name.empty()) return;
        soundNames_.insert(soundNames_.end(), name.begin(), name.end());
        soundNames_.push_back(0);
    }
    // Each name ends in a zero, and a list of two or more gets another to close it. That last zero
    // is in the buffer but not in the count: two names of five letters fill 13 bytes and are
    // counted as 12.
    if (sounds->size() >= 2) soundNames_.push_back(0);
    if (soundNames_.size() < 2) return;
    const uint32_t count = uint32_t(sounds->size() >= 2 ? soundNames_.size() - 1 : soundNames_.size());
    ExifEntry e{TagRelatedSoundFile, TiffTypeAscii, count, 0, soundNames_.data()};
    // Up to four bytes are also packed into the value, first character lowest, because
    // AddIFDFromEntries reads short entries from there and not from data.
    if (count <= 4)
        for (uint32_t i = 0; i < count; ++i) e.value |= uint32_t(soundNames_[i]) << (8 * i);
    exif_.SetEntry(e);
}

void ExportImage::AddModelEntry(TiffBuilder* builder) {
    Image* image = GetImage();
    std::string model = image->GetCameraModel();
    // Done before the make is added, so an image with that make but no model still gets both
    // words. The make is not repeated when the model already contains it.
    if (model.empty()) model = "Unknown";
    if (image->GetCameraMake() == "Orvex" && model.find("Orvex") == std::string::npos) model = "Orvex " + model;
    builder->AddString(TagModel, model);
}

void ExportImage::MergeCopyrightIntoIPTC() {
    int index;
    const uint8_t* data;
    uint16_t length;
    bool found = false;
    for (bool more = iptc_.GetFirstDataset(&index, &data, &length); more;
         more = iptc_.GetNextDataset(&index, &data, &length)) {
        if (index == IPTCNAARecord2::kCopyrightNotice && data && length > 0) {
            // The dataset is taken by its length, as nothing marks its end with a zero.
            copyright_.assign(reinterpret_cast<const char*>(data), length);
            found = true;
            break;
        }
    }
    const uint8_t* start;
    uint32_t capacity;
    // Needs a record with a buffer to add to. The text is cut to kCopyrightMaxBytes, counted in
    // bytes.
    if (!found && iptc_.GetBuffer(&start, &capacity) && !copyright_.empty()) {
        const std::string text = copyright_.substr(0, kCopyrightMaxBytes);
        iptc_.AddDataset(IPTCNAARecord2::kCopyrightNotice, reinterpret_cast<const uint8_t*>(text.data()),
                         uint32_t(text.size()));
    }
}

std::vector<ExportImageArray*> ExportImage::SpareArrays(int64_t stripCount, uint64_t bytes, int count) {
    std::vector<ExportImageArray*> spares;
    // A single strip has nothing to overlap with, and a pool with one lane could not run two steps
    // together, so no memory is taken.
    if (stripCount <= 1 || lumora::WorkerPool::Shared().LanesFor(2) <= 1) return spares;
    try {
        for (int i = 0; i < count; ++i) {
            ExportImageArray& spare = array_->Spare(size_t(i));
            // Spares take on the main array's layout so that any of them can hold any strip.
            spare.SetPixelType(array_->GetPixelType());
            spare.SetChannels(array_->GetChannels());
            spare.SetBytesPerSample(array_->GetBytesPerSample());
            if (spare.GetPixels() && uint64_t(spare.GetSize()) < bytes) spare.Free();
            spare.Create(bytes);
            spares.push_back(&spare);
        }
    } catch (...) {
        // Without spare blocks the strips are rendered one at a time.
        spares.clear();
    }
    return spares;
}

// Asks for two spares, giving three arrays to rotate with at[0] as the export's own. Without
// spares overlap is false and only at[0] is filled in.
ExportImage::StripArrays::StripArrays(ExportImage& image, int64_t stripCount, uint64_t bytes) {
    const std::vector<ExportImageArray*> spares = image.SpareArrays(stripCount, bytes, 2);
    overlap = !spares.empty();
    at[0] = image.array_;
    for (size_t i = 0; i < spares.size(); ++i) {
        pins.emplace_back(spares[i]);
        at[i + 1] = spares[i];
    }
}

// Runs the finishing of one strip, the transform bands of another and a render side by side; each
// of the three may be absent. They must not share a strip array, since nothing orders them among
// themselves.
void ExportImage::StripStep(const std::function<void()>& finish, const DeferredStripTransform* transform,
                            const std::function<void()>& render) {
    lumora::WorkerPool& pool = lumora::WorkerPool::Shared();
    // Index 0 is the finish step if there is one, and the bands follow. With a finish and 8 bands
    // the count is 9, and index 3 runs band 2.
    const size_t first = finish ? 1 : 0;
    const size_t count = first + (transform ? transform->Bands() : 0);
    std::exception_ptr finishError, transformError, renderError;
    // Several bands can fail together, so their errors are stored under a lock. renderError has a
    // single writer and needs none.
    std::mutex failing;
    pool.ForEach(
        count, pool.Lanes(),
        [&](size_t index, unsigned) {
            try {
                if (index < first)
                    finish();
                else
                    transform->RunBand(index - first);
            } catch (...) {
                // Any failure of a band is kept and raised on the caller's thread.
                std::lock_guard<std::mutex> lock(failing);
                std::exception_ptr& error = index < first ? finishError : transformError;
                // Of several failing bands only the first to arrive is kept.
                if (!error) error = std::current_exception();
            }
        },
        [&] {
            try {
                if (render) render();
            } catch (...) {
                // Any failure of the render is kept and raised on the caller's thread.
                renderError = std::current_exception();
            }
        });
    // Errors are raised only after ForEach has returned, and in a fixed order: if finishing and
    // rendering both failed, the caller sees the finishing error.
    for (const std::exception_ptr& error : {finishError, transformError, renderError})
        if (error) std::rethrow_exception(error);
}

} // namespace NimbalCore
