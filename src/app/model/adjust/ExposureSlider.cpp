/*
 * Holds the exposure as whole tenths of a stop and rewrites the value label on each move.
 */
#include "ExposureSlider.h"

#include "DecimalField.h"
#include "ImageProcessParam.h"

int ExposureSlider::ToPosition(float stops) { return NimbalCore::ImageProcessParam::ExposureTenths(stops); }

void ExposureSlider::Init(float exposure, int minimum, int maximum) {
    sliderMinimum = minimum * 10;
    sliderMaximum = maximum * 10;
    // Integer division drops the remainder: a range of -5 to 5 gives 100 / 16 = 6 tenths between
    // ticks.
    tickFrequency = (maximum - minimum) * 10 / 16;
    const double labels[4] = {double(minimum), minimum / 2.0, maximum / 2.0, double(maximum)};
    for (int i = 0; i < 4; ++i) rangeLabels[i] = DecimalField::Format(labels[i], true);
    SetPosition(ToPosition(exposure));
}

void ExposureSlider::SetPosition(int tenths) {
    position = tenths;
    valueLabel = DecimalField::Format(position * 0.1, true);
}
