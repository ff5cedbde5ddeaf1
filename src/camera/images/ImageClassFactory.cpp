/*
 * Picks the image class for a file from its family, kind and version, and builds an object of it.
 * Choose only decides and Create only constructs, so a caller passes the class from one to the
 * other. A creator set through SetCreator replaces the built-in construction entirely, but has no
 * effect on Choose.
 */
#include "ImageClassFactory.h"

#include <new>

#include "JpegFileImage.h"
#include "ModelTable.h"
#include "RawImage.h"
#include "RawImageF2.h"
#include "RawImageV3.h"
#include "RgbFileImage.h"
#include "SdkImageBase.h"

namespace lumora::vq {

// The order of the tests decides: a camera JPEG gets JpegFileImage even in the oldest family, and
// an RGB TIFF of that family gets SdkImageBase, not RgbFileImage. On an error *out is left
// unwritten.
VqStatus ImageClassFactory::Choose(int32_t family, int32_t fileKind, uint32_t version, ImageClass* out) {
    if (family < kFamilyOldest || family > kFamilyRaw3) return VQ_ERR_BAD_FILE;
    if (fileKind == kFileCameraJpeg) {
        *out = ImageClass::JpegFileImage;
        return 0;
    }
    if (family == kFamilyOldest) {
        *out = ImageClass::SdkImageBase;
        return 0;
    }
    if (fileKind == kFileRgbTiff) {
        *out = ImageClass::RgbFileImage;
        return 0;
    }
    const uint32_t limit = family == kFamilyRaw2 ? kVersionLimitF2 : kVersionLimitRaw;
    if (version < limit) {
        *out = family == kFamilyRaw2 ? ImageClass::RawImageF2 : ImageClass::RawImage;
        return 0;
    }
    // Reached only at or above the family's limit; versions from there up to kVersionV3 have no
    // class and are refused.
    if (version < kVersionV3) return VQ_ERR_UNSUPPORTED_VERSION;
    *out = ImageClass::RawImageV3;
    return 0;
}

namespace {
// While null, Create uses its own switch.
ImageClassFactory::Creator gCreator = nullptr;
}

void ImageClassFactory::SetCreator(Creator creator) { gCreator = creator; }

// The caller owns the image built here. A null from the switch comes with a non-zero status.
SdkImageBase* ImageClassFactory::Create(ImageClass cls, const CameraRecord* record, DriverSettings* settings,
                                        VqStatus* status) {
    *status = 0;
    if (gCreator) return gCreator(cls, record, settings, status);
    SdkImageBase* image = nullptr;
    switch (cls) {
    case ImageClass::SdkImageBase: image = new (std::nothrow) SdkImageBase(record, settings); break;
    case ImageClass::RawImage: image = new (std::nothrow) RawImage(record, settings); break;
    case ImageClass::RawImageF2: image = new (std::nothrow) RawImageF2(record, settings); break;
    case ImageClass::RawImageV3: image = new (std::nothrow) RawImageV3(record, settings); break;
    case ImageClass::JpegFileImage: image = new (std::nothrow) JpegFileImage(record, settings); break;
    case ImageClass::RgbFileImage: image = new (std::nothrow) RgbFileImage(record, settings); break;
    default: *status = VQ_ERR_NOT_IMPLEMENTED; return nullptr;
    }
    // Only a failed allocation gets here with null, as an unknown class has already returned.
    if (!image) *status = VQ_ERR_FILE_NO_MEMORY;
    return image;
}

const char* ImageClassFactory::Name(ImageClass cls) {
    switch (cls) {
    case ImageClass::SdkImageBase: return "SdkImageBase";
    case ImageClass::RawImage: return "RawImage";
    case ImageClass::RawImageF2: return "RawImageF2";
    case ImageClass::RawImageV3: return "RawImageV3";
    case ImageClass::JpegFileImage: return "JpegFileImage";
    case ImageClass::RgbFileImage: return "RgbFileImage";
    }
    // Reached only by a value outside the listed classes, so the result is never null.
    return "?";
}

} // namespace lumora::vq
