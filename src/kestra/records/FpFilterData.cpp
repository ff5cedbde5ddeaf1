/*
 * Builds filters from arrays of doubles and turns their kernels back into doubles. A made filter
 * starts as an attribute list, a header and a record that owns both; a kernel set is then built,
 * filled with 16-bit fixed-point taps and attached. Reading back locks the set and divides each
 * tap by the table's own scale. Until a part has been handed to its owner, the function that made
 * it must free it on failure, and the error paths follow that order.
 */
#include "FpFilterData.h"

#include "FpAttributeList.h"
#include "FpContext.h"
#include "FpFilterRecord.h"
#include "FpKernelSums.h"
#include "FpKernels.h"
#include "FpRounding.h"
#include "FpStamps.h"
#include "Locked.h"

#include <cstring>

namespace kestra {

namespace {
// Must stay in step with kMadeOne: the taps are multiplied by 512 and the table records 9 bits,
// from which FpKernelsToDoubles derives the divisor 1 << 9 = 512.
constexpr int32_t kMadeFractionBits = 9;
constexpr double kMadeOne = 512.0;
} // namespace

const char* FpKindName(int32_t kind) {
    switch (kind) {
    case FpKindSharpening: return "kf";
    case FpKindResampling: return "ki";
    default: return "kfa";
    }
}

// The text length given here is provisional, since FpWriteHeader replaces it when the filter is
// stored. The whole record is cleared first because its reserved bytes are written out too.
FpStatus FpNewFilterHeader(Handle& out, uint32_t textLength) {
    out = allocBufferHandle(sizeof(FpFilterHeader));
    if (!out) return FpNoSharedMemory;
    Locked<FpFilterHeader> h(out);
    if (!h) {
        freeBuffer(out);
        out = 0;
        return FpNoSharedMemory;
    }
    std::memset(h.get(), 0, sizeof(FpFilterHeader));
    h->words[FpFilterHeader::Magic] = kFilterMagic;
    h->words[FpFilterHeader::Version] = kFormatVersion;
    h->words[FpFilterHeader::TextLength] = textLength;
    h->words[FpFilterHeader::KernelFlag] = kKernelFlag;
    return FpOk;
}

// On success the set stays locked and belongs to the caller, who must end with FpUnlockKernelSet
// to get its handle; on failure out is null and everything made here is released.
FpStatus FpNewKernelSet(int32_t kind, int32_t levels, int32_t variants, int32_t taps, Handle headerHandle,
                        bool secondTable, FpKernelSet*& out) {
    out = nullptr;
    uint32_t magic, version;
    {
        Locked<FpFilterHeader> header(headerHandle);
        if (!header) return FpNoMemory;
        magic = header->words[FpFilterHeader::Magic];
        version = header->words[FpFilterHeader::Version];
    }
    Handle setHandle, tableHandle;
    if (FpNewKernelSetHandle(setHandle) != FpOk) return FpNoMemory;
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
        // Magic and version are copied from the filter's header, so the set carries the same
        // version that attribute 16 reports.
        set->magic = magic;
        set->version = version;
        // From here the set owns the table: the failure paths below release the set alone, while
        // those above free the table as well.
        set->slot(kSlotKernels).handle = tableHandle;
    }
    // Locked again through FpLockKernelSet because that gives the slot its table pointer; the
    // short lock above was there to store the handle.
    FpKernelSet* set = FpLockKernelSet(setHandle);
    FpKernelTable* t = set ? set->slot(kSlotKernels).table : nullptr;
    if (!t) {
        if (set)
            FpFreeKernelSet(set);
        else
            FpReleaseKernelSet(setHandle);
        return FpNoMemory;
    }
    t->taps = taps;
    t->variants = variants;
    t->levels = levels;
    t->bytesPerSample = 2;
    t->fractionBits = kMadeFractionBits;
    t->word6 = 0;
    std::memset(t->kindName, 0, sizeof t->kindName);
    std::memcpy(t->kindName, FpKindName(kind), std::strlen(FpKindName(kind)));
    t->secondTable = secondTable ? 1 : 0;
    // The allocation gets nothing but the table, so the sizes and the secondTable flag must be
    // filled in before it.
    if (FpAllocKernelSamples(t) != FpOk) {
        FpFreeKernelSet(set);
        return FpNoMemory;
    }
    out = set;
    return FpOk;
}

// Reads levels * variants * taps doubles, ordered by level, then variant, then tap.
void FpQuantiseKernels(FpKernelTable& t, const double* kernels) {
    const double* x = kernels;
    for (int32_t l = 0; l < t.levels; ++l) {
        for (int32_t v = 0; v < t.variants; ++v) {
            int16_t* k = FpKernelAt(t, l, v);
            double sum = 0;
            for (int32_t j = 0; j < t.taps; ++j, ++x) {
                const double scaled = *x * kMadeOne;
                k[j] = FpToTap(FpRoundHalfAway(scaled));
                sum += scaled;
            }
            // Rounding each tap alone can shift the sum: three taps of 1/3 scale to 170.67 and
            // round to 171 each, 513 in all, while the real sum is 512. The target is taken from
            // the unrounded values, so the kernel keeps its overall gain.
            FpFixKernelSum(k, t.taps, FpTruncate(sum + 0.5));
        }
    }
}

void FpQuantiseSecondTable(FpKernelTable& t, const double* second) {
    auto* out = static_cast<int16_t*>(t.second);
    // Two values belong to each kernel, so 3 levels of 4 variants take 24 doubles.
    const int64_t count = int64_t(t.levels) * t.variants * 2;
    for (int64_t i = 0; i < count; ++i) out[i] = FpToTap(FpRoundHalfAway(second[i] * kMadeOne));
}

// The scale comes from the table, not from kMadeFractionBits, because a loaded filter may use
// another number of bits. With 9 bits a tap of 128 becomes 128 / 512 = 0.25. When the table has no
// second part, the second array is left untouched.
void FpKernelsToDoubles(const FpKernelTable& t, double* kernels, double* second) {
    const double one = double(int64_t(1) << t.fractionBits);
    double* x = kernels;
    for (int32_t l = 0; l < t.levels; ++l)
        for (int32_t v = 0; v < t.variants; ++v) {
            const int16_t* k = FpKernelAt(t, l, v);
            for (int32_t j = 0; j < t.taps; ++j) *x++ = k[j] / one;
        }
    if (second && t.second) {
        const auto* pairs = static_cast<const int16_t*>(t.second);
        const int64_t count = int64_t(t.levels) * t.variants * 2;
        for (int64_t i = 0; i < count; ++i) second[i] = pairs[i] / one;
    }
}

// A null second array means a set without a second table. The set is handed back unlocked and
// unattached, so the caller owns it until FpAttachKernels stores its handle in a filter.
FpStatus FpBuildKernelSet(int32_t kind, int32_t levels, int32_t variants, int32_t taps, const double* kernels,
                          const double* second, Handle header, Handle& setHandle) {
    setHandle = 0;
    FpKernelSet* set;
    const FpStatus st = FpNewKernelSet(kind, levels, variants, taps, header, second != nullptr, set);
    if (st != FpOk) return st;
    FpKernelTable& t = *set->slot(kSlotKernels).table;
    FpQuantiseKernels(t, kernels);
    if (second) FpQuantiseSecondTable(t, second);
    setHandle = FpUnlockKernelSet(set);
    return FpOk;
}

FpStatus FpCreateFilterFromData(int32_t kind, int32_t levels, int32_t variants, int32_t taps, const double* kernels,
                                const double* second, Handle& filter) {
    filter = 0;
    FpThreadScope thread;
    if (!thread) return FpNoThreadContext;
    uint32_t textLength;
    Handle list = 0, header = 0;
    FpStatus st = FpNewAttributeList(kind, levels, variants, taps, textLength, list);
    if (st == FpOk) st = FpNewFilterHeader(header, textLength);
    if (st == FpOk) st = FpNewFilter(header, list, filter);
    // FpNewFilter takes over the header and list when it succeeds. Up to that point they are freed
    // one by one; afterwards FpFreeFilter frees them with the record.
    if (st != FpOk) {
        if (header) freeBuffer(header);
        FpFreeAttributeList(list);
        filter = 0;
        return st;
    }
    // Without kernels the result is a valid filter in the attributes-only state.
    if (kernels) {
        Handle set;
        st = FpBuildKernelSet(kind, levels, variants, taps, kernels, second, header, set);
        if (st == FpOk) st = FpAttachKernels(filter, set);
        if (st != FpOk) {
            FpFreeFilter(filter);
            filter = 0;
            return st;
        }
    }
    return FpOk;
}

// The caller must size the arrays from FpKernelInfo: 3 levels, 4 variants and 5 taps need 60
// doubles for the kernels and, with a second table, 24 for the pairs.
FpStatus FpGetFilterData(Handle filter, double* kernels, double* second) {
    FpThreadScope thread;
    if (!thread) return FpNoThreadContext;
    Handle setHandle = 0;
    if (FpFilterKernels(filter, setHandle) != FpHasKernels) return FpNoKernelTable;
    FpLockedKernelSet set(setHandle);
    const FpKernelTable* t = set ? set->slot(kSlotKernels).table : nullptr;
    if (!t || t->bytesPerSample != 2 || !t->samples) return FpNoKernelTable;
    FpKernelsToDoubles(*t, kernels, second);
    return FpOk;
}

FpStatus FpKernelInfo(Handle filter, FpKernelInfoRecord& info, Handle& kernelSet) {
    std::memset(&info, 0, sizeof info);
    kernelSet = 0;
    const FpStatus state = FpFilterParts(filter, nullptr, &info.list, &kernelSet);
    // A filter with attributes only leaves here with 108, its list handle filled in and the sizes
    // still zero.
    if (state != FpHasKernels) return state;
    // A list without a readable attribute 30000 counts as sharpening.
    if (FpGetLongById(info.list, 30000, info.kind) != FpOk) info.kind = FpKindSharpening;
    FpLockedKernelSet set(kernelSet);
    const FpKernelTable* t = set ? set->slot(kSlotKernels).table : nullptr;
    if (!t || t->bytesPerSample != 2 || !t->samples) return FpNoKernelTable;
    info.levels = t->levels;
    info.variants = t->variants;
    info.taps = t->taps;
    info.secondTable = t->secondTable && t->second ? 1 : 0;
    return FpOk;
}

// The caller fills the taps, unlocks the set and attaches it. Until it is attached the filter does
// not know the set, so FpFreeFilter would not release it and the caller must do so on failure.
FpStatus FpNewDerivedFilter(int32_t kind, int32_t levels, int32_t variants, int32_t taps, bool secondTable,
                            Handle& filter, FpKernelSet*& set) {
    filter = 0;
    set = nullptr;
    uint32_t textLength;
    Handle list = 0, header = 0;
    FpStatus st = FpNewAttributeList(kind, levels, variants, taps, textLength, list);
    if (st == FpOk) st = FpNewFilterHeader(header, textLength);
    if (st == FpOk) st = FpNewFilter(header, list, filter);
    if (st != FpOk) {
        if (header) freeBuffer(header);
        FpFreeAttributeList(list);
        filter = 0;
        return st;
    }
    st = FpNewKernelSet(kind, levels, variants, taps, header, secondTable, set);
    if (st != FpOk) {
        FpFreeFilter(filter);
        filter = 0;
        return st;
    }
    return FpOk;
}

} // namespace kestra
