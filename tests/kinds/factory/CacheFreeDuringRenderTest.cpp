// An image's caches (a JPEG file's built thumbnail, a raw file's data
// cache) freed while another thread renders the image: that render reads
// them without a lock of its own, so they stay until it is over. The free
// comes from the window's thread (a preview that closes, a review's step,
// an export's end) while a sheet's workers or the window's reader render
// the same image; it never waits for that render, which may be reading a
// source that stopped answering.
#include "FactoryTestSupport.h"
#include "FinishedJPEGImage.h"
#include "Histogram.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "ZynImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <thread>

using namespace NimbalCore;
using namespace factorytest;

namespace {

// Holds the image's render turn on a thread of its own, as a render under
// way there does, until let go.
class RenderUnderWay {
public:
    explicit RenderUnderWay(Image& image) {
        std::promise<void> holding;
        std::future<void> held = holding.get_future();
        thread_ = std::thread([&image, &holding, done = letGo_.get_future()]() mutable {
            image.RenderTurn().lock();
            holding.set_value();
            done.wait();
            image.RenderTurn().unlock();
        });
        held.wait();
    }
    ~RenderUnderWay() { LetGo(); }
    void LetGo() {
        if (!thread_.joinable()) return;
        letGo_.set_value();
        thread_.join();
    }

private:
    std::promise<void> letGo_;
    std::thread thread_;
};

struct Kind {
    const char* name;
    std::function<std::string(const lumora::test::TempFolder&)> write;
    // Builds the cache a render reads.
    std::function<void(Image&)> build;
    std::function<bool(Image&)> cached;
};

struct Road {
    const char* name;
    // Frees the image's caches the way the program does.
    std::function<void(const std::string& path, Image&)> free;
};

const Kind kKinds[] = {
    {"a JPEG file's thumbnail", [](const lumora::test::TempFolder& files) { return WriteJpeg(files, "P1.JPG"); },
     [](Image& image) {
         // As the Output Histogram's reader does.
         ImageRendering rendering(ImageRef(&image), *image.GetProcessParams());
         const YlmRefPtr<Histogram> histogram(new Histogram);
         histogram->Compute(&rendering);
     },
     [](Image& image) { return dynamic_cast<FinishedJPEGImage&>(image).IsThumbnailBuilt(); }},
    {"a raw file's data", [](const lumora::test::TempFolder& files) { return WriteCameraRaw(files, "R1.ZYR"); },
     [](Image& image) { dynamic_cast<ZynImage&>(image).LoadAndDecompressCache(nullptr); },
     [](Image& image) { return dynamic_cast<ZynImage&>(image).IsRawCacheAllocated(); }},
};

const Road kRoads[] = {
    // What a review's step and an export's end call once their own render
    // is over.
    {"the image's own free", [](const std::string&, Image& image) { image.FreeCachedData(); }},
    {"a preview's end",
     [](const std::string& path, Image&) {
         PlainPreview preview;
         preview.Initialize(FilePathSpec(path));
     }},
};

TEST(CacheFreeDuringRender, ACacheAnotherThreadsRenderReadsStaysUntilTheRenderIsOver) {
    for (const Kind& kind : kKinds) {
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(kind.name) + " freed by " + road.name);
            lumora::test::TempFolder files;
            KindsScope scope;
            const std::string path = kind.write(files);
            ImageRef image;
            ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0);
            kind.build(*image);
            ASSERT_TRUE(kind.cached(*image));
            {
                RenderUnderWay render(*image);
                road.free(path, *image);
                EXPECT_TRUE(kind.cached(*image)) << "freed under the render";
            }
            road.free(path, *image);
            EXPECT_FALSE(kind.cached(*image)) << "kept once the render was over";
        }
    }
}

} // namespace
