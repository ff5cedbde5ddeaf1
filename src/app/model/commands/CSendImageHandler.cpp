/*
 * Renders images to TIFF where needed and starts the editor on the results, either for one
 * rendering or for a whole selection. Both ways read the folder into sendToFolder_ through
 * CheckSendToFolder before rendering, put the file to open in launchPath_ and then call
 * OpenWithEditor. The single image stops at its first failure, while the batch can ask whether to
 * go on. The wait cursor is begun and ended by hand, so each early return in the render methods
 * has to end it, and the batch must also close its progress window.
 */
#include "CSendImageHandler.h"

#include "ExportImageArray.h"
#include "ExportRoad.h"
#include "Image.h"
#include "ImageRef.h"
#include "ImageRendering.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "NbErrorCodes.h"
#include "ProfileItemManager.h"
#include "ProgressWindowCB.h"
#include "SaveFailureText.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"

#include <memory>

using namespace NimbalCore;

namespace {

constexpr const char* kOverwritePrompt = "CSendImageHandler::SaveAsOverwritePrompt";
constexpr int kEndPauseMs = 500;

} // namespace

CSendImageHandler::CSendImageHandler(SendImageUI& ui) : ui_(ui) {}

// "a.b.raw" in "/out" gives "/out/a.b.tif", and a name without a dot keeps its full length. Names
// that differ only in their extension share one target, so the second meets the overwrite check.
std::string CSendImageHandler::TargetPath(const std::string& folder, const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    return folder + "/" + base + ".tif";
}

void CSendImageHandler::ShowMessage(int stringId, const std::vector<std::string>& args) {
    MessageBoxService::Current().Show(TranslatedText(stringId, args), LoadTranslatedString(IDS_APP_TITLE),
                                      MessageBoxService::kOk);
}

// Taking the exception as a pointer lets callers report it after their catch block has ended, as
// the batch does.
void CSendImageHandler::ShowSendFailure(const std::exception_ptr& failure, const std::string& sourceName,
                                        const std::string& targetPath) {
    MessageBoxService::Current().Show(ExportFailureText(failure, IDS_SEND_TO_SAVE_FAILED, sourceName, targetPath),
                                      LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
}

// The list is borrowed, not copied, so it must stay alive until this call returns.
void CSendImageHandler::SendImages(const std::vector<ImageRendering*>* selection) {
    if (!selection) return;
    selection_ = selection;
    if (CheckSendToFolder()) RenderAndSendAll();
}

void CSendImageHandler::SendImage(ImageRendering* rendering) {
    if (!rendering) return;
    rendering_ = rendering;
    const ImageRef image = *rendering->GetImage();
    if (!image) return;
    launchPath_ = image->GetFilePathSpec().GetPath();
    // An image that needs no rendering skips the folder check, so it opens even when no send-to
    // folder is set.
    if (image->ImageShouldBeRenderedForExport()) {
        if (!CheckSendToFolder()) return;
        RenderOne();
        // RenderOne reports only through succeeded_. A declined question, a cancelled render and a
        // failure all leave 0 there, and then no editor is started.
        if (succeeded_ == 0) return;
        // By now RenderOne has turned sendToFolder_ from the folder into the full path of the
        // written file.
        launchPath_ = sendToFolder_;
    }
    OpenWithEditor();
}

// Fills sendToFolder_, which both render methods build their target paths from, so it has to run
// before them.
bool CSendImageHandler::CheckSendToFolder() {
    ProfileItemManager().GetString(PI_SEND_TO_FOLDER, sendToFolder_);
    if (sendToFolder_.empty()) {
        ShowMessage(IDS_SEND_TO_FOLDER_MISSING, {});
        return false;
    }
    bool folder = false;
    try {
        folder = FilePathSpec(sendToFolder_).IsFolder();
    } catch (...) {
        // A folder whose state cannot be read counts as missing.
        folder = false;
    }
    if (!folder) {
        ShowMessage(IDS_SEND_TO_FOLDER_INVALID, {});
        return false;
    }
    return true;
}

void CSendImageHandler::OpenWithEditor() {
    // The editor is read anew for each launch, so a batch picks up a setting changed while it
    // runs. A failed launch shows a message but leaves succeeded_ alone, and the batch still
    // counts the image as saved.
    ProfileItemManager().GetString(PI_SEND_FILES_TO_PATH, editorPath_);
    if (!ExportRoad::OpenWith(launchPath_, editorPath_))
        ShowMessage(IDS_SEND_TO_CANNOT_OPEN, {launchPath_, editorPath_});
}

// Needs rendering_ and a sendToFolder_ that still holds the folder. Each way out ends the wait
// cursor begun here.
void CSendImageHandler::RenderOne() {
    ui_.BeginWaitCursor();
    std::string sourceName;
    try {
        ImageRef image = *rendering_->GetImage();
        sourceName = image->GetFileName();
        // The member is reused for the target file's path, which SendImage launches and the catch
        // blocks name in their message. A second call without CheckSendToFolder in between would
        // append a file name to a file path.
        sendToFolder_ = TargetPath(sendToFolder_, sourceName);
        const FilePathSpec target(sendToFolder_);
        const bool linear = ExportRoad::LinearPossible(image.Get(), rendering_->GetProcessParam());
        const ExportRoad::Settings settings = ExportRoad::ReadSettings(ExportRoad::kTIFF);

        // What stands at the target is weighed on the file door's side: it
        // may lie on a place that stopped answering.
        const ExportRoad::Weighed weighed = ExportRoad::WeighTarget(target, {}, kOverwritePrompt);
        if (weighed.exists) {
            // Any answer but Yes ends the send with the existing file left in place.
            if (ExportRoad::PromptReplace(weighed) != MessageBoxService::kAnswerYes) {
                succeeded_ = 0;
                ui_.EndWaitCursor();
                return;
            }
            ui_.RestoreWaitCursor();
        }
        ExportImageArray array;
        // The export settings are applied to a copy, not to the rendering that was handed in.
        ImageRendering copy(*rendering_);
        // The tests run from left to right, so the warning appears only when linear output is set
        // and this image cannot have it.
        if (settings.outputMode == WorkingSpaceOutputMode::LinearMode && !linear && !AcceptLinearNotPossible()) {
            succeeded_ = 0;
            ui_.EndWaitCursor();
            return;
        }
        ExportRoad::PrepareCopy(copy, ExportRoad::kTIFF, settings);
        ExportRoad::Export(copy, target, array, ExportRoad::kTIFF, settings, nullptr);
        succeeded_ = 1;
    } catch (const YlmErrp& error) {
        succeeded_ = 0;
        // A cancelled render ends without a message, since it is not a failure to report.
        if (error.GetCode() != NbErrRenderCancelled)
            ShowSendFailure(std::current_exception(), sourceName, sendToFolder_);
    } catch (...) {
        // Any other failure of the export is reported as a failed send.
        succeeded_ = 0;
        ShowSendFailure(std::current_exception(), sourceName, sendToFolder_);
    }
    ui_.EndWaitCursor();
}

// The wait cursor is restored only on acceptance; after a refusal both callers end it at once.
bool CSendImageHandler::AcceptLinearNotPossible() {
    if (!ExportRoad::AcceptLinearNotPossible()) return false;
    ui_.RestoreWaitCursor();
    return true;
}

// Settles the linear-mode question for the whole selection first, then takes the images one by
// one: weigh the target, export, open the editor. A failure inside an image's own try block can be
// skipped by the user; one outside it ends the run in the outer catch.
void CSendImageHandler::RenderAndSendAll() {
    ui_.BeginWaitCursor();
    std::unique_ptr<SendImageUI::Progress> progress;
    std::string sourceName, targetPath;
    // Does nothing when there is no window or it is already closed, so the outer catch can call it
    // at any stage.
    auto closeProgress = [&] {
        if (progress) progress->Close();
        progress.reset();
    };
    try {
        // Both questions live for the whole run so that a Yes to All is remembered from image to
        // image. They are separate objects, so agreeing to all overwrites does not also accept all
        // failures.
        std::unique_ptr<SendImageUI::Question> failure = ui_.MakeQuestion();
        std::unique_ptr<SendImageUI::Question> overwrite = ui_.MakeQuestion();
        overwrite->SetSecondButtonText(LoadTranslatedString(IDS_SEND_TO_CANCEL));
        const ExportRoad::Settings settings = ExportRoad::ReadSettings(ExportRoad::kTIFF);

        // The batch works on copies of the slides' renderings: while its
        // progress window runs the program's events, the contact sheet may
        // drop a slide, and its rendering with it.
        std::vector<std::unique_ptr<ImageRendering>> entries;
        // Null entries keep their place, so the progress total still equals the size of the
        // selection.
        for (ImageRendering* entry : *selection_)
            entries.push_back(entry ? std::make_unique<ImageRendering>(*entry) : nullptr);

        // The first image that cannot be linear triggers the warning, and one acceptance covers
        // the rest. Asking here means a refusal stops the run before any file is written.
        if (settings.outputMode == WorkingSpaceOutputMode::LinearMode) {
            for (const auto& entry : entries) {
                if (!entry) continue;
                Image* image = entry->GetImage()->Get();
                if (!image || !image->ImageShouldBeRenderedForExport()) continue;
                if (ExportRoad::LinearPossible(image, entry->GetProcessParam())) continue;
                if (!AcceptLinearNotPossible()) {
                    succeeded_ = 0;
                    ui_.EndWaitCursor();
                    return;
                }
                break;
            }
        }

        // A single image gets no progress window, and Export then receives a null callback.
        if (entries.size() > 1) progress = ui_.MakeProgress(IDS_SENDING_FILES, int(entries.size()));
        std::unique_ptr<ProgressWindowCB> responsive;
        if (progress) responsive = std::make_unique<ProgressWindowCB>(*progress, false);
        ExportImageArray array;
        int saved = 0, notSaved = 0;

        for (const auto& entry : entries) {
            if (progress && progress->CancelPressed()) {
                closeProgress();
                ui_.EndWaitCursor();
                return;
            }
            // Each path that goes on to the next image must call this, or the progress would fall
            // short of its total.
            auto step = [&] {
                if (progress) progress->Step();
            };
            if (!entry) {
                step();
                continue;
            }
            const ImageRef image = *entry->GetImage();
            if (!image) {
                step();
                continue;
            }
            sourceName = image->GetFileName();
            // Cleared so that a failure while opening an image's own file does not name the
            // previous image's target.
            targetPath.clear();
            // Images opened directly count neither as saved nor as not saved in the closing
            // message.
            if (!image->ImageShouldBeRenderedForExport()) {
                launchPath_ = image->GetFilePathSpec().GetPath();
                OpenWithEditor();
                step();
                continue;
            }
            targetPath = TargetPath(sendToFolder_, sourceName);
            const FilePathSpec target(targetPath);
            // One image's failure scope: the replace, the export and the
            // launch.
            bool cancelled = false;
            std::exception_ptr failed;
            try {
                const ExportRoad::Weighed weighed = ExportRoad::WeighTarget(target, {}, kOverwritePrompt);
                if (weighed.exists) {
                    // After Yes to All the question is skipped but the target is still checked; an
                    // exception from that check counts as this image's failure.
                    if (overwrite->YesToAll()) {
                        ExportRoad::CheckReplaceable(weighed);
                    } else {
                        // Answer 2 ends the whole run, not just this image. Files already written
                        // stay, and their editors have been started.
                        if (ExportRoad::AskReplace(overwrite.get(), weighed) == 2) {
                            succeeded_ = 0;
                            closeProgress();
                            ui_.EndWaitCursor();
                            return;
                        }
                        ui_.RestoreWaitCursor();
                    }
                }
                ImageRendering copy(*entry);
                ExportRoad::PrepareCopy(copy, ExportRoad::kTIFF, settings);
                ExportRoad::Export(copy, target, array, ExportRoad::kTIFF, settings, responsive.get());
                launchPath_ = targetPath;
                OpenWithEditor();
            } catch (const YlmErrp& error) {
                // Cancelling and failing are only noted here and handled after the try block,
                // where the run can end or the user can be asked. The exception pointer keeps the
                // error alive until then.
                cancelled = error.GetCode() == NbErrRenderCancelled;
                if (!cancelled) failed = std::current_exception();
            } catch (...) {
                // Any other failure of one image is a failed send of that image.
                failed = std::current_exception();
            }
            if (cancelled) {
                succeeded_ = 0;
                closeProgress();
                ui_.EndWaitCursor();
                return;
            }
            // A set exception pointer counts as true, so exactly one of the two counters goes up.
            ++(failed ? notSaved : saved);
            if (failed && !failure->YesToAll()) {
                const std::string text = ExportFailureText(failed, IDS_SEND_TO_SAVE_FAILED, sourceName, targetPath,
                                                           LoadTranslatedString(IDS_CONTINUE_SAVING));
                if (failure->Ask(text) == 2) {
                    succeeded_ = 0;
                    closeProgress();
                    ui_.EndWaitCursor();
                    return;
                }
                ui_.RestoreWaitCursor();
            }
            step();
        }
        closeProgress();
        ui_.Pause(kEndPauseMs);
        // Reaching the end counts as success even if some images failed and the user chose to
        // continue.
        succeeded_ = 1;
        // Yes to All let later failures pass without a word: the end says
        // what came of the run.
        if (failure->YesToAll())
            MessageBoxService::Current().Show(BatchSavedCountText(saved, notSaved), LoadTranslatedString(IDS_APP_TITLE),
                                              MessageBoxService::kOk);
    } catch (...) {
        // Any failure of the run ends it with its message.
        succeeded_ = 0;
        // The names are declared outside the try block so that they can be shown here; both are
        // still empty if the run failed before its first image.
        closeProgress();
        ShowMessage(IDS_SEND_TO_SAVE_FAILED, {sourceName, targetPath});
    }
    ui_.EndWaitCursor();
}
