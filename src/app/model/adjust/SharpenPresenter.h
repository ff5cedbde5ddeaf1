#pragma once
// The Sharpening dialog's logic: amount, radius (tenths, shown with one
// decimal in the user's notation) and threshold rows, the rules that say
// which rows can be used, each row's own range message, the image's
// presets and its values at capture, and previews of the three values.
#include "ImageProcessParam.h"
#include "RowsPresenter.h"

#include <array>
#include <string>

namespace NimbalCore {
class Image;
}

class SharpenPresenter : public RowsPresenter {
public:
    enum Row : size_t { kAmount = 0, kRadius = 1, kThreshold = 2 };
    enum Control : int {
        kNone = 8,
        kLow = 7,
        kMedium = 10,
        kHigh = 9,
        kAtCapture = 1345,
        kPreview = 1339,
        kMessage = kAdjustMessageLine,
    };
    static constexpr int kSliders[3] = {9401, 9402, 9403};
    static constexpr int kEdits[3] = {9404, 9405, 9406};
    static constexpr int kSpins[3] = {9408, 9409, 9410};

    // image: the edited image (its presets and values at capture), may be
    // null; params: its parameters at opening.
    SharpenPresenter(AdjustmentTarget* target, EnableTarget& dialog, NimbalCore::Image* image,
                     const NimbalCore::ImageProcessParam& params);

    void InitDialog();
    void OnScroll(size_t row, int code, int thumb) override;
    void OnSpin(size_t row, int position, int delta) override;
    // A keystroke changed the edit; false puts the old text back (the
    // amount and threshold take digits only; the radius takes any text and
    // explains what it cannot read).
    bool OnValueTextUpdate(size_t row, const std::string& typed) override;
    void OnValueTextChange(size_t row) override;
    void OnValueTextFocus(size_t row) override;
    // 0 None, 1 Low, 2 Medium, 3 High.
    void OnPreset(int index);
    void OnAtCapture();

    // Tenths from a typed radius: the leading number, digits after the first
    // decimal dropped ("2.37" -> 23); 0 when there is none.
    static int ReadTenths(const std::string& text);
    static std::string TenthsText(int tenths);

    int Amount() const { return rows[kAmount].value; }
    int Radius() const { return rows[kRadius].value; }
    int Threshold() const { return rows[kThreshold].value; }

    std::array<int, 3> tickFrequency{};
    bool atCaptureEnabled = false;

private:
    void SetValue(size_t row, int value);
    void SetTriple(const int32_t (&triple)[3]);
    void AmountRule();
    void ChainRule();
    void RefreshMessage();
    void ShowRangeMessage(size_t row);
    void SendPreview() override;

    NimbalCore::Image* image_;
    NimbalCore::ImageProcessParam params_;
    bool skipRadiusMessage_ = false;
};
