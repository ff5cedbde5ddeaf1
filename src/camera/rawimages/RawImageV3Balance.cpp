// Version-3 raw files: white balance, the camera's measured balance, looks and
// the white-balance-file status.
#include "RawImageV3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FixedMatrix.h"
#include "SdkRenderer.h"
#include "VqOutputTypes.h"

namespace lumora::vq {

namespace {

constexpr int32_t kMeasuredPreset = 5;
constexpr int32_t kCameraPreset = 4;
// The measured balance's exposure: tenths of a stop per 301 units, within ±2.
constexpr double kUnitsPerStop = 301.0;
constexpr double kMaxMeasuredExposure = 2.0;

} // namespace

// Any value outside 0 to 5 falls back to preset 0 instead of the nearest limit, so 6 gives 0, not
// 5. Preset 5 passes here even when the file cannot supply it; ValidateBalanceMode tests that
// separately.
void RawImageV3::ClampCameraPreset(int32_t* value) {
    if (*value < 0 || *value > kMeasuredPreset) *value = 0;
}

// Decides once per file whether preset 5 can be used. The flag is only ever cleared here, so a
// file that arrives without it stays without it. The later tests in ValidateBalanceMode and
// ApplyMeasuredBalance look at the flag alone and rely on the checks made here.
void RawImageV3::CurveBlockHook(const CurveBlock& block, const uint32_t* triple) {
    uint32_t words[6];
    std::memcpy(words, triple, sizeof words);
    // The null outputs make the conversion a pure test of the triple. The reference must be
    // positive as a signed number and the measured value nonzero, since ApplyMeasuredBalance takes
    // their difference as the exposure.
    const bool unusable = !FixedMatrix::AllDenominatorsSet(presetMatrices_[kMeasuredPreset]) ||
                          RationalTripleToShorts(words, nullptr, nullptr, nullptr) != 0 ||
                          int32_t(block.longs[0]) <= 0 || block.shorts[1] == 0 || info_.isColour == 0;
    if (unusable) curveBlock_.curveFlag = 0;
    if (curveBlock_.curveFlag != 0)
        info_.flags |= kMeasuredBalanceFlag;
    else
        info_.flags &= ~kMeasuredBalanceFlag;
}

// Mono images accept any combination, because a balance has no effect on their colour. For the
// others the mode is checked first, then the preset, then the custom values.
VqStatus RawImageV3::ValidateBalanceMode(int32_t mode, int32_t preset, int32_t kind, uint32_t rg, uint16_t b) {
    if (info_.isColour == 0) return 0;
    if ((mode != 1 && mode != 2) || kind < 0 || kind > 2) return VQ_ERR_BAD_BALANCE_MODE;
    if (mode == 1) {
        // The unsigned comparison refuses negative presets too: -1 becomes 4294967295, which is
        // above 5.
        if (uint32_t(preset) > uint32_t(kMeasuredPreset)) return VQ_ERR_BAD_BALANCE_KIND;
        // Preset 4 stands for whatever the camera recorded, so it needs the measured data as well
        // when cameraPreset_ is 5.
        const bool measured =
            preset == kMeasuredPreset || (preset == kCameraPreset && cameraPreset_ == uint32_t(kMeasuredPreset));
        if (measured && curveBlock_.curveFlag == 0) return VQ_ERR_MATRIX_NOT_AVAILABLE;
    }
    return kind == 1 ? CheckCustomBalance(rg, b) : 0;
}

// The index is checked before it reaches balanceTriples_, which is read at 0 to 5. The last
// parameter is ignored, so callers may pass null for it.
VqStatus RawImageV3::ComputeBalance(int32_t index, uint16_t* r, uint16_t* g, uint16_t* b, int32_t*) {
    if (index < 0 || index > kMeasuredPreset) return VQ_ERR_BAD_BALANCE_KIND;
    return RationalTripleToShorts(balanceTriples_[index], r, g, b);
}

// Resolves the request against the current state, validates it, then sets preset, look, balance
// values and exposure in that order. Mode 2 and kind 2 mean "keep what is set". rg packs red in
// the low and green in the high 16 bits, so 0x00050003 is red 3, green 5.
VqStatus RawImageV3::ApplyBalanceMode(int32_t mode, int32_t preset, int32_t kind, uint32_t rg, uint16_t b,
                                      int32_t apply, uint32_t outputType) {
    presetIndex_ = 0;
    VqWhiteBalanceMode given{mode, preset, kind, uint16_t(rg & 0xFFFFu), uint16_t(rg >> 16), b, 0};
    if (info_.isColour == 0) {
        if (apply) return 0;
        given = {1, 0, 0, given.r, given.g, given.b, 0};
    } else {
        if (given.mode == 2) {
            given.mode = state_.mode != 0 ? 1 : 0;
            given.preset = state_.preset;
        }
        if (given.kind == 2) {
            given.kind = state_.kind != 0 ? 1 : 0;
            given.r = state_.r;
            given.g = state_.g;
            given.b = state_.b;
        }
        if (VqStatus status = ValidateBalanceMode(given.mode, given.preset, given.kind,
                                                  uint32_t(given.r) | uint32_t(given.g) << 16, given.b)) {
            // A camera preset naming a measured balance the file cannot give
            // must not keep the file from opening: the open takes preset 0.
            const bool opening = ifd_ != nullptr;
            if (!opening || status != VQ_ERR_MATRIX_NOT_AVAILABLE) return status;
            given.preset = 0;
        }
        if (apply) BalanceZeroToOne(&given);
    }

    // Steps that may fail: the first failure is answered once the pending
    // exposure is settled.
    VqStatus failed = 0;
    // The argument is evaluated before this runs, so a call wrapped in step still happens after a
    // failure. That is why each later group is guarded by !failed.
    auto step = [&failed](VqStatus status) {
        if (!failed) failed = status;
        return failed == 0;
    };
    if (given.mode == 1) {
        if (step(SetWhiteBalancePreset(given.preset))) {
            state_.mode = 1;
            state_.preset = given.preset;
            step(SetParameter<float>(lumora::RP_LINEAR_GAIN, 0.0f));
        }
        // Only these output types get a computed gain; the zero set just above remains for the
        // others.
        if (!failed && outputType >= VQ_TYPE_CAMERA_RGB8 && outputType <= VQ_TYPE_MONO16) {
            double linearGain = 0;
            if (step(ComputeLinearGain(&linearGain, balanceIndex_)))
                step(SetParameter<float>(lumora::RP_LINEAR_GAIN, float(linearGain * kCameraRgbHeadroom)));
        }
    } else if (given.mode == 0) {
        state_.mode = 0;
    }
    // Must come before the measured balance: both write the colour matrix, and for preset 5 the
    // measured one has to be the last.
    if (!failed) step(SelectLook(lookIndex_));
    if (!failed) {
        if (given.kind == 1) {
            state_.kind = 1;
            state_.r = given.r;
            state_.g = given.g;
            state_.b = given.b;
        } else {
            state_.kind = 0;
            // Without a custom balance the state still carries real values, taken from the triple
            // of the current balance index, so the parameters below are filled either way.
            step(ComputeBalance(balanceIndexCopy_, &state_.r, &state_.g, &state_.b, nullptr));
        }
    }
    if (!failed && step(SetParameterBytes(lumora::RP_BALANCE_STATE, &state_, sizeof state_))) {
        const uint16_t triple[3] = {state_.r, state_.g, state_.b};
        step(SetParameterBytes(lumora::RP_WHITE_BALANCE, triple, sizeof triple));
    }
    if (!failed && state_.mode == 1 && given.preset == kMeasuredPreset) step(ApplyMeasuredBalance(given.preset));
    if (!failed) {
        // Settled after the measured balance, so a restored exposure that passes the clamp
        // replaces the one derived from the file.
        double pending = pendingExposure_;
        if (ClampExposure(&pending)) step(SetExposure(float(pending)));
    }
    // Cleared on failure as well, otherwise a later call would apply an outdated exposure.
    pendingExposure_ = kNoPendingExposure;
    if (failed) return failed;

    if (VqStatus status = ApplyExposure()) return status;

    if (info_.modelId == kCameraRgbModel && GetColourMode() == 1 && presetIndex_ >= 0 && presetIndex_ <= 5) {
        // The headroom goes into the numerators and the denominators stay. The factor is a float
        // slightly below 1.17, so a numerator of 1000 truncates to 1169.
        for (int i = 0; i < 9; ++i) {
            const RationalValue& p = presetMatrices_[presetIndex_][i];
            // A numerator from the file may not survive the headroom in 32 bits:
            // it is held at the edge rather than converted out of range.
            const double scaled =
                std::clamp(std::trunc(p.numerator * double(kCameraRgbHeadroom)), -2147483648.0, 2147483647.0);
            currentBalance_[i] = {int32_t(scaled), p.denominator};
        }
    }
    FillWhiteBalanceFileStatus();
    return 0;
}

// A custom balance may always be written for a colour image. A preset may be written only when it
// is 4 and the camera's own preset is 4 too. WriteWhiteBalanceFile runs this again and returns the
// status before creating a file.
void RawImageV3::FillWhiteBalanceFileStatus() {
    VqStatus status = 0;
    if (info_.isColour == 0) {
        status = VQ_ERR_WB_FILE_MONO;
    } else if (state_.kind == 0 && !(cameraPreset_ == uint32_t(kCameraPreset) && state_.preset == kCameraPreset)) {
        status = cameraPreset_ == uint32_t(kCameraPreset) ? VQ_ERR_WB_FILE_REFUSED_MODE4 : VQ_ERR_WB_FILE_REFUSED;
    }
    info_.whiteBalanceFileStatus = int32_t(status);
}

// Replaces the colour matrix with that of preset 5 and sets the exposure from the file's two
// values. ApplyBalanceMode calls ApplyExposure afterwards.
VqStatus RawImageV3::ApplyMeasuredBalance(int32_t preset) {
    if (curveBlock_.curveFlag == 0) return VQ_ERR_MATRIX_NOT_AVAILABLE;
    state_.preset = preset;
    if (VqStatus status = SetParameterBytes(lumora::RP_COLOR_MATRIX, presetMatrices_[kMeasuredPreset],
                                            sizeof presetMatrices_[kMeasuredPreset]))
        return status;
    state_.mode = 1;
    const double measured = double(curveBlock_.shorts[1]);          // tag 3110, unsigned
    const double reference = double(int32_t(curveBlock_.longs[0])); // tag 3122, signed
    // With 700 measured and 300 as reference, 400 / 301 is 1.329, which rounds to 1.3; swapped,
    // the result is -1.3. A difference of 602 reaches the limit of 2.
    double e = (measured - reference) / kUnitsPerStop;
    // To tenths, halves away from zero.
    e = e > 0 ? std::floor((e + 0.05) * 10) * 0.1 : std::ceil((e - 0.05) * 10) * 0.1;
    if (e <= -kMaxMeasuredExposure) e = -kMaxMeasuredExposure;
    if (e >= kMaxMeasuredExposure) e = kMaxMeasuredExposure;
    return SetExposure(float(e));
}

// Looks up everything before the first parameter is set, so an unknown look changes nothing.
// lookIndex_ follows only once the matrix is in place too.
VqStatus RawImageV3::SelectLook(int32_t look) {
    const bool colour = info_.isColour != 0;
    uint32_t count = 0;
    const uint16_t* curve = nullptr;
    // IsComplete and GetCurve both answer nonzero for failure. The test for an empty curve also
    // keeps curve[count - 1] below within the table.
    if (looks_.IsComplete(look, colour) || looks_.GetCurve(look, count, curve) || count == 0 || !curve)
        return VQ_ERR_NAME_NOT_FOUND;
    VqStatus status = SetParameter<int32_t>(lumora::RP_LOOK, look);
    if (!status) status = SetParameter<uint16_t*>(lumora::RP_TONE_CURVE, const_cast<uint16_t*>(curve));
    if (!status) status = SetParameter<int32_t>(lumora::RP_TONE_CURVE_SIZE, int32_t(count));
    if (!status) status = SetParameter<uint16_t>(lumora::RP_MAX_VALUE, curve[count - 1]);
    if (status) return status;
    status = SetLookMatrixV3(look, presetIndex_);
    if (status == 0) lookIndex_ = look;
    return status;
}

// Sets the preset's matrix, combined with the look's where that has an effect. A mono look without
// a matrix succeeds and leaves the matrix and presetIndex_ as they were.
VqStatus RawImageV3::SetLookMatrixV3(int32_t look, int32_t p) {
    if (p < 0 || p >= 6) return VQ_ERR_BAD_BALANCE_KIND;
    const bool colour = info_.isColour != 0;
    LookTable::Matrix words{};
    if (looks_.GetMatrix(look, words)) return colour ? VQ_ERR_NAME_NOT_FOUND : 0;
    RationalValue l[9];
    // The words are numerator and denominator in turn, so element 4 comes from words 8 and 9.
    for (int i = 0; i < 9; ++i) l[i] = {int32_t(words[2 * size_t(i)]), int32_t(words[2 * size_t(i) + 1])};
    VqStatus status = 0;
    // A look matrix with a zero denominator or equal to the identity adds nothing usable, so the
    // preset's rationals are passed on unchanged, without a trip through fixed point.
    if (!FixedMatrix::AllDenominatorsSet(l) || FixedMatrix::IsIdentityRationals(l)) {
        status = SetParameterBytes(lumora::RP_COLOR_MATRIX, presetMatrices_[p], sizeof presetMatrices_[p]);
    } else {
        FixedMatrix matrix;
        matrix.SetFromRationals(presetMatrices_[p]);
        RationalValue combined[9];
        status = matrix.IsValid() ? matrix.CombineWithRowTables(l, combined, false) : VqStatus(VQ_ERR_BAD_NUMBER);
        if (!status) status = SetParameterBytes(lumora::RP_COLOR_MATRIX, combined, sizeof combined);
    }
    if (status) return status;
    // Recorded only after the parameter was accepted; ApplyBalanceMode picks the matrix for
    // currentBalance_ by it.
    presetIndex_ = p;
    return 0;
}

} // namespace lumora::vq
