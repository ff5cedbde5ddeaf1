/*
 * Builds the list of marks for a slide's information strip, each with its picture, rectangle and
 * tooltip, and finds the tooltip under a point in that list. SlideStripMarks tests each fact for
 * whether it earns a mark and takes the positions from SlideGeometry; the helpers above it turn
 * the numbers into translated text. Texts are translated with their placeholders still in them and
 * filled in afterwards, so a translation can put the number where its language needs it. Nothing
 * is kept between calls, so the list has to be built again when the facts, the zoom or the slide's
 * placement change.
 */
#include "SlideStripMarks.h"

#include "LocalizedText.h"
#include "SlideGeometry.h"
#include "TextSubstitution.h"

#include <cstdio>

namespace {

using P = NimbalCore::ImageProcessParam;

// Replaces a single placeholder character; a text without it comes back unchanged. With '^' and
// "5500", "White Point = ^" becomes "White Point = 5500".
std::string ReplaceFirst(std::string text, char mark, const std::string& value) {
    const size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, 1, value);
    return text;
}

// The lighting value is used directly as the index into both tables, so their order must match the
// enum. There is no range check here: the caller lets only daylight to flash through.
std::string LightingTip(const SlideStripFacts& facts) {
    static const char* const kNames[] = {"Daylight", "Tungsten", "Fluorescent", "Flash"};
    static const char* const kWithWhitePoint[] = {
        "Daylight, White Point = ^\u00b0 K", "Tungsten, White Point = ^\u00b0 K",
        "Fluorescent, White Point = ^\u00b0 K", "Flash, White Point = ^\u00b0 K"};
    const auto at = static_cast<size_t>(facts.lighting);
    if (!facts.whitePointAllowed) return TranslateString(kNames[at]);
    return ReplaceFirst(TranslateString(kWithWhitePoint[at]), '^', std::to_string(facts.whitePointKelvin));
}

// Which fields count depends on the type: the radius types show level and strength, the expert
// type has a strength of its own, and the two plain types show no numbers. In the texts "%%"
// stands for a literal percent sign.
std::string NoiseTip(const SlideStripFacts& facts) {
    switch (facts.noiseType) {
    case P::NoiseBasic: return TranslateString("Basic Noise Reduction");
    case P::NoiseAdvanced: return TranslateString("Advanced Noise Reduction");
    // This type carries its threshold in noiseStrength.
    case P::NoiseMoire:
        return ReplaceFirst(TranslateString("Advanced with Moire Reduction: Threshold = ^"), '^',
                            std::to_string(facts.noiseStrength));
    case P::NoiseAdvancedRadius:
        return SubstituteNumbers(TranslateString("Advanced Noise Reduction: Radius = %d, Strength = %d%%"),
                                 {facts.noiseRadiusLevel, facts.noiseStrength});
    case P::NoiseMoireRadius:
        return SubstituteNumbers(TranslateString("Advanced with Moire Reduction: Radius = %d, Strength = %d%%"),
                                 {facts.noiseRadiusLevel, facts.noiseStrength});
    case P::NoiseExpert:
        return SubstituteNumbers(TranslateString("Expert Noise Reduction: Strength = %d%%"), {facts.expertStrength});
    case P::NoiseBasicRadius:
        return SubstituteNumbers(TranslateString("Basic Noise Reduction: Radius = %d, Strength = %d%%"),
                                 {facts.noiseRadiusLevel, facts.noiseStrength});
    default: return {};
    }
}

std::string SharpeningTip(const SlideStripFacts& facts) {
    char radius[32];
    // Tenths become one decimal: 15 gives "1.5".
    std::snprintf(radius, sizeof radius, "%3.1f", facts.sharpenRadiusTenths * 0.1);
    // The amount and threshold go in first: the radius text may hold the
    // user's separator but never a "^" or "#".
    std::string text = TranslateString("Sharpening: Amount = ^, Radius = %, Threshold = #");
    text = ReplaceFirst(text, '^', std::to_string(facts.sharpenAmount));
    text = ReplaceFirst(text, '#', std::to_string(facts.sharpenThreshold));
    // The bare "%" is a placeholder like the other two, not a printf format, so this text must not
    // go through SubstituteNumbers.
    return ReplaceFirst(text, '%', ToLocaleDecimalPoint(radius));
}

} // namespace

// The order of the tests is the order of the list, and so the drawing order. The geometry must
// already be placed, because the file-type mark's position depends on the slide's size.
std::vector<StripMark> SlideStripMarks(const SlideStripFacts& facts, int zoom, const SlideGeometry& geometry) {
    using G = SlideGeometry;
    std::vector<StripMark> marks;
    // Adds a mark of the standard size: at x = 20 its rectangle is (20, 3, 36, 18), with right and
    // bottom outside it.
    auto add = [&](G::Mark where, StripMark::Picture picture, std::string tip) {
        const int x = G::MarkX(where, zoom);
        // A mark the zoom has no place for is not drawn.
        if (x == 0) return;
        marks.push_back({picture, {x, G::kMarkY, x + G::kMarkWidth, G::kMarkY + G::kMarkHeight}, std::move(tip)});
    };
    // A range test on the enum: every balance type from daylight to click gets a mark, and those
    // that are not custom, auto or click share the preset picture and tip.
    if (facts.balanceType >= P::BalanceDaylight && facts.balanceType <= P::BalanceClick) {
        const P::BalanceType type = facts.balanceType;
        const StripMark::Picture picture = type == P::BalanceCustom  ? StripMark::kCustomBalance
                                           : type == P::BalanceAuto  ? StripMark::kAutoBalance
                                           : type == P::BalanceClick ? StripMark::kClickBalance
                                                                     : StripMark::kPresetBalance;
        static const char* const kTips[] = {"Preset Balance", "Custom Balance", "Auto Balance", "Click Balance"};
        const int tip = type == P::BalanceCustom ? 1 : type == P::BalanceAuto ? 2 : type == P::BalanceClick ? 3 : 0;
        add(G::kBalanceMark, picture, TranslateString(kTips[tip]));
    }
    // The picture is found by adding the lighting value to kDaylight, so the four lighting
    // pictures must stay together and in the enum's order.
    if (facts.lighting >= P::LightingDaylight && facts.lighting <= P::LightingFlash)
        add(G::kLightingMark, StripMark::Picture(StripMark::kDaylight + static_cast<int>(facts.lighting)),
            LightingTip(facts));
    // The look's name itself serves as the text to translate.
    if (!facts.lookName.empty()) add(G::kLookMark, StripMark::kLook, TranslateString(facts.lookName));
    if (facts.noiseType >= P::NoiseBasic && facts.noiseType <= P::NoiseBasicRadius)
        add(G::kNoiseMark, StripMark::kNoise, NoiseTip(facts));
    // Amount and radius must both be above zero; a threshold of 0 is still a valid setting and
    // appears in the tip.
    if (facts.sharpenAmount > 0 && facts.sharpenRadiusTenths > 0)
        add(G::kSharpeningMark, StripMark::kSharpening, SharpeningTip(facts));
    // Added without the helper because the rectangle is as wide as the drawn text and starts at y
    // = 2, one pixel above the pictures.
    if (facts.canAdjustExposure) {
        const int x = G::MarkX(G::kExposureText, zoom);
        marks.push_back({StripMark::kExposureText,
                         {x, 2, x + facts.exposureTextWidth, G::kMarkY + G::kMarkHeight},
                         TranslateString("Exposure Compensation")});
    }
    if (facts.tagged) add(G::kTaggedMark, StripMark::kTagged, TranslateString("Tagged"));
    if (facts.readOnly) add(G::kLockedMark, StripMark::kLocked, TranslateString("Locked"));
    if (facts.hasSounds) add(G::kSoundsMark, StripMark::kSounds, TranslateString("Has Sounds"));
    // The default of -1 gives no mark. The type is an offset from kRawFile, so 2 gives kJpegFile.
    // The tip is the file information as it came, without translation.
    if (facts.fileType >= 0 && facts.fileType <= 3) {
        const IntPoint at = geometry.FileTypeMarkPosition(zoom);
        marks.push_back({StripMark::Picture(StripMark::kRawFile + facts.fileType),
                         {at.x, at.y, at.x + G::kMarkWidth, at.y + G::kMarkHeight},
                         facts.fileInfo});
    }
    return marks;
}

// The first mark that contains the point wins. Right and bottom are outside, so a mark from x = 20
// to 36 answers at 35 but not at 36.
std::string StripTipAt(const std::vector<StripMark>& marks, IntPoint point) {
    for (const StripMark& mark : marks)
        if (point.x >= mark.rect.left && point.x < mark.rect.right && point.y >= mark.rect.top &&
            point.y < mark.rect.bottom)
            return mark.tip;
    return {};
}
