#pragma once
// The numbers of the TIFF, TIFF/EP and Exif tags that more than one part of
// the program reads or writes. Each part names the tags for its own use
// from this table, so that a tag's number is written once.
#include <cstdint>

namespace lumora::tiff {

enum class Tag : uint16_t {
    NewSubfileType = 254,
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSample = 258,
    Compression = 259,
    PhotometricInterpretation = 262,
    ImageDescription = 270,
    Make = 271,
    Model = 272,
    StripOffsets = 273,
    Orientation = 274,
    SamplesPerPixel = 277,
    RowsPerStrip = 278,
    StripByteCounts = 279,
    XResolution = 282,
    YResolution = 283,
    PlanarConfiguration = 284,
    ResolutionUnit = 296,
    Software = 305,
    DateTime = 306,
    SubIfds = 330,
    JpegInterchangeFormat = 513,
    JpegInterchangeFormatLength = 514,
    PrivateIfd = 33424,
    Copyright = 33432,
    ExposureTime = 33434,
    FNumber = 33437,
    IptcNaa = 33723,
    ExifIfd = 34665,
    IccProfile = 34675,
    GpsIfd = 34853,
    DateTimeOriginal = 36867,
    DateTimeDigitized = 36868,
    ImageNumber = 37393,
    InteroperabilityIfd = 40965,
    ExposureIndex = 41493,
    // In the camera's private directory (and 1026 in Exif too).
    CameraSettings = 1009,
    FurtherSettings = 1026,
    ColorCodes = 3303,
};

// The number a directory entry stores for a tag.
constexpr uint16_t TagNumber(Tag tag) { return static_cast<uint16_t>(tag); }

} // namespace lumora::tiff
