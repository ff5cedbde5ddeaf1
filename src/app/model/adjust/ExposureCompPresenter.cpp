/*
 * Runs one exposure slider: InitDialog sets it from the image, and scrolling or the automatic
 * value then moves it. While Preview is ticked, releasing the thumb or choosing the automatic
 * value sends the position to the document.
 */
#include "ExposureCompPresenter.h"

#include "LocalizedText.h"
#include "ProfileItem.h"

ExposureCompPresenter::ExposureCompPresenter(AdjustmentTarget* target, EnableTarget& dialog, float exposure,
                                             int minimum, int maximum, float autoExposure, bool autoAvailable,
                                             bool mixedValues)
    : session(target, dialog, PI_EXPOSURE_COMP_PREVIEW), autoEnabled(autoAvailable), exposure_(exposure),
      minimum_(minimum), maximum_(maximum), autoExposure_(autoExposure), mixedValues_(mixedValues) {}

void ExposureCompPresenter::InitDialog() {
    session.LoadPreview();
    slider.Init(exposure_, minimum_, maximum_);
    note = mixedValues_ ? TranslateString("Slider does not reflect setting for all images.") : std::string();
}

void ExposureCompPresenter::OnScroll(int newPosition) {
    slider.SetPosition(newPosition);
    // The position is now the user's own choice, so the note about mixed values no longer applies.
    note.clear();
}

void ExposureCompPresenter::OnSliderReleased() {
    if (session.preview) SendPreview();
}

void ExposureCompPresenter::OnAutoExposure() {
    slider.SetPosition(ExposureSlider::ToPosition(autoExposure_));
    note.clear();
    if (session.preview) SendPreview();
}

void ExposureCompPresenter::SendPreview() {
    const int tenths = slider.position;
    // Null levels make the target change the exposure alone and leave each image's tone levels as
    // they are.
    session.Send([tenths](AdjustmentTarget& target) { target.SetExposureAndTone(tenths, nullptr); });
}

void ExposureCompPresenter::OnPreviewClicked(bool ticked) {
    session.OnPreviewClicked(ticked, [this] { SendPreview(); });
}

// Stores only the Preview box; no exposure is sent from here.
void ExposureCompPresenter::OnOK() { session.SavePreview(); }
