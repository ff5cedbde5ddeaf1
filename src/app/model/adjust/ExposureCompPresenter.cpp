#include "ExposureCompPresenter.h"

#include "DecimalField.h"
#include "LocalizedText.h"
#include "ProfileItem.h"

#include <cmath>

ExposureCompPresenter::ExposureCompPresenter(AdjustmentTarget* target, EnableTarget& dialog, float exposure,
                                             int minimum, int maximum, float autoExposure, bool autoAvailable,
                                             bool mixedValues)
    : session(target, dialog, PI_EXPOSURE_COMP_PREVIEW), autoEnabled(autoAvailable), exposure_(exposure),
      minimum_(minimum), maximum_(maximum), autoExposure_(autoExposure), mixedValues_(mixedValues) {}

int ExposureCompPresenter::ToPosition(float stops) { return int(std::lround(double(stops) * 10.0)); }

void ExposureCompPresenter::InitDialog() {
    session.LoadPreview();
    sliderMinimum = minimum_ * 10;
    sliderMaximum = maximum_ * 10;
    tickFrequency = (maximum_ - minimum_) * 10 / 16;
    position = ToPosition(exposure_);
    ShowValue();
    const double labels[4] = {double(minimum_), minimum_ / 2.0, maximum_ / 2.0, double(maximum_)};
    for (int i = 0; i < 4; ++i) rangeLabels[i] = DecimalField::Format(labels[i], true);
    note = mixedValues_ ? TranslateString("Slider does not reflect setting for all images.") : std::string();
}

void ExposureCompPresenter::ShowValue() { valueLabel = DecimalField::Format(position * 0.1, true); }

void ExposureCompPresenter::OnScroll(int newPosition) {
    position = newPosition;
    note.clear();
    ShowValue();
}

void ExposureCompPresenter::OnSliderReleased() {
    if (session.preview) SendPreview();
}

void ExposureCompPresenter::OnAutoExposure() {
    position = ToPosition(autoExposure_);
    note.clear();
    ShowValue();
    if (session.preview) SendPreview();
}

void ExposureCompPresenter::SendPreview() {
    const int tenths = position;
    session.Send([tenths](AdjustmentTarget& target) { target.SetExposureAndTone(tenths, nullptr); });
}

void ExposureCompPresenter::OnPreviewClicked(bool ticked) {
    session.OnPreviewClicked(ticked, [this] { SendPreview(); });
}

void ExposureCompPresenter::OnOK() { session.SavePreview(); }
