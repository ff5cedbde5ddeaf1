/*
 * Drives image commands without windows: a command asks the document for its images, brackets its
 * work with BeginCommand and EndCommand, and opens undo steps that go to a real UndoHistory.
 * CommandDocBase holds that history and writes the order of calls as short lines into log, which a
 * test compares with the course it expects. SheetCommandDoc passes selection, focus and params on
 * to a real SheetDocument, while PreviewCommandDoc owns a single rendering and applies params
 * straight to it. CommandImage sits below both and supplies the answers and errors that steer a
 * command into its different branches.
 */
#pragma once
// The documents the command tests run on: a test image whose answers to
// the commands' questions the test sets, and a contact sheet (the sheet's
// logic over such images, all selected in order) and a preview of one
// image, each with a real undo history and a log of the command's course.
// With a frame state set, their Paste Settings pastes its copied settings.
#include "FakeSheetSeams.h"
#include "ImageCommandDocument.h"
#include "ImageCommandIds.h"
#include "MainFrameState.h"
#include "PasteSettingsCommand.h"
#include "PreviewParamsApply.h"
#include "QuietUndoHost.h"
#include "SheetDocument.h"
#include "UndoHistory.h"
#include "UndoHost.h"

#include "../../core/FakeImage.h"

#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace commandtest {

using NimbalCore::ImageProcessParam;
using NimbalCore::ImageRendering;

// A test image whose answers to the commands' questions the test sets.
class CommandImage : public coretest::FakeImage {
public:
    // The name is a bare file name: "a.zyr" becomes the path "/photos/a.zyr".
    explicit CommandImage(const std::string& name, int32_t width = 3000, int32_t height = 2000)
        : FakeImage("/photos/" + name, width, height) {}

    // An error code in throwOnValidate wins over refuse: with both set the call throws and no
    // validation result comes back. The params themselves are not looked at, so the answer depends
    // on the test's fields alone.
    ValidationCodes ValidateProcessParams(const ImageProcessParam&) override {
        if (throwOnValidate) YLM_THROW("CommandImage::ValidateProcessParams", throwOnValidate);
        return refuse ? ImageProcessParam::LightingUnsupported : ImageProcessParam::Valid;
    }
    void GetBalanceKelvinRange(ImageProcessParam::BalanceType type, uint16_t* low, uint16_t* standard,
                               uint16_t* high) override {
        // A type missing from the table answers 0, 0, 0 instead of failing, so a test can erase an
        // entry to get an image without a range for that type. With the table as it starts,
        // BalanceTungsten answers low 2500, standard 3200 and high 4000.
        const auto at = kelvin.find(type);
        const std::array<uint16_t, 3> range = at == kelvin.end() ? std::array<uint16_t, 3>{0, 0, 0} : at->second;
        *low = range[0];
        *standard = range[1];
        *high = range[2];
    }
    bool CanAdjustWhitePoint() override { return adjustWhitePoint; }
    bool CanChangeLook() override { return changeLook; }
    std::vector<std::string> GetAvailableLooks() override { return looks; }
    // A rename in memory: the file name changes and the listeners are told,
    // unless the new name is listed with the error code to throw. An image
    // put on a disk renames its file there, as the program's images do.
    void Rename(const NimbalCore::FilePathSpec& newPath) override {
        // Recorded before anything can fail, so renames lists the attempts, including those that
        // then throw.
        renames.push_back(newPath.GetFileName());
        // From here an image on disk takes the core's own path, and neither renameFailures nor
        // throwOtherOnRename has a say.
        if (onDisk) return NimbalCore::Image::Rename(newPath);
        // The lookup is by the new file name without its folder, so one image can fail for one
        // name and succeed for the next.
        if (const auto at = renameFailures.find(newPath.GetFileName()); at != renameFailures.end())
            YLM_THROW("CommandImage::Rename", at->second);
        // An exception of a type other than the core's, for the handlers a command keeps for
        // errors it has no code for. A name listed in renameFailures throws its core error first.
        if (throwOtherOnRename) throw std::runtime_error("not a core error");
        // The old path must be saved before path_ is overwritten, and both must be set before the
        // listeners are told, since a listener may ask the image for its name at once.
        previousPath_ = path_;
        path_ = NimbalCore::FilePathSpec(newPath.GetPath());
        NotifyImageChange(NimbalCore::ImageChangeRenamed);
    }
    // Adds only the path to the image's list and creates no file. The folder is /photos/ even
    // after PutOnDisk.
    void AddSoundNamed(const std::string& name) { sounds_.emplace_back("/photos/" + name); }
    // The image's file is the one of its name in that folder.
    void PutOnDisk(const std::string& folder) {
        // Only the path changes: no file is written and no listener is told, so the test creates
        // the file itself and best calls this before documents show the image. The folder is given
        // without a closing slash.
        path_ = NimbalCore::FilePathSpec(folder + "/" + path_.GetFileName());
        onDisk = true;
    }
    // Independent of adjustWhitePoint: custom and click balance answer false and the other types
    // true, even when CanAdjustWhitePoint says false.
    bool CanAdjustWhitePointForBalanceType(ImageProcessParam::BalanceType type) override {
        return type != ImageProcessParam::BalanceCustom && type != ImageProcessParam::BalanceClick;
    }
    std::vector<ImageProcessParam::NoiseReductionMode> GetNoiseReductionModes() override { return noiseModes; }
    std::vector<ImageProcessParam::Lighting> GetSupportedIlluminants() override { return illuminants; }
    std::vector<ImageProcessParam::BalanceType> GetSupportedBalanceTypes() override { return balanceTypes; }
    bool HasAutoParams() override { return hasAuto; }
    bool HasAtCaptureParams() override { return hasAtCapture; }
    ImageProcessParam GetAutoParams() override { return autoParams; }
    ImageProcessParam GetAtCaptureParams() override { return atCaptureParams; }
    bool CanClickBalance() override { return clickBalance; }
    std::string GetAnnotation() override { return annotation; }
    void SetAnnotation(const std::string& text) override { annotation = text; }
    void CalculateClickBalance(int, int, uint16_t* a, uint16_t* b, uint16_t* c) override {
        // Thrown before the three results are written, so after an error the caller's variables
        // still hold what they held before.
        if (clickError) YLM_THROW("CommandImage::CalculateClickBalance", clickError);
        *a = clickTriple[0];
        *b = clickTriple[1];
        *c = clickTriple[2];
    }

    int clickError = 0;
    std::array<uint16_t, 3> clickTriple{100, 200, 300};
    bool refuse = false;
    int throwOnValidate = 0;
    bool adjustWhitePoint = true;
    bool hasAuto = false;
    bool hasAtCapture = false;
    bool clickBalance = true;
    bool changeLook = true;
    bool throwOtherOnRename = false;
    bool onDisk = false;
    std::vector<std::string> looks;
    std::vector<std::string> renames;
    std::map<std::string, int> renameFailures;
    std::string annotation;
    // Each entry is low, standard, high, in the order GetBalanceKelvinRange hands them out.
    std::map<ImageProcessParam::BalanceType, std::array<uint16_t, 3>> kelvin{
        {ImageProcessParam::BalanceDaylight, {4000, 5500, 7000}},
        {ImageProcessParam::BalanceTungsten, {2500, 3200, 4000}},
        {ImageProcessParam::BalanceFluorescent, {3500, 4000, 5000}},
        {ImageProcessParam::BalanceFlash, {5000, 5900, 7500}},
        {ImageProcessParam::BalanceCustom, {3000, 5000, 8000}},
        {ImageProcessParam::BalanceAuto, {4500, 5200, 6000}},
        {ImageProcessParam::BalanceClick, {3000, 5000, 9000}}};
    std::vector<ImageProcessParam::NoiseReductionMode> noiseModes{
        ImageProcessParam::NoiseOff, ImageProcessParam::NoiseBasic, ImageProcessParam::NoiseAdvanced,
        ImageProcessParam::NoiseMoire};
    std::vector<ImageProcessParam::Lighting> illuminants{
        ImageProcessParam::LightingDaylight, ImageProcessParam::LightingTungsten,
        ImageProcessParam::LightingFluorescent, ImageProcessParam::LightingFlash};
    std::vector<ImageProcessParam::BalanceType> balanceTypes{
        ImageProcessParam::BalanceDaylight, ImageProcessParam::BalanceCustom, ImageProcessParam::BalanceAuto,
        ImageProcessParam::BalanceClick};
    ImageProcessParam autoParams;
    ImageProcessParam atCaptureParams;
};

// What both test documents share: the undo history and a log of the
// command's course.
class CommandDocBase : public ImageCommandDocument, public UndoDocument {
public:
    // The history keeps this object as its document while the derived part is not yet constructed,
    // so nothing may be asked of the document until the constructors are done.
    CommandDocBase() : history(*this, host) {}
    std::vector<ImageRendering*> GetSelectedImages() override = 0;
    bool GetFocusedImage(ImageRendering** rendering) override = 0;
    void BeginUndo(int undoTextId, int redoTextId, bool keepParams, bool keepIPTC, bool keepTags, bool keepAnnotation,
                   bool keepFileNames) override {
        // The line is written before the history acts, so whatever the history asks of the
        // document comes after "step" in the log. Discarding, reverting, undoing and redoing write
        // no line of their own.
        log.push_back("step");
        history.BeginUndo(undoTextId, redoTextId, keepParams, keepIPTC, keepTags, keepAnnotation, keepFileNames);
    }
    void EndUndo() override {
        log.push_back("close step");
        history.EndUndo();
    }
    void DiscardLastUndo() override { history.DiscardLastUndo(); }
    void RevertLastUndo(bool pop) override { history.RevertLastUndo(pop); }
    void RevertGroupsOfLastUndo(const std::vector<int>& groups) override { history.RevertGroupsOfLastUndo(groups); }
    void Undo() override { history.Undo(); }
    void Redo() override { history.Redo(); }
    int GetUndoTextId() override { return history.GetUndoTextId(); }
    int GetRedoTextId() override { return history.GetRedoTextId(); }
    bool PasteSettings(const std::vector<int>& groups) override {
        log.push_back("paste");
        // Without a frame the paste fails with false, yet "paste" is already in the log, so a test
        // can tell a refused paste from one that was never asked for.
        return frame && PasteSettingsCommand::PasteGroups(*this, frame, groups);
    }
    void SetDialogActive(bool active) override { log.push_back(active ? "dialog on" : "dialog off"); }
    void MarkModified() override { ++modifiedMarks; }
    bool HasMainWindow() override { return true; }
    int CurrentTool() override { return tool; }

    // Must stay declared above history, which is constructed with it: members are built in this
    // order and destroyed in reverse, so the host outlives the history.
    apptest::QuietUndoHost host;
    UndoHistory history;
    std::vector<std::string> log;
    int modifiedMarks = 0;
    int tool = kCmdSelectTool;
    // Not owned; a test that sets it keeps the frame state alive as long as the document may
    // paste.
    MainFrameState* frame = nullptr;
};

// The contact sheet: the sheet's logic with its slides, every slide
// selected in order; the command's lock is the sheet's document lock.
class SheetCommandDoc : public CommandDocBase {
public:
    // The sheet is constructed from queue, so queue must stay declared before it. The host is set
    // before the first image is found, so that the sheet has its host when the slides arrive.
    explicit SheetCommandDoc(const std::vector<CommandImage*>& images)
        : sheet(std::make_shared<SheetDocument>(queue, nullptr)) {
        sheet->SetHost(&sheetHost);
        for (CommandImage* image : images) sheet->ImageFound(NimbalCore::ImageRef(image));
        for (const SheetDocument::SlidePtr& slide : sheet->GetSlides()) sheet->SelectSlide(slide);
        // Drops the lines written while the sheet was filled, so a test's log begins with its
        // command. Only the log is emptied: counters such as added keep what the setup counted.
        sheetHost.TakeLog();
    }
    // Closed in the destructor's body, while the queue and the host are still alive for whatever
    // the sheet does on closing.
    ~SheetCommandDoc() override { sheet->Close(); }
    Kind CommandKind() override { return Kind::kSheet; }
    std::vector<ImageRendering*> GetSelectedImages() override { return sheet->GetSelectedImages(); }
    bool GetFocusedImage(ImageRendering** rendering) override { return sheet->GetFocusedImage(rendering); }
    std::optional<UndoSelection> GetUndoSelection() override { return sheet->GetUndoSelection(); }
    void RestoreSelection(UndoSelection selection) override { sheet->RestoreSelection(std::move(selection)); }
    bool ApplyProcessParams(const ImageProcessParam& params, ImageRendering* rendering) override {
        // The prefix shows whether the params were applied between BeginCommand and EndCommand:
        // "locked apply a.zyr" inside the pair, "apply a.zyr" outside it.
        log.push_back(std::string(locked > 0 ? "locked " : "") + "apply " + (*rendering->GetImage())->GetFileName());
        return sheet->ApplyProcessParams(params, rendering);
    }
    void BeginCommand() override {
        log.push_back("wait cursor");
        // The count goes up only once the lock is held, and EndCommand lowers it before unlocking,
        // so a locked above 0 means that the document lock is held. A BeginCommand without its
        // EndCommand leaves the sheet locked.
        sheet->DocumentLock().lock();
        ++locked;
    }
    void EndCommand() override {
        --locked;
        sheet->DocumentLock().unlock();
        log.push_back("cursor back");
    }

    std::shared_ptr<sheettest::DrainedQueue> queue = std::make_shared<sheettest::DrainedQueue>();
    sheettest::LoggingSheetHost sheetHost;
    std::shared_ptr<SheetDocument> sheet;
    int locked = 0;
};

// The preview of one image.
class PreviewCommandDoc : public CommandDocBase {
public:
    // The image must not be null, as its process params are read here to start the rendering.
    explicit PreviewCommandDoc(CommandImage* image)
        : rendering(NimbalCore::ImageRef(image), *image->GetProcessParams()) {}
    Kind CommandKind() override { return Kind::kPreview; }
    // Points to the member below, so the pointer is good only while this document lives.
    std::vector<ImageRendering*> GetSelectedImages() override { return {&rendering}; }
    bool GetFocusedImage(ImageRendering** out) override {
        *out = &rendering;
        return true;
    }
    // With a single image there is no selection to bring back, so the undo step stores none and
    // RestoreSelection has nothing to do.
    std::optional<UndoSelection> GetUndoSelection() override { return std::nullopt; }
    void RestoreSelection(UndoSelection) override {}
    bool ApplyProcessParams(const ImageProcessParam& params, ImageRendering* target) override {
        log.push_back("apply");
        return PreviewParamsApply::Apply(params, target);
    }
    // No lock and no log line: a preview's log has no "wait cursor" or "cursor back", unlike the
    // sheet's.
    void BeginCommand() override {}
    void EndCommand() override {}

    ImageRendering rendering;
};

} // namespace commandtest
