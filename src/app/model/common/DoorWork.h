#pragma once
// What picture work handed to the file door needs on the door's own thread:
// the colour engine, used there as the program's other threads use it, and
// a way to tell a progress window on the window's thread how far it is and
// to hear its Cancel; and the rename of an image's file, whose notices are
// told on the asking thread. Asked from a thread the door does not guard,
// the work runs where it is asked, which has the engine already and tells
// its progress window itself, as it always did.
#include "ColorEngine.h"
#include "FileDoor.h"
#include "FilePathSpec.h"
#include "Image.h"
#include "ProgressCB.h"
#include "ScopeGuard.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace DoorWork {

// The work, wrapped to begin the colour engine's use on a thread other
// than the asker's when the asker is the one the door guards.
template <typename Work> auto WithEngine(Work work) {
    const std::thread::id asker = std::this_thread::get_id();
    NimbalCore::ColorEngine* const engine =
        FileDoor::Current().GuardsThisThread() ? NimbalCore::ColorEngine::Instance(0, 1) : nullptr;
    return [asker, engine, work = std::move(work)]() mutable {
        NimbalCore::ColorEngine::ThreadUse use;
        if (engine && std::this_thread::get_id() != asker) use = NimbalCore::ColorEngine::ThreadUse::Begin(engine);
        const lumora::ScopeExit ended([&use]() noexcept { use.End(); });
        return work();
    };
}

// What the work's thread tells, kept for the window's thread to pass on.
class ProgressRelay final : public NimbalCore::ProgressCB {
public:
    bool Progress(int percent) override {
        percent_ = percent;
        return !cancelled_;
    }
    // On the window's thread, between the door's waits: the last percent
    // told goes to the progress window; its Cancel stops the work at its
    // next step.
    void PassOn(NimbalCore::ProgressCB& shown) {
        if (!cancelled_ && !shown.Progress(std::max(int(percent_), 0))) cancelled_ = true;
    }

private:
    std::atomic<int> percent_{0};
    std::atomic<bool> cancelled_{false};
};

// Long work through the door that tells its progress: work(progress) is
// given the progress to tell (the relay on the door's thread, shown itself
// where it runs in place, null without one) and runs with the colour
// engine. The work's answer; an error it throws is thrown.
template <typename Work> auto RunWithProgress(Work work, NimbalCore::ProgressCB* shown) {
    const bool apart = shown && FileDoor::Current().GuardsThisThread();
    ProgressRelay relay;
    NimbalCore::ProgressCB* const told = apart ? &relay : shown;
    return FileDoor::Run(WithEngine([&work, told] { return work(told); }), [&] {
        if (apart) relay.PassOn(*shown);
    });
}

// The path of another name in the folder of the image's file (the root
// keeps its one separator); asks nothing of the file system.
inline NimbalCore::FilePathSpec InItsFolder(NimbalCore::Image& image, const std::string& name) {
    std::string folder = image.GetFilePathSpec().GetFolder().GetPath();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return NimbalCore::FilePathSpec(folder + name);
}

// Gives the image's file the new path: the close and the rename run
// through the door (the folder may lie on a share that stopped answering),
// and what the image tells its listeners of it is told on the asking
// thread afterwards. An error of the rename is thrown, the file keeping
// its name.
inline void Rename(NimbalCore::Image& image, const NimbalCore::FilePathSpec& newPath) {
    std::vector<std::function<void()>> notices;
    FileDoor::Run(
        [&image, &newPath, &notices] {
            const NimbalCore::Image::NoticesPostedBy held(
                [&notices](std::function<void()> notice) { notices.push_back(std::move(notice)); });
            image.CloseBetweenRenders();
            image.Rename(newPath);
            return true;
        },
        {});
    for (const std::function<void()>& notice : notices) notice();
}

} // namespace DoorWork
