/*
 * Turns an image and its processing parameters into one State of texts, positions, enabled flags
 * and selections for a bar to show. Update starts from a fresh State and hands each section to its
 * own helper; none reads a section another has filled, and nothing carries over from the previous
 * call. The helpers ask the image what it can adjust and the parameters for the current values.
 * Sliders and lists that do not apply are marked disabled, and texts that do not apply stay empty.
 * The remaining functions need no image: they word slider positions in Update's format and turn
 * list rows into command ids, so the row order must agree between them.
 */
#include "ImageSettingsPresenter.h"

#include "StringIds.h"
#include "BalanceUIState.h"
#include "Image.h"
#include "ImageCommandIds.h"
#include "ImageContextMenu.h"
#include "LocalizedText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using NimbalCore::Image;
using NimbalCore::ImageProcessParam;

namespace {

// Some of these ids are the first of a run that is walked by adding to it: the balance and
// lighting texts through FourItems, the crop texts from kCropFreeform to kOtherCrop. The strings
// of a run must keep consecutive ids in list order.
enum SettingsText : int {
    kCropFreeform = 33119,
    kOtherCrop = 33127,
    kBalancePresetText = IDS_BALANCE_PRESET,
    kLightingDaylight = IDS_LIGHTING_DAYLIGHT,
    kNoiseNone = IDS_NOISE_TYPE_NONE,
    kNoiseBasic = IDS_NOISE_TYPE_BASIC,
    kNoiseAdvanced = IDS_NOISE_TYPE_ADVANCED,
    kNoiseAdvancedMoire = IDS_NOISE_TYPE_MOIRE,
    kNoiseAdvancedRadius = IDS_NOISE_TYPE_ADVANCED_RADIUS,
    kNoiseAdvancedRadiusMoire = IDS_NOISE_TYPE_MOIRE_RADIUS,
    kNoiseExpert = IDS_NOISE_TYPE_EXPERT,
    kKelvinSuffix = IDS_KELVIN_SUFFIX,
    kStrengthA = IDS_STRENGTH_LABEL,
    kThreshold = IDS_THRESHOLD_LABEL,
    kRadius = IDS_RADIUS_LABEL,
    kSharpenOff = IDS_SHARPEN_OFF,
    kStrengthB = IDS_EXPERT_STRENGTH_LABEL,
};

// The arguments go through C varargs, so their types must match the format exactly. Text beyond 63
// characters is cut off by snprintf, which suits the short numbers formatted here.
template <typename... Args> std::string Format(const char* format, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// "%3.1f" for exactly 0, else with its sign.
std::string SignedOneDecimal(float value) {
    return value == 0.0f ? Format("%3.1f", double(value)) : Format("%+3.1f", double(value));
}

// The number is padded to four places, so 950 gets a leading space and 5200 none. The suffix is
// translated and follows without a separator of its own.
std::string KelvinText(int kelvin) { return Format("%4d", kelvin) + LoadTranslatedString(kKelvinSuffix); }

// Loads the texts firstText to firstText + 3, so the four ids must be consecutive. The rows start
// enabled, and the caller then switches off those that do not apply.
std::vector<ImageSettingsPresenter::ListItem> FourItems(int firstText) {
    std::vector<ImageSettingsPresenter::ListItem> items;
    items.reserve(4);
    for (int i = 0; i < 4; ++i) items.push_back({LoadTranslatedString(firstText + i), true});
    return items;
}

template <typename T> bool Offers(const std::vector<T>& values, T value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Slider positions are tenths of a stop. When the image cannot be adjusted, minimum and maximum
// stay unset, which tells the slider to keep the range it has.
void UpdateExposure(Image& image, const ImageProcessParam& params, ImageSettingsPresenter::SliderState& s) {
    if (!image.CanAdjustExposure()) {
        s.valueText = ImageSettingsPresenter::LocalizeNumberText("0.0");
        s.position = 0;
        s.enabled = false;
        return;
    }
    float low = 0.0f, high = 0.0f;
    image.GetExposureCompensationRange(&low, &high);
    // A range of -5 to 5 gives positions -50 to 50 and, by integer division, a tick every 100 / 8
    // = 12 positions.
    s.minimum = int(low) * 10;
    s.maximum = int(high) * 10;
    s.tickFrequency = int(high - low) * 10 / 8;
    s.minimumText = ImageSettingsPresenter::LocalizeNumberText(SignedOneDecimal(low));
    s.maximumText = ImageSettingsPresenter::LocalizeNumberText(SignedOneDecimal(high));
    s.enabled = true;
    const float e = params.GetExposureCompensation();
    // Rounding rather than truncating matters because tenths are inexact in a float: 0.7 times ten
    // comes out just under 7 and would otherwise land on position 6.
    s.position = int(std::lround(double(e) * 10.0));
    s.valueText = ImageSettingsPresenter::LocalizeNumberText(SignedOneDecimal(e) + " EV");
}

// Slider positions are hundreds of kelvin. The old slider is needed just to detect a changed range
// with an unchanged position; then nudge is set one step up, or one step down at the top end: at
// position 75 with maximum 75 it is 74.
void UpdateWhitePoint(Image& image, const ImageProcessParam& params,
                      const ImageSettingsPresenter::WhitePointSlider& old, ImageSettingsPresenter::SliderState& s) {
    // Both answers are needed: the image may allow white-point changes in general and still refuse
    // them for the current balance type.
    if (!image.CanAdjustWhitePoint() || !image.CanAdjustWhitePointForBalanceType(params.balanceType)) {
        s.valueText.clear();
        s.position = 0;
        s.enabled = false;
        return;
    }
    // For a preset balance the kelvin range depends on the chosen lighting, so the kind is
    // replaced by the lighting's own preset before the range is asked for. The comparisons rely on
    // the order of the enumerators.
    ImageProcessParam::BalanceType kind = params.balanceType;
    if (kind >= ImageProcessParam::BalanceDaylight && kind < ImageProcessParam::BalanceCustom &&
        params.lighting >= ImageProcessParam::LightingDaylight && params.lighting <= ImageProcessParam::LightingFlash)
        kind = ImageProcessParam::PresetBalanceOf(params.lighting);
    uint16_t low = 0, standard = 0, high = 0;
    image.GetBalanceKelvinRange(kind, &low, &standard, &high);
    const int minimum = low / 100, maximum = high / 100;
    s.minimum = minimum;
    s.maximum = maximum;
    s.tickFrequency = 0;
    s.minimumText = KelvinText(low);
    s.maximumText = KelvinText(high);
    s.enabled = true;
    const int w = params.GetWhitePoint();
    // The position drops what is below a hundred while the text keeps it: 5250 K stands at
    // position 52 and still reads 5250.
    s.position = w / 100;
    // A slider whose range changed under it repaints only when it moves.
    if ((minimum != old.minimum || maximum != old.maximum) && old.position == s.position)
        s.nudge = s.position + 1 > maximum ? s.position - 1 : s.position + 1;
    s.valueText = KelvinText(w);
}

// Fills the four balance rows from the states the caller collected, normally through BalanceItems.
// The None case is tested before the null check, so it shows its disabled rows even without
// states.
void UpdateBalance(const ImageProcessParam& params, const ImageSettingsPresenter::BalanceItemState (*states)[4],
                   ImageSettingsPresenter::ListState& list) {
    if (params.balanceType == ImageProcessParam::BalanceNone) {
        list.items = FourItems(kBalancePresetText);
        list.selection = 0;
        list.enabled = false;
        return;
    }
    // Without states the list keeps its defaults: no rows, selection 0, disabled.
    if (!states) return;
    list.items = FourItems(kBalancePresetText);
    for (int i = 0; i < 4; ++i) {
        list.items[size_t(i)].enabled = (*states)[i].enabled;
        // If several rows are checked the last one wins; if none is, the selection stays at 0.
        if ((*states)[i].checked) list.selection = i;
    }
    list.enabled = true;
}

// Rows are enabled by what the image supports, while the selection follows the parameters. The two
// are independent, so the selected row can be a disabled one.
void UpdateLighting(Image& image, const ImageProcessParam& params, ImageSettingsPresenter::ListState& list) {
    list.items = FourItems(kLightingDaylight);
    if (params.lightingIndex == ImageProcessParam::TripleIndexOf(ImageProcessParam::LightingNone)) {
        list.selection = 0;
        list.enabled = false;
        return;
    }
    const std::vector<ImageProcessParam::Lighting> supported = image.GetSupportedIlluminants();
    // Must stay in the order of the texts that follow kLightingDaylight and of the commands
    // LightingCommand counts through, because the three are matched by row number.
    static constexpr ImageProcessParam::Lighting kItems[4] = {
        ImageProcessParam::LightingDaylight, ImageProcessParam::LightingTungsten,
        ImageProcessParam::LightingFluorescent, ImageProcessParam::LightingFlash};
    for (int i = 0; i < 4; ++i) list.items[size_t(i)].enabled = Offers(supported, kItems[i]);
    // An index past Flash has no row in this list, so row 0 is selected instead.
    list.selection = params.lightingIndex >= 0 &&
                             params.lightingIndex <= ImageProcessParam::TripleIndexOf(ImageProcessParam::LightingFlash)
                         ? params.lightingIndex
                         : 0;
    list.enabled = true;
}

// An empty look name leaves the list empty and disabled. Otherwise the rows keep the order of
// GetAvailableLooks, which LookCommand depends on when it adds the row number to the first command
// id.
void UpdateLook(Image& image, const ImageProcessParam& params, ImageSettingsPresenter::ListState& list) {
    if (params.lookName.empty()) {
        list.selection = 0;
        list.enabled = false;
        return;
    }
    const std::vector<std::string> looks = image.GetAvailableLooks();
    list.selection = 0;
    for (size_t i = 0; i < looks.size(); ++i) {
        list.items.push_back({TranslateString(looks[i]), true});
        // Compared by the untranslated name, since the parameters hold that one and the row shows
        // a translation. A look that is not in the list leaves row 0 selected, though the tooltip
        // still names it.
        if (looks[i] == params.lookName) list.selection = int(i);
    }
    list.enabled = true;
    list.tooltip = TranslateString(params.lookName);
}

// Chooses between four layouts: Expert shows row B alone as a strength, Off hides both rows, an
// image that offers a radius mode shows strength and radius, and otherwise row A is at most a
// threshold.
void UpdateNoise(Image& image, const ImageProcessParam& params, ImageSettingsPresenter::NoiseState& noise) {
    const ImageProcessParam::NoiseReductionMode type = params.noiseReductionMode;
    noise.typeName = ImageSettingsPresenter::NoiseTypeName(type);
    if (type == ImageProcessParam::NoiseExpert) {
        noise.rowBLabel = LoadTranslatedString(kStrengthB);
        noise.rowBValue = Format("%d%%", params.basicNoiseReductionStrength);
        noise.rowBShown = true;
        noise.rowAShown = false;
        return;
    }
    if (type == ImageProcessParam::NoiseOff) {
        noise.rowBLabel = LoadTranslatedString(kStrengthB);
        noise.rowAShown = noise.rowBShown = false;
        return;
    }
    const std::vector<ImageProcessParam::NoiseReductionMode> modes = image.GetNoiseReductionModes();
    // The test is on the modes the image offers, not on the current one, so plain Basic also gets
    // both rows when the image has some radius mode.
    if (Offers(modes, ImageProcessParam::NoiseAdvancedRadius) || Offers(modes, ImageProcessParam::NoiseMoireRadius) ||
        Offers(modes, ImageProcessParam::NoiseBasicRadius)) {
        noise.rowALabel = LoadTranslatedString(kStrengthA);
        noise.rowBLabel = LoadTranslatedString(kRadius);
        noise.rowAShown = noise.rowBShown = true;
        noise.rowBValue = Format("%d", image.PercentToNoiseLevel(type, params.noiseReductionThreshold));
        noise.rowAValue = Format("%d%%", params.noiseReductionStrength);
        return;
    }
    noise.rowALabel = LoadTranslatedString(kThreshold);
    // Outside the radius layout the value belongs to Moire alone; for the other types it is filled
    // in but hidden.
    noise.rowAShown = type == ImageProcessParam::NoiseMoire;
    noise.rowBShown = false;
    noise.rowBValue = "0";
    noise.rowAValue = Format("%d%%", params.noiseReductionStrength);
}

// Each group is written only if the image supports the adjustment; the other texts stay empty.
void UpdateTexts(Image& image, const ImageProcessParam& params, ImageSettingsPresenter::Texts& t) {
    if (image.CanSharpen()) {
        // A zero amount or a zero radius both count as no sharpening. The Off text then takes the
        // amount's place, and radius and threshold stay empty.
        if (params.sharpenAmount == 0 || params.sharpenRadius == 0) {
            t.sharpenAmount = LoadTranslatedString(kSharpenOff);
        } else {
            t.sharpenAmount = Format("%d", params.sharpenAmount);
            // The radius is stored in tenths, so 15 reads 1.5 before the user's decimal separator
            // is put in.
            t.sharpenRadius = ImageSettingsPresenter::LocalizeNumberText(Format("%3.1f", params.sharpenRadius * 0.1));
            t.sharpenThreshold = Format("%d", params.sharpenThreshold);
        }
    }
    // The bounds on lightingIndex guard the array access below, as the index may name no triple.
    if (image.CanAdjustColorBalance() && params.lightingIndex >= 0 &&
        params.lightingIndex < ImageProcessParam::kLightingTriples) {
        const uint16_t* triple = params.fineTuneBalance[params.lightingIndex];
        // The triples are stored unsigned but hold signed offsets: 65531 is read back as -5.
        t.red = Format("%d", int(int16_t(triple[0])));
        t.green = Format("%d", int(int16_t(triple[1])));
        t.blue = Format("%d", int(int16_t(triple[2])));
    }
    if (image.CanAdjustTone()) {
        // The order must match params.levels, where index 0 is the shadow, 1 the midtone and 2 the
        // highlight.
        std::string* out[3] = {&t.shadow, &t.midtone, &t.highlight};
        for (int i = 0; i < 3; ++i) {
            std::string text = Format("%.1f", double(ImageProcessParam::RoundLevel(params.levels[i])));
            // Removes the sign from a value that rounds to -0.0. It has to come before the
            // localizing, since strtod may not understand the user's separator.
            if (std::strtod(text.c_str(), nullptr) == 0.0) text = "0.0";
            *out[i] = ImageSettingsPresenter::LocalizeNumberText(text);
        }
    }
    if (image.CanOptimizeLens()) t.lens = Format("%d", params.lensOptimization);
}

} // namespace

ImageSettingsPresenter::State ImageSettingsPresenter::Update(Image& image, const ImageProcessParam& params,
                                                             const WhitePointSlider& slider,
                                                             const BalanceItemState (*balanceItems)[4]) {
    State state;
    UpdateExposure(image, params, state.exposure);
    UpdateWhitePoint(image, params, slider, state.whitePoint);
    UpdateBalance(params, balanceItems, state.balance);
    UpdateLighting(image, params, state.lighting);
    UpdateLook(image, params, state.look);
    UpdateNoise(image, params, state.noise);
    UpdateTexts(image, params, state.texts);
    return state;
}

// The array order Preset, Click, Custom, Auto is the one UpdateBalance shows and BalanceCommand
// maps to commands, so all three must change together.
void ImageSettingsPresenter::BalanceItems(const ImageProcessParam& params, BalanceItemState (&items)[4]) {
    GetPresetBalanceUIState(&params, items[0].enabled, items[0].checked);
    GetClickBalanceUIState(&params, items[1].enabled, items[1].checked);
    GetCustomBalanceUIState(&params, items[2].enabled, items[2].checked);
    GetAutoBalanceUIState(&params, items[3].enabled, items[3].checked);
}

// The inverse of the tenths scaling in UpdateExposure: 7 reads +0.7 EV and -13 reads -1.3 EV.
std::string ImageSettingsPresenter::ExposurePositionText(int position) {
    return LocalizeNumberText(SignedOneDecimal(position == 0 ? 0.0f : float(position * 0.1)) + " EV");
}

// A dragged position stands for whole hundreds: 52 reads 5200, even if the image's exact value was
// 5250.
std::string ImageSettingsPresenter::WhitePointPositionText(int position) { return KelvinText(position * 100); }

// Basic shares one text with its radius variant, unlike Advanced and Moire. An unlisted mode gives
// an empty name.
std::string ImageSettingsPresenter::NoiseTypeName(ImageProcessParam::NoiseReductionMode type) {
    switch (type) {
    case ImageProcessParam::NoiseOff: return LoadTranslatedString(kNoiseNone);
    case ImageProcessParam::NoiseBasic:
    case ImageProcessParam::NoiseBasicRadius: return LoadTranslatedString(kNoiseBasic);
    case ImageProcessParam::NoiseAdvanced: return LoadTranslatedString(kNoiseAdvanced);
    case ImageProcessParam::NoiseMoire: return LoadTranslatedString(kNoiseAdvancedMoire);
    case ImageProcessParam::NoiseAdvancedRadius: return LoadTranslatedString(kNoiseAdvancedRadius);
    case ImageProcessParam::NoiseMoireRadius: return LoadTranslatedString(kNoiseAdvancedRadiusMoire);
    case ImageProcessParam::NoiseExpert: return LoadTranslatedString(kNoiseExpert);
    default: return std::string();
    }
}

// Both ends are included, so 33119 to 33127 gives nine rows, with the last at index
// kOtherCropItem.
std::vector<std::string> ImageSettingsPresenter::CropItems() {
    std::vector<std::string> items;
    for (int id = kCropFreeform; id <= kOtherCrop; ++id) items.push_back(LoadTranslatedString(id));
    return items;
}

// Modes 1 to 8 are their own row numbers. Anything else, such as -1 or 9, falls back to row 0.
int ImageSettingsPresenter::CropSelection(int effectiveCropMode) {
    return effectiveCropMode >= 1 && effectiveCropMode <= kOtherCropItem ? effectiveCropMode : 0;
}

int ImageSettingsPresenter::BalanceCommand(int item) {
    static constexpr int kCommands[4] = {kCmdBalancePreset, kCmdBalanceClick, kCmdBalanceCustom, kCmdBalanceAuto};
    return item >= 0 && item < 4 ? kCommands[item] : 0;
}

// Relies on the four lighting command ids being consecutive: row 2 sends kCmdLightingDaylight + 2.
int ImageSettingsPresenter::LightingCommand(int item) {
    return item >= 0 && item < 4 ? kCmdLightingDaylight + item : 0;
}

// There is no upper bound here because the number of looks depends on the image; the row must come
// from a list UpdateLook filled.
int ImageSettingsPresenter::LookCommand(int item) { return item >= 0 ? kFirstLookCommand + item : 0; }

std::string ImageSettingsPresenter::LocalizeNumberText(const std::string& text) {
    // The separator is the user's; the sign and the unit stay where they
    // are.
    return ToLocaleDecimalPoint(text);
}
