#include "NoiseReductionPresenter.h"

#include "AdjustmentStrings.h"
#include "Image.h"
#include "LocalizedText.h"
#include "ProfileItem.h"

#include <algorithm>
#include <cstdlib>

namespace {

int TypeTextId(int type) {
    switch (type) {
    case 0: return IDS_NOISE_TYPE_NONE;
    case 1:
    case 7: return IDS_NOISE_TYPE_BASIC;
    case 2: return IDS_NOISE_TYPE_ADVANCED;
    case 3: return IDS_NOISE_TYPE_MOIRE;
    case 4: return IDS_NOISE_TYPE_ADVANCED_RADIUS;
    case 5: return IDS_NOISE_TYPE_MOIRE_RADIUS;
    default: return IDS_NOISE_TYPE_EXPERT;
    }
}

std::string Percent(int value) { return std::to_string(value) + "%"; }

int Preset(const std::vector<int>& presets, size_t index) { return index < presets.size() ? presets[index] : 0; }

} // namespace

NoiseReductionPresenter::NoiseReductionPresenter(AdjustmentTarget* target, EnableTarget& dialog,
                                                 NimbalCore::Image& image, const NimbalCore::ImageProcessParam& params)
    : RowsPresenter(target, dialog, PI_NOISE_REDUCTION_RADIUS_PREVIEW, 2), image_(image), params_(params) {
    rows[kFirstRow].messageId = IDS_NOISE_RADIUS_RANGE;
    rows[kStrengthRow].messageId = IDS_NOISE_STRENGTH_RANGE;
}

int NoiseReductionPresenter::DisplayType(int stored) {
    switch (stored) {
    case 1: return 7;
    case 2: return 4;
    case 3: return 5;
    case 0:
    case 4:
    case 5:
    case 6:
    case 7: return stored;
    default: return 4;
    }
}

bool NoiseReductionPresenter::OffersRadius(NimbalCore::Image& image) {
    const std::vector<int> types = image.GetNoiseReductionModes();
    return std::find(types.begin(), types.end(), 4) != types.end() ||
           std::find(types.begin(), types.end(), 5) != types.end();
}

void NoiseReductionPresenter::SelectType(int shown) {
    // By text, as the list is searched: Advanced of either kind is found.
    const std::string text = TranslateString(LoadTranslatedString(TypeTextId(shown)));
    const auto at = std::find(typeTexts.begin(), typeTexts.end(), text);
    selection = at == typeTexts.end() ? 0 : int(at - typeTexts.begin());
    type = typeValues.empty() ? 0 : typeValues[size_t(selection)];
}

void NoiseReductionPresenter::InitDialog() {
    session.LoadPreview();
    const std::vector<int> offered = image_.GetNoiseReductionModes();
    for (int t : {0, 7, 4, 5, 6}) {
        if (std::find(offered.begin(), offered.end(), t) == offered.end()) continue;
        typeTexts.push_back(TranslateString(LoadTranslatedString(TypeTextId(t))));
        typeValues.push_back(t);
    }
    const int stored = params_.noiseReductionMode;
    SelectType(DisplayType(stored));
    strength = params_.noiseReductionStrength;
    percent = params_.noiseReductionThreshold;
    expert = params_.basicNoiseReductionStrength;
    Configure();
    if (HasRadius()) {
        level = image_.PercentToNoiseLevel(type, percent);
        if (stored != 0 && stored != 4 && stored != 5 && stored != 7 && level == 0) {
            percent = Preset(image_.GetNoiseLevelPresets(), 1);
            level = image_.PercentToNoiseLevel(type, percent);
        }
        ShowLevel();
    }
}

void NoiseReductionPresenter::ShowLevel() {
    if (type == 7) level = level < 2 ? 2 : level > 6 ? 6 : level == 3 || level == 5 ? 4 : level;
    IntegerRow& row = rows[kFirstRow];
    row.value = type == 7 ? level / 2 : level;
    row.text = std::to_string(level);
}

void NoiseReductionPresenter::Configure() {
    int low = 0, high = 0, strengthLow = 0, strengthHigh = 0;
    image_.GetNoiseLevelRange(type, &low, &high);
    image_.GetNoiseStrengthRange(&strengthLow, &strengthHigh);
    for (std::string& caption : captions) caption.clear();
    for (IntegerRow& row : rows) {
        row.SetRange(0, 0, 1);
        row.minimumLabel.clear();
        row.maximumLabel.clear();
        row.text.clear();
    }
    tickLabels.clear();
    sliderShown[0] = sliderShown[1] = editShown[0] = editShown[1] = false;
    const auto strengthRow = [&](IntegerRow& row, int value) {
        row.SetRange(strengthLow, strengthHigh, (strengthHigh - strengthLow) / 5);
        row.minimumLabel = Percent(strengthLow);
        row.maximumLabel = Percent(strengthHigh);
        row.SetValue(value);
    };
    IntegerRow& first = rows[kFirstRow];
    if (HasRadius()) {
        captions[0] = LoadTranslatedString(IDS_NOISE_RADIUS_CAPTION);
        if (type == 7)
            first.SetRange(low / 2, high / 2, 1);
        else
            first.SetRange(low, high, 1);
        first.minimumLabel = std::to_string(low);
        first.maximumLabel = std::to_string(high);
        tickFrequency[0] = 1;
        sliderShown[0] = true;
        editShown[0] = type != 7;
        captions[1] = LoadTranslatedString(IDS_NOISE_STRENGTH_CAPTION);
        strengthRow(rows[kStrengthRow], strength);
        tickFrequency[1] = 10;
        sliderShown[1] = editShown[1] = true;
        if (type == 7)
            tickLabels = {"4"};
        else
            for (int l = low + 1; l < high; ++l) tickLabels.push_back(std::to_string(l));
    } else if (type == 6) {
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

void NoiseReductionPresenter::RefreshMessage() {
    if (rows[kFirstRow].invalid)
        message = rows[kFirstRow].RangeMessage();
    else if (rows[kStrengthRow].invalid)
        message = rows[kStrengthRow].RangeMessage();
    else
        ClearRangeMessage();
}

void NoiseReductionPresenter::TakeLevel(int newLevel) {
    level = newLevel;
    percent = image_.NoiseLevelToPercent(type, level);
}

void NoiseReductionPresenter::OnTypeSelected(int index) {
    if (index < 0 || size_t(index) >= typeValues.size()) return;
    selection = index;
    type = typeValues[size_t(index)];
    Configure();
    ClearInvalid();
    if (HasRadius()) {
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
        if (type == 6)
            expert = r.value;
        else {
            TakeLevel(type == 7 ? r.value * 2 : r.value);
            r.text = std::to_string(level);
        }
    } else {
        strength = r.value;
    }
}

void NoiseReductionPresenter::OnSpin(size_t row, int position, int delta) {
    IntegerRow& r = rows.at(row);
    if (!r.Spin(position, delta)) session.Beep();
    if (row == kFirstRow && type != 6) {
        TakeLevel(type == 7 ? r.value * 2 : r.value);
        r.text = std::to_string(level);
    } else if (row == kFirstRow) {
        expert = r.value;
    } else {
        strength = r.value;
    }
    RefreshMessage();
    ApplyPreview();
}

bool NoiseReductionPresenter::OnValueTextUpdate(size_t row, const std::string& typed) {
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
        int low = 0, high = 0;
        image_.GetNoiseLevelRange(type, &low, &high);
        valid = read >= low && read <= high && !(type == 7 && (read == 3 || read == 5));
    } else {
        valid = read >= r.minimum && read <= r.maximum;
    }
    if (!valid) {
        r.invalid = true;
        message = r.RangeMessage();
        okEnabled = false;
        session.Beep();
        selectRow = int(row);
        return;
    }
    if (row == kStrengthRow)
        strength = r.value = read;
    else if (type == 6)
        expert = r.value = read;
    else {
        TakeLevel(read);
        r.value = type == 7 ? read / 2 : read;
    }
    RefreshMessage();
    ApplyPreview();
}

void NoiseReductionPresenter::OnValueTextFocus(size_t row) {
    if (rows.at(row).invalid) message = rows[row].RangeMessage();
}

void NoiseReductionPresenter::OnPreset(int index) {
    const size_t i = size_t(std::clamp(index, 0, 2));
    if (type == 6) {
        expert = Preset(image_.GetMoirePresets(), i);
        rows[kFirstRow].SetValue(expert);
    } else if (type == 7) {
        TakeLevel(2 * (index + 1));
        strength = Preset(image_.GetNoiseStrengthPresets(), i);
    } else if (type == 4 || type == 5) {
        percent = Preset(image_.GetNoiseLevelPresets(), i);
        level = image_.PercentToNoiseLevel(type, percent);
        strength = Preset(image_.GetNoiseStrengthPresets(), i);
    }
    if (HasRadius()) {
        ShowLevel();
        rows[kStrengthRow].SetValue(strength);
    }
    ClearInvalid();
    ApplyPreview();
}

void NoiseReductionPresenter::OnAtCapture() {
    if (!image_.HasAtCaptureParams()) {
        percent = Preset(image_.GetNoiseLevelPresets(), 3);
        level = image_.PercentToNoiseLevel(type, percent);
        strength = Preset(image_.GetNoiseStrengthPresets(), 3);
    } else {
        const NimbalCore::ImageProcessParam atCapture = image_.GetAtCaptureParams();
        const int stored = atCapture.noiseReductionMode;
        // At capture an older Basic shows as Advanced.
        SelectType(stored == 1 ? 4 : DisplayType(stored));
        percent = atCapture.noiseReductionThreshold;
        strength = atCapture.noiseReductionStrength;
        expert = atCapture.basicNoiseReductionStrength;
        level = image_.PercentToNoiseLevel(type, percent);
        if (stored != 4 && stored != 5 && stored != 7 && level == 0) {
            percent = Preset(image_.GetNoiseLevelPresets(), 1);
            level = image_.PercentToNoiseLevel(type, percent);
        }
    }
    Configure();
    if (HasRadius()) ShowLevel();
    ClearInvalid();
    ApplyPreview();
}

void NoiseReductionPresenter::SendPreview() {
    const int t = type, s = strength, p = percent, e = expert;
    session.Send([=](AdjustmentTarget& target) { target.SetNoiseReduction(t, s, p, e); });
}
