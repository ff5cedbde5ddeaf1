#pragma once
// A write into an image's own file, started while another thread's render of
// the image is under way: the render holds the image's render turn, as every
// render does, and is held between two of its strips until the write has
// gone as far as it goes (through, or to a wait). The write must wait for the
// render's end, so that the render never meets its image closed, opened
// again or its file changed between its strips.
#include "HeldGate.h"
#include "Image.h"
#include "StCriticalSectionLock.h"
#include "ThreadState.h"
#include "WaitUntil.h"
#include "YlmErrp.h"

#include <atomic>
#include <functional>
#include <thread>
#include <unistd.h>

namespace kindstest {

struct BesideRender {
    // The render came to the place between its strips.
    bool held = false;
    // The write was through while the render was held there.
    bool writtenWhileHeld = false;
    // The codes the render's strips and the write threw (0: none).
    int renderCode = 0;
    int writeCode = 0;
};

inline int CodeOfCall(const std::function<void()>& call) {
    try {
        call();
        return 0;
    } catch (const YlmErrp& e) {
        return e.GetCode();
    }
}

// strip renders one strip on the render's thread (and checks its bytes);
// write writes the image's file on a thread of its own.
inline BesideRender WriteBesideRender(NimbalCore::Image& image, const std::function<void()>& strip,
                                      const std::function<void()>& write) {
    BesideRender outcome;
    lumora::test::HeldGate between;
    std::atomic<int> renderCode{0}, writeCode{0};
    std::thread render([&] {
        renderCode = CodeOfCall([&] {
            const NimbalCore::StCriticalSectionLock turn(image.RenderTurn());
            strip();
            between.Hold();
            strip();
        });
    });
    outcome.held = lumora::test::WaitUntil([&] { return between.Entered(); });
    std::atomic<bool> written{false};
    std::atomic<pid_t> writer{0};
    std::thread writing([&] {
        writer = ::gettid();
        writeCode = CodeOfCall(write);
        written = true;
    });
    // The write has begun once the image says its file is being written;
    // from there it either goes through or waits (asleep) for the render.
    const NimbalCore::FilePathSpec path = image.GetFilePathSpec();
    lumora::test::WaitUntil([&] {
        return written.load() || (image.StandingOf(path) == NimbalCore::Image::FileStanding::BeingWritten &&
                                  lumora::test::ThreadState(writer.load()) == 'S');
    });
    outcome.writtenWhileHeld = written.load();
    between.Release();
    render.join();
    writing.join();
    outcome.renderCode = renderCode.load();
    outcome.writeCode = writeCode.load();
    return outcome;
}

} // namespace kindstest
