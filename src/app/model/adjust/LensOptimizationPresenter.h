#pragma once
// The Lens Optimization dialog's logic: one strength row over the image's
// range, with the strengths at capture and of the automatic settings.
#include "RowsPresenter.h"

#include <optional>

class LensOptimizationPresenter : public RowsPresenter {
public:
    enum Control : int {
        kSlider = 1359,
        kEdit = 1360,
        kSpin = 1361,
        kMinimumLabel = 1357,
        kMaximumLabel = 1358,
        kAuto = 1272,
        kAtCapture = 1335,
        kPreview = 1362,
        kMessage = kAdjustMessageLine,
    };

    // atCapture, automatic: the image's strengths, none where the image has
    // no such settings or cannot optimize the lens.
    LensOptimizationPresenter(AdjustmentTarget* target, EnableTarget& dialog, int strength, int minimum, int maximum,
                              std::optional<int> atCapture, std::optional<int> automatic);

    void InitDialog();
    // The one row's slider; the rows' own form stays reachable.
    using RowsPresenter::OnScroll;
    void OnScroll(int code, int thumb);
    void OnAtCapture() { TakeStrength(atCapture_); }
    void OnAuto() { TakeStrength(automatic_); }
    int Strength() const { return rows[0].value; }

    int tickFrequency = 1;

private:
    void TakeStrength(const std::optional<int>& strength);
    void SendPreview() override;

    int strength_;
    int minimum_;
    int maximum_;
    std::optional<int> atCapture_;
    std::optional<int> automatic_;
};
