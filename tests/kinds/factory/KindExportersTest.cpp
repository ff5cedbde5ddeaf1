// What every image kind gives the core's saving commands: the exporter of a
// file kind over a rendering of the image, and the quantisation tables a
// JPEG export asks it for.
#include "FactoryTestSupport.h"

#include "ExportImageArray.h"
#include "ExportJPEGImage.h"
#include "ExportTIFFImage.h"
#include "Image.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "JpegQualityPreset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace NimbalCore;
using namespace factorytest;

namespace {

// Opens one sample of each of four kinds (TIFF, JPEG, and two raw files) through the factory and
// asks the opened image for what a save needs. The first test requests exporters by file kind code
// and sorts each answer by its dynamic type into one of three outcomes. The second compares the
// quantisation tables an image hands out with those computed directly from the generic camera
// preset. In both tests the pool scope is created before the first opening and outlives the
// images.
enum class Made { None, Tiff, Jpeg };

// A null exporter is a normal answer here and counts as None. An exporter of some other class is
// reported as a failure on the spot, since the None it also returns would otherwise pass in the
// rows that expect no exporter.
Made KindOf(const ExportImage* e) {
    if (!e) return Made::None;
    if (dynamic_cast<const ExportJPEGImage*>(e)) return Made::Jpeg;
    if (dynamic_cast<const ExportTIFFImage*>(e)) return Made::Tiff;
    ADD_FAILURE() << "an exporter of neither kind";
    return Made::None;
}

TEST(KindExporters, EachKindMakesTheExporterOfTheFileKind) {
    lumora::test::TempFolder files;
    KindsScope scope;
    const std::string sources[] = {WriteTiff(files, "a.tif"), WriteJpeg(files, "b.jpg"), WriteZpro(files, "c.zyr"),
                                   WriteCameraRaw(files, "D.ZYR")};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        ImageRef image;
        ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(source), image), 0);
        ImageRendering rendering(image, *image->GetProcessParams());
        ExportImageArray array;
        // Code 0 asks for a TIFF exporter and code 1 for a JPEG one. Codes outside these two, 2
        // and -1, must give null, and so must a good code when the rendering or the array is null.
        const struct {
            int fileKind;
            ImageRendering* rendering;
            ExportImageArray* array;
            Made made;
        } cases[] = {
            {0, &rendering, &array, Made::Tiff}, {1, &rendering, &array, Made::Jpeg},
            {2, &rendering, &array, Made::None}, {-1, &rendering, &array, Made::None},
            {0, nullptr, &array, Made::None},    {1, &rendering, nullptr, Made::None},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.fileKind);
            // The caller owns the exporter it gets, so the unique_ptr frees it on each pass; a
            // null answer is held just as well.
            std::unique_ptr<ExportImage> exporter(
                image->CreateExportImage(c.fileKind, c.rendering, FilePathSpec(files.file("out")), c.array, 0));
            EXPECT_EQ(KindOf(exporter.get()), c.made);
        }
    }
}

TEST(KindExporters, RawImagesOfTheNewestModelsAndFinishedFilesAnswerThePresets) {
    lumora::test::TempFolder files;
    KindsScope scope;
    const std::string sources[] = {WriteTiff(files, "a.tif"), WriteJpeg(files, "b.jpg"), WriteZpro(files, "c.zyr")};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        ImageRef image;
        ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(source), image), 0);
        int table[JpegQualityPreset::kTableSize] = {}, quality = -1;
        // Images of these kinds have no tables of the camera's own to give, so an export has to
        // fall back on the presets.
        EXPECT_FALSE(image->GetCameraJPEGQuantizationTables(false, 0, 0, table, &quality));
        for (bool chroma : {false, true})
            for (int row : {0, 1, 2, 7, -1})
                for (int column : {0, 1, 2, 3, -1}) {
                    SCOPED_TRACE(testing::Message() << chroma << " " << row << " " << column);
                    int expected[JpegQualityPreset::kTableSize] = {}, expectedQuality = -1;
                    // The expected values come from the preset function with the same arguments,
                    // so rows and columns such as 7 and -1 must be passed through unchanged,
                    // whatever the function makes of them.
                    GetJpegQuantTable(JpegQualityPreset::kGenericCamera, chroma, row, column, expected,
                                      &expectedQuality);
                    // Reset before each call, or the quality left by the previous combination
                    // could match the expected one by chance.
                    quality = -1;
                    ASSERT_TRUE(image->GetJPEGQuantizationTables(chroma, row, column, table, &quality));
                    EXPECT_EQ(std::vector<int>(table, table + 64), std::vector<int>(expected, expected + 64));
                    EXPECT_EQ(quality, expectedQuality);
                }
        // What a JPEG export of quality code 2 gets: the coarsest table at 50.
        ASSERT_TRUE(image->GetJPEGQuantizationTables(false, 0, 2, table, &quality));
        EXPECT_EQ(table[0], 3);
        EXPECT_EQ(table[63], 255);
        EXPECT_EQ(quality, 50);
    }
}

} // namespace
