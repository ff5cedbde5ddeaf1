// The colour engine on the generated profiles: start-up, the static profiles
// and the installation check, names and aliases, grey conversion, transforms
// and the luminance curve, profiles from ICC bytes.
#include "ColorEngine.h"
#include "ColorFolder.h"
#include "ColorProfile.h"
#include "ColorServices.h"
#include "EngineTestSupport.h"
#include "ImageProcessParam.h"
#include "NbErrorCodes.h"
#include "StaticProfileTable.h"
#include "YlmErrp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace NimbalCore;
using enginetest::CodeOf;
namespace fs = std::filesystem;

namespace {

// Drives the colour engine on a folder of generated profiles and compares names, error codes and
// sample values with fixed expectations. Tests that use the engine build a ColorFolder first,
// because it points LUMORA_SYSTEM_DIR at its own copy of the profiles, and then call Instance. The
// folder's destructor deletes the engine and clears the static table, so no state reaches the next
// test. Pixel buffers go in as one-row layouts: two 8-bit RGB pixels give a column offset of 3 and
// a row offset of 6. Expected failures pass through CodeOf, which turns a thrown YlmErrp into its
// code.
PixelLayout Interleaved(void* base, int sampleType, int channels, int columns) {
    const int b = sampleType == PixelSample8 ? 1 : 2;
    PixelLayout l{};
    l.sampleType = sampleType;
    l.columns = columns;
    l.rows = 1;
    l.columnOffset = channels * b;
    l.rowOffset = columns * channels * b;
    l.channels = channels;
    // One base pointer per channel of the first pixel, b bytes apart: 16-bit RGB samples start at
    // bytes 0, 2 and 4. The loop stops at three pointers, and a grey layout sets just base[0].
    for (int k = 0; k < channels && k < 3; ++k) l.base[k] = static_cast<uint8_t*>(base) + k * b;
    return l;
}

} // namespace

TEST(ColorEngineTest, StartsOnTheGeneratedProfiles) {
    // Must come before Instance, since the engine has to start with the system folder already set.
    // An empty list leaves no profile out.
    ColorFolder folder({});
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    EXPECT_EQ(engine->GetStartupStatus(), 0);
    EXPECT_TRUE(engine->GetMissingStaticProfiles().empty());
    EXPECT_EQ(engine->GetDirectoryCount(), 1);
    EXPECT_EQ(engine->GetWorkingSpaceName(), "ORVEX sRGB Display");
    EXPECT_EQ(StaticProfileTable::Description("ZynHeroncToneCurve.icm"), "Orvex Zyn Heronc Tone Curve");
    EXPECT_EQ(StaticProfileTable::DisplayDescription(), "ORVEX sRGB Display");

    const std::vector<std::string> gray = engine->GetGrayscaleLookList();
    // An assertion that stops the test, because the next two lines index the list.
    ASSERT_GE(gray.size(), 2u);
    // This order is fixed by the expectation and is not alphabetical: PRODUCT comes before
    // PORTRAIT, unlike the look list below, which must be sorted.
    EXPECT_EQ(gray[0], "ORVEX ZYN PRODUCT GRAYSCALE LOOK");
    EXPECT_EQ(gray[1], "ORVEX ZYN PORTRAIT GRAYSCALE LOOK");
    const std::vector<std::string> looks = engine->GetLookList();
    EXPECT_EQ(looks.size(), 8u);
    // Sorted by the engine's own comparison, so a plain string order would be the wrong check if
    // the two differ.
    EXPECT_TRUE(std::is_sorted(looks.begin(), looks.end(), ColorEngine::ProfileNameLess));

    // The core sees the engine through its interface.
    ASSERT_NE(ColorServices::Get(), nullptr);
    EXPECT_TRUE(ImageProcessParam::IsGrayscaleLook("ORVEX ZYN PORTRAIT GRAYSCALE LOOK"));
    EXPECT_FALSE(ImageProcessParam::IsGrayscaleLook("ORVEX ZYN PORTRAIT LOOK"));
    EXPECT_EQ(ColorServices::Get()->GetStaticProfileName("ZynWeddingLook.icm"), "ORVEX ZYN WEDDING LOOK");
}

TEST(ColorEngineTest, MissingStaticProfilesAreNamed) {
    {
        // Each block has a folder of its own, so the engine is torn down at the closing brace and
        // the next Instance call starts again on another set of files.
        ColorFolder folder({"ZynPloverFlashSource.icm"});
        ColorEngine* engine = ColorEngine::Instance(0, 1);
        EXPECT_EQ(engine->GetMissingStaticProfiles(), (std::vector<std::string>{"ZynPloverFlashSource.icm"}));
        EXPECT_EQ(engine->GetStartupStatus(), NbErrProfileNotFound);
        // The start-up only records the missing file in its status; asking for that profile
        // directly throws the same code.
        EXPECT_EQ(CodeOf([&] { engine->LoadStaticProfile("ZynPloverFlashSource.icm"); }), NbErrProfileNotFound);
    }
    {
        ColorFolder folder({"ProPhotoRGB.icm"});
        // One missing file is expected twice in the list, so the list must not be treated as a set
        // of distinct names.
        EXPECT_EQ(ColorEngine::Instance(0, 1)->GetMissingStaticProfiles(),
                  (std::vector<std::string>{"ProPhotoRGB.icm", "ProPhotoRGB.icm"}));
    }
    {
        // Not checked, but needed when the engine starts.
        ColorFolder folder({"ZynRGB.icm"});
        ColorEngine* engine = ColorEngine::Instance(0, 1);
        EXPECT_TRUE(engine->GetMissingStaticProfiles().empty());
        EXPECT_EQ(engine->GetStartupStatus(), NbErrProfileNotFound);
    }
}

TEST(ColorEngineTest, NamesMatchThroughCaseAndAliases) {
    ColorFolder folder({}, {"ExcludedGrayscale.icm"});
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    struct Case {
        const char* asked;
        const char* found; // null: none
    } cases[] = {
        {"ORVEX ZYN PRODUCT LOOK", "ORVEX ZYN PRODUCT LOOK"},
        {"orvex zyn product look", "ORVEX ZYN PRODUCT LOOK"},
        {"ORVEX PROFESSIONAL PRODUCT", "ORVEX ZYN PRODUCT LOOK"},
        {"Zelt Look Product", "ORVEX ZYN PRODUCT LOOK"},
        {"ORVEX PROFESSIONAL PORTRAIT REDUCED SAT.", "ORVEX ZYN PORTRAIT REDUCED LOOK"},
        {"ORVEX PROFESSIONAL PORTRAIT REDUCED LOOK", nullptr},
        {"PROPHOTO RGB", "ORVEX PROPHOTO RGB"},
        {"Orvex Professional Grayscale", nullptr},
        {"Nothing at all", nullptr},
    };
    for (const Case& c : cases) {
        // FindProfileOrAlias ignores case and follows aliases: "Zelt Look Product" leads to the
        // profile named "ORVEX ZYN PRODUCT LOOK". An unknown name gives a null reference and
        // throws nothing.
        YlmRefPtr<ColorSpaceDesc> found = engine->FindProfileOrAlias(c.asked);
        if (!c.found) {
            EXPECT_FALSE(found) << c.asked;
        } else {
            ASSERT_TRUE(found) << c.asked;
            // Compares with the profile's own name, not with the name asked for, which shows that
            // an alias was resolved.
            EXPECT_EQ(found->Name(), c.found) << c.asked;
        }
    }
    // FindProfile takes the name exactly as written; the same lower-case text was found above
    // through FindProfileOrAlias.
    EXPECT_FALSE(engine->FindProfile("orvex zyn product look"));
    // Both names are aliases of the product look, as the table above shows, yet two aliases do not
    // match each other. A match needs the real name on one side, as in the next line.
    EXPECT_FALSE(engine->ProfileNamesMatch("ZELT LOOK PRODUCT", "ORVEX PROFESSIONAL PRODUCT"));
    EXPECT_TRUE(engine->ProfileNamesMatch("ZELT LOOK PRODUCT", "ORVEX ZYN PRODUCT LOOK"));
}

TEST(ColorEngineTest, AHigherVersionOfALookWinsItsStaticName) {
    // Versions 2 and 3 are added beside the full static set, so several files compete for the
    // product look.
    ColorFolder folder({}, {"ProductLookV2.icm", "ProductLookV3.icm"});
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    EXPECT_EQ(engine->GetStartupStatus(), 0);
    // The static file name now stands for the winner's description, where the plain folder gives
    // "ORVEX ZYN PRODUCT LOOK".
    EXPECT_EQ(StaticProfileTable::Description("ZynProductLook.icm"), "ORVEX PROFESSIONAL PRODUCT");
    YlmRefPtr<ColorSpaceDesc> found = engine->FindProfile("ORVEX PROFESSIONAL PRODUCT");
    ASSERT_TRUE(found);
    // FindProfile hands back the base type, and Version is read through ColorProfile. The cast is
    // unchecked, so it relies on the entry being a ColorProfile.
    EXPECT_EQ(static_cast<ColorProfile*>(found.Get())->Version(), 3);
    // The replaced look can no longer be found under its old name by an exact search.
    EXPECT_FALSE(engine->FindProfile("ORVEX ZYN PRODUCT LOOK"));
}

TEST(ColorEngineTest, GreyWeightsAndDepths) {
    // The expected values are cut, not rounded: 100, 150, 200 with the usual weights 0.299, 0.587
    // and 0.114 is 140.75 and must give 140. Between depths the scale is a power of two: 255
    // becomes 255 x 256 = 65280 in 16 bits and 255 x 16 = 4080 in 12 bits, and 4095 becomes 4095 x
    // 16 = 65520.
    struct Case {
        int fromType, toType;
        uint16_t r, g, b;
        uint16_t gray;
    } cases[] = {
        {PixelSample8, PixelSample8, 255, 255, 255, 255},
        {PixelSample8, PixelSample8, 100, 150, 200, 140},
        {PixelSample8, PixelSample8, 1, 1, 1, 0},
        {PixelSample16, PixelSample16, 65535, 65535, 65535, 65534},
        {PixelSample8, PixelSample16, 255, 255, 255, 65280},
        {PixelSample16, PixelSample8, 65535, 0, 0, 76},
        {PixelSample12in16, PixelSample16, 4095, 4095, 4095, 65520},
        {PixelSample8, PixelSample12in16, 255, 255, 255, 4080},
    };
    for (const Case& c : cases) {
        // Both source arrays are filled, and the sample type picks the one used. The narrowing
        // here would spoil 16-bit values, but those cases read src16.
        uint8_t src8[3] = {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)};
        uint16_t src16[3] = {c.r, c.g, c.b};
        void* src = c.fromType == PixelSample8 ? static_cast<void*>(src8) : static_cast<void*>(src16);
        uint16_t out16 = 0;
        uint8_t out8 = 0;
        void* dst = c.toType == PixelSample8 ? static_cast<void*>(&out8) : static_cast<void*>(&out16);
        ColorEngine::RGBColorToGrayscale(Interleaved(src, c.fromType, 3, 1), Interleaved(dst, c.toType, 1, 1), false);
        EXPECT_EQ(c.toType == PixelSample8 ? out8 : out16, c.gray) << c.r << " " << c.g << " " << c.b;
    }
    uint8_t rgb[3] = {10, 20, 30}, gray = 7;
    // With the last argument true the result equals the first sample, 10; the weighted sum would
    // be about 18.
    ColorEngine::RGBColorToGrayscale(Interleaved(rgb, PixelSample8, 3, 1), Interleaved(&gray, PixelSample8, 1, 1),
                                     true);
    EXPECT_EQ(gray, 10);
    // A known value, so the check after the two failing calls can show that neither wrote to the
    // output.
    gray = 7;
    EXPECT_EQ(CodeOf([&] {
                  // One source column against two output columns is refused.
                  ColorEngine::RGBColorToGrayscale(Interleaved(rgb, PixelSample8, 3, 1),
                                                   Interleaved(&gray, PixelSample8, 1, 2), false);
              }),
              NbErrColorEvaluateFailed);
    EXPECT_EQ(CodeOf([&] {
                  // Sample type 3 is refused for the output although the sizes agree.
                  ColorEngine::RGBColorToGrayscale(Interleaved(rgb, PixelSample8, 3, 1), Interleaved(&gray, 3, 1, 1),
                                                   false);
              }),
              NbErrColorEvaluateFailed);
    EXPECT_EQ(gray, 7);
}

TEST(ColorEngineTest, TransformsOfChainsAndTheLuminanceCurve) {
    ColorFolder folder({});
    ColorEngine* engine = ColorEngine::Instance(0, 1);
    const std::string srgb = StaticProfileTable::Description(StaticProfileTable::kSRGB);
    // sRGB to sRGB, so the transform should change almost nothing, and its output can be compared
    // with its input.
    YlmRefPtr<ColorTransform> same = engine->GetTransform({{srgb, 1, {}}, {srgb, 2, {}}}, 0);
    ASSERT_TRUE(same);
    int32_t in = 0, out = 0;
    same->GetChannels(&in, &out);
    EXPECT_EQ(in, 3);
    EXPECT_EQ(out, 3);
    uint16_t curve[ColorTransform::kCurveSteps];
    same->ComputeLuminanceCurve(curve);
    int worst = 0;
    // The curve is on the scale of its index, so for an identity transform entry i should be i.
    // The largest distance is kept and may be 1, which leaves room for rounding.
    for (int i = 0; i < ColorTransform::kCurveSteps; ++i) worst = std::max(worst, std::abs(int(curve[i]) - i));
    EXPECT_LE(worst, 1);

    // Through a look: a different, still rising curve.
    YlmRefPtr<ColorTransform> chain =
        engine->GetTransform({{StaticProfileTable::Description(StaticProfileTable::kZynRGB), 1, {}}, {srgb, 2, {}}}, 0);
    ASSERT_TRUE(chain);
    // An unknown name in a chain throws the engine's initialisation code, not
    // NbErrProfileNotFound.
    EXPECT_EQ(CodeOf([&] {
                  engine->GetTransform({{"No such profile", 1, {}}, {srgb, 2, {}}}, 0);
              }),
              NbErrColorEngineInitFailed);

    // Pixels through the transform, 8-bit in and out.
    uint8_t pixels[6] = {0, 0, 0, 255, 128, 10}, result[6] = {};
    // Two RGB pixels in one row, 6 bytes on each side. Black and a strongly coloured pixel must
    // both come back within one step.
    same->Evaluate(Interleaved(pixels, PixelSample8, 3, 2), Interleaved(result, PixelSample8, 3, 2));
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(result[i], pixels[i], 1) << i;
    // A layout the library cannot use.
    EXPECT_EQ(CodeOf([&] {
                  same->Evaluate(Interleaved(pixels, PixelSample8, 3, 2), Interleaved(result, PixelSample8, 3, 1));
              }),
              NbErrColorEvaluateFailed);
}

TEST(ColorEngineTest, ProfilesFromIccBytes) {
    ColorFolder folder({});
    // Called for its effect alone: the engine is running before the profiles below are built from
    // bytes.
    ColorEngine::Instance(0, 1);
    std::ifstream file(std::string(LUMORA_TEST_COLOR_FOLDER) + "/ORVEX_sRGB.icm", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    YlmRefPtr<ColorProfile> profile(new ColorProfile(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(profile->Name(), "ORVEX sRGB Display");
    // Stops the test on a mismatch, since the buffer below takes its size from the profile.
    ASSERT_EQ(profile->Size(), bytes.size());
    std::vector<uint8_t> copy(profile->Size());
    EXPECT_EQ(profile->CopyToBuffer(uint32_t(copy.size()), copy.data()), 0);
    EXPECT_EQ(copy, bytes);
    std::vector<uint8_t> small(16);
    // A buffer smaller than the profile makes the copy throw; it does not return a shortened
    // profile.
    EXPECT_EQ(CodeOf([&] { profile->CopyToBuffer(16, small.data()); }), NbErrColorProfileFailed);
    EXPECT_EQ(CodeOf([] { ColorProfile p(nullptr, 10); }), NbErrColorProfileFailed);
    // 100 bytes cannot hold even the 128-byte header of an ICC profile.
    EXPECT_EQ(CodeOf([&] { ColorProfile p(bytes.data(), 100); }), NbErrColorProfileFailed);

    std::ifstream none(std::string(LUMORA_TEST_PROFILES) + "/NoDescription.icm", std::ios::binary);
    const std::vector<uint8_t> noDesc{std::istreambuf_iterator<char>(none), {}};
    // A profile without a description still gets a name, this fixed text, so code that shows names
    // has something to print.
    EXPECT_EQ(YlmRefPtr<ColorProfile>(new ColorProfile(noDesc.data(), uint32_t(noDesc.size())))->Name(),
              "No description tag");
    std::ifstream spaced(std::string(LUMORA_TEST_PROFILES) + "/SpacedLook.icm", std::ios::binary);
    const std::vector<uint8_t> spacedBytes{std::istreambuf_iterator<char>(spaced), {}};
    YlmRefPtr<ColorProfile> spacedProfile(new ColorProfile(spacedBytes.data(), uint32_t(spacedBytes.size())));
    // The leading space belongs to the name and is not trimmed, so an exact lookup has to include
    // it.
    EXPECT_EQ(spacedProfile->Name(), " Orvex Spaced Look");
    EXPECT_EQ(spacedProfile->Version(), 7);
}
