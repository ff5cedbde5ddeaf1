// Every lighting of every raw kind rendered through the core with the colour
// engine over the build's profiles, as a preview renders it: the older
// families through the camera interface, the newest models through each
// driver and the folder plug-in. A lighting that renders black (or leaves
// the picture empty) is a fault, whichever link of the chain made it.
#include "ZynTestSupport.h"

#include "ColorEngine.h"
#include "ImageRendering.h"
#include "ProImage.h"
#include "StaticProfileTable.h"
#include "ZproWriter.h"

#include <gtest/gtest.h>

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

struct RawFile {
    const char* label;
    std::string name;
    std::function<std::string(const lumora::test::TempFolder&, const std::string&)> write;
};

std::function<std::string(const lumora::test::TempFolder&, const std::string&)> Zpro(int32_t model) {
    return [model](const lumora::test::TempFolder& folder, const std::string& name) {
        ZproSpec spec;
        spec.modelCode = model;
        spec.width = 96;
        spec.height = 64;
        spec.SetDefaults();
        // A grey ramp from a quarter to three quarters of the sensor's range.
        for (uint32_t y = 0; y < spec.height; ++y)
            for (uint32_t x = 0; x < spec.width; ++x)
                for (int c = 0; c < 3; ++c) spec.samples.push_back(uint16_t(1024 + x * 2048 / spec.width));
        const std::string path = folder.file(name);
        if (!WriteZproFile(path, spec)) ADD_FAILURE() << "cannot write " << path;
        return path;
    };
}

std::function<std::string(const lumora::test::TempFolder&, const std::string&)> Zyr(zyntest::Fixture kind) {
    return [kind](const lumora::test::TempFolder& folder, const std::string& name) {
        return zyntest::WriteFixture(folder, name, kind, 96, 64);
    };
}

TEST(RawKindsLighting, EveryLightingOfEveryRawKindRendersAPictureNotBlack) {
    KindsScope scope;
    EngineScope engine;
    ASSERT_EQ(engine.engine->GetStartupStatus(), 0);
    lumora::test::TempFolder folder;
    const RawFile files[] = {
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
    const struct {
        P::Lighting lighting;
        const char* name;
    } lightings[] = {{P::LightingDaylight, "daylight"},
                     {P::LightingTungsten, "tungsten"},
                     {P::LightingFluorescent, "fluorescent"},
                     {P::LightingFlash, "flash"}};
    for (const RawFile& file : files) {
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

} // namespace
