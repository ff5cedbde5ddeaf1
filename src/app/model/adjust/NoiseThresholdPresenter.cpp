/*
 * Lets the user pick a noise reduction type and edit one strength that counts only for the moiré
 * type. InitDialog must run first, as it fills the row's range and the two parallel type lists
 * from the image. Later events change the type or row 0 and end in ApplyPreview, which calls
 * SendPreview here. While another type is selected, the row is disabled and set to 100, and aside_
 * holds the strength to bring back.
 */
#include "NoiseThresholdPresenter.h"

#include "StringIds.h"
#include "Image.h"
#include "LocalizedText.h"
#include "ProfileItem.h"

#include <algorithm>
#include <cstdlib>

namespace {
using P = NimbalCore::ImageProcessParam;
constexpr P::NoiseReductionMode kMoireType = P::NoiseMoire;
// The types this dialog offers, with their texts.
constexpr P::NoiseReductionMode kTypes[4] = {P::NoiseOff, P::NoiseBasic, P::NoiseAdvanced, P::NoiseMoire};
constexpr int kTypeTexts[4] = {IDS_NOISE_TYPE_NONE, IDS_NOISE_TYPE_BASIC, IDS_NOISE_TYPE_ADVANCED,
                               IDS_NOISE_TYPE_MOIRE};
} // namespace

NoiseThresholdPresenter::NoiseThresholdPresenter(AdjustmentTarget* target, EnableTarget& dialog,
                                                 NimbalCore::Image& image, const NimbalCore::ImageProcessParam& params)
    : RowsPresenter(target, dialog, PI_NOISE_REDUCTION_PREVIEW, 1), image_(image), params_(params) {
    rows[0].messageId = IDS_NOISE_THRESHOLD_RANGE;
}

void NoiseThresholdPresenter::ShowValue(int value) { rows[0].SetValue(value); }

void NoiseThresholdPresenter::InitDialog() {
    session.LoadPreview();
    int low = 0, high = 0;
    image_.GetNoiseStrengthRange(&low, &high);
    IntegerRow& row = rows[0];
    row.SetRange(low, high, (high - low) / 5);
    row.minimumLabel = std::to_string(low) + "%";
    row.maximumLabel = high == 0 ? std::string("100%") : std::to_string(high) + "%";
    const std::vector<P::NoiseReductionMode> offered = image_.GetNoiseReductionModes();
    // The list follows the order of kTypes, not the image's own order, and a type outside these
    // four is left out.
    for (int t = 0; t < 4; ++t) {
        if (std::find(offered.begin(), offered.end(), kTypes[t]) == offered.end()) continue;
        typeTexts.push_back(TranslateString(LoadTranslatedString(kTypeTexts[t])));
        typeValues.push_back(kTypes[t]);
    }
    const P::NoiseReductionMode stored = params_.noiseReductionMode;
    const auto at = std::find(typeValues.begin(), typeValues.end(), stored);
    // A stored type that is not offered falls back to the first entry. With no types at all the
    // selection is also 0, so the next line must test for the empty list before indexing.
    selection = at == typeValues.end() ? 0 : int(at - typeValues.begin());
    type = typeValues.empty() ? P::NoiseOff : typeValues[size_t(selection)];
    typeAtOpening_ = type;
    strengthAtOpening_ = aside_ = lastTyped_ = params_.noiseReductionStrength;
    ShowValue(type == kMoireType ? params_.noiseReductionStrength : 100);
    EnableByType();
}

// Only the moiré branch writes okEnabled, so OnTypeSelected sets it to true before calling here.
void NoiseThresholdPresenter::EnableByType() {
    const bool moire = type == kMoireType;
    rowEnabled[0] = moire;
    if (moire) {
        message.clear();
        okEnabled = !rows[0].invalid;
    } else {
        message = LoadTranslatedString(IDS_THRESHOLD_ONLY_WITH_MOIRE);
    }
}

void NoiseThresholdPresenter::OnTypeSelected(int index) {
    if (index < 0 || size_t(index) >= typeValues.size()) return;
    const P::NoiseReductionMode before = type;
    selection = index;
    type = typeValues[size_t(index)];
    okEnabled = true;
    EnableByType();
    if (before == kMoireType && type != kMoireType) {
        aside_ = Value();
        ShowValue(100);
    } else if (before != kMoireType && type == kMoireType) {
        // A row still marked invalid gets its last typed number back with the range message, and
        // OK stays disabled until that number is corrected.
        if (rows[0].invalid) {
            rows[0].text = std::to_string(lastTyped_);
            okEnabled = false;
            message = rows[0].RangeMessage();
        } else {
            ShowValue(aside_);
        }
    }
    ApplyPreview();
}

void NoiseThresholdPresenter::OnScroll(size_t row, int code, int thumb) {
    rows[row].invalid = false;
    message.clear();
    rows[row].Scroll(code, thumb);
}

void NoiseThresholdPresenter::OnSpin(size_t row, int position, int delta) {
    if (!rows.at(row).Spin(position, delta)) session.Beep();
    message.clear();
    okEnabled = true;
    ApplyPreview();
}

void NoiseThresholdPresenter::OnValueTextChange(size_t row) {
    IntegerRow& r = rows.at(row);
    // Remembered before the range check, so a rejected number can be shown again when the user
    // returns to the moiré type.
    lastTyped_ = std::atoi(r.text.c_str());
    if (!r.TakeTextValue()) {
        message = r.RangeMessage();
        okEnabled = false;
        session.Beep();
        selectRow = int(row);
        return;
    }
    message.clear();
    okEnabled = true;
    ApplyPreview();
}

// Opened at Basic with strength 30 and switched to Advanced, this sends 30, not the 100 given to
// the row.
void NoiseThresholdPresenter::SendPreview() {
    // A preview of a type without a threshold keeps the strength the image
    // had, unless the moiré type is or was in play.
    const int threshold = type == kMoireType || typeAtOpening_ == kMoireType ? Value() : strengthAtOpening_;
    const P::NoiseReductionMode t = type;
    session.Send([=](AdjustmentTarget& target) { target.SetNoiseReduction(t, threshold, 0, 0); });
}

void NoiseThresholdPresenter::OnOK() {
    session.SavePreview();
    // Changes type but not selection, so the result must be read from type, after OnOK has run.
    if (type == kMoireType && Value() == 0) type = P::NoiseOff;
}
