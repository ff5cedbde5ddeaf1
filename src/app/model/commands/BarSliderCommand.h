#pragma once
// The Image Controls bar's two sliders as commands of the active document:
// the exposure slider (tenths of a stop, no tone levels) and the white-point
// slider (kelvin), each one undo step over the selected images.
#include "ImageCommandDocument.h"

class BarSliderCommand {
public:
    enum Command : int { kExposureSlider = 1009, kWhitePointSlider = 1010 };

    // Nothing without the main window; value: the slider's reading.
    static void Run(ImageCommandDocument& document, int id, int value);
};
