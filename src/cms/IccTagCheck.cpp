#include "IccTagCheck.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace orvexcms {

using lumora::ByteOrder;
using lumora::ByteView;

namespace {

// The most channels a table or a named colour may have, as the library takes
// them.
constexpr uint32_t kMaxChannels = 15;
// A localized text: base, record count, record size; each record is
// language, country, length and offset.
constexpr uint64_t kTextHeader = 16;
constexpr uint64_t kTextRecord = 12;
// The 3x3 matrix in front of an 8- or 16-bit table.
constexpr uint64_t kLut8Header = 48;
constexpr uint64_t kLut16Header = 52;
constexpr uint64_t kLut8Entries = 256;
// The grid points of a table in the newer tables: one byte per input, 16
// inputs, then the precision and three padding bytes.
constexpr uint64_t kGridBytes = 16;
constexpr uint64_t kClutHeader = 20;
constexpr uint64_t kMatrixBytes = 12 * 4;
// A named colour: 32-byte root name, three PCS words, device words.
constexpr uint64_t kNamedColorHeader = 84;
constexpr uint64_t kNamedColorRoot = 32 + 3 * 2;
// The element table of a multi-process element: input and output channel
// counts and element count, then an offset and a size per element.
constexpr uint64_t kElementsHeader = 16;

uint32_t get32(ByteView v, uint64_t at, bool& ok) {
    uint32_t x = 0;
    if (!v.u32(at, ByteOrder::Big, x)) ok = false;
    return x;
}
uint16_t get16(ByteView v, uint64_t at, bool& ok) {
    uint16_t x = 0;
    if (!v.u16(at, ByteOrder::Big, x)) ok = false;
    return x;
}
uint8_t get8(ByteView v, uint64_t at, bool& ok) {
    uint8_t x = 0;
    if (!v.u8(at, x)) ok = false;
    return x;
}

// The product of the grid points of `inputs` dimensions times `outputs`,
// or nothing once it passes `bound` (no product of more than the tag holds
// can fit in it, and stopping there keeps the product from wrapping).
std::optional<uint64_t> tableEntries(const uint8_t* grid, uint32_t inputs, uint32_t outputs, uint64_t bound) {
    uint64_t n = outputs;
    for (uint32_t i = 0; i < inputs; ++i) {
        n *= grid[i];
        if (n > bound) return std::nullopt;
    }
    return n;
}

// A localized text at the start of v; its end is where its header or its
// furthest string ends.
bool textFits(ByteView v, uint64_t& end) {
    bool ok = true;
    const uint32_t count = get32(v, 8, ok);
    if (!ok || !v.containsArray(kTextHeader, count, kTextRecord)) return false;
    end = kTextHeader + uint64_t(count) * kTextRecord;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = kTextHeader + uint64_t(i) * kTextRecord;
        const uint32_t length = get32(v, at + 4, ok);
        const uint32_t offset = get32(v, at + 8, ok);
        if (!ok || !v.contains(offset, length)) return false;
        end = std::max(end, uint64_t(offset) + length);
    }
    return true;
}

// One curve at the start of v; end is where it ends.
bool curveFits(ByteView v, uint64_t& end) {
    bool ok = true;
    const uint32_t type = get32(v, 0, ok);
    if (!ok) return false;
    if (type == iccSignature("curv")) {
        const uint32_t count = get32(v, 8, ok);
        if (!ok || !v.containsArray(12, count, 2)) return false;
        end = 12 + uint64_t(count) * 2;
        return true;
    }
    if (type == iccSignature("para")) {
        static constexpr uint64_t kParameters[] = {1, 3, 4, 5, 7};
        const uint16_t function = get16(v, 8, ok);
        if (!ok || function >= std::size(kParameters)) return false;
        end = 12 + kParameters[function] * 4;
        return v.contains(0, end);
    }
    return false;
}

// `count` curves one after the other from `offset`, each on a four-byte
// boundary.
bool curvesFit(ByteView tag, uint32_t offset, uint32_t count) {
    uint64_t at = offset;
    for (uint32_t i = 0; i < count; ++i) {
        const auto rest = tag.sub(at, tag.size() - std::min<uint64_t>(at, tag.size()));
        uint64_t end = 0;
        if (!rest || !curveFits(*rest, end)) return false;
        at = (at + end + 3) & ~uint64_t(3);
    }
    return true;
}

bool channelsFit(uint32_t inputs, uint32_t outputs) {
    return inputs >= 1 && inputs <= kMaxChannels && outputs >= 1 && outputs <= kMaxChannels;
}

// The 8- and 16-bit tables: matrix, input curves, grid, output curves.
bool lutFits(ByteView tag, bool sixteen) {
    bool ok = true;
    const uint32_t inputs = get8(tag, 8, ok), outputs = get8(tag, 9, ok);
    uint8_t grid[kMaxChannels];
    std::fill(std::begin(grid), std::end(grid), get8(tag, 10, ok));
    if (!ok || !channelsFit(inputs, outputs)) return false;
    uint64_t inEntries = kLut8Entries, outEntries = kLut8Entries;
    if (sixteen) {
        inEntries = get16(tag, 48, ok);
        outEntries = get16(tag, 50, ok);
        if (!ok) return false;
    }
    const uint64_t header = sixteen ? kLut16Header : kLut8Header;
    const uint64_t sampleBytes = sixteen ? 2 : 1;
    const auto entries = tableEntries(grid, inputs, outputs, tag.size());
    if (!entries) return false;
    const uint64_t samples = inEntries * inputs + *entries + outEntries * outputs;
    return tag.containsArray(header, samples, sampleBytes);
}

// A grid table of the newer tables at `offset`.
bool clutFits(ByteView tag, uint32_t offset, uint32_t inputs, uint32_t outputs) {
    bool ok = true;
    uint8_t grid[kGridBytes];
    if (!tag.copy(offset, grid, sizeof grid)) return false;
    const uint8_t precision = get8(tag, uint64_t(offset) + kGridBytes, ok);
    if (!ok || (precision != 1 && precision != 2)) return false;
    const auto entries = tableEntries(grid, inputs, outputs, tag.size());
    return entries && tag.containsArray(uint64_t(offset) + kClutHeader, *entries, precision);
}

// The newer tables: curves, matrix and grid, each where its offset says.
// From device to connection space the curves run A, grid, M, matrix, B; the
// other way B, matrix, M, grid, A.
bool lutABFits(ByteView tag, bool toConnection) {
    bool ok = true;
    const uint32_t inputs = get8(tag, 8, ok), outputs = get8(tag, 9, ok);
    const uint32_t bCurves = get32(tag, 12, ok), matrix = get32(tag, 16, ok), mCurves = get32(tag, 20, ok),
                   clut = get32(tag, 24, ok), aCurves = get32(tag, 28, ok);
    if (!ok || !channelsFit(inputs, outputs)) return false;
    const uint32_t aCount = toConnection ? inputs : outputs;
    const uint32_t bmCount = toConnection ? outputs : inputs;
    if (aCurves && !curvesFit(tag, aCurves, aCount)) return false;
    if (bCurves && !curvesFit(tag, bCurves, bmCount)) return false;
    if (mCurves && !curvesFit(tag, mCurves, bmCount)) return false;
    if (matrix && !tag.contains(matrix, kMatrixBytes)) return false;
    return !clut || clutFits(tag, clut, inputs, outputs);
}

// One segmented curve of a curve set: its segments and their samples.
bool segmentedCurveFits(ByteView v, uint64_t& end) {
    bool ok = true;
    if (get32(v, 0, ok) != iccSignature("curf") || !ok) return false;
    const uint16_t segments = get16(v, 8, ok);
    if (!ok || segments == 0 || !v.containsArray(12, segments - 1u, 4)) return false;
    uint64_t at = 12 + uint64_t(segments - 1u) * 4;
    for (uint16_t i = 0; i < segments; ++i) {
        const uint32_t type = get32(v, at, ok);
        if (!ok) return false;
        if (type == iccSignature("parf")) {
            static constexpr uint64_t kParameters[] = {4, 5, 5};
            const uint16_t function = get16(v, at + 8, ok);
            if (!ok || function >= std::size(kParameters)) return false;
            at += 12 + kParameters[function] * 4;
        } else if (type == iccSignature("samf")) {
            const uint32_t count = get32(v, at + 8, ok);
            if (!ok || !v.containsArray(at + 12, count, 4)) return false;
            at += 12 + uint64_t(count) * 4;
        } else {
            return false;
        }
        if (!v.contains(0, at)) return false;
    }
    end = at;
    return true;
}

// One element of a multi-process element tag, in its own bytes.
bool elementFits(ByteView e) {
    bool ok = true;
    const uint32_t type = get32(e, 0, ok);
    const uint32_t inputs = get16(e, 8, ok), outputs = get16(e, 10, ok);
    if (!ok || !channelsFit(inputs, outputs)) return false;
    if (type == iccSignature("cvst")) {
        // Offsets and sizes of the curves follow the header.
        if (!e.containsArray(12, inputs, 8)) return false;
        for (uint32_t i = 0; i < inputs; ++i) {
            const uint32_t offset = get32(e, 12 + uint64_t(i) * 8, ok), size = get32(e, 16 + uint64_t(i) * 8, ok);
            const auto curve = e.sub(offset, size);
            uint64_t end = 0;
            if (!ok || !curve || !segmentedCurveFits(*curve, end)) return false;
        }
        return true;
    }
    if (type == iccSignature("matf")) return e.containsArray(12, uint64_t(inputs) * outputs + outputs, 4);
    if (type == iccSignature("clut")) {
        uint8_t grid[kGridBytes];
        if (!e.copy(12, grid, sizeof grid)) return false;
        const auto entries = tableEntries(grid, inputs, outputs, e.size());
        return entries && e.containsArray(12 + kGridBytes, *entries, 4);
    }
    return true;
}

bool elementsFit(ByteView tag) {
    bool ok = true;
    const uint32_t inputs = get16(tag, 8, ok), outputs = get16(tag, 10, ok), count = get32(tag, 12, ok);
    if (!ok || !channelsFit(inputs, outputs) || !tag.containsArray(kElementsHeader, count, 8)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = kElementsHeader + uint64_t(i) * 8;
        const auto element = tag.sub(get32(tag, at, ok), get32(tag, at + 4, ok));
        if (!ok || !element || !elementFits(*element)) return false;
    }
    return true;
}

bool namedColorsFit(ByteView tag) {
    bool ok = true;
    const uint32_t count = get32(tag, 12, ok), deviceWords = get32(tag, 16, ok);
    if (!ok || deviceWords > kMaxChannels) return false;
    return tag.containsArray(kNamedColorHeader, count, kNamedColorRoot + uint64_t(deviceWords) * 2);
}

} // namespace

bool IccTagCheck::countsFit(ByteView tag) {
    bool ok = true;
    const uint32_t type = get32(tag, 0, ok);
    // Without a type the library reads nothing of the tag.
    if (!ok) return true;
    uint64_t end = 0;
    switch (type) {
    case iccSignature("mluc"): return textFits(tag, end);
    case iccSignature("curv"):
    case iccSignature("para"): return curveFits(tag, end);
    case iccSignature("mft1"): return lutFits(tag, false);
    case iccSignature("mft2"): return lutFits(tag, true);
    case iccSignature("mAB "): return lutABFits(tag, true);
    case iccSignature("mBA "): return lutABFits(tag, false);
    case iccSignature("mpet"): return elementsFit(tag);
    case iccSignature("ncl2"): return namedColorsFit(tag);
    default: return true;
    }
}

} // namespace orvexcms
