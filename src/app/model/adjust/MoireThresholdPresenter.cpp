/*
 * Shows a threshold slider with padded labels, and a note that lasts until the slider is first
 * moved.
 */
#include "MoireThresholdPresenter.h"

#include "LocalizedText.h"

#include <cstdio>

std::string MoireThresholdPresenter::Padded(int value) {
    char text[16];
    // Pads on the left to three characters, so 7 becomes two spaces and "7"; longer numbers are
    // kept whole.
    std::snprintf(text, sizeof text, "%3d", value);
    return text;
}

void MoireThresholdPresenter::InitDialog() {
    sliderMinimum = minimum_;
    sliderMaximum = maximum_;
    const int span = maximum_ - minimum_;
    tickFrequency = span / 20;
    valueLabel = Padded(position);
    const int labels[5] = {minimum_, span / 4, span / 2, 3 * span / 4, maximum_};
    for (int i = 0; i < 5; ++i) rangeLabels[i] = Padded(labels[i]);
    note = mixedValues_ ? TranslateString("Slider does not reflect setting for all images.") : std::string();
}

void MoireThresholdPresenter::OnScroll(int newPosition) {
    position = newPosition;
    note.clear();
    valueLabel = Padded(position);
}
