/*
 * Builds a big-endian TIFF in one zero-filled buffer and writes it to a newly created file. Two
 * cursors share that buffer: one moves through directory words and 12-byte entries, the other
 * through the data area that holds values too large for an entry. Begin must come before the Put
 * calls because it sizes the buffer and sets both cursors; Flush needs a file from Open. Entry
 * writers fill the head first and move the entry cursor only on success, so a refused entry's
 * place is reused by the next one. Both cursors are checked against the buffer's end only, so the
 * caller must pick a data start beyond the last directory.
 */
#include "RawTiffWriter.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "RawTag.h"
#include "SdkFile.h"
#include "SdkUtilities.h"

using lumora::ByteOrder;
using lumora::ByteView;
using lumora::tiff::TiffType;
using lumora::tiff::TypeSize;

namespace {

constexpr uint16_t kTagWhiteBalance = TagNumber(RawTag::CameraWhiteBalance);

// Bytes of one element of a type: rationals are two 32-bit words.
uint32_t ElementBytes(TiffType type) {
    switch (type) {
    case TiffType::Short:
    case TiffType::SShort: return 2;
    case TiffType::Long:
    case TiffType::Rational:
    case TiffType::SLong:
    case TiffType::SRational:
    case TiffType::Float: return 4;
    case TiffType::Double: return 8;
    default: return 1;
    }
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

} // namespace

RawTiffWriter::RawTiffWriter() = default;

RawTiffWriter::~RawTiffWriter() = default;

VqStatus RawTiffWriter::CheckFileName(const char* path) {
    if (!path) return VQ_ERR_BAD_HANDLE;
    const std::string p(path);
    const size_t dot = p.rfind('.');
    VqStatus status = 0;
    // The length test comes first so that both letter reads stay inside the string. The result is
    // held back, since a name that is too long is reported in preference to a wrong ending.
    if (dot == std::string::npos || p.size() - dot != 3 || Lower(p[dot + 1]) != 'w' || Lower(p[dot + 2]) != 'b')
        status = VQ_ERR_VALUE_OUT_OF_RANGE;
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return VQ_ERR_VALUE_OUT_OF_RANGE;
    // The difference includes the separator: "/ABCDEFGH.wb" gives 12 and passes, one more
    // character gives 13 and is refused.
    if (p.size() - slash > kMaxNameLength) return VQ_ERR_FILE_NAME_TOO_LONG;
    return status;
}

VqStatus RawTiffWriter::Open(const char* path) {
    if (!path) return VQ_ERR_BAD_HANDLE;
    file_.reset(new (std::nothrow) SdkFile());
    if (!file_) return VQ_ERR_FILE_NO_MEMORY;
    const VqStatus status = file_->Open(path, SdkFile::kCreateNew);
    // Kept only after a successful create, because Discard deletes whatever path is stored here; a
    // file that already existed must not end up in it.
    if (status == 0) path_ = path;
    return status;
}

VqStatus RawTiffWriter::Close() { return file_ ? file_->Close() : 0; }

// Closes before removing, and clears the path so that a second call deletes nothing.
void RawTiffWriter::Discard() {
    Close();
    if (!path_.empty()) std::remove(path_.c_str());
    path_.clear();
}

VqStatus RawTiffWriter::Begin(uint32_t bufferSize, uint32_t dataStart) {
    if (bufferSize < kHeaderBytes || dataStart > bufferSize) return VQ_ERR_BAD_ARGUMENT;
    try {
        // Zero filling matters later: value fields shorter than four bytes are written only in
        // part and rely on the rest being 0.
        buffer_.assign(bufferSize, 0);
    } catch (const std::bad_alloc&) {
        return VQ_ERR_FILE_NO_MEMORY;
    }
    buffer_[0] = 'M';
    buffer_[1] = 'M';
    Put16(2, 42);
    Put32(4, kHeaderBytes);
    entryCursor_ = kHeaderBytes;
    dataCursor_ = dataStart;
    return 0;
}

// Neither this nor Put32 checks bounds; callers establish the room first, mostly through Fits.
void RawTiffWriter::Put16(uint32_t at, uint16_t value) { SdkPutBig16(value, buffer_.data() + at); }

void RawTiffWriter::Put32(uint32_t at, uint32_t value) {
    const uint32_t word = SdkToBig32(value);
    std::memcpy(buffer_.data() + at, &word, 4);
}

VqStatus RawTiffWriter::PutShort(uint16_t value) {
    if (!Fits(entryCursor_, 2)) return VQ_ERR_FILE_NO_MEMORY;
    Put16(entryCursor_, value);
    entryCursor_ += 2;
    return 0;
}

// Leaves both cursors alone. The offset counts from the buffer's start, so a caller can note
// entryCursor() before PutShort and correct that word once the number of entries is known.
VqStatus RawTiffWriter::PatchShort(uint32_t offset, uint16_t value) {
    if (!Fits(offset, 2)) return VQ_ERR_BAD_ARGUMENT;
    Put16(offset, value);
    return 0;
}

VqStatus RawTiffWriter::PutNextDirectory(bool last) {
    if (!Fits(entryCursor_, 4)) return VQ_ERR_FILE_NO_MEMORY;
    // The link points just behind itself: written at 100 it holds 104, so the next directory must
    // be the next thing put. Zero ends the chain.
    Put32(entryCursor_, last ? 0 : entryCursor_ + 4);
    entryCursor_ += 4;
    return 0;
}

// Checks room for all 12 bytes but writes the first 8 and does not advance; the caller fills the
// value field at +8 and then moves the cursor.
VqStatus RawTiffWriter::PutHead(uint16_t tag, TiffType type, uint32_t count) {
    if (!Fits(entryCursor_, kEntryBytes)) return VQ_ERR_FILE_NO_MEMORY;
    Put16(entryCursor_, tag);
    Put16(entryCursor_ + 2, lumora::tiff::TypeNumber(type));
    Put32(entryCursor_ + 4, count);
    return 0;
}

VqStatus RawTiffWriter::CopyValues(TiffType type, uint32_t count, uint64_t offset, const Source& source) {
    const uint32_t element = ElementBytes(type);
    // Widened to 64 bits so that a huge count from the source cannot wrap to a small size and pass
    // the two checks below.
    const uint64_t bytes = uint64_t(TypeSize(type)) * count;
    // The value must be in the source, and the data area must hold it.
    if (!source.bytes.contains(offset, bytes)) return VQ_ERR_BAD_FILE;
    if (!Fits(dataCursor_, bytes)) return VQ_ERR_FILE_NO_MEMORY;
    uint8_t* out = buffer_.data() + dataCursor_;
    const ByteView& in = source.bytes;
    for (uint64_t at = 0; at < bytes; at += element) {
        if (element == 2) {
            uint16_t v = 0;
            if (!in.u16(offset + at, source.order, v)) return VQ_ERR_BAD_FILE;
            SdkPutBig16(v, out + at);
        } else if (element == 4) {
            uint32_t v = 0;
            if (!in.u32(offset + at, source.order, v)) return VQ_ERR_BAD_FILE;
            const uint32_t big = SdkToBig32(v);
            std::memcpy(out + at, &big, 4);
        } else if (element == 8) {
            // Doubles: the eight bytes reversed when the source is little-endian.
            uint8_t b[8];
            if (!in.copy(offset + at, b, 8)) return VQ_ERR_BAD_FILE;
            for (int i = 0; i < 8; ++i) out[at + uint64_t(i)] = source.order == ByteOrder::Big ? b[i] : b[7 - i];
        } else {
            if (!in.copy(offset + at, out + at, 1)) return VQ_ERR_BAD_FILE;
        }
    }
    // Moved only after the whole copy succeeded, so a failure leaves the space free for the next
    // value.
    dataCursor_ += uint32_t(bytes);
    return 0;
}

VqStatus RawTiffWriter::PutEntry(const RawTiffReader::Entry& e, uint32_t entryPosition, const Source& source) {
    const uint32_t size = TypeSize(e.type);
    if (size == 0) return VQ_ERR_VALUE_ABSENT;
    const uint64_t bytes = uint64_t(size) * e.count;
    if (VqStatus status = PutHead(e.tag, e.type, e.count)) return status;
    const uint32_t field = entryCursor_ + 8;
    if (bytes > 4) {
        // Must precede CopyValues, which moves the data cursor past the value this offset points
        // to. In this branch e.value is the value's offset in the source.
        Put32(field, dataCursor_);
        if (VqStatus status = CopyValues(e.type, e.count, e.value, source)) return status;
    } else {
        switch (e.type) {
        case TiffType::Byte:
        case TiffType::Ascii:
        case TiffType::SByte:
        case TiffType::Undefined: {
            // The bytes of the source entry's value field, in file order.
            uint8_t word[4] = {};
            if (!source.bytes.copy(uint64_t(entryPosition) + 8, word, 4)) return VQ_ERR_BAD_FILE;
            std::memcpy(buffer_.data() + field, word, size_t(bytes));
            break;
        }
        case TiffType::Short:
        case TiffType::SShort:
            if (e.count == 1) {
                // A lone SHORT sits in the first two bytes of the field, as TIFF requires, so it
                // is not written as a 32-bit word.
                Put16(field, uint16_t(e.value));
            } else if (e.count == 2) {
                // e.value is not used for a pair; both halves are read again from the source
                // entry, each in the source's byte order.
                uint16_t a = 0, b = 0;
                if (!source.bytes.u16(uint64_t(entryPosition) + 8, source.order, a) ||
                    !source.bytes.u16(uint64_t(entryPosition) + 10, source.order, b))
                    return VQ_ERR_BAD_FILE;
                Put16(field, a);
                Put16(field + 2, b);
            }
            break;
        case TiffType::Long:
        case TiffType::SLong:
            if (e.count == 1) Put32(field, e.value);
            break;
        // Reached by a single Float, for instance. The head is already in the buffer, but the
        // cursor has not moved, so the next entry overwrites it.
        default: return VQ_ERR_VALUE_ABSENT;
        }
    }
    entryCursor_ += kEntryBytes;
    return 0;
}

VqStatus RawTiffWriter::PutTextEntry(const char* text, const RawTiffReader::Entry& e, uint32_t entryPosition,
                                     const Source& source) {
    if (!text) return PutEntry(e, entryPosition, source);
    // The buffer size caps the scan, as a longer text could not be stored anyway. The count leaves
    // out the terminator: "ABCD" gives 4 and stays in the entry, "ABCDE" gives 5 and goes to the
    // data area.
    const uint32_t length = uint32_t(strnlen(text, buffer_.size()));
    if (VqStatus status = PutHead(e.tag, e.type, length)) return status;
    const uint32_t field = entryCursor_ + 8;
    if (length <= 4) {
        std::memcpy(buffer_.data() + field, text, length);
    } else {
        if (!Fits(dataCursor_, length)) return VQ_ERR_FILE_NO_MEMORY;
        Put32(field, dataCursor_);
        std::memcpy(buffer_.data() + dataCursor_, text, length);
        dataCursor_ += length;
    }
    entryCursor_ += kEntryBytes;
    return 0;
}

VqStatus RawTiffWriter::PutSubDirectoryEntry(const RawTiffReader::Entry& e) {
    // The data area moves on by the entry's count: a damaged count must not
    // carry it past the buffer (or wrap it back over the directories).
    if (!Fits(dataCursor_, e.count)) return VQ_ERR_FILE_NO_MEMORY;
    if (VqStatus status = PutHead(e.tag, e.type, e.count)) return status;
    // An entry at 200 gets the value 216: 12 bytes for itself and 4 for the next-directory word.
    // It therefore has to be the last entry of its directory, with the sub-directory put straight
    // after that word.
    Put32(entryCursor_ + 8, entryCursor_ + kEntryBytes + 4);
    entryCursor_ += kEntryBytes;
    dataCursor_ += e.count;
    return 0;
}

VqStatus RawTiffWriter::PutShortTriple(uint16_t a, uint16_t b, uint16_t c) {
    // Six bytes never fit the value field, so room in the data area is checked before the head is
    // written.
    if (!Fits(dataCursor_, 6)) return VQ_ERR_FILE_NO_MEMORY;
    if (VqStatus status = PutHead(kTagWhiteBalance, TiffType::Short, 3)) return status;
    Put32(entryCursor_ + 8, dataCursor_);
    Put16(dataCursor_, a);
    Put16(dataCursor_ + 2, b);
    Put16(dataCursor_ + 4, c);
    entryCursor_ += kEntryBytes;
    dataCursor_ += 6;
    return 0;
}

VqStatus RawTiffWriter::Flush() {
    if (!file_) return VQ_ERR_BAD_HANDLE;
    if (dataCursor_ > buffer_.size()) return VQ_ERR_FILE_NO_MEMORY;
    // Writes from the buffer's start to the end of the used data area; the directories are
    // included because they lie before it, and the unused tail is left out.
    return file_->Write(buffer_.data(), dataCursor_);
}
