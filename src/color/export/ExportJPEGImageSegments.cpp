// ExportJPEGImage: the header segments of the exported file, in the order the
// file holds them, and the Exif block behind the first of them.
#include "ExportJPEGImage.h"

#include "BlockOMemoryLock.h"
#include "ColorEngine.h"
#include "ColorProfile.h"
#include "ExportTags.h"
#include "File.h"
#include "Image.h"
#include "JPEGCompressor.h"
#include "JpegQualityPreset.h"
#include "JpegSegmentWriter.h"
#include "TiffTagNumbers.h"
#include "YlmErrp.h"
#include "NbErrorCodes.h"
#include "TiffBuilder.h"
#include "TiffEntries.h"
#include "TiffTag.h"
#include "YlmRefPtr.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace NimbalCore {

namespace {

// These are the second bytes of the markers, each following 0xFF. Here APP1 carries the Exif
// block, APP2 the ICC profile, APP4 the preview, APP5 the camera settings and APP13 the Photoshop
// resources.
enum JpegMarker : uint8_t {
    MarkerSOI = 0xD8,
    MarkerAPP1 = 0xE1,
    MarkerAPP2 = 0xE2,
    MarkerAPP4 = 0xE4,
    MarkerAPP5 = 0xE5,
    MarkerAPP13 = 0xED,
};

// Tags of the Exif block's own directories.
enum ExifBlockTag : uint16_t {
    TagOrientation = lumora::tiff::TagNumber(lumora::tiff::Tag::Orientation),
    TagJPEGInterchangeFormat = lumora::tiff::TagNumber(lumora::tiff::Tag::JpegInterchangeFormat),
    TagJPEGInterchangeFormatLength = lumora::tiff::TagNumber(lumora::tiff::Tag::JpegInterchangeFormatLength),
    TagYCbCrPositioning = lumora::tiff::TagNumber(lumora::tiff::Tag::YCbCrPositioning),
    TagModel2 = lumora::tiff::TagNumber(lumora::tiff::Tag::Model2),
    TagImageNumber = lumora::tiff::TagNumber(lumora::tiff::Tag::ImageNumber),
    // Numbers 1 and 2 have this meaning only inside the interoperability directory; in a GPS
    // directory the same numbers are latitude tags.
    TagInteroperabilityIndex = 1,
    TagInteroperabilityVersion = 2,
};

enum PhotoshopResource : uint16_t {
    ResourceResolutionInfo = 0x03ED,
    ResourceIPTC = 0x0404,
    ResourceJPEGQuality = 0x0406,
};

constexpr const char* kJpegSaveFile = "ExportJPEGImage::SaveFile";
constexpr uint16_t kCompressionJPEG = 6;
constexpr uint16_t kYCbCrCosited = 2;
// Largest contents: APP1 by its 65532-byte limit, APP13 below 65534 bytes in all.
constexpr uint32_t kMaxExifLength = 65532;
constexpr uint32_t kMaxPhotoshopTotal = 65533;
// 2 marker + 2 length + 14 name bytes make 18, the resolution resource takes 12 + 16 = 28 and the
// quality resource 12 + 7 + 1 pad = 20: 66 in all. Changing either resource in
// BuildPhotoshopSegment means changing this sum.
constexpr uint32_t kPhotoshopFixedBytes = 66; // header, resolution and quality resources
constexpr uint32_t kResourceHeaderBytes = 12; // "8BIM", id, empty name, size
constexpr uint32_t kICCChunkBytes = 32000;
constexpr uint32_t kMaxICCChunks = 255;
// Counted from the "MM" of the small TIFF, not from the segment's start: 8 header bytes, 2 for the
// entry count, 12 for the one entry and 4 for the next-directory offset.
constexpr uint32_t kCameraSettingsValueOffset = 26;
constexpr uint32_t kCameraSettingsTrailingZeros = 2;
constexpr double kCentimetreFixed = 166461.44; // 2.54 x 65536
constexpr double kInchFixed = 65536.0;

// Spelled out as characters so that sizeof gives exactly the six bytes to write, with no further
// NUL from a string literal.
const char kExifName[] = {'E', 'x', 'i', 'f', 0, 0};
const char kPhotoshopName[] = "Photoshop 3.0"; // with its NUL
const char kZELT1Name[] = "ZELT1";             // with its NUL
const char kICCName[] = "ICC_PROFILE";         // with its NUL
const char kPreviewName[] = {'L', 'M', 'B', 'i', 'g', 'T', 'N'};

// A 16.16 resolution, cut toward zero and held inside 32 bits.
uint32_t FixedResolution(int32_t resolution, double factor) {
    // 300 per inch gives 300 x 65536 = 19660800; 118 per centimetre gives 19642449.92, cut to
    // 19642449.
    const double v = std::trunc(double(resolution) * factor);
    if (!(v > 0)) return 0;
    // Converting a double beyond the range of uint32_t is undefined, so the cap comes before the
    // cast. With the inch factor it takes effect from 65536 upwards, since 65536 x 65536 is one
    // more than 32 bits hold.
    if (v >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return uint32_t(v);
}

} // namespace

// ---- The order of the file --------------------------------------------------------

void ExportJPEGImage::WriteHeaders(File& target) {
    // Must come first: besides collecting the directories it runs MergeCopyrightIntoIPTC, and
    // WritePhotoshopSegment builds its resource from iptc_ afterwards.
    BuildExifBlock();
    WriteSOI(target);
    WriteExifSegment(target);
    // The compressed thumbnail is needed up to here, since BuildExifBlock records its size and
    // WriteExifSegment copies its bytes. Released any earlier, the directory and the segment would
    // lack it.
    exifThumbnailCompressor_.reset();
    WritePhotoshopSegment(target);
    WriteCameraSettingsSegment(target);
    WriteICCProfileSegments(target);
    WritePreviewSegment(target);
    previewCompressor_.reset();
}

void ExportJPEGImage::WriteSegment(File& target, const std::vector<uint8_t>& bytes) {
    // The Build...Segment functions answer an empty vector for "no segment", so an empty one is
    // skipped and is not an error. A write that comes up short does throw.
    if (bytes.empty()) return;
    if (target.Write(bytes.data(), 1, bytes.size()) != bytes.size()) YLM_THROW(kJpegSaveFile, kShortTransfer);
}

// ---- Exif -------------------------------------------------------------------------

void ExportJPEGImage::BuildExifBlock() {
    if (!builder_) builder_.reset(new TiffBuilder(TiffBuilder::JpegExif));
    BlockOMemoryLock pin(builder_.get());
    BuildExifIFD(ExifIFD);
    MergeCopyrightIntoIPTC();
    // The GPS directory is collected before IFD0 points at it, so a source
    // whose GPS entries cannot be had gets no pointer to a missing directory.
    if (hasGPS_) {
        AddGPSIFD(GPSIFD);
        hasGPS_ = builder_->GetEntryCount(GPSIFD) > 0;
    }
    AddIFD0();
    AddThumbnailIFD();
    AddInteroperabilityIFD();
    // Runs only after all directories are collected; WriteExifSegment then takes the finished
    // block's data and size from the builder.
    builder_->Build();
}

void ExportJPEGImage::AddIFD0() {
    TiffBuilder& b = *builder_;
    Image* image = GetImage();
    b.NewIFD(IFD0);
    b.AddString(TagImageDescription, image->GetAnnotation());
    const std::string make = image->GetCameraMake();
    // The make is never left empty: an image that reports none gets "Unknown".
    b.AddString(TagMake, make.empty() ? "Unknown" : make);
    AddModelEntry(&b);
    AddShortEntry(b, TagOrientation, 1);
    AddResolutionEntries(b, resolution_);
    AddShortEntry(b, TagResolutionUnit, GetResolutionUnitCode());
    b.AddString(TagSoftware, GetSoftwareName());
    std::string date;
    if (ToExifDateTime(image->GetDateTimeString(), &date)) b.AddString(TagDateTime, date);
    // Positioning tells where the chroma samples lie, so a one-component picture, which has none,
    // gets no such entry.
    if (mainCompressor_ && mainCompressor_->GetChannels() == 3) AddShortEntry(b, TagYCbCrPositioning, kYCbCrCosited);
    b.AddString(TagModel2, image->GetSerialNumber()); // the serial number rides in the second model text
    b.AddString(TagCopyright, copyright_);
    // The value is the id under which BuildExifIFD collected the directory, not an offset: offsets
    // are not known while entries are still being added.
    AddLongEntry(b, TagExifIFD, ExifIFD);
    if (hasGPS_) AddLongEntry(b, TagGPSInfoIFD, GPSIFD);
    const int32_t number = image->GetImageNumber();
    // Only -1 stands for "no number"; an image number of 0 is written like any other.
    if (number != -1) AddLongEntry(b, TagImageNumber, uint32_t(number));
    b.SetNextIFD(ThumbnailIFD);
}

void ExportJPEGImage::AddThumbnailIFD() {
    TiffBuilder& b = *builder_;
    // WriteExifSegment makes the same choice with the same test. The two must agree, or the
    // directory would describe a stream that is not appended, or miss one that is.
    const JPEGCompressor* small = exifThumbnailUsable_ ? exifThumbnailCompressor_.get() : nullptr;
    b.NewIFD(ThumbnailIFD);
    AddShortEntry(b, TagCompression, kCompressionJPEG);
    AddShortEntry(b, TagOrientation, 1);
    AddResolutionEntries(b, resolution_);
    AddShortEntry(b, TagResolutionUnit, GetResolutionUnitCode());
    b.AddString(TagSoftware, GetImage()->GetFirmwareVersion());
    // Without a stream (a thumbnail that could not be compressed) the
    // directory points at nothing.
    if (small) {
        // The stream's place is unknown until the block has its final size, so 0 goes in for now.
        // BuildExifSegment puts the stream directly behind the finished block.
        AddLongEntry(b, TagJPEGInterchangeFormat, 0);
        AddLongEntry(b, TagJPEGInterchangeFormatLength, uint32_t(small->GetCompressedSize()));
        if (small->GetChannels() == 3) AddShortEntry(b, TagYCbCrPositioning, kYCbCrCosited);
    }
    b.SetNextIFD(0);
}

void ExportJPEGImage::AddInteroperabilityIFD() {
    TiffBuilder& b = *builder_;
    b.NewIFD(InteroperabilityIFD);
    b.AddString(TagInteroperabilityIndex, "R98");
    // Four characters without a NUL: the entry's type is undefined bytes and its count is exactly
    // 4, so a string entry with its terminator would not do.
    const char version[4] = {'0', '1', '0', '0'};
    TiffEntry e{TagInteroperabilityVersion, TiffTypeUndefined, 4, version};
    b.AddEntry(&e);
    b.SetNextIFD(0);
}

// SOI is a bare marker with no length field, so it is written directly and not through
// JpegSegmentWriter.
void ExportJPEGImage::WriteSOI(File& target) { WriteSegment(target, {0xFF, MarkerSOI}); }

std::vector<uint8_t> ExportJPEGImage::BuildExifSegment(const uint8_t* block, uint32_t blockBytes,
                                                       const uint8_t* thumbnail, uint32_t thumbnailBytes) {
    // The name, the block and the thumbnail stream share this one limit, so a larger thumbnail
    // leaves less room for the directories.
    JpegSegmentWriter w(MarkerAPP1, kMaxExifLength);
    w.PutBytes(kExifName, sizeof kExifName);
    w.PutBytes(block, blockBytes);
    if (thumbnail) w.PutBytes(thumbnail, thumbnailBytes);
    return w.Finish();
}

void ExportJPEGImage::WriteExifSegment(File& target) {
    // Without a built block the thumbnail is left out too, because it has no segment of its own.
    if (!builder_ || builder_->GetSize() == 0 || !builder_->GetData()) return;
    const JPEGCompressor* small = exifThumbnailUsable_ ? exifThumbnailCompressor_.get() : nullptr;
    const std::vector<uint8_t> segment = BuildExifSegment(
        static_cast<const uint8_t*>(builder_->GetData()), uint32_t(builder_->GetSize()),
        small ? small->GetCompressedData() : nullptr, small ? uint32_t(small->GetCompressedSize()) : 0);
    // The segment already holds its own copy of the block, so the builder can go before the write
    // starts.
    builder_.reset();
    WriteSegment(target, segment);
}

// ---- Photoshop ----------------------------------------------------------------------

uint16_t ExportJPEGImage::PhotoshopQuality(int qualityCode) {
    // The code is normalised first; 0 becomes quality 10, 2 becomes 6, and every other result
    // takes the middle value 8.
    switch (NormalizePresetCode(qualityCode)) {
    case 0: return 10;
    case 2: return 6;
    default: return 8;
    }
}

std::vector<uint8_t> ExportJPEGImage::BuildPhotoshopSegment(const IPTCNAARecord2& iptc, int32_t resolution,
                                                            int32_t units, int qualityCode) {
    // The IPTC resource carries the whole record, its trailing zeros too,
    // while they fit; a record whose zeros alone would not fit gives its
    // datasets only. Resources start on even offsets: an odd size is
    // followed by one pad byte.
    const uint8_t* start = nullptr;
    uint32_t capacity = 0;
    uint64_t size = 0;
    // When the record has no buffer, size stays 0 and the segment is built with the resolution and
    // quality resources alone.
    if (iptc.GetBuffer(&start, &capacity) && start) size = capacity;
    // The finished segment's size for an IPTC resource of n bytes: 1000 gives 66 + 12 + 1000 =
    // 1078, and 1001 gives 1080 with its pad byte. With n = 0 the resource's header falls away as
    // well, leaving 66.
    auto total = [](uint64_t n) {
        return n ? kPhotoshopFixedBytes + kResourceHeaderBytes + n + (n & 1) : kPhotoshopFixedBytes;
    };
    // The datasets' length is rounded up to even, so 501 becomes 502. The largest size that passes
    // is 65454, as 66 + 12 + 65454 = 65532.
    if (total(size) > kMaxPhotoshopTotal) size = (uint64_t(iptc.GetLength()) + 1) & ~uint64_t(1);
    // Datasets are never cut to fit: if they are still too long, the whole segment is dropped,
    // resolution and quality included.
    if (total(size) > kMaxPhotoshopTotal) return {};

    JpegSegmentWriter w(MarkerAPP13);
    w.PutBytes(kPhotoshopName, sizeof kPhotoshopName);
    if (size != 0) {
        w.PutText("8BIM");
        w.Put16(ResourceIPTC);
        w.Put16(0); // empty name
        // The size field leaves out the pad byte, which a reader adds by itself for an odd size.
        w.Put32(uint32_t(size));
        // Reading stops at the record's capacity; whatever size asks for beyond it is filled with
        // zeros, together with the pad byte of an odd size.
        const uint64_t copied = std::min<uint64_t>(size, capacity);
        w.PutBytes(start, copied);
        w.PutZeros(size - copied + (size & 1));
    }
    w.PutText("8BIM");
    w.Put16(ResourceResolutionInfo);
    w.Put16(0);
    w.Put32(16);
    // The resource holds pixels per inch whatever unit is shown, so a per-centimetre resolution is
    // multiplied by 2.54: 118 becomes about 299.72. The unit codes after each value only say how
    // to display it.
    const bool centimetres = units == 1;
    const uint32_t fixed = FixedResolution(resolution, centimetres ? kCentimetreFixed : kInchFixed);
    const uint16_t unit = centimetres ? 2 : 1;
    w.Put32(fixed);
    w.Put16(unit);
    w.Put16(unit);
    w.Put32(fixed);
    w.Put16(unit);
    w.Put16(unit);
    w.PutText("8BIM");
    w.Put16(ResourceJPEGQuality);
    w.Put16(0);
    // 2 + 2 + 2 + 1 bytes follow; the last zero is the pad and is not counted.
    w.Put32(7);
    w.Put16(PhotoshopQuality(qualityCode));
    w.Put16(0);
    w.Put16(1);
    w.Put8(1);
    w.Put8(0); // pad
    return w.Finish();
}

void ExportJPEGImage::WritePhotoshopSegment(File& target) {
    WriteSegment(target, BuildPhotoshopSegment(iptc_, resolution_, units_, qualityCode_));
}

// ---- Camera settings ------------------------------------------------------------------

std::vector<uint8_t> ExportJPEGImage::BuildCameraSettingsSegment(const std::string& text) {
    if (text.empty()) return {};
    const uint64_t L = text.size();
    // A text too long for a segment gives none at all; it is not shortened.
    if (L > JpegSegmentWriter::kMaxLength) return {};
    JpegSegmentWriter w(MarkerAPP5);
    w.PutBytes(kZELT1Name, sizeof kZELT1Name);
    // The text travels in a small big-endian TIFF of its own, with one directory at offset 8
    // holding one entry. The length is given explicitly because the header contains a zero byte,
    // where a C string would end.
    w.PutBytes("MM\0\x2A", 4);
    w.Put32(8);
    w.Put16(1);
    w.Put16(PrivTagCameraSettingsText);
    w.Put16(TiffTypeAscii);
    w.Put32(uint32_t(L));
    w.Put32(kCameraSettingsValueOffset);
    w.Put32(0);
    w.PutText(text);
    // The segment is 38 + L bytes, plus the pad byte of an odd text: the
    // text ends in zeros.
    w.PutZeros(kCameraSettingsTrailingZeros + (L & 1));
    return w.Finish();
}

void ExportJPEGImage::WriteCameraSettingsSegment(File& target) {
    std::string text = GetImage()->GetCameraSettingsBlock();
    if (text.empty()) return;
    // Only this local copy changes, so that the text states the size of the exported picture; the
    // image keeps its own text.
    RewriteDimensionsInText(text, int(outputRect_.Width()), int(outputRect_.Height()));
    WriteSegment(target, BuildCameraSettingsSegment(text));
}

namespace {

// The digits after a label: their start and length; false when the label,
// a digit after it or the end of the digits is missing.
bool FindNumber(const std::string& text, const char* label, size_t* start, size_t* length) {
    static const char kDigits[] = "0123456789";
    // The first occurrence counts, and anything between the label and the first digit is skipped.
    // For "Width: 4000;" the start is 7 and the length 4; "Width: 4000" with nothing behind it
    // gives false.
    const size_t at = text.find(label);
    if (at == std::string::npos) return false;
    const size_t first = text.find_first_of(kDigits, at);
    if (first == std::string::npos) return false;
    const size_t end = text.find_first_not_of(kDigits, first);
    if (end == std::string::npos) return false;
    *start = first;
    *length = end - first;
    return true;
}

// Whether the digits say value; a run too long for an int says no int.
bool DigitsEqual(const std::string& text, size_t start, size_t length, int value) {
    int64_t v = 0;
    for (size_t i = 0; i < length; ++i) {
        v = v * 10 + (text[start + i] - '0');
        // Checked after each digit, so v is at most ten times the int maximum plus 9 and cannot
        // overflow 64 bits, however long the run is.
        if (v > std::numeric_limits<int32_t>::max()) return false;
    }
    return v == value;
}

} // namespace

void RewriteDimensionsInText(std::string& text, int width, int height) {
    size_t widthAt = 0, widthLength = 0, heightAt = 0, heightLength = 0;
    // Both numbers must be found before anything is replaced, so the text never ends up with one
    // new and one old dimension because a label is missing.
    if (!FindNumber(text, "Width:", &widthAt, &widthLength) || !FindNumber(text, "Height:", &heightAt, &heightLength))
        return;
    if (DigitsEqual(text, widthAt, widthLength, width) || DigitsEqual(text, heightAt, heightLength, height)) return;
    const std::string newWidth = std::to_string(width), newHeight = std::to_string(height);
    text.replace(widthAt, widthLength, newWidth);
    // Replacing the width shifts whatever follows it. If "4000" becomes "800", a height at 20
    // moves to 20 + 3 - 4 = 19; a height in front of the width stays put.
    if (heightAt > widthAt) heightAt = heightAt + newWidth.size() - widthLength;
    // string::replace throws for a position past the end.
    if (heightAt > text.size()) return;
    text.replace(heightAt, heightLength, newHeight);
}

// ---- ICC profile ----------------------------------------------------------------------

std::vector<std::vector<uint8_t>> ExportJPEGImage::BuildICCProfileSegments(const uint8_t* profile, uint64_t bytes) {
    std::vector<std::vector<uint8_t>> segments;
    if (!profile || bytes == 0) return segments;
    // Rounded up: 70000 bytes give 3 segments of 32000, 32000 and 6000. With at most 255 segments,
    // a profile above 8160000 bytes is not embedded at all.
    const uint64_t count = (bytes + kICCChunkBytes - 1) / kICCChunkBytes;
    // The sequence numbers are single bytes.
    if (count > kMaxICCChunks) return segments;
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t at = k * kICCChunkBytes;
        const uint64_t chunk = std::min<uint64_t>(kICCChunkBytes, bytes - at);
        JpegSegmentWriter w(MarkerAPP2);
        w.PutBytes(kICCName, sizeof kICCName);
        // Numbering starts at 1 and each segment repeats the total, which lets a reader put the
        // profile together and notice a missing piece.
        w.Put8(uint8_t(k + 1));
        w.Put8(uint8_t(count));
        w.PutBytes(profile + at, chunk);
        segments.push_back(w.Finish());
        // Part of a profile is of no use, so one segment that cannot be built drops them all.
        if (segments.back().empty()) return {};
    }
    return segments;
}

void ExportJPEGImage::WriteICCProfileSegments(File& target) {
    if (!embedProfile_ || rendering_->GetLookKind() != 3) return;
    // An RGB profile does not describe a one-component picture.
    if (!mainCompressor_ || mainCompressor_->GetChannels() != 3) return;
    const ImageProcessParam* params = rendering_->GetProcessParamPtr();
    const std::string name = params ? params->GetWorkingSpaceName() : std::string();
    if (name.empty()) return;
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    if (!engine) return;
    YlmRefPtr<ColorSpaceDesc> found = engine->FindProfile(name);
    // The cast gives null when nothing was found or the description is not a ColorProfile. The raw
    // pointer is valid only while found holds its reference.
    auto* profile = dynamic_cast<ColorProfile*>(found.Get());
    if (!profile) return;
    const uint32_t size = profile->Size();
    if (size == 0) return;
    std::vector<uint8_t> bytes(size);
    // A missing profile is simply left out, but one that is there and cannot be copied fails the
    // export.
    if (const int status = profile->CopyToBuffer(size, bytes.data())) YLM_THROW(kJpegSaveFile, status);
    for (const std::vector<uint8_t>& segment : BuildICCProfileSegments(bytes.data(), bytes.size()))
        WriteSegment(target, segment);
}

// ---- Preview --------------------------------------------------------------------------

std::vector<uint8_t> ExportJPEGImage::BuildPreviewSegment(int width, int height, const uint8_t* stream,
                                                          uint64_t bytes) {
    // The dimensions are stored in 16 bits each, so a side above 65535 gives no segment instead of
    // a wrapped value.
    if (!stream || bytes == 0 || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return {};
    JpegSegmentWriter w(MarkerAPP4);
    w.PutBytes(kPreviewName, sizeof kPreviewName);
    // With these zeros, 7 + 5 + 2 + 2 + 1 + 1 = 18 bytes stand in front of the JPEG stream.
    w.PutZeros(5);
    w.Put16(uint16_t(width));
    w.Put16(uint16_t(height));
    w.Put8(0);
    w.Put8(1);
    w.PutBytes(stream, bytes);
    return w.Finish();
}

void ExportJPEGImage::WritePreviewSegment(File& target) {
    const JPEGCompressor* preview = previewUsable_ ? previewCompressor_.get() : nullptr;
    if (!preview) return;
    WriteSegment(target, BuildPreviewSegment(preview->GetWidth(), preview->GetHeight(), preview->GetCompressedData(),
                                             uint64_t(preview->GetCompressedSize())));
}

} // namespace NimbalCore
