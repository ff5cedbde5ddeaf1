/*
 * Carries out Save, Save As and the question before closing for the image the host's rendering
 * holds. Save As goes from the dialog through TargetFor to either a rendering written by
 * ExportRoad or a copy of the source and its sounds. The result is left in saveOutcome, from which
 * SaveModified tells the window whether it may close. Failures while writing are caught and shown,
 * apart from a cancelled rendering, and leave 0 there.
 */
#include "PreviewSaver.h"

#include "BatchSaveNames.h"
#include "ExportImageArray.h"
#include "ExportRoad.h"
#include "FileDoor.h"
#include "Image.h"
#include "ImageRef.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "NbErrorCodes.h"
#include "ProfileItemManager.h"
#include "ProgressWindowCB.h"
#include "SaveFailureText.h"
#include "SaveSelectedPresenter.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"

#include <memory>
#include <system_error>
#include <thread>
#include <strings.h>

using namespace NimbalCore;

namespace {

// Operation names handed to ExportRoad, which reports its failures under them.
constexpr const char* kOverwritePrompt = "CPreviewDoc::SaveAsOverwritePrompt";
constexpr const char* kSaveAsZyntif = "CPreviewDoc::SaveAsZyntif";

// A file whose state cannot be read counts as read-only, so SaveModified sends the user to Save As
// instead of trying to write into it.
bool ReadOnly(const FilePathSpec& path) {
    try {
        return path.IsReadOnly();
    } catch (const YlmErrp&) {
        return true;
    }
}

std::string FolderOf(const std::string& path) { return FilePathSpec(path).GetFolder().GetPath(); }

std::string NameOf(const std::string& path) { return FilePathSpec(path).GetFileName(); }

} // namespace

void PreviewSaver::ShowMessage(int stringId, const std::vector<std::string>& args) {
    MessageBoxService::Current().Show(TranslatedText(stringId, args), LoadTranslatedString(IDS_APP_TITLE),
                                      MessageBoxService::kOk);
}

void PreviewSaver::ShowExportFailure(const std::exception_ptr& failure, bool tiff, const std::string& targetPath) {
    MessageBoxService::Current().Show(
        ExportFailureText(failure, tiff ? IDS_SEND_TO_SAVE_FAILED : IDS_SAVE_JPEG_FAILED, host_.Title(), targetPath),
        LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
}

// Only the last extension goes: "a.b.tif" gives "a.b". A name that starts with its only dot, such
// as ".tif", gives an empty proposal.
std::string PreviewSaver::ProposedName(const std::string& sourceName) {
    const size_t dot = sourceName.find_last_of('.');
    return dot == std::string::npos ? std::string() : sourceName.substr(0, dot);
}

// The extension is added, never exchanged, and only the exact one counts as matching. For TIFF,
// "scan.TIF" stays as it is, while "scan.tiff" becomes "scan.tiff.tif" and "scan.jpg" becomes
// "scan.jpg.tif".
std::string PreviewSaver::TargetFor(const std::string& chosenPath, int type, const std::string& sourceName) {
    const std::string name = NameOf(chosenPath);
    const size_t dot = name.find_last_of('.');
    const std::string typed = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::string wanted;
    if (type == kFileTypeTIFF)
        wanted = "tif";
    else if (type == kFileTypeJPEG)
        wanted = "jpg";
    else if (type == kFileTypeAsIs)
        wanted = BatchSaveNames::Extension(sourceName);
    else
        return std::string();
    if (type == kFileTypeAsIs) {
        // A source without an extension gives nothing to add.
        if (wanted.empty()) return chosenPath;
        // The source's extension comes with its dot, but typed holds none and the return below
        // adds one, so the dot has to go first.
        wanted.erase(0, 1);
    }
    if (dot != std::string::npos && ::strcasecmp(typed.c_str(), wanted.c_str()) == 0) return chosenPath;
    return chosenPath + "." + wanted;
}

bool PreviewSaver::CanSave() {
    ImageRendering* rendering = host_.Rendering();
    if (!rendering || !*rendering->GetImage()) return false;
    // The test for changes comes first, so an unmodified image never starts the thread that looks
    // at its file.
    const ImageRef image = *rendering->GetImage();
    // An image whose file cannot hold the changes is offered Save too,
    // which says so: a greyed Save would leave them unsaved without a word.
    return host_.IsModified() && !FileReadOnly(image->GetFilePathSpec());
}

// The flag holds -1 while unknown, then 0 for writable or 1 for read-only; only 1 refuses. One
// question is asked per path, and the answer is kept until the path changes or Save resets
// readOnly_.
bool PreviewSaver::FileReadOnly(const FilePathSpec& path) {
    // Off the window's thread the file is looked at where it is asked.
    if (!FileDoor::Current().GuardsThisThread()) return ReadOnly(path);
    if (!readOnly_ || learntFor_ != path.GetPath()) {
        learntFor_ = path.GetPath();
        readOnly_ = std::make_shared<std::atomic<int>>(-1);
        try {
            // The thread holds its own share of the flag and a copy of the path, so it may finish
            // after this object is gone. When the path has changed meanwhile, the late answer
            // lands in the old flag and cannot be taken for the new file's.
            std::thread([learnt = readOnly_, path] { *learnt = ReadOnly(path) ? 1 : 0; }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the state stays unknown.
        }
    }
    return *readOnly_ == 1;
}

void PreviewSaver::Save() {
    ImageRendering* rendering = host_.Rendering();
    if (!rendering || !*rendering->GetImage()) return;
    const ImageRef image = *rendering->GetImage();
    try {
        // Such a kind writes nothing and reports nothing: the change would
        // be gone at the next start.
        if (!image->CanSaveProcessParams()) YLM_THROW("CPreviewDoc::OnFileSave", NbErrNoPlaceInFile);
        image->WriteAllMetaDataToFile();
        // Cleared only after the write has returned; a failure skips this line and the changes
        // stay pending.
        host_.SetModified(false);
        saveOutcome = 1;
        readOnly_.reset();
    } catch (...) {
        // Any failure to write the metadata is reported as a failed save.
        saveOutcome = 0;
        // The failure may mean that the file's state has changed, so the next CanSave asks about
        // it again.
        readOnly_.reset();
        MessageBoxService::Current().Show(SaveFailureText(std::current_exception(), image->GetFilePathSpec().GetPath()),
                                          LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
    }
}

// The answer is taken from saveOutcome: Cancel and No set it here, while after Yes it is whatever
// Save or SaveAs leaves.
bool PreviewSaver::SaveModified() {
    if (!host_.IsModified()) return true;
    ImageRendering* rendering = host_.Rendering();
    if (!rendering || !*rendering->GetImage()) return false;
    const ImageRef image = *rendering->GetImage();
    const int answer =
        MessageBoxService::Current().Show(TranslatedText(IDS_SAVE_CHANGES_TO, {image->GetFilePathSpec().GetPath()}),
                                          LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kYesNoCancel);
    if (answer == MessageBoxService::kAnswerCancel) {
        saveOutcome = 0;
    } else if (answer == MessageBoxService::kAnswerNo) {
        saveOutcome = 1;
        // The file is looked at directly here, not through FileReadOnly, whose still unknown state
        // would count as writable and lead to Save instead of Save As.
        host_.DiscardChanges();
    } else if (!ReadOnly(image->GetFilePathSpec())) {
        // A file with no place for the changes is told so as Save tells it,
        // and the window stays: a copy written by Save As keeps no tag.
        Save();
    } else {
        // Save As is the way out; the user is told why Save is not.
        ShowMessage(IDS_FILE_READ_ONLY_SAVE_AS, {image->GetFilePathSpec().GetPath()});
        SaveAs();
    }
    return saveOutcome != 0;
}

// Save As does not touch the modified flag, since the image's own file does not receive the
// changes.
void PreviewSaver::SaveAs() {
    ImageRendering* rendering = host_.Rendering();
    if (!rendering || !*rendering->GetImage()) return;
    const std::string sourceName = (*rendering->GetImage())->GetFileName();
    ProfileItemManager pm;
    std::string folder;
    pm.GetString(PI_LAST_FILE_SAVE_AS_PATH, folder);
    saveAsType = SaveSelectedPresenter::FileTypeFromSettings();
    int type = saveAsType;
    std::string chosen;
    // The dialog lists the folder it is given: weighed first on the file
    // door's side, for it may lie on a place that stopped answering.
    if (!host_.RunSaveAsDialog(ExportRoad::WeighedFolder(folder), ProposedName(sourceName), type, chosen)) {
        saveOutcome = 0;
        return;
    }
    saveAsType = type;
    // Folder and type are remembered as soon as the dialog is confirmed, even if the save is then
    // cancelled or fails.
    pm.SetString(PI_LAST_FILE_SAVE_AS_PATH, FolderOf(chosen));
    pm.SetInt(PI_SAVE_AS_FILE_TYPE, type);
    // The name can differ from the one confirmed in the dialog, as an extension may be added. The
    // replace question is therefore asked later, over this final target.
    const std::string target = TargetFor(chosen, type, sourceName);
    if (type == kFileTypeTIFF)
        SaveAsTIFF(target);
    else if (type == kFileTypeJPEG)
        SaveAsJPEG(target);
    else if (type == kFileTypeAsIs)
        SaveAsZyntif(target);
    else
        saveOutcome = 0;
}

void PreviewSaver::SaveAsTIFF(const std::string& target) { SaveRendered(target, ExportRoad::kTIFF); }

void PreviewSaver::SaveAsJPEG(const std::string& target) { SaveRendered(target, ExportRoad::kJPEG); }

// All questions come before the progress window and the export, so declining one leaves nothing to
// undo.
void PreviewSaver::SaveRendered(const std::string& targetPath, int kind) {
    ImageRendering* rendering = host_.Rendering();
    if (!rendering || !*rendering->GetImage()) {
        saveOutcome = 0;
        return;
    }
    const auto format = ExportRoad::Format(kind);
    const bool tiff = format == ExportRoad::kTIFF;
    // Declared outside the try so that both handlers can close the window; it is still null when a
    // failure comes before it was made.
    std::unique_ptr<SendImageUI::Progress> progress;
    try {
        const ImageRef image = *rendering->GetImage();
        const bool linear = ExportRoad::LinearPossible(image.Get(), rendering->GetProcessParam());
        const ExportRoad::Settings settings = ExportRoad::ReadSettings(format);
        const FilePathSpec target(targetPath);
        // The old file stays until the new one is complete: a cancel or a
        // failure from here on keeps it.
        const ExportRoad::Weighed weighed =
            ExportRoad::WeighTarget(target, {image->GetFilePathSpec().GetPath()}, kOverwritePrompt);
        if (weighed.exists) {
            // After Yes this throws if the target cannot be replaced, and the handlers below
            // report it as a failed save.
            if (ExportRoad::PromptReplace(weighed) != MessageBoxService::kAnswerYes) {
                saveOutcome = 0;
                return;
            }
        }
        // Asked for TIFF only, because PrepareCopy sets the colour mode by the output mode for
        // that format alone.
        if (tiff && settings.outputMode == WorkingSpaceOutputMode::LinearMode && !linear &&
            !ExportRoad::AcceptLinearNotPossible()) {
            saveOutcome = 0;
            return;
        }
        progress = ui_.MakeProgress(tiff ? IDS_SAVING_TIFF_FILES : IDS_SAVING_JPEG_FILES, 0);
        if (!progress) {
            saveOutcome = 0;
            return;
        }
        ExportImageArray array;
        // The export's parameters are set on a copy, so the rendering on show keeps its own colour
        // mode and working space.
        ImageRendering copy(*rendering);
        ExportRoad::PrepareCopy(copy, format, settings);
        ProgressWindowCB strips(*progress, true);
        ExportRoad::Export(copy, target, array, format, settings, &strips);
        int openWith = 0;
        std::string application;
        ProfileItemManager pm;
        pm.GetInt(PI_TIFF_OPEN_WITH, openWith);
        pm.GetString(PI_SEND_FILES_TO_PATH, application);
        // The file is already written at this point: a program that does not start brings a
        // message, but the outcome is still 1. The one setting serves both TIFF and JPEG.
        if (openWith && !ExportRoad::OpenWith(targetPath, application))
            ShowMessage(IDS_SEND_TO_CANNOT_OPEN, {targetPath, application});
        progress->Close();
        saveOutcome = 1;
    } catch (const YlmErrp& error) {
        if (progress) progress->Close();
        saveOutcome = 0;
        // A cancel was the user's own doing, so it gives outcome 0 without a message.
        if (error.GetCode() != NbErrRenderCancelled) ShowExportFailure(std::current_exception(), tiff, targetPath);
    } catch (...) {
        // Any other failure of the export is reported as a failed save.
        if (progress) progress->Close();
        saveOutcome = 0;
        ShowExportFailure(std::current_exception(), tiff, targetPath);
    }
}

void PreviewSaver::SaveAsZyntif(const std::string& targetPath) {
    ImageRendering* rendering = host_.Rendering();
    if (!rendering || !*rendering->GetImage()) {
        saveOutcome = 0;
        return;
    }
    const ImageRef image = *rendering->GetImage();
    // The picture is sources[0] and its sounds follow. The whole list goes to each WeighTarget, so
    // no copy can replace the picture or one of its sounds, as would happen when the chosen folder
    // is the source's own.
    std::vector<std::string> sources{image->GetFilePathSpec().GetPath()};
    for (const FilePathSpec& sound : *image->GetSounds()) sources.push_back(sound.GetPath());
    // These two follow the file in hand, so the failure message names the sound that failed and
    // not the picture.
    std::string shownName = image->GetFileName();
    std::string shownTarget = targetPath;
    bool waiting = false;
    try {
        const FilePathSpec target(targetPath);
        const ExportRoad::Weighed weighed = ExportRoad::WeighTarget(target, sources, kOverwritePrompt);
        if (weighed.exists) {
            if (ExportRoad::PromptReplace(weighed) != MessageBoxService::kAnswerYes) {
                saveOutcome = 0;
                return;
            }
        }
        ui_.BeginWaitCursor();
        waiting = true;
        // The copy reads the source and writes the target, which may lie on
        // a place that stopped answering: on the door's side, the window
        // answering meanwhile.
        const bool modified = host_.IsModified();
        // Taken before the copy starts: the window answers while the door works, and the
        // parameters written should be those of the moment of saving.
        const ImageProcessParam params = rendering->GetProcessParam();
        FileDoor::Run(
            [&] {
                ExportRoad::CopyWithChanges(sources[0], target, *image, params, modified, kSaveAsZyntif);
                return true;
            },
            {});
        const std::string folder = FolderOf(targetPath);
        for (size_t i = 1; i < sources.size(); ++i) {
            shownName = NameOf(sources[i]);
            // The root folder is dropped to avoid a double slash: "/" and "a.wav" give "/a.wav",
            // while "/home/x" gives "/home/x/a.wav".
            shownTarget = (folder == "/" ? std::string() : folder) + "/" + shownName;
            const FilePathSpec soundTarget(shownTarget);
            const ExportRoad::Weighed soundWeighed = ExportRoad::WeighTarget(soundTarget, sources, kOverwritePrompt);
            if (soundWeighed.exists) {
                ui_.RestoreWaitCursor();
                // Declining one sound ends the whole save with outcome 0; the picture and the
                // sounds copied before it stay in place.
                if (ExportRoad::PromptReplace(soundWeighed) != MessageBoxService::kAnswerYes) {
                    ui_.EndWaitCursor();
                    saveOutcome = 0;
                    return;
                }
            }
            FileDoor::Run(
                [&] {
                    ExportRoad::CopyFile(sources[i], soundTarget);
                    return true;
                },
                {});
        }
        ui_.EndWaitCursor();
        saveOutcome = 1;
    } catch (...) {
        // Any failure of the copy is reported as a failed copy.
        if (waiting) ui_.EndWaitCursor();
        saveOutcome = 0;
        MessageBoxService::Current().Show(
            ExportFailureText(std::current_exception(), IDS_SAVE_COPY_FAILED, shownName, shownTarget),
            LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
    }
}
