#pragma once
// The predictors of the lossless process on unsigned 16-bit neighbours held in
// 32-bit integers: one definition for every scan decoder that reconstructs
// samples, so that they cannot drift apart.
#include "IntOps.h"

#include <cstdint>

namespace lumora {

template <int PRED> inline int32_t ljpegPredict(int32_t ra, int32_t rb, int32_t rc) {
    if constexpr (PRED == 0) return 0;
    if constexpr (PRED == 1) return ra;
    if constexpr (PRED == 2) return rb;
    if constexpr (PRED == 3) return rc;
    if constexpr (PRED == 4) return ra + rb - rc;
    if constexpr (PRED == 5) return ra + asr32(rb - rc, 1);
    if constexpr (PRED == 6) return rb + asr32(ra - rc, 1);
    if constexpr (PRED == 7) return (ra + rb) >> 1;
}

} // namespace lumora
