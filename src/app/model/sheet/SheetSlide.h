#pragma once
// One slide of a contact sheet as the document keeps it: its own copy of the
// rendering (a counted reference to the image with the parameters the slide
// shows), its selection mark, its image's path and what the sheet's scans
// found of its file. It listens to its image, and hands every change to the
// window that shows it, if any.
#include "IPTCNAARecord2.h"
#include "ImageChangeCB.h"
#include "ImageProcessParam.h"
#include "ImageRendering.h"

#include "HeldLocks.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class SheetSlide : public NimbalCore::ImageChangeCB {
public:
    enum class Mark { kNotSelected, kSelected, kFocused };

    // Starts listening to the rendering's image.
    explicit SheetSlide(const NimbalCore::ImageRendering& rendering);
    ~SheetSlide() override;
    SheetSlide(const SheetSlide&) = delete;
    SheetSlide& operator=(const SheetSlide&) = delete;

    NimbalCore::ImageRendering* GetRendering() { return &rendering_; }
    NimbalCore::FilePathSpec GetImagePath();
    // Whether the slide shows the file of that path.
    bool ShowsFile(const NimbalCore::FilePathSpec& path);

    // What the file itself tells, as the scan that made the slide, or the
    // last rescan, found it. A window draws from these alone: the file may
    // sit on a source that stopped answering, and only the scan's thread
    // may wait on it.
    struct FileFacts {
        bool exists = true;
        bool readOnly = false;
        std::string info; // the image's file information text
        bool operator==(const FileFacts& other) const {
            return exists == other.exists && readOnly == other.readOnly && info == other.info;
        }
    };
    FileFacts GetFileFacts();
    // Looks at the file again (the scan's thread); a change is told as any
    // change of the slide.
    void ReadFileFacts();

    Mark GetMark() const { return mark_.load(); }
    bool IsSelected() const { return GetMark() != Mark::kNotSelected; }
    void MarkUnselected() { SetMark(Mark::kNotSelected); }
    void MarkSelected() { SetMark(Mark::kSelected); }
    void MarkFocused() { SetMark(Mark::kFocused); }

    // Told of every change of the mark or of the image, on the thread that
    // made it; empty stops the telling.
    void SetObserver(std::function<void()> observer);

    void ImageFileChanged(const NimbalCore::FilePathSpec&) override {}
    void ProcessParamsChanged(const NimbalCore::FilePathSpec&) override { Changed(); }
    void SoundsChanged(const NimbalCore::FilePathSpec&) override { Changed(); }
    void ImageSaved(const NimbalCore::FilePathSpec&) override { KeepStoredState(); }
    void TagChanged(const NimbalCore::FilePathSpec&) override { Changed(); }
    void ImageRenamed(const NimbalCore::FilePathSpec&, const NimbalCore::FilePathSpec&) override { Changed(); }

    // What the image's file holds as far as the sheet knows: the settings,
    // tag and IPTC record the image had when the slide was made or last
    // saved. Finished files report no changes of their own (they have no
    // place for them), so this is how the sheet still sees a tag or a turn
    // that would be lost.
    void KeepStoredState();
    bool ChangedSinceStored();

private:
    struct StoredState {
        NimbalCore::ImageProcessParam params;
        bool tagged = false;
        NimbalCore::IPTCNAARecord2 iptc;
    };
    // The image's state now; nothing without an image.
    bool ReadState(StoredState& state);
    void SetMark(Mark mark);
    void Changed();

    NimbalCore::ImageRendering rendering_;
    std::atomic<Mark> mark_{Mark::kNotSelected};
    lumora::CountedLock<std::mutex> observerLock_{"a slide's observer lock"};
    std::function<void()> observer_;
    lumora::CountedLock<std::mutex> storedLock_{"a slide's stored lock"};
    StoredState stored_;
    std::mutex factsLock_;
    FileFacts facts_;
};
