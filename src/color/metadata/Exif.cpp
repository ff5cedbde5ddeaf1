/*
 * Collects metadata entries from a TIFF file or from the Exif segment of a JPEG and hands them out
 * by directory kind. A read copies the source into bytes_, settles order_ and header_, and lets
 * WalkIFD0 note where the directories are; no entry is kept yet. CollectEntries then sends those
 * directories through ParseIFD, which appends host-order entries to entries_ and puts longer
 * values in owned_. GetEntriesForIFD filters and sorts them into output_. The setters add to the
 * same list, where the first entry of a tag wins, so changing a value takes a RemoveTag first.
 */
#include "Exif.h"

#include "TiffDirectory.h"
#include "TiffHeader.h"
#include "TiffTag.h"
#include "TiffTagNumbers.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace NimbalCore {

namespace {

// The tags the program shares, by their names in the common table.
constexpr uint16_t kMake = lumora::tiff::TagNumber(lumora::tiff::Tag::Make);
constexpr uint16_t kModel = lumora::tiff::TagNumber(lumora::tiff::Tag::Model);
constexpr uint16_t kOrientation = lumora::tiff::TagNumber(lumora::tiff::Tag::Orientation);
constexpr uint16_t kXResolution = lumora::tiff::TagNumber(lumora::tiff::Tag::XResolution);
constexpr uint16_t kYResolution = lumora::tiff::TagNumber(lumora::tiff::Tag::YResolution);
constexpr uint16_t kResolutionUnit = lumora::tiff::TagNumber(lumora::tiff::Tag::ResolutionUnit);
constexpr uint16_t kSoftware = lumora::tiff::TagNumber(lumora::tiff::Tag::Software);
constexpr uint16_t kArtist = lumora::tiff::TagNumber(lumora::tiff::Tag::Artist);
constexpr uint16_t kYCbCrPositioning = lumora::tiff::TagNumber(lumora::tiff::Tag::YCbCrPositioning);
constexpr uint16_t kCopyright = lumora::tiff::TagNumber(lumora::tiff::Tag::Copyright);
constexpr uint16_t kFurtherSettings = lumora::tiff::TagNumber(lumora::tiff::Tag::FurtherSettings);
constexpr uint16_t kExposureTime = lumora::tiff::TagNumber(lumora::tiff::Tag::ExposureTime);
constexpr uint16_t kFNumber = lumora::tiff::TagNumber(lumora::tiff::Tag::FNumber);
constexpr uint16_t kExposureProgram = lumora::tiff::TagNumber(lumora::tiff::Tag::ExposureProgram);
constexpr uint16_t kIsoSpeedRatings = lumora::tiff::TagNumber(lumora::tiff::Tag::IsoSpeedRatings);
constexpr uint16_t kExifVersion = lumora::tiff::TagNumber(lumora::tiff::Tag::ExifVersion);
constexpr uint16_t kDateTimeOriginal = lumora::tiff::TagNumber(lumora::tiff::Tag::DateTimeOriginal);
constexpr uint16_t kDateTimeDigitized = lumora::tiff::TagNumber(lumora::tiff::Tag::DateTimeDigitized);
constexpr uint16_t kComponentsConfiguration = lumora::tiff::TagNumber(lumora::tiff::Tag::ComponentsConfiguration);
constexpr uint16_t kExposureBiasValue = lumora::tiff::TagNumber(lumora::tiff::Tag::ExposureBiasValue);
constexpr uint16_t kMeteringMode = lumora::tiff::TagNumber(lumora::tiff::Tag::MeteringMode);
constexpr uint16_t kFlash = lumora::tiff::TagNumber(lumora::tiff::Tag::Flash);
constexpr uint16_t kFocalLength = lumora::tiff::TagNumber(lumora::tiff::Tag::FocalLength);
constexpr uint16_t kFlashpixVersion = lumora::tiff::TagNumber(lumora::tiff::Tag::FlashpixVersion);
constexpr uint16_t kColorSpace = lumora::tiff::TagNumber(lumora::tiff::Tag::ColorSpace);
constexpr uint16_t kRelatedSoundFile = lumora::tiff::TagNumber(lumora::tiff::Tag::RelatedSoundFile);
constexpr uint16_t kExposureIndex = lumora::tiff::TagNumber(lumora::tiff::Tag::ExposureIndex);
constexpr uint16_t kCfaPattern = lumora::tiff::TagNumber(lumora::tiff::Tag::CfaPattern);
constexpr uint16_t kEpCfaPattern = lumora::tiff::TagNumber(lumora::tiff::Tag::TiffEpCfaPattern);
constexpr uint16_t kEpExposureIndex = lumora::tiff::TagNumber(lumora::tiff::Tag::TiffEpExposureIndex);
constexpr uint16_t kEpSensingMethod = lumora::tiff::TagNumber(lumora::tiff::Tag::TiffEpSensingMethod);
constexpr uint16_t kSubIFDs = lumora::tiff::TagNumber(lumora::tiff::Tag::SubIfds);
constexpr uint16_t kPrivateIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::PrivateIfd);
constexpr uint16_t kExifIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::ExifIfd);
constexpr uint16_t kGPSIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::GpsIfd);
constexpr uint16_t kInteroperabilityIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::InteroperabilityIfd);
// Tags only the collector names. The TIFF/EP ones (kEp...) are stored under
// their Exif numbers.
constexpr uint16_t kWhitePoint = 318;
constexpr uint16_t kPrimaryChromaticities = 319;
constexpr uint16_t kYCbCrCoefficients = 529;
constexpr uint16_t kEpFocalPlaneXResolution = 37390;
constexpr uint16_t kEpFocalPlaneYResolution = 37391;
constexpr uint16_t kEpFocalPlaneResolutionUnit = 37392;
constexpr uint16_t kCompressedBitsPerPixel = 37122;
constexpr uint16_t kShutterSpeed = 37377;
constexpr uint16_t kAperture = 37378;
constexpr uint16_t kBrightness = 37379;
constexpr uint16_t kMaxApertureValue = 37381;
constexpr uint16_t kLightSource = 37384;
constexpr uint16_t kUserComment = 37510;
constexpr uint16_t kPixelXDimension = 40962;
constexpr uint16_t kPixelYDimension = 40963;
constexpr uint16_t kFocalPlaneXResolution = 41486;
constexpr uint16_t kFocalPlaneYResolution = 41487;
constexpr uint16_t kFocalPlaneResolutionUnit = 41488;
constexpr uint16_t kSensingMethod = 41495;
constexpr uint16_t kFileSource = 41728;
constexpr uint16_t kSceneType = 41729;
constexpr uint16_t kCustomRendered = 41985;
constexpr uint16_t kExposureMode = 41986;
constexpr uint16_t kWhiteBalance = 41987;
constexpr uint16_t kDigitalZoomRatio = 41988;
constexpr uint16_t kFocalLengthIn35mmFilm = 41989;
constexpr uint16_t kSceneCaptureType = 41990;
constexpr uint16_t kGainControl = 41991;
constexpr uint16_t kContrast = 41992;
constexpr uint16_t kSaturation = 41993;
constexpr uint16_t kSharpness = 41994;
constexpr uint16_t kSubjectDistanceRange = 41996;
constexpr uint16_t kGamma = 42240;

// Used both to accept tags while reading and to pick them for output. The TIFF/EP exposure index
// is accepted here too, but ParseIFD stores it under its Exif number, so it comes out with
// KindExif.
constexpr uint16_t kIFD0Tags[] = {
    kMake,      kModel,  kOrientation,    kXResolution,           kYResolution,       kResolutionUnit,
    kSoftware,  kArtist, kWhitePoint,     kPrimaryChromaticities, kYCbCrCoefficients, kYCbCrPositioning,
    kCopyright, kGPSIFD, kEpExposureIndex};
// TIFF/EP and Exif numbers stand side by side: the first let IsTagWanted accept a tag as it is
// read, the second let GetEntriesForIFD find it once it has been renumbered.
constexpr uint16_t kExifTags[] = {kFurtherSettings,
                                  kEpFocalPlaneXResolution,
                                  kEpFocalPlaneYResolution,
                                  kEpFocalPlaneResolutionUnit,
                                  kEpExposureIndex,
                                  kEpSensingMethod,
                                  kEpCfaPattern,
                                  kExposureTime,
                                  kFNumber,
                                  kExposureProgram,
                                  kIsoSpeedRatings,
                                  kExifVersion,
                                  kDateTimeOriginal,
                                  kDateTimeDigitized,
                                  kComponentsConfiguration,
                                  kCompressedBitsPerPixel,
                                  kShutterSpeed,
                                  kAperture,
                                  kBrightness,
                                  kExposureBiasValue,
                                  kMaxApertureValue,
                                  kMeteringMode,
                                  kLightSource,
                                  kFlash,
                                  kFocalLength,
                                  kUserComment,
                                  kFlashpixVersion,
                                  kColorSpace,
                                  kPixelXDimension,
                                  kPixelYDimension,
                                  kRelatedSoundFile,
                                  kInteroperabilityIFD,
                                  kFocalPlaneXResolution,
                                  kFocalPlaneYResolution,
                                  kFocalPlaneResolutionUnit,
                                  kExposureIndex,
                                  kSensingMethod,
                                  kFileSource,
                                  kSceneType,
                                  kCfaPattern,
                                  kCustomRendered,
                                  kExposureMode,
                                  kWhiteBalance,
                                  kDigitalZoomRatio,
                                  kFocalLengthIn35mmFilm,
                                  kSceneCaptureType,
                                  kGainControl,
                                  kContrast,
                                  kSaturation,
                                  kSharpness,
                                  kSubjectDistanceRange,
                                  kGamma};

template <size_t N> bool InList(uint16_t tag, const uint16_t (&list)[N]) {
    return std::find(std::begin(list), std::end(list), tag) != std::end(list);
}

// GPS tags count up from 0, so a range does the work of a list; 27 and above are refused.
bool InGPSList(uint16_t tag) { return tag <= 26; }

// Reads the lowest byte first on any machine, the layout in which ParseIFD and Pair leave their
// values: 48 00 00 00 (hex) gives 72.
uint32_t Host32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool IsRational(uint16_t type) { return type == TiffTypeRational || type == TiffTypeSRational; }

// The numerator and denominator of a one-value rational entry.
bool RationalOf(const ExifEntry& e, double& value, bool& zeroNumerator) {
    // The data must already be in host order. Only the first pair of a longer entry is used.
    if (!IsRational(e.type) || e.count < 1 || !e.data) return false;
    const uint32_t num = Host32(e.data), den = Host32(e.data + 4);
    if (den == 0) return false;
    zeroNumerator = num == 0;
    // The signed type is reinterpreted before the division: FFFFFFFF over 2 is -0.5, not
    // 2147483647.5.
    value = e.type == TiffTypeSRational ? double(int32_t(num)) / double(int32_t(den)) : double(num) / double(den);
    return true;
}

} // namespace

// Gives a TIFF/EP tag the number of its Exif counterpart, so that HasTag treats the two as one tag
// and the first one found is kept. Other tags pass unchanged.
uint16_t Exif::MapTIFFEPTag(uint16_t tag) {
    switch (tag) {
    case kEpCfaPattern: return kCfaPattern;
    case kEpFocalPlaneXResolution: return kFocalPlaneXResolution;
    case kEpFocalPlaneYResolution: return kFocalPlaneYResolution;
    case kEpFocalPlaneResolutionUnit: return kFocalPlaneResolutionUnit;
    case kEpExposureIndex: return kExposureIndex;
    case kEpSensingMethod: return kSensingMethod;
    default: return tag;
    }
}

// Expects the number as it stands in the file, before MapTIFFEPTag. Several flags may be set at
// once, and a match in one of their lists is enough.
bool Exif::IsTagWanted(int flags, uint16_t tag) {
    return ((flags & CollectExifSlot) && InList(tag, kExifTags)) || ((flags & CollectIFD0) && InList(tag, kIFD0Tags)) ||
           ((flags & CollectGPS) && InGPSList(tag));
}

// Closes the previous source first, then reads no more than kMaxSourceBytes from the start of the
// file. A YlmErrp thrown on the way becomes the status SourceUnreadable. After a successful read
// the file stays open until Close.
int Exif::ReadFromFile(const FilePathSpec& path) {
    Close();
    std::vector<uint8_t> bytes;
    try {
        file_ = std::make_unique<File>(path);
        file_->Open(File::ReadBinary);
        const int64_t size = file_->GetSize();
        if (size < 0) return SourceUnreadable;
        bytes.resize(size_t(std::min<uint64_t>(uint64_t(size), kMaxSourceBytes)));
        file_->Seek(0, 0);
        if (!bytes.empty()) file_->ReadExactly(bytes.data(), 1, bytes.size());
    } catch (const YlmErrp&) {
        return SourceUnreadable;
    }
    return ReadFromBytes(ByteView(bytes.data(), bytes.size()));
}

int Exif::ReadFromBytes(ByteView bytes) {
    // An oversized source is cut, not refused; offsets beyond the cut then fail their bounds
    // checks. The held copy ends in two extra zero bytes, so 100 bytes of input give a view of
    // 102.
    const uint64_t n = std::min<uint64_t>(bytes.size(), kMaxSourceBytes);
    bytes_.assign(n + 2, 0);
    if (n == 0 || !bytes.copy(0, bytes_.data(), n)) bytes_.clear(); // nothing held: every parse answers 2203
    view_ = ByteView(bytes_.data(), bytes_.size());
    return Parse();
}

// Drops the held bytes and the file but not the collected entries: their longer values live in
// owned_ and stay readable. The view is reset because it points into bytes_.
void Exif::Close() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    view_ = ByteView();
    if (file_) {
        try {
            file_->Close();
        } catch (const YlmErrp&) {
            // Only read from: nothing of it is lost.
        }
        file_.reset();
    }
}

int Exif::Parse() {
    // A TIFF header at offset 0 decides; anything else is tried as a JPEG. The answer is kept
    // because CollectEntries derives apex values for TIFF sources only.
    sourceIsTiff_ = DetectByteOrder(view_);
    return sourceIsTiff_ ? ParseTIFFFile() : ParseJPEGFile();
}

// The order changes only when a header is recognised, so a failed probe leaves the previous one in
// force.
bool Exif::DetectByteOrder(ByteView bytes) {
    const auto order = lumora::tiff::HeaderOrder(bytes);
    if (order) order_ = *order;
    return order.has_value();
}

bool Exif::ReadUInt16(uint64_t offset, uint16_t& out) const { return view_.u16(offset, order_, out); }
bool Exif::ReadUInt32(uint64_t offset, uint32_t& out) const { return view_.u32(offset, order_, out); }

std::optional<lumora::tiff::TiffDirectory> Exif::DirectoryAt(uint32_t offset) const {
    // Directory offsets count from the TIFF header, which is at 0 in a TIFF but inside the Exif
    // segment in a JPEG. The min keeps the unsigned subtraction from wrapping when header_ lies
    // past the end.
    const auto tiff = view_.sub(header_, view_.size() - std::min(header_, view_.size()));
    if (!tiff) return std::nullopt;
    return lumora::tiff::TiffDirectory::At(*tiff, order_, offset);
}

// Fills e from one directory slot. A value too long for the slot leaves its offset in e.value for
// ParseIFD to fetch; e.data is null on success either way.
bool Exif::ReadEntry(const lumora::tiff::TiffDirectory& directory, uint32_t index, ExifEntry& e) const {
    const auto entry = directory.Entry(index);
    if (!entry) return false;
    e.tag = entry->tag;
    e.type = entry->type;
    e.count = entry->count;
    e.data = nullptr;
    if (!entry->IsInline()) {
        e.value = entry->word; // an offset
        return true;
    }
    uint8_t raw[4];
    // Tag and type take two bytes each and the count four, so the value field starts 8 bytes into
    // the entry.
    if (!view_.copy(header_ + entry->position + 8, raw, sizeof raw)) return false;
    // Inline values to host order, left-justified.
    uint8_t host[4] = {raw[0], raw[1], raw[2], raw[3]};
    // A big-endian short 6 is stored as 00 06 00 00; swapping within each half gives 06 00 00 00,
    // which Host32 reads as 6. Four-byte types are reversed whole. Text keeps its order, the first
    // character in the lowest byte.
    if (order_ == ByteOrder::Big) {
        if (e.type == TiffTypeShort || e.type == TiffTypeSShort) {
            std::swap(host[0], host[1]);
            std::swap(host[2], host[3]);
        } else if (e.type == TiffTypeLong || e.type == TiffTypeSLong || e.type == TiffTypeFloat) {
            std::reverse(host, host + 4);
        }
    }
    e.value = Host32(host);
    return true;
}

// Only notes the offsets of the other directories, relative to header_, which must be set along
// with order_ beforehand. An unreadable tail ends the loop, yet the offsets found so far stand and
// the answer is Ok.
int Exif::WalkIFD0(bool tiff) {
    if (!ReadUInt32(header_ + 4, ifd0_) || ifd0_ == 0 || header_ + ifd0_ >= view_.size()) return NotTiffOrExif;
    const auto directory = DirectoryAt(ifd0_);
    if (!directory) return NotTiffOrExif;
    for (uint32_t i = 0; i < directory->Count(); ++i) {
        ExifEntry e;
        if (!ReadEntry(*directory, i, e)) break; // the rest lies outside the bytes
        // The Exif pointer lands in slot20_ for a TIFF, where slot04_ takes the private pointer,
        // but in slot04_ for a JPEG. CollectEntries asks for each slot by its own flag.
        if (e.tag == kExifIFD)
            (tiff ? slot20_ : slot04_) = e.value;
        else if (e.tag == kPrivateIFD && tiff)
            slot04_ = e.value;
        else if (e.tag == kGPSIFD)
            gps_ = e.value;
        else if (e.tag == kSubIFDs && tiff) {
            // A single offset sits in the entry itself. Otherwise the value is the position of an
            // array of offsets, of which the first two are taken.
            if (e.count == 1) {
                subIFD1_ = e.value;
            } else if (!ReadUInt32(header_ + uint64_t(e.value), subIFD1_) ||
                       !ReadUInt32(header_ + uint64_t(e.value) + 4, subIFD2_)) {
                subIFD1_ = subIFD2_ = 0; // the pair lies outside the bytes: no SubIFDs
            }
        }
    }
    return Ok;
}

int Exif::ParseTIFFFile() {
    header_ = 0;
    ifd0_ = slot20_ = slot04_ = 0;
    if (bytes_.empty()) return NotTiffOrExif;
    return WalkIFD0(true);
}

// Steps from segment to segment behind the start marker until an APP1 segment that begins with
// Exif, then walks the TIFF structure inside it. Markers and lengths are big-endian in every JPEG,
// whatever order the Exif block uses, so order_ plays no part in the stepping.
int Exif::ParseJPEGFile() {
    header_ = 0;
    slot20_ = 0;
    uint8_t soi[2];
    if (bytes_.empty() || !view_.copy(0, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return NotTiffOrExif;
    uint64_t p = 2;
    const ByteOrder saved = order_;
    for (;;) {
        uint16_t marker, length;
        if (!view_.u16(p, ByteOrder::Big, marker) || !view_.u16(p + 2, ByteOrder::Big, length)) return NotTiffOrExif;
        if (p + length >= view_.size() || marker < 0xFF00) return NotTiffOrExif;
        // Tables, a frame, a scan or the end of the image close the search: an Exif segment behind
        // them is not looked for. The separate status tells this apart from a malformed stream.
        switch (marker) {
        case 0xFFC0:
        case 0xFFC4:
        case 0xFFD0:
        case 0xFFD9:
        case 0xFFDA:
        case 0xFFDB: return NoExifBeforeImage;
        default: break;
        }
        uint8_t id[4];
        if (marker == 0xFFE1 && view_.copy(p + 4, id, 4) && std::memcmp(id, "Exif", 4) == 0) {
            // Marker 2, length 2 and the six-byte identifier make 10: an APP1 segment at offset 2
            // puts the TIFF header at 12.
            header_ = p + 10;
            auto tiff = view_.sub(header_, view_.size() - std::min(header_, view_.size()));
            if (!tiff || !DetectByteOrder(*tiff)) {
                order_ = saved;
                return NotTiffOrExif;
            }
            break;
        }
        // The length counts itself but not the marker, hence the 2, which also keeps the walk
        // moving when a length is 0.
        p += uint64_t(length) + 2;
    }
    return WalkIFD0(false);
}

// Takes the bytes over and returns a pointer that entries hold without freeing. Copies of an entry
// share it, so the bytes must stay in owned_ unaltered while an entry refers to them.
const uint8_t* Exif::Own(std::vector<uint8_t> bytes) {
    owned_.push_back(std::move(bytes));
    return owned_.back().data();
}

// Appends the wanted entries of one directory. Offset 0 means the source has no such directory and
// is no error. An entry with an unusable value is skipped by itself, so it does not cost the
// others.
int Exif::ParseIFD(int flags, uint32_t offset) {
    if (offset == 0) return Ok;
    const auto directory = DirectoryAt(offset);
    if (!directory) return NotTiffOrExif; // the directory lies outside the bytes
    if (directory->Count() == 0 || directory->Count() > kMaxDirectoryEntries) return BadDirectory;
    for (uint32_t i = 0; i < directory->Count(); ++i) {
        ExifEntry e;
        if (!ReadEntry(*directory, i, e)) break;
        if (!IsTagWanted(flags, e.tag)) continue;
        // Comes after the wanted test, because the IFD0 list knows the exposure index only by its
        // TIFF/EP number, and before HasTag, so that both numbers count as one tag.
        e.tag = MapTIFFEPTag(e.tag);
        if (HasTag(e.tag)) continue;
        if (e.type == TiffTypeDouble) continue; // no tag we keep has them
        // Multiplied in 64 bits: a count of 0x40000001 longs would wrap to 4 in 32 bits and pass
        // the limit.
        const uint64_t size = uint64_t(lumora::tiff::TypeSize(e.type)) * e.count;
        if (size == 0 || size > kMaxValueBytes) continue;
        if (size > 4) {
            // Values are brought to host order in a copy of our own: the
            // held bytes stay as read, so two entries sharing a value both
            // see it right.
            std::vector<uint8_t> value(size);
            if (!view_.copy(header_ + uint64_t(e.value), value.data(), size)) continue;
            const bool swap = order_ == ByteOrder::Big;
            switch (e.type) {
            // Guarantees a terminator; a string stored without one gives up its last character for
            // it.
            case TiffTypeAscii: value.back() = 0; break;
            case TiffTypeShort:
            case TiffTypeSShort:
                if (swap)
                    for (uint64_t k = 0; k + 1 < size; k += 2) std::swap(value[k], value[k + 1]);
                break;
            case TiffTypeLong:
            case TiffTypeSLong:
            case TiffTypeFloat:
            case TiffTypeRational:
            case TiffTypeSRational:
                // A rational is two 32-bit words, so it is swapped in steps of four like a long,
                // never as one block of eight.
                if (swap)
                    for (uint64_t k = 0; k + 3 < size; k += 4) std::reverse(value.begin() + k, value.begin() + k + 4);
                break;
            default: break;
            }
            if (IsRational(e.type)) {
                bool zero = false;
                // Denominators sit at 4, 12, 20 and so on. One zero among them drops the whole
                // entry.
                for (uint64_t k = 4; k + 3 < size; k += 8) zero = zero || Host32(value.data() + k) == 0;
                if (zero) continue;
            }
            e.data = Own(std::move(value));
            e.value = 0;
        } else if (e.type == TiffTypeAscii) {
            if (size < 2) continue;
            // Clears the last counted byte: for size 3 the mask is FF00FFFF, which leaves two
            // characters and a terminator.
            e.value &= ~(0xFFu << (8 * (size - 1)));
        }
        entries_.push_back(e);
    }
    return Ok;
}

// With sorted_ false again, the next GetEntriesForIFD collects afresh from the held bytes.
int Exif::ClearEntries() {
    entries_.clear();
    sorted_ = false;
    return 0;
}

int Exif::CollectEntries(int flags) {
    struct Step {
        int bit;
        uint32_t offset;
    };
    // The order is the priority: ParseIFD skips a tag it already holds, so a value from slot04_
    // beats the same tag in slot20_, and both beat IFD0.
    const Step steps[] = {{CollectExifSlot, slot04_},
                          {CollectTiffExif, slot20_},
                          {CollectIFD0, ifd0_},
                          {CollectSecondSubIFD, subIFD2_},
                          {CollectFirstSubIFD, subIFD1_}};
    int status = Ok;
    if (!bytes_.empty()) {
        for (const Step& s : steps) {
            if (!s.offset || !(flags & s.bit)) continue;
            status = ParseIFD(flags, s.offset);
            // Leaves without setting sorted_; entries gathered up to here stay in the list.
            if (status) return status;
        }
        if (gps_ && (flags & CollectGPS)) {
            // Passes CollectGPS alone instead of the caller's flags, so that only tags in the GPS
            // range are taken from this directory.
            status = ParseIFD(CollectGPS, gps_);
            if (status) return status;
        }
    }
    // Runs after the directories because it needs their values and must not displace apex values
    // the file brought. Its status is dropped: missing inputs just mean nothing is derived.
    if (sourceIsTiff_) ComputeApexValues();
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const ExifEntry& a, const ExifEntry& b) { return a.tag < b.tag; });
    sorted_ = true;
    return Ok;
}

// Collects first if that has not been done. The caller receives a pointer to output_ itself, so
// the next call changes what it sees. Sorting again puts entries in place that setters appended
// after the collection.
int Exif::GetEntriesForIFD(int kind, const std::vector<ExifEntry>** out) {
    if (!sorted_) CollectEntries(kind);
    output_.clear();
    for (const ExifEntry& e : entries_) {
        const bool wanted = (kind == KindIFD0 && InList(e.tag, kIFD0Tags)) ||
                            (kind == KindExif && InList(e.tag, kExifTags)) || (kind == KindGPS && InGPSList(e.tag));
        if (wanted) output_.push_back(e);
    }
    std::stable_sort(output_.begin(), output_.end(),
                     [](const ExifEntry& a, const ExifEntry& b) { return a.tag < b.tag; });
    if (out) *out = &output_;
    return 0;
}

bool Exif::HasTag(uint16_t tag) const {
    return std::any_of(entries_.begin(), entries_.end(), [tag](const ExifEntry& e) { return e.tag == tag; });
}

// Clears the way for a setter, since those leave an existing tag alone. A tag is held once, so
// erasing the first match is enough.
bool Exif::RemoveTag(uint16_t tag) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [tag](const ExifEntry& e) { return e.tag == tag; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

// Answers 0 even when the tag was present and the new entry was dropped. The data pointer is taken
// as it is, so its bytes must outlive the entry.
int Exif::SetEntry(ExifEntry entry) {
    if (!HasTag(entry.tag)) entries_.push_back(entry);
    return 0;
}

// Resets the result before searching, so a missing tag leaves no old value in it.
int Exif::GetEntry(int tag, ExifEntry* out) const {
    if (!out) return TagAbsent;
    *out = ExifEntry{};
    for (const ExifEntry& e : entries_)
        if (e.tag == uint16_t(tag)) {
            *out = e;
            return 0;
        }
    return TagAbsent;
}

int Exif::GetString(int tag, std::string& out) const {
    ExifEntry e;
    if (int status = GetEntry(tag, &e)) return status;
    // A count of 1 is a terminator alone and is treated as no text.
    if (e.count < 2) return TagAbsent;
    // Short text is unpacked from the value, lowest byte first: 0x00004B4F gives OK. The fifth
    // array byte ends a text that fills all four.
    if (e.count <= 4 || !e.data) {
        char inlineText[5] = {};
        for (int i = 0; i < 4; ++i) inlineText[i] = char(e.value >> (8 * i));
        out = inlineText;
    } else {
        const char* text = reinterpret_cast<const char*>(e.data);
        out.assign(text, strnlen(text, e.count));
    }
    return 0;
}

// Adds the text with its terminator. Empty text, or a tag already present under its own or its
// Exif number, changes nothing and still answers 0.
int Exif::SetString(const std::string& text, int tag) {
    if (text.empty() || HasTag(uint16_t(tag)) || HasTag(MapTIFFEPTag(uint16_t(tag)))) return 0;
    std::vector<uint8_t> copy(text.begin(), text.end());
    copy.push_back(0);
    const uint32_t count = uint32_t(copy.size());
    ExifEntry e{uint16_t(tag), TiffTypeAscii, count, 0, nullptr};
    // Up to three characters and the terminator also go into the value, where GetString looks for
    // counts of 4 or less.
    if (count <= 4) {
        for (uint32_t i = 0; i < count; ++i) e.value |= uint32_t(copy[i]) << (8 * i);
    }
    e.data = Own(std::move(copy));
    entries_.push_back(e);
    return 0;
}

// The new entry shares the source's data pointer; no bytes are duplicated. An existing newTag is
// kept, and a missing source passes on GetEntry's status.
int Exif::CopyEntry(int newTag, int sourceTag) {
    if (HasTag(uint16_t(newTag))) return 0;
    ExifEntry e;
    if (int status = GetEntry(sourceTag, &e)) return status;
    e.tag = uint16_t(newTag);
    return SetEntry(e);
}

// Dimensions already collected from the source are kept, as SetEntry does not overwrite.
int Exif::SetPixelDimensions(int width, int height) {
    SetEntry(ExifEntry{kPixelXDimension, TiffTypeLong, 1, uint32_t(width), nullptr});
    SetEntry(ExifEntry{kPixelYDimension, TiffTypeLong, 1, uint32_t(height), nullptr});
    return 0;
}

namespace {
// Writes both words lowest byte first, as Host32 reads them: 72000 over 1000 becomes 40 19 01 00
// E8 03 00 00 (hex).
std::vector<uint8_t> Pair(uint32_t num, uint32_t den) {
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 4; ++i) {
        b[i] = uint8_t(num >> (8 * i));
        b[4 + i] = uint8_t(den >> (8 * i));
    }
    return b;
}

int32_t TruncToInt(double v) {
    // The negated test also catches NaN, for which the conversion below would be undefined, as it
    // would for values out of range. Fractions are cut towards zero.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return int32_t(v);
}
} // namespace

int Exif::SetResolution(float x, float y, int unit) {
    // The factor keeps three decimals: 72.5 is stored as 72500 over 1000.
    const float sx = x * 1000.0f, sy = y * 1000.0f;
    SetEntry(ExifEntry{kXResolution, TiffTypeRational, 1, 0, Own(Pair(uint32_t(TruncToInt(sx)), 1000))});
    SetEntry(ExifEntry{kYResolution, TiffTypeRational, 1, 0, Own(Pair(uint32_t(TruncToInt(sy)), 1000))});
    SetEntry(ExifEntry{kResolutionUnit, TiffTypeLong, 1, uint32_t(unit), nullptr});
    return 0;
}

// Derives aperture, shutter speed and brightness. Exposure time, exposure index and f-number must
// all be present, rational and above zero, or nothing is added.
int Exif::ComputeApexValues() {
    double t = 0, ei = 0, n = 0;
    bool zt = false, zei = false, zn = false;
    ExifEntry et, eei, en;
    if (GetEntry(kExposureTime, &et) || GetEntry(kExposureIndex, &eei) || GetEntry(kFNumber, &en))
        return ApexInputMissing;
    if (!RationalOf(et, t, zt) || !RationalOf(eei, ei, zei) || !RationalOf(en, n, zn)) return ApexInputMissing;
    // A zero (or negative) input has no logarithm.
    if (zt || zei || zn || t <= 0 || ei <= 0 || n <= 0) return ApexInputMissing;
    // For 1/64 s, f/4 and index 100, tv is 6, av is 4 and the last term is log2(32) = 5, so bv is
    // 4 + 6 - 5 = 5, stored as 5120 over 1024.
    const double tv = -std::log2(t), av = 2.0 * std::log2(n), bv = av + tv - std::log2(0.32 * ei);
    SetEntry(ExifEntry{kAperture, TiffTypeRational, 1, 0, Own(Pair(uint32_t(TruncToInt(av * 1024)), 1024))});
    SetEntry(ExifEntry{kShutterSpeed, TiffTypeSRational, 1, 0, Own(Pair(uint32_t(TruncToInt(tv * 1024)), 1024))});
    SetEntry(ExifEntry{kBrightness, TiffTypeSRational, 1, 0, Own(Pair(uint32_t(TruncToInt(bv * 1024)), 1024))});
    return 0;
}

// Checks the GPS directory in the held bytes without collecting anything, so it answers false
// after Close. It is stricter than ParseIFD: one unreadable entry or zero denominator rejects the
// whole directory.
bool Exif::IsGPSValid() const {
    if (!gps_ || bytes_.empty()) return false;
    const auto directory = DirectoryAt(gps_);
    if (!directory || directory->Count() == 0 || directory->Count() > kMaxDirectoryEntries) return false;
    for (uint32_t i = 0; i < directory->Count(); ++i) {
        ExifEntry e;
        if (!ReadEntry(*directory, i, e)) return false;
        if (!IsRational(e.type)) continue;
        // The upper limit also bounds the loop below, whatever count the file claims.
        if (e.count < 1 || e.count > 4) return false;
        for (uint32_t k = 0; k < e.count; ++k) {
            uint32_t den;
            // Each rational takes 8 bytes with the denominator in the last four, so the third one,
            // k = 2, has it at 20.
            if (!ReadUInt32(header_ + uint64_t(e.value) + 8 * k + 4, den) || den == 0) return false;
        }
    }
    return true;
}

} // namespace NimbalCore
