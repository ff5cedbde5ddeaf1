#include "ImageEndings.h"

#include "FakeImage.h"
#include "HeldGate.h"
#include "ImageRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// An image whose end closes a file that may hold: it tells the thread it
// ends on, and can be held there.
class EndingImage : public coretest::FakeImage {
public:
    EndingImage(std::atomic<std::thread::id>& endedOn, lumora::test::HeldGate* gate)
        : FakeImage("/share/IMG01.JPG"), endedOn_(endedOn), gate_(gate) {}
    ~EndingImage() override {
        if (gate_) gate_->Hold();
        endedOn_ = std::this_thread::get_id();
    }

private:
    std::atomic<std::thread::id>& endedOn_;
    lumora::test::HeldGate* gate_;
};

} // namespace

// The window's thread lets an image go and goes on: the image ends on the
// endings' thread, even while its end waits on its file; an image let go
// on another thread ends there. The quit waits for the endings within its
// bound, says when one still holds, and from then on images end where
// they are let go.
TEST(ImageEndings, AnImageTheWindowLetsGoEndsOnAThreadOfItsOwn) {
    ImageEndings::Install(nullptr);
    const std::thread::id window = std::this_thread::get_id();

    std::atomic<std::thread::id> endedOn{};
    { NimbalCore::ImageRef image(new EndingImage(endedOn, nullptr)); }
    EXPECT_TRUE(ImageEndings::Finish(std::chrono::seconds(30)));
    EXPECT_NE(endedOn.load(), std::thread::id{});
    EXPECT_NE(endedOn.load(), window);

    ImageEndings::Install(nullptr);
    lumora::test::HeldGate gate;
    std::atomic<std::thread::id> heldOn{};
    { NimbalCore::ImageRef image(new EndingImage(heldOn, &gate)); }
    // The window's thread went on while the end waits on its file.
    while (!gate.Entered()) std::this_thread::yield();
    EXPECT_FALSE(ImageEndings::Finish(std::chrono::milliseconds(20)));
    gate.Release();
    EXPECT_TRUE(ImageEndings::Finish(std::chrono::seconds(30)));
    EXPECT_NE(heldOn.load(), window);

    // Let go elsewhere, or after the quit's wait: it ends where it is.
    std::atomic<std::thread::id> elsewhere{};
    std::thread([&] { NimbalCore::ImageRef image(new EndingImage(elsewhere, nullptr)); }).join();
    EXPECT_NE(elsewhere.load(), window);
    std::atomic<std::thread::id> after{};
    { NimbalCore::ImageRef image(new EndingImage(after, nullptr)); }
    EXPECT_EQ(after.load(), window);
}
