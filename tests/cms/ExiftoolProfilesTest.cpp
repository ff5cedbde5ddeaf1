// What an outside reader sees in the generated profiles.
#include "CmsTestSupport.h"

#include <map>
#include <sstream>

using namespace cmstest;

// Runs exiftool and LittleCMS's transicc over the generated profiles and compares what they print
// with fixed expectations. The first test turns one exiftool table into rows keyed by file name,
// then checks chosen files in full and the maker and module fields of every row. The second sends
// white and middle grey through each lighting source and checks the resulting Lab values. Each
// test skips itself when its tool is missing.
TEST(CmsExiftool, GeneratedProfilesShowTheirDescriptionClassMakerAndModule) {
    if (RunCommand("command -v exiftool").empty()) GTEST_SKIP() << "exiftool is not installed";
    // The -T option prints one tab-separated line per file in the order of the tags named, with a
    // dash for a missing value. A row thus keeps five fields: name, description, class, maker,
    // module.
    const std::string out = RunCommand("exiftool -q -T -FileName -ProfileDescription -ProfileClass -DeviceManufacturer "
                                       "-ProfileCMMType '" +
                                       colorFolder() + "' '" + testProfiles() + "'");
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
        ASSERT_EQ(fields.size(), 5u) << line;
        rows[fields[0]] = fields;
    }
    // Rows with the same file name would overwrite each other, so this counts distinct names over
    // both folders.
    ASSERT_EQ(rows.size(), 51u);
    struct Case {
        const char* file;
        const char* description;
        const char* cls;
    };
    const Case cases[] = {
        {"ORVEX_sRGB.icm", "ORVEX sRGB Display", "Display Device Profile"},
        {"ProPhotoRGB.icm", "ORVEX PROPHOTO RGB", "ColorSpace Conversion Profile"},
        {"ERIMM_PCS3.icm", "Orvex ERIMM PCS3", "ColorSpace Conversion Profile"},
        {"lab8_mft2.icm", "Orvex Lab 8", "ColorSpace Conversion Profile"},
        {"ZynRGB.icm", "Orvex Zyn RGB", "Input Device Profile"},
        {"ZynProductLook.icm", "ORVEX ZYN PRODUCT LOOK", "Input Device Profile"},
        {"ZynPortraitLook.icm", "ORVEX ZYN PORTRAIT LOOK", "Input Device Profile"},
        {"ZynProductLookRed.icm", "ORVEX ZYN PRODUCT REDUCED LOOK", "Input Device Profile"},
        {"ZynPortraitLookRed.icm", "ORVEX ZYN PORTRAIT REDUCED LOOK", "Input Device Profile"},
        {"ZynProductGrayscale.icm", "ORVEX ZYN PRODUCT GRAYSCALE LOOK", "Input Device Profile"},
        {"ZynPortraitGrayscale.icm", "ORVEX ZYN PORTRAIT GRAYSCALE LOOK", "Input Device Profile"},
        {"ZynWeddingLook.icm", "ORVEX ZYN WEDDING LOOK", "Input Device Profile"},
        {"ZynEventLook.icm", "ORVEX ZYN EVENT LOOK", "Input Device Profile"},
        {"ZynDrosselFluorescentSource.icm", "Orvex Zyn Drossel Fluorescent Source", "Input Device Profile"},
        {"ZynHeronnTungsten.icm", "Orvex Zyn Heronn Tungsten Source", "Input Device Profile"},
        {"ZynCorvidToneCurve.icm", "Orvex Zyn Corvid Tone Curve", "DeviceLink Profile"},
        {"ProductLookV3.icm", "ORVEX PROFESSIONAL PRODUCT", "Input Device Profile"},
        {"ExcludedGrayscale.icm", "Orvex Professional Grayscale", "Input Device Profile"},
        {"BWNormalLink.icm", "ORVEX PROFESSIONAL B&W NORMAL", "DeviceLink Profile"},
    };
    for (const auto& c : cases) {
        // Must come before the lookup below: operator[] would insert an empty row for an absent
        // file, and r[1] would then read past its end.
        ASSERT_TRUE(rows.count(c.file)) << c.file;
        const auto& r = rows[c.file];
        EXPECT_EQ(r[1], c.description) << c.file;
        EXPECT_EQ(r[2], c.cls) << c.file;
    }
    for (const auto& [file, r] : rows) {
        // Searches within the field instead of comparing all of it, so text that exiftool prints
        // around the code does no harm.
        EXPECT_NE(r[3].find("ORVE"), std::string::npos) << file << ": " << r[3];
        EXPECT_NE(r[4].find("OCMS"), std::string::npos) << file << ": " << r[4];
    }
}

// Each camera model's lighting sources, read by LittleCMS's own calculator:
// the device's white is the connection space's white, whatever the light
// (the warmest, tungsten, included) and its middle grey a grey.
TEST(CmsTransicc, EveryLightingSourceTakesTheDevicesWhiteToWhite) {
    if (!HaveTool("transicc")) GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
    int sources = 0;
    for (const char* model : {"AukC", "Keelx", "Plover", "Drossel", "Corvid", "Heronn", "Heronc"})
        for (const char* light : {"Daylight", "Tungsten", "Fluorescent", "Flash"}) {
            std::string file = staticProfile(std::string("Zyn") + model + light + "Source.icm");
            // The files follow two naming patterns, with and without "Source":
            // ZynDrosselFluorescentSource.icm but ZynHeronnTungsten.icm. The longer name is tried
            // first.
            if (!std::ifstream(file)) file = staticProfile(std::string("Zyn") + model + light + ".icm");
            SCOPED_TRACE(file);
            // The doubled backslashes leave \n for the shell's printf, which sends two RGB lines.
            // Terse output (-n) then gives two Lab triples, the white's first.
            const std::string out = RunCommand("printf '255 255 255\\n128 128 128\\n' | transicc -n -i '" + file +
                                               "' -o '*Lab' 2>/dev/null");
            double white[3] = {0, 0, 0}, grey[3] = {0, 0, 0};
            // Six parsed numbers mean that both colours came back. With fewer, the zeros in the
            // arrays would be compared as if they were results.
            ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf %lf", &white[0], &white[1], &white[2], &grey[0],
                                  &grey[1], &grey[2]),
                      6)
                << out;
            EXPECT_NEAR(white[0], 100.0, 0.5);
            // Lightness from 52 to 56 passes.
            EXPECT_NEAR(grey[0], 54.0, 2.0);
            // Indexes 1 and 2 are a* and b*, which are zero for a neutral colour; index 0 is the
            // lightness checked above.
            for (int i = 1; i < 3; ++i) {
                EXPECT_NEAR(white[i], 0.0, 0.5) << "white is tinted";
                EXPECT_NEAR(grey[i], 0.0, 0.5) << "grey is tinted";
            }
            ++sources;
        }
    // Seven models times four lights. A failed parse returns from the test before this line, so
    // the count guards the two lists.
    EXPECT_EQ(sources, 28);
}
