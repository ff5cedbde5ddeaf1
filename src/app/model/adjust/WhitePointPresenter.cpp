/*
 * Drives a slider whose position counts hundreds of kelvin. InitDialog derives the range, ticks
 * and labels from the constructor's values, scrolling updates only the label, and a preview
 * follows on release. OnOK settles the position that Kelvin() then reports.
 */
#include "WhitePointPresenter.h"

#include "StringIds.h"
#include "LocalizedText.h"
#include "ProfileItem.h"

#include <algorithm>
#include <cstdio>

WhitePointPresenter::WhitePointPresenter(AdjustmentTarget* target, EnableTarget& dialog, unsigned whitePoint,
                                         unsigned lowest, unsigned highest, unsigned standard, bool mixedValues)
    : session(target, dialog, PI_WHITE_POINT_PREVIEW), whitePoint_(whitePoint), lowest_(lowest), highest_(highest),
      standard_(standard), mixedValues_(mixedValues) {}

std::string WhitePointPresenter::KelvinText(int kelvin) {
    char text[32];
    std::snprintf(text, sizeof text, "%4d", kelvin);
    return text + LoadTranslatedString(IDS_KELVIN_SUFFIX);
}

void WhitePointPresenter::InitDialog() {
    session.LoadPreview();
    sliderMinimum = int(lowest_ / 100);
    sliderMaximum = int(highest_ / 100);
    ticks.clear();
    // Starts at the first multiple of 500 above the lowest value and stops before the highest:
    // from 2500 the first tick is 3000, stored as 30.
    for (unsigned k = (lowest_ / 500) * 500 + 500; k < highest_; k += 500) ticks.push_back(int(k / 100));
    lowestLabel = KelvinText(int(lowest_));
    standardLabel = KelvinText(int(standard_));
    highestLabel = KelvinText(int(highest_));
    // The label shows the value as stored (0 for a white point not set);
    // the thumb stands on the range.
    position = int(whitePoint_ / 100);
    // Whole hundreds only, so a white point of 5250 is shown as 5200.
    valueLabel = KelvinText(position * 100);
    note = mixedValues_ ? TranslateString("Slider does not reflect setting for all images.") : std::string();
}

void WhitePointPresenter::OnScroll(int newPosition) {
    position = newPosition;
    note.clear();
    valueLabel = KelvinText(position * 100);
}

void WhitePointPresenter::OnSliderReleased() {
    if (session.preview) SendPreview();
}

void WhitePointPresenter::SendPreview() {
    const int kelvin = position * 100;
    session.Send([kelvin](AdjustmentTarget& target) { target.SetWhitePoint(kelvin); });
}

void WhitePointPresenter::OnPreviewClicked(bool ticked) {
    session.OnPreviewClicked(ticked, [this] { SendPreview(); });
}

void WhitePointPresenter::OnOK() {
    // An unset white point of 0 moves up to the slider's minimum here. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp requires.
    position = std::clamp(position, sliderMinimum, std::max(sliderMinimum, sliderMaximum));
    session.SavePreview();
}
