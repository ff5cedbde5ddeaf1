/*
 * Writes a list of contact sheet images into one chosen folder, rendered as TIFF or JPEG or copied
 * as they are. SaveImagesAs runs the picker, gathers its choices and builds a saver, whose
 * SaveRendered or SaveAsIs then loops over the entries: weigh the target, ask before replacing,
 * write, and ask again on a failure. A throw within one image's work is counted and the loop may
 * go on; a throw outside it ends the batch with a message. TakeEntries makes the copies the loops
 * work on, and the outcome goes back through the caller's lastSaveResult.
 */
#include "SheetBatchSaver.h"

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
#include "SheetSlide.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"

using namespace NimbalCore;

namespace {

constexpr const char* kSaveImage = "SheetBatchSaver::SaveImage";
constexpr int kEndPauseMs = 500;

// The image's own path is at index 0 and its sounds follow. SaveAsIs relies on that order when it
// starts its sound loop at 1.
std::vector<std::string> FilesOf(Image& image) {
    std::vector<std::string> files{image.GetFilePathSpec().GetPath()};
    for (const FilePathSpec& sound : *image.GetSounds()) files.push_back(sound.GetPath());
    return files;
}

} // namespace

// The lock is held just for the copying, not for the batch. A slide without a rendering keeps its
// place as a null entry, so the list is as long as the slides and the loops must skip the nulls.
SheetBatchSaver::Entries SheetBatchSaver::TakeEntries(const std::vector<std::shared_ptr<SheetSlide>>& slides,
                                                      SheetLock& lock) {
    std::lock_guard<SheetLock> guard(lock);
    Entries entries;
    entries.reserve(slides.size());
    for (const auto& slide : slides) {
        ImageRendering* rendering = slide ? slide->GetRendering() : nullptr;
        entries.push_back(rendering ? std::make_shared<ImageRendering>(*rendering) : nullptr);
    }
    return entries;
}

// The picker is spoken to through shared state: type, title and count are set before runPicker,
// and the user's choices are read back from the same state afterwards. Keep that order, or the
// picker shows stale values.
void SheetBatchSaver::SaveImagesAs(SendImageUI& ui, const Entries& entries, const std::string& title,
                                   const std::string& documentTitle,
                                   const std::function<bool(const std::string&)>& runPicker, int& saveAsType,
                                   int& lastSaveResult) {
    ProfileItemManager pm;
    std::string folder;
    pm.GetString(PI_LAST_FILE_SAVE_AS_PATH, folder);
    SaveSelectedState& state = SaveSelectedState::Get();
    saveAsType = SaveSelectedPresenter::FileTypeFromSettings();
    state.fileType = saveAsType;
    state.title = title;
    state.imageCount = int(entries.size());
    // Both must hold: the picker was accepted and a folder was really chosen. Otherwise the result
    // is 0 and the stored folder and file type stay as they were.
    if (!runPicker(folder) || !FolderPickerState::Of(FolderPickerKind::Save).folderChosen) {
        lastSaveResult = 0;
        return;
    }
    BatchSaveChoice choice;
    choice.folder = FolderPickerState::Of(FolderPickerKind::Save).folderPath;
    pm.SetString(PI_LAST_FILE_SAVE_AS_PATH, choice.folder);
    // Read again, since the picker may have changed the type preset above; this value selects the
    // writer below.
    saveAsType = state.fileType;
    pm.SetInt(PI_SAVE_AS_FILE_TYPE, saveAsType);
    choice.numbering = state.renameFiles != 0;
    choice.baseName = state.baseName;
    choice.digits = state.numDigits;
    choice.start = state.startFrom;
    choice.openWith = state.openWith != 0;
    choice.openWithApp = state.openWithApp;
    choice.documentTitle = documentTitle;
    // The saver keeps references to ui and lastSaveResult, so it must not outlive them; the choice
    // is its own copy.
    SheetBatchSaver saver(ui, choice, lastSaveResult);
    if (saveAsType == kFileTypeJPEG)
        saver.SaveAsJPEG(entries);
    else if (saveAsType == kFileTypeAsIs)
        saver.SaveAsIs(entries);
    else
        saver.SaveAsTIFF(entries);
}

SheetBatchSaver::SheetBatchSaver(SendImageUI& ui, BatchSaveChoice choice, int& lastSaveResult)
    : ui_(ui), choice_(std::move(choice)), lastSaveResult_(lastSaveResult) {}

void SheetBatchSaver::ShowMessage(int stringId, const std::vector<std::string>& args) {
    MessageBoxService::Current().Show(TranslatedText(stringId, args), LoadTranslatedString(IDS_APP_TITLE),
                                      MessageBoxService::kOk);
}

// Yes to All skips the question but not the check: a target that cannot be replaced still throws,
// and the caller's loop then counts it as that image's failure.
int SheetBatchSaver::Replace(SendImageUI::Question& overwrite, const ExportRoad::Weighed& weighed) {
    if (!overwrite.YesToAll()) return ExportRoad::AskReplace(&overwrite, weighed);
    ExportRoad::CheckReplaceable(weighed);
    return 1;
}

void SheetBatchSaver::TellCount(const SendImageUI::Question& failure, int saved, int notSaved) {
    // Yes to All let later failures pass without a word: the end of the
    // batch says what came of it.
    if (!failure.YesToAll()) return;
    MessageBoxService::Current().Show(BatchSavedCountText(saved, notSaved), LoadTranslatedString(IDS_APP_TITLE),
                                      MessageBoxService::kOk);
}

void SheetBatchSaver::SaveAsTIFF(const Entries& entries) { SaveRendered(entries, ExportRoad::kTIFF); }

void SheetBatchSaver::SaveAsJPEG(const Entries& entries) { SaveRendered(entries, ExportRoad::kJPEG); }

void SheetBatchSaver::SaveRendered(const Entries& entries, int kind) {
    const auto format = ExportRoad::Format(kind);
    const bool tiff = format == ExportRoad::kTIFF;
    const int n = int(entries.size());
    const BatchSaveNames names(choice_.folder, choice_.numbering, choice_.baseName, choice_.digits, n);
    // Two separate questions, so that Yes to All for replacing files does not also silence
    // failures, nor the other way round.
    std::unique_ptr<SendImageUI::Question> failure = ui_.MakeQuestion();
    std::unique_ptr<SendImageUI::Question> overwrite = ui_.MakeQuestion();
    overwrite->SetSecondButtonText(LoadTranslatedString(IDS_SEND_TO_CANCEL));
    const ExportRoad::Settings settings = ExportRoad::ReadSettings(format);

    // Settled once for the whole batch, before a window opens or a file is written. One image that
    // cannot be linear is enough to ask, and a refusal leaves lastSaveResult_ untouched.
    if (tiff && settings.outputMode == WorkingSpaceOutputMode::LinearMode) {
        bool allLinear = true;
        for (const auto& entry : entries)
            if (entry && *entry->GetImage() &&
                !ExportRoad::LinearPossible(entry->GetImage()->Get(), entry->GetProcessParam()))
                allLinear = false;
        if (!allLinear && !ExportRoad::AcceptLinearNotPossible()) return;
    }

    const int failedText = tiff ? IDS_SEND_TO_SAVE_FAILED : IDS_SAVE_JPEG_FAILED;
    std::unique_ptr<SendImageUI::Progress> progress;
    std::string targetPath;
    // Needs a live progress window, so it may be called only after the null check below. It leaves
    // progress null, which is why the outer catch tests it before closing.
    auto end = [&](int result) {
        lastSaveResult_ = result;
        progress->Close();
        progress.reset();
    };
    try {
        // Several images: one step each. One image: the bar follows its
        // strips and Cancel stops its rendering.
        progress = ui_.MakeProgress(tiff ? IDS_SAVING_TIFF_FILES : IDS_SAVING_JPEG_FILES, n >= 2 ? n : 0);
        if (!progress) return;
        ProgressWindowCB strips(*progress, n == 1);
        ExportImageArray array;
        // Advances for each image tried, failed ones included, but not for empty entries. Starting
        // at 5 with three images of which the second fails, the numbers used are 5, 6 and 7.
        int number = choice_.start;
        int saved = 0, notSaved = 0;
        for (const auto& entry : entries) {
            if (progress->CancelPressed()) return end(0);
            if (!entry || !*entry->GetImage()) continue;
            const ImageRef image = *entry->GetImage();
            const std::string sourceName = image->GetFileName();
            targetPath = names.Target(number++, sourceName, tiff ? ".tif" : ".jpg");
            const FilePathSpec target(targetPath);
            bool cancelled = false;
            std::exception_ptr failed;
            try {
                // Thrown inside the image's own try, so a refused name is asked about like any
                // other failure instead of ending the batch.
                if (names.Refused(targetPath)) YLM_THROW(kSaveImage, NbErrFileOpenFailed);
                // Replacing a file the batch reads would destroy it before
                // the rendering is made: WeighTarget refuses it.
                const ExportRoad::Weighed weighed = ExportRoad::WeighTarget(target, FilesOf(*image), kSaveImage);
                if (weighed.exists && Replace(*overwrite, weighed) == 2) return end(0);
                // Prepared and rendered from a copy, as the entry belongs to the caller's list.
                ImageRendering copy(*entry);
                ExportRoad::PrepareCopy(copy, format, settings);
                ExportRoad::Export(copy, target, array, format, settings, &strips);
                // The file is already written here, so an application that will not open it does
                // not make the image a failure: after Yes it still counts as saved.
                if (choice_.openWith && !ExportRoad::OpenWith(targetPath, choice_.openWithApp) &&
                    !failure->YesToAll()) {
                    const std::string text =
                        TranslatedText(IDS_SEND_TO_CANNOT_OPEN, {targetPath, choice_.openWithApp}) +
                        LoadTranslatedString(IDS_CONTINUE_SAVING);
                    if (failure->Ask(text) == 2) return end(0);
                }
            } catch (const YlmErrp& error) {
                // A cancel arrives as an error code and must be told apart from a real failure,
                // which is kept and asked about after the try block.
                cancelled = error.GetCode() == NbErrRenderCancelled;
                if (!cancelled) failed = std::current_exception();
            } catch (...) {
                // Any failure of one image is asked about; the rest go on.
                failed = std::current_exception();
            }
            // A cancelled rendering has removed its own file: nothing to say.
            if (cancelled) return end(0);
            // Empty entries were skipped earlier and are in neither count. Ten entries with one
            // empty and two failures give 7 saved and 2 not saved, told as 7 of 9.
            ++(failed ? notSaved : saved);
            if (failed && !failure->YesToAll()) {
                const std::string text = ExportFailureText(failed, failedText, sourceName, targetPath,
                                                           LoadTranslatedString(IDS_CONTINUE_SAVING));
                if (failure->Ask(text) == 2) return end(0);
            }
            if (n >= 2) progress->Step();
        }
        ui_.Pause(kEndPauseMs);
        // Closes the progress window before the count is shown. The 1 says that the loop ran to
        // its end, also when failures were passed over on the way.
        end(1);
        TellCount(*failure, saved, notSaved);
    } catch (...) {
        // Any failure of the batch ends it with its message.
        if (progress) progress->Close();
        progress.reset();
        // The document's title stands where an image's name would, and targetPath is the last
        // target reached, empty if the batch failed before its first.
        ShowMessage(failedText, {choice_.documentTitle, targetPath});
    }
}

void SheetBatchSaver::SaveAsIs(const Entries& entries) {
    const int n = int(entries.size());
    const BatchSaveNames names(choice_.folder, choice_.numbering, choice_.baseName, choice_.digits, n);
    std::unique_ptr<SendImageUI::Question> failure = ui_.MakeQuestion();
    std::unique_ptr<SendImageUI::Question> overwrite = ui_.MakeQuestion();
    overwrite->SetSecondButtonText(LoadTranslatedString(IDS_SEND_TO_CANCEL));
    std::unique_ptr<SendImageUI::Progress> progress;
    std::string targetPath;
    auto end = [&](int result) {
        lastSaveResult_ = result;
        progress->Close();
        progress.reset();
    };
    try {
        // One step per entry even for a single image, as a plain copy reports no percent.
        progress = ui_.MakeProgress(IDS_SAVING_FILES, n);
        if (!progress) return;
        int number = choice_.start;
        int saved = 0, notSaved = 0;
        for (const auto& entry : entries) {
            if (progress->CancelPressed()) return end(0);
            if (!entry || !*entry->GetImage()) continue;
            const ImageRef image = *entry->GetImage();
            const std::string sourcePath = image->GetFilePathSpec().GetPath();
            const std::string sourceName = image->GetFileName();
            targetPath = names.Target(number++, sourceName, std::string());
            // Follows the file being written, so a failure names the sound file that could not be
            // copied rather than the image's copy.
            std::string shownTarget = targetPath;
            // Taken outside the inner try: a throw here ends the batch. The full list goes into
            // each weighing below, so no copy may replace the image or a sound still to be read.
            const std::vector<std::string> sources = FilesOf(*image);
            try {
                if (names.Refused(targetPath)) YLM_THROW(kSaveImage, NbErrFileOpenFailed);
                const FilePathSpec target(targetPath);
                const ExportRoad::Weighed weighed = ExportRoad::WeighTarget(target, sources, kSaveImage);
                if (weighed.exists && Replace(*overwrite, weighed) == 2) return end(0);
                // The copy reads the source and writes the target, which
                // may lie on a place that stopped answering: on the door's
                // side, the progress window going meanwhile.
                FileDoor::Run(
                    [&] {
                        ExportRoad::CopyWithChanges(sourcePath, target, *image, entry->GetProcessParam(),
                                                    image->IsModified(), kSaveImage);
                        return true;
                    },
                    {});
                // The sound files keep their own names beside the copy.
                for (size_t i = 1; i < sources.size(); ++i) {
                    const std::string& sound = sources[i];
                    shownTarget = choice_.folder + "/" + FilePathSpec(sound).GetFileName();
                    const FilePathSpec soundTarget(shownTarget);
                    const ExportRoad::Weighed soundWeighed = ExportRoad::WeighTarget(soundTarget, sources, kSaveImage);
                    // Cancelling here ends the batch with the image's own copy already in the
                    // folder; nothing in this loop takes it back.
                    if (soundWeighed.exists && Replace(*overwrite, soundWeighed) == 2) return end(0);
                    FileDoor::Run(
                        [&] {
                            ExportRoad::CopyFile(sound, soundTarget);
                            return true;
                        },
                        {});
                }
                // Reached only after the image and its sounds are all copied. If a sound fails,
                // the whole image counts as not saved, though its own copy was written.
                ++saved;
            } catch (...) {
                // Any failure of one copy is asked about; the rest go on.
                ++notSaved;
                if (!failure->YesToAll()) {
                    const std::string shownName = choice_.numbering ? BatchSaveNames::Stem(sourceName) : sourceName;
                    // Built inside the handler, because std::current_exception() gives the failure
                    // only while it is being handled.
                    const std::string text =
                        ExportFailureText(std::current_exception(), IDS_SAVE_COPY_FAILED, shownName, shownTarget,
                                          LoadTranslatedString(IDS_CONTINUE_SAVING));
                    if (failure->Ask(text) == 2) return end(0);
                }
            }
            progress->Step();
        }
        ui_.Pause(kEndPauseMs);
        end(1);
        TellCount(*failure, saved, notSaved);
    } catch (...) {
        // Any failure of the batch ends it with its message.
        if (progress) progress->Close();
        progress.reset();
        ShowMessage(IDS_SAVE_COPY_FAILED, {choice_.documentTitle, targetPath});
    }
}
