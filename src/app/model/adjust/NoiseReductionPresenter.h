#pragma once
// The Noise Reduction dialog with a radius: the type list of the image
// (None, Basic, Advanced, Advanced with Moire Reduction, Expert), and by
// type a radius row (levels the image converts to and from the stored
// percent; Basic steps 2, 4, 6) with a strength row, or the expert
// strength alone; the image's presets and its values at capture.
#include "ImageProcessParam.h"
#include "RowsPresenter.h"

#include <string>
#include <vector>

namespace NimbalCore {
class Image;
}

class NoiseReductionPresenter : public RowsPresenter {
public:
    enum Row : size_t { kFirstRow = 0, kStrengthRow = 1 };
    enum Control : int {
        kAtCapture = 8,
        kLow = 7,
        kMedium = 10,
        kHigh = 9,
        kTypeCombo = 1219,
        kPreview = 1343,
        kFirstCaption = 1347,
        kStrengthCaption = 1348,
        kMessage = kAdjustMessageLine,
    };
    static constexpr int kSliders[2] = {9402, 9403};
    static constexpr int kEdits[2] = {9405, 9406};
    static constexpr int kSpins[2] = {9409, 9410};

    NoiseReductionPresenter(AdjustmentTarget* target, EnableTarget& dialog, NimbalCore::Image& image,
                            const NimbalCore::ImageProcessParam& params);

    void InitDialog();
    void OnTypeSelected(int index);
    // 0 Low, 1 Medium, 2 High.
    void OnPreset(int index);
    void OnAtCapture();
    void OnScroll(size_t row, int code, int thumb) override;
    void OnSpin(size_t row, int position, int delta) override;
    bool OnValueTextUpdate(size_t row, const std::string& typed) override;
    void OnValueTextChange(size_t row) override;
    void OnValueTextFocus(size_t row) override;

    // The stored type as the list shows it.
    static NimbalCore::ImageProcessParam::NoiseReductionMode
    DisplayType(NimbalCore::ImageProcessParam::NoiseReductionMode stored);
    // Whether the image's types include the advanced or moire radius type.
    static bool OffersRadius(NimbalCore::Image& image);

    // The combo's entries: texts and their types.
    std::vector<std::string> typeTexts;
    std::vector<NimbalCore::ImageProcessParam::NoiseReductionMode> typeValues;
    int selection = 0;
    NimbalCore::ImageProcessParam::NoiseReductionMode type = NimbalCore::ImageProcessParam::NoiseOff;
    int strength = 0;
    int percent = 0;
    int level = 0;
    int expert = 0;
    std::string captions[2];
    // Whether each row's slider shows, and its edit and spin.
    bool sliderShown[2] = {false, false};
    bool editShown[2] = {false, false};
    int tickFrequency[2] = {1, 1};
    // The radius levels between the two end labels, in order.
    std::vector<std::string> tickLabels;

private:
    void Configure();
    void ShowLevel();
    void SelectType(NimbalCore::ImageProcessParam::NoiseReductionMode shown);
    void TakeLevel(int newLevel);
    void RefreshMessage();
    void ClearInvalid();
    bool HasRadius() const {
        return type == NimbalCore::ImageProcessParam::NoiseAdvancedRadius ||
               type == NimbalCore::ImageProcessParam::NoiseMoireRadius ||
               type == NimbalCore::ImageProcessParam::NoiseBasicRadius;
    }
    void SendPreview() override;

    NimbalCore::Image& image_;
    NimbalCore::ImageProcessParam params_;
};
