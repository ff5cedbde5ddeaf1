/*
 * Passes a type on to lumora's size lookup, with FLOAT answered as RATIONAL.
 */
#include "TiffTypeSize.h"

#include "TiffType.h"

namespace NimbalCore {

uint32_t TiffTypeSize(uint16_t type) {
    using lumora::tiff::TiffType;
    if (type == TiffType::Float) return lumora::tiff::TypeSize(TiffType::Rational);
    return lumora::tiff::TypeSize(type);
}

} // namespace NimbalCore
