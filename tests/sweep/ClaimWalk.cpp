#include "ClaimWalk.h"

#include "TiffDirectory.h"
#include "TiffHeader.h"
#include "TiffTagNumbers.h"
#include "TiffType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace sweep {

using lumora::ByteOrder;
using lumora::ByteView;
using lumora::tiff::DirectoryEntry;
using lumora::tiff::Tag;
using lumora::tiff::TagNumber;
using lumora::tiff::TiffDirectory;
using lumora::tiff::TiffType;

namespace {

// An entry's values are fields when they are few: a width, a margin, a tile
// size, a link, and short arrays of them (a reader may take a fifth value
// of what it keeps four of). Longer arrays are tables, whose entries no
// reader sizes anything by; the offset and byte-count arrays are fields
// whatever their length.
constexpr uint32_t kFewValues = 8;
// The driver container's geometry attributes hold at most this many words.
constexpr uint32_t kGeometryWords = 8;
// A directory or segment nested deeper than this is a loop the walk has
// already seen through another road.
constexpr int kMaxDepth = 12;
// The JPEG segments that have no length: SOI, EOI, the restart markers and TEM.
bool HasNoLength(uint8_t marker) {
    return marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}
bool IsFrameMarker(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

constexpr uint8_t kIptcTag = 0x1C;
// The type of an entry whose values are links to directories.
constexpr uint32_t kIfdType = 13;
constexpr uint32_t kFilterMagic = 0x66696C74; // "filt"
constexpr uint64_t kFilterHeaderWords = 9;
constexpr uint64_t kFilterReservedBytes = 464;
constexpr uint64_t kFilterBlockWords = 7; // block word, taps, variants, levels, bytes per sample, fraction bits, word 6
// The driver container's attributes of the picture's geometry: the full,
// reduced and thumbnail sizes, the levels, the rotation and crop (current
// and at capture) and the samples of a pixel.
bool IsGeometry(uint32_t id) {
    return (id >= 401 && id <= 406) || id == 530 || id == 1922 || id == 1923 || id == 1927 || id == 1928 || id == 1951;
}
// The settings record of private tag 1021: the process block with its
// checksum byte first, then the settings block with its own.
constexpr uint64_t kProcessBlockBytes = 34;
constexpr uint64_t kSettingsRecordBytes = 58;
// The oldest models' 22-byte settings block, with its checksum first, at
// this offset in the value of tag 65535.
constexpr uint16_t kOldestRecordsTag = 65535;
constexpr uint64_t kOldestBlockInRecords = 40;
constexpr uint64_t kOldestBlockBytes = 22;
constexpr uint16_t kStoredSettingsTag = 1021;
constexpr uint16_t kCurveSetsTag = 3601;
constexpr uint16_t kKnotListsTag = 3602;
constexpr uint16_t kBadColumnsTag = 2311;
constexpr uint64_t kBadColumnEntryBytes = 16;

std::string Hex(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 15]);
        value >>= 4;
    } while (value);
    return out;
}

class Walk {
public:
    explicit Walk(ByteView file) : file_(file) {}

    std::vector<ClaimField> Take() { return std::move(fields_); }

    std::vector<ClaimPair> TakePairs() {
        std::vector<ClaimPair> out;
        for (const auto& [kind, a, b] : pairs_) {
            ClaimPair p;
            p.kind = kind;
            p.first = fields_[a];
            p.second = fields_[b];
            p.name = p.first.name + " with " + p.second.name;
            p.key = p.first.key + " with " + p.second.key;
            out.push_back(std::move(p));
        }
        // Two structures that name the same picture as written, and any two
        // directories of one TIFF structure (its main picture and its
        // sensor's or thumbnail's), which a reader may weigh one against the
        // other.
        for (size_t i = 0; i < sites_.size(); ++i)
            for (size_t j = i + 1; j < sites_.size(); ++j) {
                const Site &a = sites_[i], &b = sites_[j];
                const bool alike = ValueOf(file_, fields_[a.width]) == ValueOf(file_, fields_[b.width]) &&
                                   ValueOf(file_, fields_[a.height]) == ValueOf(file_, fields_[b.height]);
                if (!alike && !(a.tiff && a.tiff == b.tiff)) continue;
                ClaimPair p;
                p.kind = ClaimPair::Kind::Size;
                p.first = fields_[a.width];
                p.second = fields_[a.height];
                p.firstAlso = {fields_[b.width]};
                p.secondAlso = {fields_[b.height]};
                p.name = p.first.name + " with " + p.second.name + ", as " + fields_[b.width].name + " with " +
                         fields_[b.height].name;
                p.key = p.first.key + " with " + p.second.key + ", as " + fields_[b.width].key + " with " +
                        fields_[b.height].key;
                out.push_back(std::move(p));
            }
        return out;
    }

    // The field's index, or none when it lies outside the file or was
    // taken before.
    std::optional<size_t> Add(uint64_t at, uint8_t width, ByteOrder order, const std::string& name,
                              std::optional<ChecksumByte> checksum = std::nullopt, bool typeWord = false) {
        if (!file_.contains(at, width) || !taken_.insert(at).second) return std::nullopt;
        ClaimField f;
        f.at = at;
        f.width = width;
        f.order = order;
        f.name = name;
        f.key = name.compare(0, tiffPath_.size(), tiffPath_) == 0 ? name.substr(tiffPath_.size()) : name;
        f.checksum = checksum;
        f.typeWord = typeWord;
        fields_.push_back(std::move(f));
        return fields_.size() - 1;
    }

    void Pair(ClaimPair::Kind kind, std::optional<size_t> a, std::optional<size_t> b) {
        if (a && b) pairs_.emplace_back(kind, *a, *b);
    }

    // A picture's width and height as one structure names them; also a
    // pair. tiff: the TIFF structure of the directory that names them.
    void SizeOfPicture(std::optional<size_t> width, std::optional<size_t> height,
                       const std::optional<std::string>& tiff = std::nullopt) {
        Pair(ClaimPair::Kind::Size, width, height);
        if (width && height) sites_.push_back({*width, *height, tiff});
    }

    // A TIFF structure whose header is at `base`; its offsets count from there.
    void Tiff(uint64_t base, const std::string& path, int depth) {
        const auto order = lumora::tiff::HeaderOrder(file_, base);
        if (!order || depth > kMaxDepth) return;
        const std::string outer = tiffPath_;
        tiffPath_ = path;
        Add(base + 4, 4, *order, path + "header: first directory");
        uint32_t first = 0;
        if (file_.u32(base + 4, *order, first)) Directory(base, *order, first, path + "IFD0", depth + 1);
        tiffPath_ = outer;
    }

    void Jpeg(uint64_t from, uint64_t end, const std::string& path, int depth);
    void Directory(uint64_t base, ByteOrder order, uint64_t offset, const std::string& path, int depth);
    void DriverContainer();
    void IptcRecords(uint64_t from, uint64_t end, const std::string& path);
    void FilterFile();

private:
    // The entry's width or height (the first value of tag 256 or 257), if
    // the walk took it as a field.
    std::optional<size_t> EntryValues(uint64_t base, ByteOrder order, const DirectoryEntry& e, const std::string& path,
                                      int depth);
    void Icc(uint64_t from, uint64_t end, const std::string& path);
    void PhotoshopBlock(uint64_t from, uint64_t end, const std::string& path);
    void OldestBlock(uint64_t block, const std::string& path);
    void SixteenBitCounts(uint64_t from, uint64_t end, ByteOrder order, const std::string& path, bool sets);

    ByteView file_;
    std::vector<ClaimField> fields_;
    std::vector<std::tuple<ClaimPair::Kind, size_t, size_t>> pairs_;
    struct Site {
        size_t width, height;
        std::optional<std::string> tiff;
    };
    std::vector<Site> sites_;
    std::set<uint64_t> taken_;
    std::set<std::pair<uint64_t, uint64_t>> directories_;
    std::set<uint64_t> streams_;
    // The path of the TIFF structure being walked, which keys leave out.
    std::string tiffPath_;
};

void Walk::Directory(uint64_t base, ByteOrder order, uint64_t offset, const std::string& path, int depth) {
    if (offset == 0 || depth > kMaxDepth || !directories_.insert({base, offset}).second) return;
    const ByteView tiff = file_.sub(base, file_.size() - base).value_or(ByteView());
    const auto directory = TiffDirectory::At(tiff, order, offset);
    if (!directory) return;
    Add(base + offset, 2, order, path + " entry count");
    std::optional<size_t> width, height;
    for (uint32_t i = 0; i < directory->Count(); ++i) {
        const auto e = directory->Entry(i);
        if (!e) break;
        const std::string entry = path + "/" + std::to_string(e->tag);
        const auto type = Add(base + e->position + 2, 2, order, entry + " type", std::nullopt, true);
        const auto count = Add(base + e->position + 4, 4, order, entry + " count");
        Pair(ClaimPair::Kind::CountAndType, count, type);
        if (!e->IsInline())
            Pair(ClaimPair::Kind::OffsetAndCount, Add(base + e->position + 8, 4, order, entry + " offset"), count);
        const auto size = EntryValues(base, order, *e, entry, depth);
        if (e->tag == TagNumber(Tag::ImageWidth)) width = size;
        if (e->tag == TagNumber(Tag::ImageLength)) height = size;
    }
    SizeOfPicture(width, height, tiffPath_);
    Add(base + offset + 2 + lumora::tiff::kEntrySize * directory->Count(), 4, order, path + " next directory");
    if (const auto next = directory->Next()) Directory(base, order, *next, path + "+next", depth + 1);
}

std::optional<size_t> Walk::EntryValues(uint64_t base, ByteOrder order, const DirectoryEntry& e,
                                        const std::string& path, int depth) {
    const uint32_t size = lumora::tiff::TypeSize(e.type);
    const uint64_t data = base + e.DataOffset();
    if (size == 0 || !file_.containsArray(data, e.count, size)) return std::nullopt;
    const bool integer = e.type == TiffType::Short || e.type == TiffType::Long || e.type == TiffType::SShort ||
                         e.type == TiffType::SLong;
    const uint16_t tag = e.tag;
    const bool offsets = tag == TagNumber(Tag::StripOffsets) || tag == TagNumber(Tag::StripByteCounts) ||
                         tag == TagNumber(Tag::SubIfds) || tag == 324 || tag == 325;
    auto value = [&](uint32_t j) {
        uint32_t v = 0;
        if (size == 2) {
            uint16_t s = 0;
            (void)file_.u16(data + uint64_t(j) * 2, order, s);
            v = s;
        } else {
            (void)file_.u32(data + uint64_t(j) * 4, order, v);
        }
        return v;
    };
    std::optional<size_t> first;
    if (integer && (e.count <= kFewValues || offsets))
        for (uint32_t j = 0; j < e.count; ++j) {
            const auto f = Add(data + uint64_t(j) * size, uint8_t(size), order, path + " value " + std::to_string(j));
            if (j == 0) first = f;
        }

    // The structures an entry leads to.
    if (integer && size == 4 &&
        (tag == TagNumber(Tag::SubIfds) || tag == TagNumber(Tag::PrivateIfd) || tag == TagNumber(Tag::ExifIfd) ||
         tag == TagNumber(Tag::GpsIfd) || tag == TagNumber(Tag::InteroperabilityIfd)))
        for (uint32_t j = 0; j < e.count; ++j)
            Directory(base, order, value(j), path + "[" + std::to_string(j) + "]", depth + 1);
    if (integer && (tag == TagNumber(Tag::StripOffsets) || tag == TagNumber(Tag::JpegInterchangeFormat)))
        for (uint32_t j = 0; j < e.count; ++j) {
            const uint64_t at = base + value(j);
            if (file_.matches(at, "\xFF\xD8", 2)) Jpeg(at, file_.size(), path + " stream/", depth + 1);
        }
    const uint64_t bytes = e.ByteSize();
    if (tag == TagNumber(Tag::IptcNaa)) IptcRecords(data, data + bytes, path + " ");
    if (tag == TagNumber(Tag::IccProfile)) Icc(data, data + bytes, path + " ");
    if (tag == kCurveSetsTag && bytes >= 2) SixteenBitCounts(data, data + bytes, order, path, true);
    if (tag == kKnotListsTag && bytes >= 2) SixteenBitCounts(data, data + bytes, order, path, false);
    if (tag == kBadColumnsTag)
        for (uint64_t at = data; at + kBadColumnEntryBytes <= data + bytes; at += kBadColumnEntryBytes)
            Add(at + 2, 2, ByteOrder::Big, path + " column of entry " + std::to_string((at - data) / 16));
    // The settings record the program stores: a process block of sizes and
    // a rotation under its checksum, then the settings block's length.
    if (tag == kStoredSettingsTag && !integer && bytes == kSettingsRecordBytes) {
        const ChecksumByte process{data, data + 1, kProcessBlockBytes - 1};
        const char* names[] = {"rotation",      "window left",  "window top",   "window width",
                               "window height", "usable width", "usable height"};
        std::optional<size_t> record[7];
        for (uint64_t k = 0; k < 7; ++k)
            record[k] = Add(data + 10 + 2 * k, 2, ByteOrder::Big, path + " record " + names[k], process);
        Pair(ClaimPair::Kind::Size, record[3], record[4]);
        Pair(ClaimPair::Kind::Size, record[5], record[6]);
        Add(data + 24, 1, ByteOrder::Big, path + " record top margin", process);
        Add(data + 25, 1, ByteOrder::Big, path + " record left margin", process);
        Add(data + kProcessBlockBytes + 2, 1, ByteOrder::Big, path + " record settings length");
    }
    // The oldest models' settings block: in the value of tag 65535, or where
    // tag 1021 points.
    if (tag == kOldestRecordsTag && bytes >= kOldestBlockInRecords + kOldestBlockBytes)
        OldestBlock(data + kOldestBlockInRecords, path + " block");
    if (tag == kStoredSettingsTag && integer && e.count == 1) OldestBlock(base + value(0), path + " block");
    return first;
}

// The 22-byte block of the oldest models, little-endian under its checksum:
// the rotation and the window.
void Walk::OldestBlock(uint64_t block, const std::string& path) {
    if (!file_.contains(block, kOldestBlockBytes)) return;
    const ChecksumByte sum{block, block + 1, kOldestBlockBytes - 1};
    const char* names[] = {"rotation", "window left", "window top", "window width", "window height"};
    std::optional<size_t> fields[5];
    for (uint64_t k = 0; k < 5; ++k)
        fields[k] = Add(block + 8 + 2 * k, 2, ByteOrder::Little, path + " " + names[k], sum);
    Pair(ClaimPair::Kind::Size, fields[3], fields[4]);
}

// The counts of tag 3601 (a count of sets, their keys, then per set three
// knot counts and the knots) or 3602 (three knot counts and the knots), as
// 16-bit words in the file's order.
void Walk::SixteenBitCounts(uint64_t from, uint64_t end, ByteOrder order, const std::string& path, bool sets) {
    auto word = [&](uint64_t at) {
        uint16_t v = 0;
        return at + 2 <= end && file_.u16(at, order, v) ? std::optional<uint16_t>(v) : std::nullopt;
    };
    uint64_t at = from;
    uint32_t setCount = 1;
    if (sets) {
        const auto n = word(at);
        if (!n) return;
        Add(at, 2, order, path + " set count");
        setCount = *n;
        at += 2 + 2 * uint64_t(setCount);
    }
    for (uint32_t s = 0; s < setCount && at < end; ++s) {
        uint64_t knots = 0;
        for (int c = 0; c < 3; ++c) {
            const auto n = word(at + 2 * uint64_t(c));
            if (!n) return;
            Add(at + 2 * uint64_t(c), 2, order,
                path + " set " + std::to_string(s) + " knot count " + std::to_string(c));
            knots += *n;
        }
        at += 6 + knots * 4;
    }
}

void Walk::Jpeg(uint64_t from, uint64_t end, const std::string& path, int depth) {
    if (depth > kMaxDepth || !streams_.insert(from).second) return;
    uint64_t at = from + 2;
    int segment = 0;
    // A lossless frame's Huffman counts are read by our own decoder; the
    // frame may come after its tables.
    bool lossless = false;
    struct Segment {
        uint64_t body, end;
        std::string name;
    };
    std::vector<Segment> tables;
    const auto countsOfLosslessTables = [&] {
        if (!lossless) return;
        for (const Segment& t : tables)
            for (uint64_t table = t.body; table + 17 <= t.end;) {
                uint64_t codes = 0;
                for (uint64_t k = 0; k < 16; ++k) {
                    uint8_t n = 0;
                    (void)file_.u8(table + 1 + k, n);
                    codes += n;
                    Add(table + 1 + k, 1, ByteOrder::Big, t.name + " codes of length " + std::to_string(k + 1));
                }
                table += 17 + codes;
            }
    };
    while (at + 4 <= end) {
        uint8_t mark = 0, marker = 0;
        if (!file_.u8(at, mark) || !file_.u8(at + 1, marker) || mark != 0xFF) break;
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9) break;
        if (HasNoLength(marker)) {
            at += 2;
            continue;
        }
        uint16_t length = 0;
        if (!file_.u16(at + 2, ByteOrder::Big, length) || length < 2) break;
        const uint64_t body = at + 4, bodyEnd = at + 2 + length;
        if (bodyEnd > end) break;
        const std::string name = path + "segment " + std::to_string(segment++) + " (FF" + Hex(marker) + ")";
        Add(at + 2, 2, ByteOrder::Big, name + " length");
        if (IsFrameMarker(marker)) {
            lossless = lossless || marker == 0xC3;
            const auto height = Add(body + 1, 2, ByteOrder::Big, name + " height");
            SizeOfPicture(Add(body + 3, 2, ByteOrder::Big, name + " width"), height);
            Add(body + 5, 1, ByteOrder::Big, name + " components");
        } else if (marker == 0xC4) {
            tables.push_back({body, bodyEnd, name});
        } else if (marker == 0xDD) {
            Add(body, 2, ByteOrder::Big, name + " restart interval");
        } else if (marker == 0xDA) {
            Add(body, 1, ByteOrder::Big, name + " components");
        } else if (marker >= 0xE0 && marker <= 0xEF) {
            // A segment that carries a TIFF structure after its name (Exif,
            // the maker's blocks and their data segments).
            for (uint64_t k = 0; k < 16 && body + k + 8 <= bodyEnd; ++k)
                if (lumora::tiff::HeaderOrder(file_, body + k)) {
                    Tiff(body + k, name + " ", depth + 1);
                    break;
                }
            if (file_.matches(body, "ICC_PROFILE\0", 12)) {
                Add(body + 12, 1, ByteOrder::Big, name + " chunk number");
                Add(body + 13, 1, ByteOrder::Big, name + " chunk count");
                Icc(body + 14, bodyEnd, name + " ");
            }
            if (file_.matches(body, "Photoshop 3.0\0", 14)) PhotoshopBlock(body + 14, bodyEnd, name + " ");
            if (file_.matches(body, "LMBigTN\0", 8)) {
                const auto width = Add(body + 12, 2, ByteOrder::Big, name + " width");
                SizeOfPicture(width, Add(body + 14, 2, ByteOrder::Big, name + " height"));
                if (file_.matches(body + 18, "\xFF\xD8", 2)) Jpeg(body + 18, bodyEnd, name + " thumbnail/", depth + 1);
            }
        }
        at = bodyEnd;
        if (marker == 0xDA) {
            // The entropy-coded data: up to the next marker that is not a
            // stuffed byte or a restart.
            while (at + 1 < end) {
                uint8_t a = 0, b = 0;
                (void)file_.u8(at, a);
                (void)file_.u8(at + 1, b);
                if (a == 0xFF && b != 0 && !(b >= 0xD0 && b <= 0xD7) && b != 0xFF) break;
                ++at;
            }
        }
    }
    countsOfLosslessTables();
}

void Walk::PhotoshopBlock(uint64_t from, uint64_t end, const std::string& path) {
    uint64_t at = from;
    int resource = 0;
    while (at + 12 <= end && file_.matches(at, "8BIM", 4)) {
        uint16_t id = 0;
        uint8_t nameLength = 0;
        (void)file_.u16(at + 4, ByteOrder::Big, id);
        (void)file_.u8(at + 6, nameLength);
        const uint64_t name = (uint64_t(nameLength) + 2) & ~uint64_t(1);
        uint32_t size = 0;
        if (!file_.u32(at + 6 + name, ByteOrder::Big, size)) return;
        const std::string here = path + "resource " + std::to_string(resource++) + " (" + Hex(id) + ")";
        Add(at + 6, 1, ByteOrder::Big, here + " name length");
        Add(at + 6 + name, 4, ByteOrder::Big, here + " size");
        const uint64_t data = at + 10 + name;
        if (data + size > end) return;
        if (id == 0x0404) IptcRecords(data, data + size, here + " ");
        at = data + ((uint64_t(size) + 1) & ~uint64_t(1));
    }
}

void Walk::IptcRecords(uint64_t from, uint64_t end, const std::string& path) {
    uint64_t at = from;
    int dataset = 0;
    while (at + 5 <= end) {
        uint8_t tag = 0, record = 0, number = 0;
        uint16_t length = 0;
        if (!file_.u8(at, tag) || tag != kIptcTag || !file_.u8(at + 1, record) || !file_.u8(at + 2, number) ||
            !file_.u16(at + 3, ByteOrder::Big, length))
            return;
        Add(at + 3, 2, ByteOrder::Big,
            path + "dataset " + std::to_string(dataset++) + " (" + std::to_string(record) + ":" +
                std::to_string(number) + ") length");
        // An extended length: the count of the bytes that hold the length.
        if (length & 0x8000) return;
        at += 5 + uint64_t(length);
    }
}

void Walk::Icc(uint64_t from, uint64_t end, const std::string& path) {
    if (end < from + 132) return;
    Add(from, 4, ByteOrder::Big, path + "profile size");
    Add(from + 128, 4, ByteOrder::Big, path + "tag count");
    uint32_t count = 0;
    if (!file_.u32(from + 128, ByteOrder::Big, count)) return;
    for (uint64_t i = 0; i < count && from + 132 + 12 * (i + 1) <= end; ++i) {
        const uint64_t entry = from + 132 + 12 * i;
        char signature[5] = {};
        (void)file_.copy(entry, signature, 4);
        const std::string tag = path + "tag " + signature;
        const auto tagOffset = Add(entry + 4, 4, ByteOrder::Big, tag + " offset");
        Pair(ClaimPair::Kind::OffsetAndCount, tagOffset, Add(entry + 8, 4, ByteOrder::Big, tag + " size"));
        uint32_t offset = 0, size = 0;
        (void)file_.u32(entry + 4, ByteOrder::Big, offset);
        (void)file_.u32(entry + 8, ByteOrder::Big, size);
        const uint64_t data = from + offset;
        if (size < 12 || data + size > end) continue;
        // The counts inside the types whose text or points readers take.
        if (file_.matches(data, "desc", 4) || file_.matches(data, "curv", 4))
            Add(data + 8, 4, ByteOrder::Big, tag + " value count");
        if (file_.matches(data, "mluc", 4)) {
            const auto recordCount = Add(data + 8, 4, ByteOrder::Big, tag + " record count");
            Pair(ClaimPair::Kind::CountAndLength, recordCount, Add(data + 12, 4, ByteOrder::Big, tag + " record size"));
            uint32_t records = 0;
            (void)file_.u32(data + 8, ByteOrder::Big, records);
            for (uint64_t r = 0; r < records && data + 16 + 12 * (r + 1) <= data + size; ++r) {
                Add(data + 16 + 12 * r + 4, 4, ByteOrder::Big, tag + " record " + std::to_string(r) + " length");
                Add(data + 16 + 12 * r + 8, 4, ByteOrder::Big, tag + " record " + std::to_string(r) + " offset");
            }
        }
    }
}

// Header: "ZPRO", version, width, height, pixel offset, table offset,
// attribute count; then per attribute id, type, count and byte length, and
// its bytes padded to 4. The words of the attributes that give the picture's
// geometry are fields too: its sizes, levels, crops, rotations and samples.
void Walk::DriverContainer() {
    const ByteOrder le = ByteOrder::Little;
    const char* names[] = {"width", "height", "pixel offset", "table offset", "attribute count"};
    std::optional<size_t> header[5];
    for (uint64_t k = 0; k < 5; ++k) header[k] = Add(8 + 4 * k, 4, le, std::string("header ") + names[k]);
    SizeOfPicture(header[0], header[1]);
    // The first value of each size attribute, by id, to pair the width with
    // its height.
    std::map<uint32_t, size_t> sizes;
    uint32_t table = 0, count = 0;
    if (!file_.u32(20, le, table) || !file_.u32(24, le, count)) return;
    uint64_t at = table;
    for (uint32_t i = 0; i < count && file_.contains(at, 16); ++i) {
        uint32_t id = 0, type = 0, n = 0, length = 0;
        (void)file_.u32(at, le, id);
        (void)file_.u32(at + 4, le, type);
        (void)file_.u32(at + 8, le, n);
        (void)file_.u32(at + 12, le, length);
        const std::string name = "attribute " + std::to_string(id);
        const auto valueCount = Add(at + 8, 4, le, name + " count");
        Pair(ClaimPair::Kind::CountAndLength, valueCount, Add(at + 12, 4, le, name + " byte length"));
        const bool integer = type == 1 || type == 2 || type == 8 || type == 9 || type == 15 || type == 17 || type == 18;
        if (integer && length <= 4 * kGeometryWords && IsGeometry(id))
            for (uint64_t w = 0; w + 4 <= length; w += 4) {
                const auto f = Add(at + 16 + w, 4, le, name + " value " + std::to_string(w / 4));
                if (w == 0 && f) sizes[id] = *f;
            }
        at += 16 + ((uint64_t(length) + 3) & ~uint64_t(3));
    }
    // Full, reduced and thumbnail width, each with its height.
    // Each names a picture of the container: the full one its header names
    // too, and the levels a reader sizes by it.
    for (uint32_t id : {401u, 403u, 405u}) {
        const auto w = sizes.find(id), h = sizes.find(id + 1);
        if (w != sizes.end() && h != sizes.end()) SizeOfPicture(w->second, h->second);
    }
}

// Nine header words (the magic number telling their order), 464 reserved
// bytes, the attribute text, then the kernel block's words, big-endian.
void Walk::FilterFile() {
    uint32_t magic = 0;
    if (!file_.u32(0, ByteOrder::Little, magic)) return;
    const ByteOrder order = magic == kFilterMagic ? ByteOrder::Little : ByteOrder::Big;
    const char* header[] = {"version", "text length", "word 3", "word 4", "kernel flag", "word 6", "word 7", "word 8"};
    for (uint64_t k = 1; k < kFilterHeaderWords; ++k) Add(4 * k, 4, order, std::string("header ") + header[k - 1]);
    uint32_t textLength = 0;
    if (!file_.u32(8, order, textLength)) return;
    const uint64_t block = 4 * kFilterHeaderWords + kFilterReservedBytes + textLength;
    const char* words[] = {"block word", "taps", "variants", "levels", "bytes per sample", "fraction bits", "word 6"};
    for (uint64_t k = 0; k < kFilterBlockWords; ++k)
        Add(block + 4 * k, 4, ByteOrder::Big, std::string("kernel block ") + words[k]);
    // After the kind name and word 8 (four bytes each): word 10, the second
    // table's flag, words 11 and 12.
    const char* more[] = {"word 10", "second table flag", "word 11", "word 12"};
    for (uint64_t k = 0; k < 4; ++k)
        Add(block + 4 * (kFilterBlockWords + 2 + k), 4, ByteOrder::Big, std::string("kernel block ") + more[k]);
}

} // namespace

FileLayout LayoutOf(ByteView file) {
    uint32_t magic = 0;
    uint8_t first = 0;
    if (file.matches(0, "ZPRO", 4)) return FileLayout::DriverContainer;
    if (file.matches(0, "\xFF\xD8", 2)) return FileLayout::Jpeg;
    if (lumora::tiff::HeaderOrder(file)) return FileLayout::Tiff;
    if (file.u32(0, ByteOrder::Little, magic) && (magic == kFilterMagic || __builtin_bswap32(magic) == kFilterMagic))
        return FileLayout::FilterFile;
    if (file.u8(0, first) && first == kIptcTag) return FileLayout::IptcRecords;
    return FileLayout::Unknown;
}

namespace {

void WalkWhole(Walk& walk, ByteView file) {
    switch (LayoutOf(file)) {
    case FileLayout::Tiff: walk.Tiff(0, "", 0); break;
    case FileLayout::Jpeg: walk.Jpeg(0, file.size(), "", 0); break;
    case FileLayout::DriverContainer: walk.DriverContainer(); break;
    case FileLayout::IptcRecords: walk.IptcRecords(0, file.size(), ""); break;
    case FileLayout::FilterFile: walk.FilterFile(); break;
    case FileLayout::Unknown: break;
    }
}

} // namespace

std::vector<ClaimField> WalkClaims(ByteView file) {
    Walk walk(file);
    WalkWhole(walk, file);
    return walk.Take();
}

std::vector<ClaimPair> WalkPairs(ByteView file) {
    Walk walk(file);
    WalkWhole(walk, file);
    return walk.TakePairs();
}

uint32_t ValueOf(ByteView file, const ClaimField& field) {
    uint8_t b = 0;
    uint16_t s = 0;
    uint32_t w = 0;
    switch (field.width) {
    case 1: return file.u8(field.at, b) ? b : 0;
    case 2: return file.u16(field.at, field.order, s) ? s : 0;
    default: return file.u32(field.at, field.order, w) ? w : 0;
    }
}

std::vector<uint8_t> WithValue(const std::vector<uint8_t>& file, const ClaimField& field, uint32_t value) {
    std::vector<uint8_t> out = file;
    if (field.at + field.width > out.size()) return out;
    uint8_t* p = out.data() + field.at;
    if (field.width == 1)
        *p = uint8_t(value);
    else if (field.width == 2)
        lumora::PutU16(p, field.order, uint16_t(value));
    else
        lumora::PutU32(p, field.order, value);
    if (const auto& sum = field.checksum; sum && sum->at < out.size() && sum->from + sum->count <= out.size()) {
        uint32_t total = 0;
        for (uint64_t i = 0; i < sum->count; ++i) total += out[sum->from + i];
        out[sum->at] = uint8_t(total);
    }
    return out;
}

std::vector<uint32_t> HostileValues(const ClaimField& field, uint32_t current, uint64_t fileSize) {
    // A type word: the largest type, the link type a reader may follow as
    // a directory, and a short or long read as the other.
    if (field.typeWord) {
        std::vector<uint32_t> values;
        for (uint32_t v : {uint32_t(TiffType::Double), kIfdType, uint32_t(TiffType::Short), uint32_t(TiffType::Long)})
            if (v != current) values.push_back(v);
        return values;
    }
    const uint32_t largest = field.width == 1 ? 0xFFu : field.width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    const uint64_t past = fileSize + 1;
    std::vector<uint32_t> candidates = {0, 1};
    if (field.width == 4) {
        candidates.insert(candidates.end(), {0x7FFFFFFFu, 0xFFFFFFF0u, 0x3FFFFFF0u});
        if (past <= largest) candidates.push_back(uint32_t(past));
    } else {
        candidates.push_back(largest);
        if (past <= largest) candidates.push_back(uint32_t(past));
    }
    std::vector<uint32_t> values;
    for (uint32_t v : candidates)
        if (v != current && std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
    return values;
}

std::vector<uint8_t> WithValues(const std::vector<uint8_t>& file, const ClaimPair& pair,
                                std::pair<uint32_t, uint32_t> values) {
    // The second write sets any checksum the two share over both.
    std::vector<uint8_t> out = WithValue(WithValue(file, pair.first, values.first), pair.second, values.second);
    for (const ClaimField& f : pair.firstAlso) out = WithValue(out, f, values.first);
    for (const ClaimField& f : pair.secondAlso) out = WithValue(out, f, values.second);
    return out;
}

namespace {

// The width in bytes of the narrowest field a pair of sizes sets.
uint8_t NarrowestSide(const ClaimPair& pair) {
    uint8_t width = std::min(pair.first.width, pair.second.width);
    for (const auto* fields : {&pair.firstAlso, &pair.secondAlso})
        for (const ClaimField& f : *fields) width = std::min(width, f.width);
    return width;
}

} // namespace

std::vector<std::pair<uint32_t, uint32_t>> HostilePairs(const ClaimPair& pair, uint64_t fileSize) {
    switch (pair.kind) {
    case ClaimPair::Kind::Size:
        // Just under the sides' caps of 4096 and of 16 bits, a picture of a
        // gigabyte or more, and (where a side holds more than 16 bits) one
        // that wraps to a small 16-bit side or whose area wraps 32 bits.
        if (NarrowestSide(pair) == 2) return {{4096, 4096}, {20000, 20000}, {0xFFFF, 0xFFFF}};
        return {{4096, 4096}, {20000, 20000}, {0x10000, 0x10000}, {0x10500, 16}};
    case ClaimPair::Kind::CountAndType:
        // Counts whose bytes wrap 32 bits to nothing by the type's size.
        return {{0x20000000, uint32_t(TiffType::Double)}, {0x40000000, uint32_t(TiffType::Long)}};
    case ClaimPair::Kind::OffsetAndCount:
        // An end that wraps 32 bits, and one just past the file's.
        return {{0xFFFFFFF0u, 0x20}, {uint32_t(std::min<uint64_t>(fileSize, 0xFFFFFFF0u) - 2), 0x10}};
    case ClaimPair::Kind::CountAndLength:
        // A count whose bytes wrap 32 bits by four or by twelve to what the
        // length says.
        return {{0x40000000, 4}, {0x15555556, 8}};
    }
    return {};
}

namespace {

// What a grown file is grown to.
constexpr uint64_t kGrownLength = uint64_t(1) << 20;
// Padding segments: each as long as a segment's length allows.
constexpr uint64_t kSegmentBody = 0xFFFF - 2;
constexpr int kPaddingSegments = 2;
constexpr uint8_t kCommentMarker = 0xFE;
// An application segment no reader here knows.
constexpr uint8_t kUnknownAppMarker = 0xEB;
// The space put before the driver container's table.
constexpr uint64_t kContainerSpace = uint64_t(256) << 10;
constexpr uint64_t kContainerTableOffsetAt = 20;

// Where the top-level stream's first frame header starts (0: none).
uint64_t FrameAt(ByteView file) {
    uint64_t at = 2;
    while (at + 4 <= file.size()) {
        uint8_t mark = 0, marker = 0;
        uint16_t length = 0;
        if (!file.u8(at, mark) || !file.u8(at + 1, marker) || mark != 0xFF) return 0;
        if (IsFrameMarker(marker)) return at;
        if (HasNoLength(marker) || !file.u16(at + 2, ByteOrder::Big, length)) return 0;
        at += 2 + uint64_t(length);
    }
    return 0;
}

} // namespace

std::vector<GrownFile> GrownFiles(const std::vector<uint8_t>& file) {
    const ByteView view(file.data(), file.size());
    std::vector<GrownFile> out;
    out.push_back({"zeros after the data", file, std::max<uint64_t>(kGrownLength, file.size()), true});
    const FileLayout layout = LayoutOf(view);
    if (layout == FileLayout::Jpeg) {
        if (const uint64_t frame = FrameAt(view)) {
            std::vector<uint8_t> padding;
            for (int k = 0; k < kPaddingSegments; ++k)
                for (const uint8_t marker : {kCommentMarker, kUnknownAppMarker}) {
                    padding.insert(padding.end(), {0xFF, marker, uint8_t((kSegmentBody + 2) >> 8),
                                                   uint8_t((kSegmentBody + 2) & 0xFF)});
                    padding.insert(padding.end(), kSegmentBody, 0);
                }
            std::vector<uint8_t> grown(file.begin(), file.begin() + long(frame));
            grown.insert(grown.end(), padding.begin(), padding.end());
            grown.insert(grown.end(), file.begin() + long(frame), file.end());
            const uint64_t length = grown.size();
            out.push_back({"comment and unknown segments before the frame", std::move(grown), length, false});
        }
    }
    if (layout == FileLayout::DriverContainer) {
        uint32_t table = 0;
        if (view.u32(kContainerTableOffsetAt, ByteOrder::Little, table) && table <= file.size()) {
            std::vector<uint8_t> grown(file.begin(), file.begin() + long(table));
            grown.insert(grown.end(), kContainerSpace, 0);
            grown.insert(grown.end(), file.begin() + long(table), file.end());
            lumora::PutU32(grown.data() + kContainerTableOffsetAt, ByteOrder::Little,
                           uint32_t(uint64_t(table) + kContainerSpace));
            const uint64_t length = grown.size();
            out.push_back({"space before the attribute table", std::move(grown), length, false});
        }
    }
    return out;
}

std::vector<std::pair<uint32_t, uint32_t>> GrownPairs(const ClaimPair& pair, uint64_t length) {
    if (pair.kind != ClaimPair::Kind::Size) return {};
    const uint64_t largest = NarrowestSide(pair) == 1 ? 0xFF : NarrowestSide(pair) == 2 ? 0xFFFF : 0xFFFFFFFF;
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // Pixels a byte, a bit, and a bit an 8 x 8 block would hold.
    for (const uint64_t pixels : {length, length * 8, length * 8 * 64}) {
        uint64_t side = uint64_t(std::sqrt(double(pixels)));
        while (side * side > pixels) --side;
        while ((side + 1) * (side + 1) <= pixels) ++side;
        const uint32_t v = uint32_t(std::min(side, largest));
        if (std::find(out.begin(), out.end(), std::make_pair(v, v)) == out.end()) out.emplace_back(v, v);
    }
    return out;
}

} // namespace sweep
