// Every raw kind through the core with the colour engine over the build's
// profiles, as a preview renders it: the older families through the camera
// interface, the newest models through each driver and the folder plug-in.
// Every lighting renders a picture, not black (or nothing), whichever link
// of the chain would make it so; and an image's own parameters, read back
// after a render and handed back as the adjustments hand them, are no
// change; the camera's own sets (at capture, automatic) pass the image's
// check.
#include "ZynTestSupport.h"

#include "ColorEngine.h"
#include "ImageRendering.h"
#include "ProImage.h"
#include "StaticProfileTable.h"
#include "ZproWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace NimbalCore;
using factorytest::KindsScope;
using P = ImageProcessParam;

// The engine over the build's installed profiles, for one test.
class EngineScope {
public:
    EngineScope() {
        ::setenv("LUMORA_SYSTEM_DIR", LUMORA_TEST_SYSTEM_DIR, 1);
        engine = ColorEngine::Instance(0, 1);
    }
    ~EngineScope() {
        ColorEngine::DeleteInstance();
        StaticProfileTable::Clear();
        ::unsetenv("LUMORA_SYSTEM_DIR");
    }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;
    ColorEngine* engine = nullptr;
};

// The set a user gets by choosing the lighting: a preset balance follows
// the light, at the standard white point of its range where the image
// has one.
ImageProcessParam WithLighting(Image& image, ImageProcessParam p, P::Lighting lighting) {
    const P::BalanceType before = p.balanceType;
    p.SetLighting(lighting);
    if (before >= P::BalanceDaylight && before <= P::BalanceFlash) {
        p.balanceType = P::PresetBalanceOf(lighting);
        if (image.CanAdjustWhitePoint() && image.CanAdjustWhitePointForBalanceType(before)) {
            uint16_t low = 0, standard = 0, high = 0;
            image.GetBalanceKelvinRange(p.balanceType, &low, &standard, &high);
            p.whitePoint = standard;
        }
    }
    return p;
}

struct Means {
    double all = 0;
    double channel[3] = {0, 0, 0};
};

Means MeansOf(const zyntest::Picture& picture) {
    Means m;
    const size_t pixels = size_t(picture.width) * size_t(picture.height);
    if (pixels == 0 || picture.channels != 3 || picture.data.size() < pixels * 3) return m;
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += picture.data[i * 3 + size_t(c)];
    for (int c = 0; c < 3; ++c) m.channel[c] = sum[c] / double(pixels);
    m.all = (m.channel[0] + m.channel[1] + m.channel[2]) / 3.0;
    return m;
}

using FileWriter = std::function<std::string(const lumora::test::TempFolder&, const std::string&)>;

struct RawFile {
    const char* label;
    std::string name;
    FileWriter write;
};

// A newest model's file; its tone levels, when given, are stored as its
// levels and its reference levels alike.
FileWriter Zpro(int32_t model, std::vector<float> levels = {}, bool mono = false, uint32_t width = 96,
                uint32_t height = 64) {
    return [model, levels, mono, width, height](const lumora::test::TempFolder& folder, const std::string& name) {
        ZproSpec spec;
        spec.modelCode = model;
        spec.width = width;
        spec.height = height;
        spec.mono = mono;
        spec.SetDefaults();
        if (!levels.empty()) {
            spec.Set(VrelAttrToneLevels, ZproValue::Floats(19, levels));
            spec.Set(VrelAttrToneReference, ZproValue::Floats(19, levels));
        }
        // A grey ramp from a quarter to three quarters of the sensor's range.
        for (uint32_t y = 0; y < spec.height; ++y)
            for (uint32_t x = 0; x < spec.width; ++x)
                for (int c = 0; c < 3; ++c) spec.samples.push_back(uint16_t(1024 + x * 2048 / spec.width));
        const std::string path = folder.file(name);
        if (!WriteZproFile(path, spec)) ADD_FAILURE() << "cannot write " << path;
        return path;
    };
}

FileWriter Zyr(zyntest::Fixture kind, uint32_t width = 96, uint32_t height = 64) {
    return [kind, width, height](const lumora::test::TempFolder& folder, const std::string& name) {
        return zyntest::WriteFixture(folder, name, kind, width, height);
    };
}

// A raw file of the second older family (the fixtures' family 1 file
// under a family-2 model).
FileWriter Family2(uint32_t width, uint32_t height) {
    return [width, height](const lumora::test::TempFolder& folder, const std::string& name) {
        ZyrSampleOptions o = zyntest::FixtureOptions(zyntest::Fixture::Family1, width, height);
        o.model = "ZYNM13";
        return zyntest::WriteRaw(folder, name, o, zyntest::Looks(2));
    };
}

// A file of each colour kind: the older families, each model of each
// newest driver, and a newest model through the folder plug-in.
std::vector<RawFile> ColourFiles() {
    return {
        {"older family 1", "F1.ZYR", Zyr(zyntest::Fixture::Family1)},
        {"older family 1, lossless JPEG", "F1L.ZYR", Zyr(zyntest::Fixture::Family1Ljpeg)},
        {"older family 3", "F3.ZYR", Zyr(zyntest::Fixture::Family3)},
        {"newest AukC (Wren3)", "AUK.ZYR", Zpro(ProImage::ModelAukC)},
        {"newest Keelx (Wren3)", "KEELX.ZYR", Zpro(ProImage::ModelKeelx)},
        {"newest Plover", "PLOVER.ZYR", Zpro(ProImage::ModelPlover)},
        {"newest Drossel (Plover)", "DROSSEL.ZYR", Zpro(ProImage::ModelDrossel)},
        {"newest Corvid (Wren4)", "CORVID.ZYR", Zpro(ProImage::ModelCorvid)},
        {"newest Heronn (Wren4)", "HERONN.ZYR", Zpro(ProImage::ModelHeronn)},
        {"newest Heronc (Wren4)", "HERONC.ZYR", Zpro(ProImage::ModelHeronc)},
        {"newest Corvid (folder plug-in)", "CORVID.ZPX", Zpro(ProImage::ModelCorvid)},
    };
}

// Every raw kind: the colour files and a monochrome file of each side.
std::vector<RawFile> EveryRawFile() {
    std::vector<RawFile> files = ColourFiles();
    files.push_back({"older monochrome", "MONO.ZYR", Zyr(zyntest::Fixture::Mono)});
    files.push_back({"newest monochrome", "MONO.ZPX", Zpro(ProImage::ModelCorvid, {}, true)});
    return files;
}

TEST(RawKindsLighting, EveryLightingOfEveryRawKindRendersAPictureNotBlack) {
    KindsScope scope;
    EngineScope engine;
    ASSERT_EQ(engine.engine->GetStartupStatus(), 0);
    lumora::test::TempFolder folder;
    const struct {
        P::Lighting lighting;
        const char* name;
    } lightings[] = {{P::LightingDaylight, "daylight"},
                     {P::LightingTungsten, "tungsten"},
                     {P::LightingFluorescent, "fluorescent"},
                     {P::LightingFlash, "flash"}};
    for (const RawFile& file : ColourFiles()) {
        SCOPED_TRACE(file.label);
        const ImageRef image = zyntest::OpenFile(file.write(folder, file.name));
        ASSERT_TRUE(image);
        const ImageProcessParam own = *image->GetProcessParams();
        Means daylight;
        for (const auto& l : lightings) {
            SCOPED_TRACE(l.name);
            const ImageProcessParam params = WithLighting(*image, own, l.lighting);
            ASSERT_EQ(image->ValidateProcessParams(params), 0);
            zyntest::Picture picture;
            ASSERT_EQ(zyntest::CodeOf([&] { picture = zyntest::RenderThroughCore(image, params, 1, 8); }), 0);
            const Means m = MeansOf(picture);
            if (l.lighting == P::LightingDaylight) daylight = m;
            // The files' pictures are greys well off black in daylight; a
            // warmer or cooler light moves each channel, but never by most
            // of its value.
            EXPECT_GT(m.all, 20.0) << "the picture is black or empty";
            for (int c = 0; c < 3; ++c)
                EXPECT_GT(m.channel[c], daylight.channel[c] / 4) << "channel " << c << " is near black";
        }
    }
}

// The files zyrwrite writes by default, family by family: each lighting
// is a preset of its own, so the four render four different pictures.
TEST(RawKindsLighting, TheFourLightingsRenderFourPicturesOnADefaultWrittenRawOfEachFamily) {
    KindsScope scope;
    EngineScope engine;
    ASSERT_EQ(engine.engine->GetStartupStatus(), 0);
    lumora::test::TempFolder folder;
    auto defaults = [](const char* model, uint32_t version) {
        // The settings data the kind needs to open a file, and the
        // writer's tables as they are.
        ZyrSampleOptions o;
        o.model = model;
        o.version = version;
        o.settingsData = true;
        return o;
    };
    const struct {
        const char* label;
        ZyrSampleOptions options;
    } families[] = {
        {"family 1", defaults("ZYNM11", 0x02000000)},
        {"family 2", defaults("ZYNM13", 0x02000000)},
        {"family 3", defaults("ZYNM16", 0x02000000)},
        {"family 1, version 3", defaults("ZYNM11", 0x03000000)},
        {"family 2, version 3", defaults("ZYNM13", 0x03000000)},
        {"family 3, version 3", defaults("ZYNM16", 0x03000000)},
    };
    const P::Lighting lightings[] = {P::LightingDaylight, P::LightingTungsten, P::LightingFluorescent,
                                     P::LightingFlash};
    int n = 0;
    for (const auto& family : families) {
        SCOPED_TRACE(family.label);
        const ImageRef image =
            zyntest::OpenFile(zyntest::WriteRaw(folder, "F" + std::to_string(++n) + ".ZYR", family.options));
        ASSERT_TRUE(image);
        const ImageProcessParam own = *image->GetProcessParams();
        std::vector<std::vector<uint8_t>> pictures;
        for (const P::Lighting lighting : lightings) {
            SCOPED_TRACE(int(lighting));
            const ImageProcessParam params = WithLighting(*image, own, lighting);
            ASSERT_EQ(image->ValidateProcessParams(params), 0);
            zyntest::Picture picture;
            ASSERT_EQ(zyntest::CodeOf([&] { picture = zyntest::RenderThroughCore(image, params, 1, 8); }), 0);
            ASSERT_FALSE(picture.data.empty());
            pictures.push_back(picture.data);
        }
        for (size_t a = 0; a < pictures.size(); ++a)
            for (size_t b = a + 1; b < pictures.size(); ++b)
                EXPECT_NE(pictures[a], pictures[b]) << "lightings " << a << " and " << b << " render alike";
    }
}

TEST(RawKindsParams, AnImagesOwnParametersHandedBackAreNoChange) {
    KindsScope scope;
    EngineScope engine;
    ASSERT_EQ(engine.engine->GetStartupStatus(), 0);
    lumora::test::TempFolder folder;
    std::vector<RawFile> files = EveryRawFile();
    // Levels the camera stored at full precision, as its reference levels.
    files.push_back(
        {"newest, levels finer than a decimal", "FINE.ZYR", Zpro(ProImage::ModelCorvid, {0.04f, 0.53f, 0.97f})});
    files.push_back({"newest through the folder plug-in, levels finer than a decimal", "FINE.ZPX",
                     Zpro(ProImage::ModelPlover, {0.04f, 0.53f, 0.97f})});
    for (const RawFile& file : files) {
        SCOPED_TRACE(file.label);
        const ImageRef image = zyntest::OpenFile(file.write(folder, file.name));
        ASSERT_TRUE(image);
        const ImageProcessParam own = *image->GetProcessParams();
        // A preview renders the set, which reaches the driver, and reads
        // the image's set back.
        ImageRendering rendering(image, own);
        ASSERT_EQ(zyntest::CodeOf([&] { zyntest::RenderThroughCore(image, own, 1, 8); }), 0);
        ASSERT_EQ(zyntest::CodeOf([&] { rendering.ReloadProcessParam(); }), 0);
        EXPECT_TRUE(rendering.GetProcessParam() == own) << "the set read back differs from the set rendered";
        // The levels come back from the adjustments kept to a decimal, or
        // as the reference they are the decimal form of.
        ImageProcessParam back = rendering.GetProcessParam();
        for (int i = 0; i < 3; ++i) back.levels[i] = P::SnapLevel(back.levels[i], back.referenceLevels);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(back.levels[i], own.levels[i]) << "level " << i;
        image->SetModified(false);
        image->SetProcessParams(back);
        EXPECT_FALSE(image->IsModified()) << "the image's own set changed it";
    }
}

// Use Original Camera Settings and Auto Scene hand the image its at-capture
// and its automatic set: a document checks the set, gives it to the image
// and renders it. Both sets pass their own check on every raw kind.
TEST(RawKindsParams, TheCameraSetsPassTheirCheckAndRenderOnEveryRawKind) {
    KindsScope scope;
    EngineScope engine;
    ASSERT_EQ(engine.engine->GetStartupStatus(), 0);
    lumora::test::TempFolder folder;
    const std::vector<RawFile> files = EveryRawFile();
    // Each command asks the image first whether it offers its set.
    const struct {
        const char* name;
        std::function<bool(Image&)> offered;
        std::function<ImageProcessParam(Image&)> set;
    } sets[] = {{"at capture", [](Image& image) { return image.HasAtCaptureParams(); },
                 [](Image& image) { return image.GetAtCaptureParams(); }},
                {"automatic",
                 [](Image& image) {
                     const std::vector<P::BalanceType> types = image.GetSupportedBalanceTypes();
                     return std::find(types.begin(), types.end(), P::BalanceAuto) != types.end() ||
                            image.HasAutoParams();
                 },
                 [](Image& image) { return image.GetAutoParams(); }}};
    for (const RawFile& file : files) {
        SCOPED_TRACE(file.label);
        const std::string path = file.write(folder, file.name);
        const bool newest = std::string(file.label).rfind("newest", 0) == 0;
        for (const auto& s : sets) {
            SCOPED_TRACE(s.name);
            const ImageRef image = zyntest::OpenFile(path);
            ASSERT_TRUE(image);
            if (!s.offered(*image)) {
                EXPECT_FALSE(newest) << "a newest model offers both sets";
                continue;
            }
            ImageProcessParam p;
            ASSERT_EQ(zyntest::CodeOf([&] { p = s.set(*image); }), 0);
            ASSERT_EQ(image->ValidateProcessParams(p), 0);
            ImageRendering rendering(image, *image->GetProcessParams());
            rendering.SetProcessParam(p);
            ASSERT_EQ(zyntest::CodeOf([&] { image->SetProcessParams(p); }), 0);
            zyntest::Picture picture;
            ASSERT_EQ(zyntest::CodeOf([&] { picture = zyntest::RenderThroughCore(image, p, 1, 8); }), 0);
            EXPECT_GT(MeansOf(picture).all, 20.0) << "the picture is black or empty";
        }
    }
}

// What the newest models' two sets hold, from the stand-in file's
// attributes: the whole picture when the camera stored no crop, the lens
// optimisation the file holds, and each set's own balance and exposure.
TEST(RawKindsParams, TheNewestModelsCameraSetsHoldTheFilesValues) {
    KindsScope scope;
    EngineScope engine;
    ASSERT_EQ(engine.engine->GetStartupStatus(), 0);
    lumora::test::TempFolder folder;
    const std::vector<RawFile> files = {
        {"Wren3", "AUK.ZYR", Zpro(ProImage::ModelAukC)},
        {"Plover", "PLOVER.ZYR", Zpro(ProImage::ModelPlover)},
        {"Wren4", "CORVID.ZYR", Zpro(ProImage::ModelCorvid)},
        {"folder plug-in", "CORVID.ZPX", Zpro(ProImage::ModelCorvid)},
    };
    for (const RawFile& file : files) {
        SCOPED_TRACE(file.label);
        const ImageRef image = zyntest::OpenFile(file.write(folder, file.name));
        ASSERT_TRUE(image);
        const NbRect whole = image->GetNativeImageRect();
        const ImageProcessParam own = *image->GetProcessParams();
        EXPECT_EQ(own.lensOptimization, 0);

        const ImageProcessParam atCapture = image->GetAtCaptureParams();
        EXPECT_EQ(atCapture.crop, whole);
        EXPECT_EQ(atCapture.lensOptimization, 0);
        EXPECT_EQ(atCapture.lighting, P::LightingDaylight);
        EXPECT_EQ(atCapture.balanceType, P::BalanceDaylight);
        EXPECT_EQ(atCapture.whitePoint, 5500);
        EXPECT_EQ(atCapture.sharpenAmount, 3);
        EXPECT_EQ(atCapture.sharpenRadius, 2);

        const ImageProcessParam automatic = image->GetAutoParams();
        EXPECT_EQ(automatic.crop, own.crop);
        EXPECT_EQ(automatic.lensOptimization, 0);
        EXPECT_EQ(automatic.lighting, P::LightingAuto);
        EXPECT_EQ(automatic.balanceType, P::BalanceAuto);
        EXPECT_EQ(automatic.whitePoint, 5200);
        EXPECT_FLOAT_EQ(automatic.exposureCompensation, 0.3f);
    }
}

// The picture turned clockwise by a quarter turn.
zyntest::Picture TurnedQuarter(const zyntest::Picture& p) {
    zyntest::Picture out = p;
    std::swap(out.width, out.height);
    const size_t pixel = size_t(p.channels) * size_t(p.bytes);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            std::copy_n(&p.data[(size_t(y) * size_t(p.width) + size_t(x)) * pixel], pixel,
                        &out.data[(size_t(x) * size_t(out.width) + size_t(p.height - 1 - y)) * pixel]);
    return out;
}

// Every level an image offers renders, at the size it offers: the Faster
// picture of the preview (the coarsest level), its Better picture and the
// close-up's level take their pictures' sizes from the image's offer, and
// the core renders into them. Each kind of raw file, images whose width and
// height leave every remainder by 4 (the writers' margins shift the classes
// but leave all four), pictures taller than wide, each rotation, with the
// parameters' crop and without; the crop itself at full size. At a reduced
// level no pixel is made from its neighbours across a strip, so a turned
// picture is the unturned one turned.
TEST(RawKindsLevels, EveryLevelEveryRawKindOffersRendersAtItsSize) {
    KindsScope scope;
    EngineScope engine;
    ASSERT_EQ(engine.engine->GetStartupStatus(), 0);
    lumora::test::TempFolder folder;
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    // Sixteen sizes from the first, then two taller than wide.
    auto sizesFrom = [](uint32_t width, uint32_t height) {
        Sizes sizes;
        for (uint32_t w = 0; w < 4; ++w)
            for (uint32_t h = 0; h < 4; ++h) sizes.emplace_back(width + w, height + h);
        sizes.emplace_back(height + 2, width + 2);
        sizes.emplace_back(height + 1, width + 3);
        return sizes;
    };
    // The older kind offers its quarter level on pictures wider than 2800
    // pixels: those are wide and low, to be quick. The newest kind's level
    // is its driver's, on pictures of any size.
    const Sizes older = sizesFrom(2808, 24), newest = sizesFrom(64, 48);
    using Writer = std::function<FileWriter(uint32_t, uint32_t)>;
    auto zyr = [](zyntest::Fixture kind) { return [kind](uint32_t w, uint32_t h) { return Zyr(kind, w, h); }; };
    auto zpro = [](int32_t model, bool mono = false) {
        return [model, mono](uint32_t w, uint32_t h) { return Zpro(model, {}, mono, w, h); };
    };
    const struct {
        const char* label;
        const char* extension;
        Writer writer;
        const Sizes& sizes;
    } kinds[] = {
        {"older family 1", "ZYR", zyr(zyntest::Fixture::Family1), older},
        {"older family 1, lossless JPEG", "ZYR", zyr(zyntest::Fixture::Family1Ljpeg), older},
        {"older family 2", "ZYR", Family2, older},
        {"older family 3", "ZYR", zyr(zyntest::Fixture::Family3), older},
        {"older family 3, lossless JPEG", "ZYR", zyr(zyntest::Fixture::Family3Ljpeg), older},
        {"older monochrome", "ZYR", zyr(zyntest::Fixture::Mono), older},
        {"older monochrome, lossless JPEG", "ZYR", zyr(zyntest::Fixture::MonoLjpeg), older},
        {"camera JPEG", "ZYR", zyr(zyntest::Fixture::CameraJpeg), older},
        {"RGB TIFF", "ZYR", zyr(zyntest::Fixture::RgbTiff), older},
        {"newest AukC (Wren3)", "ZYR", zpro(ProImage::ModelAukC), newest},
        {"newest Plover", "ZYR", zpro(ProImage::ModelPlover), newest},
        {"newest Corvid (Wren4)", "ZYR", zpro(ProImage::ModelCorvid), newest},
        {"newest Corvid (folder plug-in)", "ZPX", zpro(ProImage::ModelCorvid), newest},
        {"newest monochrome", "ZPX", zpro(ProImage::ModelCorvid, true), newest},
    };
    int n = 0;
    for (const auto& kind : kinds) {
        for (const auto& [width, height] : kind.sizes) {
            SCOPED_TRACE(testing::Message() << kind.label << ", " << width << " x " << height);
            const std::string name = "L" + std::to_string(++n) + "." + kind.extension;
            const ImageRef image = zyntest::OpenFile(kind.writer(width, height)(folder, name));
            ASSERT_TRUE(image);
            const std::map<int, NbRect> levels = image->GetAvailableResolutions();
            ASSERT_EQ(levels.count(1), 1u);
            const NbRect native = image->GetNativeImageRect();
            const ImageProcessParam own = *image->GetProcessParams();
            const bool gray = own.colorMode == P::ColorModeGrayscale;
            // An even crop inside the picture, clear of its edges.
            const NbRect crop(2, 2, int32_t(2 + (native.Width() / 2 & ~int64_t(1)) - 1),
                              int32_t(2 + (native.Height() / 2 & ~int64_t(1)) - 1));
            std::map<int, zyntest::Picture> unturned;
            for (int rotation : {0, 90, 180, 270}) {
                for (bool cropped : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "rotation " << rotation << (cropped ? ", cropped" : ""));
                    ImageProcessParam params = own;
                    params.rotation = float(rotation);
                    if (cropped) params.crop = crop;
                    const int valid = image->ValidateProcessParams(params);
                    EXPECT_EQ(valid, 0);
                    if (valid != 0) continue;
                    const bool turned = rotation == 90 || rotation == 270;
                    for (const auto& [level, rect] : levels) {
                        // A lambda cannot capture a structured binding.
                        const int scale = level;
                        SCOPED_TRACE(testing::Message() << "level " << scale);
                        zyntest::Picture picture;
                        const int code = zyntest::CodeOf(
                            [&] { picture = zyntest::RenderOffered(image, params, scale, false, 8, gray); });
                        EXPECT_EQ(code, 0);
                        if (code != 0) continue;
                        EXPECT_EQ(picture.width, turned ? rect.Height() : rect.Width());
                        EXPECT_EQ(picture.height, turned ? rect.Width() : rect.Height());
                        if (scale == 1 || cropped) continue;
                        if (rotation == 0) {
                            unturned[scale] = picture;
                            continue;
                        }
                        zyntest::Picture expected = unturned[scale];
                        for (int quarter = 0; quarter < rotation / 90; ++quarter) expected = TurnedQuarter(expected);
                        EXPECT_TRUE(picture.data == expected.data) << "not the unturned picture turned";
                    }
                    if (!cropped) continue;
                    zyntest::Picture picture;
                    EXPECT_EQ(
                        zyntest::CodeOf([&] { picture = zyntest::RenderOffered(image, params, 1, true, 8, gray); }), 0);
                    EXPECT_EQ(picture.width, turned ? crop.Height() : crop.Width());
                    EXPECT_EQ(picture.height, turned ? crop.Width() : crop.Height());
                }
            }
        }
    }
}

// A file whose stored settings turn it opens with the interface turned: the
// picture and its levels are the file's own, whichever way it is stored,
// and every level renders turned as the settings turn it.
TEST(RawKindsLevels, AFileStoredTurnedOffersAndRendersItsOwnLevels) {
    KindsScope scope;
    EngineScope engine;
    ASSERT_EQ(engine.engine->GetStartupStatus(), 0);
    lumora::test::TempFolder folder;
    const struct {
        const char* label;
        FileWriter writer;
    } files[] = {
        {"family 1, odd width, height 2 over a multiple of 4", Zyr(zyntest::Fixture::Family1, 2809, 26)},
        {"family 3, taller than wide", Zyr(zyntest::Fixture::Family3, 27, 2810)},
        {"monochrome, taller than wide", Zyr(zyntest::Fixture::Mono, 26, 2811)},
        {"camera JPEG, taller than wide", Zyr(zyntest::Fixture::CameraJpeg, 26, 2810)},
    };
    int n = 0;
    // Each file on its own: a fatal failure ends its case only.
    auto check = [&](const FileWriter& writer) {
        const std::string path = writer(folder, "T" + std::to_string(++n) + ".ZYR");
        NbRect native;
        std::map<int, NbRect> levels;
        ImageProcessParam turned;
        {
            const ImageRef image = zyntest::OpenFile(path);
            ASSERT_TRUE(image);
            native = image->GetNativeImageRect();
            levels = image->GetAvailableResolutions();
            turned = *image->GetProcessParams();
            turned.rotation = 90.0f;
            ASSERT_EQ(image->ValidateProcessParams(turned), 0);
            ASSERT_EQ(zyntest::CodeOf([&] {
                          image->SetProcessParams(turned);
                          image->WriteProcessParamsToFile();
                      }),
                      0);
        }
        // The image was the pool's only while held: this is a new one.
        const ImageRef image = zyntest::OpenFile(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetProcessParams()->rotation, 90.0f);
        EXPECT_EQ(image->GetNativeImageRect(), native);
        EXPECT_EQ(image->GetAvailableResolutions(), levels);
        const ImageProcessParam own = *image->GetProcessParams();
        const bool gray = own.colorMode == P::ColorModeGrayscale;
        for (const auto& [level, rect] : levels) {
            const int scale = level;
            SCOPED_TRACE(testing::Message() << "level " << scale);
            zyntest::Picture picture;
            EXPECT_EQ(zyntest::CodeOf([&] { picture = zyntest::RenderOffered(image, own, scale, false, 8, gray); }), 0);
            EXPECT_EQ(picture.width, rect.Height());
            EXPECT_EQ(picture.height, rect.Width());
        }
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.label);
        check(file.writer);
    }
}

} // namespace
