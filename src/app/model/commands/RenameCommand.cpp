#include "RenameCommand.h"

#include "DoorWork.h"
#include "Image.h"
#include "ImageRendering.h"
#include "ProfileItemManager.h"
#include "RenameFailureQuestion.h"
#include "RenamePresenter.h"
#include "ScopeGuard.h"
#include "StringIds.h"
#include "YlmErrp.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// The part from the last '.' on, or nothing.
std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

int ClampedSum(long long a, long long b) { return int(std::clamp<long long>(a + b, INT_MIN, INT_MAX)); }

// Holds the flags of the batch and gives them back however it ends.
class RenameBatchScope {
public:
    explicit RenameBatchScope(RenameHost& host) : host_(host) {
        host_.SetFolderRescan(false);
        host_.SetRenaming(true);
    }
    ~RenameBatchScope() {
        host_.CloseProgress();
        host_.SetRenaming(false);
        host_.RenamesDone();
        host_.SetFolderRescan(true);
    }
    RenameBatchScope(const RenameBatchScope&) = delete;
    RenameBatchScope& operator=(const RenameBatchScope&) = delete;

private:
    RenameHost& host_;
};

} // namespace

void RenameCommand::Run(SettingsDocument& document, RenameHost& host) {
    // Counted references: a renamed file may rebuild the windows that hold
    // the renderings.
    std::vector<NimbalCore::ImageRef> images;
    for (NimbalCore::ImageRendering* rendering : document.GetSelectedImages())
        if (rendering && *rendering->GetImage()) images.push_back(*rendering->GetImage());
    if (images.empty()) return;

    document.BeginUndo(IDS_UNDO_RENAME, IDS_REDO_RENAME, false, false, false, false, true);
    const int count = int(images.size());
    const std::string first = images.front()->GetFileName();
    const std::string extension = ExtensionOf(first);
    const std::string name = count > 1 ? first.substr(0, first.size() - extension.size()) : first;
    std::optional<RenameHost::Names> names;
    {
        // Names that cannot be asked for rename nothing: the step goes.
        const lumora::ScopeFail revert([&document] { document.RevertLastUndo(true); });
        names = host.AskNames(count, name, extension);
    }
    if (!names) {
        document.RevertLastUndo(true);
        return;
    }
    // The step only guarded the dialog: the renames leave nothing to undo.
    document.DiscardLastUndo();
    if (count == 1 && names->baseName == first) return;

    if (count > 1) {
        ProfileItemManager settings;
        settings.SetInt(PI_SAVE_AS_NUM_DIGITS, names->digits);
        settings.SetString(PI_SAVE_AS_BASENAME, names->baseName);
        settings.SetInt(PI_SAVE_AS_START_FROM, ClampedSum(names->start, count));
        host.OpenProgress(count);
    }
    if (!host.HasApplication()) {
        host.CloseProgress();
        return;
    }
    RenameBatchScope batch(host);
    for (int i = 0; i < count; ++i) {
        NimbalCore::Image& image = *images[size_t(i)];
        try {
            const NimbalCore::FilePathSpec oldPath = image.GetFilePathSpec();
            std::string newName = names->baseName;
            if (count > 1)
                newName = RenamePresenter::NumberedName(names->digits, ClampedSum(names->start, i), names->baseName) +
                          ExtensionOf(image.GetFileName());
            const NimbalCore::FilePathSpec newPath = DoorWork::InItsFolder(image, newName);
            DoorWork::Rename(image, newPath);
            // Only a file that has its new name changes the list.
            host.ReplaceRecentFile(oldPath.GetPath(), newPath.GetPath());
        } catch (const YlmErrp& error) {
            if (!GoOnAfterRenameFailure(size_t(count), error)) break;
        } catch (...) {
            // Another failure leaves this file as it was; the batch goes on.
        }
        if (count > 1) host.StepProgress();
    }
}
