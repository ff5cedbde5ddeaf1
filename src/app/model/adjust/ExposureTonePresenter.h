#pragma once
// The Exposure and Tone dialog's logic: the exposure slider, the three tone
// levels as handles over the image's histogram and as one-decimal edits kept
// in step, the image's own verdict on the levels in the message line (OK
// disabled while it refuses them), Auto Exposure, At Capture and previews
// of exposure and levels together.
#include "AdjustmentSession.h"
#include "ExpLevelsControlBase.h"
#include "ExposureSlider.h"
#include "ImageRendering.h"
#include "ImageCommandIds.h"

#include <array>
#include <string>

class ExposureTonePresenter {
public:
    enum Control : int {
        kSlider = 1001,
        kValueLabel = 1002,
        kShadow = 1314,
        kMidtone = 1316,
        kHighlight = 1318,
        kAtCapture = 1335,
        kPreview = 1336,
        kMessage = kAdjustMessageLine,
        kAutoExposure = kCmdAutoExposure,
    };
    static constexpr int kLevelEdits[3] = {kShadow, kMidtone, kHighlight};

    // rendering: the image's rendering being edited (not owned).
    ExposureTonePresenter(AdjustmentTarget* target, EnableTarget& dialog, NimbalCore::ImageRendering* rendering,
                          float exposure, int minimum, int maximum, float autoExposure, bool autoAvailable);

    // The histogram's area in 96-dpi units, then every shown value.
    void InitDialog(int histogramWidth, int histogramHeight);
    void OnScroll(int position);
    void OnSliderReleased();
    void OnAutoExposure();
    void OnAtCapture();
    // A keystroke changed a level edit to typed: false puts the old text
    // back; a number with a fraction keeps one decimal.
    bool OnLevelTextUpdate(size_t level, const std::string& typed);
    void OnLevelTextChange(size_t level);
    void OnLevelKillFocus(size_t level);
    void OnPreviewClicked(bool ticked);
    void OnOK() { session.SavePreview(); }

    // The histogram's mouse, in 96-dpi units. Move answers whether the
    // point is over a handle (for the cursor).
    void OnMouseDown(int x, int y);
    bool OnMouseMove(int x, int y);
    // The button came up at the point; without a point, the drag ends
    // where the last motion left it (the mouse taken by another window).
    void OnMouseUp(int x, int y);
    void OnMouseUp();
    bool Dragging() const { return dragHandle_ >= 0; }

    // The handles' levels: what OK applies.
    std::array<float, 3> Levels();
    int Position() const { return slider.position; }
    NimbalCore::ExpLevelsControlBase& LevelControl() { return control_; }

    AdjustmentSession session;
    ExposureSlider slider;
    std::string levelTexts[3];
    std::string message;
    bool okEnabled = true;
    bool autoEnabled = false;
    // Set when the histogram must be drawn again; the window clears it.
    bool repaint = false;

private:
    void ShowLevels(const std::array<float, 3>& levels);
    bool ValidateLevels();
    void LevelsEdited();
    void ApplyPreview();
    void SendPreview();
    void ApplyHandlePositions();
    // A copy of the edited rendering with the slider's exposure and these
    // levels (snapped to the references), the tone curve off.
    NimbalCore::ImageRendering WithLevels(const std::array<float, 3>& levels);
    std::array<float, 3> TypedLevels();

    NimbalCore::ImageRendering* rendering_;
    NimbalCore::ExpLevelsControlBase control_;
    float exposure_;
    int minimum_;
    int maximum_;
    float autoExposure_;
    std::array<float, 3> current_{};
    bool updating_ = false;
    bool beeped_ = false;
    int dragHandle_ = -1;
    int lastX_ = 0;
    int lastY_ = 0;
};
