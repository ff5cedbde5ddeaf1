// Renderings: references, bounds under rotation, crops in output orientation
// with the even-alignment retry, reloads and renders.
#include "CoreTestSupport.h"
#include "FakeColorServices.h"
#include "FakeImage.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "PixelArray.h"

#include <gtest/gtest.h>

using namespace NimbalCore;
using coretest::CodeOf;
using coretest::FakeImage;

namespace {

class ImageRenderingTest : public ::testing::Test {
protected:
    // The image pool is a single instance shared by the whole process, so it is deleted after each
    // test to keep one test's images out of the next.
    void TearDown() override { ImagePool::DeleteInstance(); }
};

// An array that exists but has no storage. It gets past the check for a null array, while GetData
// still gives nothing to draw into; the fake image only has to note the call.
class NullArray : public PixelArray {
public:
    void Create(uint64_t) override {}
    void Free() override {}
    void* GetData() const override { return nullptr; }
};

ImageProcessParam Rotated(float degrees) {
    ImageProcessParam p;
    p.rotation = degrees;
    return p;
}

} // namespace

TEST_F(ImageRenderingTest, CopiesHoldTheImageAndTheLastOneDeletesIt) {
    // The counter is static and runs on across tests, so only its difference from this starting
    // value means anything.
    const int before = FakeImage::deleted;
    auto* image = new FakeImage("/a/1.tif");
    {
        ImageRendering a{ImageRef(image), ImageProcessParam()};
        // The temporary ImageRef is gone by now, which leaves the rendering's own hold as the
        // single reference. The raw pointer stays usable as long as one rendering lives.
        EXPECT_EQ(image->GetReferenceCount(), 1);
        {
            ImageRendering b(a);
            EXPECT_EQ(image->GetReferenceCount(), 2);
        }
        EXPECT_EQ(image->GetReferenceCount(), 1);
    }
    EXPECT_EQ(FakeImage::deleted, before + 1);
}

TEST_F(ImageRenderingTest, ImageRefAssignmentSwapsImages) {
    const int before = FakeImage::deleted;
    ImageRef a(new FakeImage("/a/1.tif"));
    ImageRef b(new FakeImage("/a/2.tif"));
    // Assignment lets go of the first image, whose last reference this was, and adds a hold on the
    // second, so its count rises to 2.
    a = b;
    EXPECT_EQ(FakeImage::deleted, before + 1);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a->GetReferenceCount(), 2);
    // Assigning a reference to itself must leave the count at 2; a lasting drop would delete the
    // image while b still points to it.
    a = a;
    EXPECT_EQ(b->GetReferenceCount(), 2);
}

TEST_F(ImageRenderingTest, BoundsFollowTheRotation) {
    ImageRef image(new FakeImage("/a/1.tif", 3000, 2000));
    // Rectangles include their right and bottom edges, so 3000 x 2000 ends at 2999 and 1999. A
    // quarter turn swaps the two; a half turn keeps them.
    EXPECT_EQ(ImageRendering(image, Rotated(90)).GetImageBounds(), NbRect(0, 0, 1999, 2999));
    EXPECT_EQ(ImageRendering(image, Rotated(270)).GetImageBounds(), NbRect(0, 0, 1999, 2999));
    EXPECT_EQ(ImageRendering(image, Rotated(180)).GetImageBounds(), NbRect(0, 0, 2999, 1999));
    EXPECT_EQ(ImageRendering(image, Rotated(0)).GetImageBounds(), NbRect(0, 0, 2999, 1999));
    EXPECT_EQ(ImageRendering(image, Rotated(90)).GetThumbnailBounds(), NbRect(0, 0, 106, 159));
    // With no image there is nothing to measure, and the empty rectangle comes back whatever the
    // rotation.
    EXPECT_EQ(ImageRendering(ImageRef(), Rotated(90)).GetImageBounds(), NbRect());
}

TEST_F(ImageRenderingTest, SetCropRetriesOnEvenCoordinates) {
    auto* fake = new FakeImage("/a/1.tif");
    fake->refuseOddCrop = true;
    ImageRendering rendering{ImageRef(fake), ImageProcessParam()};
    rendering.SetCrop(NbRect(3, 5, 100, 60));
    // The retry grows the crop outwards: left and top go down to even numbers, right and bottom up
    // to odd ones. Since edges are inclusive, columns 2 to 101 and rows 4 to 61 give an even 100 x
    // 58.
    EXPECT_EQ(rendering.GetProcessParamPtr()->crop, NbRect(2, 4, 101, 61));
    EXPECT_EQ(fake->validations, 1); // the retry is not validated again

    // Taken at once when the image accepts it.
    rendering.SetCrop(NbRect(2, 4, 99, 59));
    EXPECT_EQ(rendering.GetProcessParamPtr()->crop, NbRect(2, 4, 99, 59));

    // Without an image the rectangle is stored as it is.
    ImageRendering none{ImageRef(), ImageProcessParam()};
    none.SetCrop(NbRect(3, 5, 100, 60));
    EXPECT_EQ(none.GetProcessParamPtr()->crop, NbRect(3, 5, 100, 60));
}

TEST_F(ImageRenderingTest, CropsMapBetweenOutputAndNativeOrientation) {
    auto* fake = new FakeImage("/a/1.tif", 3000, 2000);
    ImageRendering rendering(ImageRef(fake), Rotated(90));
    // The top-left 100 x 50 of the turned image is the bottom-left of the
    // native one.
    rendering.SetCrop(NbRect(0, 0, 99, 49));
    // Worked through for 90 degrees: output columns 0 to 99 become native rows 1999 - 99 = 1900 to
    // 1999, and output rows 0 to 49 become native columns 0 to 49. GetCropDimensions maps the same
    // rectangle back.
    EXPECT_EQ(rendering.GetProcessParamPtr()->crop, NbRect(0, 1900, 49, 1999));
    EXPECT_EQ(rendering.GetCropDimensions(), NbRect(0, 0, 99, 49));

    // An empty crop is the whole picture, whichever way it is turned.
    for (const float turn : {90.0f, 180.0f, 270.0f}) {
        // The count lives in the image itself, so a second ImageRef made from the raw pointer
        // joins the same count; the first rendering keeps the image alive between turns.
        ImageRendering whole(ImageRef(fake), Rotated(turn));
        EXPECT_EQ(whole.GetCropDimensions(), NbRect()) << turn;
    }

    fake->refuseMaps = true;
    // A refused mapping is reported in both directions, on reading the crop as well as on setting
    // it.
    EXPECT_EQ(CodeOf([&] { rendering.GetCropDimensions(); }), NbErrInvalidValue);
    EXPECT_EQ(CodeOf([&] { rendering.SetCrop(NbRect(0, 0, 9, 9)); }), NbErrInvalidValue);
}

TEST_F(ImageRenderingTest, ReloadIgnoresOnlyNotSupported) {
    auto* fake = new FakeImage("/a/1.tif");
    fake->sdkParams.sharpenAmount = 9;
    ImageRendering rendering{ImageRef(fake), ImageProcessParam()};
    rendering.ReloadProcessParam();
    EXPECT_EQ(rendering.GetProcessParam().sharpenAmount, 9);
    fake->sdkFailure = NbErrNotSupported;
    // CodeOf gives 0 when nothing is thrown: a kind that cannot supply parameters is no error,
    // whereas a failed render passes through to the caller.
    EXPECT_EQ(CodeOf([&] { rendering.ReloadProcessParam(); }), 0);
    fake->sdkFailure = NbErrRenderFailed;
    EXPECT_EQ(CodeOf([&] { rendering.ReloadProcessParam(); }), NbErrRenderFailed);
}

TEST_F(ImageRenderingTest, CommitNotifiesOnlyAChange) {
    auto* fake = new FakeImage("/a/1.tif");
    ImageRendering rendering{ImageRef(fake), ImageProcessParam()};
    rendering.CommitProcessParam();
    EXPECT_FALSE(fake->IsModified());
    // The pointer leads to the rendering's own copy, so the edit stays there until it is
    // committed. The first commit found equal sets and left the image unmodified.
    rendering.GetProcessParamPtr()->exposureCompensation = 1.0f;
    rendering.CommitProcessParam();
    EXPECT_TRUE(fake->IsModified());
    EXPECT_EQ(fake->GetProcessParams()->exposureCompensation, 1.0f);
}

TEST_F(ImageRenderingTest, RenderPassesTheViewsParametersAndArea) {
    auto* fake = new FakeImage("/a/1.tif");
    ImageRendering rendering(ImageRef(fake), Rotated(180));
    rendering.RenderImage(nullptr, 0, nullptr, 1);
    EXPECT_EQ(fake->renders, 0);
    NullArray array;
    // The second argument picks the area: 0 renders the crop, 1 the full picture. The null array
    // above was turned away before the image was asked, so renders stayed at 0.
    rendering.RenderImage(&array, 0, nullptr, 2);
    EXPECT_TRUE(fake->lastUseCrop);
    EXPECT_EQ(fake->lastRenderParams.rotation, 180.0f);
    rendering.RenderImage(&array, 1, nullptr, 1);
    EXPECT_FALSE(fake->lastUseCrop);
    rendering.RenderThumbnail(nullptr);
    rendering.RenderThumbnail(&array);
    EXPECT_EQ(fake->thumbnailRenders, 1);
}

TEST_F(ImageRenderingTest, LookKind) {
    coretest::ScopedFakeColor color;
    ImageProcessParam p;
    EXPECT_EQ(ImageRendering(ImageRef(), p).GetLookKind(), 3);
    p.lookName = "PORTRAIT GRAY";
    EXPECT_EQ(ImageRendering(ImageRef(), p).GetLookKind(), 1);
    p.lookName = "PORTRAIT";
    p.colorMode = ImageProcessParam::ColorModeGrayscale;
    // Either sign is enough for kind 1: a gray look by name, or the grayscale mode with a look
    // whose name does not say so.
    EXPECT_EQ(ImageRendering(ImageRef(), p).GetLookKind(), 1);
}
