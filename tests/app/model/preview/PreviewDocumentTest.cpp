// The preview document's logic headless, over files opened by the core with
// the test kinds: opening and its messages, a cancelled first render, the
// modified flag, what Better and Faster render again, and the image's
// notices (saved elsewhere, changed on disk, renamed, crop changed).
#include "FakeKinds.h"
#include "FakeSheetSeams.h"
#include "Image.h"
#include "ImageRendering.h"
#include "NbErrorCodes.h"
#include "PreviewDocument.h"
#include "RecordingPreview.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using previewtest::RecordingPreview;

class PreviewDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { scope_ = std::make_unique<coretest::FactoryScope>(kinds_); }
    void TearDown() override {
        doc_.reset();
        scope_.reset();
    }
    // A small image file of the test kinds, offering the given levels.
    std::string Write(const std::string& name, bool modified = false) {
        kinds_.opens[name] = {"JPEG"};
        kinds_.beforeOpen[name] = [modified](coretest::KindImage* image) {
            image->imageRect_ = NimbalCore::NbRect(0, 0, 199, 99);
            if (modified) image->SetModified(true);
        };
        return temp_.write(name, "image " + name);
    }
    coretest::KindImage* Kind() {
        return dynamic_cast<coretest::KindImage*>(doc_->GetRenderingOrNull()->GetImage()->Get());
    }

    lumora::test::TempFolder temp_;
    coretest::FakeKinds kinds_;
    std::unique_ptr<coretest::FactoryScope> scope_;
    sheettest::SheetBoxes boxes_;
    std::unique_ptr<RecordingPreview> doc_ = std::make_unique<RecordingPreview>();
};

TEST_F(PreviewDocumentTest, AFileThatCannotBeOpenedIsNamedWithTheReason) {
    const std::string notes = temp_.write("notes.txt", "text");
    EXPECT_FALSE(doc_->OpenImage(notes));
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{"Unable to open \"notes.txt\"\nUnsupported image type."});
    boxes_.texts.clear();
    auto other = std::make_unique<RecordingPreview>();
    EXPECT_FALSE(other->OpenImage(temp_.file("gone.jpg")));
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0].rfind("Unable to open \"gone.jpg\"", 0), 0u) << boxes_.texts[0];
}

TEST_F(PreviewDocumentTest, OpeningRendersOnceAtTheMainQualityAndFollowsTheImagesFlag) {
    const std::string plain = Write("plain.jpg");
    ASSERT_TRUE(doc_->OpenImage(plain));
    EXPECT_EQ(Kind()->renders, 1);
    EXPECT_EQ(doc_->mainQuality, 1);
    EXPECT_FALSE(doc_->modified);
    EXPECT_GT(doc_->bars, 0);
    EXPECT_TRUE(boxes_.texts.empty());

    auto edited = std::make_unique<RecordingPreview>();
    ASSERT_TRUE(edited->OpenImage(Write("edited.jpg", true)));
    EXPECT_TRUE(edited->modified);
}

TEST_F(PreviewDocumentTest, ACancelledFirstRenderFailsQuietlyAndLeavesNoListener) {
    const std::string path = Write("a.jpg");
    doc_->picture.cancel = true;
    EXPECT_FALSE(doc_->OpenImage(path));
    EXPECT_TRUE(boxes_.texts.empty());
    const NimbalCore::ImageRef image = *doc_->GetRenderingOrNull()->GetImage();
    const RecordingPreview* gone = doc_.get();
    doc_.reset();
    // The document is deleted; the image's next change must not reach it.
    NimbalCore::ImageProcessParam changed = *image->GetProcessParams();
    changed.exposureCompensation = 1.0f;
    image->SetProcessParams(changed);
    EXPECT_THROW(image->RemoveImageChangeCB(const_cast<RecordingPreview*>(gone)), YlmErrp);
}

TEST_F(PreviewDocumentTest, FasterSkipsSharpeningAndBetterRendersItOnce) {
    ASSERT_TRUE(doc_->OpenImage(Write("a.jpg")));
    coretest::KindImage* image = Kind();
    // Faster: the picture has neither sharpening nor noise reduction.
    doc_->viewQuality = 0;
    ASSERT_TRUE(doc_->RenderPreview(0, PictureBitmap::kProgressNoCancel));
    EXPECT_EQ(doc_->mainQuality, 0);
    EXPECT_EQ(image->lastRenderParams.sharpenAmount, 0);
    const int before = image->renders;

    NimbalCore::ImageProcessParam sharper = *image->GetProcessParams();
    sharper.sharpenAmount = 15;
    image->SetProcessParams(sharper);
    EXPECT_EQ(image->renders, before);
    EXPECT_TRUE(doc_->modified);
    EXPECT_EQ(doc_->GetRenderingOrNull()->GetProcessParam().sharpenAmount, 15);

    // Back to Better: one render, with the sharpening.
    doc_->viewQuality = 1;
    ASSERT_TRUE(doc_->RenderPreview(1, PictureBitmap::kProgressNoCancel));
    EXPECT_EQ(image->renders, before + 1);
    EXPECT_EQ(image->lastRenderParams.sharpenAmount, 15);

    // In Better a new exposure renders, a new crop does not but is shown.
    NimbalCore::ImageProcessParam brighter = *image->GetProcessParams();
    brighter.exposureCompensation = 0.5f;
    image->SetProcessParams(brighter);
    EXPECT_EQ(image->renders, before + 2);
    EXPECT_EQ(doc_->pictureChanges, 1);
    NimbalCore::ImageProcessParam cropped = *image->GetProcessParams();
    cropped.crop = NimbalCore::NbRect(0, 0, 99, 49);
    image->SetProcessParams(cropped);
    EXPECT_EQ(image->renders, before + 2);
    EXPECT_EQ(doc_->crops, std::vector<bool>{false});
}

TEST_F(PreviewDocumentTest, TheImagesNoticesReachTheWindows) {
    ASSERT_TRUE(doc_->OpenImage(Write("a.jpg")));
    coretest::KindImage* image = Kind();
    doc_->modified = true;
    // Saved from the contact sheet.
    image->NotifyImageChange(NimbalCore::ImageChangeSaved);
    EXPECT_FALSE(doc_->modified);
    image->NotifyImageChange(NimbalCore::ImageChangeFile);
    EXPECT_EQ(doc_->closes.load(), 1);
    image->NotifyImageChange(NimbalCore::ImageChangeSounds);
    EXPECT_EQ(doc_->sounds, 1);
    // A crop set through the document does not render again.
    const int renders = image->renders;
    EXPECT_TRUE(doc_->SetCrop(NimbalCore::NbRect(10, 10, 49, 39)));
    EXPECT_EQ(image->GetProcessParams()->crop, NimbalCore::NbRect(10, 10, 49, 39));
    EXPECT_EQ(image->renders, renders);
    EXPECT_EQ(doc_->GetImageBounds(), NimbalCore::NbRect(0, 0, 199, 99));
}

} // namespace
