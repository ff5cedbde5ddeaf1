// The sheet's thumbnail workers headless, with one worker over in-memory
// images that log their renders: the nearest wish is rendered first, a new
// set of wishes drops the untaken ones of the set before, a wish for a
// picture already on its way is not rendered twice, a failure comes back
// marked (told once), and nothing is taken after a stop. By default a
// folder's renders run side by side, one a processor, each on its worker
// alone.
#include "FakeImage.h"
#include "FakeSheetSeams.h"
#include "NbErrorCodes.h"
#include "SheetThumbnailWorkers.h"
#include "WaitUntil.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Renders into the log in order; the first render waits at the gate until
// the test opens it, so that the test can change its wishes meanwhile.
class Gate {
public:
    void Pass(const std::string& name) {
        std::unique_lock<std::mutex> guard(lock_);
        log_.push_back(name);
        changed_.notify_all();
        changed_.wait(guard, [this] { return open_; });
    }
    void WaitFor(size_t renders) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return log_.size() >= renders; });
    }
    // False when fewer came within the bound.
    bool WaitFor(size_t renders, std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, bound, [&] { return log_.size() >= renders; });
    }
    void Open() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> guard(lock_);
        return log_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> log_;
    bool open_ = false;
};

class LoggedImage : public coretest::FakeImage {
public:
    LoggedImage(const std::string& name, Gate& gate, int failure = 0)
        : FakeImage("/photos/" + name), name_(name), gate_(gate), failure_(failure) {}
    void RenderThumbnail(const NimbalCore::ImageProcessParam&, NimbalCore::PixelArray&) override {
        // A loop of the render would spread over the shared pool.
        if (lumora::WorkerPool::Shared().LanesFor(64) > 1) spread.store(true);
        gate_.Pass(name_);
        if (failure_) YLM_THROW("LoggedImage::RenderThumbnail", failure_);
    }

    static inline std::atomic<bool> spread{false};

private:
    std::string name_;
    Gate& gate_;
    int failure_;
};

class SheetThumbnailWorkersTest : public ::testing::Test {
protected:
    SheetThumbnailWorkers::Wish WishFor(const std::string& name, int distance, int failure = 0,
                                        bool toldBefore = false) {
        NimbalCore::ImageRef image(new LoggedImage(name, gate_, failure));
        NimbalCore::ImageProcessParam params;
        params.exposureCompensation = float(keys_.size());
        keys_.push_back(std::make_shared<std::string>(name));
        return {keys_.back().get(), keys_.back(), NimbalCore::ImageRendering(image, params), distance, toldBefore};
    }
    std::string NameOf(const SheetThumbnailWorkers::Picture& picture) {
        return *static_cast<const std::string*>(picture.key);
    }
    // Runs what the workers posted until that many pictures came.
    bool Receive(size_t count) {
        return queue_->DrainUntil([&] { return pictures_.size() >= count; }, 20000);
    }

    Gate gate_;
    std::vector<std::shared_ptr<std::string>> keys_;
    std::shared_ptr<sheettest::DrainedQueue> queue_ = std::make_shared<sheettest::DrainedQueue>();
    std::vector<SheetThumbnailWorkers::Picture> pictures_;
};

TEST_F(SheetThumbnailWorkersTest, TheNearestWishComesFirstAndANewSetDropsTheUntakenOnes) {
    SheetThumbnailWorkers workers(queue_, 1);
    workers.SetDeliver([this](SheetThumbnailWorkers::Picture picture) { pictures_.push_back(std::move(picture)); });
    std::vector<SheetThumbnailWorkers::Wish> first;
    for (auto [name, distance] : {std::pair{"far", 3}, {"sight1", 0}, {"next", 1}, {"sight2", 0}, {"two", 2}})
        first.push_back(WishFor(name, distance));
    const NimbalCore::ImageProcessParam sight1Params = first[1].rendering.GetProcessParam();
    workers.Want(std::move(first));
    gate_.WaitFor(1);
    ASSERT_EQ(gate_.Log(), std::vector<std::string>{"sight1"});

    // The view moved while the first render ran: the wishes now are these.
    // The slide whose picture is on its way is wished for again, with the
    // same settings, and is not rendered twice.
    std::vector<SheetThumbnailWorkers::Wish> second;
    second.push_back(WishFor("below", 1));
    second.push_back(WishFor("above", 2));
    second.push_back(WishFor("now", 0));
    SheetThumbnailWorkers::Wish again = WishFor("sight1", 0);
    again.key = keys_[1].get();
    again.slide = keys_[1];
    again.rendering.SetProcessParam(sight1Params);
    second.push_back(std::move(again));
    workers.Want(std::move(second));
    gate_.Open();
    ASSERT_TRUE(Receive(4));
    EXPECT_EQ(gate_.Log(), (std::vector<std::string>{"sight1", "now", "below", "above"}));
    std::vector<std::string> delivered;
    for (const SheetThumbnailWorkers::Picture& picture : pictures_) {
        delivered.push_back(NameOf(picture));
        EXPECT_FALSE(picture.failed);
        ASSERT_TRUE(picture.pixels);
        EXPECT_TRUE(picture.pixels->HasBits());
        EXPECT_EQ(picture.bounds, NimbalCore::NbRect(0, 0, 159, 106));
    }
    EXPECT_EQ(delivered, (std::vector<std::string>{"sight1", "now", "below", "above"}));
    // Each picture carries the settings it was rendered with, for the
    // window to weigh against those its slide shows by then.
    EXPECT_EQ(pictures_[0].params, sight1Params);
    EXPECT_EQ(workers.Pending(), 0u);
}

TEST_F(SheetThumbnailWorkersTest, AFailureComesBackMarkedAndIsToldOnce) {
    gate_.Open();
    SheetThumbnailWorkers workers(queue_, 1);
    workers.SetDeliver([this](SheetThumbnailWorkers::Picture picture) { pictures_.push_back(std::move(picture)); });
    std::vector<SheetThumbnailWorkers::Wish> wishes;
    wishes.push_back(WishFor("nodata", 0, NimbalCore::NbErrRenderFailed));
    wishes.push_back(WishFor("broken", 0, NimbalCore::NbErrImageOpenFailed));
    wishes.push_back(WishFor("toldbefore", 0, NimbalCore::NbErrImageOpenFailed, true));
    workers.Want(std::move(wishes));
    ASSERT_TRUE(Receive(3));
    struct Row {
        const char* name;
        bool noImageData, tell;
    } rows[] = {{"nodata", true, true}, {"broken", false, true}, {"toldbefore", false, false}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(NameOf(pictures_[i]), rows[i].name);
        EXPECT_TRUE(pictures_[i].failed);
        EXPECT_FALSE(pictures_[i].pixels);
        EXPECT_EQ(pictures_[i].noImageData, rows[i].noImageData);
        EXPECT_EQ(pictures_[i].tell, rows[i].tell);
    }
}

TEST_F(SheetThumbnailWorkersTest, AfterAStopNothingIsTakenAndWhatWasOnItsWayGoesNowhere) {
    SheetThumbnailWorkers workers(queue_, 1);
    workers.SetDeliver([this](SheetThumbnailWorkers::Picture picture) { pictures_.push_back(std::move(picture)); });
    std::vector<SheetThumbnailWorkers::Wish> wishes;
    wishes.push_back(WishFor("under way", 0));
    wishes.push_back(WishFor("waiting", 1));
    workers.Want(std::move(wishes));
    gate_.WaitFor(1);
    // Told to stop while the first render waits at the gate: the wish not
    // taken yet goes at once, and the render under way ends the worker.
    bool stopped = false;
    std::thread stopper([&] { stopped = workers.Stop(std::chrono::milliseconds(20000)); });
    const bool dropped =
        lumora::test::WaitUntil([&] { return workers.Pending() == 1; }, std::chrono::milliseconds(20000));
    gate_.Open();
    stopper.join();
    ASSERT_TRUE(dropped) << "the wish not taken was not dropped";
    EXPECT_TRUE(stopped);
    std::vector<SheetThumbnailWorkers::Wish> late;
    late.push_back(WishFor("late", 0));
    workers.Want(std::move(late));
    queue_->Drain();
    EXPECT_TRUE(pictures_.empty());
    EXPECT_EQ(gate_.Log(), std::vector<std::string>{"under way"});
}

// A folder's thumbnails are many small renders: by default as many run at
// once as the process has processors, and none spreads its own loops over
// the pool, which the other workers keep busy.
TEST_F(SheetThumbnailWorkersTest, AFolderRendersOnEveryProcessorEachRenderAlone) {
    const unsigned processors = lumora::ProcessorCount();
    if (processors < 2) GTEST_SKIP() << "one processor";
    LoggedImage::spread = false;
    SheetThumbnailWorkers workers(queue_);
    workers.SetDeliver([this](SheetThumbnailWorkers::Picture picture) { pictures_.push_back(std::move(picture)); });
    std::vector<SheetThumbnailWorkers::Wish> wishes;
    for (unsigned i = 0; i < processors + 2; ++i) wishes.push_back(WishFor("slide" + std::to_string(i), 0));
    workers.Want(std::move(wishes));
    // Every render waits at the shut gate: those under way at once are the
    // workers at work.
    const bool together = gate_.WaitFor(processors, std::chrono::milliseconds(20000));
    const size_t underWay = gate_.Log().size();
    gate_.Open();
    EXPECT_TRUE(together) << underWay << " render(s) at once of " << processors << " processors";
    ASSERT_TRUE(Receive(processors + 2));
    EXPECT_FALSE(LoggedImage::spread.load());
}

} // namespace
