/*
 * Gives the exporters plain 16-bit names for TIFF directory entries. Nearly all the numbers come
 * from the shared table in TiffTagNumbers.h through TagNumber, evaluated at compile time, so a
 * number changed there changes here on the next build. Two private-directory numbers are written
 * out as literals instead.
 */
#pragma once
// The tags the exporters write by name, beside the builder's own.
#include <cstdint>

#include "TiffTagNumbers.h"

namespace NimbalCore {

// The fixed 16-bit type matches the tag field of a TIFF entry, and a constant above 65535 fails to
// compile rather than being cut short. The enum is unscoped, so its names land directly in
// NimbalCore and convert to integers without a cast; the prefixes keep them apart. TIFF wants a
// directory's entries in ascending tag order, which the order of this list doesn't provide.
enum ExportTag : uint16_t {
    TagNewSubfileType = lumora::tiff::TagNumber(lumora::tiff::Tag::NewSubfileType),
    TagImageWidth = lumora::tiff::TagNumber(lumora::tiff::Tag::ImageWidth),
    TagImageLength = lumora::tiff::TagNumber(lumora::tiff::Tag::ImageLength),
    // Holds one 16-bit value per sample: three samples need 6 bytes, more than an entry's 4-byte
    // value field, so the entry then stores an offset to them.
    TagBitsPerSample = lumora::tiff::TagNumber(lumora::tiff::Tag::BitsPerSample),
    TagCompression = lumora::tiff::TagNumber(lumora::tiff::Tag::Compression),
    TagPhotometric = lumora::tiff::TagNumber(lumora::tiff::Tag::PhotometricInterpretation),
    TagImageDescription = lumora::tiff::TagNumber(lumora::tiff::Tag::ImageDescription),
    TagMake = lumora::tiff::TagNumber(lumora::tiff::Tag::Make),
    TagModel = lumora::tiff::TagNumber(lumora::tiff::Tag::Model),
    // Offsets count from the start of the file, so a directory that grows ahead of the pixels
    // moves them.
    TagStripOffsets = lumora::tiff::TagNumber(lumora::tiff::Tag::StripOffsets),
    TagSamplesPerPixel = lumora::tiff::TagNumber(lumora::tiff::Tag::SamplesPerPixel),
    TagRowsPerStrip = lumora::tiff::TagNumber(lumora::tiff::Tag::RowsPerStrip),
    // Uncompressed, 100 by 50 pixels with three 16-bit samples give 100 * 3 * 2 * 50 = 30000
    // bytes.
    TagStripByteCounts = lumora::tiff::TagNumber(lumora::tiff::Tag::StripByteCounts),
    TagXResolution = lumora::tiff::TagNumber(lumora::tiff::Tag::XResolution),
    TagYResolution = lumora::tiff::TagNumber(lumora::tiff::Tag::YResolution),
    TagPlanarConfiguration = lumora::tiff::TagNumber(lumora::tiff::Tag::PlanarConfiguration),
    TagResolutionUnit = lumora::tiff::TagNumber(lumora::tiff::Tag::ResolutionUnit),
    TagSoftware = lumora::tiff::TagNumber(lumora::tiff::Tag::Software),
    TagDateTime = lumora::tiff::TagNumber(lumora::tiff::Tag::DateTime),
    TagFurtherSettingsData = lumora::tiff::TagNumber(
        lumora::tiff::Tag::FurtherSettings), // the camera's further settings data, from a raw file's private directory
    TagPrivateIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::PrivateIfd),
    TagCopyright = lumora::tiff::TagNumber(lumora::tiff::Tag::Copyright),
    TagIPTC = lumora::tiff::TagNumber(lumora::tiff::Tag::IptcNaa),
    // The value is the file offset of another directory, as with the GPS and interoperability tags
    // below.
    TagExifIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::ExifIfd),
    TagICCProfile = lumora::tiff::TagNumber(lumora::tiff::Tag::IccProfile),
    TagGPSInfoIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::GpsIfd),
    // From here to TagCFAPattern the tags belong in the Exif directory, not the main one.
    TagISOSpeedRatings = lumora::tiff::TagNumber(lumora::tiff::Tag::IsoSpeedRatings),
    TagExifVersion = lumora::tiff::TagNumber(lumora::tiff::Tag::ExifVersion),
    TagDateTimeOriginal = lumora::tiff::TagNumber(lumora::tiff::Tag::DateTimeOriginal),
    TagDateTimeDigitized = lumora::tiff::TagNumber(lumora::tiff::Tag::DateTimeDigitized),
    TagComponentsConfiguration = lumora::tiff::TagNumber(lumora::tiff::Tag::ComponentsConfiguration),
    TagFlashpixVersion = lumora::tiff::TagNumber(lumora::tiff::Tag::FlashpixVersion),
    TagColorSpace = lumora::tiff::TagNumber(lumora::tiff::Tag::ColorSpace),
    TagRelatedSoundFile = lumora::tiff::TagNumber(lumora::tiff::Tag::RelatedSoundFile),
    TagInteroperabilityIFD = lumora::tiff::TagNumber(lumora::tiff::Tag::InteroperabilityIfd),
    TagExposureIndex = lumora::tiff::TagNumber(lumora::tiff::Tag::ExposureIndex),
    TagCFAPattern = lumora::tiff::TagNumber(lumora::tiff::Tag::CfaPattern),
    // The private directory's own tags.
    PrivTagDirectoryVersion = 0,
    PrivTagCameraSettingsText = lumora::tiff::TagNumber(lumora::tiff::Tag::CameraSettings),
    // A literal with no entry in the shared table behind it, so it must be kept distinct from the
    // other private tags by hand.
    PrivTagExportMarker = 3302,
    PrivTagOutputColorSpace = lumora::tiff::TagNumber(lumora::tiff::Tag::ColorCodes),
};

} // namespace NimbalCore
