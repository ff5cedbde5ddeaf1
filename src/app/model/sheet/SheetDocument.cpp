#include "SaveFailureText.h"
#include "SheetDocument.h"
#include "ProgressCB.h"

#include "ColorEngine.h"
#include "DoorWork.h"
#include "FileDoor.h"

#include "Folder.h"
#include "Image.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "NbErrorCodes.h"
#include "Preview.h"
#include "SaveQuestion.h"
#include "ScopeGuard.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "ToolkitCallback.h"
#include "YlmErrp.h"

#include <algorithm>
#include <optional>
#include <cctype>
#include <unordered_set>
#include <utility>

namespace {

using Lock = std::lock_guard<SheetLock>;

// The images a rescan opened, kept until the sheet takes them in under its
// scan lock; nothing more is opened once the sheet closes.
class FoundImages : public NimbalCore::ImageWerksCB {
public:
    explicit FoundImages(const std::atomic<bool>& stopping) : stopping_(stopping) {}
    int ImageFound(NimbalCore::ImageRef image) override {
        if (stopping_) return kStopScan;
        images.push_back(std::move(image));
        return 0;
    }
    std::vector<NimbalCore::ImageRef> images;

private:
    const std::atomic<bool>& stopping_;
};

} // namespace

SheetDocument::SheetDocument(std::shared_ptr<SheetUiQueue> queue, std::function<bool()> rescanEnabled,
                             std::chrono::milliseconds period)
    : queue_(std::move(queue)), rescanEnabled_(std::move(rescanEnabled)), period_(period),
      uiThread_(std::this_thread::get_id()) {}

SheetDocument::~SheetDocument() {
    stopping_ = true;
    Lock guard(documentLock_);
    selection_.clear();
    focused_.reset();
    slides_.clear();
}

std::string SheetDocument::TitleOf(const std::string& folderPath) {
    std::string path = folderPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? folderPath : name;
}

// ---- Open and close ------------------------------------------------------

bool SheetDocument::Open(const std::string& path) {
    const NimbalCore::FilePathSpec folderPath(path);
    // What the open must know of the folder, learnt through the file door:
    // the folder may lie on a source that stopped answering.
    enum class Found { Folder, NoFolder, Unreadable };
    struct Facts {
        Found found = Found::Unreadable;
        bool readOnly = true;
    };
    // A slow folder (a share with many files) is waited for as long as it
    // takes, the window answering meanwhile.
    Facts facts;
    try {
        facts = FileDoor::Run(
            [folderPath] {
                Facts f;
                try {
                    if (!folderPath.IsFolder()) {
                        f.found = Found::NoFolder;
                        return f;
                    }
                    // A folder that cannot be listed fails here rather than
                    // in the watcher.
                    (void)NimbalCore::Folder(folderPath).FolderList();
                    f.found = Found::Folder;
                    f.readOnly = ReadOnlyFolder(folderPath);
                } catch (...) {
                    f.found = Found::Unreadable;
                }
                return f;
            },
            {});
    } catch (...) {
        facts.found = Found::Unreadable;
    }
    if (facts.found == Found::NoFolder) {
        ShowMessage(TranslatedText(IDS_UNABLE_TO_OPEN, {folderPath.GetFileName()}) + "\n" +
                    TranslatedText(IDS_UNSUPPORTED_IMAGE_TYPE));
        return false;
    }
    if (facts.found == Found::Unreadable) {
        // A folder the core cannot take in any way is one the sheet cannot open.
        ShowMessage(TranslatedText(IDS_UNABLE_TO_OPEN, {folderPath.GetPath()}));
        return false;
    }
    SetFolder(folderPath);
    folderReadOnly_ = facts.readOnly;
    std::shared_ptr<SheetDocument> self = weak_from_this().lock();
    if (!self) return false;
    stopping_ = false;
    FolderWatcher::Jobs jobs;
    // The colour engine is made here, on the user-interface thread; the
    // watcher opens images with it on its own thread.
    NimbalCore::ColorEngine* engine = NimbalCore::ColorEngine::Instance(0, 1);
    auto use = std::make_shared<NimbalCore::ColorEngine::ThreadUse>();
    jobs.threadStart = [engine, use, self] {
        *use = NimbalCore::ColorEngine::ThreadUse::Begin(engine);
        if (*use) return true;
        self->PostFirstScanComplete();
        return false;
    };
    jobs.threadEnd = [use] { use->End(); };
    jobs.firstScan = [self] {
        {
            // A scan that fails is over too: the sheet stops waiting for it.
            const lumora::ScopeFail complete([&self] { self->PostFirstScanComplete(); });
            self->ScanFolder();
        }
        self->PostFirstScanComplete();
    };
    jobs.rescan = [self] {
        self->CheckForFolderChanges();
        self->ReadFileFacts();
    };
    jobs.failed = [self](const YlmErrp& error) {
        if (error.GetCode() == NimbalCore::NbErrPathStatFailed) self->FolderVanished();
    };
    return watcher_.Start(std::move(jobs), period_);
}

void SheetDocument::Close() {
    {
        Lock guard(documentLock_);
        stopping_ = true;
    }
    // Not under the document lock: the watcher may be waiting for it.
    watcher_.Stop(kStopWait);
    thumbnails_.Stop(kStopWait);
    if (host_ && host_->IsSoundPlaying()) host_->StopSoundAndWait(TranslatedText(IDS_WAIT_FOR_SOUND));
    if (host_ && host_->HasMainWindow()) {
        host_->ClearImageBars();
        host_->ClearStatusPanes();
    }
    closed_ = true;
    host_ = nullptr;
}

void SheetDocument::FolderVanished() {
    if (vanishedShown_.exchange(true)) return;
    std::weak_ptr<SheetDocument> weak = weak_from_this();
    queue_->CallAfter([weak] {
        if (std::shared_ptr<SheetDocument> self = weak.lock()) self->ShowMessage(TranslatedText(IDS_FOLDER_GONE));
    });
}

void SheetDocument::PostFirstScanComplete() {
    std::weak_ptr<SheetDocument> weak = weak_from_this();
    // Behind every addition the scan posted.
    queue_->CallAfter([weak] {
        if (std::shared_ptr<SheetDocument> self = weak.lock()) self->firstScanComplete_ = true;
    });
}

void SheetDocument::ShowMessage(const std::string& text) {
    MessageBoxService::Current().Show(text, LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
}

void SheetDocument::OnUi(std::function<void(SheetHost&)> task) {
    if (OnUiThread()) {
        if (host_ && !closed_) task(*host_);
        return;
    }
    std::weak_ptr<SheetDocument> weak = weak_from_this();
    queue_->CallAfter([weak, task = std::move(task)] {
        const ToolkitCallback::Scope callback("the folder watcher's notice");
        std::shared_ptr<SheetDocument> self = weak.lock();
        if (self && self->host_ && !self->closed_) task(*self->host_);
    });
}

SheetDocument::SelectionChange::SelectionChange(SheetDocument& sheet, Keep keep)
    : sheet_(sheet), lock_(sheet.documentLock_, std::defer_lock), held_(keep == kHeld) {
    if (held_)
        sheet_.BeginHold();
    else
        lock_.lock();
    if (sheet_.heldBack_.depth++ == 0) sheet_.changeThread_ = std::this_thread::get_id();
}

SheetDocument::SelectionChange::~SelectionChange() {
    if (--sheet_.heldBack_.depth != 0) {
        if (held_) {
            try {
                sheet_.EndHold();
            } catch (...) {
                // The held changes are made at the next hold's end.
            }
        }
        return;
    }
    const HeldBack held = std::exchange(sheet_.heldBack_, HeldBack{});
    sheet_.changeThread_ = std::thread::id();
    // The bars and the close-up render the focused image behind a progress
    // window, whose pump is a nested loop: the sheet's lock is let go first.
    if (lock_.owns_lock()) lock_.unlock();
    sheet_.EndSelectionChange(held);
    if (!held_) return;
    try {
        sheet_.EndHold();
    } catch (...) {
        // The held changes are made at the next hold's end.
    }
}

void SheetDocument::EndSelectionChange(const HeldBack& held) {
    try {
        if (held.bars == HeldBack::Bars::kRefresh)
            RefreshBars(held.barsRendering);
        else if (held.bars == HeldBack::Bars::kClear)
            ClearBars();
        if (held.closeUp) FollowFocusWithCloseUp();
        if (held.counts) UpdateCountsPane();
    } catch (...) {
        // Bars that cannot show the image keep what they showed: the end of
        // a change (an unwinding one too) throws nothing.
    }
}

void SheetDocument::ShowFocusInBars() {
    Lock guard(documentLock_);
    const SlidePtr focused = GetFocusedSlide();
    RefreshBars(focused ? focused->GetRendering() : nullptr);
}

void SheetDocument::RefreshBars(NimbalCore::ImageRendering* rendering) {
    if (HoldsBack()) {
        heldBack_.bars = HeldBack::Bars::kRefresh;
        heldBack_.barsRendering = rendering;
        return;
    }
    // A posted refresh reads the focus when it runs, not the rendering of
    // the moment, which may be gone by then.
    if (OnUiThread()) {
        if (!host_ || closed_) return;
        try {
            host_->RefreshImageBars(rendering);
        } catch (const YlmErrp& error) {
            // An image that cannot be opened just now leaves the bars as
            // they are; any other failure is the caller's.
            if (error.GetCode() != NimbalCore::NbErrImageOpenFailed) throw;
        }
        return;
    }
    OnUi([this](SheetHost& host) {
        SlidePtr focused = GetFocusedSlide();
        host.RefreshImageBars(focused ? focused->GetRendering() : nullptr);
    });
}

void SheetDocument::ClearBars() {
    if (HoldsBack()) {
        heldBack_.bars = HeldBack::Bars::kClear;
        return;
    }
    OnUi([](SheetHost& host) { host.ClearImageBars(); });
}

// ---- Slides and selection -------------------------------------------------

std::vector<SheetDocument::SlidePtr> SheetDocument::GetSlides() {
    Lock guard(documentLock_);
    return slides_;
}

std::vector<SheetDocument::SlidePtr> SheetDocument::GetSelectionState() {
    Lock guard(documentLock_);
    return selection_;
}

SheetDocument::SlidePtr SheetDocument::GetFocusedSlide() {
    Lock guard(documentLock_);
    return selection_.empty() ? nullptr : focused_;
}

bool SheetDocument::HasSlide(const SheetSlide* slide) {
    Lock guard(documentLock_);
    return std::any_of(slides_.begin(), slides_.end(), [slide](const SlidePtr& s) { return s.get() == slide; });
}

int SheetDocument::SlideCount() {
    Lock guard(documentLock_);
    return int(slides_.size());
}

void SheetDocument::SelectSlide(const SlidePtr& slide) {
    if (!slide) return;
    Lock guard(documentLock_);
    // A slide that already left the sheet (its window not yet told) stays
    // out of the selection: nothing selected may outlive the sheet's list.
    if (!HasSlide(slide.get())) return;
    selection_.push_back(slide);
    SetFocusedSlide(slide);
}

void SheetDocument::AppendToSelection(const SlidePtr& slide) {
    if (!slide) return;
    Lock guard(documentLock_);
    if (!HasSlide(slide.get())) return;
    selection_.push_back(slide);
    slide->MarkSelected();
}

bool SheetDocument::DeselectSlide(const SlidePtr& slide) {
    if (!slide) return false;
    Lock guard(documentLock_);
    auto at = std::find(selection_.begin(), selection_.end(), slide);
    if (at == selection_.end()) return false;
    slide->MarkUnselected();
    selection_.erase(at);
    if (slide == focused_) SetFocusedSlide(nullptr);
    return true;
}

void SheetDocument::ClearSelection() {
    Lock guard(documentLock_);
    if (OnUiThread() && !(host_ && host_->HasMainWindow())) return;
    for (const SlidePtr& slide : selection_) slide->MarkUnselected();
    selection_.clear();
    focused_.reset();
    RefreshBars(nullptr);
    OnUi([](SheetHost& host) { host.ClearStatusPanes(); });
    UpdateCountsPane();
    // The panes were emptied, the zoom among them.
    OnUi([](SheetHost& host) {
        if (host.HasSheetView()) host.UpdateZoomPane();
    });
}

SheetDocument::SlidePtr SheetDocument::SetFocusedSlide(const SlidePtr& slide) {
    Lock guard(documentLock_);
    if (OnUiThread() && !(host_ && host_->HasSheetView())) return nullptr;
    SlidePtr previous = focused_;
    if (!slide) {
        if (selection_.empty()) {
            focused_.reset();
            return previous;
        }
        SlidePtr last = selection_.back();
        if (!last || !last->GetFileFacts().exists) {
            ClearBars();
            return nullptr;
        }
        // The slide that held the focus keeps only its selected mark: one
        // slide of the sheet shows the focus.
        if (previous && previous != last && previous->IsSelected()) previous->MarkSelected();
        focused_ = last;
        last->MarkFocused();
        RefreshBars(last->GetRendering());
        FollowFocusWithCloseUp();
        return previous;
    }
    if (slide == previous) {
        ClearBars();
        return nullptr;
    }
    if (previous) previous->MarkSelected();
    focused_ = slide;
    RefreshBars(slide->GetRendering());
    slide->MarkFocused();
    FollowFocusWithCloseUp();
    return previous;
}

void SheetDocument::FollowFocusWithCloseUp() {
    if (HoldsBack()) {
        heldBack_.closeUp = true;
        return;
    }
    // Read when it runs on the user-interface thread: the focus of that
    // moment, whose rendering the slide still holds.
    OnUi([this](SheetHost& host) {
        NimbalCore::ImageRendering* rendering = nullptr;
        // A band or the hand moves the focus at every step: the close-up
        // follows once the drag has ended.
        if (GetFocusedImage(&rendering) && rendering && !host.IsInMouseDrag()) host.FollowFocusWithCloseUp(rendering);
    });
}

void SheetDocument::UpdateCountsPane() {
    if (HoldsBack()) {
        heldBack_.counts = true;
        return;
    }
    ShowCounts(false);
}

void SheetDocument::ShowCounts(bool activating) {
    int slides = 0, selected = 0;
    {
        Lock guard(documentLock_);
        slides = int(slides_.size());
        selected = int(selection_.size());
    }
    const int notShown = notShown_.load();
    // A sheet that becomes active is told so before the frame counts it as
    // the active one.
    OnUi([slides, selected, notShown, activating](SheetHost& host) {
        if (!host.HasMainWindow() || !(activating || host.IsActiveSheet())) return;
        host.SetCountsPane(
            notShown > 0
                ? SubstituteNumbers(LoadTranslatedString(IDS_SHEET_COUNTS_NOT_SHOWN), {slides, selected, notShown})
                : SubstituteNumbers(LoadTranslatedString(IDS_SHEET_COUNTS), {slides, selected}));
    });
}

std::vector<NimbalCore::ImageRendering*> SheetDocument::GetSelectedImages() {
    Lock guard(documentLock_);
    std::vector<NimbalCore::ImageRendering*> images;
    for (const SlidePtr& slide : selection_)
        if (slide) images.push_back(slide->GetRendering());
    return images;
}

bool SheetDocument::GetFocusedImage(NimbalCore::ImageRendering** rendering) {
    *rendering = nullptr;
    Lock guard(documentLock_);
    if (slides_.empty() || selection_.empty()) return false;
    const SlidePtr slide = focused_ ? focused_ : selection_.back();
    if (!slide) return false;
    *rendering = slide->GetRendering();
    return true;
}

bool SheetDocument::ApplyProcessParams(const NimbalCore::ImageProcessParam& params,
                                       NimbalCore::ImageRendering* rendering) {
    if (!rendering) return false;
    const NimbalCore::ImageProcessParam before = rendering->GetProcessParam();
    try {
        // A counted reference keeps the image while it changes.
        const NimbalCore::ImageRef image = *rendering->GetImage();
        if (!image) return false;
        if (image->ValidateProcessParams(params) != 0) return false;
        if (params == before) return true;
        // The slide's copy first: the image's notice makes the slide draw
        // what it holds.
        rendering->SetProcessParam(params);
        {
            // The slide shows what the image holds: its copy goes back when
            // the image refuses the settings.
            const lumora::ScopeFail restore([&] { rendering->SetProcessParam(before); });
            image->SetProcessParams(params);
        }
        SetModifiedFlag(true);
        SlidePtr focused = GetFocusedSlide();
        if (focused && focused->GetRendering() == rendering) RefreshBars(rendering);
        return true;
    } catch (...) {
        // Any failure to apply the settings is reported as a failed render.
        ShowMessage(TranslatedText(IDS_UNABLE_TO_RENDER_IMAGE));
        return false;
    }
}

std::optional<UndoSelection> SheetDocument::GetUndoSelection() { return GetSelectedImages(); }

void SheetDocument::RestoreSelection(UndoSelection selection) {
    const SelectionChange change(*this);
    ClearSelection();
    // A slide that left the sheet since the step was taken is skipped.
    for (NimbalCore::ImageRendering* rendering : selection) {
        auto at = std::find_if(slides_.begin(), slides_.end(),
                               [rendering](const SlidePtr& s) { return s->GetRendering() == rendering; });
        if (at != slides_.end()) SelectSlide(*at);
    }
    UpdateCountsPane();
}

// ---- The core's callbacks -------------------------------------------------

int SheetDocument::ImageFound(NimbalCore::ImageRef image) {
    Lock guard(documentLock_);
    try {
        if (stopping_) return kIgnoredWhileStopping;
        if (ContactSheet::ImageFound(image) == kNameListed) return 0;
        NimbalCore::ImageRendering* rendering = nullptr;
        try {
            rendering = FindImageByName(image->GetFileName());
        } catch (const YlmErrp&) {
            return kSlideFailed;
        }
        auto slide = std::make_shared<SheetSlide>(*rendering);
        const size_t index = std::min(size_t(std::max(0, GetImageList()->IndexOf(rendering))), slides_.size());
        slides_.insert(slides_.begin() + std::ptrdiff_t(index), slide);
        OnUi([](SheetHost& host) { host.SlideAdded(); });
        return 0;
    } catch (...) {
        // A slide that cannot be made in any way is answered as not added.
        return kSlideFailed;
    }
}

void SheetDocument::ScanFolder() {
    ContactSheet::ScanFolder();
    CountFilesNotShown();
}

void SheetDocument::CheckForFolderChangesSoon() {
    if (!watcher_.RescanSoon()) CheckForFolderChanges();
}

void SheetDocument::CheckForFolderChanges() {
    if (rescanEnabled_ && !rescanEnabled_()) return;
    std::vector<NimbalCore::FilePathSpec> added, removed;
    {
        Lock scan(scanLock_);
        NimbalCore::Folder* folder = GetFolder();
        if (!folder->IsModified() || !folder->GetChanges(added, removed)) return;
        // A file another took the place of leaves before the new one is
        // opened, which must not find the old image in the pool.
        NimbalCore::ImageWerks::SettleReplacedFiles(added, removed);
    }
    // The new files are opened outside the scan lock: a file on a source
    // that stopped answering holds its open for as long as it likes, and a
    // drop onto the sheet waits for this lock on the window's thread. What
    // was listed is whole: drops fill the folder only under the lock, and
    // the listing leaves out files another program is still writing.
    FoundImages found(stopping_);
    NimbalCore::ImageWerks().ProcessFolderChanges(std::move(added), {}, &found);

    Lock scan(scanLock_);
    // A file that left the folder while it was opened (a rescan meanwhile
    // listed it as gone) would keep a slide that no later rescan removes.
    std::unordered_set<std::string> listed;
    for (const NimbalCore::FilePathSpec& file : GetFolder()->GetFileList()) listed.insert(file.GetFileName());
    for (const NimbalCore::ImageRef& image : found.images)
        if (listed.count(image->GetFileName()) && ImageFound(image) == kIgnoredWhileStopping) break;
    {
        // Each file that left deselects its slide, and the focus moves on
        // from slide to slide: the bars follow once the slides have gone.
        const SelectionChange change(*this);
        const SlidePtr focus = focused_;
        NimbalCore::ImageWerks().ProcessFolderChanges({}, std::move(removed), this);
        FolderContentsChanged();
        // The focused slide left, and the selection with it: the bars show
        // nothing of it any more.
        if (focus && !HasSlide(focus.get()) && selection_.empty()) ClearBars();
    }
    CountFilesNotShown();
}

bool SheetDocument::ReadOnlyFolder(const NimbalCore::FilePathSpec& folder) {
    try {
        return folder.IsReadOnly();
    } catch (const YlmErrp&) {
        // A folder that cannot be looked at takes no Save.
        return true;
    }
}

void SheetDocument::ReadFolderFacts() { folderReadOnly_ = ReadOnlyFolder(GetFolder()->GetPathSpec()); }

void SheetDocument::ReadFileFacts() {
    // Files being renamed are looked at once the renames are over.
    if (rescanEnabled_ && !rescanEnabled_()) return;
    ReadFolderFacts();
    // Outside the locks: a file on a source that stopped answering holds
    // this thread alone.
    for (const SlidePtr& slide : GetSlides()) {
        if (stopping_) return;
        slide->ReadFileFacts();
    }
}

void SheetDocument::CountFilesNotShown() {
    // Names compared as the slides compare them, whatever their case.
    const auto folded = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return text;
    };
    const std::vector<NimbalCore::FilePathSpec> files = GetFolder()->GetFileList();
    // The slides' files gathered once: this runs at every rescan, over
    // every file of the folder.
    std::unordered_set<std::string> shown;
    {
        Lock guard(documentLock_);
        for (const SlidePtr& slide : slides_)
            if (slide)
                if (const std::string path = slide->GetImagePath().GetPath(); !path.empty()) shown.insert(folded(path));
    }
    int count = 0;
    for (const NimbalCore::FilePathSpec& file : files) {
        // Only a file of an extension the kinds read is an image left out.
        if (!NimbalCore::ImageWerks::HasImageExtension(file)) continue;
        if (!shown.count(folded(file.GetPath()))) ++count;
    }
    if (notShown_.exchange(count) != count) UpdateCountsPane();
}

void SheetDocument::DropImages(std::vector<NimbalCore::ImageRendering*> renderings, NimbalCore::ProgressCB* progress,
                               int mode) {
    // Each image's files arrive under the scan lock, so that no rescan
    // reads them half copied. The progress window pumps between the images
    // and the failures' message waits for the end, both with the lock let
    // go: the folder's watcher waits for it, and their loops may wait for
    // the watcher.
    std::unique_lock<SheetLock> scan(scanLock_);
    class Between : public NimbalCore::ProgressCB {
    public:
        Between(std::unique_lock<SheetLock>& lock, NimbalCore::ProgressCB* shown) : lock_(lock), shown_(shown) {}
        bool Progress(int percent) override {
            lock_.unlock();
            const lumora::ScopeExit relock([this]() noexcept { lock_.lock(); });
            return shown_->Progress(percent);
        }

    private:
        std::unique_lock<SheetLock>& lock_;
        NimbalCore::ProgressCB* shown_;
    } between(scan, progress);
    std::vector<std::string> clashes;
    {
        const lumora::ScopeExit untold([this]() noexcept { heldDropFailures_ = nullptr; });
        heldDropFailures_ = &clashes;
        ContactSheet::DropImages(std::move(renderings), progress ? &between : nullptr, mode);
    }
    scan.unlock();
    if (!clashes.empty()) ReportDropFailures(std::move(clashes));
}

void SheetDocument::ReportDropFailures(std::vector<std::string> names) {
    if (heldDropFailures_) {
        *heldDropFailures_ = std::move(names);
        return;
    }
    const std::string text = names.size() == 1 ? TranslatedText(IDS_DROP_NAME_EXISTS, {names[0], names[0]})
                                               : TranslatedText(IDS_DROP_NAMES_EXIST);
    ShowMessage(text);
    SlidePtr focused = GetFocusedSlide();
    RefreshBars(focused ? focused->GetRendering() : nullptr);
}

void SheetDocument::BeginHold() {
    Lock guard(documentLock_);
    ++holds_;
}

void SheetDocument::EndHold() {
    bool contents = false;
    std::vector<NimbalCore::FilePathSpec> files;
    {
        Lock guard(documentLock_);
        if (holds_ > 0) --holds_;
        if (holds_ > 0) return;
        contents = std::exchange(heldContentsChange_, false);
        files.swap(heldFileChanges_);
    }
    if (contents) FolderContentsChanged();
    for (const NimbalCore::FilePathSpec& path : files) ImageFileChanged(path);
}

void SheetDocument::FolderContentsChanged() {
    std::vector<SlidePtr> gone;
    {
        const SelectionChange change(*this);
        if (holds_ > 0) {
            // A command works on the slides: they change once it is over.
            heldContentsChange_ = true;
            return;
        }
        std::vector<SlidePtr> leftovers;
        leftovers.swap(slides_);
        const int count = GetImageList()->Count();
        for (int i = 0; i < count; ++i) {
            NimbalCore::ImageRendering* rendering = GetImageAt(i);
            if (!rendering || !*rendering->GetImage()) continue;
            // A slide shows one image: another image under the same name (a
            // file that took the old one's place) has a slide of its own.
            const NimbalCore::Image* image = rendering->GetImage()->Get();
            // A null entry is passed over: the slides after it stay.
            auto at = std::find_if(leftovers.begin(), leftovers.end(), [image](const SlidePtr& s) {
                return s && s->GetRendering()->GetImage()->Get() == image;
            });
            if (at == leftovers.end()) continue;
            slides_.push_back(*at);
            leftovers.erase(at);
        }
        bool focusLeft = false;
        for (const SlidePtr& slide : leftovers) {
            if (!slide) continue;
            // The focus leaves with its slide: the slide selected last
            // might be one that leaves too, or whose file the scans found
            // gone, and would keep it here.
            if (slide == focused_) {
                focused_.reset();
                focusLeft = true;
            }
            // The selection holds only slides of the sheet (a slide may be
            // in it more than once).
            while (DeselectSlide(slide)) {
            }
            gone.push_back(slide);
        }
        // Once every slide that left is out of the selection: the last
        // selected one that stays takes the focus, and the bars show it, or
        // nothing.
        if (focusLeft) {
            if (selection_.empty())
                ClearBars();
            else
                SetFocusedSlide(nullptr);
        }
    }
    if (!gone.empty())
        OnUi([this, gone](SheetHost& host) {
            for (const SlidePtr& slide : gone) host.RemoveFromUndo(slide->GetRendering());
            host.RemoveSlides(gone);
            // A changed image that left takes its changes with it.
            SetModifiedFlag(AnyImageModified());
        });
    UpdateCountsPane();
}

void SheetDocument::ImageFileChanged(const NimbalCore::FilePathSpec& path) {
    try {
        Lock guard(documentLock_);
        if (holds_ > 0) {
            // A command works on the slides: the file's change waits for it.
            heldFileChanges_.push_back(path);
            return;
        }
        auto at = std::find_if(slides_.begin(), slides_.end(),
                               [&path](const SlidePtr& s) { return s && s->ShowsFile(path); });
        if (at != slides_.end() && (*at)->IsSelected()) DeselectSlide(*at);
        ContactSheet::ImageFileChanged(path);
    } catch (...) {
        // An image the sheet does not list: nothing more to do.
    }
}

void SheetDocument::SoundsChanged(const NimbalCore::FilePathSpec& path) {
    Lock guard(documentLock_);
    for (const SlidePtr& slide : slides_)
        if (slide->GetMark() == SheetSlide::Mark::kFocused && slide->ShowsFile(path))
            OnUi([slide](SheetHost& host) { host.SoundsChanged(slide); });
}

bool SheetDocument::AnyImageModified() {
    Lock guard(documentLock_);
    for (const SlidePtr& slide : slides_) {
        NimbalCore::ImageRef* image = slide->GetRendering()->GetImage();
        if (*image && (*image)->IsModified()) return true;
        if (HasUnstorableChanges(*slide)) return true;
    }
    return false;
}

bool SheetDocument::HasUnstorableChanges(SheetSlide& slide) {
    NimbalCore::ImageRef* image = slide.GetRendering()->GetImage();
    if (!*image || (*image)->IsModified() || (*image)->CanSaveProcessParams()) return false;
    return slide.ChangedSinceStored();
}

void SheetDocument::ImageSaved(const NimbalCore::FilePathSpec&) {
    if (!IsModified()) return;
    try {
        if (AnyImageModified()) return;
    } catch (...) {
        // An image that cannot say keeps the sheet marked as modified.
    }
    SetModifiedFlag(false);
}

void SheetDocument::ImageRenamed(const NimbalCore::FilePathSpec& oldPath, const NimbalCore::FilePathSpec& newPath) {
    try {
        ContactSheet::ImageRenamed(oldPath, newPath);
    } catch (const YlmErrp&) {
        // An image this sheet does not list: its list stays as it is.
    }
    if (renaming_) return;
    FolderContentsChanged();
    OnUi([](SheetHost& host) { host.SlidesReordered(); });
}

void SheetDocument::SetRenameInProgress(bool renaming) {
    if (renaming_.exchange(renaming) && !renaming) {
        FolderContentsChanged();
        OnUi([](SheetHost& host) { host.SlidesReordered(); });
    }
}

void SheetDocument::ActivateImage(const NimbalCore::FilePathSpec& path) {
    Lock guard(documentLock_);
    auto at = std::find_if(slides_.begin(), slides_.end(), [&path](const SlidePtr& s) { return s->ShowsFile(path); });
    if (at == slides_.end()) return;
    const SlidePtr slide = *at;
    const int index = int(at - slides_.begin());
    OnUi([index](SheetHost& host) {
        host.ShowSheet();
        if (host.HasSheetView()) host.EnsureSlideVisible(index);
    });
    const SelectionChange change(*this);
    ClearSelection();
    SelectSlide(slide);
    UpdateCountsPane();
}

// ---- Save and the close question -------------------------------------------

bool SheetDocument::CanSave() {
    if (!IsModified()) return false;
    // As the last scan found the folder: the menus ask at every opening,
    // and the folder may sit on a source that stopped answering.
    return !IsFolderReadOnly();
}

void SheetDocument::Save() {
    // The question about a failure is a nested loop: the slides are held
    // still, not locked, across it.
    BeginHold();
    const lumora::ScopeExit held([this]() noexcept {
        try {
            EndHold();
        } catch (...) {
            // The held changes are made at the next hold's end.
        }
    });
    saving_ = true;
    const std::vector<SlidePtr> slides = GetSlides();
    // A large sheet, or one on a slow share, takes its time: the user sees
    // the save run and may stop it between two files.
    std::unique_ptr<SendImageUI::Progress> progress = host_ ? host_->MakeSaveProgress(int(slides.size())) : nullptr;
    const lumora::ScopeExit closed([&progress]() noexcept {
        if (progress) progress->Close();
    });
    // The window is painted before the first file is asked for, which may
    // keep the window's thread a moment before its loop begins.
    if (progress) progress->KeepResponsive();
    const auto ended = [this](int result) {
        saving_ = false;
        lastSaveResult_ = result;
        // Images that failed and were passed over, or that a cancel left,
        // still hold unsaved settings: the mark stays for them.
        SetModifiedFlag(AnyImageModified());
    };
    SaveRun run;
    run.slides = &slides;
    run.progress = progress.get();
    while (run.next < slides.size()) {
        WriteFiles(run);
        if (run.cancelled) return ended(0);
        if (!run.failure) break;
        // Any failure to write one image is asked about; the rest go on.
        const std::string question =
            SaveFailureText(run.failure, run.failedPath, LoadTranslatedString(IDS_CONTINUE_SAVING));
        run.failure = nullptr;
        if (!host_ || host_->AskSaveFailure(question, run.yesToAll) != kSaveQuestionYes) {
            saving_ = false;
            lastSaveResult_ = 0;
            return;
        }
    }
    ended(1);
    // Yes to All let later failures pass without a word: the end says what
    // came of the save.
    if (run.yesToAll) ShowMessage(BatchSavedCountText(run.saved, run.notSaved));
}

void SheetDocument::WriteFiles(SaveRun& run) {
    // The files may lie on a source that stopped answering: they are
    // written on a thread of their own, the window answering meanwhile,
    // until one fails or the user cancels. The image's listeners are the
    // window's (the sheet, a preview of the picture): what a write tells
    // them is posted there.
    const bool guarded = FileDoor::Current().GuardsThisThread();
    const std::shared_ptr<SheetUiQueue> queue = queue_;
    const std::vector<SlidePtr>& slides = *run.slides;
    std::atomic<size_t> done{run.next};
    std::atomic<bool> stop{false};
    std::vector<SlidePtr> written;
    // The window's side: the bar follows the files done, and Cancel asks
    // the writes to stop before the next file.
    const auto follow = [&run, &done, &stop] {
        if (!run.progress) return;
        for (const size_t now = done; run.shown < now; ++run.shown) run.progress->Step();
        if (run.progress->CancelPressed()) stop = true;
    };
    const auto write = [&, guarded] {
        std::optional<NimbalCore::Image::NoticesPostedBy> posted;
        if (guarded) posted.emplace([queue](std::function<void()> notice) { queue->CallAfter(std::move(notice)); });
        for (; run.next < slides.size(); done = ++run.next) {
            // Asked on this thread, the writes are followed here.
            if (!guarded) follow();
            if (stop) {
                run.cancelled = true;
                return true;
            }
            const SlidePtr& slide = slides[run.next];
            NimbalCore::ImageRef image = *slide->GetRendering()->GetImage();
            if (!image) continue;
            try {
                if (image->IsModified()) {
                    image->WriteAllMetaDataToFile();
                    written.push_back(slide);
                    ++run.saved;
                } else if (HasUnstorableChanges(*slide)) {
                    // Reported as a failure, never as saved: the change
                    // would be gone at the next start.
                    YLM_THROW("SheetDocument::Save", NimbalCore::NbErrNoPlaceInFile);
                }
            } catch (...) {
                ++run.notSaved;
                if (run.yesToAll) continue;
                run.failure = std::current_exception();
                run.failedPath = image->GetFilePathSpec().GetPath();
                done = ++run.next;
                return true;
            }
        }
        return true;
    };
    FileDoor::Run(DoorWork::WithEngine(write), follow);
    // Written in place, the last file's step is shown here.
    if (!guarded) follow();
    for (const SlidePtr& slide : written) slide->KeepStoredState();
}

void SheetDocument::ViewActivated() {
    if (deleting_ || askingToSave_) return;
    Lock guard(documentLock_);
    ShowCounts(true);
    OnUi([](SheetHost& host) { host.UpdateZoomPane(); });
    const SlidePtr focused = GetFocusedSlide();
    RefreshBars(focused ? focused->GetRendering() : nullptr);
}

void SheetDocument::DiscardChanges() {
    std::vector<NimbalCore::ImageRef> changed;
    {
        Lock guard(documentLock_);
        for (const SlidePtr& slide : slides_) {
            const NimbalCore::ImageRef image = *slide->GetRendering()->GetImage();
            if (!image || !(image->IsModified() || HasUnstorableChanges(*slide))) continue;
            // A preview open on the picture keeps what it shows: its own
            // question at its close decides about those changes.
            if (NimbalCore::Preview::FindByPath(image->GetFilePathSpec())) continue;
            changed.push_back(image);
        }
    }
    // Outside the lock: a preview of one of them renders its picture again,
    // under a progress window.
    for (const NimbalCore::ImageRef& image : changed) {
        try {
            image->DiscardChanges();
        } catch (...) {
            // An image its kind cannot set back keeps what it has; the rest
            // go back all the same, and the sheet closes as the user asked.
        }
    }
}

bool SheetDocument::SaveModified() {
    if (!IsModified()) return true;
    struct Asking {
        std::atomic<bool>& flag;
        explicit Asking(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Asking() { flag = false; }
    } asking(askingToSave_);
    const std::string title = TitleOf(GetFolder()->GetPathSpec().GetPath());
    const int answer =
        MessageBoxService::Current().Show(TranslatedText(IDS_SAVE_CHANGES_TO, {title}),
                                          LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kYesNoCancel);
    if (answer == MessageBoxService::kAnswerCancel) {
        lastSaveResult_ = 0;
    } else if (answer == MessageBoxService::kAnswerNo) {
        lastSaveResult_ = 1;
        DiscardChanges();
    } else {
        // Asked through the file door: the folder may lie on a source that
        // stopped answering. Without an answer nothing is saved, and the
        // close waits for another try.
        const NimbalCore::FilePathSpec folder = GetFolder()->GetPathSpec();
        const std::optional<bool> readOnly = FileDoor::Ask([folder] { return ReadOnlyFolder(folder); });
        if (!readOnly) {
            ShowMessage(TranslatedText(IDS_PATH_NO_ANSWER, {folder.GetPath()}));
            lastSaveResult_ = 0;
        } else if (*readOnly) {
            // Save As is the way out; the user is told why Save is not.
            ShowMessage(TranslatedText(IDS_FOLDER_READ_ONLY_SAVE_AS, {GetFolder()->GetPathSpec().GetPath()}));
            lastSaveResult_ = host_ ? host_->SaveImagesAs(GetSlides(), IDS_SAVE_AS_TITLE) : 0;
        } else
            Save();
    }
    return lastSaveResult_ != 0;
}
