/*
 * Turns stored bytes back into a filter in two steps. FpNewFilterFromBuffer reads the header and
 * attribute text into a record without kernels; FpLoadKernelFromBuffer later walks past both again
 * and attaches the kernel block that follows. Header words may come in either byte order,
 * recognised by the magic, while the numbers of the kernel block are big-endian. The second step
 * needs the filter made by the first, whose header supplies the kernel flag and version for the
 * block.
 */
#include "FpFilterReader.h"

#include "FpAttributeList.h"
#include "FpFilterRecord.h"
#include "FpKernelBlock.h"
#include "FpKernels.h"
#include "FpLevelList.h"
#include "Locked.h"

#include <ByteView.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kestra {

namespace {

using lumora::ByteOrder;
using lumora::ByteView;

// Bounds the shift in FpKernelsToDoubles: 15 bits give a divisor of 32768.
constexpr int32_t kMaxFractionBits = 15;
// Nine digits fit an int32_t, as 999999999 is below 2147483647; ten might not.
constexpr int kMaxIdCharacters = 9;

// A stream over bytes that are only read.
bool openReader(VxStream& s, const void* buffer, uint32_t size) {
    return VxOpen(nullptr, "m", &s, nullptr, const_cast<void*>(buffer), size) != 0;
}

// A position past the end counts as nothing left; the unsigned subtraction would otherwise wrap to
// a huge number.
uint64_t remaining(const VxStream& s) { return s.position <= s.size ? uint64_t(s.size) - s.position : 0; }

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// The id part of a line: up to the first '='. Answers 1 with the id (0 when
// the line is to be skipped) or 110 when the id part runs to ten characters.
FpStatus lineId(const char* line, int32_t& id, const char*& value) {
    id = 0;
    value = nullptr;
    int n = 0;
    const char* p = line;
    for (; *p && *p != '='; ++p) {
        // The length is counted before the character is looked at, so a tenth character fails the
        // whole text even if it is no digit. A foreign character among the first nine just skips
        // the line.
        if (++n > kMaxIdCharacters) return FpBadAttribute;
        if (!((*p >= '0' && *p <= '9') || *p == '-')) return FpOk; // not an attribute line
    }
    std::string digits(line, size_t(p - line));
    id = VxAtoi(digits.c_str());
    // "30000=1" gives id 30000 and value "1". Digits without '=' give an empty value, pointing at
    // the line's NUL. The value points into the caller's line and is valid as long as that text
    // is.
    value = *p == '=' ? p + 1 : p;
    return FpOk;
}

} // namespace

// Swaps the words alone; the reserved bytes have no known word structure here and stay in stored
// order.
void FpSwapHeader(FpFilterHeader& h) {
    for (uint32_t& w : h.words) w = swap32(w);
}

FpStatus FpReadHeaderWords(VxStream* s, FpFilterHeader& h) {
    uint8_t bytes[kHeaderSize];
    if (!Vx_read(s, bytes, sizeof bytes)) return FpFailed;
    const ByteView view(bytes, sizeof bytes);
    // Words are taken as little-endian whatever the file's order; FpReadHeader looks at the magic
    // afterwards and swaps them if needed.
    for (uint32_t i = 0; i < kHeaderWords; ++i)
        if (!view.u32(uint64_t(i) * 4, ByteOrder::Little, h.words[i])) return FpFailed;
    if (!view.copy(kHeaderWords * 4, h.reserved, kHeaderReserved)) return FpFailed;
    return FpOk;
}

FpStatus FpReadHeader(VxStream* s, Handle& out) {
    out = 0;
    const Handle h = allocBufferHandle(sizeof(FpFilterHeader));
    if (!h) return FpNoMemory;
    Locked<FpFilterHeader> header(h);
    if (!header) {
        freeBuffer(h);
        return FpNoMemory;
    }
    FpStatus st = FpReadHeaderWords(s, *header);
    if (st == FpOk) {
        if (header->words[FpFilterHeader::Magic] == kFilterMagicSwapped) FpSwapHeader(*header);
        // Tested after the swap, so one comparison covers both byte orders and refuses anything
        // else.
        if (header->words[FpFilterHeader::Magic] != kFilterMagic) st = FpBadFilterData;
    } else {
        st = FpBadFilterData;
    }
    // The lock is given up before the buffer is either freed or handed to the caller.
    header.release();
    if (st != FpOk) {
        freeBuffer(h);
        return st;
    }
    out = h;
    return FpOk;
}

// A length of 0 succeeds with no list at all (handle 0), which differs from an empty list.
FpStatus FpParseAttributeText(VxStream* s, uint32_t length, Handle& list) {
    list = 0;
    if (length == 0) return FpOk;
    if (uint64_t(kHeaderSize) + length > kMaxHeaderAndText) return FpBadFilterData;
    // Checked before the allocation, so a length beyond the bytes given costs no memory.
    if (remaining(*s) < length) return FpBadFilterData;
    // One byte more than the text, so that the last line ends even when the
    // text's own last byte is not a NUL.
    auto* text = static_cast<char*>(allocBufferPtr(length + 1));
    if (!text) return FpNoMemory;
    if (!Vx_read(s, text, length)) {
        freeBufferPtr(text);
        return FpBadFilterData;
    }
    text[length] = 0;
    // Turns each line into a C string of its own, so that strlen and lineId stop at its end.
    std::replace(text, text + length, '\n', '\0');

    // A text, even one without a single attribute line, gives a list, so that
    // the filter stores again as it was read.
    FpStatus st = FpNewList(list);
    uint32_t pos = 0;
    // The stored text ends with a NUL after the last newline, and pos + 1 keeps that byte from
    // being read as another line. "30000=1\n" with its NUL has length 9; after the first line pos
    // is 8 and the loop ends.
    while (st == FpOk && pos + 1 < length) {
        const char* line = text + pos;
        const uint32_t lineLength = uint32_t(std::strlen(line));
        int32_t id;
        const char* value;
        st = lineId(line, id, value);
        // Goes straight to the list, past the read-only check of FpSetAttributeText, so ids such
        // as 30000 are kept as stored.
        if (st == FpOk && id != 0) st = FpPutAttribute(list, id, value);
        pos += lineLength + 1;
    }
    freeBufferPtr(text);
    // One bad line discards the lines already parsed, and the caller gets no partial list.
    if (st != FpOk) {
        FpFreeAttributeList(list);
        list = 0;
    }
    return st;
}

// Builds a locked-free, unattached kernel set from the block at the stream's position. The caller
// owns the set on success; on failure out stays 0.
FpStatus FpReadKernel(VxStream* s, const FpFilterHeader& header, Handle& out) {
    out = 0;
    if (header.words[FpFilterHeader::KernelFlag] == 0) return FpBadFilterData;
    uint8_t bytes[kKernelBlockHeaderSize];
    if (!Vx_read(s, bytes, sizeof bytes)) return FpBadFilterData;
    const ByteView view(bytes, sizeof bytes);
    FpKernelTable fields{};
    uint32_t w[13];
    for (int i = 0; i < 13; ++i)
        if (!view.u32(uint64_t(i) * 4, ByteOrder::Big, w[i])) return FpBadFilterData;
    if (w[0] != kKernelBlockWord) return FpBadFilterData;
    fields.taps = int32_t(w[1]);
    fields.variants = int32_t(w[2]);
    fields.levels = int32_t(w[3]);
    fields.bytesPerSample = int32_t(w[4]);
    fields.fractionBits = int32_t(w[5]);
    fields.word6 = int32_t(w[6]);
    // The name and word8 are copied as raw bytes from offsets 28 and 32, which are words 7 and 8,
    // so their big-endian readings in w are not used.
    std::memcpy(fields.kindName, bytes + 28, 4);
    std::memcpy(&fields.word8, bytes + 32, 4); // the writer's own byte order, kept as it is
    fields.word10 = w[9];
    fields.secondTable = int32_t(w[10]);
    fields.word11 = w[11];
    fields.word12 = w[12];
    // Below the current format version the flag is ignored, and no second table is expected in the
    // bytes.
    if (header.words[FpFilterHeader::Version] < kFormatVersion) fields.secondTable = 0;

    // Every count and size is settled before anything is allocated: the
    // samples must be there, and the padded storage must fit a buffer.
    if (fields.taps < 1 || fields.variants < 1 || fields.levels < 1) return FpBadFilterData;
    if (fields.bytesPerSample != 2) return FpBadFilterData;
    if (fields.fractionBits < 1 || fields.fractionBits > kMaxFractionBits) return FpBadFilterData;
    const uint64_t kernels = uint64_t(fields.levels) * uint64_t(fields.variants);
    const uint64_t sampleBytes = kernels * uint64_t(fields.taps) * 2;
    // Two 16-bit values per kernel: 3 levels of 4 variants are 12 kernels and 48 bytes.
    const uint64_t secondBytes = fields.secondTable ? kernels * 4 : 0;
    if (sampleBytes > remaining(*s) || secondBytes > remaining(*s) - sampleBytes) return FpBadFilterData;
    uint64_t paddedBytes, paddedSecond;
    if (!FpKernelStorageSize(fields.taps, fields.variants, fields.levels, 2, fields.secondTable != 0, paddedBytes,
                             paddedSecond))
        return FpBadFilterData;

    Handle setHandle;
    if (FpNewKernelSetHandle(setHandle) != FpOk) return FpNoMemory;
    Handle tableHandle;
    if (FpNewKernelTable(tableHandle) != FpOk) {
        FpReleaseKernelSet(setHandle);
        return FpNoMemory;
    }
    {
        Locked<FpKernelSet> set(setHandle);
        if (!set) {
            freeBuffer(tableHandle);
            FpReleaseKernelSet(setHandle);
            return FpNoMemory;
        }
        set->magic = header.words[FpFilterHeader::Magic];
        set->version = header.words[FpFilterHeader::Version];
        // Once stored here the table is released together with the set, which is why later
        // failures release the set alone.
        set->slot(kSlotKernels).handle = tableHandle;
    }
    FpStatus st = FpOk;
    {
        FpLockedKernelSet set(setHandle);
        FpKernelTable* t = set ? set->slot(kSlotKernels).table : nullptr;
        if (!t) {
            st = FpNoMemory;
        } else {
            // The assignment below replaces the whole table, including what FpNewKernelTable put
            // there. The block word must therefore be set again, or FpWriteKernel would refuse the
            // table, and the sample pointers start as null until they are allocated.
            fields.headerWord = kKernelBlockWord;
            fields.samples = nullptr;
            fields.second = nullptr;
            *t = fields;
            st = FpAllocKernelSamples(t);
            if (st == FpOk) st = FpTransferSamples(*t, s, "r");
        }
    }
    // Stands outside the block above so that the set is unlocked before it is released.
    if (st != FpOk) {
        FpReleaseKernelSet(setHandle);
        return st;
    }
    out = setHandle;
    return FpOk;
}

FpStatus FpNewFilterFromBuffer(Handle& filter, const void* buffer, uint32_t size) {
    filter = 0;
    VxStream s;
    // The stream ends at the largest header and text allowed, because the kernel block is left to
    // FpLoadKernelFromBuffer.
    if (!buffer || !openReader(s, buffer, std::min<uint32_t>(size, kMaxHeaderAndText))) return FpStreamNotOpen;
    Handle header;
    FpStatus st = FpReadHeader(&s, header);
    if (st != FpOk) {
        Vx_close(&s);
        return st;
    }
    uint32_t textLength;
    {
        Locked<FpFilterHeader> h(header);
        textLength = h ? h->words[FpFilterHeader::TextLength] : 0;
    }
    Handle list = 0;
    st = FpParseAttributeText(&s, textLength, list);
    Vx_close(&s);
    if (st == FpOk) st = FpNewFilter(header, list, filter);
    // The record took nothing over when a step failed, so header and list are still owned here.
    if (st != FpOk) {
        FpFreeAttributeList(list);
        freeBuffer(header);
        filter = 0;
    }
    return st;
}

FpStatus FpLoadKernelFromBuffer(Handle filter, uint32_t size, const void* buffer) {
    Handle headerHandle = 0, list = 0;
    const FpStatus state = FpFilterParts(filter, &headerHandle, &list, nullptr);
    // A filter that already has kernels is answered with 107 and left as it is; attaching would
    // overwrite its handle without releasing the old set.
    if (state != FpAttributesOnly) return state;
    VxStream s;
    if (!buffer || !openReader(s, buffer, size)) return FpStreamNotOpen;
    Handle again;
    // The header is read again just to check it and learn how much text to skip; the copy is freed
    // at once.
    FpStatus st = FpReadHeader(&s, again);
    uint32_t textLength = 0;
    if (st == FpOk) {
        {
            Locked<FpFilterHeader> h(again);
            textLength = h ? h->words[FpFilterHeader::TextLength] : 0;
        }
        freeBuffer(again);
        if (!Vx_skip(&s, textLength)) st = FpStreamFailed;
    }
    Handle set = 0;
    if (st == FpOk) {
        Locked<FpFilterHeader> header(headerHandle);
        st = header ? FpReadKernel(&s, *header, set) : FpBadFilterData;
    }
    Vx_close(&s);
    if (st != FpOk) return st;

    // The level search takes its count from the text: it may not name levels
    // the kernel block does not hold.
    int32_t textLevels;
    if (FpGetLongById(list, kAttrLevels, textLevels) == FpOk) {
        int32_t blockLevels = 0;
        {
            FpLockedKernelSet locked(set);
            if (locked && locked->slot(kSlotKernels).table) blockLevels = locked->slot(kSlotKernels).table->levels;
        }
        // With 3 levels in the block, a text naming 2 is accepted and one naming 5 is refused.
        // When the attribute is absent there is nothing to compare.
        if (textLevels < 1 || textLevels > blockLevels) {
            FpReleaseKernelSet(set);
            return FpBadFilterData;
        }
    }
    return FpAttachKernels(filter, set);
}

} // namespace kestra
