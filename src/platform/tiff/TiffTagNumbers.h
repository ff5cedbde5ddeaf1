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
    Artist = 315,
    SubIfds = 330,
    JpegInterchangeFormat = 513,
    JpegInterchangeFormatLength = 514,
    YCbCrPositioning = 531,
    // A second model text; finished files and exports carry the camera's
    // serial number in it.
    Model2 = 33405,
    PrivateIfd = 33424,
    Copyright = 33432,
    ExposureTime = 33434,
    FNumber = 33437,
    IptcNaa = 33723,
    ExifIfd = 34665,
    IccProfile = 34675,
    ExposureProgram = 34850,
    GpsIfd = 34853,
    IsoSpeedRatings = 34855,
    ExifVersion = 36864,
    DateTimeOriginal = 36867,
    DateTimeDigitized = 36868,
    ComponentsConfiguration = 37121,
    ExposureBiasValue = 37380,
    MeteringMode = 37383,
    Flash = 37385,
    FocalLength = 37386,
    ImageNumber = 37393,
    FlashpixVersion = 40960,
    ColorSpace = 40961,
    RelatedSoundFile = 40964,
    InteroperabilityIfd = 40965,
    ExposureIndex = 41493,
    CfaPattern = 41730,
    // TIFF/EP numbers of tags that Exif numbers anew: raw files carry these,
    // and the Exif collector stores them under the Exif numbers above.
    TiffEpCfaPattern = 33422,
    TiffEpExposureIndex = 37397,
    TiffEpSensingMethod = 37399,
    // In the camera's private directory (and 1026 in Exif too).
    CameraSettings = 1009,
    FurtherSettings = 1026,
    BalanceTriple4 = 2124, // the camera's custom balance point
    ColorCodes = 3303,
};

// The number a directory entry stores for a tag.
constexpr uint16_t TagNumber(Tag tag) { return static_cast<uint16_t>(tag); }

} // namespace lumora::tiff
