/*
 * Steps through the selected slides and decides when each is rendered, driving the dialog only
 * through view_. Open must come first, as it fills the slides and the render mode. The pair
 * currentIndex_ and renderedIndex_ carries the control flow: when they differ, PaintPicture calls
 * RenderCurrent before it answers where to draw. Next and Prev render at once, First and Last
 * leave it to the next paint, and Better and Faster clear renderedIndex_ to force a new render.
 */
#include "ReviewPresenter.h"

#include "Image.h"
#include "LocalizedText.h"
#include "ProfileItemManager.h"
#include "ReviewLayout.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"

void ReviewPresenter::Open(std::vector<Slide> slides) {
    slides_ = std::move(slides);
    slideCount_ = int(slides_.size());
    currentIndex_ = 0;
    renderMode_ = 0;
    ProfileItemManager().GetInt(PI_REVIEW_RENDER_MODE, renderMode_);
    view_.SetCheck(kReviewFaster, renderMode_ == kFaster ? 1 : 0);
    view_.SetCheck(kReviewBetter, renderMode_ == kBetter ? 1 : 0);
    view_.SetCheck(kReviewTag, tagged_);
    initialised_ = true;
    UpdateCaption();
    UpdateNavButtons();
}

NimbalCore::ImageRendering* ReviewPresenter::GetCurrent() {
    // Checked before slides_ is indexed, so an empty list gives null. A slide without a rendering
    // or with an empty image reference gives null too, which lets callers use the image unchecked.
    if (currentIndex_ < 0 || currentIndex_ >= slideCount_) return nullptr;
    NimbalCore::ImageRendering* rendering = slides_[size_t(currentIndex_)].rendering.get();
    if (!rendering || !*rendering->GetImage()) return nullptr;
    return rendering;
}

void ReviewPresenter::RenderCurrent() {
    // Set before the work starts: a paint that arrives during the render finds the indexes equal
    // and does not start another. It also means a render that throws is not tried again at every
    // paint.
    renderedIndex_ = currentIndex_;
    for (int id : {kReviewFirst, kReviewNext, kReviewLast, kReviewPrev}) DisableNavButton(id);
    if (NimbalCore::ImageRendering* rendering = GetCurrent()) {
        // Held for the whole render: the slide may go meanwhile.
        NimbalCore::ImageRef image = *rendering->GetImage();
        try {
            minTrackSize_ = ReviewLayout::MinTrackSize(image->GetImageRect());
            view_.SetMinTrackSize(minTrackSize_.first, minTrackSize_.second);
            std::map<int, NimbalCore::NbRect> resolutions;
            int reduction = 1;
            if (renderMode_ != kBetter) {
                resolutions = image->GetAvailableResolutions();
                // The map is sorted by key, so its last entry has the largest reduction: keys 1, 2
                // and 4 give 4. With fewer than two entries the reduction stays 1.
                if (resolutions.size() >= 2) reduction = resolutions.rbegin()->first;
            }
            // In Better mode resolutions was never filled, and the picture is rendered here at
            // reduction 1.
            if (renderMode_ != kFaster || resolutions.size() >= 2) {
                view_.RenderPicture(rendering, reduction);
            } else {
                // Without reduced resolutions the fast render skips noise
                // reduction instead.
                NimbalCore::ImageRendering fast(*rendering);
                NimbalCore::ImageProcessParam* params = fast.GetProcessParamPtr();
                params->SetNoiseReductionMode(NimbalCore::ImageProcessParam::NoiseOff);
                params->SetNoiseReductionStrength(0);
                view_.RenderPicture(&fast, 1);
            }
            image->FreeCachedData();
        } catch (...) {
            // An image that cannot say its size or resolutions stays
            // without a picture; the buttons come back below.
        }
    }
    UpdateNavButtons();
}

ReviewPresenter::Paint ReviewPresenter::PaintPicture(const IntRect& frame) {
    Paint paint;
    NimbalCore::ImageRendering* rendering = GetCurrent();
    if (!rendering) return paint;
    NimbalCore::ImageRef image = *rendering->GetImage();
    tagged_ = image->IsTagged() ? 1 : 0;
    view_.SetCheck(kReviewTag, tagged_);
    const NimbalCore::NbRect rect = image->GetImageRect();
    const double scale = ReviewLayout::DisplayScale(rect.Width(), rect.Height(), frame);
    // A frame with no room gives 0, and displayScale_ then keeps the last usable value.
    if (scale > 0.0) displayScale_ = scale;
    const IntRect destination = ReviewLayout::Destination(rect.Width(), rect.Height(), displayScale_, frame);
    if (renderedIndex_ != currentIndex_) RenderCurrent();
    // Tested only after the render above, so a frame with no room still gets its slide rendered,
    // but nothing is drawn.
    if (scale <= 0.0) return paint;
    paint.draw = true;
    paint.destination = destination;
    try {
        paint.cropOutline = ReviewLayout::CropOutline(rendering->GetCropDimensions(), displayScale_, destination);
    } catch (...) {
        // A crop that cannot be read is only not outlined.
        paint.cropOutline.reset();
    }
    return paint;
}

void ReviewPresenter::UpdateCaption() {
    // The index counts from 0 and the counter from 1: index 2 of 12 slides is shown with the
    // numbers 3 and 12.
    view_.SetItemText(kReviewCounter,
                      SubstituteNumbers(LoadTranslatedString(IDS_COUNT_OF_TOTAL), {currentIndex_ + 1, slideCount_}));
    if (NimbalCore::ImageRendering* rendering = GetCurrent())
        view_.SetCaption(TranslatedText(IDS_REVIEW_CAPTION, {(*rendering->GetImage())->GetFileName()}));
}

void ReviewPresenter::RefreshPicture() {
    UpdateCaption();
    view_.RepaintPicture();
}

void ReviewPresenter::UpdateNavButtons() {
    std::vector<int> disable, enable;
    if (slideCount_ == 1) {
        disable = {kReviewFirst, kReviewNext, kReviewLast, kReviewPrev};
    } else if (currentIndex_ == 0) {
        // The order matters: disabling Prev last leaves Next as the default button. The other way
        // round, Enter would end up on First, which is disabled here.
        disable = {kReviewFirst, kReviewPrev};
        enable = {kReviewNext, kReviewLast};
    } else if (currentIndex_ == slideCount_ - 1) {
        // Next goes last for the same reason, which makes Prev the default.
        disable = {kReviewLast, kReviewNext};
        enable = {kReviewPrev, kReviewFirst};
    } else {
        enable = {kReviewLast, kReviewFirst, kReviewNext, kReviewPrev};
    }
    for (int id : disable) DisableNavButton(id);
    for (int id : enable) view_.EnableItem(id, true);
}

void ReviewPresenter::DisableNavButton(int id) {
    view_.FocusItem(id);
    view_.EnableItem(id, false);
    if (id == kReviewNext)
        view_.SetDefaultButton(kReviewPrev);
    else if (id == kReviewPrev)
        view_.SetDefaultButton(kReviewNext);
    else
        view_.SetDefaultButton(id);
}

void ReviewPresenter::Next() {
    // Wraps round: with five slides, index 4 steps to 5 and back to 0.
    if (++currentIndex_ >= slideCount_) currentIndex_ = 0;
    RenderCurrent();
    RefreshPicture();
    UpdateNavButtons();
}

void ReviewPresenter::Prev() {
    if (--currentIndex_ < 0) currentIndex_ = slideCount_ - 1;
    RenderCurrent();
    RefreshPicture();
    UpdateNavButtons();
}

void ReviewPresenter::First() {
    // No render here: the indexes now differ if another slide was shown, and PaintPicture acts on
    // that.
    currentIndex_ = 0;
    RefreshPicture();
    UpdateNavButtons();
}

void ReviewPresenter::Last() {
    currentIndex_ = slideCount_ - 1;
    RefreshPicture();
    UpdateNavButtons();
}

void ReviewPresenter::ToggleTag() {
    NimbalCore::ImageRendering* rendering = GetCurrent();
    if (!rendering) return;
    NimbalCore::ImageRef image = *rendering->GetImage();
    // The new state comes from the image's own flag, not from tagged_, which may be out of date if
    // the tag was changed elsewhere.
    tagged_ = image->IsTagged() ? 0 : 1;
    view_.SetCheck(kReviewTag, tagged_);
    image->SetTagged(tagged_ != 0);
}

void ReviewPresenter::Better() {
    renderMode_ = kBetter;
    // -1 matches no slide's index, so the same slide is rendered again in the new mode.
    renderedIndex_ = -1;
    RefreshPicture();
}

void ReviewPresenter::Faster() {
    renderMode_ = kFaster;
    renderedIndex_ = -1;
    RefreshPicture();
}

bool ReviewPresenter::OffersContextMenu() {
    // Also guards the index used on the next line. A slide without a windowPresent callback counts
    // as having no window.
    if (!GetCurrent()) return false;
    const Slide& slide = slides_[size_t(currentIndex_)];
    return slide.windowPresent && slide.windowPresent();
}

void ReviewPresenter::SaveRenderMode() const {
    // Before Open renderMode_ is still -1, which must not reach the settings.
    if (initialised_) ProfileItemManager().SetInt(PI_REVIEW_RENDER_MODE, renderMode_);
}
