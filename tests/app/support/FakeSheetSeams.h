// The contact sheet's seams for headless tests: a user-interface queue the
// test drains on its own thread, a host that logs what the windows were
// told, and message boxes that record their texts and the thread that
// showed them.
#pragma once

#include "HeldLocks.h"
#include "ImageRendering.h"
#include "MessageBoxService.h"
#include "SaveQuestion.h"
#include "SheetHost.h"
#include "SheetSlide.h"
#include "SheetUiQueue.h"
#include "WaitUntil.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sheettest {

// Lets worker threads post as they would to the window system, while nothing runs until the test
// drains. Tasks run in the order they were posted.
class DrainedQueue : public SheetUiQueue {
public:
    void CallAfter(std::function<void()> task) override {
        std::lock_guard<std::mutex> guard(lock_);
        tasks_.push_back(std::move(task));
    }
    // Runs what was posted, on the calling thread; the number run.
    int Drain() {
        int run = 0;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (tasks_.empty()) return run;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Run after the lock is released, because a task may itself call CallAfter, and
            // locking the same std::mutex twice on one thread is not allowed. What a task posts is
            // run by the same Drain and counted: one task that posts another gives 2.
            task();
            ++run;
        }
    }
    // A count for this moment only, as another thread may post right after it.
    size_t Pending() {
        std::lock_guard<std::mutex> guard(lock_);
        return tasks_.size();
    }
    // Drains until cond holds or ms passed.
    bool DrainUntil(const std::function<bool()>& cond, int ms) {
        return lumora::test::WaitUntil(
            [&] {
                // Drained before each look at the condition, so cond sees the effects of the tasks
                // posted so far. It runs on the thread that waits.
                Drain();
                return cond();
            },
            std::chrono::milliseconds(ms));
    }

private:
    std::mutex lock_;
    std::deque<std::function<void()>> tasks_;
};

// Answers the sheet's questions from public fields and writes what the sheet tells its windows as
// lines in log. Some calls are kept apart from the log as counters, and the counts pane keeps only
// its last text, so a test of the log's order doesn't see them.
class LoggingSheetHost : public SheetHost {
public:
    bool HasMainWindow() override { return mainWindow; }
    bool IsActiveSheet() override { return activeSheet; }
    bool HasSheetView() override { return sheetView; }
    void RefreshImageBars(NimbalCore::ImageRendering* rendering) override {
        Log(rendering ? "bars " + (*rendering->GetImage())->GetFileName() : "bars empty");
    }
    void ClearImageBars() override { Log("bars cleared"); }
    void FollowFocusWithCloseUp(NimbalCore::ImageRendering* rendering) override {
        // Both a null rendering and a rendering without an image give "close-up none";
        // RefreshImageBars tests only for a null rendering.
        Log("close-up " +
            (rendering && *rendering->GetImage() ? (*rendering->GetImage())->GetFileName() : std::string("none")));
    }
    bool IsInMouseDrag() override { return inMouseDrag; }
    void ClearStatusPanes() override { Log("panes cleared"); }
    void SetCountsPane(const std::string& text) override { counts = text; }
    void ShowSheet() override { Log("shown"); }
    void EnsureSlideVisible(int index) override { Log("in sight " + std::to_string(index)); }
    void UpdateZoomPane() override { ++zoomPaneWrites; }
    void SlideAdded() override { ++added; }
    void RemoveSlides(const std::vector<std::shared_ptr<SheetSlide>>& slides) override {
        Log("remove " + std::to_string(slides.size()));
    }
    void SoundsChanged(const std::shared_ptr<SheetSlide>&) override { Log("sounds"); }
    void SlidesReordered() override { ++reordered; }
    void RemoveFromUndo(const NimbalCore::ImageRendering* rendering) override {
        // Writes no line; a test that has an undo history connects it through this function, and
        // without one the call does nothing.
        if (forgetInUndo) forgetInUndo(rendering);
    }
    int AskSaveFailure(const std::string& message, int& yesToAll) override {
        questions.push_back(message);
        // Answers are used up from the front, one per question, and once they run out each further
        // question is answered No. SaveQuestionAnswer then turns the button into the result and
        // may update yesToAll.
        const int button = saveAnswers.empty() ? kSaveQuestionNo : saveAnswers.front();
        if (!saveAnswers.empty()) saveAnswers.pop_front();
        return SaveQuestionAnswer(button, yesToAll);
    }
    int SaveImagesAs(const std::vector<std::shared_ptr<SheetSlide>>& slides, int titleId) override {
        Log("save as " + std::to_string(slides.size()) + " " + std::to_string(titleId));
        return saveAsResult;
    }
    // The Save's progress window: its steps and closes are logged; Cancel
    // is pressed once it has taken cancelAfterSteps steps (never below 0).
    class SaveProgress : public SendImageUI::Progress {
    public:
        SaveProgress(LoggingSheetHost& host, int slides) : host_(host) {
            host_.Log("save progress " + std::to_string(slides));
        }
        // With cancelAfterSteps at 2, Cancel is not pressed after "save step 1" and is pressed
        // after "save step 2"; with 0 it is pressed before the first step, and the starting -1
        // never presses it.
        bool CancelPressed() override { return host_.cancelAfterSteps >= 0 && steps_ >= host_.cancelAfterSteps; }
        void Step() override { host_.Log("save step " + std::to_string(++steps_)); }
        void Close() override { host_.Log("save progress closed"); }
        void KeepResponsive() override {}

    private:
        // A reference, so the host must outlive the progress window it made.
        LoggingSheetHost& host_;
        int steps_ = 0;
    };
    std::unique_ptr<SendImageUI::Progress> MakeSaveProgress(int slides) override {
        return std::make_unique<SaveProgress>(*this, slides);
    }
    bool IsSoundPlaying() override { return soundPlaying; }
    void StopSoundAndWait(const std::string& text) override {
        Log("wait: " + text);
        // Cleared so that the sheet, asking IsSoundPlaying again after the wait, finds the sound
        // stopped.
        soundPlaying = false;
    }

    // Locked because lines may come from more than one thread; a test that runs alongside such
    // threads reads them through TakeLog.
    void Log(const std::string& line) {
        std::lock_guard<std::mutex> guard(lock_);
        log.push_back(line);
    }
    std::vector<std::string> TakeLog() {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> taken;
        // The swap leaves log empty, so a line is returned once and the next TakeLog holds only
        // what came after.
        taken.swap(log);
        return taken;
    }

    bool mainWindow = true;
    bool activeSheet = true;
    bool sheetView = true;
    bool soundPlaying = false;
    bool inMouseDrag = false;
    int zoomPaneWrites = 0;
    int saveAsResult = 1;
    int cancelAfterSteps = -1;
    int added = 0;
    int reordered = 0;
    std::string counts;
    std::vector<std::string> questions;
    std::deque<int> saveAnswers;
    std::function<void(const NimbalCore::ImageRendering*)> forgetInUndo;
    std::vector<std::string> log;

private:
    std::mutex lock_;
};

// Takes the place of the message box service while it lives and returns at once, so no test waits
// for a person to press a button.
class SheetBoxes : public MessageBoxService {
public:
    SheetBoxes() { MessageBoxService::SetCurrent(this); }
    ~SheetBoxes() override { MessageBoxService::SetCurrent(nullptr); }
    int Show(const std::string& text, const std::string&, Buttons buttons) override {
        // A real box is a nested loop, which begins holding no lock.
        const std::string holds = lumora::HeldLocks::Names();
        // Taken only after the held locks were read, so that this object's own lock plays no part
        // in the record. The three lists grow together under it: the same index in texts, threads
        // and held means the same box.
        std::lock_guard<std::mutex> guard(lock_);
        texts.push_back(text);
        threads.push_back(std::this_thread::get_id());
        held.push_back(holds);
        // A prepared answer is returned whatever buttons the box offers, so the test must line up
        // answers that fit. With none left, a box with only OK gets OK and the others get Yes.
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return buttons == kOk ? kAnswerOk : kAnswerYes;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock_);
        return texts.size();
    }
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;
    // The locks this thread held at each box ("": none).
    std::vector<std::string> held;
    std::deque<int> answers;

private:
    std::mutex lock_;
};

} // namespace sheettest
