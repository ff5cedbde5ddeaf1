// coreclient's --kind over files of our own writers: the kind asked for is
// the only one tried, so a file it refuses answers that kind's own code (the
// factory would answer 2000 for each); raw tries the model drivers, then the
// camera interface.
#include "FactoryTestSupport.h"
#include "FinishedTiffWriter.h"
#include "ImageProcessParam.h"
#include "JpegFixture.h"
#include "ShellCommand.h"
#include "ZproWriter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

using namespace factorytest;

namespace {

// An answer that was never filled in keeps the exit code -1, which matches none of the 0, 1 or 2
// the tests expect, so a program that did not run cannot pass for one that did.
struct Answer {
    int exitCode = -1;
    std::string out;
};

// The arguments go to a shell as they stand, so callers put each path in single quotes. The
// program's error output is dropped: out holds only what it printed as its answer.
Answer Coreclient(const std::string& arguments) {
    // The test environment names the build's program folder.
    const char* bin = std::getenv("LUMORA_PROGRAM_DIR");
    int status = -1;
    Answer a;
    if (!bin) return a;
    a.out = lumora::test::RunCommand(std::string(bin) + "/coreclient " + arguments + " 2>/dev/null", &status);
    // The status is in the form wait gives, not the exit code itself, so it has to be unpacked. An
    // end that was not a normal exit stays -1.
    a.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return a;
}

// Starts from the writer's default file and lets change alter it, so each file differs from a good
// one only in what its lambda names. A plain function pointer takes only lambdas that capture
// nothing.
std::string Tiff(const lumora::test::TempFolder& folder, const std::string& name, void (*change)(FinishedTiffSpec&)) {
    FinishedTiffSpec spec;
    change(spec);
    const std::string path = folder.file(name);
    FinishedTiffWriter::Write(path, spec);
    return path;
}

constexpr uint32_t kDrop = 0xFFFFFFFF;

} // namespace

TEST(CoreclientKindTest, AForcedKindAnswersItsOwnCode) {
    lumora::test::TempFolder files;
    // Tag 259 is the compression, and 5 is LZW.
    const std::string lzw = Tiff(files, "lzw.tif", [](FinishedTiffSpec& s) { s.override0[259] = 5; });
    // Tag 278 is the rows per strip: one row each cuts the picture into as many strips as it has
    // rows.
    const std::string strips = Tiff(files, "strips.tif", [](FinishedTiffSpec& s) { s.override0[278] = 1; });
    const std::string tiled = Tiff(files, "tiled.tif", [](FinishedTiffSpec& s) {
        // Tags 273, 278 and 279 describe strips. They give way to the tile width and length (322
        // and 323), each one short whose bytes 0, 16 read high byte first as 16.
        s.override0[273] = kDrop;
        s.override0[278] = kDrop;
        s.override0[279] = kDrop;
        s.extra0.push_back({322, 3, 1, {0, 16}});
        s.extra0.push_back({323, 3, 1, {0, 16}});
    });
    const std::string noExif = Tiff(files, "no-exif.tif", [](FinishedTiffSpec& s) { s.withExif = false; });
    const std::string noIfd1 = Tiff(files, "no-ifd1.tif", [](FinishedTiffSpec& s) { s.withIFD1 = false; });
    const std::string tiff = WriteTiff(files, "good.tif");
    const std::string jpeg = WriteJpeg(files, "good.jpg");
    const std::string cmyk = files.file("cmyk.jpg");
    // Four components, where WriteJpeg passes three: the JPEG itself is sound, but the forced kind
    // refuses it with a code of its own, 2207.
    JpegFixture::WriteFile(cmyk, JpegFixture::Encode(JpegFixture::Pattern(16, 16, 4, 3), 85));
    ZproSpec zero;
    // Written by hand because WriteZpro always sets a width of 32. The size is set before
    // SetDefaults, the order WriteZpro keeps too.
    zero.width = 0;
    zero.height = 24;
    zero.SetDefaults();
    const std::string widthZero = files.file("width0.zyr");
    ASSERT_TRUE(WriteZproFile(widthZero, zero));
    const std::string newest = WriteZpro(files, "newest.zyr", 2048);
    const std::string plover = WriteZpro(files, "plover.zyr", 16385);
    const std::string camera = WriteCameraRaw(files, "camera.zyr");

    const struct {
        std::string path, kind;
        int code;           // the kind's own code, 0 when it opened...
        std::string opened; // ...as this kind
    } cases[] = {
        {lzw, "tiff", 2203, ""},
        {strips, "tiff", 2203, ""},
        {tiled, "tiff", 2203, ""},
        {noExif, "tiff", 1701, ""},
        {noIfd1, "tiff", 1701, ""},
        {jpeg, "tiff", 1701, ""},
        {tiff, "tiff", 0, "tiff"},
        {cmyk, "jpeg", 2207, ""},
        {jpeg, "jpeg", 0, "jpeg"},
        {widthZero, "pro", 1701, ""},
        {camera, "pro", 1701, ""},
        // The drivers in the factory's order: Wren4 and Wren3 refuse it first.
        {plover, "pro", 0, "pro"},
        {camera, "zyn", 0, "zyn"},
        {newest, "raw", 0, "pro"},
        {plover, "raw", 0, "pro"},
        {camera, "raw", 0, "zyn"},
        {tiff, "raw", 1701, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " --kind " + c.kind);
        const Answer a = Coreclient("open '" + c.path + "' --kind " + c.kind);
        if (c.code != 0) {
            // A refusal is compared whole, so it must carry the code and nothing else.
            EXPECT_EQ(a.out, "{\"code\": " + std::to_string(c.code) + "}\n");
            EXPECT_EQ(a.exitCode, 1);
        } else {
            // rfind from position 0 finds the text only at the very start, so this is a prefix
            // test: the fields after the kind may vary. For good.tif the answer must begin with
            // {"code": 0, "kind": "tiff", and a comma.
            EXPECT_EQ(a.out.rfind("{\"code\": 0, \"kind\": \"" + c.opened + "\", ", 0), 0u) << a.out;
            EXPECT_EQ(a.exitCode, 0);
        }
    }
    // render and params force the kind alike.
    Answer a = Coreclient("params '" + lzw + "' --kind tiff");
    EXPECT_EQ(a.out, "{\"code\": 2203}\n");
    a = Coreclient("render '" + cmyk + "' '" + files.file("out.ppm") + "' --kind jpeg");
    EXPECT_EQ(a.out, "{\"code\": 2207}\n");
    a = Coreclient("render '" + newest + "' '" + files.file("out.ppm") + "' --kind raw");
    EXPECT_EQ(a.exitCode, 0) << a.out;
}

TEST(CoreclientKindTest, TheFactoryStillAnswers2000AndAnUnknownKindIsAUsageError) {
    lumora::test::TempFolder files;
    // The same LZW file that answers 2203 when the TIFF kind is forced, so the 2000 below comes
    // from the choice of road and not from the file.
    const std::string lzw = Tiff(files, "lzw.tif", [](FinishedTiffSpec& s) { s.override0[259] = 5; });
    Answer a = Coreclient("open '" + lzw + "'");
    EXPECT_EQ(a.out, "{\"code\": 2000}\n");
    EXPECT_EQ(a.exitCode, 1);
    for (const char* command : {"open", "params"}) {
        a = Coreclient(std::string(command) + " '" + lzw + "' --kind png");
        // Exit code 2 keeps a wrong command line apart from a refused image, which gives 1 and
        // prints a code.
        EXPECT_EQ(a.exitCode, 2) << command;
        EXPECT_EQ(a.out, "") << command;
    }
}

// A crop the older raws refuse, as render takes it: the kind's own answer,
// the one params gives such a set, not a failed render.
TEST(CoreclientKindTest, RenderAnswersTheOlderRawsRefusalOfACrop) {
    lumora::test::TempFolder files;
    const std::string camera = WriteCameraRaw(files, "camera.zyr");
    const std::string out = files.file("out.ppm");
    // The crop is left, top, right, bottom with both ends counted: 2 to 17 is 16 pixels, even,
    // while 2 to 16 is 15, odd. Each misaligned row breaks just one of the four conditions. The
    // last row's height, 2 to 4000, is 3999 and odd as well, yet CropOutside is expected: the
    // bounds answer comes before the alignment one.
    const struct {
        const char* crop;
        int validation; // 0: rendered
    } cases[] = {
        {"2,2,17,17", 0},
        {"1,2,16,17", NimbalCore::ImageProcessParam::CropMisaligned}, // odd left
        {"2,1,17,16", NimbalCore::ImageProcessParam::CropMisaligned}, // odd top
        {"2,2,16,17", NimbalCore::ImageProcessParam::CropMisaligned}, // odd width
        {"2,2,17,16", NimbalCore::ImageProcessParam::CropMisaligned}, // odd height
        {"2,2,17,4000", NimbalCore::ImageProcessParam::CropOutside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crop);
        const Answer a = Coreclient("render '" + camera + "' '" + out + "' --crop " + c.crop + " --kind zyn");
        if (c.validation == 0) {
            EXPECT_EQ(a.exitCode, 0) << a.out;
        } else {
            // The key is validation, not code, so a caller can tell a refused setting from an
            // image that failed to open.
            EXPECT_EQ(a.out, "{\"validation\": " + std::to_string(c.validation) + "}\n");
            EXPECT_EQ(a.exitCode, 1);
        }
    }
}
