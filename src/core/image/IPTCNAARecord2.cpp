/*
 * Builds, parses, compares and stores a stream of IPTC record-2 datasets in one heap buffer that
 * the record owns. AddDataset appends at writeEnd_, while GetFirstDataset and GetNextDataset walk
 * the stream through readPos_, so reading changes the object and const code works on a copy. Bytes
 * from outside come in through SetFromBuffer or ReadFromFile, which rely on Validate to find
 * writeEnd_. A new record is all zeros, without the version dataset that Reset writes. Writing
 * goes through a temporary file that takes the target's name by rename.
 */
#include "IPTCNAARecord2.h"

#include "File.h"
#include "RegularFile.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace NimbalCore {

namespace {

// maxLength is the most data, in bytes, that AddDataset and Validate accept. compared marks the
// rows IsEqual looks at; repeatable makes it compare a count and a set of values instead of one
// string.
struct DatasetRow {
    uint8_t dataset;
    uint16_t maxLength;
    bool compared;
    bool repeatable;
};

// The row number is the index callers pass and receive, so inserting or reordering rows would
// break kObjectName (row 1, dataset 5) and kCopyrightNotice (row 36, dataset 116). Row 0 is the
// version dataset.
constexpr DatasetRow kDatasets[IPTCNAARecord2::kDatasetCount] = {
    {0, 2, false, false},      {5, 64, true, false},     {7, 64, false, false},    {8, 2, false, false},
    {10, 1, true, false},      {15, 3, true, false},     {20, 32, true, true},     {22, 32, false, false},
    {25, 64, true, true},      {30, 8, false, false},    {35, 11, false, false},   {37, 8, false, false},
    {38, 11, false, false},    {40, 256, true, false},   {42, 2, false, false},    {45, 10, false, false},
    {47, 8, false, false},     {50, 8, false, false},    {55, 8, true, false},     {60, 11, false, false},
    {62, 8, false, false},     {63, 11, false, false},   {65, 32, false, false},   {70, 10, false, false},
    {75, 1, false, false},     {80, 32, true, false},    {85, 32, true, false},    {90, 32, true, false},
    {92, 32, false, false},    {95, 32, true, false},    {100, 3, false, false},   {101, 64, true, false},
    {103, 32, true, false},    {105, 256, true, false},  {110, 32, true, false},   {115, 32, true, false},
    {116, 128, true, false},   {118, 128, false, false}, {120, 2000, true, false}, {122, 32, true, false},
    {125, 7360, false, false}, {130, 2, false, false},   {131, 1, false, false},   {135, 3, false, false},
    {150, 2, false, false},    {151, 6, false, false},   {152, 2, false, false},   {153, 6, false, false},
    {154, 64, false, false},
};

constexpr uint8_t kTag = 0x1C;
constexpr uint8_t kRecord = 2;
constexpr uint32_t kHeaderBytes = 5;
// The version dataset as Reset writes it: tag 1C, record 2, dataset 0, length 00 02, value 00 03.
const uint8_t kVersionDataset[7] = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x03};

// Returns null instead of throwing when memory runs out, so callers can handle it without a try
// block.
uint8_t* NewZeroed(uint32_t size) {
    uint8_t* p = new (std::nothrow) uint8_t[size];
    if (p) std::memset(p, 0, size);
    return p;
}

// What one record holds for the comparison: per table row either the last
// value of a single dataset or the values of a repeatable one.
struct Summary {
    std::string single[IPTCNAARecord2::kDatasetCount];
    bool present[IPTCNAARecord2::kDatasetCount] = {};
    int count[IPTCNAARecord2::kDatasetCount] = {};
    std::set<std::string> values[IPTCNAARecord2::kDatasetCount];
};

// Trimming stops at two characters: two blanks, "ab" and a blank become "ab", while a text of
// three blanks ends as two.
std::string TrimBlanks(std::string s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (s.size() > 2 && blank(s.front())) s.erase(s.begin());
    while (s.size() > 2 && blank(s.back())) s.pop_back();
    return s;
}

// Takes the record by value because walking it moves readPos_; the copy leaves the caller's cursor
// alone. The version dataset (index 0) and unknown ones (index kDatasetCount) are left out.
void Summarise(IPTCNAARecord2 record, Summary& summary) {
    int index;
    const uint8_t* data;
    uint16_t length;
    bool more = record.GetFirstDataset(&index, &data, &length);
    while (more) {
        if (index >= 1 && index < IPTCNAARecord2::kDatasetCount) {
            std::string value(reinterpret_cast<const char*>(data), length);
            if (kDatasets[index].repeatable) {
                ++summary.count[index];
                summary.values[index].insert(TrimBlanks(value));
            } else {
                while (value.size() > 2 && value.back() == '\0') value.pop_back();
                // A later dataset of the same number overwrites an earlier one, so the last value
                // counts.
                summary.single[index] = value;
                summary.present[index] = true;
            }
        }
        more = record.GetNextDataset(&index, &data, &length);
    }
}

} // namespace

IPTCNAARecord2::IPTCNAARecord2() : start_(new uint8_t[kInitialCapacity]()), capacity_(kInitialCapacity) {}

// readPos_ and writeEnd_ are offsets, so they hold unchanged in the new buffer.
IPTCNAARecord2::IPTCNAARecord2(const IPTCNAARecord2& other)
    : start_(new uint8_t[other.capacity_]()), readPos_(other.readPos_), writeEnd_(other.writeEnd_),
      capacity_(other.capacity_) {
    if (other.start_) std::memcpy(start_, other.start_, capacity_);
}

IPTCNAARecord2& IPTCNAARecord2::operator=(const IPTCNAARecord2& other) {
    if (this == &other || !other.start_) return *this;
    // The whole buffer, whatever its capacity: a record grown past 64 KiB
    // must not arrive shortened.
    uint8_t* copy = NewZeroed(other.capacity_);
    // Running out of memory leaves this record as it was, since the old buffer is freed only once
    // the copy exists.
    if (!copy) return *this;
    std::memcpy(copy, other.start_, other.capacity_);
    delete[] start_;
    start_ = copy;
    capacity_ = other.capacity_;
    readPos_ = other.readPos_;
    writeEnd_ = other.writeEnd_;
    return *this;
}

IPTCNAARecord2::~IPTCNAARecord2() { delete[] start_; }

// Keeps a buffer that has grown and clears it, then leaves writeEnd_ at 7, behind the version
// dataset. It allocates only when there is no buffer, and returns false when that fails.
bool IPTCNAARecord2::Reset() {
    if (!start_) {
        start_ = NewZeroed(kInitialCapacity);
        if (!start_) return false;
        capacity_ = kInitialCapacity;
    }
    std::memset(start_, 0, capacity_);
    std::memcpy(start_, kVersionDataset, sizeof(kVersionDataset));
    writeEnd_ = sizeof(kVersionDataset);
    readPos_ = 0;
    return true;
}

// A newly constructed record is all zeros and so does not count as empty; after Reset the first
// seven bytes match.
bool IPTCNAARecord2::IsEmpty() const {
    if (!start_) return false;
    const uint32_t n = std::min<uint32_t>(uint16_t(capacity_), kInitialCapacity);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t expected = i < sizeof(kVersionDataset) ? kVersionDataset[i] : 0;
        if (start_[i] != expected) return false;
    }
    return true;
}

// The length must be 2 and the version 2 or 3. ReadFileBytes asks this before Validate, which
// would accept a buffer that does not begin with a dataset at all.
bool IPTCNAARecord2::HasValidHeader() const {
    if (!start_ || capacity_ <= 7) return false;
    if (start_[0] != kTag || start_[1] != kRecord || start_[2] != 0) return false;
    if (((start_[3] << 8) | start_[4]) != kDatasets[0].maxLength) return false;
    const int version = (start_[5] << 8) | start_[6];
    return version == 2 || version == 3;
}

// Hops from header to header and sets writeEnd_ to the first byte that is no tag, where AddDataset
// goes on. After the version dataset p is 7, and a dataset with 10 data bytes moves it to 22.
// Datasets that fill the buffer to its last byte fail, as nothing then marks their end.
bool IPTCNAARecord2::Validate() {
    if (!start_ || capacity_ == 0) return false;
    uint64_t p = 0;
    while (p < capacity_ && start_[p] == kTag) {
        // The header must lie inside the buffer before it is read.
        if (p + kHeaderBytes > capacity_) return false;
        if (start_[p + 1] != kRecord) return false;
        uint16_t max = 0;
        // An unknown dataset gets a limit of 0, so it passes only when it carries no data.
        GetMaxLength(start_[p + 2], &max);
        const uint32_t length = (uint32_t(start_[p + 3]) << 8) | start_[p + 4];
        if (length > max) return false;
        p += length + kHeaderBytes;
    }
    if (p >= capacity_) return false;
    writeEnd_ = uint32_t(p);
    return true;
}

// Appends without looking for an earlier dataset of the same number. data must be non-null even
// for length 0, and must not point into this record, because growing frees the old buffer before
// the data is copied.
bool IPTCNAARecord2::AddDataset(int index, const uint8_t* data, uint32_t length) {
    if (index < 0 || index >= kDatasetCount || !data || !start_) return false;
    if (length > kDatasets[index].maxLength) return false;
    uint64_t needed = uint64_t(writeEnd_) + length + kHeaderBytes;
    // Growing at equality keeps a zero byte behind the stream, which Validate needs. With
    // writeEnd_ at 3000 and 2000 data bytes, needed is 5005 and a capacity of 4096 becomes 8192.
    if (needed >= capacity_) {
        // Doubling until it fits: one doubling may not be enough for the
        // largest dataset in a small buffer.
        uint64_t newCapacity = capacity_;
        while (needed >= newCapacity) newCapacity *= 2;
        // capacity_ has 32 bits, so a larger size is refused before the cast could shorten it.
        if (newCapacity > 0xFFFFFFFFull) return false;
        uint8_t* grown = NewZeroed(uint32_t(newCapacity));
        if (!grown) return false;
        std::memcpy(grown, start_, capacity_);
        delete[] start_;
        start_ = grown;
        capacity_ = uint32_t(newCapacity);
    }
    uint8_t* w = start_ + writeEnd_;
    w[0] = kTag;
    w[1] = kRecord;
    w[2] = kDatasets[index].dataset;
    w[3] = uint8_t(length >> 8);
    w[4] = uint8_t(length & 0xFF);
    if (length) std::memcpy(w + kHeaderBytes, data, length);
    writeEnd_ += length + kHeaderBytes;
    return true;
}

// On failure index is kDatasetCount, one past the table, so check it before using it to pick a
// row.
bool IPTCNAARecord2::FindDatasetIndex(uint8_t dataset, int* index) {
    *index = kDatasetCount;
    for (int i = 0; i < kDatasetCount; ++i)
        if (kDatasets[i].dataset == dataset) {
            *index = i;
            return true;
        }
    return false;
}

bool IPTCNAARecord2::GetMaxLength(uint8_t dataset, uint16_t* maxLength) {
    int index;
    *maxLength = FindDatasetIndex(dataset, &index) ? kDatasets[index].maxLength : 0;
    return index < kDatasetCount;
}

// Rewinds the record's single cursor, so two walks over the same record cannot be interleaved.
bool IPTCNAARecord2::GetFirstDataset(int* index, const uint8_t** data, uint16_t* length) {
    if (!start_) return false;
    readPos_ = 0;
    return GetNextDataset(index, data, length);
}

// Searches for the next tag from readPos_, so bytes between datasets are skipped. data points into
// the buffer and holds until the record is changed or destroyed. An unknown dataset is still
// reported, with index kDatasetCount. False ends the walk, also when a tag is followed by another
// record number.
bool IPTCNAARecord2::GetNextDataset(int* index, const uint8_t** data, uint16_t* length) {
    if (!start_) return false;
    *index = kDatasetCount;
    *data = nullptr;
    *length = 0;
    uint64_t p = readPos_;
    while (p < capacity_ && start_[p] != kTag) ++p;
    if (p >= capacity_) {
        readPos_ = capacity_ - 1;
        return false;
    }
    ++p;
    if (p >= capacity_ || start_[p] != kRecord) {
        readPos_ = uint32_t(std::min<uint64_t>(p + 1, capacity_ - 1));
        return false;
    }
    ++p;
    // A dataset cut off by the buffer's end is not reported.
    if (p + 3 > capacity_) {
        readPos_ = capacity_ - 1;
        return false;
    }
    FindDatasetIndex(start_[p], index);
    const uint32_t n = (uint32_t(start_[p + 1]) << 8) | start_[p + 2];
    p += 3;
    if (p + n > capacity_) {
        *index = kDatasetCount;
        readPos_ = capacity_ - 1;
        return false;
    }
    *data = start_ + p;
    *length = uint16_t(n);
    // Clamped to the last byte, so that readPos_ stays an offset inside the buffer.
    readPos_ = uint32_t(std::min<uint64_t>(p + n, capacity_ - 1));
    return true;
}

uint32_t IPTCNAARecord2::GetLength() const { return writeEnd_; }

bool IPTCNAARecord2::GetBuffer(const uint8_t** start, uint32_t* size) const {
    *start = start_;
    *size = capacity_;
    return start_ != nullptr;
}

// Replaces the old content even when the new bytes then fail validation; writeEnd_ is 0 in that
// case.
bool IPTCNAARecord2::SetFromBuffer(const uint8_t* source, uint16_t length) {
    if (!source || length == 0) return false;
    if (capacity_ < length) {
        // One byte more than the source, so a stream of exactly that length still has a zero
        // behind it. If the allocation fails, the old content is gone and start_ is null.
        uint8_t* bigger = NewZeroed(uint32_t(length) + 1);
        delete[] start_;
        start_ = bigger;
        capacity_ = bigger ? uint32_t(length) + 1 : 0;
        readPos_ = writeEnd_ = 0;
        if (!bigger) return false;
    }
    std::memset(start_, 0, capacity_);
    std::memmove(start_, source, length);
    readPos_ = 0;
    writeEnd_ = 0;
    return Validate();
}

// Starts at row 1, so a different version alone makes no difference. For repeatable rows the
// number of datasets and the set of trimmed values must agree; their order does not matter.
bool IPTCNAARecord2::IsEqual(const IPTCNAARecord2& other) const {
    Summary mine, theirs;
    Summarise(*this, mine);
    Summarise(other, theirs);
    for (int i = 1; i < kDatasetCount; ++i) {
        if (!kDatasets[i].compared) continue;
        if (kDatasets[i].repeatable) {
            if (mine.count[i] != theirs.count[i] || mine.values[i] != theirs.values[i]) return false;
        } else if (mine.single[i] != theirs.single[i]) {
            return false;
        }
    }
    return true;
}

bool IPTCNAARecord2::WriteToFile(const FilePathSpec& path, int* systemError) const {
    int why = 0;
    const bool written = WriteFileBytes(path, why);
    if (systemError) *systemError = written ? 0 : why;
    return written;
}

bool IPTCNAARecord2::WriteFileBytes(const FilePathSpec& path, int& why) const {
    if (!start_) return false;
    const std::string target = path.GetPath();
    // Never a pipe or device: it would hold the write, and is no record file.
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        why = S_ISDIR(existing.st_mode) ? EISDIR : ENODEV;
        return false;
    }
    // The record goes to a new file beside the target, which takes the
    // target's name only once it is whole: a write that fails leaves an
    // old record file as it was, and nothing of its own.
    const size_t slash = target.find_last_of('/');
    // The temporary sits in the target's directory because rename works only within one file
    // system. "dir/b.ipt" gives "dir/.b.ipt.XXXXXX", and mkstemp fills in the six X in place.
    std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." +
                            target.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        why = errno;
        return false;
    }
    // A new file gets a plain create's permissions; a replaced one keeps its own.
    const mode_t mode = exists ? existing.st_mode & 07777 : lumora::RegularFile::PlainCreateMode();
    // mkstemp gives access to the owner alone, so the wanted permissions have to be set
    // explicitly.
    bool ok = ::fchmod(fd, mode) == 0;
    if (!ok) why = errno;
    ::close(fd);
    try {
        if (ok) {
            File out{FilePathSpec(temporary)};
            out.Open(File::WriteBinary);
            if (GetLength() != 0) out.Write(start_, 1, GetLength());
            out.Close();
        }
    } catch (const YlmErrp& error) {
        ok = false;
        why = error.GetSystemError();
    }
    // rename replaces the target in one step, so a reader sees either the old file or the whole
    // new one.
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        why = errno;
    }
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool IPTCNAARecord2::ReadFromFile(const FilePathSpec& path) {
    if (!ReadFileBytes(path)) {
        Reset();
        return false;
    }
    return true;
}

bool IPTCNAARecord2::ReadFileBytes(const FilePathSpec& path) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> stream(lumora::RegularFile::fopen(path.GetPath(), "rb"));
    if (!stream) return false;
    if (std::fseek(stream.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(stream.get());
    if (size < 0 || std::fseek(stream.get(), 0, SEEK_SET) != 0) return false;
    if (uint64_t(size) > kMaxFileSize) return false;
    if (!start_ || capacity_ < uint64_t(size) + 1) {
        // One byte more than the file, so the buffer always ends in a zero.
        uint8_t* bigger = NewZeroed(uint32_t(size) + 1);
        if (!bigger) return false;
        delete[] start_;
        start_ = bigger;
        capacity_ = uint32_t(size) + 1;
    }
    std::memset(start_, 0, capacity_);
    readPos_ = writeEnd_ = 0;
    // Asks for more bytes than the measured size, so a file that grew after ftell shows up as a
    // longer read and is refused.
    const size_t got = std::fread(start_, 1, capacity_, stream.get());
    if (std::ferror(stream.get()) || got > uint64_t(size)) return false;
    // Only read: a failed close (a share gone meanwhile) loses nothing.
    std::fclose(stream.release());
    if (!HasValidHeader()) return false;
    readPos_ = 0;
    // A dataset that claims more bytes than the file holds is a cut file,
    // not one padded with zeros.
    return Validate() && writeEnd_ <= uint64_t(size);
}

} // namespace NimbalCore
