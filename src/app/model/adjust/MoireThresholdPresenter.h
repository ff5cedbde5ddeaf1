#pragma once
// The Moiré Threshold dialog's logic: one slider from the minimum to the
// maximum, the value and five range labels written "%3d". No preview: the
// command applies the threshold after OK.
#include <string>

class MoireThresholdPresenter {
public:
    enum Control : int {
        kSlider = 1001,
        kValueLabel = 1002,
        kNote = 1003,
    };
    static constexpr int kRangeLabels[5] = {1106, 1107, 1124, 1108, 1109};

    MoireThresholdPresenter(int value, int minimum, int maximum, bool mixedValues)
        : position(value), minimum_(minimum), maximum_(maximum), mixedValues_(mixedValues) {}

    void InitDialog();
    void OnScroll(int position);

    static std::string Padded(int value);

    int position;
    int tickFrequency = 1;
    int sliderMinimum = 0;
    int sliderMaximum = 0;
    std::string valueLabel;
    std::string rangeLabels[5];
    std::string note;

private:
    int minimum_;
    int maximum_;
    bool mixedValues_;
};
