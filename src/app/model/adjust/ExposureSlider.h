#pragma once
// The exposure slider both exposure dialogs show: tenths of a stop over the
// image's range in whole stops, a tick every sixteenth of it, the value
// label and the four range labels (minimum, half of it, half of the
// maximum, maximum), written with the user's decimal separator.
#include <string>

struct ExposureSlider {
    // exposure in stops; the range in whole stops.
    void Init(float exposure, int minimum, int maximum);
    void SetPosition(int tenths);

    // Tenths of a stop, rounded half away from zero.
    static int ToPosition(float stops);

    int position = 0;
    int sliderMinimum = 0;
    int sliderMaximum = 0;
    int tickFrequency = 1;
    std::string valueLabel;
    std::string rangeLabels[4];
};
