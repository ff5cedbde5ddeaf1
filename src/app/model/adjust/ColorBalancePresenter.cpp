/*
 * Fills three balance rows from the triple of the image's lighting, and turns the rows back into a
 * triple that is sent to the document as a preview.
 */
#include "ColorBalancePresenter.h"

#include "ProfileItem.h"

ColorBalancePresenter::ColorBalancePresenter(AdjustmentTarget* target, EnableTarget& dialog,
                                             const NimbalCore::ImageProcessParam& params, int minimum, int maximum)
    : RowsPresenter(target, dialog, PI_COLOR_BALANCE_PREVIEW, 3), params_(params), minimum_(minimum),
      maximum_(maximum) {}

void ColorBalancePresenter::InitDialog() {
    session.LoadPreview();
    // Limits of -100 and 100 would give a step of 10.
    const int step = (maximum_ - minimum_) / 20;
    tickFrequency = step;
    const int lighting = params_.lightingIndex;
    // The index is checked before it reaches the array; an unknown lighting shows 0 in every row.
    const bool known = lighting >= 0 && lighting < NimbalCore::ImageProcessParam::kLightingTriples;
    for (size_t i = 0; i < 3; ++i) {
        rows[i].SetRange(minimum_, maximum_, step);
        // The cast restores the sign of a value stored as 16 bits: 65526 is shown as -10.
        rows[i].SetValue(known ? int(int16_t(params_.fineTuneBalance[lighting][i])) : 0);
    }
}

void ColorBalancePresenter::OnAtCapture() {
    for (IntegerRow& row : rows) {
        row.SetValue(0);
        row.invalid = false;
    }
    ClearRangeMessage();
    ApplyPreview();
}

std::array<int16_t, 3> ColorBalancePresenter::Triple() const {
    return {int16_t(rows[0].value), int16_t(rows[1].value), int16_t(rows[2].value)};
}

void ColorBalancePresenter::SendPreview() {
    const std::array<int16_t, 3> triple = Triple();
    session.Send([triple](AdjustmentTarget& target) { target.SetColorBalance(triple); });
}
