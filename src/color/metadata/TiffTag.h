/*
 * Gives the shared lumora tag and type numbers short names as plain 16-bit values, so they can be
 * compared with the fields of an entry and used as case labels. The numbers themselves come from
 * the lumora headers, which keeps a single source for them.
 */
#pragma once
// The TIFF tags and field types the builder and the Exif collector name.
#include <cstdint>

#include "TiffTagNumbers.h"
#include "TiffType.h"

namespace NimbalCore {

// Unscoped on purpose of use: its names convert to uint16_t without a cast, which the builder's
// comparisons and switch rely on.
enum TiffTag : uint16_t {
    TiffTagStripOffsets = lumora::tiff::TagNumber(lumora::tiff::Tag::StripOffsets),
    TiffTagDateTime = lumora::tiff::TagNumber(lumora::tiff::Tag::DateTime),
    TiffTagSubIFDs = lumora::tiff::TagNumber(lumora::tiff::Tag::SubIfds),
    TiffTagJPEGInterchangeFormat = lumora::tiff::TagNumber(lumora::tiff::Tag::JpegInterchangeFormat),
    TiffTagPrivateIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::PrivateIfd),
    TiffTagIPTC = lumora::tiff::TagNumber(lumora::tiff::Tag::IptcNaa),
    // The builder overwrites the value of this pointer and the GPS one during Build, once
    // directory offsets are known.
    TiffTagExifIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::ExifIfd),
    TiffTagGPSInfoIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::GpsIfd),
    // Together with DateTime, these two are the text tags AddEntry cuts to 20 bytes.
    TiffTagDateTimeOriginal = lumora::tiff::TagNumber(lumora::tiff::Tag::DateTimeOriginal),
    TiffTagDateTimeDigitized = lumora::tiff::TagNumber(lumora::tiff::Tag::DateTimeDigitized),
    TiffTagInteroperabilityIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::InteroperabilityIfd),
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
// The builder turns FLOAT and DOUBLE values into rationals when they are added.
constexpr uint16_t TiffTypeFloat = TypeNumber(TiffType::Float);
constexpr uint16_t TiffTypeDouble = TypeNumber(TiffType::Double);

} // namespace NimbalCore
