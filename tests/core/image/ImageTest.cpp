// The image object with the fake kind: listeners, sounds, renaming, tags and
// parameters, the info texts, the layout helpers, levels, the colour matrix.
#include "CoreTestSupport.h"
#include "FakeColorServices.h"
#include "FakeImage.h"
#include "FakeKinds.h"
#include "ImageWerks.h"
#include "ImagePool.h"
#include "PixelArray.h"
#include "StImageClosableFlagRestorer.h"
#include "StImageRenderingFlagRestorer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace NimbalCore;
using coretest::CodeOf;
using coretest::FakeImage;

namespace {

// Writes down each notice as text in order of arrival, so a test can compare the whole sequence at
// once. onCall then lets the test act from inside the notification, for instance to remove
// listeners or drop the image.
struct Recorder : ImageChangeCB {
    std::vector<std::string> calls;
    std::function<void()> onCall;
    void Record(const std::string& what) {
        // Stored before onCall runs, so the notice is on record whatever the callback does to the
        // listener list or to the image.
        calls.push_back(what);
        if (onCall) onCall();
    }
    void ImageFileChanged(const FilePathSpec&) override { Record("file"); }
    void ProcessParamsChanged(const FilePathSpec&) override { Record("params"); }
    void SoundsChanged(const FilePathSpec&) override { Record("sounds"); }
    void ImageSaved(const FilePathSpec&) override { Record("saved"); }
    void TagChanged(const FilePathSpec&) override { Record("tag"); }
    void ImageRenamed(const FilePathSpec& o, const FilePathSpec& n) override {
        Record("renamed " + o.GetPath() + " -> " + n.GetPath());
    }
};

class ImageTest : public ::testing::Test {
protected:
    // Deletes the process-wide image pool after each test, so that images opened in one test are
    // not found by the next.
    void TearDown() override { ImagePool::DeleteInstance(); }
};

// A plain pixel array over a vector, for the layout helpers.
class VectorArray : public PixelArray {
public:
    void Create(uint64_t size) override { bytes.resize(size); }
    void Free() override { bytes.clear(); }
    // The base class asks for a writable pointer from a const method, while a const vector gives
    // out only a const one, hence the cast. A later Create may move the storage and leave earlier
    // pointers dangling.
    void* GetData() const override { return const_cast<uint8_t*>(bytes.data()); }
    std::vector<uint8_t> bytes;
};

} // namespace

TEST_F(ImageTest, ListenersAreRegisteredOnceAndRemovedOnce) {
    ImageRef image(new FakeImage("/a/1.tif"));
    Recorder r;
    image->AddImageChangeCB(&r);
    image->AddImageChangeCB(&r);
    image->AddImageChangeCB(nullptr);
    image->SetTagged(true);
    // One call, although the listener was added twice: a repeated add is ignored, as is a null
    // one. Removal is stricter, since removing a listener that is no longer registered throws, yet
    // null is still ignored.
    EXPECT_EQ(r.calls.size(), 1u);
    image->RemoveImageChangeCB(&r);
    EXPECT_EQ(CodeOf([&] { image->RemoveImageChangeCB(&r); }), NbErrImageChangeCBNotFound);
    image->RemoveImageChangeCB(nullptr);
}

TEST_F(ImageTest, ListenersMayRemoveThemselvesOrOthersDuringANotification) {
    ImageRef image(new FakeImage("/a/1.tif"));
    Recorder self, remover, removed, last;
    self.onCall = [&] { image->RemoveImageChangeCB(&self); };
    bool removedOnce = false;
    remover.onCall = [&] {
        // A second removal of the same listener would throw, and remover is called again by the
        // later SetTagged(false), so the flag limits it to the first call.
        if (!removedOnce) image->RemoveImageChangeCB(&removed);
        removedOnce = true;
    };
    // The order matters: self leaves the list while it is being walked, and remover strikes out a
    // listener whose turn has not come yet.
    for (Recorder* r : {&self, &remover, &removed, &last}) image->AddImageChangeCB(r);
    image->SetTagged(true);
    EXPECT_EQ(self.calls.size(), 1u);
    EXPECT_EQ(remover.calls.size(), 1u);
    // A listener removed during the round is not called any more, even though it was registered
    // when the round began; last still gets its turn.
    EXPECT_TRUE(removed.calls.empty());
    EXPECT_EQ(last.calls.size(), 1u);
    image->SetTagged(false);
    EXPECT_EQ(self.calls.size(), 1u);
    EXPECT_EQ(remover.calls.size(), 2u);
}

TEST_F(ImageTest, AListenerMayDropTheLastReferenceDuringItsCall) {
    const int before = FakeImage::deleted;
    // The reference is on the heap so that the callback can destroy it in the middle of a
    // notification, which a local variable would not allow.
    auto* holder = new ImageRef(new FakeImage("/a/1.tif"));
    Recorder dropper, after;
    dropper.onCall = [&] {
        delete holder;
        holder = nullptr;
    };
    (*holder)->AddImageChangeCB(&dropper);
    (*holder)->AddImageChangeCB(&after);
    (*holder)->SetTagged(true);
    // The image has to outlive the round in which its last outside reference went: the second
    // listener is still told, and the image is deleted by the time SetTagged has returned.
    EXPECT_EQ(after.calls.size(), 1u);
    EXPECT_EQ(FakeImage::deleted, before + 1);
}

TEST_F(ImageTest, SoundsNotifyAndRefuseDuplicates) {
    ImageRef image(new FakeImage("/a/1.tif"));
    Recorder r;
    image->AddImageChangeCB(&r);
    EXPECT_TRUE(image->AddSound(FilePathSpec("/a/1.wav")));
    EXPECT_FALSE(image->AddSound(FilePathSpec("/a/1.wav")));
    EXPECT_TRUE(image->AddSound(FilePathSpec("/a/2.wav")));
    EXPECT_EQ(image->GetSoundCount(), 2);
    EXPECT_TRUE(image->RemoveSound(FilePathSpec("/a/1.wav")));
    EXPECT_EQ(CodeOf([&] { image->RemoveSound(FilePathSpec("/a/1.wav")); }), NbErrSoundNotFound);
    EXPECT_EQ((*image->GetSounds())[0].GetPath(), "/a/2.wav");
    // Two successful adds and one removal make three notices. The refused duplicate and the failed
    // removal tell nobody.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"sounds", "sounds", "sounds"}));
}

TEST_F(ImageTest, RenameMovesTheFileAndNotifiesOldAndNewPath) {
    const lumora::test::TempFolder folder;
    const std::string from = folder.file("a.tif"), to = folder.file("b.tif");
    coretest::WriteAll(from, "pixels");
    ImageRef image(new FakeImage(from));
    Recorder r;
    image->AddImageChangeCB(&r);
    image->Rename(FilePathSpec(to));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"renamed " + from + " -> " + to}));
    EXPECT_EQ(image->GetFilePathSpec().GetPath(), to);
    EXPECT_EQ(coretest::ReadAll(to), "pixels");
    // A rename that fails changes nothing and notifies nobody.
    coretest::WriteAll(from, "other");
    // The old name exists again, and Rename does not overwrite a file already there: it throws and
    // leaves the image at its present path.
    EXPECT_NE(CodeOf([&] { image->Rename(FilePathSpec(from)); }), 0);
    EXPECT_EQ(image->GetFilePathSpec().GetPath(), to);
    EXPECT_EQ(r.calls.size(), 1u);
}

TEST_F(ImageTest, AnEqualParameterSetSendsNothing) {
    ImageRef image(new FakeImage("/a/1.tif"));
    Recorder r;
    image->AddImageChangeCB(&r);
    image->SetProcessParams(ImageProcessParam());
    // The image already holds default parameters, so setting an equal set is no change: no notice
    // goes out and the image is not marked as modified.
    EXPECT_TRUE(r.calls.empty());
    EXPECT_FALSE(image->IsModified());
    ImageProcessParam p;
    p.rotation = 90;
    image->SetProcessParams(p);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"params"}));
    EXPECT_TRUE(image->IsModified());
    // The return value says whether the tag changed; the image was untagged already.
    EXPECT_FALSE(image->SetTagged(false));
}

// A close that lets the changes go puts back what the file holds: what the
// kind read when the image was first shared, or what its last save wrote,
// never an older state; the listeners hear each part and then a save.
TEST_F(ImageTest, DiscardedChangesGoBackToWhatTheFileLastHeld) {
    coretest::FakeKinds kinds;
    kinds.opens["A.JPG"] = {"JPEG"};
    coretest::FactoryScope scope(kinds);
    ImageRef image;
    // The image is opened through ImageWerks and the fake kind, not built directly, so it takes
    // the normal way of being shared, at which point the state to go back to is taken.
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec("/discard/A.JPG"), image), 0);
    Recorder r;
    image->AddImageChangeCB(&r);
    EXPECT_FALSE(image->DiscardChanges()) << "nothing changed";
    EXPECT_TRUE(r.calls.empty());

    const float read = image->GetProcessParams()->exposureCompensation;
    ImageProcessParam p = *image->GetProcessParams();
    p.exposureCompensation = read + 1.0f;
    image->SetProcessParams(p);
    image->SetTagged(true);
    EXPECT_TRUE(image->DiscardChanges());
    EXPECT_EQ(image->GetProcessParams()->exposureCompensation, read);
    EXPECT_FALSE(image->IsTagged());
    EXPECT_FALSE(image->IsModified());
    // The first two notices come from the changes themselves. The discard adds the last three:
    // parameters, tag, then saved.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"params", "tag", "params", "tag", "saved"}));

    // Saved (as a kind tells it once its file took the changes), then
    // changed again: the save is what comes back.
    image->SetProcessParams(p);
    image->SetTagged(true);
    // These two calls stand in for a kind's own save. The flag is cleared first, then the Saved
    // notice makes the present parameters and tag the state that a later discard returns to.
    image->SetModified(false);
    image->NotifyImageChange(ImageChangeSaved);
    ImageProcessParam later = p;
    later.exposureCompensation = read + 2.0f;
    later.rotation = 90;
    image->SetProcessParams(later);
    image->SetTagged(false);
    EXPECT_TRUE(image->DiscardChanges());
    // The exposure is back at read + 1, the saved value: neither read + 2 from the last change nor
    // the value first read.
    EXPECT_EQ(*image->GetProcessParams(), p);
    EXPECT_TRUE(image->IsTagged());
    EXPECT_FALSE(image->IsModified());
    EXPECT_FALSE(image->DiscardChanges()) << "nothing left to let go";
    // The recorder is destroyed before the image reference, so it is taken off the list first and
    // the image is not left with a pointer to it.
    image->RemoveImageChangeCB(&r);
}

// A thread that saves for another tells the image's listeners through its
// poster: nothing reaches them on the saving thread, each notice runs where
// the poster sends it; what the image keeps
// of itself follows at once. Past the scope, notices are told in place.
TEST_F(ImageTest, ASavingThreadsNoticesGoThroughItsPoster) {
    coretest::FakeKinds kinds;
    kinds.opens["A.JPG"] = {"JPEG"};
    coretest::FactoryScope scope(kinds);
    ImageRef image;
    ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec("/posted/A.JPG"), image), 0);
    Recorder r;
    const std::thread::id here = std::this_thread::get_id();
    std::thread::id heardOn;
    r.onCall = [&] { heardOn = std::this_thread::get_id(); };
    image->AddImageChangeCB(&r);
    const float read = image->GetProcessParams()->exposureCompensation;
    ImageProcessParam changed = *image->GetProcessParams();
    changed.exposureCompensation = read + 1.0f;
    image->SetProcessParams(changed);
    r.calls.clear();

    std::vector<std::function<void()>> posted;
    std::thread saver([&] {
        // The poster applies to the thread that creates it, for as long as it lives. It needs a
        // name: an unnamed temporary would end with its own statement, before the notification
        // below.
        const Image::NoticesPostedBy poster([&posted](std::function<void()> notice) { posted.push_back(notice); });
        image->SetModified(false);
        image->NotifyImageChange(ImageChangeSaved);
    });
    // After the join the saving thread can no longer touch posted or the recorder, so both may be
    // read here without a lock.
    saver.join();
    EXPECT_TRUE(r.calls.empty()) << "a listener was told on the saving thread";
    ASSERT_EQ(posted.size(), 1u);
    // The save is what a discard now goes back to, before the notice runs.
    changed.exposureCompensation = read + 2.0f;
    image->SetProcessParams(changed);
    r.calls.clear();
    EXPECT_TRUE(image->DiscardChanges());
    // The notice is still waiting, yet the discard returns to read + 1: the saving thread had
    // updated the image's own saved state at once, and only the telling of listeners was put off.
    EXPECT_EQ(image->GetProcessParams()->exposureCompensation, read + 1.0f);
    r.calls.clear();
    // Running the stored function delivers the notice on this thread, which is what heardOn
    // confirms.
    posted.front()();
    EXPECT_EQ(r.calls, std::vector<std::string>{"saved"});
    EXPECT_EQ(heardOn, here);
    posted.clear();
    // Without a poster the thread tells in place again.
    image->NotifyImageChange(ImageChangeSaved);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"saved", "saved"}));
    image->RemoveImageChangeCB(&r);
}

TEST_F(ImageTest, OpenDisabledThrowsAndEnsureOpenReopens) {
    ImageRef image(new FakeImage("/a/1.tif"));
    image->SetOpenDisabled(true);
    // Open reports a refusal by throwing, while EnsureOpen below hands back a code, 0 for success.
    EXPECT_EQ(CodeOf([&] { image->Open(); }), NbErrImageOpenFailed);
    image->SetOpenDisabled(false);
    auto* fake = static_cast<FakeImage*>(image.Get());
    // Counting starts afresh here: the first EnsureOpen opens the image and brings the count to 1,
    // the second finds it open and leaves the count alone.
    fake->opens = 0;
    EXPECT_EQ(image->EnsureOpen(), 0);
    EXPECT_EQ(fake->opens, 1);
    EXPECT_EQ(image->EnsureOpen(), 0);
    EXPECT_EQ(fake->opens, 1);
    image->Close();
    EXPECT_FALSE(image->IsOpen());
}

TEST_F(ImageTest, ScopeGuardsGiveBackTheFlags) {
    ImageRef image(new FakeImage("/a/1.tif"));
    {
        StImageClosableFlagRestorer closable(image.Get());
        StImageRenderingFlagRestorer rendering(image.Get());
        EXPECT_FALSE(image->IsClosable());
        EXPECT_TRUE(image->IsRendering());
    }
    EXPECT_TRUE(image->IsClosable());
    EXPECT_FALSE(image->IsRendering());

    // Two threads' guards overlap and end in the order their work finishes:
    // the image stays busy until the last ends, then is as it was.
    auto first = std::make_unique<StImageClosableFlagRestorer>(image.Get());
    auto second = std::make_unique<StImageClosableFlagRestorer>(image.Get());
    auto drawing = std::make_unique<StImageRenderingFlagRestorer>(image.Get());
    auto drawingToo = std::make_unique<StImageRenderingFlagRestorer>(image.Get());
    // The guards end in the order they were made, not in reverse. A guard that merely put back the
    // value it had found would fail here: the first would restore "closable" while the second
    // still works, and the second would then restore "not closable" for good.
    first.reset();
    drawing.reset();
    EXPECT_FALSE(image->IsClosable()) << "the second guard still works with the file";
    EXPECT_TRUE(image->IsRendering());
    second.reset();
    drawingToo.reset();
    EXPECT_TRUE(image->IsClosable());
    EXPECT_FALSE(image->IsRendering());
}

TEST_F(ImageTest, ThumbnailScaleSteps) {
    FakeImage image("/a/1.tif");
    const struct {
        int w, h;
        float scale;
    } cases[] = {{156, 100, 1.0f}, {312, 100, 0.5f}, {1000, 800, 0.125f},
                 {400, 10, 0.4f},  {600, 10, 0.25f}, {200, 100, 1.0f}};
    // The scale does not move in halves alone: width 400 gets 0.4, while 600 drops to 0.25. Small
    // pictures are not shrunk to an exact size either, as 200 stays at 1.0 just like 156. Heights
    // play no part in these cases, since the width is always the larger side.
    for (const auto& c : cases) {
        image.ComputeThumbnailScale(c.w, c.h);
        EXPECT_EQ(image.GetThumbnailScale(), c.scale) << c.w << "x" << c.h;
    }
}

TEST_F(ImageTest, InfoTextLinesAndShortDateTexts) {
    // The texts show local time, so the zone is fixed to get the same result on every machine.
    setenv("TZ", "UTC", 1);
    FakeImage image("/nonexistent/1.tif", 4000, 3000);
    std::string text = image.GetImageInfoText();
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix and leaves the rest of the text open.
    EXPECT_EQ(text.rfind("Date:  01/01/1990\nTime:  00:00:00\nWidth:  4000\nHeight:  3000\n", 0), 0u) << text;
    // 4000 x 3000 is 12,000,000 pixels, shown as 12.0.
    EXPECT_NE(text.find("Resolution: 12.0 Megapixels\n"), std::string::npos);
    image.cameraModel_ = "ZYNM01";
    image.imageNumber_ = 7;
    image.infoTextHead_ = "HEAD\n";
    image.cameraSettingsBlock_ = "ISO  100\n";
    // A file's own, shorter date text gives no date lines.
    image.dateTimeString_ = "2004:05";
    text = image.GetImageInfoText();
    // The head comes first, then camera and image number, then the dimensions. With a date text
    // too short to use, both the date and the time line are left out rather than filled with a
    // placeholder.
    EXPECT_EQ(text.rfind("HEAD\nCamera:  ZYNM01\nImage Number:  7\nWidth:  4000\n", 0), 0u) << text;
    // The camera settings close the text; the 9 is the length of that line with its line feed.
    EXPECT_EQ(text.substr(text.size() - 9), "ISO  100\n");
    // The path does not exist, and the size is then given as 0.0 MB instead of an error.
    EXPECT_EQ(image.GetFileInfoText(), "\n4000 by 3000 pixels\nResolution: 12.0 Megapixels\nFile Size: 0.0 MB on disk");
}

TEST_F(ImageTest, TextLinesAreRemovedThroughTheirLineFeed) {
    FakeImage image("/a/1.tif");
    std::string text = "A\nWidth:  10\nHeight:  20\nB";
    // The result is the number of lines taken out. Each goes together with its line feed, so the
    // lines around it join up without a blank one.
    EXPECT_EQ(image.RemoveDimensionLines(text), 2);
    EXPECT_EQ(text, "A\nB");
    std::string noFeed = "A\nWidth:  10";
    // A line is removed only if a line feed ends it. "Width" stands on an unfinished last line
    // here, so the text stays as it was and the result is false.
    EXPECT_FALSE(image.RemoveTextLine(noFeed, "Width"));
    EXPECT_EQ(noFeed, "A\nWidth:  10");
    std::string types = "TIFF File\nx\n";
    // The result speaks for the last label alone: it is false although the TIFF line was removed,
    // so it cannot be used to tell whether the text changed.
    EXPECT_FALSE(image.RemoveFileTypeLines(types)); // the last label looked for is absent
    EXPECT_EQ(types, "x\n");
}

TEST_F(ImageTest, ExifDateTimesAndCaptureStamp) {
    setenv("TZ", "UTC", 1);
    time_t t = 0;
    EXPECT_TRUE(Image::ParseExifDateTime("2004:05:06 07:08:09", &t));
    // 2004-05-06 07:08:09 in UTC. In another time zone the same text would give another count of
    // seconds, which is why the zone is set first.
    EXPECT_EQ(t, time_t(1083827289));
    // Refused are years on either side of the accepted span, a date without a time, a letter among
    // the digits, and an empty text.
    for (const char* bad : {"1989:05:06 07:08:09", "2100:01:01 00:00:00", "2004:05:06", "20x4:05:06 07:08:09", ""})
        EXPECT_FALSE(Image::ParseExifDateTime(bad, &t)) << bad;
    FakeImage image("/a/1.tif");
    image.captureTime_ = 1083827289;
    image.UpdateDateTimeString();
    // The image's own stamp puts a colon between date and time, where the Exif form parsed above
    // has a space, so the two texts are not interchangeable.
    EXPECT_EQ(image.GetDateTimeString(), "2004:05:06:07:08:09");
}

TEST_F(ImageTest, DefaultProfileNamesFollowTheLookAndTheSensor) {
    coretest::ScopedFakeColor color;
    FakeImage image("/a/1.tif");
    EXPECT_EQ(image.GetDefaultProfileName(1), "PORTRAIT");
    // An unknown number falls back to PRODUCT, and so does a known one whose look is not
    // installed.
    EXPECT_EQ(image.GetDefaultProfileName(99), "PRODUCT");
    EXPECT_EQ(image.GetDefaultProfileName(6), "PRODUCT"); // the wedding look is not known here
    // Without a colour sensor the gray counterpart of the look is chosen, and the fallback turns
    // gray too: 7 gives PRODUCT GRAY.
    image.isColor_ = false;
    EXPECT_EQ(image.GetDefaultProfileName(1), "PORTRAIT GRAY");
    EXPECT_EQ(image.GetDefaultProfileName(3), "PORTRAIT GRAY");
    EXPECT_EQ(image.GetDefaultProfileName(7), "PRODUCT GRAY");
}

TEST_F(ImageTest, ValidateLevelsCases) {
    FakeImage image("/a/1.tif");
    image.levelsLimits_[0] = 0.0f;
    image.levelsLimits_[1] = 0.5f;
    image.levelsLimits_[2] = 1.0f;
    image.levelsMinimumGap_ = 0.1f;
    const struct {
        float s, m, h;
        int code;
    } cases[] = {{0.0f, 0.5f, 1.0f, 0},  {0.0f, 0.05f, 1.0f, 26}, {0.6f, 0.5f, 1.0f, 27}, {-0.1f, 0.5f, 1.0f, 28},
                 {1.1f, 0.5f, 1.0f, 29}, {0.0f, -0.2f, 1.0f, 30}, {0.0f, 1.2f, 1.0f, 31}, {0.0f, 0.5f, -0.3f, 32},
                 {0.0f, 0.5f, 1.3f, 33}, {0.0f, 0.96f, 1.0f, 26}, {0.0f, 0.2f, 1.0f, 0},  {0.0f, 0.8f, 1.0f, 0}};
    // Ranges are checked before order and distance: a first value of 1.1 gives 29, not 27, though
    // it also exceeds the middle one. Within range, a first value above the middle gives 27. Code
    // 26 covers a gap under 0.1 on either side of the middle: 0.05 lies too near 0.0, and 0.96 too
    // near 1.0.
    for (const auto& c : cases)
        EXPECT_EQ(image.ValidateLevels(c.s, c.m, c.h), c.code) << c.s << " " << c.m << " " << c.h;
}

TEST_F(ImageTest, ColourModeValidity) {
    coretest::ScopedFakeColor color;
    FakeImage image("/a/1.tif");
    ImageProcessParam gray;
    gray.lookName = "PRODUCT GRAY";
    const ImageProcessParam::ImageColorMode linear = ImageProcessParam::ColorModeLinear;
    const ImageProcessParam::ImageColorMode colour = ImageProcessParam::ColorModeColor;
    EXPECT_FALSE(image.IsColorModeValid(gray, &linear));
    image.colorModes = {linear, ImageProcessParam::ColorModeGrayscale};
    // A gray look is judged by whether the image offers Grayscale; the mode passed in does not
    // matter. So Color passes here although it is not on the list, and further down Linear fails
    // although it is. For a look that is not gray, the mode passed in is what has to be offered.
    EXPECT_TRUE(image.IsColorModeValid(gray, &colour));
    EXPECT_TRUE(image.IsColorModeValid(gray, &linear));
    image.colorModes = {colour, linear};
    EXPECT_FALSE(image.IsColorModeValid(gray, &linear));
    EXPECT_TRUE(image.IsColorModeValid(ImageProcessParam(), &linear));
}

TEST_F(ImageTest, RotatePixelLayoutMovesPlanesAndStridesForEachAngle) {
    FakeImage image("/a/1.tif");
    alignas(8) static uint8_t buffer[4096];
    auto make = [&] {
        VrelSharpenPlanes l{};
        l.channels = 3;
        l.bitsPerSample = 16;
        l.pixelStride = 6;
        l.rowStride = 60;
        l.columns = 10;
        l.rows = 4;
        l.plane[0] = buffer + 100;
        l.plane[1] = buffer + 102;
        // An absent plane must stay null; adding the offset to it would produce an address that
        // looks usable.
        l.plane[2] = nullptr;
        return l;
    };
    const struct {
        int angle;
        int32_t pixelStride, rowStride, rows, columns;
        int64_t offset;
    } cases[] = {{0, 6, 60, 4, 10, 0},      {45, 6, 60, 4, 10, 0},           {90, 60, -6, 10, 4, 54},
                 {-270, 60, -6, 10, 4, 54}, {180, -6, -60, 4, 10, 54 + 180}, {-180, -6, -60, 4, 10, 234},
                 {270, -60, 6, 10, 4, 180}, {-90, -60, 6, 10, 4, 180}};
    // With 10 columns of 6 bytes and 4 rows of 60, a 90 degree turn starts at the last column, 9 x
    // 6 = 54, steps 60 to the next pixel and -6 to the next row. 180 starts at the last pixel, 54
    // + 3 x 60 = 234, with both strides negated. 270 starts at the last row, 180. Negative angles
    // match their positive equivalents, and 45, not a quarter turn, changes nothing.
    for (const auto& c : cases) {
        VrelSharpenPlanes l = make();
        image.RotatePixelLayout(l, c.angle);
        EXPECT_EQ(l.pixelStride, c.pixelStride) << c.angle;
        EXPECT_EQ(l.rowStride, c.rowStride) << c.angle;
        EXPECT_EQ(l.rows, c.rows) << c.angle;
        EXPECT_EQ(l.columns, c.columns) << c.angle;
        EXPECT_EQ(static_cast<uint8_t*>(l.plane[0]) - buffer, 100 + c.offset) << c.angle;
        EXPECT_EQ(static_cast<uint8_t*>(l.plane[1]) - buffer, 102 + c.offset) << c.angle;
        EXPECT_EQ(l.plane[2], nullptr);

        VrelSharpenPlanes o = make();
        // This variant moves the plane pointers and swaps the dimensions in the same way but
        // leaves the strides alone, so its result cannot be walked like the one above.
        image.RotatePixelOrigins(o, c.angle);
        EXPECT_EQ(o.pixelStride, 6);
        EXPECT_EQ(o.rowStride, 60);
        EXPECT_EQ(o.rows, c.rows);
        EXPECT_EQ(o.plane[0], l.plane[0]);
    }
}

TEST_F(ImageTest, DescribePixelArrayByPixelType) {
    FakeImage image("/a/1.tif");
    VectorArray array;
    array.Create(1024);
    array.SetBytesPerSample(2);
    array.SetRowBytes(120);
    // The edges are inclusive, so 19 and 4 mean 20 columns and 5 rows.
    array.SetBounds(NbRect(0, 0, 19, 4));
    uint8_t* a = array.bytes.data();
    const struct {
        int type, channels, stride;
        int p0, p1, p2;
    } cases[] = {{0, 1, 2, 0, 0, 0}, {1, 3, 6, 0, 2, 4}, {2, 3, 6, 4, 2, 0}, {3, 3, 8, 2, 4, 6}, {4, 4, 8, 4, 2, 0}};
    // The offsets show the sample order at 2 bytes each. Type 0 has one sample, shared by all
    // three planes; type 1 runs forwards and type 2 backwards. Types 3 and 4 have four samples to
    // a pixel: type 3 skips the first and reports three channels, type 4 runs backwards and
    // reports four.
    for (const auto& c : cases) {
        array.SetPixelType(c.type);
        VrelSharpenPlanes l;
        image.DescribePixelArray(array, l);
        EXPECT_EQ(l.channels, c.channels) << c.type;
        EXPECT_EQ(l.pixelStride, c.stride) << c.type;
        EXPECT_EQ(l.bitsPerSample, 16);
        EXPECT_EQ(l.rows, 5);
        EXPECT_EQ(l.columns, 20);
        EXPECT_EQ(l.rowStride, 120);
        EXPECT_EQ(static_cast<uint8_t*>(l.plane[0]) - a, c.p0) << c.type;
        EXPECT_EQ(static_cast<uint8_t*>(l.plane[1]) - a, c.p1) << c.type;
        EXPECT_EQ(static_cast<uint8_t*>(l.plane[2]) - a, c.p2) << c.type;
    }
    // For a type it does not know, the method gives no channels and null planes but still fills in
    // the dimensions, so callers have to look at the channels and not at the size.
    array.SetPixelType(6);
    VrelSharpenPlanes l;
    image.DescribePixelArray(array, l);
    EXPECT_EQ(l.channels, 0);
    EXPECT_EQ(l.plane[0], nullptr);
    EXPECT_EQ(l.rows, 5);

    PixelLayout layout;
    VrelSharpenPlanes planes{};
    planes.bitsPerSample = 16;
    planes.columns = 7;
    planes.channels = 3;
    planes.plane[2] = a;
    image.DescribeRenderBuffer(planes, layout);
    // The sample type follows from the bit count alone, as the second call with 8 bits shows; the
    // plane addresses are handed over unchanged.
    EXPECT_EQ(layout.sampleType, PixelSample16);
    EXPECT_EQ(layout.columns, 7);
    EXPECT_EQ(layout.base[2], a);
    planes.bitsPerSample = 8;
    image.DescribeRenderBuffer(planes, layout);
    EXPECT_EQ(layout.sampleType, PixelSample8);
}

TEST_F(ImageTest, TransformPixelsWithoutATransformShiftsSamples) {
    FakeImage image("/a/1.tif");
    std::vector<uint16_t> source = {0x1234, 0x0FFF, 0xFFFF, 0x0010, 0x0800, 0x0001};
    auto planes = [](void* base, int bits, int channels, int columns) {
        VrelSharpenPlanes p{};
        const int b = bits / 8;
        p.channels = channels;
        p.bitsPerSample = bits;
        p.pixelStride = channels * b;
        p.rowStride = columns * channels * b;
        p.rows = 1;
        p.columns = columns;
        // A single-channel buffer gives all three planes the same address; otherwise each plane
        // starts one sample after the one before.
        for (int k = 0; k < 3; ++k) p.plane[k] = static_cast<uint8_t*>(base) + (channels == 1 ? 0 : k * b);
        return p;
    };
    std::vector<uint8_t> out8(6);
    image.TransformPixels(nullptr, planes(source.data(), 16, 3, 2), planes(out8.data(), 8, 3, 2));
    // With no transform and the source depth not yet changed, the top byte is kept: 0x1234 becomes
    // 0x12.
    EXPECT_EQ(out8, (std::vector<uint8_t>{0x12, 0x0F, 0xFF, 0x00, 0x08, 0x00}));
    image.sourceBitDepth_ = 12;
    image.TransformPixels(nullptr, planes(source.data(), 16, 3, 2), planes(out8.data(), 8, 3, 2));
    // At a depth of 12 the shift is 4 instead of 8: 0x0800 becomes 0x80. Bits above the twelfth
    // are cut off rather than clamped, so 0x1234 turns into 0x123 and then 0x23.
    EXPECT_EQ(out8, (std::vector<uint8_t>{0x23, 0xFF, 0xFF, 0x01, 0x80, 0x00}));
    std::vector<uint16_t> out16(6);
    image.TransformPixels(nullptr, planes(source.data(), 16, 3, 2), planes(out16.data(), 16, 3, 2));
    // Going to 16 bits, 12-bit samples are moved up by 4 to fill the range: 0x0FFF becomes 0xFFF0,
    // not 0xFFFF. At a source depth of 16 the samples are copied as they are.
    EXPECT_EQ(out16[1], 0xFFF0);
    EXPECT_EQ(out16[3], 0x0100);
    image.sourceBitDepth_ = 16;
    image.TransformPixels(nullptr, planes(source.data(), 16, 3, 2), planes(out16.data(), 16, 3, 2));
    EXPECT_EQ(out16, source);
}

TEST_F(ImageTest, ColorMatrixConvertsOnceAndClamps) {
    // Identity with factor 1 leaves the samples.
    int32_t identity[18] = {1, 8, 0, 8, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    uint16_t px[3] = {100, 200, 300};
    EXPECT_EQ(Image::ApplyColorMatrix(px, identity, 1, 16, 1.0f), 0);
    EXPECT_EQ(px[0], 100);

    // Integer form with divisor 4: converted to 13-bit fixed point in place.
    int32_t m[18] = {4, 4, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, -4, 0, 0, 0, 4, 0};
    uint16_t p2[6] = {1000, 2000, 3000, 65535, 65535, 65535};
    EXPECT_EQ(Image::ApplyColorMatrix(p2, m, 2, 16, 1.0f), 0);
    // The matrix is rewritten in place: each coefficient is multiplied by 8192 and divided by 4,
    // so 4 becomes 8192 and 8 becomes 16384, and slot 1 now holds the shift of 13. The
    // coefficients sit in even slots, three to an output: 0, 2, 4, then 6, 8, 10, then 12, 14, 16.
    EXPECT_EQ(m[1], 13);
    EXPECT_EQ(m[3], 8192);
    EXPECT_EQ(m[0], 8192);
    EXPECT_EQ(m[8], 16384);
    EXPECT_EQ(p2[0], 1000);
    // The second output is twice the second sample: 2 x 2000. The third is the third sample minus
    // the first, 3000 - 1000 = 2000.
    EXPECT_EQ(p2[1], 4000);
    EXPECT_EQ(p2[2], 2000);
    EXPECT_EQ(p2[4], 65535); // clamped to the depth
    EXPECT_EQ(p2[5], 0);     // sums of 0 or less become 0
    // Reused as converted: the second call does not scale again.
    uint16_t p3[3] = {10, 20, 30};
    EXPECT_EQ(Image::ApplyColorMatrix(p3, m, 1, 12, 1.0f), 0);
    // Twice 20, as before. Converting again would have multiplied the coefficients a second time,
    // so callers may keep one matrix for many calls, but must not expect their own numbers back in
    // it.
    EXPECT_EQ(p3[1], 40);

    int32_t zeroShift[18] = {1, 0, 0, 0};
    EXPECT_EQ(Image::ApplyColorMatrix(px, zeroShift, 1, 16, 1.0f), NbErrPixelFormatUnsupported);
    // The matrix is valid here, so the refusal is due to the depth of 14 alone; 12 and 16 are
    // accepted above.
    EXPECT_EQ(Image::ApplyColorMatrix(px, m, 1, 14, 1.0f), NbErrPixelFormatUnsupported);
}

TEST_F(ImageTest, ColorMatrixSumsDoNotOverflowForBrightPixels) {
    // Coefficients near 2 x 8192 on bright 16-bit samples pass 2^31 in the
    // dot product; the result must still be the clamped maximum.
    int32_t m[18] = {16000, 13, 16000, 8192, 16000, 0, 0, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 8192, 0};
    // The first sum is 3 x 16000 x 65535 = 3,145,680,000, beyond the 2,147,483,647 of a signed
    // 32-bit number. Wrapped round it would be negative and come out as 0, black instead of white.
    // Held in full and shifted by 13 it is about 383,994, which clamps to 65535.
    uint16_t px[3] = {65535, 65535, 65535};
    EXPECT_EQ(Image::ApplyColorMatrix(px, m, 1, 16, 1.0f), 0);
    EXPECT_EQ(px[0], 65535);
    EXPECT_EQ(px[1], 65535);
    // A shift word that no real record has is refused, not used.
    int32_t bad[18] = {8192, 40, 0, 8192, 0, 0, 0, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 8192, 0};
    uint16_t q[3] = {1, 2, 3};
    EXPECT_EQ(Image::ApplyColorMatrix(q, bad, 1, 16, 1.0f), NbErrPixelFormatUnsupported);
    // The refusal comes before any pixel is written.
    EXPECT_EQ(q[0], 1);
}

TEST_F(ImageTest, SwapBytes) {
    uint16_t a[2] = {0x1234, 0xABCD};
    // The count is in elements, not bytes, and the swap is done in place.
    Image::SwapBytes16(a, 2);
    EXPECT_EQ(a[0], 0x3412);
    EXPECT_EQ(a[1], 0xCDAB);
    uint32_t b[1] = {0x11223344};
    Image::SwapBytes32(b, 1);
    EXPECT_EQ(b[0], 0x44332211u);
}

TEST_F(ImageTest, CopyrightGoesIntoTheIptcRecordOnce) {
    FakeImage image("/a/1.tif");
    image.copyright_ = std::string(200, 'c');
    // The record is emptied first, so that the count below takes in only what the two copies add.
    image.GetIPTCRecord()->Reset();
    image.CopyCopyrightToIPTC();
    image.CopyCopyrightToIPTC();
    int index, count = 0;
    const uint8_t* data;
    uint16_t length;
    IPTCNAARecord2* record = image.GetIPTCRecord();
    for (bool more = record->GetFirstDataset(&index, &data, &length); more;
         more = record->GetNextDataset(&index, &data, &length))
        if (index == IPTCNAARecord2::kCopyrightNotice) {
            ++count;
            // The 200 characters are cut to 128, and the second copy does not leave a second
            // notice beside the first.
            EXPECT_EQ(length, 128);
        }
    EXPECT_EQ(count, 1);
}
