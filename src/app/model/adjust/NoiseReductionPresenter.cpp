/*
 * Turns the image's noise settings into a type list and up to two rows, and sends the chosen
 * values as a preview. The radius is kept twice: percent is what gets sent, level is what the user
 * sees, and the image converts between them for the current type. So the type is set first, then
 * Configure rebuilds the rows, and ShowLevel fills in the level that Configure has blanked.
 * Handlers update these fields along with the rows, because SendPreview reads the fields.
 */
#include "NoiseReductionPresenter.h"

#include "StringIds.h"
#include "Image.h"
#include "LocalizedText.h"
#include "ProfileItem.h"

#include <algorithm>
#include <cstdlib>

namespace {

using P = NimbalCore::ImageProcessParam;

// Both Basic kinds share one text, so a search of the list by text cannot tell them apart.
int TypeTextId(P::NoiseReductionMode type) {
    switch (type) {
    case P::NoiseOff: return IDS_NOISE_TYPE_NONE;
    case P::NoiseBasic:
    case P::NoiseBasicRadius: return IDS_NOISE_TYPE_BASIC;
    case P::NoiseAdvanced: return IDS_NOISE_TYPE_ADVANCED;
    case P::NoiseMoire: return IDS_NOISE_TYPE_MOIRE;
    case P::NoiseAdvancedRadius: return IDS_NOISE_TYPE_ADVANCED_RADIUS;
    case P::NoiseMoireRadius: return IDS_NOISE_TYPE_MOIRE_RADIUS;
    default: return IDS_NOISE_TYPE_EXPERT;
    }
}

std::string Percent(int value) { return std::to_string(value) + "%"; }

// A preset list may be shorter than the index asked for; the missing entry counts as 0.
int Preset(const std::vector<int>& presets, size_t index) { return index < presets.size() ? presets[index] : 0; }

} // namespace

NoiseReductionPresenter::NoiseReductionPresenter(AdjustmentTarget* target, EnableTarget& dialog,
                                                 NimbalCore::Image& image, const NimbalCore::ImageProcessParam& params)
    : RowsPresenter(target, dialog, PI_NOISE_REDUCTION_RADIUS_PREVIEW, 2), image_(image), params_(params) {
    rows[kFirstRow].messageId = IDS_NOISE_RADIUS_RANGE;
    rows[kStrengthRow].messageId = IDS_NOISE_STRENGTH_RANGE;
}

// Maps the stored kinds without a radius to their radius forms, since the list is built from
// those. Off and Expert stay as they are, and an unknown value is shown as Advanced with radius.
P::NoiseReductionMode NoiseReductionPresenter::DisplayType(P::NoiseReductionMode stored) {
    switch (stored) {
    case P::NoiseBasic: return P::NoiseBasicRadius;
    case P::NoiseAdvanced: return P::NoiseAdvancedRadius;
    case P::NoiseMoire: return P::NoiseMoireRadius;
    case P::NoiseOff:
    case P::NoiseAdvancedRadius:
    case P::NoiseMoireRadius:
    case P::NoiseExpert:
    case P::NoiseBasicRadius: return stored;
    default: return P::NoiseAdvancedRadius;
    }
}

// Either the Advanced or the Moire radius type is enough; Basic with radius alone does not count.
bool NoiseReductionPresenter::OffersRadius(NimbalCore::Image& image) {
    const std::vector<P::NoiseReductionMode> types = image.GetNoiseReductionModes();
    return std::find(types.begin(), types.end(), P::NoiseAdvancedRadius) != types.end() ||
           std::find(types.begin(), types.end(), P::NoiseMoireRadius) != types.end();
}

void NoiseReductionPresenter::SelectType(P::NoiseReductionMode shown) {
    // By text, as the list is searched: Advanced of either kind is found.
    const std::string text = TranslateString(LoadTranslatedString(TypeTextId(shown)));
    const auto at = std::find(typeTexts.begin(), typeTexts.end(), text);
    selection = at == typeTexts.end() ? 0 : int(at - typeTexts.begin());
    // The type comes from the list entry, not from the argument, so it is one the image offers. A
    // text that is not found selects the first entry, and an empty list gives Off.
    type = typeValues.empty() ? P::NoiseOff : typeValues[size_t(selection)];
}

void NoiseReductionPresenter::InitDialog() {
    session.LoadPreview();
    const std::vector<P::NoiseReductionMode> offered = image_.GetNoiseReductionModes();
    // The list keeps this fixed order, whatever order the image reports. Texts and values are
    // added in pairs, since the selection indexes both.
    for (P::NoiseReductionMode t :
         {P::NoiseOff, P::NoiseBasicRadius, P::NoiseAdvancedRadius, P::NoiseMoireRadius, P::NoiseExpert}) {
        if (std::find(offered.begin(), offered.end(), t) == offered.end()) continue;
        typeTexts.push_back(TranslateString(LoadTranslatedString(TypeTextId(t))));
        typeValues.push_back(t);
    }
    const P::NoiseReductionMode stored = params_.noiseReductionMode;
    SelectType(DisplayType(stored));
    strength = params_.noiseReductionStrength;
    percent = params_.noiseReductionThreshold;
    expert = params_.basicNoiseReductionStrength;
    // Needs the type, strength and expert values set above, because it writes the strength rows
    // from them. The level has to wait until after it.
    Configure();
    if (HasRadius()) {
        level = image_.PercentToNoiseLevel(type, percent);
        // A setting stored without a radius may convert to level 0. It then starts from the second
        // preset instead; a stored Off or radius type keeps its own percent, even at level 0.
        if (stored != P::NoiseOff && stored != P::NoiseAdvancedRadius && stored != P::NoiseMoireRadius &&
            stored != P::NoiseBasicRadius && level == 0) {
            percent = Preset(image_.GetNoiseLevelPresets(), 1);
            level = image_.PercentToNoiseLevel(type, percent);
        }
        ShowLevel();
    }
}

void NoiseReductionPresenter::ShowLevel() {
    // Basic has just the levels 2, 4 and 6: lower ones become 2, higher ones 6, and 3 or 5 becomes
    // 4. The percent is left alone, so showing a setting does not alter it.
    if (type == P::NoiseBasicRadius) level = level < 2 ? 2 : level > 6 ? 6 : level == 3 || level == 5 ? 4 : level;
    IntegerRow& row = rows[kFirstRow];
    // The slider counts Basic's levels as 1, 2 and 3 while the text shows the level itself: level
    // 6 puts the slider at 3 beside the text "6".
    row.value = type == P::NoiseBasicRadius ? level / 2 : level;
    row.text = std::to_string(level);
}

// Starts by blanking both rows, so a row the type does not use keeps nothing from the previous
// type. In the radius case the first row gets its range but no value; the caller must follow with
// ShowLevel.
void NoiseReductionPresenter::Configure() {
    int low = 0, high = 0, strengthLow = 0, strengthHigh = 0;
    image_.GetNoiseLevelRange(type, &low, &high);
    image_.GetNoiseStrengthRange(&strengthLow, &strengthHigh);
    for (std::string& caption : captions) caption.clear();
    for (IntegerRow& row : rows) {
        row.SetRange(0, 0, 1);
        // SetRange has just written "0" into the labels, so they are cleared after it.
        row.minimumLabel.clear();
        row.maximumLabel.clear();
        row.text.clear();
    }
    tickLabels.clear();
    sliderShown[0] = sliderShown[1] = editShown[0] = editShown[1] = false;
    const auto strengthRow = [&](IntegerRow& row, int value) {
        // A page is a fifth of the range: 0 to 100 gives 20. The percent labels must follow, since
        // SetRange writes plain numbers.
        row.SetRange(strengthLow, strengthHigh, (strengthHigh - strengthLow) / 5);
        row.minimumLabel = Percent(strengthLow);
        row.maximumLabel = Percent(strengthHigh);
        row.SetValue(value);
    };
    IntegerRow& first = rows[kFirstRow];
    if (HasRadius()) {
        captions[0] = LoadTranslatedString(IDS_NOISE_RADIUS_CAPTION);
        if (type == P::NoiseBasicRadius)
            first.SetRange(low / 2, high / 2, 1);
        else
            first.SetRange(low, high, 1);
        first.minimumLabel = std::to_string(low);
        first.maximumLabel = std::to_string(high);
        tickFrequency[0] = 1;
        sliderShown[0] = true;
        editShown[0] = type != P::NoiseBasicRadius;
        captions[1] = LoadTranslatedString(IDS_NOISE_STRENGTH_CAPTION);
        strengthRow(rows[kStrengthRow], strength);
        tickFrequency[1] = 10;
        sliderShown[1] = editShown[1] = true;
        if (type == P::NoiseBasicRadius)
            tickLabels = {"4"};
        else
            for (int l = low + 1; l < high; ++l) tickLabels.push_back(std::to_string(l));
    } else if (type == P::NoiseExpert) {
        captions[0] = LoadTranslatedString(IDS_NOISE_EXPERT_CAPTION);
        strengthRow(first, expert);
        tickFrequency[0] = 10;
        sliderShown[0] = editShown[0] = true;
    }
    rowEnabled = {sliderShown[0], sliderShown[1]};
}

void NoiseReductionPresenter::ClearInvalid() {
    for (IntegerRow& row : rows) row.invalid = false;
    ClearRangeMessage();
}

// The one message line serves both rows, and the first row wins when both are out of range.
void NoiseReductionPresenter::RefreshMessage() {
    if (rows[kFirstRow].invalid)
        message = rows[kFirstRow].RangeMessage();
    else if (rows[kStrengthRow].invalid)
        message = rows[kStrengthRow].RangeMessage();
    else
        ClearRangeMessage();
}

// For a level the user picks: the percent follows it. The conversion uses the current type, so the
// type must be set before this.
void NoiseReductionPresenter::TakeLevel(int newLevel) {
    level = newLevel;
    percent = image_.NoiseLevelToPercent(type, level);
}

void NoiseReductionPresenter::OnTypeSelected(int index) {
    // An index of -1 or one past the list changes nothing.
    if (index < 0 || size_t(index) >= typeValues.size()) return;
    selection = index;
    type = typeValues[size_t(index)];
    Configure();
    ClearInvalid();
    if (HasRadius()) {
        // The percent carries over from the previous type and is converted afresh, since the same
        // percent may be another level here.
        level = image_.PercentToNoiseLevel(type, percent);
        ShowLevel();
    }
    ApplyPreview();
}

void NoiseReductionPresenter::OnScroll(size_t row, int code, int thumb) {
    rows[kStrengthRow].invalid = false;
    IntegerRow& r = rows.at(row);
    r.Scroll(code, thumb);
    if (row == kFirstRow) {
        if (type == P::NoiseExpert)
            expert = r.value;
        else {
            TakeLevel(type == P::NoiseBasicRadius ? r.value * 2 : r.value);
            // Scroll wrote the slider position as the text. For Basic, position 3 means level 6,
            // so the text has to be replaced.
            r.text = std::to_string(level);
        }
    } else {
        strength = r.value;
    }
}

void NoiseReductionPresenter::OnSpin(size_t row, int position, int delta) {
    IntegerRow& r = rows.at(row);
    // A step past the end beeps, but the held value is still stored and previewed.
    if (!r.Spin(position, delta)) session.Beep();
    if (row == kFirstRow && type != P::NoiseExpert) {
        TakeLevel(type == P::NoiseBasicRadius ? r.value * 2 : r.value);
        r.text = std::to_string(level);
    } else if (row == kFirstRow) {
        expert = r.value;
    } else {
        strength = r.value;
    }
    // The spin cleared this row's mark, yet the other row may still be out of range and need its
    // message.
    RefreshMessage();
    ApplyPreview();
}

bool NoiseReductionPresenter::OnValueTextUpdate(size_t row, const std::string& typed) {
    // Digits alone are accepted, with no minus. An empty text passes and reads as 0 when the
    // change is handled.
    if (!std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    rows.at(row).text = typed;
    rows[row].invalid = false;
    return true;
}

void NoiseReductionPresenter::OnValueTextChange(size_t row) {
    IntegerRow& r = rows.at(row);
    const int read = std::atoi(r.text.c_str());
    bool valid = false;
    if (row == kFirstRow && HasRadius()) {
        // Checked against the image's levels, not the row's range, which is halved for Basic: a
        // typed 6 is valid although the slider ends at 3. The levels 3 and 5 are refused there.
        int low = 0, high = 0;
        image_.GetNoiseLevelRange(type, &low, &high);
        valid = read >= low && read <= high && !(type == P::NoiseBasicRadius && (read == 3 || read == 5));
    } else {
        valid = read >= r.minimum && read <= r.maximum;
    }
    if (!valid) {
        r.invalid = true;
        message = r.RangeMessage();
        okEnabled = false;
        session.Beep();
        selectRow = int(row);
        // Leaves before anything is stored, so the fields keep the last valid values and no
        // preview goes out.
        return;
    }
    if (row == kStrengthRow)
        strength = r.value = read;
    else if (type == P::NoiseExpert)
        expert = r.value = read;
    else {
        TakeLevel(read);
        r.value = type == P::NoiseBasicRadius ? read / 2 : read;
    }
    RefreshMessage();
    ApplyPreview();
}

void NoiseReductionPresenter::OnValueTextFocus(size_t row) {
    // With both rows marked, the message changes to that of the row being entered.
    if (rows.at(row).invalid) message = rows[row].RangeMessage();
}

void NoiseReductionPresenter::OnPreset(int index) {
    const size_t i = size_t(std::clamp(index, 0, 2));
    if (type == P::NoiseExpert) {
        expert = Preset(image_.GetMoirePresets(), i);
        rows[kFirstRow].SetValue(expert);
    } else if (type == P::NoiseBasicRadius) {
        // Indexes 0, 1 and 2 give Basic's levels 2, 4 and 6, and the percent follows from the
        // level. The other radius types go the opposite way, from a preset percent to the level.
        TakeLevel(2 * (index + 1));
        strength = Preset(image_.GetNoiseStrengthPresets(), i);
    } else if (type == P::NoiseAdvancedRadius || type == P::NoiseMoireRadius) {
        percent = Preset(image_.GetNoiseLevelPresets(), i);
        level = image_.PercentToNoiseLevel(type, percent);
        strength = Preset(image_.GetNoiseStrengthPresets(), i);
    }
    // The rows are written after the fields, and with the level already fitted to the type.
    if (HasRadius()) {
        ShowLevel();
        rows[kStrengthRow].SetValue(strength);
    }
    ClearInvalid();
    ApplyPreview();
}

void NoiseReductionPresenter::OnAtCapture() {
    if (!image_.HasAtCaptureParams()) {
        // Without settings from capture, the fourth entry of each list stands in, one that
        // OnPreset does not reach. The type and the expert strength stay as they are.
        percent = Preset(image_.GetNoiseLevelPresets(), 3);
        level = image_.PercentToNoiseLevel(type, percent);
        strength = Preset(image_.GetNoiseStrengthPresets(), 3);
    } else {
        const NimbalCore::ImageProcessParam atCapture = image_.GetAtCaptureParams();
        const P::NoiseReductionMode stored = atCapture.noiseReductionMode;
        // At capture an older Basic shows as Advanced.
        SelectType(stored == P::NoiseBasic ? P::NoiseAdvancedRadius : DisplayType(stored));
        percent = atCapture.noiseReductionThreshold;
        strength = atCapture.noiseReductionStrength;
        expert = atCapture.basicNoiseReductionStrength;
        // Has to follow SelectType, because the conversion depends on the type.
        level = image_.PercentToNoiseLevel(type, percent);
        if (stored != P::NoiseAdvancedRadius && stored != P::NoiseMoireRadius && stored != P::NoiseBasicRadius &&
            level == 0) {
            percent = Preset(image_.GetNoiseLevelPresets(), 1);
            level = image_.PercentToNoiseLevel(type, percent);
        }
    }
    // Rebuilds the rows even when the type is unchanged, which also puts the new strength or
    // expert value on show. It blanks the first row's text, so ShowLevel comes after.
    Configure();
    if (HasRadius()) ShowLevel();
    ClearInvalid();
    ApplyPreview();
}

void NoiseReductionPresenter::SendPreview() {
    const P::NoiseReductionMode t = type;
    // The percent is sent, not the level, and both strengths go along whatever the type. The
    // copies let the call work without reading the presenter again.
    const int s = strength, p = percent, e = expert;
    session.Send([=](AdjustmentTarget& target) { target.SetNoiseReduction(t, s, p, e); });
}
