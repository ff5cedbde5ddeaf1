/*
 * Keeps the exposure slider, the level edits, the histogram handles and the message line in step,
 * and sends previews through the session. Typed text passes ValidateLevels and then goes to the
 * control in a copied rendering; dragged handles go back to the texts through ShowLevels. The
 * updating_ flag and Dragging() keep these two paths from setting each other off. InitDialog comes
 * first, since it fills the control, the texts and the slider that the handlers read.
 */
#include "ExposureTonePresenter.h"

#include "CheckToneLevels.h"
#include "DecimalField.h"
#include "Image.h"
#include "ProfileItem.h"

using NimbalCore::ExpLevelsControlBase;
using NimbalCore::ImageProcessParam;
using NimbalCore::ImageRendering;

namespace {

// Sets the flag for the scope and puts back what it was.
class UpdatingScope {
public:
    // Remembering the earlier value lets scopes nest: ShowLevels opens one inside InitDialog's,
    // and the flag stays set when the inner one ends.
    explicit UpdatingScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~UpdatingScope() { flag_ = before_; }
    UpdatingScope(const UpdatingScope&) = delete;
    UpdatingScope& operator=(const UpdatingScope&) = delete;

private:
    bool& flag_;
    bool before_;
};

// A filter for keystrokes, not a full number check: an empty text, a lone minus and "1.2.3" all
// pass, so that half-typed numbers can stand in the edit. Both separators are accepted.
bool IsLevelText(const std::string& typed) {
    for (size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == '-' && i == 0) continue;
        if ((c < '0' || c > '9') && c != '.' && c != ',') return false;
    }
    return true;
}

} // namespace

ExposureTonePresenter::ExposureTonePresenter(AdjustmentTarget* target, EnableTarget& dialog, ImageRendering* rendering,
                                             float exposure, int minimum, int maximum, float autoExposure,
                                             bool autoAvailable)
    : session(target, dialog, PI_EXPOSURE_TONE_PREVIEW), autoEnabled(autoAvailable), rendering_(rendering),
      exposure_(exposure), minimum_(minimum), maximum_(maximum), autoExposure_(autoExposure) {}

void ExposureTonePresenter::InitDialog(int histogramWidth, int histogramHeight) {
    control_.SetControlRect(NimbalCore::NbRect(0, 0, histogramWidth, histogramHeight));
    control_.SetImageRendering(rendering_, true);
    {
        UpdatingScope updating(updating_);
        // The first texts come from the handles, so the control needs its rendering before this.
        ShowLevels(Levels());
    }
    slider.Init(exposure_, minimum_, maximum_);
    session.LoadPreview();
    repaint = true;
}

std::array<float, 3> ExposureTonePresenter::Levels() {
    std::array<float, 3> levels{};
    control_.GetLevels(levels[0], levels[1], levels[2]);
    return levels;
}

std::array<float, 3> ExposureTonePresenter::TypedLevels() {
    std::array<float, 3> levels{};
    for (size_t i = 0; i < 3; ++i) levels[i] = float(DecimalField::Read(levelTexts[i]));
    return levels;
}

void ExposureTonePresenter::ShowLevels(const std::array<float, 3>& levels) {
    UpdatingScope updating(updating_);
    for (size_t i = 0; i < 3; ++i) {
        levelTexts[i] = DecimalField::Level(levels[i]);
        current_[i] = levels[i];
    }
    ValidateLevels();
}

// Judges the typed texts, not the handles, and sets OK, the message and the beep state as it goes.
// Accepted levels rearm the beep for the next refusal.
bool ExposureTonePresenter::ValidateLevels() {
    const std::array<float, 3> typed = TypedLevels();
    std::string text;
    if (NimbalCore::CheckToneLevels(rendering_, typed[0], typed[1], typed[2], text)) {
        okEnabled = true;
        message.clear();
        beeped_ = false;
        return true;
    }
    okEnabled = false;
    message = text;
    // One run of refused levels beeps once.
    if (!beeped_) session.Beep();
    beeped_ = true;
    return false;
}

// The levels are snapped against the copy's own reference levels, and the parameters are written
// back once all of them are set.
ImageRendering ExposureTonePresenter::WithLevels(const std::array<float, 3>& levels) {
    ImageRendering copy(*rendering_);
    ImageProcessParam p = copy.GetProcessParam();
    p.exposureCompensation = ImageProcessParam::SnapExposure(slider.position, p.exposureCompensation);
    for (size_t i = 0; i < 3; ++i) p.levels[i] = ImageProcessParam::SnapLevel(levels[i], p.referenceLevels);
    p.levelsEnabled = false;
    copy.SetProcessParam(p);
    return copy;
}

void ExposureTonePresenter::LevelsEdited() {
    // The order matters: ValidateLevels changes the message and OK, so it is not reached while an
    // update or a drag is under way. Refused levels leave the handles and current_ as they were.
    if (updating_ || Dragging() || !ValidateLevels()) return;
    current_ = TypedLevels();
    ImageRendering copy = WithLevels(current_);
    control_.SetImageRendering(&copy, true);
    repaint = true;
}

void ExposureTonePresenter::ApplyPreview() {
    if (session.preview && !Dragging() && !updating_) SendPreview();
}

// Takes the levels from the handles rather than the texts, so a refused text does not reach the
// preview.
void ExposureTonePresenter::SendPreview() {
    const std::array<float, 3> levels = Levels();
    const int tenths = slider.position;
    session.Send([&](AdjustmentTarget& target) { target.SetExposureAndTone(tenths, levels.data()); });
}

// Moves the position and its label without a preview; that waits for OnSliderReleased.
void ExposureTonePresenter::OnScroll(int position) { slider.SetPosition(position); }

void ExposureTonePresenter::OnSliderReleased() {
    LevelsEdited();
    ApplyPreview();
}

void ExposureTonePresenter::OnAutoExposure() {
    slider.SetPosition(ExposureSlider::ToPosition(autoExposure_));
    ApplyPreview();
}

void ExposureTonePresenter::OnAtCapture() {
    const NimbalCore::ImageRef image = rendering_ ? *rendering_->GetImage() : NimbalCore::ImageRef();
    if (!image || !image->HasAtCaptureParams()) return;
    {
        UpdatingScope updating(updating_);
        const ImageProcessParam atCapture = image->GetAtCaptureParams();
        slider.SetPosition(ExposureSlider::ToPosition(atCapture.exposureCompensation));
        if (image->CanAdjustTone()) {
            std::array<float, 3> levels{};
            for (size_t i = 0; i < 3; ++i) levels[i] = ImageProcessParam::RoundLevel(atCapture.levels[i]);
            // Lifts the flag early, or LevelsEdited below would return at once and the handles
            // would not follow the new texts. ShowLevels sets it for itself and puts back false;
            // the outer scope still restores the earlier value at its end.
            updating_ = false;
            ShowLevels(levels);
            LevelsEdited();
        }
    }
    ApplyPreview();
}

bool ExposureTonePresenter::OnLevelTextUpdate(size_t level, const std::string& typed) {
    // A refused text returns before levelTexts is touched, so the old text is there to be put
    // back.
    if (!IsLevelText(typed)) return false;
    levelTexts[level] = DecimalField::KeepOneDecimal(typed);
    return true;
}

void ExposureTonePresenter::OnLevelTextChange(size_t) {
    LevelsEdited();
    ApplyPreview();
}

// Rewrites the text in its standard form once typing is over; nothing is validated or previewed
// here.
void ExposureTonePresenter::OnLevelKillFocus(size_t level) {
    levelTexts[level] = DecimalField::Level(DecimalField::Read(levelTexts[level]));
}

void ExposureTonePresenter::OnPreviewClicked(bool ticked) {
    session.OnPreviewClicked(ticked, [this] {
        // Ticking the box while the levels are refused sends nothing, but shows the message again.
        if (ValidateLevels()) SendPreview();
    });
}

void ExposureTonePresenter::OnMouseDown(int x, int y) {
    int32_t id = 0;
    // A press that misses the handles leaves dragHandle_ at -1, and later motions are then plain
    // hit tests.
    if (!control_.BeginDrag(x, y, id)) return;
    dragHandle_ = id;
    lastX_ = x;
    lastY_ = y;
}

bool ExposureTonePresenter::OnMouseMove(int x, int y) {
    if (Dragging()) {
        // Each step runs from the last point to the new one, so the last point is moved on only
        // after the call.
        control_.DragTo(dragHandle_, NimbalCore::NbPoint{lastX_, lastY_}, NimbalCore::NbPoint{x, y});
        lastX_ = x;
        lastY_ = y;
        ApplyHandlePositions();
        return true;
    }
    for (int32_t id : {ExpLevelsControlBase::ShadowHandle, ExpLevelsControlBase::MidtoneHandle,
                       ExpLevelsControlBase::HighlightHandle}) {
        NimbalCore::ControlHandle handle;
        if (control_.GetHandle(id, handle) && control_.HitTestHandle(x, y, handle)) return true;
    }
    return false;
}

void ExposureTonePresenter::OnMouseUp(int x, int y) {
    // The release ends the drag where it is, as a last motion there would:
    // after a busy moment the motions since the press come late or not at
    // all.
    if (Dragging() && (x != lastX_ || y != lastY_)) OnMouseMove(x, y);
    OnMouseUp();
}

void ExposureTonePresenter::OnMouseUp() {
    if (!Dragging()) return;
    // Must come before ApplyPreview, which sends nothing while Dragging() holds.
    dragHandle_ = -1;
    ApplyPreview();
}

void ExposureTonePresenter::ApplyHandlePositions() {
    // Read before LimitHandles, so the edits and the verdict show the levels as dragged; the
    // rendering below is built from a second reading taken after it.
    const std::array<float, 3> levels = Levels();
    control_.LimitHandles();
    ShowLevels(levels);
    ImageRendering applied = WithLevels(Levels());
    control_.ApplyLevels(&applied);
    repaint = true;
}
