// The voice notes of finished JPEG and TIFF files: an image takes a sound
// file of its folder only when the names before their extensions agree
// (case-blind), so a preview that offers it every sound of the folder leaves
// another image's note with that image, and a Delete of the image goes to
// its own notes only.
#include "FactoryTestSupport.h"
#include "FinishedJPEGImage.h"
#include "FinishedTIFFImage.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace NimbalCore;
using namespace factorytest;

namespace {

std::vector<std::string> SoundNames(Image* image) {
    std::vector<std::string> names;
    for (const FilePathSpec& sound : *image->GetSounds()) names.push_back(sound.GetFileName());
    return names;
}

} // namespace

TEST(FinishedImageSounds, AFinishedFileTakesOnlyTheSoundsOfItsOwnName) {
    lumora::test::TempFolder files, elsewhere;
    const std::string jpeg = WriteJpeg(files, "DSC_5001.JPG");
    const std::string tiff = WriteTiff(files, "dsc_5003.tif");
    std::vector<std::unique_ptr<Image>> images;
    images.push_back(std::make_unique<FinishedJPEGImage>(FilePathSpec(jpeg)));
    images.push_back(std::make_unique<FinishedTIFFImage>(FilePathSpec(tiff)));
    const struct Case {
        size_t image;
        std::string sound;
        bool own;
    } cases[] = {
        {0, files / "DSC_5001.WAV", true},      {0, files / "dsc_5001.wav", true},
        {0, files / "DSC_5001.wave", true},     {0, files / "DSC_5002.WAV", false},
        {0, files / "DSC_50011.WAV", false},    {0, files / "DSC_500.WAV", false},
        {0, files / "DSC_5001.JPG.WAV", false}, {0, elsewhere / "DSC_5001.WAV", false},
        {1, files / "DSC_5003.WAV", true},      {1, files / "DSC_5001.WAV", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        Image& image = *images[c.image];
        const FilePathSpec sound(c.sound);
        EXPECT_EQ(image.AddSound(sound), c.own);
        EXPECT_EQ(image.GetSoundCount(), c.own ? 1 : 0);
        // Another image's note is not this one's to give up: no failure, no change.
        bool removed = false;
        EXPECT_NO_THROW(removed = image.RemoveSound(sound));
        EXPECT_EQ(removed, c.own);
        EXPECT_EQ(image.GetSoundCount(), 0);
    }
}

// DSC_5002's note stays DSC_5002's when DSC_5001's preview looks for
// sounds in the folder, whichever preview comes first.
TEST(FinishedImageSounds, APreviewLeavesAnotherImagesNoteWithThatImage) {
    lumora::test::TempFolder files;
    const std::string first = WriteJpeg(files, "DSC_5001.JPG", 1);
    const std::string second = WriteJpeg(files, "DSC_5002.JPG", 2);
    files.write("DSC_5002.WAV", "RIFF....WAVE");
    KindsScope scope;
    {
        PlainPreview preview;
        preview.Initialize(FilePathSpec(first));
        EXPECT_EQ(SoundNames(preview.GetImageRendering()->GetImage()->Get()), std::vector<std::string>{});
    }
    PlainPreview held, other;
    held.Initialize(FilePathSpec(second));
    other.Initialize(FilePathSpec(first));
    EXPECT_EQ(SoundNames(held.GetImageRendering()->GetImage()->Get()), std::vector<std::string>{"DSC_5002.WAV"});
    EXPECT_EQ(SoundNames(other.GetImageRendering()->GetImage()->Get()), std::vector<std::string>{});
}
