#pragma once
// The marks of a slide's information strip and what each says when the
// mouse rests on it: which marks a slide shows for its image and settings,
// where each sits at a zoom, and its tooltip (translated, numbers filled
// in). The window draws the marks from this list and looks the tooltip up
// in it, so the picture and its text never disagree.
#include "IntPoint.h"
#include "ImageProcessParam.h"
#include "IntRect.h"

#include <string>
#include <vector>

class SlideGeometry;

// What the strip needs to know of one slide's image and settings.
struct SlideStripFacts {
    NimbalCore::ImageProcessParam::BalanceType balanceType = NimbalCore::ImageProcessParam::BalanceNone; // no mark
    // Daylight to flash draw a mark.
    NimbalCore::ImageProcessParam::Lighting lighting = NimbalCore::ImageProcessParam::LightingNone;
    bool whitePointAllowed = false; // the image takes a white point for the balance type
    int whitePointKelvin = 0;
    std::string lookName;
    NimbalCore::ImageProcessParam::NoiseReductionMode noiseType = NimbalCore::ImageProcessParam::NoiseOff;
    int noiseRadiusLevel = 0; // the radius percent as the image shows it as a level
    int noiseStrength = 0;    // the strength; the threshold of the moire type
    int expertStrength = 0;   // of the expert type
    int sharpenAmount = 0;
    int sharpenRadiusTenths = 0;
    int sharpenThreshold = 0;
    bool canAdjustExposure = false;
    double exposure = 0.0;
    int exposureTextWidth = 0; // the exposure text's width as drawn
    bool tagged = false;
    bool readOnly = false;
    bool hasSounds = false;
    int fileType = -1;    // 0 raw, 1 TIFF, 2 JPEG, 3 extended-range JPEG
    std::string fileInfo; // the image's file information text
};

struct StripMark {
    enum Picture : int {
        kPresetBalance,
        kCustomBalance,
        kAutoBalance,
        kClickBalance,
        kDaylight,
        kTungsten,
        kFluorescent,
        kFlash,
        kLook,
        kNoise,
        kSharpening,
        kTagged,
        kLocked,
        kSounds,
        kRawFile,
        kTiffFile,
        kJpegFile,
        kWideJpegFile,
        kExposureText, // no picture: the exposure compensation as text
        kPictureCount = kExposureText
    };
    Picture picture;
    IntRect rect;    // slide coordinates, right and bottom outside
    std::string tip; // translated
};

// The strip's marks in drawing order. The strip marks need the geometry of
// the placed slide for the file-type mark in the bottom-right corner.
std::vector<StripMark> SlideStripMarks(const SlideStripFacts& facts, int zoom, const SlideGeometry& geometry);
// The tooltip of the mark under a slide point; empty off every mark.
std::string StripTipAt(const std::vector<StripMark>& marks, IntPoint point);
