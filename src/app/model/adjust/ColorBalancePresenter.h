#pragma once
// The Color Balance dialog's logic: three signed rows (cyan-red,
// magenta-green, yellow-blue) over the image's limits, shown from the triple
// that the image's balance lighting selects; At Capture sets all three to 0.
#include "ImageProcessParam.h"
#include "RowsPresenter.h"

#include <array>
#include <cstdint>

class ColorBalancePresenter : public RowsPresenter {
public:
    enum Control : int {
        kMinimumLabel = 1269,
        kMaximumLabel = 1270,
        kAtCapture = 1271,
        kPreview = 1337,
        kMessage = kAdjustMessageLine,
    };
    static constexpr int kSliders[3] = {1262, 1263, 1264};
    static constexpr int kEdits[3] = {1277, 1278, 1279};
    static constexpr int kSpins[3] = {1291, 1290, 1289};

    // params: the edited image's parameters; the limits hold for every row.
    ColorBalancePresenter(AdjustmentTarget* target, EnableTarget& dialog, const NimbalCore::ImageProcessParam& params,
                          int minimum, int maximum);

    void InitDialog();
    void OnAtCapture();
    std::array<int16_t, 3> Triple() const;

    int tickFrequency = 1;

private:
    void SendPreview() override;

    NimbalCore::ImageProcessParam params_;
    int minimum_;
    int maximum_;
};
