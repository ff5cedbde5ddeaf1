/*
 * Keeps two snapshots taken from the image, each behind its own lock: the stored state, which
 * ChangedSinceStored compares with the live image, and the file facts. Changes of the mark or the
 * facts go through Changed, which calls the observer on the thread that made them. A rendering may
 * have no image, so the methods test for one before using it.
 */
#include "SheetSlide.h"

#include "Image.h"
#include "YlmErrp.h"

SheetSlide::SheetSlide(const NimbalCore::ImageRendering& rendering) : rendering_(rendering) {
    // The stored state and the facts are filled before the slide registers, so the first callback
    // finds them in place.
    KeepStoredState();
    ReadFileFacts();
    if (NimbalCore::ImageRef* image = rendering_.GetImage(); *image) (*image)->AddImageChangeCB(this);
}

bool SheetSlide::ReadState(StoredState& state) {
    NimbalCore::ImageRef* image = rendering_.GetImage();
    if (!*image) return false;
    state.params = *(*image)->GetProcessParams();
    state.tagged = (*image)->IsTagged();
    state.iptc = *(*image)->GetIPTCRecord();
    return true;
}

void SheetSlide::KeepStoredState() {
    StoredState now;
    if (!ReadState(now)) return;
    std::lock_guard<lumora::CountedLock<std::mutex>> guard(storedLock_);
    stored_ = std::move(now);
}

bool SheetSlide::ChangedSinceStored() {
    StoredState now;
    if (!ReadState(now)) return false;
    std::lock_guard<lumora::CountedLock<std::mutex>> guard(storedLock_);
    // Values are compared, so a setting changed and then put back counts as unchanged.
    return !(now.params == stored_.params) || now.tagged != stored_.tagged || !(now.iptc == stored_.iptc);
}

SheetSlide::~SheetSlide() {
    NimbalCore::ImageRef* image = rendering_.GetImage();
    if (!*image) return;
    try {
        (*image)->RemoveImageChangeCB(this);
    } catch (const YlmErrp&) {
        // Not registered any more: nothing to undo.
    }
}

SheetSlide::FileFacts SheetSlide::GetFileFacts() {
    std::lock_guard<std::mutex> guard(factsLock_);
    return facts_;
}

void SheetSlide::ReadFileFacts() {
    NimbalCore::ImageRef* image = rendering_.GetImage();
    if (!*image) return;
    // Starting from the old facts lets a failed look keep them. The file is queried without the
    // lock, so a slow source does not hold up GetFileFacts.
    FileFacts now = GetFileFacts();
    now.exists = (*image)->GetFilePathSpec().Exists();
    if (now.exists) {
        try {
            now.readOnly = (*image)->IsReadOnly();
            const int32_t type = (*image)->GetFileType();
            if (type >= 0 && type <= 3) now.info = (*image)->GetFileInfoText();
        } catch (...) {
            // A file that cannot be looked at just now keeps what was found
            // of it before.
        }
    }
    {
        std::lock_guard<std::mutex> guard(factsLock_);
        if (now == facts_) return;
        facts_ = std::move(now);
    }
    // Told after factsLock_ is released, since an observer may call GetFileFacts, which takes the
    // same lock.
    Changed();
}

NimbalCore::FilePathSpec SheetSlide::GetImagePath() {
    NimbalCore::ImageRef* image = rendering_.GetImage();
    return *image ? (*image)->GetFilePathSpec() : NimbalCore::FilePathSpec();
}

bool SheetSlide::ShowsFile(const NimbalCore::FilePathSpec& path) {
    NimbalCore::ImageRef* image = rendering_.GetImage();
    return *image && (*image)->GetFilePathSpec().IsSameFile(path);
}

void SheetSlide::SetObserver(std::function<void()> observer) {
    // Changed calls the observer under this lock, so once it is held here no other thread is still
    // inside the old one.
    std::lock_guard<lumora::CountedLock<std::mutex>> guard(observerLock_);
    observer_ = std::move(observer);
}

void SheetSlide::SetMark(Mark mark) {
    // Setting the mark the slide already has tells nobody.
    if (mark_.exchange(mark) != mark) Changed();
}

void SheetSlide::Changed() {
    std::lock_guard<lumora::CountedLock<std::mutex>> guard(observerLock_);
    if (observer_) observer_();
}
