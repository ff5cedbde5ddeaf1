// The sheet's thumbnail workers over finished JPEG images, the kind that
// keeps its file, its decoder and its thumbnail unlocked: while the workers
// render the images' thumbnails, this thread does what the window's thread
// does to the same images meanwhile (renders a thumbnail for the histogram,
// frees an image's caches as a preview's end does, closes an image for a
// rename). Renders of one image, its frees and its closes take turns; under
// ThreadSanitizer a step that did not would be reported.
#include "ColorEngine.h"
#include "FakeSheetSeams.h"
#include "FinishedJPEGImage.h"
#include "JpegFixture.h"
#include "PictureBitmap.h"
#include "SheetThumbnailWorkers.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(SheetThumbnailWorkersKinds, TheWorkersAndTheWindowsThreadTakeTurnsOnEachImage) {
    setenv("LUMORA_SYSTEM_DIR", LUMORA_TEST_SYSTEM_DIR, 1);
    ASSERT_NE(NimbalCore::ColorEngine::Instance(0, 1), nullptr);
    lumora::test::TempFolder temp;
    std::vector<NimbalCore::ImageRef> images;
    for (uint32_t i = 0; i < 4; ++i) {
        const std::string path = temp.file("P" + std::to_string(i) + ".JPG");
        JpegFixture::WriteFile(path, JpegFixture::Encode(JpegFixture::Pattern(640, 480, 3, i + 1), 90));
        NimbalCore::ImageRef image(new NimbalCore::FinishedJPEGImage(NimbalCore::FilePathSpec(path)));
        ASSERT_EQ(image->Open(), 0) << path;
        images.push_back(image);
    }
    auto queue = std::make_shared<sheettest::DrainedQueue>();
    SheetThumbnailWorkers workers(queue, 3);
    size_t delivered = 0, withPixels = 0;
    workers.SetDeliver([&](SheetThumbnailWorkers::Picture picture) {
        ++delivered;
        if (picture.pixels && picture.pixels->HasBits()) ++withPixels;
    });
    std::vector<std::shared_ptr<int>> keys;
    for (size_t i = 0; i < images.size(); ++i) keys.push_back(std::make_shared<int>(int(i)));
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<SheetThumbnailWorkers::Wish> wishes;
        for (size_t i = 0; i < images.size(); ++i)
            wishes.push_back({keys[i].get(), keys[i],
                              NimbalCore::ImageRendering(images[i], *images[i]->GetProcessParams()), int(i), false});
        workers.Want(std::move(wishes));
        for (const NimbalCore::ImageRef& image : images) {
            PictureBitmap histogram;
            const NimbalCore::ImageRendering rendering(image, *image->GetProcessParams());
            EXPECT_TRUE(histogram.Render(&rendering, PictureBitmap::kThumbnail, PictureBitmap::kNoProgress, 1));
            image->FreeCachedData();
            image->CloseBetweenRenders();
        }
        ASSERT_TRUE(queue->DrainUntil([&] { return delivered == images.size() * size_t(round + 1); }, 60000));
    }
    EXPECT_EQ(withPixels, images.size() * kRounds);
    EXPECT_TRUE(workers.Stop(std::chrono::milliseconds(60000)));
}

} // namespace
