#pragma once
// The TIFF tags and field types the builder and the Exif collector name.
#include <cstdint>

#include "TiffType.h"

namespace NimbalCore {

enum TiffTag : uint16_t {
    TiffTagStripOffsets = 273,
    TiffTagDateTime = 306,
    TiffTagSubIFDs = 330,
    TiffTagJPEGInterchangeFormat = 513,
    TiffTagPrivateIFD = 33424,
    TiffTagIPTC = 33723,
    TiffTagExifIFD = 34665,
    TiffTagGPSInfoIFD = 34853,
    TiffTagDateTimeOriginal = 36867,
    TiffTagDateTimeDigitized = 36868,
    TiffTagInteroperabilityIFD = 40965,
};

// The field types by the numbers entries store them as.
using lumora::tiff::TiffType;
using lumora::tiff::TypeNumber;
constexpr uint16_t TiffTypeByte = TypeNumber(TiffType::Byte);
constexpr uint16_t TiffTypeAscii = TypeNumber(TiffType::Ascii);
constexpr uint16_t TiffTypeShort = TypeNumber(TiffType::Short);
constexpr uint16_t TiffTypeLong = TypeNumber(TiffType::Long);
constexpr uint16_t TiffTypeRational = TypeNumber(TiffType::Rational);
constexpr uint16_t TiffTypeSByte = TypeNumber(TiffType::SByte);
constexpr uint16_t TiffTypeUndefined = TypeNumber(TiffType::Undefined);
constexpr uint16_t TiffTypeSShort = TypeNumber(TiffType::SShort);
constexpr uint16_t TiffTypeSLong = TypeNumber(TiffType::SLong);
constexpr uint16_t TiffTypeSRational = TypeNumber(TiffType::SRational);
constexpr uint16_t TiffTypeFloat = TypeNumber(TiffType::Float);
constexpr uint16_t TiffTypeDouble = TypeNumber(TiffType::Double);

} // namespace NimbalCore
