// An image of a share whose close fails, or whose server went away, is let
// go as any other: the close of a file only read loses nothing, so its
// failure is forgotten and nothing leaves the road that closed it (least of
// all a destructor, where it would end the program). Every kind a sheet
// opens, each way a share fails a close, each road that closes an image.
#include "ExportImage.h"
#include "ExportImageArray.h"
#include "FactoryTestSupport.h"
#include "HeldShare.h"
#include "Histogram.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

using namespace NimbalCore;
using namespace factorytest;

// A namespace of its own: the factory tests compile together, and their
// tables bear the same names.
namespace failedclose {

struct Kind {
    const char* name;
    // Writes the file into the share's backing folder; answers its name.
    std::function<std::string(const lumora::test::TempFolder&)> write;
};

struct Failure {
    const char* name;
    // False when the share could not be made to fail.
    std::function<bool(lumora::test::HeldShare&)> fail;
};

struct Road {
    const char* name;
    // Closes the image as the program does; the kinds' scope may be ended.
    std::function<void(ImageRef&, const FilePathSpec&, std::optional<KindsScope>&)> close;
};

const Kind kKinds[] = {
    {"a finished JPEG", [](const lumora::test::TempFolder& f) { return WriteJpeg(f, "P1.JPG"); }},
    {"a finished TIFF", [](const lumora::test::TempFolder& f) { return WriteTiff(f, "P1.TIF"); }},
    {"a raw file of the camera interface",
     [](const lumora::test::TempFolder& f) { return WriteCameraRaw(f, "R1.ZYR"); }},
    {"a raw file of a model driver", [](const lumora::test::TempFolder& f) { return WriteZpro(f, "N1.ZPR"); }},
};

const Failure kFailures[] = {
    {"closes answered with EIO", [](lumora::test::HeldShare& share) { return share.FailCloses(); }},
    {"the server ended",
     [](lumora::test::HeldShare& share) {
         share.End();
         return true;
     }},
};

const Road kRoads[] = {
    // The pool's trim of the images past its limit.
    {"closed between renders",
     [](ImageRef& image, const FilePathSpec&, std::optional<KindsScope>&) { image->CloseBetweenRenders(); }},
    // A sheet's slide that goes (a relayout, the sheet's close).
    {"its last reference let go",
     [](ImageRef& image, const FilePathSpec& path, std::optional<KindsScope>& scope) {
         scope->Pool()->Remove(path);
         image.Reset();
     }},
    // The program's exit.
    {"the pool's end",
     [](ImageRef& image, const FilePathSpec&, std::optional<KindsScope>& scope) {
         image.Reset();
         scope.reset();
     }},
};

TEST(FailedClose, AnImageOfAShareThatFailsItsCloseIsLetGoQuietly) {
    for (const Kind& kind : kKinds) {
        for (const Failure& failure : kFailures) {
            for (const Road& road : kRoads) {
                SCOPED_TRACE(std::string(kind.name) + ", " + failure.name + ", " + road.name);
                lumora::test::TempFolder files;
                const std::string name = std::filesystem::path(kind.write(files)).filename();
                lumora::test::HeldShare share;
                const std::string why = share.Mount();
                if (!why.empty()) GTEST_SKIP() << "no share to fail: " << why;
                std::filesystem::copy_file(files / name, share.Backing(name));
                std::optional<KindsScope> scope(std::in_place);
                const FilePathSpec path(share.Shared(name));
                ImageRef image;
                ASSERT_EQ(ImageWerks().OpenImage(path, image), 0);
                {
                    // Read from the file while the share still answers.
                    ImageRendering rendering(image, *image->GetProcessParams());
                    const YlmRefPtr<Histogram> histogram(new Histogram);
                    ASSERT_NO_THROW(histogram->Compute(&rendering));
                }
                ASSERT_TRUE(image->IsOpen());
                ASSERT_TRUE(failure.fail(share)) << share.Log();
                EXPECT_NO_THROW(road.close(image, path, scope));
                if (image.Get()) {
                    EXPECT_FALSE(image->IsOpen());
                }
            }
        }
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Settings and metadata saved into the image's own file.
void SaveMetadata(ImageRef& image) {
    image->SetTagged(!image->IsTagged());
    image->SetAnnotation("harbour at dusk");
    image->WriteAllMetaDataToFile();
}

// A save onto a share whose closes fail: what was written may not have
// reached the file, so the save fails with the system's reason (EIO), and
// the file it would have replaced stays as it was.
TEST(FailedClose, ASaveWhoseCloseFailsSaysWhyAndKeepsTheFile) {
    const struct Save {
        const char* name;
        // Writes the image's file (in the share, or local) and its target
        // in the share's backing folder; answers the image's and the
        // target's names.
        std::function<std::string(const lumora::test::TempFolder&)> write;
        bool imageOnShare;
        // Whether a failed save leaves the file as it was: the newest
        // models' driver writes into the file itself, with nothing to put
        // back.
        bool putsBack;
        std::function<void(ImageRef&, const std::string& target)> save;
    } saves[] = {
        {"a raw file's metadata through the camera interface",
         [](const lumora::test::TempFolder& f) { return WriteCameraRaw(f, "R1.ZYR"); }, true, true,
         [](ImageRef& image, const std::string&) { SaveMetadata(image); }},
        {"a raw file's metadata through its model driver",
         [](const lumora::test::TempFolder& f) { return WriteZpro(f, "N1.ZPR"); }, true, false,
         [](ImageRef& image, const std::string&) { SaveMetadata(image); }},
        {"a camera's white-balance file",
         [](const lumora::test::TempFolder& f) {
             ZyrSampleOptions options;
             options.version = 0x03000000;
             options.cameraPreset = 4;
             return WriteCameraRaw(f, "WB.ZYR", options);
         },
         false, true,
         [](ImageRef& image, const std::string& target) { image->WriteWhiteBalanceFile(FilePathSpec(target)); }},
        {"an export of a JPEG file as a JPEG file",
         [](const lumora::test::TempFolder& f) { return WriteJpeg(f, "P1.JPG"); }, false, true,
         [](ImageRef& image, const std::string& target) {
             ImageRendering rendering(image, *image->GetProcessParams());
             ExportImageArray array;
             const std::unique_ptr<ExportImage> exporter(
                 image->CreateExportImage(1, &rendering, FilePathSpec(target), &array, 0));
             ASSERT_TRUE(exporter);
             exporter->SaveFile();
         }},
        {"an export of a raw file as a TIFF file",
         [](const lumora::test::TempFolder& f) { return WriteCameraRaw(f, "R2.ZYR"); }, false, true,
         [](ImageRef& image, const std::string& target) {
             ImageRendering rendering(image, *image->GetProcessParams());
             ExportImageArray array;
             const std::unique_ptr<ExportImage> exporter(
                 image->CreateExportImage(0, &rendering, FilePathSpec(target), &array, 0));
             ASSERT_TRUE(exporter);
             exporter->SaveFile();
         }},
    };
    for (const Save& save : saves) {
        SCOPED_TRACE(save.name);
        lumora::test::TempFolder files;
        const std::string source = save.write(files);
        const std::string name = std::filesystem::path(source).filename();
        lumora::test::HeldShare share;
        const std::string why = share.Mount();
        if (!why.empty()) GTEST_SKIP() << "no share to fail: " << why;
        // The file the save would replace: the image's own, or an older
        // file of the name (a white-balance file's name for all: an
        // export takes any).
        const std::string kept = save.imageOnShare ? name : "KEEP.WB";
        if (save.imageOnShare)
            std::filesystem::copy_file(source, share.Backing(name));
        else
            std::ofstream(share.Backing(kept), std::ios::binary) << "an older file";
        const std::string before = ReadAll(share.Backing(kept));
        KindsScope scope;
        ImageRef image;
        ASSERT_EQ(ImageWerks().OpenImage(FilePathSpec(save.imageOnShare ? share.Shared(name) : source), image), 0);
        ASSERT_TRUE(share.FailCloses()) << share.Log();
        int code = 0, errnum = 0;
        try {
            save.save(image, share.Shared(kept));
        } catch (const YlmErrp& e) {
            code = e.GetCode();
            errnum = e.GetSystemError();
        }
        EXPECT_NE(code, 0) << "told as saved";
        EXPECT_EQ(errnum, EIO) << "code " << code;
        if (save.putsBack) {
            EXPECT_TRUE(ReadAll(share.Backing(kept)) == before) << "the file changed";
        }
    }
}

} // namespace failedclose
