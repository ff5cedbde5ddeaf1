#pragma once
// The Noise Reduction dialog without a radius: the image's types among
// None, Basic, Advanced and Advanced with Moire Reduction, and one
// threshold row usable for the moiré type only.
#include "ImageProcessParam.h"
#include "RowsPresenter.h"

#include <string>
#include <vector>

namespace NimbalCore {
class Image;
}

class NoiseThresholdPresenter : public RowsPresenter {
public:
    enum Control : int {
        kTypeCombo = 1219,
        kSlider = 9403,
        kEdit = 9406,
        kSpin = 9410,
        kMinimumLabel = 1235,
        kMaximumLabel = 1236,
        kPreview = 1342,
        kMessage = kAdjustMessageLine,
    };

    NoiseThresholdPresenter(AdjustmentTarget* target, EnableTarget& dialog, NimbalCore::Image& image,
                            const NimbalCore::ImageProcessParam& params);

    void InitDialog();
    void OnTypeSelected(int index);
    void OnScroll(size_t row, int code, int thumb) override;
    void OnSpin(size_t row, int position, int delta) override;
    void OnValueTextChange(size_t row) override;
    // Also turns a moiré type without a threshold into no noise reduction.
    void OnOK() override;

    int Value() const { return rows[0].value; }

    std::vector<std::string> typeTexts;
    std::vector<NimbalCore::ImageProcessParam::NoiseReductionMode> typeValues;
    int selection = 0;
    NimbalCore::ImageProcessParam::NoiseReductionMode type = NimbalCore::ImageProcessParam::NoiseOff;

private:
    void EnableByType();
    void SendPreview() override;
    void ShowValue(int value);

    NimbalCore::Image& image_;
    NimbalCore::ImageProcessParam params_;
    int aside_ = 0;
    int lastTyped_ = 0;
    int strengthAtOpening_ = 0;
    NimbalCore::ImageProcessParam::NoiseReductionMode typeAtOpening_ = NimbalCore::ImageProcessParam::NoiseOff;
};
