#include "SheetDrop.h"

#include "File.h"
#include "DoorWork.h"
#include "Folder.h"
#include "ImageCommandRun.h"
#include "ImageRendering.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "NbErrorCodes.h"
#include "SaveFailureText.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"

#include <mutex>

namespace {

// The progress window, closed on every way out of a drop.
class ProgressScope {
public:
    ProgressScope(SheetDrop::Progress* progress, int count) : progress_(count > 1 ? progress : nullptr) {}
    ~ProgressScope() { Close(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    NimbalCore::ProgressCB* Open(int count) { return progress_ ? progress_->Open(count) : nullptr; }
    void Close() {
        if (progress_) progress_->Close();
        progress_ = nullptr;
    }

private:
    SheetDrop::Progress* progress_;
};

void ReportCoreFailure(const YlmErrp& error) {
    const int action = error.GetCode() == NimbalCore::NbErrFileCopyFailed ? IDS_DROP_COPY : IDS_DROP_MOVE;
    MessageBoxService::Current().Show(
        TextWithCause(IDS_DROP_FAILED, {LoadTranslatedString(action)}, WriteFailureCause(error.GetSystemError())),
        LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
}

} // namespace

bool SheetDrop::FolderReadOnly(SheetDocument& sheet) { return sheet.IsFolderReadOnly(); }

SheetDrop::Effect SheetDrop::DragOverEffect(SheetDocument& sheet, bool ctrl) {
    if (sheet.IsOwnDragInProgress() || FolderReadOnly(sheet)) return Effect::kNone;
    return ctrl ? Effect::kCopy : Effect::kMove;
}

bool SheetDrop::DropSheetImages(SheetDocument& target, const SheetDragData& data, Effect effect, Progress* progress) {
    if (effect == Effect::kNone || target.IsOwnDragInProgress() || FolderReadOnly(target)) return false;
    const std::shared_ptr<SheetDocument> source = data.SourceSheet();
    if (!source || source.get() == &target) return false;
    // Counted references: the source's watcher may drop the slides meanwhile.
    const std::vector<SheetDocument::SlidePtr> slides = data.SourceSlides();
    std::vector<NimbalCore::ImageRendering*> renderings;
    renderings.reserve(slides.size());
    for (const SheetDocument::SlidePtr& slide : slides) renderings.push_back(slide->GetRendering());
    if (renderings.empty()) return false;
    ProgressScope scope(progress, int(renderings.size()));
    try {
        NimbalCore::ProgressCB* callback = scope.Open(int(renderings.size()));
        target.DropImages(renderings, callback, effect == Effect::kCopy ? 1 : 0);
        scope.Close();
        target.CheckForFolderChangesSoon();
    } catch (const YlmErrp& error) {
        scope.Close();
        ReportCoreFailure(error);
    } catch (...) {
        // Any other failure of the drop is reported as not completed.
        scope.Close();
        ImageCommandRun::ShowMessage(IDS_DROP_NOT_COMPLETED);
    }
    return true;
}

bool SheetDrop::DropFiles(SheetDocument& target, const std::vector<std::string>& paths, Effect effect,
                          Progress* progress) {
    if (effect == Effect::kNone || paths.empty() || target.IsOwnDragInProgress() || FolderReadOnly(target))
        return false;
    std::vector<std::string> clashes;
    ProgressScope scope(progress, int(paths.size()));
    try {
        NimbalCore::ProgressCB* callback = scope.Open(int(paths.size()));
        const NimbalCore::FilePathSpec folder = target.GetFolder()->GetPathSpec();
        SheetLock& scanLock = target.ScanLock();
        // The files are copied or moved on the file door's side: the folder
        // (or a file's own) may lie on a share that stopped answering, and
        // copies of many large files take a while. The progress window
        // follows them; its Cancel stops the drop before the next file.
        clashes = DoorWork::RunWithProgress(
            [&](NimbalCore::ProgressCB* told) {
                std::vector<std::string> clashed;
                size_t done = 0;
                for (const std::string& path : paths) {
                    const NimbalCore::FilePathSpec source(path);
                    const std::string name = source.GetFileName();
                    NimbalCore::FilePathSpec destination = folder;
                    destination.Append(name);
                    {
                        // Each file under the scan lock: no rescan reads one
                        // half copied. The lock is let go between the files:
                        // the watcher's rescan waits for it.
                        std::lock_guard<SheetLock> scan(scanLock);
                        if (destination.Exists()) {
                            // Never replaced: a file of that name may be another photo.
                            clashed.push_back(name);
                        } else if (effect == Effect::kCopy || source.IsReadOnly()) {
                            NimbalCore::File(source).Copy(destination, true);
                        } else {
                            NimbalCore::File(source).Move(destination);
                        }
                    }
                    ++done;
                    if (told && !told->Progress(int(done * 100 / paths.size()))) break;
                }
                return clashed;
            },
            callback);
    } catch (const YlmErrp& error) {
        scope.Close();
        ReportCoreFailure(error);
        return true;
    } catch (...) {
        // Any other failure of the drop is reported as not completed.
        scope.Close();
        ImageCommandRun::ShowMessage(IDS_DROP_NOT_COMPLETED);
        return true;
    }
    scope.Close();
    if (!clashes.empty()) target.ReportDropFailures(clashes);
    target.CheckForFolderChangesSoon();
    return true;
}
