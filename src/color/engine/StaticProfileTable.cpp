/*
 * Builds the names of the shipped profile files from a small table of camera models and keeps the
 * description registered for each name. The load and check lists are built once, on first use,
 * from the same lighting names, and later calls return the same vector. Descriptions and the
 * display's own description share one mutex and are returned as copies, so a caller's string stays
 * valid after a later change or Clear.
 */
#include "StaticProfileTable.h"

#include "ImageProcessParam.h"

#include <map>
#include <mutex>

namespace NimbalCore {

namespace {

struct ModelFiles {
    const char* model;
    bool sourceNames; // "…DaylightSource.icm" rather than "…Daylight.icm"
    bool toneCurve;
};
// The second column puts "Source" into the lighting names; the third gives the model an as-shot
// tone curve file.
const ModelFiles kModels[] = {
    {"AukC", true, false},   {"Keelx", true, false},  {"Plover", true, false}, {"Drossel", true, false},
    {"Corvid", false, true}, {"Heronn", false, true}, {"Heronc", false, true},
};
// Indexed by the numeric Lighting value, so the order must follow the enum from LightingDaylight
// to LightingFlash.
const char* const kLightings[] = {"Daylight", "Tungsten", "Fluorescent", "Flash"};
const char* const kLooks[] = {"ZynProductLook.icm",      "ZynPortraitLook.icm",     "ZynProductLookRed.icm",
                              "ZynPortraitLookRed.icm",  "ZynWeddingLook.icm",      "ZynEventLook.icm",
                              "ZynProductGrayscale.icm", "ZynPortraitGrayscale.icm"};

// Four names for each of the seven models and a tone curve for three of them, 31 in all. The
// as-shot case is skipped where LightingFile would give an empty name.
std::vector<std::string> LightingFiles() {
    std::vector<std::string> files;
    for (const ModelFiles& m : kModels)
        for (const ImageProcessParam::Lighting l :
             {ImageProcessParam::LightingDaylight, ImageProcessParam::LightingTungsten,
              ImageProcessParam::LightingFluorescent, ImageProcessParam::LightingFlash,
              ImageProcessParam::LightingAsShot})
            if (l != ImageProcessParam::LightingAsShot || m.toneCurve)
                files.push_back(StaticProfileTable::LightingFile(m.model, l));
    return files;
}

// Guards both the map and gDisplay; the reference from Descriptions() is used only while it is
// held.
std::mutex gLock;
std::map<std::string, std::string>& Descriptions() {
    static std::map<std::string, std::string> descriptions;
    return descriptions;
}
std::string gDisplay;

} // namespace

std::string StaticProfileTable::LightingFile(const std::string& model, ImageProcessParam::Lighting lighting) {
    for (const ModelFiles& m : kModels) {
        if (model != m.model) continue;
        // AukC under tungsten gives "ZynAukCTungstenSource.icm", Corvid "ZynCorvidTungsten.icm".
        if (lighting >= ImageProcessParam::LightingDaylight && lighting <= ImageProcessParam::LightingFlash)
            return std::string("Zyn") + m.model + kLightings[static_cast<int>(lighting)] +
                   (m.sourceNames ? "Source" : "") + ".icm";
        if (lighting == ImageProcessParam::LightingAsShot && m.toneCurve)
            return std::string("Zyn") + m.model + "ToneCurve.icm";
    }
    // Reached for an unknown model, or as shot for a model without a tone curve.
    return std::string();
}

const std::vector<std::string>& StaticProfileTable::LoadOrder() {
    static const std::vector<std::string> order = [] {
        std::vector<std::string> files = LightingFiles();
        files.push_back(kERIMM);
        files.push_back(kLab);
        files.insert(files.end(), std::begin(kLooks), std::end(kLooks));
        files.push_back(kZynRGB);
        files.push_back(kSRGB);
        files.push_back(kProPhotoRGB);
        files.push_back(kProPhotoRGB);
        return files;
    }();
    return order;
}

// Leaves out kZynRGB, which LoadOrder has, and also names kProPhotoRGB twice: 44 entries, 43
// different files.
const std::vector<std::string>& StaticProfileTable::CheckOrder() {
    static const std::vector<std::string> order = [] {
        std::vector<std::string> files = LightingFiles();
        files.insert(files.end(), std::begin(kLooks), std::end(kLooks));
        files.push_back(kSRGB);
        files.push_back(kProPhotoRGB);
        files.push_back(kERIMM);
        files.push_back(kLab);
        files.push_back(kProPhotoRGB);
        return files;
    }();
    return order;
}

std::string StaticProfileTable::Description(const std::string& fileName) {
    std::lock_guard<std::mutex> guard(gLock);
    auto it = Descriptions().find(fileName);
    // A file never registered and one registered with an empty text look the same to the caller.
    return it == Descriptions().end() ? std::string() : it->second;
}

void StaticProfileTable::SetDescription(const std::string& fileName, const std::string& description) {
    std::lock_guard<std::mutex> guard(gLock);
    Descriptions()[fileName] = description;
}

std::string StaticProfileTable::DisplayDescription() {
    std::lock_guard<std::mutex> guard(gLock);
    return gDisplay;
}

void StaticProfileTable::SetDisplayDescription(const std::string& description) {
    std::lock_guard<std::mutex> guard(gLock);
    gDisplay = description;
}

void StaticProfileTable::Clear() {
    std::lock_guard<std::mutex> guard(gLock);
    Descriptions().clear();
    gDisplay.clear();
}

} // namespace NimbalCore
