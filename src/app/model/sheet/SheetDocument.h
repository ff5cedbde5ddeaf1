#pragma once
// A folder shown as a contact sheet, without its windows: the core's sheet
// of the folder's images, one slide per image in the list's order, the
// selection in the order the slides were selected, the focused slide, the
// folder watcher that feeds new images in, and the sheet's Save and close
// question.
//
// Two locks: the scan lock serialises a rescan with a drop onto the sheet;
// the document lock (recursive: commands hold it across their dialogs)
// guards the slides, the selection and the focus. The scan lock is always
// taken first. The watcher calls in on its own thread and reaches the
// windows only through the SheetUiQueue; the SheetHost is used on the
// user-interface thread alone.
#include "ContactSheet.h"
#include "SheetHost.h"
#include "SheetLock.h"
#include "SheetSlide.h"
#include "SheetThumbnailWorkers.h"
#include "SheetUiQueue.h"
#include "FolderWatcher.h"
#include "UndoHistory.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SheetDocument : public NimbalCore::ContactSheet,
                      public UndoDocument,
                      public std::enable_shared_from_this<SheetDocument> {
public:
    using SlidePtr = std::shared_ptr<SheetSlide>;
    // ImageFound's answers of its own.
    static constexpr int kIgnoredWhileStopping = NimbalCore::ImageWerksCB::kStopScan;
    static constexpr int kSlideFailed = 2002;
    static constexpr std::chrono::milliseconds kDefaultPeriod{3000};
    static constexpr std::chrono::milliseconds kStopWait{10000};

    // Owned through a shared_ptr: the watcher holds a counted reference.
    // rescanEnabled: read by the watcher on its own thread; false pauses the
    // rescans (renames in progress). The thread that makes the sheet is its
    // user-interface thread.
    SheetDocument(std::shared_ptr<SheetUiQueue> queue, std::function<bool()> rescanEnabled,
                  std::chrono::milliseconds period = kDefaultPeriod);
    ~SheetDocument() override;

    // One change of the selection made in many steps (an Undo putting its
    // selection back, Select Inverse, a band's step, a rescan): while one
    // lives on a thread, the bars, an unpinned close-up and the counts pane
    // wait for the steps that thread takes, and when the outermost ends they
    // show once what the last step asked of them. Each showing renders the
    // focused image, so a selection of a thousand slides put back slide by
    // slide would hold the window for seconds. Holds the document lock.
    class SelectionChange {
    public:
        // kLocked: under the document lock for its time; kHeld: the
        // slides held still instead (BeginHold), for a change that runs
        // nested loops (an undo re-renders the open previews).
        enum Keep { kLocked, kHeld };
        explicit SelectionChange(SheetDocument& sheet, Keep keep = kLocked);
        ~SelectionChange();
        SelectionChange(const SelectionChange&) = delete;
        SelectionChange& operator=(const SelectionChange&) = delete;

    private:
        SheetDocument& sheet_;
        std::unique_lock<SheetLock> lock_;
        bool held_;
    };

    void SetHost(SheetHost* host) { host_ = host; }

    // Opens the folder and starts the watcher; false after telling the user
    // why (a path that is not a folder, a folder that cannot be read).
    bool Open(const std::string& path);
    // Stops the watcher and the thumbnail workers (waiting up to kStopWait
    // for each), waits for a playing sound, empties the bars and lets go of
    // the host.
    void Close();
    // The threads that render the slides' thumbnails for the window.
    SheetThumbnailWorkers& Thumbnails() { return thumbnails_; }
    // Save: every changed image writes its settings into its own file.
    void Save();
    // Whether Save can run: changes and a writable folder.
    bool CanSave();
    // Whether the folder takes no file, as the last scan found it: what the
    // menus, drags and drops ask, which the folder's source may not answer.
    bool IsFolderReadOnly() const { return folderReadOnly_.load(); }
    // The close question: true lets the sheet close; No lets the changes
    // go (DiscardChanges).
    bool SaveModified();
    // Every changed image of the sheet goes back to what its file holds,
    // for whoever else holds it (a close-up, a render, the pool), but one
    // an open preview shows, which asks about it itself.
    void DiscardChanges();
    bool IsModified() const { return modified_.load(); }
    void SetModifiedFlag(bool modified) { modified_.store(modified); }
    int GetLastSaveResult() const { return lastSaveResult_.load(); }
    void SetLastSaveResult(int result) { lastSaveResult_ = result; }
    bool IsSaveInProgress() const { return saving_.load(); }
    // The sheet's own Rename: while it runs, renames do not re-sort the
    // slides; its end re-sorts them once.
    void SetRenameInProgress(bool renaming);
    // While Delete moves the selection's files away: the view skips its
    // refresh on activation.
    void SetDeleteInProgress(bool deleting) { deleting_.store(deleting); }
    bool IsDeleteInProgress() const { return deleting_.load(); }
    // While the close question is up.
    bool IsAskingToSave() const { return askingToSave_.load(); }
    // The view became the active one: the counts, the zoom and the focused
    // slide's bars are shown again, unless Delete runs or the close
    // question is up (the answer may take the slides away).
    void ViewActivated();
    // While a drag of this sheet's slides is on its way: the sheet takes no
    // drop of its own slides.
    void SetOwnDragInProgress(bool dragging) { ownDrag_.store(dragging); }
    bool IsOwnDragInProgress() const { return ownDrag_.load(); }
    // The lock a rescan holds: drops of files into the folder hold it too.
    SheetLock& ScanLock() { return scanLock_; }
    // The title of a sheet of that folder: the folder's name, or the whole
    // path for a folder without one (the root).
    static std::string TitleOf(const std::string& folderPath);

    // The slides, the selection and the focus, as they are now. Held for
    // short reads and changes only: never across a nested loop.
    SheetLock& DocumentLock() { return documentLock_; }
    // Keeps the slides and the selection still for a command that runs
    // nested loops (its dialogs, questions and progress windows), on the
    // window's thread: the folder's changes that would take slides away or
    // change a slide's file wait until the last hold ends, and are made
    // then. Holds nest.
    void BeginHold();
    void EndHold();
    std::vector<SlidePtr> GetSlides();
    std::vector<SlidePtr> GetSelectionState();
    SlidePtr GetFocusedSlide();
    bool HasSlide(const SheetSlide* slide);
    int SlideCount();

    void SelectSlide(const SlidePtr& slide);
    // Appends the slide to the selection marked selected, leaving the focus
    // where it is (Select All and Select Inverse focus once at the end).
    void AppendToSelection(const SlidePtr& slide);
    bool DeselectSlide(const SlidePtr& slide);
    void ClearSelection();
    // The previously focused slide, or null where the focus stays as it was.
    SlidePtr SetFocusedSlide(const SlidePtr& slide);
    // The bars show the focused slide, or nothing without one.
    void ShowFocusInBars();
    // The slides and the selected ones; and the folder's image files that
    // no kind could open, when there are any. Only while the sheet is the
    // active one: the pane speaks of what the user looks at.
    void UpdateCountsPane();
    // Image files of the folder (by their extension) that no slide shows,
    // as the last scan left them.
    int FilesNotShown() const { return notShown_.load(); }

    // Gives one slide's image the set: false when the image refuses it or
    // an exception is reported; true when the image has the set afterwards
    // (an equal set changes nothing). A change marks the sheet modified,
    // the slide shows it and the bars follow a focused slide.
    bool ApplyProcessParams(const NimbalCore::ImageProcessParam& params, NimbalCore::ImageRendering* rendering);

    // What commands act on, and what undo steps keep.
    std::vector<NimbalCore::ImageRendering*> GetSelectedImages() override;
    bool GetFocusedImage(NimbalCore::ImageRendering** rendering) override;
    std::optional<UndoSelection> GetUndoSelection() override;
    void RestoreSelection(UndoSelection selection) override;

    // The core's callbacks, on the thread that raised the change.
    int ImageFound(NimbalCore::ImageRef image) override;
    void ScanFolder() override;
    void CheckForFolderChanges() override;
    // Every slide looks at its file again (a file made read-only, or gone,
    // since), and the sheet at its folder: the watcher's thread, after each
    // rescan.
    void ReadFileFacts();
    // The folder is looked at again soon, on the watcher's thread, for a
    // change the window's thread knows of (a drag of the sheet's files that
    // ended); at once, on the calling thread, when no watcher runs.
    void CheckForFolderChangesSoon();
    void DropImages(std::vector<NimbalCore::ImageRendering*> renderings, NimbalCore::ProgressCB* progress,
                    int mode) override;
    void ReportDropFailures(std::vector<std::string> names) override;
    void SetModified() override { SetModifiedFlag(true); }
    void FolderContentsChanged() override;
    void ImageFileChanged(const NimbalCore::FilePathSpec& path) override;
    void ProcessParamsChanged(const NimbalCore::FilePathSpec&) override {}
    void SoundsChanged(const NimbalCore::FilePathSpec& path) override;
    void ImageSaved(const NimbalCore::FilePathSpec& path) override;
    void TagChanged(const NimbalCore::FilePathSpec&) override { SetModifiedFlag(true); }
    void ImageRenamed(const NimbalCore::FilePathSpec& oldPath, const NimbalCore::FilePathSpec& newPath) override;
    void ActivateImage(const NimbalCore::FilePathSpec& path) override;

    // The watcher's stop flag: set once the close began.
    bool IsStopping() const { return stopping_.load(); }
    // Whether every image of the watcher's first scan has reached the
    // sheet (user-interface thread): set by a task the watcher posts after
    // the scan's last addition, so it runs after all of them. A first scan
    // that failed, or a watcher that could not start, counts as complete.
    bool IsFirstScanComplete() const { return firstScanComplete_; }

private:
    void ShowCounts(bool activating);
    bool OnUiThread() const { return std::this_thread::get_id() == uiThread_; }
    // Runs the task on the user-interface thread: at once there, else
    // posted; a posted task does nothing once the sheet has closed.
    void OnUi(std::function<void(SheetHost&)> task);
    void RefreshBars(NimbalCore::ImageRendering* rendering);
    void ClearBars();
    void FollowFocusWithCloseUp();
    void FolderVanished();
    // Counts the image files a scan left without a slide; the counts pane
    // follows a change.
    void CountFilesNotShown();
    // Whether the folder takes the sheet's Save, as it is now.
    void ReadFolderFacts();
    // Whether a Save may write into the folder; true when it cannot be
    // looked at.
    static bool ReadOnlyFolder(const NimbalCore::FilePathSpec& folder);
    // Where a Save is: the slides it goes through, the next to write, what
    // it counted, and what stopped its last run of writes (a failure to ask
    // about, or Cancel).
    struct SaveRun {
        const std::vector<SlidePtr>* slides = nullptr;
        SendImageUI::Progress* progress = nullptr;
        size_t next = 0;
        size_t shown = 0;
        int saved = 0;
        int notSaved = 0;
        int yesToAll = 0;
        bool cancelled = false;
        std::exception_ptr failure;
        std::string failedPath;
    };
    // Writes the slides' changed settings into their files from run.next
    // on, through the file door on the window's thread, until one fails
    // (unless Yes to All was given) or Cancel is pressed.
    void WriteFiles(SaveRun& run);
    // Any thread: the first scan is over, however it ended.
    void PostFirstScanComplete();
    void ShowMessage(const std::string& text);
    bool AnyImageModified();
    // A change the slide's image holds that its kind has no place for in its
    // file (a tag or a turn of a finished JPEG or TIFF file): Save cannot
    // store it, and the sheet stays modified while it is there.
    static bool HasUnstorableChanges(SheetSlide& slide);

    std::shared_ptr<SheetUiQueue> queue_;
    std::function<bool()> rescanEnabled_;
    std::chrono::milliseconds period_;
    std::thread::id uiThread_;
    SheetHost* host_ = nullptr;
    bool closed_ = false;
    // While a drop copies under the scan lock: where its failures wait to
    // be told once the lock is let go.
    std::vector<std::string>* heldDropFailures_ = nullptr;
    // The holds of the slides (BeginHold), and the changes that wait for
    // their end; under the document lock.
    int holds_ = 0;
    bool heldContentsChange_ = false;
    std::vector<NimbalCore::FilePathSpec> heldFileChanges_;
    bool firstScanComplete_ = false;

    SheetLock documentLock_{"a sheet's document lock"};
    SheetLock scanLock_{"a sheet's scan lock"};
    // What a SelectionChange keeps back (under the document lock, which it
    // holds), and the thread it keeps it back for.
    struct HeldBack {
        int depth = 0;
        enum class Bars { kNone, kRefresh, kClear } bars = Bars::kNone;
        NimbalCore::ImageRendering* barsRendering = nullptr;
        bool closeUp = false;
        bool counts = false;
    };
    HeldBack heldBack_;
    std::atomic<std::thread::id> changeThread_{};
    bool HoldsBack() const { return changeThread_.load() == std::this_thread::get_id(); }
    void EndSelectionChange(const HeldBack& held);
    std::vector<SlidePtr> slides_;
    std::vector<SlidePtr> selection_;
    SlidePtr focused_;

    FolderWatcher watcher_;
    SheetThumbnailWorkers thumbnails_{queue_};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> vanishedShown_{false};
    std::atomic<int> notShown_{0};
    std::atomic<bool> modified_{false};
    std::atomic<int> lastSaveResult_{1};
    std::atomic<bool> saving_{false};
    std::atomic<bool> renaming_{false};
    std::atomic<bool> deleting_{false};
    std::atomic<bool> askingToSave_{false};
    std::atomic<bool> folderReadOnly_{false};
    std::atomic<bool> ownDrag_{false};
};
