/*
 * Puts recording doubles behind the interfaces the sending code calls, so that a test sets
 * answers, flags and hooks first, runs the code, then reads what was recorded. TargetKinds,
 * ScriptedBoxes and RecordingLauncher register themselves as the current object when built and
 * clear that registration when destroyed, so each has to live as long as the code under test runs.
 * FakeSendUI registers nowhere; the questions and progress windows it makes refer back to it,
 * which keeps their script and log in one place. Image doubles record the targets asked for and
 * the settings rendered with.
 */
#pragma once
// Stand-ins for Send To's tests: an image kind in memory that writes through
// the real TIFF exporter, the kinds the replace question opens existing
// targets with, message boxes answered from a script, and a launcher that
// records what it was asked to start, and the batch windows answered from a
// script.
#include "../../core/FakeImage.h"

#include "ExportImageArray.h"
#include "ExportTIFFImage.h"
#include "ImageKinds.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "MessageBoxService.h"
#include "LocalizedText.h"
#include "ProgramLauncher.h"
#include "SendImageUI.h"
#include "StringIds.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sendtest {

using namespace NimbalCore;
using P = ImageProcessParam;

class SendTestImage : public coretest::FakeImage {
public:
    explicit SendTestImage(const std::string& path, int32_t width = 40, int32_t height = 30)
        : FakeImage(path, width, height) {
        FillPattern();
        colorModes = {P::ColorModeColor, P::ColorModeLinear, P::ColorModeGrayscale};
    }
    bool ImageShouldBeRenderedForExport() override { return mustRender; }
    bool Supports16BitOutput() override { return sixteenBits; }
    int32_t GetFileType() const override { return fileType; }
    // Records the request before deciding on it, so a refused one is logged too, with 0 bytes per
    // sample when there is no array. When set, makeExporter takes over for every kind, and the
    // rendering must then not be null because it is passed by reference. Otherwise only kind 0
    // with both a rendering and an array gets an exporter.
    ExportImage* CreateExportImage(int kind, ImageRendering* rendering, const FilePathSpec& target,
                                   ExportImageArray* array, int32_t) override {
        exportTargets.push_back(target.GetPath());
        exportBytesPerSample.push_back(array ? array->GetBytesPerSample() : 0);
        if (makeExporter) return makeExporter(*rendering, target, array);
        if (kind != 0 || !rendering || !array) return nullptr;
        return new ExportTIFFImage(*rendering, target, array);
    }
    void RenderImage(const ImageProcessParam& params, PixelArray& destination, bool useCrop, ProgressCB* progress,
                     int renderScale) override {
        renderedColorModes.push_back(params.colorMode);
        renderedWorkingSpaces.push_back(params.workingSpaceName);
        // Runs after the settings are logged and before any pixels are made, with the caller's own
        // progress callback, so a test can step in at the start of a render.
        if (beforeRender) beforeRender(progress);
        FakeImage::RenderImage(params, destination, useCrop, progress, renderScale);
    }

    bool mustRender = true;
    bool sixteenBits = true;
    int32_t fileType = 0;
    std::vector<std::string> exportTargets;
    std::vector<int> exportBytesPerSample;
    std::vector<P::ImageColorMode> renderedColorModes;
    std::vector<std::string> renderedWorkingSpaces;
    std::function<void(ProgressCB*)> beforeRender;
    std::function<ExportImage*(ImageRendering&, const FilePathSpec&, ExportImageArray*)> makeExporter;
};

// An image and the rendering a slide or a preview holds of it.
struct Slide {
    // The member order matters: ref is initialised from image, and rendering is built from ref,
    // then destroyed before it.
    Slide(const std::string& path, P::ImageColorMode colorMode = P::ColorModeColor)
        : image(new SendTestImage(path)), ref(image) {
        ImageProcessParam p;
        p.colorMode = colorMode;
        // The crop is the whole image, so the rendering covers the full picture.
        p.crop = image->GetImageRect();
        rendering = std::make_unique<ImageRendering>(ref, p);
    }
    SendTestImage* image;
    ImageRef ref;
    std::unique_ptr<ImageRendering> rendering;
};

// Existing targets open as finished TIFF files of the file type the test
// gives them (1 when not named).
class TargetKinds : public ImageKinds {
public:
    TargetKinds() {
        // Drops the pool and the profile check's result first, so nothing left by an earlier test
        // reaches this one.
        ImagePool::DeleteInstance();
        ImageWerks::ResetProfileCheck();
        ImageKinds::Install(this);
    }
    ~TargetKinds() override {
        ImagePool::DeleteInstance();
        ImageKinds::Install(nullptr);
        ImageWerks::ResetProfileCheck();
    }
    Image* NewFinishedTIFFImage(const FilePathSpec& path) override {
        auto* image = new SendTestImage(path.GetPath());
        auto found = fileTypes.find(path.GetPath());
        // The lookup is by the exact path text: with only "/a.tif" mapped to 3, that path opens as
        // type 3 and any other as type 1.
        image->fileType = found == fileTypes.end() ? 1 : found->second;
        return image;
    }
    Image* NewFinishedJPEGImage(const FilePathSpec&) override { return nullptr; }
    Image* NewDriverImage(const FilePathSpec&, int) override { return nullptr; }
    Image* NewCameraInterfaceImage(const FilePathSpec&) override { return nullptr; }
    int OpenCameraInterfaceImage(Image*, int) override { return 1; }
    std::vector<FolderPlugIn> GetFolderPlugIns() override { return {}; }
    bool HasRequiredProfiles() override { return true; }

    std::map<std::string, int> fileTypes;
};

class ScriptedBoxes : public MessageBoxService {
public:
    struct Shown {
        std::string text;
        Buttons buttons;
    };
    ScriptedBoxes() { MessageBoxService::SetCurrent(this); }
    ~ScriptedBoxes() override { MessageBoxService::SetCurrent(nullptr); }
    int Show(const std::string& text, const std::string&, Buttons buttons) override {
        shown.push_back({text, buttons});
        // The box is already in shown when the hook runs, and the answers are read afterwards, so
        // the hook may still queue the answer to this very box.
        if (onShow) onShow();
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        // With the script used up, a yes/no box is agreed to and any other box gets OK, so a test
        // need only script the answers that differ.
        return buttons == kYesNo ? kAnswerYes : kAnswerOk;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Shown& s : shown) texts.push_back(s.text);
        return texts;
    }
    std::vector<Shown> shown;
    std::deque<int> answers;
    std::function<void()> onShow;
};

class RecordingLauncher : public ProgramLauncher {
public:
    struct Call {
        std::string program; // empty: the associated program
        std::vector<std::string> arguments;
    };
    RecordingLauncher() { ProgramLauncher::SetCurrent(this); }
    ~RecordingLauncher() override { ProgramLauncher::SetCurrent(nullptr); }
    std::string DefaultApplicationFor(const std::string&) override { return {}; }
    bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) override {
        // The call is kept even when starts is false, so a refused start can be checked as well.
        calls.push_back({program, arguments});
        return starts;
    }
    bool OpenWithAssociatedProgram(const std::string& path) override {
        calls.push_back({"", {path}});
        return starts;
    }
    std::vector<Call> calls;
    bool starts = true;
};

// The windows, answered from a script and logged in order.
class FakeSendUI : public SendImageUI {
public:
    enum Answer { Yes, YesToAll, Second };

    class FakeQuestion : public Question {
    public:
        explicit FakeQuestion(FakeSendUI& ui) : ui_(ui) {}
        void SetSecondButtonText(const std::string& text) override { second = text; }
        int Ask(const std::string& message) override {
            // The question is told apart by its second button alone, so SetSecondButtonText has to
            // come before Ask; with the default "No" it counts as the failure question.
            const bool overwrite = second == LoadTranslatedString(IDS_SEND_TO_CANCEL);
            ui_.log.push_back(overwrite ? "replace?" : "failed?");
            (overwrite ? ui_.overwriteAsked : ui_.failureAsked).push_back(message);
            std::deque<Answer>& answers = overwrite ? ui_.overwriteAnswers : ui_.failureAnswers;
            // An empty script presses the second button. With Yes then YesToAll queued, three asks
            // return 1, 1 and 2, and yesToAll stays set from the second on.
            Answer answer = Second;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            if (answer == FakeSendUI::YesToAll) yesToAll = true;
            return answer == Second ? 2 : 1;
        }
        bool YesToAll() const override { return yesToAll; }
        std::string second = "No";
        bool yesToAll = false;

    private:
        FakeSendUI& ui_;
    };

    class FakeProgress : public Progress {
    public:
        explicit FakeProgress(FakeSendUI& ui) : ui_(ui) {}
        // Each call counts as one look, starting from 0 for each progress window. With
        // cancelBeforeEntry at 2, the first two looks return false, the third true and later ones
        // false again; -1 matches none.
        bool CancelPressed() override { return ui_.cancelBeforeEntry == looks_++; }
        bool Follow(int percent) override {
            ++ui_.pumps;
            ui_.percents.push_back(percent);
            // False asks the caller to stop: with cancelAtPercent at 50, 49 goes on while 50 and
            // above stop. The percent that cancels is already in percents.
            return ui_.cancelAtPercent < 0 || percent < ui_.cancelAtPercent;
        }
        void Step() override {
            ui_.log.push_back("step");
            if (ui_.onStep) ui_.onStep();
        }
        void Close() override { ui_.log.push_back("close"); }
        // Shares its counter with Follow, so pumps less the size of percents gives the calls made
        // here.
        void KeepResponsive() override { ++ui_.pumps; }

    private:
        FakeSendUI& ui_;
        int looks_ = 0;
    };

    void BeginWaitCursor() override { log.push_back("wait"); }
    void RestoreWaitCursor() override { log.push_back("restore"); }
    void EndWaitCursor() override { log.push_back("end"); }
    std::unique_ptr<Question> MakeQuestion() override { return std::make_unique<FakeQuestion>(*this); }
    std::unique_ptr<Progress> MakeProgress(int captionId, int entries) override {
        // Caption 7 with three entries is logged as "progress 7 0..3".
        log.push_back("progress " + std::to_string(captionId) + " 0.." + std::to_string(entries));
        return std::make_unique<FakeProgress>(*this);
    }
    // Only logs the wait and returns at once, so tests don't slow down.
    void Pause(int milliseconds) override { log.push_back("pause " + std::to_string(milliseconds)); }

    // Matches whole entries, so a pause is counted only when its milliseconds are given too.
    size_t Count(const std::string& entry) const { return size_t(std::count(log.begin(), log.end(), entry)); }

    std::vector<std::string> log;
    std::deque<Answer> overwriteAnswers, failureAnswers;
    std::vector<std::string> overwriteAsked, failureAsked;
    int cancelBeforeEntry = -1;
    // The strips of one image: the percents seen, and the one at which
    // Cancel is pressed (-1 never).
    std::vector<int> percents;
    int cancelAtPercent = -1;
    int pumps = 0;
    std::function<void()> onStep;
};

} // namespace sendtest
