// Undo snapshots and pasting settings onto many images: what each snapshot
// kind puts back and leaves alone, group-wise restores, the unchanged test,
// and a batch with an image that refuses the pasted set.
#include "ApplyParamGroupsToImages.h"
#include "CoreTestSupport.h"
#include "FakeImage.h"
#include "ImagePool.h"
#include "ImageRendering.h"
#include "ImageRevert.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace NimbalCore;
using coretest::CodeOf;
using coretest::FakeImage;

namespace {

// A kind with annotations that counts parameter changes and refuses sets
// when told to.
class RevertImage : public FakeImage {
public:
    using FakeImage::FakeImage;
    std::string GetAnnotation() override { return annotation; }
    void SetAnnotation(const std::string& text) override { annotation = text; }
    // Calls Image directly, so no set made by FakeImage itself comes in between. The count goes up
    // even when the new values equal the old, which lets a test tell a skipped set from a harmless
    // one.
    void SetProcessParams(const ImageProcessParam& params) override {
        ++paramSets;
        Image::SetProcessParams(params);
    }
    // Refusing only answers a code; SetProcessParams does not look at the flag. A caller that sets
    // without validating first would therefore still change the image and raise paramSets.
    ValidationCodes ValidateProcessParams(const ImageProcessParam& params) override {
        if (refuse) return ImageProcessParam::ExposureOutOfRange;
        return FakeImage::ValidateProcessParams(params);
    }
    std::string annotation;
    int paramSets = 0;
    bool refuse = false;
};

// A snapshot that notes what the images held when its hook ran.
class NotingRevert : public ImageRevert {
public:
    using ImageRevert::ImageRevert;
    // One entry per rendering, in the snapshot's order. Entries are appended, so a second restore
    // would add to those of the first.
    std::vector<bool> tagsSeen;

protected:
    void OnRestore() override {
        for (ImageRendering* r : GetRenderings()) tagsSeen.push_back(r->GetImage()->Get()->IsTagged());
    }
};

IPTCNAARecord2 RecordNamed(const std::string& name) {
    IPTCNAARecord2 record;
    // The length is passed along, so the dataset holds the characters without a terminating zero.
    record.AddDataset(IPTCNAARecord2::kObjectName, reinterpret_cast<const uint8_t*>(name.data()),
                      uint32_t(name.size()));
    return record;
}

// The three vectors share one index: images_[i] is the image inside renderings_[i], and list_[i]
// points at that rendering. Parameters live in two places, the image and its rendering, and the
// tests change them together or apart on purpose.
class ImageRevertTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"/rv/A.ZYR", "/rv/B.ZYR"}) {
            auto* image = new RevertImage(name, 400, 300);
            images_.push_back(image);
            ImageProcessParam params;
            // The last column and row of a 400 by 300 image are 399 and 299, so this crop is the
            // whole image.
            params.crop = NbRect(0, 0, 399, 299);
            image->SetProcessParams(params);
            // Setting parameters marks the image as modified and counts as a set. Both are cleared
            // afterwards, so that each test starts from an unmodified image and a count of 0.
            image->SetModified(false);
            image->paramSets = 0;
            image->annotation = "note";
            renderings_.push_back(std::make_unique<ImageRendering>(ImageRef(image), params));
            list_.push_back(renderings_.back().get());
        }
    }
    void TearDown() override {
        // The renderings hold references to the images, so they go before the pool is deleted. The
        // raw pointers in images_ must not be used after this.
        renderings_.clear();
        ImagePool::DeleteInstance();
    }

    // The change a command makes: new crop and exposure, tag, IPTC record
    // and annotation, in the images and in the renderings alike.
    void Change() {
        for (size_t i = 0; i < list_.size(); ++i) {
            ImageProcessParam params = list_[i]->GetProcessParam();
            params.crop = NbRect(10, 10, 109, 109);
            params.exposureCompensation = 1.0f;
            list_[i]->SetProcessParam(params);
            images_[i]->SetProcessParams(params);
            images_[i]->SetTagged(true);
            images_[i]->SetIPTCRecord(RecordNamed("changed"));
            images_[i]->annotation = "changed";
        }
    }

    std::vector<RevertImage*> images_;
    std::vector<std::unique_ptr<ImageRendering>> renderings_;
    std::vector<ImageRendering*> list_;
};

TEST_F(ImageRevertTest, EachKindOfSnapshotRestoresOnlyWhatItHolds) {
    // The five flags stand for parameters, IPTC record, tag, annotation and names, in that order.
    // Here only the tag is captured.
    NotingRevert tagsOnly(list_, false, false, true, false, false);
    EXPECT_TRUE(tagsOnly.IsUnchanged(list_)) << "right after it was taken";
    Change();
    EXPECT_FALSE(tagsOnly.IsUnchanged(list_));
    tagsOnly.Restore();
    // The hook saw both images still tagged, while the loop below finds them untagged: the tags
    // are put back after OnRestore returns.
    EXPECT_EQ(tagsOnly.tagsSeen, (std::vector<bool>{true, true})) << "the hook runs first";
    for (RevertImage* image : images_) {
        EXPECT_FALSE(image->IsTagged());
        EXPECT_FLOAT_EQ(image->GetProcessParams()->exposureCompensation, 1.0f);
        EXPECT_TRUE(image->GetIPTCRecord()->IsEqual(RecordNamed("changed")));
        EXPECT_EQ(image->annotation, "changed");
    }

    // Everything: parameters with the modified flag, IPTC, annotation; the
    // names are the subclass's.
    for (RevertImage* image : images_) image->SetTagged(false);
    // The modified flag is captured with the parameters, so it has to be cleared before the
    // snapshot is taken, not after.
    for (RevertImage* image : images_) image->SetModified(false);
    ImageRevert all(list_, true, true, true, true, true);
    ASSERT_EQ(all.GetNameEntries().size(), 2u);
    EXPECT_EQ(all.GetNameEntries()[1].fileName, "B.ZYR");
    // A copy, because the next line replaces the record that the image's pointer leads to.
    const IPTCNAARecord2 before = *images_[0]->GetIPTCRecord();
    images_[0]->SetIPTCRecord(RecordNamed("again"));
    images_[0]->annotation = "again";
    images_[0]->SetTagged(true);
    ImageProcessParam moved = *images_[0]->GetProcessParams();
    moved.rotation = 90;
    images_[0]->SetProcessParams(moved);
    all.Restore();
    EXPECT_EQ(images_[0]->GetProcessParams()->rotation, 0.0f);
    EXPECT_TRUE(images_[0]->GetIPTCRecord()->IsEqual(before));
    EXPECT_EQ(images_[0]->annotation, "changed");
    EXPECT_FALSE(images_[0]->IsTagged());
    // No rendering needs refreshing here: the rotation went into the image alone, and the
    // renderings still hold the parameters they had when the snapshot was taken.
    EXPECT_TRUE(all.IsUnchanged(list_));

    // Parameters come back with the modified flag they had.
    ImageRevert paramsOnly(list_, true, false, false, false, false);
    images_[1]->SetProcessParams(moved);
    // Makes sure the set really marked the image; otherwise the last check would pass without the
    // restore doing anything to the flag.
    ASSERT_TRUE(images_[1]->IsModified());
    paramsOnly.Restore();
    EXPECT_EQ(images_[1]->GetProcessParams()->rotation, 0.0f);
    EXPECT_FALSE(images_[1]->IsModified());
}

TEST_F(ImageRevertTest, AForgottenRenderingIsNeitherComparedNorRestored) {
    ImageRevert all(list_, true, true, true, true, true);
    Change();
    // Removal drops the rendering's entry from the captured kinds too, so the entries still match
    // the renderings by index: B.ZYR moves from name entry 1 to 0.
    all.RemoveRendering(list_[0]);
    EXPECT_EQ(all.GetRenderings(), std::vector<ImageRendering*>{list_[1]});
    ASSERT_EQ(all.GetNameEntries().size(), 1u);
    EXPECT_EQ(all.GetNameEntries()[0].fileName, "B.ZYR");
    all.Restore();
    EXPECT_TRUE(images_[0]->IsTagged()) << "the forgotten image keeps its change";
    EXPECT_EQ(images_[0]->annotation, "changed");
    EXPECT_FALSE(images_[1]->IsTagged());
    EXPECT_EQ(images_[1]->annotation, "note");
    EXPECT_EQ(images_[1]->GetProcessParams()->exposureCompensation, 0.0f);
    // The comparison reads parameters from the rendering, which still holds the exposure of 1.0
    // from Change. It takes over the restored ones first.
    list_[1]->SetProcessParam(*images_[1]->GetProcessParams());
    EXPECT_TRUE(all.IsUnchanged({list_[1]}));
}

TEST_F(ImageRevertTest, RestoringTheCropGroupKeepsTheOtherCurrentParameters) {
    ImageRevert revert(list_, true, true, true, false, false);
    Change();
    // The snapshot's crop is merged into what the image holds now: the crop goes from (10, 10,
    // 109, 109) back to the full image, and the exposure stays at 1.0.
    revert.RestoreGroups({ImageProcessParam::GroupCrop});
    for (RevertImage* image : images_) {
        EXPECT_EQ(image->GetProcessParams()->crop, NbRect(0, 0, 399, 299));
        EXPECT_FLOAT_EQ(image->GetProcessParams()->exposureCompensation, 1.0f);
        // The captured modified flag comes back with a single parameter group, although the
        // exposure still differs from the snapshot.
        EXPECT_FALSE(image->IsModified());
        EXPECT_TRUE(image->IsTagged()) << "tags only with group 9";
        EXPECT_TRUE(image->GetIPTCRecord()->IsEqual(RecordNamed("changed"))) << "IPTC only with group 8";
    }
    revert.RestoreGroups({ImageProcessParam::GroupTagging, ImageProcessParam::GroupIPTC});
    for (RevertImage* image : images_) {
        EXPECT_FALSE(image->IsTagged());
        // The images had no IPTC data when the snapshot was taken, so what comes back equals an
        // empty record.
        EXPECT_TRUE(image->GetIPTCRecord()->IsEqual(IPTCNAARecord2()));
    }
}

TEST_F(ImageRevertTest, TheUnchangedTestSkipsKindsCapturedForAnotherList) {
    ImageRevert revert(list_, true, false, false, true, false);
    // Two captured entries against an empty list: no kind can be compared, and that counts as
    // unchanged.
    EXPECT_TRUE(revert.IsUnchanged({}));
    // Compared with one rendering, the two-entry kinds are skipped.
    Change();
    // True here does not mean that the image is as it was, since its parameters and annotation
    // have both changed. A caller gets a real answer only with a list as long as the captured one.
    EXPECT_TRUE(revert.IsUnchanged({list_[0]}));
    EXPECT_FALSE(revert.IsUnchanged(list_));
    // Parameters put back, the annotation still differs.
    for (size_t i = 0; i < list_.size(); ++i) list_[i]->SetProcessParam(revert.GetParamEntries()[i].params);
    EXPECT_FALSE(revert.IsUnchanged(list_));
    for (RevertImage* image : images_) image->annotation = "note";
    // The images themselves still have the changed crop and exposure. Only the renderings were put
    // back, which shows that the parameters compared are theirs.
    EXPECT_TRUE(revert.IsUnchanged(list_));

    // A rendering without an image cannot be captured or compared.
    ImageRendering empty{ImageRef(), ImageProcessParam()};
    // Even a snapshot of the tag alone needs the image, so the constructor throws and no
    // half-filled snapshot comes into being.
    EXPECT_EQ(CodeOf([&] { ImageRevert bad(std::vector<ImageRendering*>{&empty}, false, false, true, false, false); }),
              NbErrInvalidValue);
}

TEST_F(ImageRevertTest, PastingTheSetEveryImageHasChangesNothing) {
    // Filled beforehand, so that an empty list afterwards proves the call clears what an earlier
    // paste left in it.
    std::vector<ImageRendering*> refused{list_[0]};
    const ImageProcessParam same = list_[0]->GetProcessParam();
    // Groups 8 and 9, IPTC and tagging, are left out, so the tag value and the empty record passed
    // here are not applied. False means that no image was changed.
    EXPECT_FALSE(ApplyParamGroupsToImages(list_, same, {0, 1, 2, 3, 4, 5, 6, 7, 10}, false, IPTCNAARecord2(), refused));
    EXPECT_TRUE(refused.empty());
    for (RevertImage* image : images_) EXPECT_EQ(image->paramSets, 0);
}

TEST_F(ImageRevertTest, ARefusingImageKeepsItsParametersButGetsTheTagAndIPTC) {
    images_[0]->refuse = true;
    ImageProcessParam source;
    source.exposureCompensation = -0.5f;
    // Differs from the images' crop, but its group is not in the pasted list, so it must not
    // arrive anywhere.
    source.crop = NbRect(1, 2, 3, 4);
    std::vector<ImageRendering*> refused;
    const IPTCNAARecord2 record = RecordNamed("pasted");
    // One refusal does not stop the batch: the second image still gets the exposure, and the
    // result is true because something changed.
    EXPECT_TRUE(ApplyParamGroupsToImages(
        list_, source,
        {ImageProcessParam::GroupExposure, ImageProcessParam::GroupIPTC, ImageProcessParam::GroupTagging}, true, record,
        refused));
    EXPECT_EQ(refused, (std::vector<ImageRendering*>{list_[0]}));
    // The parameters were validated before any set, so there was nothing to take back on the
    // refusing image.
    EXPECT_EQ(images_[0]->paramSets, 0);
    EXPECT_FLOAT_EQ(images_[0]->GetProcessParams()->exposureCompensation, 0.0f);
    EXPECT_FLOAT_EQ(images_[1]->GetProcessParams()->exposureCompensation, -0.5f);
    EXPECT_EQ(images_[1]->GetProcessParams()->crop, NbRect(0, 0, 399, 299)) << "only the listed groups";
    for (RevertImage* image : images_) {
        EXPECT_TRUE(image->IsTagged());
        EXPECT_TRUE(image->GetIPTCRecord()->IsEqual(record));
    }
    EXPECT_FLOAT_EQ(list_[1]->GetProcessParam().exposureCompensation, 0.0f) << "the caller re-reads renderings";

    // Only the tag and IPTC groups, already applied: nothing changes.
    images_[0]->refuse = false;
    EXPECT_FALSE(ApplyParamGroupsToImages(
        list_, source, {ImageProcessParam::GroupIPTC, ImageProcessParam::GroupTagging}, true, record, refused));
}

} // namespace
