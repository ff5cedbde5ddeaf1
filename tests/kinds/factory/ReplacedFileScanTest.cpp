// A contact sheet's rescan over the real kinds when a shown picture's file
// becomes another file under the same name: another program's picture
// renamed over it is a new image, while the program's own saves into the
// file (each raw kind writes its settings into its file in a way of its own)
// leave the image the one shown.
#include "ContactSheet.h"
#include "FactoryTestSupport.h"
#include "Image.h"
#include "ImageFileNotices.h"
#include "ImageRendering.h"
#include "JpegFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace NimbalCore;
using namespace factorytest;

namespace {

// The image a sheet shows under a file name.
Image* Shown(ContactSheet& sheet, const std::string& name) { return sheet.FindImageByName(name)->GetImage()->Get(); }

TEST(ReplacedFileScanTest, AnotherProgramsPictureRenamedOverAShownOneIsANewImage) {
    lumora::test::TempFolder folder, staging;
    KindsScope scope;
    const std::string shown = WriteJpeg(folder, "SHOT.JPG");
    WatchedSheet sheet;
    sheet.SetFolder(FilePathSpec(folder.path().string()));
    sheet.ScanFolder();
    const ImageRef old(Shown(sheet, "SHOT.JPG"));
    ASSERT_EQ(old->GetImageRect().Width(), 24);
    coretest::ImageFileNotices preview;
    old->AddImageChangeCB(&preview);

    const std::string other = staging.file("other.jpg");
    JpegFixture::WriteFile(other, JpegFixture::Encode(JpegFixture::Pattern(40, 30, 3, 7), 85));
    ASSERT_EQ(std::rename(other.c_str(), shown.c_str()), 0);
    sheet.CheckForFolderChanges();
    EXPECT_EQ(preview.told.load(), 1);
    Image* now = Shown(sheet, "SHOT.JPG");
    EXPECT_NE(now, old.Get());
    EXPECT_EQ(now->GetImageRect().Width(), 40) << "the entry shows the new file";
    ImageRef pooled;
    ASSERT_TRUE(scope.Pool()->Lookup(FilePathSpec(shown), pooled));
    EXPECT_EQ(pooled.Get(), now);
    old->RemoveImageChangeCB(&preview);
}

TEST(ReplacedFileScanTest, TheProgramsOwnSavesIntoAShownRawFileKeepItsImage) {
    lumora::test::TempFolder folder;
    KindsScope scope;
    // The camera interface's raw files and the newest models' through their
    // drivers.
    for (const std::string& name : {WriteCameraRaw(folder, "CAMERA.ZYR"), WriteZpro(folder, "NEWEST.ZYR")}) {
        SCOPED_TRACE(name);
        WatchedSheet sheet;
        sheet.SetFolder(FilePathSpec(folder.path().string()));
        sheet.ScanFolder();
        const std::string file = FilePathSpec(name).GetFileName();
        const ImageRef image(Shown(sheet, file));
        coretest::ImageFileNotices preview;
        image->AddImageChangeCB(&preview);
        for (int save = 0; save < 2; ++save) {
            image->SetTagged(!image->IsTagged());
            image->WriteAllMetaDataToFile();
            sheet.CheckForFolderChanges();
            EXPECT_EQ(Shown(sheet, file), image.Get()) << "save " << save;
        }
        EXPECT_EQ(preview.told.load(), 0);
        image->RemoveImageChangeCB(&preview);
    }
}

} // namespace
