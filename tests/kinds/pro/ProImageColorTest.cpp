// Raw images of the newest models with the colour engine running: renders
// pass through the transform of the image's profile chain into the named
// working space, and the look in force is stored with the file as a profile
// that a later opening takes back as the camera look.
#include "ProTestSupport.h"

#include "ColorEngine.h"
#include "ColorProfile.h"
#include "ColorServices.h"
#include "ExportImage.h"
#include "ExportImageArray.h"
#include "FinishedJPEGImage.h"
#include "FinishedTIFFImage.h"
#include "ImageRef.h"
#include "ImageRendering.h"
#include "RenderBuffer.h"
#include "StaticProfileTable.h"
#include "ZproContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using namespace NimbalCore;

// The engine over the build's installed profiles, torn down afterwards so
// the other raw-image tests keep running without one.
class ProImageColor : public ::testing::Test {
protected:
    // The system directory is set before the engine is asked for, because the engine starts up
    // from the profiles installed there. A non-zero startup status ends the test here, so no test
    // body runs with an engine that did not start.
    void SetUp() override {
        protest::Pool();
        ::setenv("LUMORA_SYSTEM_DIR", LUMORA_TEST_SYSTEM_DIR, 1);
        engine_ = ColorEngine::Instance(0, 1);
        ASSERT_EQ(engine_->GetStartupStatus(), 0);
    }
    // Undoes SetUp in reverse: the engine instance goes first, then the profile table, then the
    // directory variable, so the table is not emptied while an engine still exists.
    void TearDown() override {
        ColorEngine::DeleteInstance();
        StaticProfileTable::Clear();
        ::unsetenv("LUMORA_SYSTEM_DIR");
    }

    // The reference is made before the image is opened, so the image has an owner even if opening
    // fails. The caller must keep the returned reference as long as it uses the raw pointer.
    // EXPECT is used because the ASSERT macros need a function returning void.
    ImageRef Open(const std::string& path, ProImage*& image) {
        image = new ProImage(FilePathSpec(path), ProImage::Plover);
        ImageRef ref(image);
        EXPECT_EQ(image->Open(), 0);
        return ref;
    }

    ColorEngine* engine_ = nullptr;
    lumora::test::TempFolder folder_;
};

// Renders the full image at level 1 as interleaved 16-bit RGB and returns a copy, so the result
// outlives the buffer. The caller must hold its own reference to the image, since the one made
// here ends with the rendering.
std::vector<uint16_t> Render16(ProImage* image, const ImageProcessParam& params) {
    ImageRendering rendering(ImageRef(image), params);
    const NbRect area = image->GetNativeImageRect();
    RenderBuffer buffer;
    buffer.SetPixelType(PixelArray::RGB);
    buffer.SetBytesPerSample(2);
    // Rectangles include their last column and row: a 40 x 30 image gets the bounds (0, 0, 39,
    // 29), rows of 40 * 6 = 240 bytes and 3600 samples in all.
    buffer.SetBounds(NbRect(0, 0, area.Width() - 1, area.Height() - 1));
    buffer.SetRowBytes(int32_t(area.Width() * 6));
    buffer.RenderFrom(&rendering, nullptr, 1, 1);
    std::vector<uint16_t> out(size_t(area.Width()) * size_t(area.Height()) * 3);
    std::memcpy(out.data(), buffer.GetData(), out.size() * 2);
    return out;
}

// The chain of a daylight Plover file applied by the engine itself to the
// driver's 12-bit pixels.
std::vector<uint16_t> Expected(ColorEngine* engine, const std::vector<uint16_t>& driver12, int columns, int rows,
                               const std::string& look, const std::string& space) {
    // The order of the entries is the order of the conversion: source, connection space, look,
    // working space. Only the look comes with a descriptor already looked up; the other three are
    // given by description with an empty reference.
    const std::vector<ProfileChainEntry> chain = {
        {StaticProfileTable::Description("ZynPloverDaylightSource.icm"), 1, YlmRefPtr<ColorSpaceDesc>()},
        {StaticProfileTable::Description("ERIMM_PCS3.icm"), 2, YlmRefPtr<ColorSpaceDesc>()},
        {look, 1, engine->FindProfileOrAlias(look)},
        {space, 2, YlmRefPtr<ColorSpaceDesc>()},
    };
    YlmRefPtr<ColorTransform> transform = engine->GetTransform(chain, 5);
    std::vector<uint16_t> in = driver12, out(driver12.size());
    // Describes a vector as interleaved RGB with offsets in bytes: 6 from pixel to pixel and, at
    // 40 columns, 240 from row to row. The three base pointers start one sample apart. The layout
    // points into the vector, which must not be resized or destroyed before the transform has run.
    auto layout = [&](std::vector<uint16_t>& v, int32_t type) {
        PixelLayout l{};
        l.sampleType = type;
        l.columns = columns;
        l.rows = rows;
        l.columnOffset = 6;
        l.rowOffset = columns * 6;
        l.channels = 3;
        for (int c = 0; c < 3; ++c) l.base[c] = v.data() + c;
        return l;
    };
    // The input samples lie in the low 12 bits of each word while the output fills all 16, so
    // input still shifted to the top would give wrong results.
    transform->Evaluate(layout(in, PixelSample12in16), layout(out, PixelSample16));
    return out;
}

// Gets the driver's pixels from a render without colour services, sends them through a chain built
// by hand, and requires the normal render to match it sample for sample in two working spaces.
TEST_F(ProImageColor, RenderIntoANamedSpaceIsTheChainsTransformOfTheDriversPixels) {
    const std::string path = protest::WriteFile(folder_, "c.zyr", protest::Spec(16384, 40, 30));
    ProImage* image = nullptr;
    ImageRef ref = Open(path, image);
    ImageProcessParam params = *image->GetProcessParams();
    // Expected() names the daylight source profile outright, so the comparison holds only for a
    // file whose lighting index is 0.
    ASSERT_EQ(params.lightingIndex, 0);

    // The driver's pixels as delivered: a render with the engine out of the
    // way copies them (12-bit values moved to the top of 16 bits).
    ColorServices* services = ColorServices::Get();
    // The services are removed for this one render and put back straight after it; the renders in
    // the loop below need them.
    ColorServices::Install(nullptr);
    std::vector<uint16_t> plain = Render16(image, params);
    ColorServices::Install(services);
    // Undoes the widening, for example 0xABC0 back to 0x0ABC, because Expected() takes 12-bit
    // values.
    for (uint16_t& v : plain) v = uint16_t(v >> 4);

    const std::string srgb = StaticProfileTable::Description("ORVEX_sRGB.icm");
    const std::string own = image->GetSourceColorSpaceName();
    ASSERT_FALSE(srgb.empty());
    ASSERT_EQ(own, StaticProfileTable::Description("ZynRGB.icm"));
    for (const std::string& space : {own, srgb}) {
        SCOPED_TRACE(space);
        params.workingSpaceName = space;
        const std::vector<uint16_t> rendered = Render16(image, params);
        const std::vector<uint16_t> expected = Expected(engine_, plain, 40, 30, params.lookName, space);
        EXPECT_EQ(rendered, expected);
        // Rebuilds what a render that skipped the transform would deliver. The check that follows
        // proves that the match above does not come from two untouched copies.
        std::vector<uint16_t> copy(plain);
        for (uint16_t& v : copy) v = uint16_t(v << 4);
        EXPECT_NE(rendered, copy);
    }
    // Only the space name changes between these two renders, so equal buffers would mean that the
    // name has no effect.
    params.workingSpaceName = own;
    const std::vector<uint16_t> inOwn = Render16(image, params);
    params.workingSpaceName = srgb;
    EXPECT_NE(Render16(image, params), inOwn);
}

TEST_F(ProImageColor, TheToneCurveModelsAndMonochromeFilesRender) {
    // A tone-curve model adds its device link; a monochrome file has no
    // lighting source. Both must combine into a transform.
    for (const auto& spec : {protest::Spec(2048, 32, 20), protest::Spec(2049, 32, 20, true)}) {
        // The model code is part of the file name, giving m2048.zyr and m2049.zyr, so the second
        // file does not overwrite the first.
        const std::string path = protest::WriteFile(folder_, "m" + std::to_string(spec.modelCode) + ".zyr", spec);
        auto* image = new ProImage(FilePathSpec(path), ProImage::Wren4);
        ImageRef ref(image);
        ASSERT_EQ(image->Open(), 0);
        ImageProcessParam params = *image->GetProcessParams();
        params.workingSpaceName = StaticProfileTable::Description("ORVEX_sRGB.icm");
        YlmRefPtr<ColorTransform> t;
        // The assignment sits inside the macro so that the transform can be tested afterwards: a
        // build that returned an empty reference without throwing would pass this line and fail
        // the next.
        EXPECT_NO_THROW(t = image->BuildColorTransform(params, 5, 1)) << spec.modelCode;
        EXPECT_TRUE(t) << spec.modelCode;
    }
}

// Writes a look through one image, checks the stored attribute byte for byte against the engine's
// profile, then opens the file again to see the look come back.
TEST_F(ProImageColor, TheLookInForceIsStoredAsItsProfileAndReadBackAsTheCameraLook) {
    const std::string path = protest::WriteFile(folder_, "look.zyr", protest::Spec(16384, 24, 16));
    const std::string portrait = StaticProfileTable::Description("ZynPortraitLook.icm");
    {
        // The block ends the first image's life before the file is read, so the checks below and
        // the second opening depend on what reached the disk.
        ProImage* image = nullptr;
        ImageRef ref = Open(path, image);
        ImageProcessParam params = *image->GetProcessParams();
        params.lookName = portrait;
        // The changed copy has to be handed back before the write, as editing params alone does
        // not touch the image.
        image->SetProcessParams(params);
        image->WriteAllMetaDataToFile();
    }
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zyn::ZproHeader header;
    ASSERT_TRUE(zyn::ParseZproHeader(lumora::ByteView(bytes.data(), bytes.size()), bytes.size(), header));
    std::map<int32_t, zyn::ZproAttribute> attributes;
    // The attribute table is parsed from its own offset to the end of the file, so the view's
    // length is the file size less that offset.
    ASSERT_TRUE(
        zyn::ParseZproAttributes(lumora::ByteView(bytes.data() + header.tableOffset, bytes.size() - header.tableOffset),
                                 header.attributeCount, attributes));
    // Checked before the lookup below, because operator[] on a map would insert an empty attribute
    // for a missing key.
    ASSERT_EQ(attributes.count(1903), 1u);
    const zyn::ZproAttribute& stored = attributes[1903];
    EXPECT_EQ(stored.type, 5);
    YlmRefPtr<ColorSpaceDesc> profile = engine_->FindProfile(portrait);
    ASSERT_TRUE(profile);
    EXPECT_EQ(stored.bytes, profile->GetICCData());
    EXPECT_EQ(stored.count, int32_t(stored.bytes.size()));

    // A new opening takes the stored look as its camera look.
    ProImage* image = nullptr;
    // No parameters are set on this image, so the look it reports can only come from opening the
    // file.
    ImageRef ref = Open(path, image);
    EXPECT_EQ(image->GetProcessParams()->lookName, portrait);
}

// Every image of a sheet may store its look: images storing the same look
// share one transform, built once; a look of other bytes gets its own.
TEST_F(ProImageColor, ImagesStoringOneLookShareOneTransform) {
    const std::string portrait = StaticProfileTable::Description("ZynPortraitLook.icm");
    YlmRefPtr<ColorSpaceDesc> registered = engine_->FindProfile(portrait);
    ASSERT_TRUE(registered);
    std::vector<uint8_t> other = registered->GetICCData();
    ASSERT_GT(other.size(), 100u);
    // Flipping all eight bits changes the byte whatever its value was; the size check above keeps
    // index 99 in range.
    other[99] ^= 0xFF; // within the profile's identifier: a profile still, other bytes
    const std::vector<std::vector<uint8_t>> looks = {registered->GetICCData(), registered->GetICCData(), other};
    // The references keep all three images alive until the comparison at the end. The transforms
    // are kept as plain addresses, which are compared and never followed.
    std::vector<ImageRef> refs;
    std::vector<ColorTransform*> transforms;
    for (size_t k = 0; k < looks.size(); ++k) {
        ZproSpec spec = protest::Spec(16384, 24, 16);
        spec.Set(1903, ZproValue::Block(looks[k]));
        ProImage* image = nullptr;
        refs.push_back(Open(protest::WriteFile(folder_, "s" + std::to_string(k) + ".zyr", spec), image));
        ImageProcessParam params = *image->GetProcessParams();
        // Holds for the altered look too: all three images report the same look name, so a
        // transform shared by name alone would wrongly serve the third image.
        ASSERT_EQ(params.lookName, portrait);
        params.workingSpaceName = StaticProfileTable::Description("ORVEX_sRGB.icm");
        transforms.push_back(image->BuildColorTransform(params, 5, 1).Get());
        ASSERT_TRUE(transforms.back());
    }
    // Images 0 and 1 store identical bytes and must get the same transform object, not merely an
    // equal one; image 2 must get another.
    EXPECT_EQ(transforms[0], transforms[1]);
    EXPECT_NE(transforms[0], transforms[2]);
}

TEST_F(ProImageColor, AStoredLookThatIsNoProfileLeavesTheImageWithoutCameraLook) {
    ZproSpec spec = protest::Spec(16384, 24, 16);
    // Eight bytes that cannot be a profile, stored under the same attribute that otherwise holds
    // the look.
    spec.Set(1903, ZproValue::Block({'n', 'o', 't', ' ', 'I', 'C', 'C', 0}));
    const std::string path = protest::WriteFile(folder_, "bad.zyr", spec);
    ProImage* image = nullptr;
    ImageRef ref = Open(path, image);
    // The opening still succeeds, and the image must name some look that the engine can find, so
    // that a bad attribute does not leave the parameters with an unusable name.
    const std::string look = image->GetProcessParams()->lookName;
    EXPECT_FALSE(look.empty());
    EXPECT_TRUE(engine_->FindProfile(look)) << look;
}

} // namespace

namespace {

using namespace NimbalCore;

TEST_F(ProImageColor, ExportsThroughTheExporterItMakes) {
    const std::string path = protest::WriteFile(folder_, "e.zyr", protest::Spec(16384, 40, 30));
    ProImage* image = nullptr;
    ImageRef ref = Open(path, image);
    ImageProcessParam params = *image->GetProcessParams();
    params.workingSpaceName = StaticProfileTable::Description("ORVEX_sRGB.icm");
    ImageRendering rendering(ref, params);
    // The array and the rendering serve both exporters. They are declared before them and are
    // therefore destroyed after them.
    ExportImageArray array;
    const FilePathSpec target(folder_.file("e.tif"));
    std::unique_ptr<ExportImage> exporter(image->CreateExportImage(0, &rendering, target, &array, 0));
    ASSERT_TRUE(exporter);
    ASSERT_NO_THROW(exporter->SaveFile());
    // The written file is opened as an image of its own, which checks the size and channels on
    // disk: 40 x 30 pixels read back as (0, 0, 39, 29).
    auto* tiff = new FinishedTIFFImage(target);
    ImageRef exported(tiff);
    ASSERT_EQ(tiff->Open(), 0);
    EXPECT_EQ(tiff->GetNativeImageRect(), NbRect(0, 0, 39, 29));
    EXPECT_EQ(tiff->GetSamplesPerPixel(), 3);

    const FilePathSpec jpegTarget(folder_.file("e.jpg"));
    // The first argument selects the format: 0 gave the TIFF exporter above, 1 gives the JPEG one
    // here.
    std::unique_ptr<ExportImage> jpegExporter(image->CreateExportImage(1, &rendering, jpegTarget, &array, 0));
    ASSERT_TRUE(jpegExporter);
    ASSERT_NO_THROW(jpegExporter->SaveFile());
    auto* jpeg = new FinishedJPEGImage(jpegTarget);
    ImageRef exportedJpeg(jpeg);
    ASSERT_EQ(jpeg->Open(), 0);
    EXPECT_EQ(jpeg->GetNativeImageRect(), NbRect(0, 0, 39, 29));
}

} // namespace
