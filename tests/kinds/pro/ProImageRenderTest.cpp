// Rendering raw images of the newest models through their drivers: levels,
// rotations, crops, depths, one and two threads, and the failures of a
// render, after which no helper thread or second descriptor remains.
#include "ProTestSupport.h"
#include "WorkerPool.h"

#include "ImageRef.h"
#include "ImageRendering.h"
#include "NbErrorCodes.h"
#include "ProgressCB.h"
#include "RenderBuffer.h"
#include "WriteBesideRender.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using namespace NimbalCore;

// Describes one render for Render(). The defaults mean a full, unrotated 16-bit render at level 1
// without noise reduction, and a test names only what differs.
struct RenderRequest {
    int scale = 1;
    int rotation = 0;
    bool thumbnail = false;
    bool crop = false;
    // Read only when crop is set; Crop() sets both together.
    NbRect cropRect;
    int depth = 16;
    ImageProcessParam::NoiseReductionMode noiseMode = ImageProcessParam::NoiseOff;

    // The comma operator performs the assignment and then yields the request itself, so calls can
    // be chained, as in Req().Rotate(270).Depth(8).
    RenderRequest& Scale(int s) { return scale = s, *this; }
    RenderRequest& Rotate(int r) { return rotation = r, *this; }
    RenderRequest& Thumbnail() { return thumbnail = true, *this; }
    RenderRequest& Crop(const NbRect& r) { return crop = true, cropRect = r, *this; }
    RenderRequest& Depth(int d) { return depth = d, *this; }
    RenderRequest& Noise(ImageProcessParam::NoiseReductionMode mode) { return noiseMode = mode, *this; }
};
RenderRequest Req() { return RenderRequest(); }

// Agrees to go on until the given number of calls is reached: CancelAfter(6) returns true five
// times and false on the sixth call and after. An object that has been used up cancels at once, so
// each render needs a new one.
class CancelAfter : public ProgressCB {
public:
    explicit CancelAfter(int calls) : left_(calls) {}
    bool Progress(int) override { return --left_ > 0; }

private:
    int left_;
};

// Renders as a view does: the whole area (or the crop), turned.
std::vector<uint8_t> Render(ProImage* image, const RenderRequest& r, ProgressCB* progress = nullptr) {
    // Works on a copy, so the rotation, noise mode and crop of one request do not carry over to
    // the next render of the same image.
    ImageProcessParam params = *image->GetProcessParams();
    params.rotation = float(r.rotation);
    params.noiseReductionMode = r.noiseMode;
    if (r.crop) params.crop = r.cropRect;
    ImageRendering rendering(ImageRef(image), params);
    NbRect area;
    if (r.thumbnail)
        area = image->GetNativeThumbnailRect();
    else if (r.crop)
        area = r.cropRect;
    else
        area = image->GetAvailableResolutions()[r.scale];
    int64_t w = area.Width(), h = area.Height();
    // The area is measured before turning, so a quarter turn swaps its sides: 72 x 97 needs a
    // buffer of 97 x 72. A half turn keeps them.
    if (r.rotation == 90 || r.rotation == 270) std::swap(w, h);
    const std::vector<ImageProcessParam::ImageColorMode> modes = image->GetSupportedColorModes();
    // An image that does not list colour among its modes is rendered into a one-channel buffer,
    // which also changes the row length below.
    const bool gray = std::find(modes.begin(), modes.end(), ImageProcessParam::ColorModeColor) == modes.end();
    RenderBuffer buffer;
    buffer.SetPixelType(gray ? PixelArray::Gray : PixelArray::RGB);
    buffer.SetBytesPerSample(r.depth / 8);
    buffer.SetBounds(NbRect(0, 0, int32_t(w - 1), int32_t(h - 1)));
    // For a width of 72 this gives 72 * 3 * 2 = 432 bytes in 16-bit RGB and 72 bytes in 8-bit
    // gray.
    buffer.SetRowBytes(int32_t(w * (gray ? 1 : 3) * (r.depth / 8)));
    // A thumbnail render takes no progress object, so a watcher passed along with such a request
    // is not called. The last argument of the other call is 0 for a crop and 1 for the whole area.
    if (r.thumbnail)
        buffer.RenderThumbnailFrom(&rendering);
    else
        buffer.RenderFrom(&rendering, progress, r.scale, r.crop ? 0 : 1);
    const auto* data = static_cast<const uint8_t*>(buffer.GetData());
    return std::vector<uint8_t>(data, data + size_t(buffer.GetRowBytes()) * size_t(h));
}

class ProImageRender : public ::testing::Test {
protected:
    void SetUp() override {
        protest::Pool();
        // With the limit this low, the small test images are large enough to get a render helper.
        ProImage::SetHelperMinimumSize(16);
        // A thread started and ended first, so that a sanitizer's own
        // background thread already runs when the threads are counted.
        std::thread([] {}).join();
        // The worker pool's threads live as long as the process: started
        // before the count, they are not counted as left behind.
        lumora::WorkerPool::Shared().ForEach(2, 2, [](size_t, unsigned) {});
        // Taken last, after everything above has started its threads, because ExpectNothingLeft()
        // counts whatever is new since this moment.
        held_ = protest::WhatTheProcessHolds();
    }
    void TearDown() override {
        ::unsetenv("LUMORA_CPU_COUNT");
        // The limit is shared by all images, so it is put back for the tests that follow.
        ProImage::SetHelperMinimumSize(512);
    }
    // Compares what the process holds now with the state noted in SetUp. One new descriptor is
    // allowed while the current image is open and none otherwise, so a second descriptor opened
    // for a helper shows up if it stays.
    void ExpectNothingLeft(const char* what) {
        const protest::Held left = protest::HeldSince(held_);
        EXPECT_TRUE(left.threads.empty()) << what << ": " << left.threads.size() << " threads left running";
        // The open image holds its file.
        EXPECT_EQ(left.descriptors.size(), image_ && image_->IsOpen() ? 1u : 0u) << what;
    }
    // Assigning the reference releases the image of an earlier call, so pointers from that call
    // must no longer be used. It also keeps the count at one open image when a test opens several
    // in a loop.
    ProImage* Open(const std::string& path, int kind) {
        image_ = new ProImage(FilePathSpec(path), kind);
        ref_ = ImageRef(image_);
        EXPECT_EQ(image_->Open(), 0);
        return image_;
    }
    // As Open(), but the image gets the driver library named by the caller, which is how the tests
    // bring in drivers that fail or run slowly.
    ProImage* OpenOnPlugIn(const std::string& path, const std::string& library) {
        auto plugIn = protest::PlugInFromFile(library);
        EXPECT_TRUE(plugIn);
        image_ = new ProImage(FilePathSpec(path), plugIn);
        ref_ = ImageRef(image_);
        EXPECT_EQ(image_->Open(), 0);
        return image_;
    }
    // The processor count stays set after the call; a later render in the same test sees it until
    // it is set again or TearDown removes it.
    static std::vector<uint8_t> WithCpus(const char* count, ProImage* image, const RenderRequest& r) {
        ::setenv("LUMORA_CPU_COUNT", count, 1);
        return Render(image, r);
    }

    // Declared before the image reference and therefore destroyed after it, so the image is let go
    // before its folder is removed.
    lumora::test::TempFolder folder_;
    ProImage* image_ = nullptr;
    ImageRef ref_;
    protest::Held held_;
};

// Notes whether the image had a render helper while it reported progress.
class HelperWatch : public ProgressCB {
public:
    explicit HelperWatch(ProImage* image) : image_(image) {}
    bool Progress(int) override {
        // Keeps a sighting once made: the helper may be gone by a later call, and a plain
        // assignment would lose it.
        sawHelper |= image_->HasRenderHelper();
        return true;
    }
    bool sawHelper = false;

private:
    ProImage* image_;
};

// Compares every sample of the render with the pattern the file was written from, so a shifted
// row, swapped channel or wrong widening fails at a named position.
TEST_F(ProImageRender, FullLevelIsTheFilesSamplesWidenedTo16Bits) {
    ZproSpec spec = protest::Spec(2048, 40, 30);
    ProImage* image = Open(protest::WriteFile(folder_, "a.zyr", spec), ProImage::Wren4);
    const std::vector<uint8_t> out = Render(image, Req());
    ASSERT_EQ(out.size(), size_t(40 * 30 * 6));
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c) {
                // The samples are copied out of the byte buffer instead of being read through a
                // cast pointer. Pixel (1, 1), channel 2 starts at byte (40 + 1) * 6 + 4 = 250.
                uint16_t v;
                std::memcpy(&v, &out[(size_t(y) * 40 + x) * 6 + c * 2], 2);
                // The 12-bit sample moves to the top of the word and the low four bits stay zero,
                // so 0xABC becomes 0xABC0.
                ASSERT_EQ(v, uint16_t(ZproPatternSample(x, y, c) << 4)) << x << "," << y << "," << c;
            }
}

// Renders each case with one processor and then with two from the same open image, and requires
// identical bytes. The watcher on the second render shows whether a helper really took part,
// without which the comparison would prove little.
TEST_F(ProImageRender, OneAndTwoThreadsGiveTheSameBytes) {
    struct Case {
        const char* what;
        // The width is 72 throughout. Heights of 96 and 97 cover an image that two threads can
        // share equally and one that they cannot.
        uint32_t height;
        bool mono;
        RenderRequest request;
    };
    // Both ends count, so this crop is 48 columns by 54 rows, and a quarter turn makes it 54 by
    // 48.
    const NbRect crop(5, 7, 52, 60);
    const Case cases[] = {
        {"even, 16-bit", 96, false, Req()},
        {"odd, 16-bit", 97, false, Req()},
        {"odd, 8-bit", 97, false, Req().Depth(8)},
        {"rotated 90", 97, false, Req().Rotate(90)},
        {"rotated 180", 96, false, Req().Rotate(180)},
        {"rotated 270, 8-bit", 97, false, Req().Rotate(270).Depth(8)},
        {"cropped", 97, false, Req().Crop(crop)},
        {"cropped and rotated 90", 96, false, Req().Rotate(90).Crop(crop)},
        {"noise reduction on", 97, false, Req().Noise(ImageProcessParam::NoiseBasic)},
        {"gray", 97, true, Req()},
        {"gray, 8-bit, rotated 270", 96, true, Req().Rotate(270).Depth(8)},
        {"reduced level", 97, false, Req().Scale(2)},
        {"thumbnail", 97, false, Req().Thumbnail()},
    };
    int n = 0;
    for (const Case& c : cases) {
        ProImage* image =
            Open(protest::WriteFile(folder_, std::to_string(n++) + ".zyr", protest::Spec(2049, 72, c.height, c.mono)),
                 ProImage::Wren4);
        const std::vector<uint8_t> one = WithCpus("1", image, c.request);
        ::setenv("LUMORA_CPU_COUNT", "2", 1);
        HelperWatch watch(image);
        const std::vector<uint8_t> two = Render(image, c.request, &watch);
        // Two empty results would be equal, so the reference must contain something.
        ASSERT_FALSE(one.empty()) << c.what;
        EXPECT_TRUE(one == two) << c.what;
        // The reduced level and the thumbnail render on one thread.
        EXPECT_EQ(watch.sawHelper, !c.request.thumbnail && c.request.scale == 1) << c.what;
        // The helper belongs to a single render and must be gone when that render returns, not
        // only when the image closes.
        EXPECT_FALSE(image->HasRenderHelper()) << c.what;
        ExpectNothingLeft(c.what);
    }
}

TEST_F(ProImageRender, HelperStartsOnlyForLargeFullRendersOnSeveralProcessors) {
    // Replaces the low limit from SetUp, so that the cases below can sit right at the edge.
    ProImage::SetHelperMinimumSize(512);
    struct Case {
        const char* what;
        uint32_t width, height;
        const char* cpus;
        RenderRequest request;
        bool helper;
    };
    // The limit itself does not qualify and both sides must exceed it: 513 x 520 gets a helper,
    // while 512 x 700 and 700 x 512 do not. The second case changes only the processor count.
    const Case cases[] = {
        {"513 x 520 on two processors", 513, 520, "2", Req(), true},
        {"513 x 520 on one processor", 513, 520, "1", Req(), false},
        {"512 wide is not large", 512, 700, "2", Req(), false},
        {"512 tall is not large", 700, 512, "2", Req(), false},
        {"the reduced level never", 1100, 1100, "2", Req().Scale(2), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        ProImage* image = Open(
            protest::WriteFile(folder_, "h" + std::to_string(n++) + ".zyr", protest::Spec(2048, c.width, c.height)),
            ProImage::Wren4);
        ::setenv("LUMORA_CPU_COUNT", c.cpus, 1);
        HelperWatch watch(image);
        ASSERT_FALSE(Render(image, c.request, &watch).empty()) << c.what;
        // Tested in both directions, so a helper started needlessly fails as well as one that is
        // missing.
        EXPECT_EQ(watch.sawHelper, c.helper) << c.what;
        EXPECT_FALSE(image->HasRenderHelper()) << c.what;
        ExpectNothingLeft(c.what);
    }
}

TEST_F(ProImageRender, TwoThreadsUseTwoReferencesNeverOne) {
    // This driver fails when one image reference is used by two threads at
    // once.
    ProImage* image = OpenOnPlugIn(protest::WriteFile(folder_, "r.zyr", protest::Spec(2048, 64, 257)),
                                   protest::FaultFolder() + "/ZynOneRef.so");
    // The one-processor render needs no second reference and gives the bytes the shared render has
    // to match.
    const std::vector<uint8_t> one = WithCpus("1", image, Req());
    std::vector<uint8_t> two;
    // If both threads used the same reference the driver's failure would arrive here as an
    // exception, before the bytes are compared.
    ASSERT_NO_THROW(two = WithCpus("2", image, Req()));
    EXPECT_TRUE(one == two);
}

// Each failing driver runs with one and with two processors, since with two the failure may happen
// while a helper is at work. The error code must be the same either way, and the helper must be
// gone.
TEST_F(ProImageRender, DriverFailuresBecomeRenderErrorsAndLeaveNothingBehind) {
    struct Case {
        const char* library;
        int code;
        const char* cpus;
    };
    // The two libraries fail differently and must stay distinguishable: one failure has to be
    // reported as a failed allocation, the other as a failed render.
    const Case cases[] = {
        {"ZynRect102.so", NbErrAllocFailed, "1"},
        {"ZynRect102.so", NbErrAllocFailed, "2"},
        {"ZynRectFail.so", NbErrRenderFailed, "1"},
        {"ZynRectFail.so", NbErrRenderFailed, "2"},
    };
    int n = 0;
    for (const Case& c : cases) {
        ProImage* image =
            OpenOnPlugIn(protest::WriteFile(folder_, std::to_string(n++) + ".zyr", protest::Spec(2048, 64, 97)),
                         protest::FaultFolder() + "/" + c.library);
        ::setenv("LUMORA_CPU_COUNT", c.cpus, 1);
        try {
            Render(image, Req());
            // Reached only when the render returns normally, which would mean that the driver's
            // failure was swallowed.
            ADD_FAILURE() << c.library << " rendered";
        } catch (const YlmErrp& e) {
            EXPECT_EQ(e.GetCode(), c.code) << c.library << " cpus " << c.cpus;
        }
        EXPECT_FALSE(image->HasRenderHelper());
        ExpectNothingLeft(c.library);
    }
}

TEST_F(ProImageRender, CancelThroughTheDriversProgressIs1711) {
    ProImage* image = OpenOnPlugIn(protest::WriteFile(folder_, "c.zyr", protest::Spec(2048, 64, 120)),
                                   protest::FaultFolder() + "/ZynSlow.so");
    // Both passes use the same open image, so the second also shows that a cancelled render leaves
    // the image fit for another one.
    for (const char* cpus : {"1", "2"}) {
        ::setenv("LUMORA_CPU_COUNT", cpus, 1);
        // Made anew in each pass, because its count is used up by the first cancel. The refusal
        // comes on the sixth call, after the render has got under way.
        CancelAfter cancel(6);
        try {
            Render(image, Req(), &cancel);
            ADD_FAILURE() << "not cancelled";
        } catch (const YlmErrp& e) {
            EXPECT_EQ(e.GetCode(), NbErrRenderCancelled) << cpus;
        }
        ExpectNothingLeft(cpus);
    }
}

TEST_F(ProImageRender, ParametersThatFailDoNotCostTheImageItsReferences) {
    // A lighting index outside the seven fine-tuning triples makes applying
    // the parameters fail while the image's reference is lent to the helper
    // session; the image must get its own back.
    ProImage* image = Open(protest::WriteFile(folder_, "p.zyr", protest::Spec(2048, 64, 97)), ProImage::Wren4);
    ASSERT_TRUE(image->CanAdjustColorBalance());
    ::setenv("LUMORA_CPU_COUNT", "2", 1);
    ImageProcessParam bad = *image->GetProcessParams();
    bad.lighting = static_cast<ImageProcessParam::Lighting>(9); // no lighting
    bad.lightingIndex = 9;
    ImageRendering rendering(ImageRef(image), bad);
    // Set up by hand because Render() takes its parameters from the image and could not pass the
    // bad ones. The image is 64 x 97, hence bounds up to (63, 96) and rows of 384 bytes.
    RenderBuffer buffer;
    buffer.SetPixelType(PixelArray::RGB);
    buffer.SetBytesPerSample(2);
    buffer.SetBounds(NbRect(0, 0, 63, 96));
    buffer.SetRowBytes(64 * 6);
    try {
        buffer.RenderFrom(&rendering, nullptr, 1, 1);
        ADD_FAILURE() << "rendered";
    } catch (const YlmErrp& e) {
        EXPECT_EQ(e.GetCode(), NbErrInvalidValue);
    }
    ExpectNothingLeft("after the failed parameters");
    std::vector<uint8_t> out;
    // The bad index was only in the copied parameters, so this render uses the image's own and
    // must succeed if the references are back in place.
    ASSERT_NO_THROW(out = Render(image, Req()));
    EXPECT_FALSE(out.empty());
    // Closing and opening again checks that the failed render also left the image in a state it
    // can be reopened from.
    image->Close();
    ASSERT_EQ(image->Open(), 0);
}

} // namespace

namespace {

TEST_F(ProImageRender, ABalanceTripleOfNothingIsRefusedNotRendered) {
    // Without a white point the preset lights render through their stored
    // triples; a file whose tungsten triple is (0, 0, 0) would scale every
    // channel to nothing.
    ZproSpec spec = protest::Spec(2048, 64, 48);
    // Both changes are needed: the missing white point makes the stored triples count, and the
    // zeros make the tungsten one unusable. The fluorescent triple is left alone as the
    // counterexample.
    spec.Drop(VrelAttrWhitePoint);
    spec.Set(VrelAttrTungstenBalance, ZproValue::Ints(17, {0, 0, 0}));
    ProImage* image = Open(protest::WriteFile(folder_, "t.zyr", spec), ProImage::Wren4);
    ASSERT_FALSE(image->CanAdjustWhitePoint());
    // Taken before the refusal and compared again at the end, to show that the refused render
    // changed nothing in the image.
    const std::vector<uint8_t> daylight = Render(image, Req());
    for (const ImageProcessParam::Lighting lighting :
         {ImageProcessParam::LightingTungsten, ImageProcessParam::LightingFluorescent}) {
        SCOPED_TRACE(int(lighting));
        ImageProcessParam p = *image->GetProcessParams();
        p.SetLighting(lighting);
        // The balance type is set along with the lighting so that the preset's own balance is the
        // one in force.
        p.balanceType = ImageProcessParam::PresetBalanceOf(lighting);
        ImageRendering rendering(ImageRef(image), p);
        RenderBuffer buffer;
        buffer.SetPixelType(PixelArray::RGB);
        buffer.SetBytesPerSample(2);
        buffer.SetBounds(NbRect(0, 0, 63, 47));
        buffer.SetRowBytes(64 * 6);
        // Stays 0 when nothing is thrown, so one variable covers both outcomes: tungsten must end
        // with the error code, fluorescent with 0.
        int code = 0;
        try {
            buffer.RenderFrom(&rendering, nullptr, 1, 1);
        } catch (const YlmErrp& e) {
            code = e.GetCode();
        }
        if (lighting == ImageProcessParam::LightingTungsten)
            EXPECT_EQ(code, NbErrInvalidValue) << "a triple of nothing was rendered";
        else
            EXPECT_EQ(code, 0) << "a stored triple was refused";
    }
    ExpectNothingLeft("after the refused triple");
    // The image renders as before.
    EXPECT_EQ(Render(image, Req()), daylight);
}

// A save of a newest-model image closes it and opens it again for writing:
// started while another thread's render of the image is held between two
// strips, it waits for the render's end. Both strips are the picture the
// image gives alone, and the save goes through after them.
TEST_F(ProImageRender, ASaveWaitsForARenderUnderWayOnAnotherThread) {
    ProImage* image = Open(protest::WriteFile(folder_, "s.zyr", protest::Spec(2049, 40, 30)), ProImage::Wren4);
    const std::vector<uint8_t> alone = Render(image, Req());
    // Atomic because it is raised inside the render callback, which runs beside the write on
    // another thread.
    std::atomic<int> wrong{0};
    const kindstest::BesideRender outcome = kindstest::WriteBesideRender(
        *image,
        [&] {
            if (Render(image, Req()) != alone) ++wrong;
        },
        [&] {
            // Flipping the tag gives the image an unsaved change, so the write has something to
            // save.
            image->SetTagged(!image->IsTagged());
            image->WriteAllMetaDataToFile();
        });
    // Everything below depends on the render really having been held; otherwise the write could
    // not have been caught between two strips.
    ASSERT_TRUE(outcome.held);
    EXPECT_FALSE(outcome.writtenWhileHeld) << "written between the render's strips";
    EXPECT_EQ(outcome.renderCode, 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(outcome.writeCode, 0);
    // The flipped tag no longer counts as a pending change, so the delayed save was carried out
    // and not dropped.
    EXPECT_FALSE(image->IsModified());
}

} // namespace
