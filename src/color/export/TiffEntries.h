#pragma once
// Entries of one value that both exporters add. The builder reads the value
// while the entry is added, so it may live on the stack.
#include "ExportTags.h"
#include "TiffBuilder.h"
#include "TiffTag.h"

#include <cstdint>

namespace NimbalCore {

inline void AddLongEntry(TiffBuilder& b, uint16_t tag, uint32_t value) {
    TiffEntry e{tag, TiffTypeLong, 1, &value};
    b.AddEntry(&e);
}

inline void AddShortEntry(TiffBuilder& b, uint16_t tag, uint16_t value) {
    const uint32_t word = value;
    TiffEntry e{tag, TiffTypeShort, 1, &word};
    b.AddEntry(&e);
}

// The horizontal and the vertical resolution, both the given dots per unit.
inline void AddResolutionEntries(TiffBuilder& b, int32_t resolution) {
    const float value = float(resolution);
    for (uint16_t tag : {uint16_t(TagXResolution), uint16_t(TagYResolution)}) {
        TiffEntry e{tag, TiffTypeFloat, 1, &value};
        b.AddEntry(&e);
    }
}

} // namespace NimbalCore
