/*
 * Reads TIFF directories from a loaded head of bytes into a flat record, looks up single tags
 * across linked directories, and rewrites a description or the entry order in place. ReadHeader
 * finds the byte order that later reads depend on, so it comes first unless the order is set
 * another way. ReadIfd then takes the entries one by one: TakeEntry makes an entry the current
 * one, ApplyTag picks the field for its tag, and the typed readers fetch the data. These steps
 * share the view, the current entry and error_, which keeps a failed read until the next directory
 * read, search or rewrite clears it.
 */
#include "RawTiffReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "RawTag.h"
#include "TiffDirectory.h"
#include "TiffHeader.h"

using lumora::ByteOrder;
using lumora::ByteView;
using lumora::tiff::TiffDirectory;
using lumora::tiff::TiffType;
using lumora::tiff::TypeSize;

namespace {

// Entry i of a directory starts at 2 + kEntrySize * i, behind the 16-bit entry count.
constexpr uint32_t kEntrySize = lumora::tiff::kEntrySize;

// Tags of the private directory and the look data.
constexpr uint16_t kTagLookCurveFirst = TagNumber(RawTag::LookCurveFirst);
// Both ends belong to the range. ApplyTag handles these tags after its switch, and the distance
// from the first tag is the look's index.
constexpr uint16_t kTagLookCurveLast = TagNumber(RawTag::LookCurveLast);
// The matrix tags follow the same scheme as the curves: first tag plus look index.
constexpr uint16_t kTagLookMatrixFirst = TagNumber(RawTag::LookMatrixFirst);
constexpr uint16_t kTagLookMatrixLast = TagNumber(RawTag::LookMatrixLast);

// Counts come from the file, so they are cut to the room in the destination. A longer value is
// shortened, not refused.
uint32_t clampCount(uint32_t count, uint32_t maximum) { return count < maximum ? count : maximum; }

} // namespace

// Puts the reader back to little-endian order with no buffer, no current entry and no error. The
// order has to be found or set again before a big-endian file is read.
void RawTiffReader::Clear() {
    bigEndian_ = 0;
    current_ = Entry{};
    entry_ = lumora::tiff::DirectoryEntry{};
    currentPosition_ = 0;
    error_ = VQ_OK;
    view_ = ByteView();
}

// A failed read gives 0, which looks like a real value, so callers must test error_ to tell the
// two apart. A later good read does not clear error_, which lets a loop read on and test once at
// its end.
uint16_t RawTiffReader::ReadWord16(uint64_t offset) {
    uint16_t v = 0;
    if (!view_.u16(offset, order(), v)) {
        error_ = VQ_ERR_READ_PAST_BUFFER;
        return 0;
    }
    return v;
}

// Has the same contract as ReadWord16: 0 and a lasting error_ when the four bytes are not all
// loaded.
uint32_t RawTiffReader::ReadWord32(uint64_t offset) {
    uint32_t v = 0;
    if (!view_.u32(offset, order(), v)) {
        error_ = VQ_ERR_READ_PAST_BUFFER;
        return 0;
    }
    return v;
}

// The empty result comes with error_ already set, so callers simply return error_.
std::optional<TiffDirectory> RawTiffReader::DirectoryAt(uint64_t offset) {
    auto directory = TiffDirectory::At(view_, order(), offset);
    if (!directory) error_ = VQ_ERR_READ_PAST_BUFFER;
    return directory;
}

// Makes one entry current for the typed readers, which take their type, count and value from
// current_ and not from arguments. When the entry can't be read, the one before stays current, so
// callers must stop on false.
bool RawTiffReader::TakeEntry(const TiffDirectory& directory, uint32_t index) {
    const auto entry = directory.Entry(index);
    if (!entry) {
        error_ = VQ_ERR_READ_PAST_BUFFER;
        return false;
    }
    entry_ = *entry;
    currentPosition_ = entry->position;
    current_.tag = entry->tag;
    current_.type = static_cast<TiffType>(entry->type);
    current_.count = entry->count;
    current_.value = entry->word;
    // A single SHORT sits in the first two bytes of the value field.
    const bool oneShort = (entry->type == TiffType::Short || entry->type == TiffType::SShort) && entry->count == 1;
    // The word was read as four bytes, so in big-endian order a lone SHORT lands in the upper
    // half: bytes 00 03 00 00 give 0x00030000, and the shift makes it 3. In little-endian order 03
    // 00 00 00 is already 3, and the mask drops the two unused bytes.
    if (oneShort) current_.value = bigEndian_ ? entry->word >> 16 : entry->word & 0xFFFFu;
    return true;
}

// On failure next becomes 0, the value that ends a directory chain in TIFF, so a caller that
// ignores the result still has a defined link and finds the failure in error_.
bool RawTiffReader::TakeNext(const TiffDirectory& directory, uint32_t& next) {
    const auto link = directory.Next();
    if (!link) error_ = VQ_ERR_READ_PAST_BUFFER;
    next = link.value_or(0);
    return link.has_value();
}

// Asks the untouched entry_, not current_, whose value may have been shifted and whose count
// ApplyTag changes for a while in some cases.
uint64_t RawTiffReader::DataOffset() const { return entry_.DataOffset(); }

// Tag, type and count take the first 8 bytes of an entry, so the value field begins at its
// position + 8. Two SHORTs of an entry at 100 are read from 108; three or more lie where the value
// word points. A single value is not looked up here, as ReadShorts takes it from current_.value.
uint64_t RawTiffReader::ShortsOffset() const {
    // Two SHORT values fit in the value field, as TIFF stores them.
    const bool inlinePair = current_.count == 2 && TypeSize(current_.type) == 2;
    return inlinePair ? currentPosition_ + 8 : current_.value;
}

// Leaves order as the caller set it when no TIFF byte order mark is found.
bool RawTiffReader::HeaderOrder(ByteView head, ByteOrder& order) {
    const auto found = lumora::tiff::HeaderOrder(head);
    if (found) order = *found;
    return found.has_value();
}

// Fixes the byte order for the reads that follow and returns the offset of the first directory.
// firstIfd stays 0 on every failure, and a buffer that is not TIFF leaves the earlier byte order
// in place. Failures are returned directly and do not touch error_.
VqStatus RawTiffReader::ReadHeader(ByteView buffer, uint32_t& firstIfd) {
    firstIfd = 0;
    // Limits the view to the probe length, so afterwards view_ covers the head alone. ReadIfd and
    // the other entry points set their own view.
    view_ = ByteView(buffer.data(), std::min<uint64_t>(buffer.size(), kHeaderProbe));
    ByteOrder headerOrder = ByteOrder::Little;
    if (!HeaderOrder(view_, headerOrder)) return VQ_ERR_NOT_TIFF;
    // Must come before the offset is read, because order() decides how its four bytes are put
    // together.
    setOrder(headerOrder);
    uint32_t offset = 0;
    if (!view_.u32(4, order(), offset)) return VQ_ERR_READ_PAST_BUFFER;
    // Offset 0 would place the directory on top of the header itself, so it counts as no directory
    // at all.
    if (offset == 0) return VQ_ERR_NOT_TIFF;
    firstIfd = offset;
    return VQ_OK;
}

// ---------------------------------------------------------------------------
// Typed readers

VqStatus RawTiffReader::ReadAscii(char* destination, uint32_t& count, uint32_t maximum) {
    // Copies the bytes as they stand and adds no terminator. The destination therefore needs one
    // byte more than maximum and must be cleared beforehand, as the text helper in ApplyTag does.
    count = clampCount(current_.count, maximum);
    if (count == 0) {
        // An empty text becomes a single zero byte and is reported with count 1, so callers see a
        // count of at least 1.
        destination[0] = 0;
        count = 1;
        return VQ_OK;
    }
    if (count < 5) {
        // Short texts sit in the entry's own value field.
        if (!view_.copy(currentPosition_ + 8, destination, count)) return error_ = VQ_ERR_READ_PAST_BUFFER;
        return VQ_OK;
    }
    if (!view_.copy(current_.value, destination, count)) return error_ = VQ_ERR_READ_PAST_BUFFER;
    return VQ_OK;
}

// Reads at most maximum values and returns in count how many were taken. For a count of 0 it still
// writes destination[0], so the destination needs room for one value even then.
VqStatus RawTiffReader::ReadShorts(uint16_t* destination, uint32_t& count, uint32_t maximum) {
    count = clampCount(current_.count, maximum);
    if (count < 2) {
        destination[0] = uint16_t(current_.value);
        return VQ_OK;
    }
    const uint64_t offset = ShortsOffset();
    // The whole range is checked first, so the destination holds either the full array or zeros,
    // not a part of it.
    if (!view_.containsArray(offset, count, 2)) {
        std::fill(destination, destination + count, uint16_t(0));
        return error_ = VQ_ERR_READ_PAST_BUFFER;
    }
    for (uint32_t i = 0; i < count; ++i) destination[i] = ReadWord16(offset + 2ull * i);
    return error_;
}

// Works like ReadShorts, except that two LONGs already exceed the 4-byte value field, so two or
// more values are read through the offset.
VqStatus RawTiffReader::ReadLongs(uint32_t* destination, uint32_t& count, uint32_t maximum) {
    count = clampCount(current_.count, maximum);
    if (count < 2) {
        destination[0] = current_.value;
        return VQ_OK;
    }
    const uint64_t offset = current_.value;
    if (!view_.containsArray(offset, count, 4)) {
        std::fill(destination, destination + count, 0u);
        return error_ = VQ_ERR_READ_PAST_BUFFER;
    }
    for (uint32_t i = 0; i < count; ++i) destination[i] = ReadWord32(offset + 4ull * i);
    return error_;
}

// A rational takes 8 bytes and can't sit in the value field, so even a single one is read through
// the offset. A zero denominator is stored as 0/1, reading goes on, and VQ_ERR_BAD_NUMBER is
// returned at the end: 5/0 followed by 1/2 gives 0/1 and 1/2.
VqStatus RawTiffReader::ReadRationalPairs(uint32_t* destination, uint32_t& count, uint32_t maximum) {
    count = clampCount(current_.count, maximum);
    const uint64_t offset = current_.value;
    bool zero = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t num = ReadWord32(offset + 8ull * i);
        uint32_t den = ReadWord32(offset + 8ull * i + 4);
        // Tested before anything is stored, so a pair that is not fully loaded leaves its place in
        // the destination as the caller set it.
        if (error_) return error_;
        if (den == 0) {
            num = 0;
            den = 1;
            zero = true;
        }
        destination[2 * i] = num;
        destination[2 * i + 1] = den;
    }
    return zero ? VQ_ERR_BAD_NUMBER : VQ_OK;
}

// Turns rationals into floats with the same handling of bad pairs as ReadRationalPairs, but stores
// 0 for a zero denominator. With a count of 0 nothing is written, so the field keeps its starting
// value.
VqStatus RawTiffReader::ReadRationalFloats(float* destination, uint32_t& count, uint32_t maximum) {
    count = clampCount(current_.count, maximum);
    const uint64_t offset = current_.value;
    bool zero = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t num = ReadWord32(offset + 8ull * i);
        const uint32_t den = ReadWord32(offset + 8ull * i + 4);
        if (error_) return error_;
        if (den == 0) {
            destination[i] = 0.0f;
            zero = true;
        } else {
            // The division is done in double because a float can't hold every 32-bit integer; the
            // quotient alone is rounded. 1/125 becomes 0.008.
            destination[i] = float(double(num) / double(den));
        }
    }
    return zero ? VQ_ERR_BAD_NUMBER : VQ_OK;
}

// Reads a fixed number of pairs, whatever count the entry gives. Unlike ReadRationalPairs it stops
// at the first zero denominator, so the words behind it keep what the destination held before.
VqStatus RawTiffReader::ReadRationalWords(uint32_t* destination, uint32_t pairs) {
    const uint64_t offset = current_.value;
    if (!view_.containsArray(offset, pairs, 8)) return error_ = VQ_ERR_READ_PAST_BUFFER;
    for (uint32_t i = 0; i < 2 * pairs; ++i) {
        destination[i] = ReadWord32(offset + 4ull * i);
        // Odd indices are denominators. If word 5, the third denominator, is 0, it becomes 1 and
        // words 6 and up are not read.
        if (i % 2 == 1 && destination[i] == 0) {
            destination[i] = 1;
            return VQ_ERR_BAD_NUMBER;
        }
    }
    return error_;
}

// Nine pairs are 18 words, so 72 bytes must be loaded at the offset.
VqStatus RawTiffReader::ReadMatrixRationals(uint32_t* destination18) { return ReadRationalWords(destination18, 9); }

// Three pairs are 6 words, or 24 bytes.
VqStatus RawTiffReader::ReadTripleRationals(uint32_t* destination6) { return ReadRationalWords(destination6, 3); }

// ---------------------------------------------------------------------------
// Look data handed to a look table

VqStatus RawTiffReader::ReadLookCurve(LookTable& looks, int look) {
    // The count is used as stored, with no fixed maximum, so the loaded bytes are what limits the
    // length of a curve.
    const uint32_t count = current_.count;
    // The curve must lie inside the loaded bytes before anything is allocated.
    if (count >= 2 && !view_.containsArray(ShortsOffset(), count, 2)) return error_ = VQ_ERR_READ_PAST_BUFFER;
    std::vector<uint16_t> values;
    try {
        // One element is made even for a count of 0, because ReadShorts writes destination[0] in
        // that case too.
        values.resize(std::max<uint32_t>(count, 1));
    } catch (const std::bad_alloc&) {
        // error_ is left alone here; ReadIfd stops on the returned status.
        return VQ_ERR_FILE_NO_MEMORY;
    }
    uint32_t n = 0;
    if (VqStatus s = ReadShorts(values.data(), n, count)) return s;
    // Brings the vector back to the number of values read, which removes the spare element of an
    // empty curve.
    values.resize(n);
    // A curve of no values is simply not stored: the look stays incomplete.
    looks.SetCurve(look, std::move(values));
    return VQ_OK;
}

// Reads into a local matrix first, so a failed read or a zero denominator hands nothing to the
// look table.
VqStatus RawTiffReader::ReadLookMatrix(LookTable& looks, int look) {
    LookTable::Matrix matrix{};
    if (VqStatus s = ReadMatrixRationals(matrix.data())) return s;
    return looks.SetMatrix(look, &matrix);
}

// The length is the type's size times the count; a type of unknown size is counted in single
// bytes. The product is formed in 64 bits so that a large count can't wrap and pass the range
// check.
VqStatus RawTiffReader::ReadLookNames(LookTable& looks) {
    const uint64_t size =
        TypeSize(current_.type) ? uint64_t(TypeSize(current_.type)) * current_.count : uint64_t(current_.count);
    const uint64_t offset = DataOffset();
    auto block = view_.sub(offset, size);
    // SetNames takes a 32-bit length, so a larger block is refused before the cast could shorten
    // it.
    if (!block || size > UINT32_MAX) return error_ = VQ_ERR_READ_PAST_BUFFER;
    return looks.SetNames(block->data(), uint32_t(size));
}

// ---------------------------------------------------------------------------
// Model text and its file-version marker

VqStatus RawTiffReader::CheckFileVersion() {
    // The second 16 bytes of the Model value may hold "FILE VERSION" followed
    // by a space and a decimal number. Only bytes of the value itself, inside
    // the loaded buffer, are looked at.
    static const char kMarker[] = "FILE VERSION";
    // Reads from current_, so it has to run while the Model entry is still the current one.
    constexpr uint32_t kMarkerLength = 12;
    const uint32_t valueBytes = std::min<uint32_t>(current_.count, 32);
    // The shortest value that can carry a version has 30 bytes: 16 of model text, 12 of marker, a
    // space and one digit. A value this long can't be inline, so current_.value is an offset here.
    if (valueBytes < 16 + kMarkerLength + 2) return VQ_OK;
    const uint64_t base = uint64_t(current_.value) + 16;
    char tail[16] = {};
    const uint32_t tailBytes = valueBytes - 16;
    // A tail outside the loaded bytes counts as a model without a marker, not as a read error.
    if (!view_.copy(base, tail, tailBytes)) return VQ_OK;
    for (uint32_t i = 0; i < kMarkerLength; ++i)
        if (std::toupper(static_cast<unsigned char>(tail[i])) != kMarker[i]) return VQ_OK;
    uint32_t version = 0;
    // Index 12 is the separator and is passed over without a test, so digits start at 13. With at
    // most 16 tail bytes there is room for three of them. The loop ends at the first other
    // character, and no digits give version 0.
    for (uint32_t i = kMarkerLength + 1; i < tailBytes && std::isdigit(static_cast<unsigned char>(tail[i])); ++i) {
        version = std::min<uint32_t>(version * 10 + uint32_t(tail[i] - '0'), 1000000);
    }
    // Versions up to 3 are accepted. "FILE VERSION 4" ends the directory read with an error.
    return version > 3 ? VQ_ERR_FILE_VERSION_TOO_NEW : VQ_OK;
}

// ---------------------------------------------------------------------------
// Directory

namespace {

// Zeroes the record, then marks those fields as absent where a 0 could be taken for a recorded
// value. A field not named here reads 0 when its tag is missing.
void initRecord(RawIfdRecord& r) {
    r = RawIfdRecord{};
    r.cameraSettingWord = kRawAbsent;
    // Stored unsigned, -9999 becomes 4294957297, so a test for absence has to compare with the
    // same cast.
    r.settingsData.offset = uint32_t(kRawAbsent);
    r.cameraSettingA = int16_t(kRawAbsent);
    r.cameraSettingRatio = kRawAbsentFloat;
    r.cameraSettingB = int16_t(kRawAbsent);
    r.cameraSettingC = int16_t(kRawAbsent);
    r.extraData.offset = uint32_t(kRawAbsent);
    r.private3693 = kRawAbsent;
    r.cfaPattern = kRawAbsent;
    r.exposureTime[0] = kRawAbsent;
    // A denominator of 1 lets the ratio be formed without dividing by zero; it then comes out as
    // -9999.
    r.exposureTime[1] = 1;
    r.fNumber = kRawAbsentFloat;
    r.exposureProgram = int16_t(kRawAbsent);
    r.exposureBias = kRawAbsentFloat;
    r.subjectDistance = kRawAbsentFloat;
    r.meteringMode = int16_t(kRawAbsent);
    r.flash = int16_t(kRawAbsent);
    r.focalLength = kRawAbsentFloat;
    r.exposureIndex = kRawAbsentFloat;
}

} // namespace

// Fills record from one directory, using the byte order set earlier. Resolution tags and look data
// are skipped when their pointers are null. After a failure part-way, the fields read so far stay
// in the record.
VqStatus RawTiffReader::ReadIfd(ByteView buffer, uint32_t ifdOffset, RawIfdRecord& record, ResolutionRecord* resolution,
                                LookTable* looks, bool checkNext) {
    error_ = VQ_OK;
    view_ = buffer;
    // Runs before initRecord, so an offset outside the buffer leaves the caller's record as it
    // was.
    if (uint64_t(ifdOffset) >= buffer.size()) return VQ_ERR_READ_PAST_BUFFER;
    initRecord(record);
    record.bigEndian = bigEndian_;

    const auto directory = DirectoryAt(ifdOffset);
    if (!directory) return error_;
    const uint16_t n = directory->Count();
    record.entryCount = n;
    // Comes before the limits on the count, so a directory that runs off the buffer is reported as
    // a read past the buffer even when its count is also out of range.
    if (uint64_t(ifdOffset) + uint64_t(kEntrySize) * n >= buffer.size()) return VQ_ERR_READ_PAST_BUFFER;
    // Both limits are allowed values. They refuse a place whose first two bytes give an unlikely
    // number of entries.
    if (n > kMaxEntries || n < kMinEntries) return VQ_ERR_BAD_FILE;

    // The result can be ignored because a missing link sets error_, which keeps the loop below
    // from starting and is then returned.
    TakeNext(*directory, record.nextIfd);
    if (checkNext && record.nextIfd > kMaxNextIfd) return VQ_ERR_BAD_FILE;

    uint16_t previous = 0;
    VqStatus status = VQ_OK;
    // The first failing entry ends the read, and the tags behind it keep their starting values.
    // That includes a rational with a zero denominator, whereas an entry of an unwanted type is
    // skipped with VQ_OK.
    for (uint32_t i = 0; i < n && status == VQ_OK && error_ == VQ_OK; ++i) {
        if (!TakeEntry(*directory, i)) break;
        // Tags should rise strictly, so a repeat is marked as well: 256, 257, 257 sets the flag.
        // It is a note for the caller, and the entries are still applied in file order.
        if (i == 0 ? current_.tag <= 0 : current_.tag <= previous) record.outOfOrder = 1;
        previous = current_.tag;
        status = ApplyTag(record, resolution, looks);
    }
    // When TakeEntry ends the loop, status is still VQ_OK and the reason lies in error_.
    return status != VQ_OK ? status : error_;
}

// Sends the current entry to its field in the record. Where a type is tested, a mismatch leaves
// the field alone and returns VQ_OK; elsewhere the value is taken whatever the type. When a tag
// occurs twice, or two tags share a field, the later entry wins.
VqStatus RawTiffReader::ApplyTag(RawIfdRecord& r, ResolutionRecord* resolution, LookTable* looks) {
    const Entry& e = current_;
    const TiffType type = e.type;
    const uint32_t value = e.value;
    // Holds a lone SHORT in either byte order, because TakeEntry has already moved it into the low
    // half.
    const uint16_t value16 = uint16_t(value);
    uint32_t n = 0;
    // Notes where data lies without reading it. Neither count nor offset is checked against the
    // buffer, so whoever follows the reference has to do that. The status lets a case return the
    // call directly.
    auto keep = [&](RawTagRef& ref) {
        ref.count = e.count;
        ref.offset = value;
        return VQ_OK;
    };
    auto floats = [&](float* dst, uint32_t maximum) { return ReadRationalFloats(dst, n, maximum); };
    // A text into a fixed field (cleared first, at most its size less the
    // terminator); the count read into *count when given.
    auto text = [&](auto& field, uint32_t* count) {
        // The field is passed as a reference to an array, so sizeof gives its full size; through a
        // pointer it would give the pointer's. Clearing supplies the terminator that ReadAscii
        // leaves out.
        std::memset(field, 0, sizeof field);
        const VqStatus s = ReadAscii(field, n, uint32_t(sizeof field - 1));
        if (count) *count = n;
        return s;
    };
    // LONG values into a fixed array, as many as it holds; the count read into count.
    auto longs = [&](auto& field, uint32_t& count) {
        // Entries beyond the array's size are dropped, and count tells how many were kept.
        const VqStatus s = ReadLongs(field, n, uint32_t(std::size(field)));
        count = n;
        return s;
    };

    switch (RawTag(e.tag)) {
    case RawTag::NewSubfileType:
        if (type == TiffType::Long) r.newSubfileType = value;
        return VQ_OK;
    // No type test, since TIFF allows SHORT or LONG here and TakeEntry has already made both plain
    // numbers.
    case RawTag::ImageWidth: r.width = value; return VQ_OK;
    case RawTag::ImageLength: r.height = value; return VQ_OK;
    case RawTag::BitsPerSample:
        if (type != TiffType::Short) return VQ_OK;
        {
            VqStatus s = ReadShorts(r.bitsPerSample, n, 5);
            r.bitsPerSampleCount = n;
            return s;
        }
    case RawTag::Compression:
        if (type == TiffType::Short) r.compression = value16;
        return VQ_OK;
    case RawTag::PhotometricInterpretation:
        if (type == TiffType::Short) r.photometric = value16;
        return VQ_OK;
    case RawTag::ImageDescription:
        if (type != TiffType::Ascii) return VQ_OK;
        // This is the raw value word. For a text of fewer than five bytes it holds the characters
        // themselves, not an offset.
        r.descriptionOffset = value;
        return text(r.description, &r.descriptionCount);
    case RawTag::Make: return type == TiffType::Ascii ? text(r.make, nullptr) : VQ_OK;
    case RawTag::Model:
        if (type != TiffType::Ascii) return VQ_OK;
        if (VqStatus s = text(r.model, nullptr)) return s;
        // n still holds the count that the text helper read, at most 16.
        r.modelCount = n;
        return CheckFileVersion();
    case RawTag::StripOffsets: return type == TiffType::Long ? longs(r.stripOffsets, r.stripOffsetsCount) : VQ_OK;
    case RawTag::SamplesPerPixel:
        if (type == TiffType::Short) r.samplesPerPixel = value16;
        return VQ_OK;
    case RawTag::RowsPerStrip:
        if (type == TiffType::Long) r.rowsPerStrip = value;
        return VQ_OK;
    case RawTag::StripByteCounts:
        return type == TiffType::Long ? longs(r.stripByteCounts, r.stripByteCountsCount) : VQ_OK;
    case RawTag::MinSampleValue:
        if (type == TiffType::Short) r.minSampleValue = value16;
        return VQ_OK;
    case RawTag::MaxSampleValue:
        if (type == TiffType::Short) r.maxSampleValue = value16;
        return VQ_OK;
    case RawTag::XResolution:
    case RawTag::YResolution:
        if (!resolution) return VQ_OK;
        {
            // Starts as 0/0, which is what gets stored when the entry is empty or can't be read.
            // The fields are set before the status is returned, so a zero denominator shows up
            // there as 0/1.
            uint32_t pair[2] = {0, 0};
            VqStatus s = ReadRationalPairs(pair, n, 1);
            if (e.tag == TagNumber(RawTag::XResolution)) {
                resolution->xOffset = value;
                resolution->xNumerator = pair[0];
                resolution->xDenominator = pair[1];
            } else {
                resolution->yOffset = value;
                resolution->yNumerator = pair[0];
                resolution->yDenominator = pair[1];
            }
            return s;
        }
    case RawTag::PlanarConfiguration:
        if (type == TiffType::Short) r.planarConfiguration = value16;
        return VQ_OK;
    case RawTag::GrayResponseUnit:
        if (type == TiffType::Short) r.grayResponseUnit = value16;
        return VQ_OK;
    case RawTag::GrayResponseCurve:
        if (type == TiffType::Short) keep(r.grayResponseCurve);
        return VQ_OK;
    case RawTag::ResolutionUnit:
        if (!resolution) return VQ_OK;
        resolution->unitPresent = 1;
        resolution->unit = value16;
        // Keeps the position of the value field as well as the value, counted from the start of
        // the buffer.
        resolution->unitPosition = uint32_t(currentPosition_ + 8);
        return VQ_OK;
    case RawTag::Software: return type == TiffType::Ascii ? text(r.software, &r.softwareCount) : VQ_OK;
    case RawTag::DateTime: return type == TiffType::Ascii ? text(r.dateTime, nullptr) : VQ_OK;
    case RawTag::Artist: return type == TiffType::Ascii ? text(r.artist, nullptr) : VQ_OK;
    case RawTag::SubIfds: return type == TiffType::Long ? longs(r.subIfds, r.subIfdCount) : VQ_OK;
    case RawTag::Model2: return type == TiffType::Ascii ? text(r.model2, &r.model2Count) : VQ_OK;
    case RawTag::CfaPattern: r.cfaPattern = int32_t(value); return VQ_OK;
    case RawTag::PrivateIfd: r.privateIfd = value; return VQ_OK;
    case RawTag::ExposureTime: {
        uint32_t pair[2] = {0, 1};
        VqStatus s = ReadRationalPairs(pair, n, 1);
        // An empty entry keeps the absent mark of -9999/1. A pair that can't be read stores the
        // 0/1 set above, together with the error.
        if (n) {
            r.exposureTime[0] = int32_t(pair[0]);
            r.exposureTime[1] = int32_t(pair[1]);
        }
        return s;
    }
    case RawTag::FNumber: return floats(&r.fNumber, 1);
    case RawTag::IptcNaa: {
        const uint64_t bytes = uint64_t(TypeSize(type)) * e.count;
        // The length is held at the 32-bit maximum instead of wrapping to a small number. 100
        // LONGs give 400 bytes, and a type of unknown size gives 0.
        r.iptcLength = bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
        r.iptcOffset = value;
        r.iptcEntryOffset = uint32_t(currentPosition_);
        return VQ_OK;
    }
    case RawTag::ExposureProgram: r.exposureProgram = int16_t(value16); return VQ_OK;
    case RawTag::ExposureBiasValue: return floats(&r.exposureBias, 1);
    case RawTag::SubjectDistance: return floats(&r.subjectDistance, 1);
    case RawTag::FocalLength: return floats(&r.focalLength, 1);
    case RawTag::ExposureIndex: return floats(&r.exposureIndex, 1);
    case RawTag::MeteringMode: r.meteringMode = int16_t(value16); return VQ_OK;
    case RawTag::Flash: r.flash = int16_t(value16); return VQ_OK;
    case RawTag::ImageNumber: r.imageNumber = value; return VQ_OK;
    // The position of the entry itself is kept; its value field lies 8 bytes further on.
    case RawTag::SensingMethod: r.sensingMethodEntry = uint32_t(currentPosition_); return VQ_OK;
    case RawTag::SettingsText:
        if (type != TiffType::Undefined) return VQ_OK;
        std::memset(r.settingsText, 0, sizeof r.settingsText);
        {
            // 64 is the field's size less the terminator, which the clearing above provides.
            VqStatus s = ReadAscii(r.settingsText, n, 64);
            r.settingsTextCount = n;
            // Fills the same reference as the StoredSettings tag, so whichever of the two comes
            // later in the directory decides. The count of 0 marks a reference that came from the
            // text: a value of 1000 gives count 0 and offset 1040.
            r.storedSettings.count = 0;
            // An offset that would wrap is kept out of reach rather than small.
            r.storedSettings.offset = value > UINT32_MAX - 40 ? UINT32_MAX : value + 40;
            return s;
        }

    // Private directory.
    case RawTag::CameraText: {
        // A text tag: any other type is skipped like every mistyped entry.
        if (type != TiffType::Ascii) return VQ_OK;
        // Kept as count and data offset, and only when the data is really there.
        const uint64_t offset = DataOffset();
        // Unlike the references stored by keep, this one is checked here, and data outside the
        // buffer ends the directory read.
        if (!view_.contains(offset, e.count)) return error_ = VQ_ERR_READ_PAST_BUFFER;
        r.cameraText.count = e.count;
        r.cameraText.offset = uint32_t(offset);
        return VQ_OK;
    }
    case RawTag::CameraSettingWord:
        r.cameraSettingWord = int32_t(value);
        r.cameraSettingWordPosition = uint32_t(currentPosition_ + 8);
        return VQ_OK;
    case RawTag::LeftMargin: r.leftMargin = value; return VQ_OK;
    case RawTag::TopMargin: r.topMargin = value; return VQ_OK;
    case RawTag::ActiveWidth: r.activeWidth = value; return VQ_OK;
    case RawTag::ActiveHeight: r.activeHeight = value; return VQ_OK;
    case RawTag::HiddenValue2: r.hiddenValue2 = value; return VQ_OK;
    case RawTag::HiddenValue3: r.hiddenValue3 = value; return VQ_OK;
    case RawTag::HiddenValue6: r.hiddenValue6 = value; return VQ_OK;
    case RawTag::HiddenValue7: r.hiddenValue7 = value; return VQ_OK;
    case RawTag::SettingsData: return keep(r.settingsData);
    case RawTag::StoredSettings: return keep(r.storedSettings);
    case RawTag::ExtraSettingsData: return keep(r.extraData);
    case RawTag::CameraSettingA: r.cameraSettingA = int16_t(value16); return VQ_OK;
    case RawTag::CameraSettingB: r.cameraSettingB = int16_t(value16); return VQ_OK;
    case RawTag::CameraSettingC: r.cameraSettingC = int16_t(value16); return VQ_OK;
    case RawTag::RendererPrivate: r.rendererPrivate = value16; return VQ_OK;
    case RawTag::CameraPreset:
        if (type == TiffType::Short) r.cameraPreset = value16;
        return VQ_OK;
    case RawTag::CameraSettingRatio: return floats(&r.cameraSettingRatio, 1);
    case RawTag::HiddenFloats: return floats(r.hiddenFloats, 8);
    case RawTag::CameraWhiteBalance: {
        // Always three values, whatever the entry's count.
        const Entry saved = current_;
        // With a count of 3 the values are read through the offset, not from the value field. The
        // entry is put back afterwards, so that current_ again matches what the file says.
        current_.count = 3;
        VqStatus s = ReadShorts(r.cameraWhiteBalance, n, 3);
        current_ = saved;
        return s;
    }
    case RawTag::ColumnOffsets:
        if (type == TiffType::SShort) keep(r.columnOffsets);
        return VQ_OK;
    case RawTag::RowOffsets:
        if (type == TiffType::SShort) keep(r.rowOffsets);
        return VQ_OK;

    case RawTag::LookAMatrix0:
    case RawTag::LookAMatrix1:
    case RawTag::LookAMatrix2:
    case RawTag::LookAMatrix3:
    // The tags are consecutive, so their distance from the first is the array index: 2003 fills
    // matrix 3.
    case RawTag::LookAMatrix4: return ReadMatrixRationals(r.lookAMatrices[e.tag - TagNumber(RawTag::LookAMatrix0)]);
    case RawTag::BalanceMatrix0:
    case RawTag::BalanceMatrix1:
    case RawTag::BalanceMatrix2:
    case RawTag::BalanceMatrix3:
    case RawTag::BalanceMatrix4:
        return ReadMatrixRationals(r.balanceMatrices[e.tag - TagNumber(RawTag::BalanceMatrix0)]);
    case RawTag::PresetMatrix0:
    case RawTag::PresetMatrix1:
    case RawTag::PresetMatrix2:
    case RawTag::PresetMatrix3:
    case RawTag::PresetMatrix4:
    case RawTag::PresetMatrix5: return ReadMatrixRationals(r.presetMatrices[e.tag - TagNumber(RawTag::PresetMatrix0)]);
    case RawTag::ColorMatrices: return ReadMatrixRationals(r.colorMatrices);
    case RawTag::LookMatrix: return ReadMatrixRationals(r.lookMatrix);
    // The four newer tags fill the same places 0 to 3 as the first four older ones.
    case RawTag::LookAMatrixNew0: return ReadMatrixRationals(r.lookAMatrices[0]);
    case RawTag::LookAMatrixNew1: return ReadMatrixRationals(r.lookAMatrices[1]);
    case RawTag::LookAMatrixNew2: return ReadMatrixRationals(r.lookAMatrices[2]);
    case RawTag::LookAMatrixNew3: return ReadMatrixRationals(r.lookAMatrices[3]);
    case RawTag::LookBMatrix0: return ReadMatrixRationals(r.lookBMatrices[0]);
    case RawTag::LookBMatrix1: return ReadMatrixRationals(r.lookBMatrices[1]);
    case RawTag::LookBMatrix2: return ReadMatrixRationals(r.lookBMatrices[2]);
    case RawTag::LookBMatrix3: return ReadMatrixRationals(r.lookBMatrices[3]);

    case RawTag::BalanceTriple0:
    case RawTag::BalanceTriple1:
    case RawTag::BalanceTriple2:
    case RawTag::BalanceTriple3:
    case RawTag::BalanceTriple4:
    case RawTag::BalanceTriple5:
        // The first triple also keeps its value word, the offset of its data, besides the numbers.
        if (e.tag == TagNumber(RawTag::BalanceTriple0)) r.balanceTriple0Word = value;
        return ReadTripleRationals(r.balanceTriples[e.tag - TagNumber(RawTag::BalanceTriple0)]);
    case RawTag::PresetGain0:
    case RawTag::PresetGain1:
    case RawTag::PresetGain2:
    case RawTag::PresetGain3:
    case RawTag::PresetGain4: return floats(&r.presetGains[e.tag - TagNumber(RawTag::PresetGain0)], 1);

    case RawTag::ToneCurve0:
        if (type == TiffType::Short) keep(r.toneCurve0);
        return VQ_OK;
    case RawTag::ThumbTable:
        if (type == TiffType::Short) keep(r.thumbTable);
        return VQ_OK;
    case RawTag::ThumbSourceTable:
        if (type == TiffType::Short) keep(r.thumbSourceTable);
        return VQ_OK;
    case RawTag::OutputCurve: return keep(r.outputCurve);
    case RawTag::BadColumns: return keep(r.badColumns);
    case RawTag::ToneCurve1: return keep(r.toneCurve1);
    case RawTag::GainMap:
    case RawTag::GainMapAlternative: return keep(r.gainMap);
    case RawTag::F2ByteTable: return keep(r.f2ByteTable);
    case RawTag::F2CurveA:
    case RawTag::F2CurveAAlternative: return keep(r.f2CurveA);
    case RawTag::F2CurveB:
    case RawTag::F2CurveBAlternative: return keep(r.f2CurveB);
    case RawTag::F2FinalTable: return keep(r.f2FinalTable);
    case RawTag::F2OutputCurve: return keep(r.f2OutputCurve);
    case RawTag::CameraRgbGainScale: return floats(&r.cameraRgbGainScale, 1);
    case RawTag::Private2318: return floats(&r.private2318, 1);
    case RawTag::Private2310:
        if (type == TiffType::Short) r.private2310 = value16;
        return VQ_OK;
    case RawTag::Private2319:
        if (type == TiffType::Short) r.private2319 = value16;
        return VQ_OK;
    case RawTag::ThumbTableOn: r.thumbTableOn = value; return VQ_OK;
    case RawTag::Private2400: r.private2400 = value; return VQ_OK;
    case RawTag::Private2401: r.private2401 = value; return VQ_OK;
    case RawTag::GainTileWidth: r.gainTileWidth = value; return VQ_OK;
    case RawTag::GainTileHeight: r.gainTileHeight = value; return VQ_OK;
    case RawTag::CurveLong0:
    case RawTag::CurveLong1:
    case RawTag::CurveLong2: r.curveLongs[e.tag - TagNumber(RawTag::CurveLong0)] = value; return VQ_OK;
    case RawTag::FileGeneration: r.fileGeneration = value; return VQ_OK;
    case RawTag::FileVersion: r.fileVersion = value; return VQ_OK;
    case RawTag::Private3680: r.private3680 = value; return VQ_OK;
    case RawTag::Private3681: r.private3681 = value; return VQ_OK;
    case RawTag::SensitivityPair0:
    case RawTag::SensitivityPair1:
    case RawTag::SensitivityPair2:
    // Each tag holds the two floats of one row. A single rational leaves the second at 0.
    case RawTag::SensitivityPair3: return floats(r.sensitivityPairs[e.tag - TagNumber(RawTag::SensitivityPair0)], 2);
    case RawTag::GreyTestValue:
        if (type == TiffType::SShort) r.greyTestValue = int16_t(value16);
        return VQ_OK;
    case RawTag::GreyTestRatio: {
        if (type != TiffType::Rational) return VQ_OK;
        // One rational read as two LONG words.
        const Entry saved = current_;
        // One rational becomes a count of 2, which makes ReadLongs follow the offset; with a count
        // of 1 it would store the offset itself as the numerator. Doubling in 64 bits keeps a
        // large count from wrapping, and the limit of 2 matches the destination. A zero
        // denominator is kept as it is.
        current_.count = uint32_t(std::min<uint64_t>(uint64_t(saved.count) * 2, 2));
        VqStatus s = ReadLongs(r.greyTestRatio, n, 2);
        current_ = saved;
        return s;
    }
    case RawTag::SharpenSelect:
        // Set for any type, so a tag that is present but not a SHORT can be told from a missing
        // one.
        r.sharpenSelectPresent = 1;
        if (type == TiffType::Short) r.sharpenSelect = value16;
        return VQ_OK;
    case RawTag::SharpenKernel:
        if (type != TiffType::SShort) return VQ_OK;
        // C++ allows a signed array to be written through its unsigned counterpart, and the bit
        // patterns carry the sign over. Fewer than 25 values leave the rest at 0.
        return ReadShorts(reinterpret_cast<uint16_t*>(r.sharpenKernel), n, 25);
    case RawTag::Sharpen1:
        if (type == TiffType::Short) r.sharpen1 = value16;
        return VQ_OK;
    case RawTag::Sharpen2:
        if (type == TiffType::Short) r.sharpen2 = value16;
        return VQ_OK;
    case RawTag::Sharpen3:
        if (type == TiffType::Short) r.sharpen3 = value16;
        return VQ_OK;
    case RawTag::Sharpen4:
        if (type == TiffType::Short) r.sharpen4 = value16;
        return VQ_OK;
    case RawTag::Sharpen5:
        if (type == TiffType::Short) r.sharpen5 = value16;
        return VQ_OK;
    case RawTag::ConcealTable:
        if (type == TiffType::Short) {
            // The value word is kept unchecked together with the count, much as keep does, but in
            // two separate fields.
            r.concealTable = value;
            r.concealTableCount = e.count;
        }
        return VQ_OK;
    case RawTag::DirectionThresholdH:
        if (type == TiffType::Short) r.directionThresholdH = value16;
        return VQ_OK;
    case RawTag::DirectionThresholdV:
        if (type == TiffType::Short) r.directionThresholdV = value16;
        return VQ_OK;
    case RawTag::DemosaicThreshold:
        if (type == TiffType::Short) r.demosaicThreshold = value16;
        return VQ_OK;
    case RawTag::SharpenKernelHead:
        if (type != TiffType::Short) return VQ_OK;
        return ReadShorts(r.sharpenKernelHead, n, 3);
    case RawTag::CurveShort0:
    case RawTag::CurveShort1:
    case RawTag::CurveShort2: r.curveShorts[e.tag - TagNumber(RawTag::CurveShort0)] = value16; return VQ_OK;
    case RawTag::CurveShortB0:
    case RawTag::CurveShortB1:
    case RawTag::CurveShortB2:
    case RawTag::CurveShortB3:
    case RawTag::CurveShortB4: r.curveShorts2[e.tag - TagNumber(RawTag::CurveShortB0)] = value16; return VQ_OK;
    // Reduces any non-zero value to 1.
    case RawTag::CurveFlag: r.curveFlag = value != 0 ? 1 : 0; return VQ_OK;
    case RawTag::ColourCurveSets:
        if (type == TiffType::Undefined) keep(r.colourCurveSets);
        return VQ_OK;
    case RawTag::ColourKnotLists:
        if (type == TiffType::Undefined) keep(r.colourKnotLists);
        return VQ_OK;
    case RawTag::ColourTableGeneration:
        if (type == TiffType::Long) r.colourTableGeneration = value;
        return VQ_OK;
    case RawTag::Private3692:
        if (type == TiffType::Long) r.private3692 = value;
        return VQ_OK;
    case RawTag::Private3693:
        if (type == TiffType::Long) r.private3693 = int32_t(value);
        return VQ_OK;
    case RawTag::F2ShiftedTable:
        if (type == TiffType::Short) keep(r.f2ShiftedTable);
        return VQ_OK;

    case RawTag::LookNames: return looks ? ReadLookNames(*looks) : VQ_OK;

    default: break;
    }

    // Curve tags are consecutive, one for each look, so they are handled as a range and not as
    // cases.
    if (e.tag >= kTagLookCurveFirst && e.tag <= kTagLookCurveLast) {
        // Two tags inside the curve range also serve as ordinary curve references. They are kept
        // before the look table is considered, so they are recorded even when looks is null.
        if (e.tag == TagNumber(RawTag::ToneCurve1Alternative)) keep(r.toneCurve1);
        if (e.tag == TagNumber(RawTag::F2ToneCurve)) keep(r.f2ToneCurve);
        return looks ? ReadLookCurve(*looks, e.tag - kTagLookCurveFirst) : VQ_OK;
    }
    if (e.tag >= kTagLookMatrixFirst && e.tag <= kTagLookMatrixLast)
        return looks ? ReadLookMatrix(*looks, e.tag - kTagLookMatrixFirst) : VQ_OK;
    // 2100..2104, 2110..2114 and every other tag: nothing kept.
    return VQ_OK;
}

// ---------------------------------------------------------------------------
// Tag finder

VqStatus RawTiffReader::FindTag(ByteView buffer, uint32_t startOffset, uint16_t tag, uint32_t occurrence,
                                uint32_t limit, Entry& out, uint32_t& entryPosition) {
    // Directory links can loop; no walk visits more directories than this.
    constexpr uint32_t kMaxVisits = 64;
    // Visits directories from startOffset on and copies the first matching entry to out.
    // occurrence is the index of the first visited directory where a match counts, not a number of
    // matches: with 1, entries of the start directory are passed over. Any directory from that
    // index on may supply the entry.
    error_ = VQ_OK;
    view_ = buffer;
    entryPosition = 0;
    out = Entry{};

    uint32_t privateIfd = 0;
    std::vector<uint32_t> subIfds;
    size_t nextSub = 0;
    uint32_t offset = startOffset;
    // limit is the number of directories allowed after the first, so 0 searches the start
    // directory alone. The sum is formed in 64 bits because the largest limit plus 1 would
    // otherwise wrap to 0 and search nothing.
    const uint64_t visits = std::min<uint64_t>(uint64_t(limit) + 1, kMaxVisits);
    for (uint64_t index = 0; index < visits; ++index) {
        if (uint64_t(offset) >= buffer.size()) return VQ_ERR_FILE_NO_MEMORY;
        const auto directory = DirectoryAt(offset);
        if (!directory) return error_;
        for (uint32_t i = 0; i < directory->Count(); ++i) {
            if (!TakeEntry(*directory, i)) return error_;
            // Tested before the links are collected, so the private directory and sub-directory
            // tags can themselves be searched for.
            if (current_.tag == tag && index >= occurrence) {
                out = current_;
                entryPosition = uint32_t(currentPosition_);
                return VQ_OK;
            }
            if (current_.tag == TagNumber(RawTag::PrivateIfd)) {
                // Only remembered at this point; the directory is entered when the chain of next
                // links ends. A later pointer replaces one not yet used.
                privateIfd = current_.value;
            } else if (current_.tag == TagNumber(RawTag::SubIfds) && current_.type == TiffType::Long) {
                uint32_t offsets[5] = {};
                uint32_t count = 0;
                // Reads into a local array and leaves current_ alone, so the walk over the entries
                // is not disturbed.
                if (ReadLongs(offsets, count, 5) != VQ_OK) return error_;
                // The cap on the waiting list keeps directories that point to each other from
                // growing it without end.
                for (uint32_t k = 0; k < count && subIfds.size() < kMaxVisits; ++k) subIfds.push_back(offsets[k]);
            }
        }
        uint32_t next = 0;
        if (!TakeNext(*directory, next)) return error_;
        // The order is next link, then private directory, then sub-directories as they were found.
        // A chain that starts in a private or sub-directory is followed to its end before the next
        // waiting one is taken.
        if (next != 0) {
            offset = next;
        } else if (privateIfd != 0) {
            offset = privateIfd;
            // Cleared once taken, otherwise the walk would come back to it at the end of each
            // chain until the visits ran out.
            privateIfd = 0;
        } else if (nextSub < subIfds.size()) {
            offset = subIfds[nextSub++];
        } else {
            return VQ_ERR_VALUE_ABSENT;
        }
    }
    // Reaching the visit limit gives the same answer as a finished search without a match.
    return VQ_ERR_VALUE_ABSENT;
}

// ---------------------------------------------------------------------------
// Rewrites of a loaded header

VqStatus RawTiffReader::ReplaceDescription(uint8_t* buffer, uint64_t length, uint32_t ifdOffset, uint32_t& oldCount,
                                           const char* text, uint32_t textLength) {
    // Overwrites the description inside its existing field, so nothing in the file moves and the
    // entry's count stays as it is. The view covers the same bytes as buffer: reads are checked
    // through the view, while the write goes through the pointer.
    error_ = VQ_OK;
    view_ = ByteView(buffer, length);
    const auto directory = DirectoryAt(ifdOffset);
    if (!directory) return error_;
    for (uint32_t i = 0; i < directory->Count(); ++i) {
        if (!TakeEntry(*directory, i)) return error_;
        if (current_.tag != TagNumber(RawTag::ImageDescription)) continue;
        const uint32_t count = current_.count;
        // The new text must fit in the old field; it is never written before it.
        if (textLength > count) return VQ_ERR_DESCRIPTION_TOO_LONG;
        // Uses the same rule as ReadAscii: fewer than five bytes sit in the entry, longer texts at
        // the offset.
        const uint64_t field = count < 5 ? currentPosition_ + 8 : uint64_t(current_.value);
        // Checks the whole old field. As the new text is no longer than that, the write below
        // stays inside it too.
        if (!view_.contains(field, count)) return error_ = VQ_ERR_READ_PAST_BUFFER;
        // The text is placed against the end of the field, and the bytes before it keep their old
        // content: 8 new bytes in a field of 20 go to positions 12 to 19. A terminator has to be
        // part of the text. With length 0 nothing is copied, so text may then be null.
        if (textLength) std::memcpy(buffer + field + count - textLength, text, textLength);
        // Set on success alone; the error returns leave the caller's variable untouched.
        oldCount = count;
        return VQ_OK;
    }
    return VQ_ERR_TAG_NOT_FOUND;
}

VqStatus RawTiffReader::SortEntries(uint8_t* directory, uint64_t length, bool& changed, uint16_t& count, uint16_t tag,
                                    uint32_t& entryPosition) {
    // Puts the entries in rising tag order without repeats, then looks up one tag. directory
    // points to the 16-bit entry count, and positions are counted from there. The number of
    // entries is taken from count, not from the buffer, and is updated when entries are dropped. A
    // directory already in order is not written to.
    changed = false;
    entryPosition = 0;
    error_ = VQ_OK;
    view_ = ByteView(directory, length);
    uint32_t n = count;
    // The entries and the 4-byte link after them must all be loaded.
    if (!view_.contains(2, uint64_t(kEntrySize) * n + 4)) return error_ = VQ_ERR_READ_PAST_BUFFER;

    auto tagAt = [&](uint32_t i) { return ReadWord16(2 + uint64_t(kEntrySize) * i); };
    bool ordered = true;
    // The comparison is strict, so a repeated tag also counts as unordered and leads to the
    // removal step below.
    for (uint32_t i = 1; i < n && ordered; ++i) ordered = tagAt(i) > tagAt(i - 1);
    if (!ordered) {
        changed = true;
        uint8_t tmp[kEntrySize];
        // Adjacent swaps keep entries of equal tag in file order.
        for (uint32_t pass = 0; pass + 1 < n; ++pass) {
            bool swapped = false;
            // After each pass the highest remaining tag stands at the end, so the next pass can
            // stop one entry earlier.
            for (uint32_t i = 0; i + 1 < n - pass; ++i) {
                if (tagAt(i) > tagAt(i + 1)) {
                    uint8_t* a = directory + 2 + uint64_t(kEntrySize) * i;
                    // Whole entries are exchanged. Value offsets don't depend on where the entry
                    // stands, so they remain valid, and inline values travel along.
                    std::memcpy(tmp, a, kEntrySize);
                    std::memmove(a, a + kEntrySize, kEntrySize);
                    std::memcpy(a + kEntrySize, tmp, kEntrySize);
                    swapped = true;
                }
            }
            // A pass without a swap means the order is reached, which saves the remaining passes.
            if (!swapped) break;
        }
        // Drop entries whose tag repeats the one before.
        uint32_t kept = n ? 1 : 0;
        for (uint32_t i = 1; i < n; ++i) {
            // Compares with the last kept entry, not with the neighbour, whose place may have been
            // overwritten. The first entry of a tag in file order survives: 256, 256, 257 keeps
            // the first 256 and 257.
            if (tagAt(i) == tagAt(kept - 1)) continue;
            if (i != kept)
                std::memmove(directory + 2 + uint64_t(kEntrySize) * kept, directory + 2 + uint64_t(kEntrySize) * i,
                             kEntrySize);
            ++kept;
        }
        // The next-directory link moves up behind the last kept entry (a camera
        // JPEG file reaches its thumbnail directory through it); the freed
        // tail is zeroed.
        uint8_t link[4];
        // The link is saved first because the clearing below covers its old place, and its new
        // place may overlap it.
        std::memcpy(link, directory + 2 + uint64_t(kEntrySize) * n, 4);
        const uint64_t tailStart = 2 + uint64_t(kEntrySize) * kept;
        const uint64_t tailEnd = 2 + uint64_t(kEntrySize) * n + 4;
        // With three entries of which two are kept, the tail runs from 26 to 42. Its 16 bytes are
        // cleared and the link then goes to 26.
        std::memset(directory + tailStart, 0, tailEnd - tailStart);
        std::memcpy(directory + tailStart, link, 4);
        n = kept;
        // The caller's count and the one in the buffer are changed together, so later reads find
        // the link directly behind the last entry.
        count = uint16_t(n);
        lumora::PutU16(directory, order(), count);
    }
    // Searched after sorting, so the position is the final one. Entries start at 2, so an
    // entryPosition of 0 means the tag is not there, and the status is VQ_OK in both cases.
    for (uint32_t i = 0; i < n; ++i)
        if (tagAt(i) == tag) {
            entryPosition = 2 + kEntrySize * i;
            break;
        }
    return VQ_OK;
}
