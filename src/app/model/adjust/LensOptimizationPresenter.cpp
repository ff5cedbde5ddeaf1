/*
 * Drives a single strength row and previews its value. The strengths at capture and of the
 * automatic settings share one path, TakeStrength.
 */
#include "LensOptimizationPresenter.h"

#include "ProfileItem.h"

LensOptimizationPresenter::LensOptimizationPresenter(AdjustmentTarget* target, EnableTarget& dialog, int strength,
                                                     int minimum, int maximum, std::optional<int> atCapture,
                                                     std::optional<int> automatic)
    : RowsPresenter(target, dialog, PI_LENS_OPTIMIZATION_PREVIEW, 1), strength_(strength), minimum_(minimum),
      maximum_(maximum), atCapture_(atCapture), automatic_(automatic) {}

void LensOptimizationPresenter::InitDialog() {
    session.LoadPreview();
    // A twentieth of the range serves as both tick and page: 0 to 100 gives 5.
    const int step = (maximum_ - minimum_) / 20;
    tickFrequency = step;
    rows[0].SetRange(minimum_, maximum_, step);
    rows[0].SetValue(strength_);
}

void LensOptimizationPresenter::OnScroll(int code, int thumb) {
    RowsPresenter::OnScroll(0, code, thumb);
    // The row's scroll has cleared its mark, so the message must go too.
    ClearRangeMessage();
}

void LensOptimizationPresenter::TakeStrength(const std::optional<int>& strength) {
    // An image without this setting leaves the row, the message and the preview untouched.
    if (!strength) return;
    rows[0].SetValue(*strength);
    rows[0].invalid = false;
    ClearRangeMessage();
    ApplyPreview();
}

void LensOptimizationPresenter::SendPreview() {
    const int strength = rows[0].value;
    session.Send([strength](AdjustmentTarget& target) { target.SetLensOptimization(strength); });
}
