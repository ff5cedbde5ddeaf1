#pragma once
// The White Point dialog's logic: one slider in hundreds of kelvin over the
// balance's range, a tick at every 500 K inside it, the kelvin label and
// previews through the document.
#include "AdjustmentSession.h"

#include <string>
#include <vector>

class WhitePointPresenter {
public:
    enum Control : int {
        kSlider = 1212,
        kValueLabel = 1213,
        kLowestLabel = 1214,
        kHighestLabel = 1215,
        kStandardLabel = 1216,
        kNote = 1217,
        kPreview = 1340,
    };

    WhitePointPresenter(AdjustmentTarget* target, EnableTarget& dialog, unsigned whitePoint, unsigned lowest,
                        unsigned highest, unsigned standard, bool mixedValues);

    void InitDialog();
    void OnScroll(int position);
    void OnSliderReleased();
    void OnPreviewClicked(bool ticked);
    // Reads the slider as it stands (held on its range).
    void OnOK();
    // After OK: the kelvin chosen, a multiple of 100.
    int Kelvin() const { return position * 100; }

    // "%4d" of the kelvin and the degree suffix.
    static std::string KelvinText(int kelvin);

    AdjustmentSession session;
    int position = 0;
    int sliderMinimum = 0;
    int sliderMaximum = 0;
    std::vector<int> ticks;
    std::string valueLabel;
    std::string lowestLabel;
    std::string standardLabel;
    std::string highestLabel;
    std::string note;

private:
    void SendPreview();

    unsigned whitePoint_;
    unsigned lowest_;
    unsigned highest_;
    unsigned standard_;
    bool mixedValues_;
};
