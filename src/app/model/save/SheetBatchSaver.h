#pragma once
// The contact sheet's Save As and Save Selected As after the picker: every
// image of the list rendered into a TIFF or JPEG file, or copied as it is
// with its sound files, into one folder under numbered or own names. An
// existing file is replaced only after the question (Yes to All holds for
// the rest of the batch); each failure asks whether to go on; the progress
// window counts the images (or follows the one image's strips) and can
// cancel.
#include "ExportRoad.h"
#include "FilePathSpec.h"
#include "SendImageUI.h"
#include "SheetLock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NimbalCore {
class ImageRendering;
}
class SheetSlide;

// What the picker chose for the batch.
struct BatchSaveChoice {
    std::string folder;
    bool numbering = false;
    std::string baseName;
    int digits = 1;
    int start = 1;
    bool openWith = false;
    std::string openWithApp;
    // Named in the message of a failure outside one image's work.
    std::string documentTitle;
};

class SheetBatchSaver {
public:
    // Copies of the slides' renderings, each holding its image: the batch
    // never reads the live slide list, which the folder watcher may
    // rebuild while the batch's windows run the program's events. Null
    // entries are empty ones.
    using Entries = std::vector<std::shared_ptr<NimbalCore::ImageRendering>>;
    static Entries TakeEntries(const std::vector<std::shared_ptr<SheetSlide>>& slides, SheetLock& lock);

    // Save As and Save Selected As: the picker with the title and the
    // number of entries (runPicker shows it over the initial folder and
    // answers whether a folder was chosen), then the writer of the chosen
    // file type. saveAsType takes the type; the choices go to the settings.
    static void SaveImagesAs(SendImageUI& ui, const Entries& entries, const std::string& title,
                             const std::string& documentTitle,
                             const std::function<bool(const std::string& initialFolder)>& runPicker, int& saveAsType,
                             int& lastSaveResult);

    // lastSaveResult becomes 1 once every image of the batch is written and
    // 0 when the user cancels or stops it; a batch refused before its first
    // image leaves it untouched.
    SheetBatchSaver(SendImageUI& ui, BatchSaveChoice choice, int& lastSaveResult);

    void SaveAsTIFF(const Entries& entries);
    void SaveAsJPEG(const Entries& entries);
    void SaveAsIs(const Entries& entries);

private:
    void SaveRendered(const Entries& entries, int format);
    // An existing target, weighed: 2 cancels the batch, 1 goes on; throws
    // NbErrFileDeleteFailed for a target that cannot be replaced.
    int Replace(SendImageUI::Question& overwrite, const ExportRoad::Weighed& weighed);
    void ShowMessage(int stringId, const std::vector<std::string>& args);
    // After Yes to All on the failure question, how many were saved.
    static void TellCount(const SendImageUI::Question& failure, int saved, int notSaved);

    SendImageUI& ui_;
    BatchSaveChoice choice_;
    int& lastSaveResult_;
};
