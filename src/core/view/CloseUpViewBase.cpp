/*
 * Decides which close-up view shows which image and where new windows go. A click arrives in
 * ShowCloseUpFor, which re-targets the first unpinned view or, when there is none, looks for a
 * pinned view on the same model. Re-targeting gets the model, adds the document as a listener and
 * then swaps the view's attachment, which ends in CloseUpChanged. The registry lock is not held
 * during calls into models or windows.
 */
#include "CloseUpViewBase.h"

#include "CloseUp.h"
#include "ContactSheet.h"
#include "DocumentModel.h"
#include "Image.h"
#include "ImageRendering.h"
#include "Preview.h"
#include "StCriticalSectionLock.h"
#include "YlmMutex.h"

#include "IntOps.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace NimbalCore {

namespace {

// Window placement steps down and to the right by this much.
constexpr int32_t kCascadeStepX = 8;
constexpr int32_t kCascadeStepY = 24;
// A close-up shows a quarter of its image.
constexpr double kQuarter = 0.25;

// The live views in the order they were made, their lock, and the two
// placement rectangles. Never destroyed: a view may outlive the statics.
struct ViewRegistry {
    YlmMutex lock;
    std::vector<CloseUpViewBase*> views;
    NbRect cascadeOrigin;
    NbRect placementArea;
};

ViewRegistry& Views() {
    static auto* registry = new ViewRegistry;
    return *registry;
}

// Returns a copy, so that callers can use virtual methods of the views without holding the lock.
// The copy does not keep a view alive.
std::vector<CloseUpViewBase*> LiveViews() {
    StCriticalSectionLock guard(Views().lock);
    return Views().views;
}

// The casts cut towards zero: an edge at 1023 gives 255.75 and becomes 255.
NbRect Quartered(const NbRect& r) {
    return NbRect(int32_t(r.left * kQuarter), int32_t(r.top * kQuarter), int32_t(r.right * kQuarter),
                  int32_t(r.bottom * kQuarter));
}

void Move(NbRect& r, int32_t dx, int32_t dy) {
    r.left = lumora::wrapAdd32(r.left, dx);
    r.right = lumora::wrapAdd32(r.right, dx);
    r.top = lumora::wrapAdd32(r.top, dy);
    r.bottom = lumora::wrapAdd32(r.bottom, dy);
}

bool HasImage(ImageRendering* rendering) { return rendering && rendering->GetImage()->Get(); }

// Steps rect past every live window whose corner is rect's corner.
void StepPastLiveViews(NbRect& rect) {
    const std::vector<CloseUpViewBase*> views = LiveViews();
    // One pass is not enough, because a step may land on a view earlier in the list. With views at
    // (108, 124) and (100, 100) in that order, a start at (100, 100) moves to (108, 124) in the
    // first pass and to (116, 148) in the second; the third moves nothing and ends the loop.
    for (bool moved = true; moved;) {
        moved = false;
        for (CloseUpViewBase* view : views) {
            const NbRect taken = view->GetViewRect();
            if (taken.left == rect.left && taken.top == rect.top) {
                Move(rect, kCascadeStepX, kCascadeStepY);
                moved = true;
            }
        }
    }
}

} // namespace

const NbRect& CloseUpViewBase::DefaultViewRect() {
    static const NbRect rect(0, 0, 512, 512);
    return rect;
}

CloseUpViewBase* CloseUpViewBase::FindUnpinnedView() {
    StCriticalSectionLock guard(Views().lock);
    for (CloseUpViewBase* view : Views().views)
        if (view->pinned_ == 0) return view;
    return nullptr;
}

CloseUpViewBase* CloseUpViewBase::FindViewShowing(CloseUp* model) {
    StCriticalSectionLock guard(Views().lock);
    for (CloseUpViewBase* view : Views().views)
        if (view->pinned_ == 1 && view->closeUp_ == model) return view;
    return nullptr;
}

bool CloseUpViewBase::ShowCloseUpFor(CloseUpEventCB* document, ImageRendering* rendering) {
    CloseUpViewBase* view = FindUnpinnedView();
    const bool large = IsLargeEnoughForCloseUp(rendering);
    if (view) {
        if (large)
            PointAtRendering(document, rendering);
        else
            view->AttachToCloseUp(nullptr);
    } else if (CloseUp* model = HasImage(rendering) ? CloseUp::FindCloseUpFor(rendering) : nullptr) {
        if (CloseUpViewBase* showing = FindViewShowing(model)) {
            model->AddListener(document);
            showing->ActivateView();
        }
    }
    return large;
}

void CloseUpViewBase::PointAtRendering(CloseUpEventCB* document, ImageRendering* rendering) {
    CloseUpViewBase* view = FindUnpinnedView();
    if (!view || !HasImage(rendering)) return;
    CloseUp* model = CloseUp::GetCloseUpFor(rendering);
    if (!model) return;
    if (CloseUpViewBase* showing = FindViewShowing(model)) {
        showing->ActivateView();
        return;
    }
    // The document listens before the view attaches, so it is in place when AttachToCloseUp calls
    // CloseUpChanged. If the view shows this model already, the attach does nothing.
    model->AddListener(document);
    view->AttachToCloseUp(model);
    view->ActivateView();
}

void CloseUpViewBase::SetCascadeOrigin(const NbRect& origin) {
    StCriticalSectionLock guard(Views().lock);
    Views().cascadeOrigin = origin;
}

void CloseUpViewBase::SetPlacementArea(const NbRect& area) {
    StCriticalSectionLock guard(Views().lock);
    Views().placementArea = area;
}

NbRect CloseUpViewBase::GetCascadeOrigin() {
    StCriticalSectionLock guard(Views().lock);
    return Views().cascadeOrigin;
}

NbRect CloseUpViewBase::GetPlacementArea() {
    StCriticalSectionLock guard(Views().lock);
    return Views().placementArea;
}

void CloseUpViewBase::PlaceNewView(NbRect& rect) {
    const NbRect area = GetPlacementArea();
    rect = GetCascadeOrigin();
    // Only the corner is tested below, not the far edges: in an area from (0, 0) to (800, 600) it
    // may lie as far as (792, 576). The subtraction is done in 64 bits so that it cannot overflow.
    StepPastLiveViews(rect);
    // The corner must leave one cascade step of room inside the area.
    if (rect.left >= area.left && int64_t(rect.left) <= int64_t(area.right) - kCascadeStepX && rect.top >= area.top &&
        int64_t(rect.top) <= int64_t(area.bottom) - kCascadeStepY)
        return;
    rect.CenterOn(NbPoint{int32_t(area.left + area.Width() / 2), int32_t(area.top + area.Height() / 2)});
    StepPastLiveViews(rect);
}

CloseUpViewBase::CloseUpViewBase() {
    StCriticalSectionLock guard(Views().lock);
    Views().views.push_back(this);
}

CloseUpViewBase::~CloseUpViewBase() {
    // The detach may delete the model: the pointer is dropped first.
    if (CloseUp* model = std::exchange(closeUp_, nullptr)) model->DetachView(this);
    // Taken only after the detach, so that the listeners which the detach calls do not run under
    // this lock.
    StCriticalSectionLock guard(Views().lock);
    auto& views = Views().views;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
}

void CloseUpViewBase::AttachToCloseUp(CloseUp* model) {
    // Without this test, attaching the same model again would detach it first, and if this was its
    // last view the model would be deleted before it was attached.
    if (model == closeUp_) return;
    // The detach may delete the old model; nothing of it is touched after.
    if (CloseUp* old = std::exchange(closeUp_, nullptr)) old->DetachView(this);
    closeUp_ = model;
    if (closeUp_) closeUp_->AttachView(this);
    CloseUpChanged();
}

void CloseUpViewBase::ShowParentImage() {
    if (!closeUp_) return;
    const FilePathSpec path = closeUp_->GetRendering()->GetImage()->Get()->GetFilePathSpec();
    if (Preview* preview = Preview::FindByPath(path)) {
        preview->ActivateImage(path);
    } else if (ContactSheet* sheet = ContactSheet::FindByFolder(path)) {
        sheet->ActivateImage(path);
    }
}

void CloseUpViewBase::GetPreferredViewRect(NbRect& rect) {
    if (!closeUp_) {
        rect = DefaultViewRect();
        return;
    }
    const NbRect quarter = Quartered(closeUp_->GetRendering()->GetImageBounds());
    // The shorter side sets the square, and both edges count as part of it: a side of 250 at left
    // 10 gives right 259. The caller's left and top are kept.
    const int64_t side = std::min(quarter.Width(), quarter.Height());
    rect.right = int32_t(rect.left + side - 1);
    rect.bottom = int32_t(rect.top + side - 1);
}

bool IsLargeEnoughForCloseUp(ImageRendering* rendering) {
    if (!HasImage(rendering)) return false;
    // With edges at 0 and 512 the quarter ends at 128, the smallest that passes; 511 gives 127 and
    // fails.
    return NbRect(0, 0, 128, 128).IsInside(Quartered(rendering->GetImageBounds()));
}

} // namespace NimbalCore
