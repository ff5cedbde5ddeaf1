#pragma once
// A preview document whose window side is only recorded, for headless
// tests: what it was told to show, to refresh and to close, and a picture
// whose progress window the test may have the user cancel.
#include "ImageRendering.h"
#include "PictureBitmap.h"
#include "PreviewDocument.h"

#include <atomic>
#include <string>
#include <vector>

namespace previewtest {

// A picture whose progress window the user may cancel.
class CancellablePicture : public PictureBitmap {
public:
    bool cancel = false;

protected:
    bool OpenProgress(bool cancellable, NimbalCore::ProgressCB** progress) override {
        if (cancellable && cancel) return false;
        return PictureBitmap::OpenProgress(cancellable, progress);
    }
};

// The document with its window side recorded.
class RecordingPreview : public PreviewDocument {
public:
    RecordingPreview() { SetPicture(&picture); }
    ~RecordingPreview() override = default;

    CancellablePicture picture;
    bool modified = false;
    int viewQuality = 1;
    int mainQuality = -1;
    int pictureChanges = 0;
    int bars = 0;
    std::vector<bool> crops;
    // Told from whichever thread learned that the file changed.
    std::atomic<int> closes{0};
    int sounds = 0;
    std::vector<std::string> renames;

protected:
    bool IsDocumentModified() override { return modified; }
    void SetDocumentModified(bool m) override { modified = m; }
    bool HasMainWindow() override { return true; }
    void ClearStatusPanes() override {}
    void RefreshBars(NimbalCore::ImageRendering*) override { ++bars; }
    int ViewQuality() override { return viewQuality; }
    void SetMainQuality(int quality) override { mainQuality = quality; }
    void PictureChanged() override { ++pictureChanges; }
    void CropChanged(bool wholeImage) override { crops.push_back(wholeImage); }
    void CloseWithoutAsking() override { ++closes; }
    void SoundsOfImageChanged() override { ++sounds; }
    void Renamed(const std::string& newPath) override { renames.push_back(newPath); }
    void OpenCloseUpBar(NimbalCore::ImageRendering*) override {}
    void ActivateImage(const NimbalCore::FilePathSpec&) override {}
};

} // namespace previewtest
