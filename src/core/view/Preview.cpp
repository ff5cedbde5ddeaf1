#include "Preview.h"

#include "CloseUp.h"
#include "CloseUpViewBase.h"
#include "Folder.h"
#include "Image.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "NbErrorCodes.h"
#include "ScopeGuard.h"
#include "YlmErrp.h"

#include <algorithm>
#include <new>
#include <strings.h>
#include <vector>

namespace NimbalCore {

namespace {

// The live previews in the order they were made. Never destroyed: a preview
// may outlive the statics.
std::vector<Preview*>& Previews() {
    static auto* previews = new std::vector<Preview*>;
    return *previews;
}

// The rendering, or 1901 when it cannot be made.
ImageRendering* NewRendering(const ImageRendering& source) {
    ImageRendering* rendering = new (std::nothrow) ImageRendering(source);
    if (!rendering) YLM_THROW("Preview::Initialize", NbErrRenderingNotCreated);
    return rendering;
}

} // namespace

Preview* Preview::FindByPath(const FilePathSpec& path) {
    for (Preview* preview : Previews())
        if (preview->ContainsImage(path)) return preview;
    return nullptr;
}

Preview::Preview() { Previews().push_back(this); }

Preview::~Preview() {
    if (rendering_) {
        try {
            if (Image* image = rendering_->GetImage()->Get()) image->FreeCachedData();
        } catch (...) {
            // Only a cache: the preview goes all the same.
        }
        LeaveCloseUpOf(rendering_);
        // May drop the image from the pool.
        delete rendering_;
        rendering_ = nullptr;
    }
    auto& previews = Previews();
    previews.erase(std::remove(previews.begin(), previews.end(), this), previews.end());
}

bool Preview::ContainsImage(const FilePathSpec& path) {
    if (!rendering_) return false;
    Image* image = rendering_->GetImage()->Get();
    return image && image->GetFilePathSpec().IsSameFile(path);
}

ImageRendering* Preview::GetImageRendering() {
    if (!rendering_) YLM_THROW("Preview::Initialize", NbErrNoRendering);
    return rendering_;
}

void Preview::LeaveCloseUpOf(ImageRendering* rendering) {
    if (!rendering->GetImage()->Get()) return;
    if (CloseUp* closeUp = CloseUp::FindCloseUpFor(rendering)) closeUp->RemoveListener(this);
}

void Preview::ReplaceRendering(ImageRendering* next) {
    ImageRendering* old = rendering_;
    rendering_ = next;
    if (!old) return;
    // A preview that now shows another file would otherwise stay among the
    // listeners of the old image's close-up after it is gone.
    Image* oldImage = old->GetImage()->Get();
    Image* newImage = next ? next->GetImage()->Get() : nullptr;
    if (oldImage && (!newImage || !newImage->GetFilePathSpec().IsSameFile(oldImage->GetFilePathSpec())))
        LeaveCloseUpOf(old);
    delete old;
}

void Preview::Initialize(const ImageRendering& rendering) {
    // Made before the old one goes: the source may be the preview's own.
    ImageRendering* next = nullptr;
    {
        // The preview was asked to leave the picture it showed: without the
        // new one it shows none.
        const lumora::ScopeFail showNone([this] { ReplaceRendering(nullptr); });
        next = NewRendering(rendering);
    }
    ReplaceRendering(next);
    ShowCloseUp();
}

Preview::Opened Preview::Open(const FilePathSpec& path) {
    Opened opened;
    if (const int code = ImageWerks().OpenImage(path, opened.image)) YLM_THROW("Preview::Initialize", code);
    opened.hadSounds = !opened.image->GetSounds()->empty();
    if (opened.hadSounds) return opened;
    Folder folder(opened.image->GetFilePathSpec().GetFolder());
    folder.BuildFileList();
    ImageWerks werks;
    for (const FilePathSpec& file : folder.GetFileList())
        if (strcasecmp(werks.GetExtension(file).c_str(), "wav") == 0) opened.sounds.push_back(file);
    return opened;
}

void Preview::Initialize(const FilePathSpec& path) { Initialize(Open(path)); }

void Preview::Initialize(const Opened& opened) {
    const ImageRef& image = opened.image;
    ImageRendering* next = nullptr;
    {
        // The preview was asked to leave the picture it showed: without the
        // new one it shows none.
        const lumora::ScopeFail showNone([this] { ReplaceRendering(nullptr); });
        next = NewRendering(ImageRendering(image, *image->GetProcessParams()));
    }
    ReplaceRendering(next);
    if (opened.hadSounds) return;
    for (const FilePathSpec& sound : opened.sounds) image->AddSound(sound);
    ShowCloseUp();
}

bool Preview::ShowCloseUp() { return CloseUpViewBase::ShowCloseUpFor(this, GetImageRendering()); }

void Preview::CloseUpClosing(CloseUp* closeUp) { closeUp->RemoveListener(this); }

} // namespace NimbalCore
