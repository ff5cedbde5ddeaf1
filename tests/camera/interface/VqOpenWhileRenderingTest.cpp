// One raw image opened and closed through the camera interface while another
// renders on the worker pool's lanes. The interface locks nothing: its
// callers keep their calls apart, and here the two threads' calls never
// overlap, as the other image is opened and closed while the render hands a
// strip to its caller. The render's lanes work on meanwhile, so what opening
// and closing touch must not be what they touch. Run under ThreadSanitizer
// too, which finds such a race whatever the timing.
#include "RawImageFixture.h"
#include "VqOutputTypes.h"
#include "VqSession.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The render's strips, and the hand-over of the interface to the other
// thread at the first strip.
struct Handover {
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false, done = false;
    std::vector<uint8_t> strips;
    int stripCount = 0;
};
Handover* gHandover = nullptr;

void* TakeStrip(void* buffer, uint32_t bytes, int32_t) {
    Handover& h = *gHandover;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    h.strips.insert(h.strips.end(), p, p + bytes);
    ++h.stripCount;
    std::unique_lock<std::mutex> hold(h.lock);
    if (!h.asked) {
        h.asked = true;
        h.changed.notify_all();
        h.changed.wait(hold, [&h] { return h.done; });
    }
    return buffer;
}

class VqOpenWhileRendering : public rawimagetest::RawImageTest {
protected:
    void SetUp() override {
        RawImageTest::SetUp();
        lumora::WorkerPool::Shared().SetLanes(4);
    }
    void TearDown() override {
        lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
        RawImageTest::TearDown();
    }

    // The whole image in strips of sixteen rows, each handed to TakeStrip.
    static uint32_t Render(ImageInfoRecord& info, Handover& h) {
        const ImageGeometry& g = info.geometry;
        const uint32_t rowBytes = uint32_t(g.outputWidth * g.channels * g.bytesPerSample);
        std::vector<uint8_t> buffer(size_t(rowBytes) * 16);
        ImageBufferRecord record{buffer.data(), uint32_t(buffer.size()), 0, TakeStrip};
        gHandover = &h;
        const uint32_t status = VqGetImage(&info, &record, nullptr);
        gHandover = nullptr;
        return status;
    }
};

// Each raw engine's render, with the other image opened and closed at its
// first strip, gives the bytes it gives alone.
TEST_F(VqOpenWhileRendering, AnotherImageOpensAndClosesWhileTheLanesWork) {
    struct Case {
        const char* engine;
        const char* model;
        uint32_t version;
    };
    const Case cases[] = {
        {"family 1", "ZYNM11", 0x01000000},
        {"family 2, second driver", "ZYNM13", 0x02000000},
        {"family 2, first driver", "ZYNM18", 0x02000000},
        {"family 3", "ZYNM16", 0x01000000},
        {"version 3", "ZYNM11", 0x03000000},
    };
    const std::string otherPath = WriteFile(dir_, "other.zyr", Build(Options()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        ZyrSampleOptions o = Options(c.model);
        o.version = c.version;
        // Enough rows for strips to be worked ahead on every lane.
        o.sensorWidth = 160;
        o.sensorHeight = 200;
        ASSERT_EQ(Open(o), 0u);
        ASSERT_EQ(VqSetImageType(&info_, VQ_TYPE_RGB16), 0u);

        Handover alone;
        alone.asked = alone.done = true;
        ASSERT_EQ(Render(info_, alone), 0u);
        ASSERT_GT(alone.stripCount, 4);

        Handover h;
        uint32_t otherOpened = ~0u, otherClosed = ~0u;
        std::thread opener([&] {
            std::unique_lock<std::mutex> hold(h.lock);
            h.changed.wait(hold, [&h] { return h.asked; });
            ImageInfoRecord otherInfo;
            std::memset(&otherInfo, 0, sizeof otherInfo);
            otherOpened = VqOpenImageFile(otherPath.c_str(), &otherInfo);
            if (otherOpened == 0) otherClosed = VqCloseImage(&otherInfo);
            h.done = true;
            h.changed.notify_all();
        });
        const uint32_t rendered = Render(info_, h);
        {
            // A render that ended before its first strip still lets the
            // other thread go.
            std::lock_guard<std::mutex> hold(h.lock);
            if (!h.asked) h.asked = h.done = true;
            h.changed.notify_all();
        }
        opener.join();
        EXPECT_EQ(rendered, 0u);
        EXPECT_EQ(otherOpened, 0u);
        EXPECT_EQ(otherClosed, 0u);
        EXPECT_EQ(h.stripCount, alone.stripCount);
        EXPECT_TRUE(h.strips == alone.strips) << "the render changed while the other image came and went";
    }
}

} // namespace
