// Renders of synthetic files of families 1, 2 and 3, plain and lossless-JPEG
// coded, in every output type, subsample and rotation, against stored hashes.
// The values were taken from renders known to be right; a change of any output
// byte, size or status shows here, which is what reworking the image classes
// or the engine must not do.
#include "Fnv64.h"
#include "GoldenHashes.h"
#include "RawImageFixture.h"

#include <cinttypes>
#include <cstdio>

#include "VqOutputTypes.h"
#include "WorkerPool.h"

using namespace rawimagetest;
using lumora::test::Fnv64;

namespace {

// Renders small synthetic files in every output type and folds each type's results into one hash,
// which must match a stored row. The test opens a file, walks the types, and for each runs
// RenderInto over all subsamples and rotations, feeding statuses, geometry and bytes into the same
// hash. The finished value is looked up by model, coding and type, and at the end every stored row
// must have been used. The fixture sets the shared worker pool's lane count from the test
// parameter, so one table serves all lane counts and a result that depends on threading fails.
struct Expected {
    const char* model;
    bool ljpeg;
    uint32_t type;
    uint64_t hash; // over every subsample and rotation of the type
};

// clang-format off
const Expected kExpected[] = {
    {"ZYNM11", false, 0, 0xE73D49CFEE23259Dull},
    {"ZYNM11", false, 2, 0xFABB5D17D73E9DF9ull},
    {"ZYNM11", false, 3, 0x581F12240A5F83C5ull},
    {"ZYNM11", false, 4, 0x583C4C9187C07D51ull},
    {"ZYNM11", false, 5, 0xA08116ACCAB9B235ull},
    {"ZYNM11", false, 6, 0x49AB97AFA77D37EDull},
    {"ZYNM11", false, 7, 0x85F303962FED12BDull},
    {"ZYNM11", false, 8, 0x055A7C73492E3E59ull},
    {"ZYNM11", false, 9, 0xADFD92873A2B4BEDull},
    {"ZYNM11", false, 10, 0x8B11B3FD5B04956Dull},
    {"ZYNM11", false, 11, 0x202DC2D7B47E3FFDull},
    {"ZYNM11", false, 12, 0x583C4C9187C07D51ull},
    {"ZYNM11", false, 13, 0x37E23BD888C66AB5ull},
    {"ZYNM11", false, 14, 0x09B98D554D248F95ull},
    {"ZYNM11", false, 15, 0xA9B6F628CBC910FDull},
    {"ZYNM11", false, 16, 0xA9B6F628CBC910FDull},
    {"ZYNM11", false, 17, 0xA9B6F628CBC910FDull},
    {"ZYNM11", false, 18, 0xA9B6F628CBC910FDull},
    {"ZYNM11", false, 19, 0xA9B6F628CBC910FDull},
    {"ZYNM11", false, 20, 0xA9B6F628CBC910FDull},
    {"ZYNM11", true, 0, 0xE73D49CFEE23259Dull},
    {"ZYNM11", true, 2, 0xFABB5D17D73E9DF9ull},
    {"ZYNM11", true, 3, 0x581F12240A5F83C5ull},
    {"ZYNM11", true, 4, 0x583C4C9187C07D51ull},
    {"ZYNM11", true, 5, 0xA08116ACCAB9B235ull},
    {"ZYNM11", true, 6, 0x49AB97AFA77D37EDull},
    {"ZYNM11", true, 7, 0x85F303962FED12BDull},
    {"ZYNM11", true, 8, 0x055A7C73492E3E59ull},
    {"ZYNM11", true, 9, 0xADFD92873A2B4BEDull},
    {"ZYNM11", true, 10, 0x8B11B3FD5B04956Dull},
    {"ZYNM11", true, 11, 0x202DC2D7B47E3FFDull},
    {"ZYNM11", true, 12, 0x583C4C9187C07D51ull},
    {"ZYNM11", true, 13, 0x37E23BD888C66AB5ull},
    {"ZYNM11", true, 14, 0x09B98D554D248F95ull},
    {"ZYNM11", true, 15, 0xA9B6F628CBC910FDull},
    {"ZYNM11", true, 16, 0xA9B6F628CBC910FDull},
    {"ZYNM11", true, 17, 0xA9B6F628CBC910FDull},
    {"ZYNM11", true, 18, 0xA9B6F628CBC910FDull},
    {"ZYNM11", true, 19, 0xA9B6F628CBC910FDull},
    {"ZYNM11", true, 20, 0xA9B6F628CBC910FDull},
    {"ZYNM16", false, 0, 0xE73D49CFEE23259Dull},
    {"ZYNM16", false, 2, 0xFABB5D17D73E9DF9ull},
    {"ZYNM16", false, 3, 0x581F12240A5F83C5ull},
    {"ZYNM16", false, 4, 0x583C4C9187C07D51ull},
    {"ZYNM16", false, 5, 0xA08116ACCAB9B235ull},
    {"ZYNM16", false, 6, 0x49AB97AFA77D37EDull},
    {"ZYNM16", false, 7, 0x85F303962FED12BDull},
    {"ZYNM16", false, 8, 0x055A7C73492E3E59ull},
    {"ZYNM16", false, 9, 0xADFD92873A2B4BEDull},
    {"ZYNM16", false, 10, 0x8B11B3FD5B04956Dull},
    {"ZYNM16", false, 11, 0x202DC2D7B47E3FFDull},
    {"ZYNM16", false, 12, 0x583C4C9187C07D51ull},
    {"ZYNM16", false, 13, 0x37E23BD888C66AB5ull},
    {"ZYNM16", false, 14, 0x09B98D554D248F95ull},
    {"ZYNM16", false, 15, 0xA9B6F628CBC910FDull},
    {"ZYNM16", false, 16, 0xA9B6F628CBC910FDull},
    {"ZYNM16", false, 17, 0xA9B6F628CBC910FDull},
    {"ZYNM16", false, 18, 0xA9B6F628CBC910FDull},
    {"ZYNM16", false, 19, 0xA9B6F628CBC910FDull},
    {"ZYNM16", false, 20, 0xA9B6F628CBC910FDull},
    {"ZYNM16", true, 0, 0xE73D49CFEE23259Dull},
    {"ZYNM16", true, 2, 0xFABB5D17D73E9DF9ull},
    {"ZYNM16", true, 3, 0x581F12240A5F83C5ull},
    {"ZYNM16", true, 4, 0x583C4C9187C07D51ull},
    {"ZYNM16", true, 5, 0xA08116ACCAB9B235ull},
    {"ZYNM16", true, 6, 0x49AB97AFA77D37EDull},
    {"ZYNM16", true, 7, 0x85F303962FED12BDull},
    {"ZYNM16", true, 8, 0x055A7C73492E3E59ull},
    {"ZYNM16", true, 9, 0xADFD92873A2B4BEDull},
    {"ZYNM16", true, 10, 0x8B11B3FD5B04956Dull},
    {"ZYNM16", true, 11, 0x202DC2D7B47E3FFDull},
    {"ZYNM16", true, 12, 0x583C4C9187C07D51ull},
    {"ZYNM16", true, 13, 0x37E23BD888C66AB5ull},
    {"ZYNM16", true, 14, 0x09B98D554D248F95ull},
    {"ZYNM16", true, 15, 0xA9B6F628CBC910FDull},
    {"ZYNM16", true, 16, 0xA9B6F628CBC910FDull},
    {"ZYNM16", true, 17, 0xA9B6F628CBC910FDull},
    {"ZYNM16", true, 18, 0xA9B6F628CBC910FDull},
    {"ZYNM16", true, 19, 0xA9B6F628CBC910FDull},
    {"ZYNM16", true, 20, 0xA9B6F628CBC910FDull},
    {"ZYNM11 grey", false, 0, 0x74B5D06740554055ull},
    {"ZYNM11 grey", false, 2, 0x07BBD46BC72A8B8Dull},
    {"ZYNM11 grey", false, 3, 0xAF7BA9C0BB3D78ADull},
    {"ZYNM11 grey", false, 4, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", false, 5, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", false, 6, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", false, 7, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", false, 8, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", false, 9, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", false, 10, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", false, 11, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", false, 12, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", false, 13, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", false, 14, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", false, 15, 0x320422FFEBCEBF55ull},
    {"ZYNM11 grey", false, 16, 0xF92EC0AA70715365ull},
    {"ZYNM11 grey", false, 17, 0x39490A536DDDC285ull},
    {"ZYNM11 grey", false, 18, 0x39490A536DDDC285ull},
    {"ZYNM11 grey", false, 19, 0x39490A536DDDC285ull},
    {"ZYNM11 grey", false, 20, 0x39490A536DDDC285ull},
    {"ZYNM11 grey", true, 0, 0x74B5D06740554055ull},
    {"ZYNM11 grey", true, 2, 0x07BBD46BC72A8B8Dull},
    {"ZYNM11 grey", true, 3, 0xAF7BA9C0BB3D78ADull},
    {"ZYNM11 grey", true, 4, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", true, 5, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", true, 6, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", true, 7, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", true, 8, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", true, 9, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", true, 10, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", true, 11, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", true, 12, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", true, 13, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", true, 14, 0x143DEA33CA3665B5ull},
    {"ZYNM11 grey", true, 15, 0x320422FFEBCEBF55ull},
    {"ZYNM11 grey", true, 16, 0xF92EC0AA70715365ull},
    {"ZYNM11 grey", true, 17, 0x39490A536DDDC285ull},
    {"ZYNM11 grey", true, 18, 0x39490A536DDDC285ull},
    {"ZYNM11 grey", true, 19, 0x39490A536DDDC285ull},
    {"ZYNM11 grey", true, 20, 0x39490A536DDDC285ull},
    {"ZYNM13", false, 0, 0xAD31939389ED4235ull},
    {"ZYNM13", false, 2, 0x8C6FCCB6AB6285DDull},
    {"ZYNM13", false, 3, 0x985AEC7D2BF768B5ull},
    {"ZYNM13", false, 4, 0x659B57C4C3DDE679ull},
    {"ZYNM13", false, 5, 0x0079C5708616E20Dull},
    {"ZYNM13", false, 6, 0xE9FDA859E7D3A70Dull},
    {"ZYNM13", false, 7, 0xC8D8F12CEAC8A77Dull},
    {"ZYNM13", false, 8, 0x2AB34C808AE524B1ull},
    {"ZYNM13", false, 9, 0xA0B38F735F0AEBF5ull},
    {"ZYNM13", false, 10, 0x6AA68BB8FD87F55Dull},
    {"ZYNM13", false, 11, 0x1B050E7DE85EF92Dull},
    {"ZYNM13", false, 12, 0xC559DB4987407D95ull},
    {"ZYNM13", false, 13, 0x9125BD0697E431DDull},
    {"ZYNM13", false, 14, 0x6F2793F395C7DB05ull},
    {"ZYNM13", false, 15, 0x36BB10249279D7EDull},
    {"ZYNM13", false, 16, 0x36BB10249279D7EDull},
    {"ZYNM13", false, 17, 0x36BB10249279D7EDull},
    {"ZYNM13", false, 18, 0x36BB10249279D7EDull},
    {"ZYNM13", false, 19, 0x36BB10249279D7EDull},
    {"ZYNM13", false, 20, 0x36BB10249279D7EDull},
    {"ZYNM18", false, 0, 0xAD31939389ED4235ull},
    {"ZYNM18", false, 2, 0x54679E0FE5CED615ull},
    {"ZYNM18", false, 3, 0xBE4D0AD1C34BC085ull},
    {"ZYNM18", false, 4, 0x0195D1631CF3D719ull},
    {"ZYNM18", false, 5, 0x88F07009AC145E1Dull},
    {"ZYNM18", false, 6, 0x754B4096C3FAA2EDull},
    {"ZYNM18", false, 7, 0x98BDAB1C58F5CD25ull},
    {"ZYNM18", false, 8, 0x270F172429B10439ull},
    {"ZYNM18", false, 9, 0xC5C03F277FFDF2EDull},
    {"ZYNM18", false, 10, 0xEC0CE4FC620F9FBDull},
    {"ZYNM18", false, 11, 0x7115F14D454668D5ull},
    {"ZYNM18", false, 12, 0x1CBE12AA12025461ull},
    {"ZYNM18", false, 13, 0xD7EB6CB406341CDDull},
    {"ZYNM18", false, 14, 0xEF8A21CBE63A3C0Dull},
    {"ZYNM18", false, 15, 0xD7866A54E4F21E85ull},
    {"ZYNM18", false, 16, 0xD7866A54E4F21E85ull},
    {"ZYNM18", false, 17, 0xD7866A54E4F21E85ull},
    {"ZYNM18", false, 18, 0xD7866A54E4F21E85ull},
    {"ZYNM18", false, 19, 0xD7866A54E4F21E85ull},
    {"ZYNM18", false, 20, 0xD7866A54E4F21E85ull},
};
// clang-format on

constexpr int16_t kSubsamples[] = {1, 2, 4, 8};
// With the four subsamples this makes 16 renders per hash. The hash depends on order, so adding,
// removing or reordering a value in either list changes every stored row.
constexpr float kRotations[] = {0.0f, 90.0f, 180.0f, 270.0f};

// The parameter is the number of worker lanes. It plays no part in the lookup of expected values,
// which is what makes runs with different lane counts comparable.
class RenderHashTest : public RawImageTest, public ::testing::WithParamInterface<unsigned> {
protected:
    // The same bytes whatever the worker pool's lanes.
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the lane count changes only
        // while the fixture is in place.
        RawImageTest::SetUp();
        lumora::WorkerPool::Shared().SetLanes(GetParam());
    }
    // The pool is shared by the whole process, so the count is put back to one lane per processor;
    // otherwise later tests would run with this test's number. This also happens when the test
    // body stops at a failed ASSERT.
    void TearDown() override {
        lumora::WorkerPool::Shared().SetLanes(lumora::ProcessorCount());
        RawImageTest::TearDown();
    }
    // One render's status, geometry and bytes into the hash.
    void RenderInto(Fnv64& hash, uint32_t type, int16_t subsample, float rotation) {
        // Statuses are hashed and not asserted, because a refused combination is also an expected
        // result. After a refusal the render still runs with whatever settings the image then has,
        // so the order of these three calls is part of what the hash records. The type number
        // itself is not added, which lets types with identical output share a value, as types 4
        // and 12 of ZYNM11 do.
        hash.Add32(VqSetImageType(&info_, type));
        hash.Add32(VqSetSubSample(&info_, subsample));
        hash.Add32(VqSetRotateType(&info_, rotation));
        // Read only after the three setters, since the output size can change with each of them.
        const ImageGeometry& g = info_.geometry;
        // Each value goes in on its own, so swapping width and height changes the hash even when
        // the byte count stays the same, as between a picture and its quarter turn.
        for (int32_t v : {g.outputWidth, g.outputHeight, g.channels, g.bytesPerSample}) hash.Add32(uint32_t(v));
        std::vector<uint8_t> strips;
        // Has to be a separate statement before the size is taken, because this call fills the
        // vector.
        hash.Add32(RenderInStrips(strips));
        // The length goes in ahead of the bytes, so an empty or shortened output is distinguished
        // and the bytes of one render cannot run into the next unnoticed.
        hash.Add32(uint32_t(strips.size()));
        hash.Add(strips.data(), strips.size());
    }
};

// Eight combinations of file and coding times 20 types give the 160 rows of the table, each
// covering 16 renders, so one run makes 2560 renders.
TEST_P(RenderHashTest, EveryTypeSubsampleAndRotationRendersAsBefore) {
    // Created inside the test, so each lane count starts with no row marked as checked and has to
    // cover the whole table itself.
    lumora::test::GoldenHashes<Expected> golden(kExpected);
    struct File {
        const char* model;
        bool colour;
        uint32_t version;
        bool ljpegToo; // also with its sensor data coded as lossless JPEG
    };
    // The version's top byte is the major number, so these are versions 1 and 2. A file added here
    // needs 20 new rows in kExpected for each coding it is rendered in.
    const File files[] = {
        {"ZYNM11", true, 0x01000000, true},
        {"ZYNM16", true, 0x01000000, true},
        {"ZYNM11", false, 0x01000000, true},
        // Family 2: the second driver, then the first.
        {"ZYNM13", true, 0x02000000, false},
        {"ZYNM18", true, 0x02000000, false},
    };
    for (const File& file : files) {
        // The plain coding comes first. Where both are rendered the picture should not depend on
        // the coding: type 0 of ZYNM11, for example, has the same stored hash in both.
        for (bool ljpeg : {false, true}) {
            if (ljpeg && !file.ljpegToo) continue;
            ZyrSampleOptions o = Options(file.model);
            o.version = file.version;
            o.colour = file.colour;
            o.ljpegSensor = ljpeg;
            // Large enough for several strips and every demosaicing border.
            o.sensorWidth = 200;
            o.sensorHeight = 136;
            // Must match the table's model text exactly. The suffix keeps the colour and
            // monochrome files of ZYNM11 apart, which would otherwise share the same model, coding
            // and type.
            const std::string model = std::string(file.model) + (file.colour ? "" : " grey");
            // A failed open ends the whole test, so the remaining files are not rendered and the
            // final check for unused rows is not reached.
            ASSERT_EQ(Open(o), 0u) << model << (ljpeg ? " lossless JPEG" : " plain");
            // The file is opened once for all types, so settings carry over: each new type is set
            // while subsample 8 and 270 degrees from the previous one were the last requested.
            for (uint32_t type = VQ_TYPE_RAW; type <= VQ_TYPE_LAST; ++type) {
                if (type == 1) continue; // not a type
                // A fresh hash per type, so a mismatch points to one type of one file and does not
                // spread to the rows after it.
                Fnv64 hash;
                for (int16_t subsample : kSubsamples)
                    for (float rotation : kRotations) RenderInto(hash, type, subsample, rotation);
                // Room to spare: the longest row, a grey model with a two-digit type, takes 50
                // characters.
                char line[96];
                // Written in the form of a kExpected row, so that an intended change can be pasted
                // into the table. The width of 16 keeps leading zeros, as in 0x0079C5708616E20D.
                std::snprintf(line, sizeof line, "{\"%s\", %s, %u, 0x%016" PRIX64 "ull},", model.c_str(),
                              ljpeg ? "true" : "false", type, hash.value());
                // The model is compared as text, since one side is a std::string, and not by
                // pointer. Model, coding and type together pick out a single row.
                golden.Check([&](const Expected& e) { return e.model == model && e.ljpeg == ljpeg && e.type == type; },
                             hash.value(), line);
            }
        }
    }
    // Has to follow the loops. It catches rows whose file or type is no longer rendered, which the
    // lookups alone would pass over in silence.
    golden.ExpectEveryRowChecked();
}

// The sanitizer build runs one lane count; the plain build runs them all.
#ifdef LUMORA_ONE_LANE_COUNT
INSTANTIATE_TEST_SUITE_P(Lanes, RenderHashTest, ::testing::Values(unsigned(LUMORA_ONE_LANE_COUNT)));
#else
// One lane gives the purely serial order, and 2 and 8 split the work differently; all three must
// reproduce the same stored values.
INSTANTIATE_TEST_SUITE_P(Lanes, RenderHashTest, ::testing::Values(1u, 2u, 8u));
#endif

} // namespace
