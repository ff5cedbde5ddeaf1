#include "DeleteCommand.h"

#include "FileDoor.h"
#include "Image.h"
#include "ImageRendering.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "Trash.h"

#include <mutex>

namespace {

// The sheet's delete flag, cleared however the delete ends.
class DeletingScope {
public:
    explicit DeletingScope(SheetDocument& sheet) : sheet_(sheet) { sheet_.SetDeleteInProgress(true); }
    ~DeletingScope() { sheet_.SetDeleteInProgress(false); }
    DeletingScope(const DeletingScope&) = delete;
    DeletingScope& operator=(const DeletingScope&) = delete;

private:
    SheetDocument& sheet_;
};

// The question names the image when the selection is one image: the
// context menu acts on the selection, so this is where the user sees what
// goes.
std::string DeleteQuestion(SheetDocument& sheet, const std::vector<std::string>& files) {
    std::vector<std::string> images;
    for (NimbalCore::ImageRendering* rendering : sheet.GetSelectedImages()) {
        const NimbalCore::ImageRef image = rendering ? *rendering->GetImage() : NimbalCore::ImageRef();
        if (image) images.push_back(image->GetFilePathSpec().GetFileName());
    }
    if (images.size() == 1)
        return TranslatedText(files.size() == 1 ? IDS_DELETE_ONE_FILE_QUESTION : IDS_DELETE_ONE_IMAGE_QUESTION,
                              {images.front()});
    return TranslatedText(IDS_DELETE_QUESTION, {std::to_string(files.size())});
}

// The selected images and the files a delete of them moves, in selection
// order: each image, then its sound files. Asks nothing of the files.
struct Selection {
    std::vector<NimbalCore::ImageRef> images;
    std::vector<std::string> files;
};
Selection SelectionToGo(SheetDocument& sheet) {
    Selection going;
    for (NimbalCore::ImageRendering* rendering : sheet.GetSelectedImages()) {
        const NimbalCore::ImageRef image = rendering ? *rendering->GetImage() : NimbalCore::ImageRef();
        if (!image) continue;
        going.images.push_back(image);
        going.files.push_back(image->GetFilePathSpec().GetPath());
        for (const NimbalCore::FilePathSpec& sound : *image->GetSounds()) going.files.push_back(sound.GetPath());
    }
    return going;
}

} // namespace

std::vector<std::string> DeleteCommand::FilesOfSelection(SheetDocument& sheet) {
    std::lock_guard<SheetLock> guard(sheet.DocumentLock());
    const Selection going = SelectionToGo(sheet);
    for (const NimbalCore::ImageRef& image : going.images) image->CloseBetweenRenders();
    return going.files;
}

void DeleteCommand::Run(SheetDocument& sheet, const std::function<void()>& emptyUndo) {
    std::unique_lock<SheetLock> guard(sheet.DocumentLock());
    if (emptyUndo) emptyUndo();
    try {
        const Selection going = SelectionToGo(sheet);
        const std::vector<std::string>& files = going.files;
        if (files.empty()) return;
        DeletingScope deleting(sheet);
        const std::string caption = LoadTranslatedString(IDS_APP_TITLE);
        const std::string question = DeleteQuestion(sheet, files);
        // The question is a nested loop: the sheet's lock is let go across
        // it, as the folder's watcher waits for it while the loop may wait
        // for the watcher. The files to go were taken before.
        guard.unlock();
        const int answer = MessageBoxService::Current().ShowWithIcon(question, caption, MessageBoxService::kYesNo,
                                                                     MessageBoxService::kExclamation);
        if (answer != MessageBoxService::kAnswerYes) return;
        // The images close and their files go off the window's thread: the
        // folder may lie on a share that stopped answering.
        const std::vector<Trash::Failure> failed = FileDoor::Run(
            [&going] {
                for (const NimbalCore::ImageRef& image : going.images) image->CloseBetweenRenders();
                return Trash::Current().MoveToTrash(going.files);
            },
            {});
        if (failed.empty()) {
            guard.lock();
            sheet.ClearSelection();
            sheet.UpdateCountsPane();
            return;
        }
        std::string list;
        for (const Trash::Failure& failure : failed) list += "\n" + failure.path + ": " + failure.reason;
        MessageBoxService::Current().Show(TranslatedText(IDS_DELETE_FAILED, {list.substr(1)}), caption,
                                          MessageBoxService::kOk);
    } catch (...) {
        // The files that went are gone; the sheet learns of them from its
        // watcher.
    }
}
