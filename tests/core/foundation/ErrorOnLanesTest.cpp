// The core's error raised in a loop body on a worker lane of the pool and
// caught by the loop's caller on its own thread: the error crosses threads
// once, through the pool, and is whole where it is read.
#include "NbErrorCodes.h"
#include "WaitUntil.h"
#include "WorkerPool.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace NimbalCore;

namespace {

// Its code, operation, place and text arrive as raised, whether its text was
// first built on the worker or is first built by the caller, and the caller
// may keep a holder of it past the loop.
TEST(ErrorOnLanes, RaisedOnAWorkerIsReadOnTheCallingThread) {
    lumora::WorkerPool pool(2);
    const std::thread::id caller = std::this_thread::get_id();
    for (bool describedOnWorker : {false, true}) {
        SCOPED_TRACE(describedOnWorker ? "text built on the worker" : "text built by the caller");
        std::atomic<bool> raised{false};
        std::thread::id raisedOn;
        int line = 0;
        YlmErrp kept;
        try {
            pool.ForEach(2, 2, [&](size_t, unsigned lane) {
                if (lane == 0) {
                    // The caller's own index waits for the worker's failure,
                    // so the error that comes back is the worker's.
                    EXPECT_TRUE(lumora::test::WaitUntil([&] { return raised.load(); }));
                    return;
                }
                raisedOn = std::this_thread::get_id();
                line = __LINE__ + 1;
                YlmErrp error(new YlmError("ErrorOnLanes::Body", NbErrAllocFailed, __FILE__, __LINE__));
                if (describedOnWorker) {
                    EXPECT_NE(std::string(error.what()).find("ErrorOnLanes::Body"), std::string::npos);
                }
                raised = true;
                throw error;
            });
            ADD_FAILURE() << "the loop ended without the error";
        } catch (const YlmErrp& e) {
            EXPECT_NE(raisedOn, caller);
            ASSERT_NE(e.Get(), nullptr);
            EXPECT_EQ(e.GetCode(), NbErrAllocFailed);
            EXPECT_EQ(e.Get()->GetMessage(), "ErrorOnLanes::Body");
            EXPECT_EQ(e.Get()->GetLine(), line);
            EXPECT_NE(e.Get()->GetSourceFile().find("ErrorOnLanesTest.cpp"), std::string::npos);
            kept = e;
        }
        ASSERT_NE(kept.Get(), nullptr) << "the error reached the caller as the core's";
        const std::string text = kept.what();
        EXPECT_NE(text.find("ErrorOnLanes::Body:" + std::to_string(NbErrAllocFailed)), std::string::npos) << text;
        EXPECT_NE(text.find("line " + std::to_string(line)), std::string::npos) << text;
    }
}

} // namespace
