// White balance, looks and exposure of raw images, set through the extension
// calls and checked where the engine reads them.
#include "RawImageFixture.h"

#include <cmath>

#include "RawModelDefaults.h"
#include "RendererParameterId.h"

using namespace rawimagetest;

namespace {

using D = ZyrSample::Ifds;

// The engine's parameter is an untyped pointer to three 16-bit values. They are copied out, so the
// result compares as a whole and does not follow later balance changes.
std::vector<uint16_t> EngineTriple(const lumora::SdkRenderer* r) {
    const uint16_t* t = static_cast<const uint16_t*>(r->Parameter(lumora::RP_WHITE_BALANCE));
    return {t[0], t[1], t[2]};
}

// A custom triple and the status that setting it must give.
struct CustomCase {
    uint16_t r, g, b;
    uint32_t status;
};

class CustomTriples : public RawImageTest, public ::testing::WithParamInterface<CustomCase> {};

TEST_P(CustomTriples, AreCheckedAndReachTheEngine) {
    const CustomCase& c = GetParam();
    ASSERT_EQ(Open(Options(), DistinctPresets), 0u);
    // Preset 2 is set first so that the state differs from the one at open; a refusal that fell
    // back to the defaults would then show.
    ASSERT_EQ(SetBalance(1, 2, 0, 0, 0, 0), 0u);
    // This has to be a copy: a reference would follow the state and the comparison after a refusal
    // would prove nothing.
    const VqWhiteBalanceMode before = image_->balanceState();

    // Kind 1 hands over a triple of the caller's own. The answer is read back before the status is
    // looked at, so reading must work after a refusal too.
    EXPECT_EQ(SetBalance(1, 0, 1, c.r, c.g, c.b), c.status);
    VqWhiteBalanceMode got{};
    ASSERT_EQ(VqGetExtension(&info_, VQ_EXT_WHITE_BALANCE, &got), 0u);
    if (c.status != 0) {
        EXPECT_EQ(std::memcmp(&image_->balanceState(), &before, sizeof before), 0) << "a refusal changes nothing";
        return;
    }
    const bool zero = c.r == 0 && c.g == 0 && c.b == 0;
    // The caller's (0, 0, 0) is kept as (1, 1, 1) and answered as (0, 0, 0).
    const std::vector<uint16_t> held = zero ? std::vector<uint16_t>{1, 1, 1} : std::vector<uint16_t>{c.r, c.g, c.b};
    EXPECT_EQ(EngineTriple(image_->renderer()), held);
    // A custom triple is marked linear; the preset tests expect 0 here.
    EXPECT_EQ(Param<int32_t>(lumora::RP_BALANCE_IS_LINEAR), 1);
    const int32_t* state = static_cast<const int32_t*>(image_->renderer()->Parameter(lumora::RP_BALANCE_STATE));
    EXPECT_EQ(state[0], 1);
    EXPECT_EQ(state[2], 1);
    EXPECT_EQ(got.mode, 1);
    EXPECT_EQ(got.kind, 1);
    EXPECT_EQ(got.r, c.r);
    EXPECT_EQ(got.g, c.g);
    EXPECT_EQ(got.b, c.b);
}

// 32767 is the highest value taken and 32768 the first refused. A zero is refused when another
// value is not zero, as in (0, 5, 0), but three zeros together are accepted.
INSTANTIATE_TEST_SUITE_P(Balance, CustomTriples,
                         ::testing::Values(CustomCase{0, 0, 0, 0}, CustomCase{32767, 1, 1, 0},
                                           CustomCase{200, 100, 300, 0}, CustomCase{0, 5, 0, VQ_ERR_BAD_CUSTOM_BALANCE},
                                           CustomCase{100, 0, 100, VQ_ERR_BAD_CUSTOM_BALANCE},
                                           CustomCase{32768, 1, 1, VQ_ERR_BAD_CUSTOM_BALANCE}));

// A balance request and what must follow from it. The preset asked for, the matrix, the triple and
// the balance matrix are kept apart because they can differ: with camera preset 2, asking for
// preset 4 uses number 2 for all three, while the state keeps 4.
struct PresetCase {
    const char* name;
    uint16_t cameraPreset;
    int32_t mode, preset, kind;
    uint32_t status;
    int32_t matrix;       // preset matrix expected as RP_COLOR_MATRIX (look 0)
    int32_t triple;       // balance triple expected in RP_WHITE_BALANCE
    int32_t balanceIndex; // balance matrix chosen
    int32_t statePreset;
};

class Presets : public RawImageTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(Presets, ChooseMatrixTripleAndBalanceMatrix) {
    const PresetCase& c = GetParam();
    ZyrSampleOptions o = Options();
    o.cameraPreset = c.cameraPreset;
    ASSERT_EQ(Open(o,
                   [](ZyrWriter& w, const D& d) {
                       DistinctPresets(w, d);
                       // The camera's own preset matrix is the same as preset 2's.
                       Replace(w, d.privateIfd, 2024, [&] { w.Rationals(d.privateIfd, 2024, PresetMatrix(2)); });
                   }),
              0u);
    EXPECT_EQ(SetBalance(c.mode, c.preset, c.kind, 0, 0, 0), c.status);
    // The expectations after the status are not read for a refused request, so those rows just
    // hold zeros.
    if (c.status != 0) return;
    const RationalValue* m = Matrix(lumora::RP_COLOR_MATRIX);
    // Tag 2024 was written with preset 2's numbers above, so matrix 4 is compared with those. The
    // default look 0 adds no matrix of its own, and the numerators arrive as stored.
    const auto want = PresetMatrix(uint32_t(c.matrix == 4 ? 2 : c.matrix));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(uint32_t(m[i].numerator), want[size_t(i)].first) << i;
    EXPECT_EQ(Matrix(lumora::RP_COLOR_MATRIX_2)[0].numerator, 1024) << "preset 0's matrix";
    const std::vector<uint16_t> triple = {TripleValue(uint32_t(c.triple), 0), TripleValue(uint32_t(c.triple), 1),
                                          TripleValue(uint32_t(c.triple), 2)};
    EXPECT_EQ(EngineTriple(image_->renderer()), triple);
    EXPECT_EQ(Param<int32_t>(lumora::RP_BALANCE_IS_LINEAR), 0);
    // The balance matrix is found by comparing preset matrices. The camera's own preset 4 equals
    // preset 2's, so the index is 2 although the triple is still number 4's.
    EXPECT_EQ(image_->balanceIndex(), c.balanceIndex);
    // The sample writes balance matrix k with the diagonal 1024 + 16 * (10 + k).
    EXPECT_EQ(image_->currentBalanceMatrix()[0].numerator, 1024 + 16 * (10 + c.balanceIndex));
    // The state keeps the preset the caller asked for, even where it stands for another: 4 stays 4
    // when the camera chose 2.
    EXPECT_EQ(image_->balanceState().preset, c.statePreset);
    // Extension 30 answers the preset whose matrix is in use.
    EXPECT_EQ(BalancePreset(), c.matrix);
}

// At open the default balance takes the camera's own preset (tag 1020), and
// extension 30 answers it from the start.
TEST_F(RawImageTest, BalancePresetExtensionAnswersTheCameraPresetAtOpen) {
    for (uint16_t camera : {uint16_t(1), uint16_t(3), uint16_t(0)}) {
        ZyrSampleOptions o = Options();
        o.cameraPreset = camera;
        ASSERT_EQ(Open(o, DistinctPresets), 0u) << camera;
        EXPECT_EQ(BalancePreset(), int32_t(camera));
        // Preset 2 is none of the camera presets tried, so the next answer can only come from this
        // call.
        ASSERT_EQ(SetBalance(1, 2, 0, 0, 0, 0), 0u);
        EXPECT_EQ(BalancePreset(), 2) << camera;
    }
}

// The row with mode 2 and kind 2 expects the same results as Flash, which names mode 1 and kind 0
// outright. Preset 4 follows the camera's choice: with 2 it takes preset 2's matrix and triple,
// with 4 it takes those of the camera's own tags.
INSTANTIATE_TEST_SUITE_P(
    Balance, Presets,
    ::testing::Values(PresetCase{"Daylight", 0, 1, 0, 0, 0, 0, 0, 0, 0},
                      PresetCase{"Tungsten", 0, 1, 1, 0, 0, 1, 1, 1, 1},
                      PresetCase{"Fluorescent", 0, 1, 2, 0, 0, 2, 2, 2, 2},
                      PresetCase{"Flash", 0, 1, 3, 0, 0, 3, 3, 3, 3},
                      PresetCase{"KeepModeAndKind", 0, 2, 3, 2, 0, 3, 3, 3, 3},
                      PresetCase{"CameraChoseTwo", 2, 1, 4, 0, 0, 2, 2, 2, 4},
                      // Camera preset 4: its matrix (tag 2024) equals preset 2's.
                      PresetCase{"CameraChoseItsOwn", 4, 1, 4, 0, 0, 4, 4, 2, 4},
                      PresetCase{"MeasuredWithoutMatrix", 0, 1, 5, 0, VQ_ERR_MATRIX_NOT_AVAILABLE, 0, 0, 0, 0},
                      PresetCase{"PresetSix", 0, 1, 6, 0, VQ_ERR_BAD_BALANCE_KIND, 0, 0, 0, 0},
                      PresetCase{"PresetNegative", 0, 1, -1, 0, VQ_ERR_BAD_BALANCE_KIND, 0, 0, 0, 0},
                      PresetCase{"ModeThree", 0, 3, 0, 0, VQ_ERR_BAD_BALANCE_MODE, 0, 0, 0, 0},
                      PresetCase{"KindThree", 0, 1, 0, 3, VQ_ERR_BAD_BALANCE_MODE, 0, 0, 0, 0},
                      PresetCase{"BalanceOffOnColour", 0, 0, 0, 0, VQ_ERR_BAD_BALANCE_MODE, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<PresetCase>& i) { return std::string(i.param.name); });

TEST_F(RawImageTest, MeasuredBalanceNeedsItsMatrixAndACustomTriple) {
    ASSERT_EQ(Open(Options(),
                   [](ZyrWriter& w, const D& d) {
                       DistinctPresets(w, d);
                       // Preset 3's matrix is used so that the balance matrix found for the
                       // measured balance can be told from the default 0.
                       Replace(w, d.privateIfd, 2025, [&] { w.Rationals(d.privateIfd, 2025, PresetMatrix(3)); });
                       w.Longs(d.privateIfd, 3122, {5});
                       w.Longs(d.privateIfd, 3125, {1});
                   }),
              0u);
    // The file's presets give no triple for the measured balance.
    EXPECT_EQ(SetBalance(1, 5, 0, 0, 0, 0), VQ_ERR_BAD_STAGE_MODE);
    // The same preset is accepted once the caller brings the triple; the matrix still comes from
    // the file.
    ASSERT_EQ(SetBalance(1, 5, 1, 300, 200, 100), 0u);
    EXPECT_EQ(image_->balanceState().preset, 5);
    EXPECT_EQ(image_->balanceIndex(), 3) << "tag 2025 matches preset 3's matrix";
    EXPECT_EQ(Matrix(lumora::RP_COLOR_MATRIX)[0].numerator, int32_t(PresetMatrix(3)[0].first));
    EXPECT_EQ(EngineTriple(image_->renderer()), (std::vector<uint16_t>{300, 200, 100}));
}

// The measured balance also needs a measurement count above zero; the count
// is signed, so a negative one counts as none.
TEST_F(RawImageTest, MeasuredBalanceNeedsAPositiveMeasurementCount) {
    // The last two values are -5 and the lowest 32-bit number when read as signed. Read as
    // unsigned they would be large counts and wrongly allow the balance.
    for (const uint32_t count : {1u, 0u, 0xFFFFFFFBu, 0x80000000u}) {
        ASSERT_EQ(Open(Options(),
                       [count](ZyrWriter& w, const D& d) {
                           // The matrix is there in all four files, so only the count decides the
                           // outcome.
                           Replace(w, d.privateIfd, 2025, [&] { w.Rationals(d.privateIfd, 2025, PresetMatrix(0)); });
                           w.Longs(d.privateIfd, 3122, {count});
                           w.Longs(d.privateIfd, 3125, {1});
                       }),
                  0u);
        const uint32_t want = int32_t(count) > 0 ? 0u : uint32_t(VQ_ERR_MATRIX_NOT_AVAILABLE);
        EXPECT_EQ(SetBalance(1, 5, 1, 300, 200, 100), want) << std::hex << count;
    }
}

TEST_F(RawImageTest, MonochromeFilesAcceptEveryStateAndAnswerItOff) {
    ASSERT_EQ(Open(Options("ZYNM20")), 0u);
    // A colour file refuses both of these requests, the first for its lone non-zero value and the
    // second for mode 0.
    EXPECT_EQ(SetBalance(1, 0, 1, 0, 5, 0), 0u);
    EXPECT_EQ(SetBalance(0, 3, 0, 0, 0, 0), 0u);
    VqWhiteBalanceMode got{};
    ASSERT_EQ(VqGetExtension(&info_, VQ_EXT_WHITE_BALANCE, &got), 0u);
    EXPECT_EQ(got.mode, 0);
    EXPECT_EQ(got.kind, 0);
}

TEST_F(RawImageTest, LooksSwitchToneCurveAndMatrix) {
    ASSERT_EQ(Open(Options()), 0u);
    // The look number travels in the pointer argument itself; it is not the address of a number.
    ASSERT_EQ(VqSetExtension(&info_, VQ_EXT_LOOK_SET, reinterpret_cast<void*>(uintptr_t(1)), 0, 0, 0, 0), 0u);
    EXPECT_EQ(Param<int32_t>(lumora::RP_LOOK), 1);
    // The addresses are compared, not the contents: the engine must read the image's own curve for
    // the look, without a copy between them.
    EXPECT_EQ(Table<uint16_t>(lumora::RP_TONE_CURVE), image_->toneCurve(1).data());
    EXPECT_EQ(Param<int32_t>(lumora::RP_TONE_CURVE_SIZE), 4096);
    // Preset 0 is the identity; tag 2340 has 1.1 on the diagonal and -0.1 at
    // the far corners, over 100.
    const RationalValue* m = Matrix(lumora::RP_COLOR_MATRIX);
    EXPECT_EQ(m[0].numerator, 110);
    EXPECT_EQ(m[0].denominator, 100);
    EXPECT_EQ(m[2].numerator, -10);
    EXPECT_EQ(m[4].numerator, 100);
    int32_t look = -1;
    ASSERT_EQ(VqGetExtension(&info_, VQ_EXT_LOOK_SET, &look), 0u);
    EXPECT_EQ(look, 1);

    // The sample has no look 2. The refusal must leave look 1 in force, which the next reading
    // checks.
    EXPECT_EQ(VqSetExtension(&info_, VQ_EXT_LOOK_SET, reinterpret_cast<void*>(uintptr_t(2)), 0, 0, 0, 0),
              VQ_ERR_NAME_NOT_FOUND);
    ASSERT_EQ(VqGetExtension(&info_, VQ_EXT_LOOK_SET, &look), 0u);
    EXPECT_EQ(look, 1);

    // A null pointer is look number 0 here, not a missing argument.
    ASSERT_EQ(VqSetExtension(&info_, VQ_EXT_LOOK_SET, nullptr, 0, 0, 0, 0), 0u);
    EXPECT_EQ(Param<int32_t>(lumora::RP_LOOK), 0);
    EXPECT_EQ(Table<uint16_t>(lumora::RP_TONE_CURVE), image_->toneCurve(0).data());
    // Back at look 0 the preset's matrix is handed on as stored, with numerator 1, and no longer
    // as hundredths.
    EXPECT_EQ(Matrix(lumora::RP_COLOR_MATRIX)[0].numerator, 1);
}

TEST_F(RawImageTest, LookWithoutAValidMatrixUsesTheIdentity) {
    // Only the matrix goes; the look keeps its curve and can still be chosen.
    ASSERT_EQ(Open(Options(), [](ZyrWriter& w, const D& d) { w.Remove(d.privateIfd, 2340); }), 0u);
    ASSERT_EQ(VqSetExtension(&info_, VQ_EXT_LOOK_SET, reinterpret_cast<void*>(uintptr_t(1)), 0, 0, 0, 0), 0u);
    const RationalValue* m = Matrix(lumora::RP_COLOR_MATRIX);
    for (int i = 0; i < 9; ++i) {
        // The places 0, 4 and 8 are the diagonal. The identity comes as 100 / 100, in the same
        // hundredths as a look with a matrix.
        EXPECT_EQ(m[i].numerator, i % 4 == 0 ? 100 : 0) << i;
        EXPECT_EQ(m[i].denominator, 100) << i;
    }
}

// The two fractions written to the file, and the status and gain they must lead to. A refused case
// expects a gain of 0.
struct GainCase {
    const char* name;
    std::pair<uint32_t, uint32_t> stored; // tag 2200
    std::pair<uint32_t, uint32_t> scale;  // tag 2306
    uint32_t status;
    double gain;
};

class LinearGain : public RawImageTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(LinearGain, ForTheCameraRgbTypes) {
    const GainCase& c = GetParam();
    ASSERT_EQ(Open(Options(),
                   [&](ZyrWriter& w, const D& d) {
                       Replace(w, d.privateIfd, 2200, [&] { w.Rationals(d.privateIfd, 2200, {c.stored}); });
                       Replace(w, d.privateIfd, 2306, [&] { w.Rationals(d.privateIfd, 2306, {c.scale}); });
                   }),
              0u);
    ASSERT_EQ(SetBalance(1, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(Param<float>(lumora::RP_LINEAR_GAIN), 0.0f) << "not computed for the other types";
    // This call computes the gain and hands it to the engine, which held 0 until now. On a refusal
    // it must still hold 0.
    EXPECT_EQ(image_->PrepareSpecialType(VQ_TYPE_CAMERA_RGB8), c.status);
    EXPECT_NEAR(Param<float>(lumora::RP_LINEAR_GAIN), c.gain, 1e-4);
    // Starts at -1 so that the 0 expected of a refusal has to be written by the call.
    double direct = -1;
    EXPECT_EQ(image_->ComputeLinearGain(&direct, 0), c.status);
    // The direct result is a double and gets a closer tolerance than the engine's float above.
    EXPECT_NEAR(direct, c.gain, 1e-6);
}

// 12 / 10 is taken as the gain itself, while 4 / 10 is an encoded value: times the scale of 100 it
// is 40, the exponent's numerator. A scale of 50 is refused for the encoded value, 4 / 10 is
// refused as a scale even beside a plain gain, and 25 / 10 is above the highest gain.
INSTANTIATE_TEST_SUITE_P(Balance, LinearGain,
                         ::testing::Values(GainCase{"StoredGain", {12, 10}, {100, 1}, 0, 1.2},
                                           // 0.4 with a scale of 100: 4095^(40/4095).
                                           GainCase{"EncodedGain", {4, 10}, {100, 1}, 0, 1.08463729},
                                           GainCase{"Zero", {0, 1}, {100, 1}, VQ_ERR_LINEAR_GAIN_ZERO, 0},
                                           GainCase{"ScaleBelowHalf", {12, 10}, {4, 10}, VQ_ERR_LINEAR_GAIN_SCALE, 0},
                                           GainCase{
                                               "EncodedWithSmallScale", {4, 10}, {50, 1}, VQ_ERR_LINEAR_GAIN_SCALE, 0},
                                           GainCase{"TooHigh", {25, 10}, {100, 1}, VQ_ERR_LINEAR_GAIN_HIGH, 0}),
                         [](const ::testing::TestParamInfo<GainCase>& i) { return std::string(i.param.name); });

// Row offsets: a ramp from -3 to 3 over the 48 rows. Column offsets over 200
// columns: 1 for the first 100, 3 after.
struct OffsetCase {
    // The exposure in stops, and chosen places of both tables with the entries expected there.
    const char* name;
    float stops;
    std::vector<std::pair<uint32_t, int16_t>> rows;    // index, entry
    std::vector<std::pair<uint32_t, int16_t>> columns; // index, entry
};

class OffsetTables : public RawImageTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(OffsetTables, FollowTheExposure) {
    const OffsetCase& c = GetParam();
    ASSERT_EQ(Open(Options(),
                   [](ZyrWriter& w, const D& d) {
                       std::vector<uint16_t> rows(48, 0);
                       // The writer takes unsigned values, so -3 goes in as 65533. Field type 8 is
                       // TIFF's signed short, which makes it -3 again for the reader.
                       rows.front() = uint16_t(-3);
                       // Only the two ends are set. The table expected is a straight line between
                       // them, so the zeros in the middle do not show in it.
                       rows.back() = 3;
                       w.Shorts(d.privateIfd, 1040, rows, 8);
                       std::vector<uint16_t> columns(200);
                       for (uint32_t i = 0; i < 200; ++i) columns[i] = i < 100 ? 1 : 3;
                       w.Shorts(d.privateIfd, 1039, columns, 8);
                   }),
              0u);
    // The tables must be made anew for the exposure, as the gain is part of each entry: one stop
    // up doubles the factor 8 to 16, one stop down halves it to 4.
    ASSERT_EQ(SetExposure(c.stops), 0u);
    EXPECT_EQ(Param<int32_t>(lumora::RP_OFFSET_TABLE_SIZE), 48);
    const int16_t* rows = Table<int16_t>(lumora::RP_ROW_OFFSETS);
    const int16_t* columns = Table<int16_t>(lumora::RP_COLUMN_OFFSETS);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(columns, nullptr);
    for (const auto& [i, v] : c.rows) EXPECT_EQ(rows[i], v) << "row " << i;
    for (const auto& [i, v] : c.columns) EXPECT_EQ(columns[i], v) << "column " << i;
}

// The row step is 6 / 48, not 6 / 47, so the last row gets 8 * 2.875 = 23 and not 24. At column 64
// the mean is (100 + 3 * 28) / 128 = 1.4375, which gives 11.5 and so 12. One stop up gives 16 *
// 1.4375 = 23, not twice 12, so rounding comes after the gain. Columns 63 and 136, nearer the
// edges, are expected at the plain 8 * 1 and 8 * 3.
INSTANTIATE_TEST_SUITE_P(
    Exposure, OffsetTables,
    ::testing::Values(
        // 8 x (-3 + i / 8); the 128-column window at 64 holds 100 ones and 28
        // threes (11.5 rounds away from zero), at 100 half of each, at 135 29 ones.
        OffsetCase{"NoExposure",
                   0.0f,
                   {{0, -24}, {4, -20}, {47, 23}},
                   {{0, 8}, {63, 8}, {64, 12}, {100, 16}, {135, 20}, {136, 24}, {199, 24}}},
        OffsetCase{"OneStopUp", 1.0f, {{0, -48}, {1, -46}, {47, 46}}, {{0, 16}, {64, 23}, {100, 32}, {199, 48}}},
        // Halves round away from zero on both sides of it.
        OffsetCase{"OneStopDown", -1.0f, {{0, -12}, {1, -12}, {3, -11}, {47, 12}}, {{0, 4}, {64, 6}, {199, 12}}}),
    [](const ::testing::TestParamInfo<OffsetCase>& i) { return std::string(i.param.name); });

TEST_F(RawImageTest, WithoutOffsetTagsTheTablesAreZeroAndOff) {
    ASSERT_EQ(Open(Options()), 0u);
    // The size of 0 switches the offsets off, yet both tables must exist and hold zeros up to
    // their last places.
    EXPECT_EQ(Param<int32_t>(lumora::RP_OFFSET_TABLE_SIZE), 0);
    const int16_t* rows = Table<int16_t>(lumora::RP_ROW_OFFSETS);
    const int16_t* columns = Table<int16_t>(lumora::RP_COLUMN_OFFSETS);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(rows[47], 0);
    EXPECT_EQ(columns[63], 0) << "one entry per sensor column";
}

TEST_F(RawImageTest, ExposureScalesLinearisationAndThumbnailTables) {
    ASSERT_EQ(Open(Options()), 0u);
    const uint16_t* curve = lumora::vq::RawModelDefaults::LinearisationCurve();
    // This address is kept to tell the file's table from a scaled one further down.
    const uint16_t* fileThumb = Table<uint16_t>(lumora::RP_THUMB_TABLE);
    ASSERT_NE(fileThumb, nullptr);
    const std::vector<uint16_t> file = ZyrSample::ThumbTable();
    EXPECT_EQ(fileThumb[100], file[100]) << "the file's own table, unscaled";
    EXPECT_EQ(Param<int32_t>(lumora::RP_THUMB_TABLE_SIZE), int32_t(file.size()));
    EXPECT_EQ(Table<uint16_t>(lumora::RP_UNPACK_TABLE)[100], curve[100]);
    EXPECT_EQ(Table<uint16_t>(lumora::RP_UNPACK_TABLE)[215], 215);

    ASSERT_EQ(SetExposure(1.0f), 0u);
    // The gain is two to the power of the stops.
    EXPECT_DOUBLE_EQ(image_->gain(), 2.0);
    const uint16_t* unpack = Table<uint16_t>(lumora::RP_UNPACK_TABLE);
    EXPECT_EQ(unpack[100], 200);
    EXPECT_EQ(unpack[4095], 4095) << "limited to the file table's last entry";
    EXPECT_EQ(Param<uint16_t>(lumora::RP_LINEAR_MAX), 4095);
    const uint16_t* thumb = Table<uint16_t>(lumora::RP_THUMB_TABLE);
    // Scaling must go into another table. Doubling the file's own in place would lose its values
    // and build the next exposure on the last one.
    EXPECT_NE(thumb, fileThumb);
    EXPECT_EQ(thumb[50], file[50] * 2);
    EXPECT_EQ(thumb[200], 4095) << "limited to the file table's last entry";
    VqExposureRecord record{};
    ASSERT_EQ(VqGetExtension(&info_, VQ_EXT_EXPOSURE, &record), 0u);
    EXPECT_EQ(record.stops, 1.0f);
    EXPECT_EQ(record.available, 1);

    // 2.5 stops is beyond the range, and the exposure of 1 set before must stay.
    EXPECT_EQ(SetExposure(2.5f), VQ_ERR_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(image_->exposure(), 1.0);

    ASSERT_EQ(SetExposure(0.0f), 0u);
    // With a gain of 1 the engine is handed the file's table again, not a copy scaled by 1.
    EXPECT_EQ(Table<uint16_t>(lumora::RP_THUMB_TABLE), fileThumb);
}

TEST_F(RawImageTest, BaseSensitivityByModelAndPresetClass) {
    // Tags 2320 + k hold (100, 50 (k + 1)); the ISO is 100.
    struct Row {
        // The camera model, the preset set after opening, and the gain these two must give at the
        // default exposure.
        const char* model;
        int32_t preset;
        double gain;
    };
    // The gain is the ISO over the preset's base sensitivity: preset 0 of ZYNM14 gives 100 / 50 =
    // 2, preset 3 gives 100 / 200 = 0.5, and preset 2 of ZYNM17 gives 100 / 150. ZYNM11 expects 1
    // where the tag's 50 would give 2, so it does not go by that tag.
    for (const Row& r : {Row{"ZYNM11", 0, 1.0}, Row{"ZYNM14", 0, 2.0}, Row{"ZYNM14", 1, 1.0},
                         Row{"ZYNM17", 2, 100.0 / 150.0}, Row{"ZYNM14", 3, 0.5}}) {
        ASSERT_EQ(Open(Options(r.model)), 0u) << r.model;
        ASSERT_EQ(SetBalance(1, r.preset, 0, 0, 0, 0), 0u);
        EXPECT_DOUBLE_EQ(image_->gain(), r.gain) << r.model << " preset " << r.preset;
    }
}

TEST_F(RawImageTest, MissingExposureIndexTakesTheBaseSensitivity) {
    // Without tag 37397 the file names no sensitivity of its own; the base value stands in for it
    // and the ratio is 1.
    ASSERT_EQ(Open(Options(), [](ZyrWriter& w, const D& d) { w.Remove(d.main, 37397); }), 0u);
    EXPECT_DOUBLE_EQ(image_->gain(), 1.0);
    // A gain of 1 leaves the linearisation curve as it is.
    EXPECT_EQ(Table<uint16_t>(lumora::RP_UNPACK_TABLE)[1000], lumora::vq::RawModelDefaults::LinearisationCurve()[1000]);
}

} // namespace
