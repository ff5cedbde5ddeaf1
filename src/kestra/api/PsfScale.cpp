// Preparing a resampling filter for an affine mapping, and resampling a
// picture (or a strip of one) with it.
#include "FpAffine.h"
#include "FpScaleStrip.h"
#include "Kestra.h"
#include "PsfFilterRecord.h"
#include "PsfProgressRun.h"
#include "PsfScale.h"
#include "PsfStatus.h"

#include <cmath>

using namespace kestra;

namespace {

// Both ends count as inside. A NaN compares false, so PSFAffineSetup treats an axis with a NaN
// term as one to resample.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Phases are picked by the top bits of a position's fraction, and the
// half-phase rounding is a 15-bit shift: a phase count must be a power of
// two no larger than 2^15, or a pass would read past its kernels.
bool usablePhaseCount(int32_t variants) {
    // A power of two shares no bit with the number below it: 8 & 7 is 0 and passes, 12 & 11 is 8
    // and fails.
    return variants >= 1 && variants <= (1 << 15) && (variants & (variants - 1)) == 0;
}

void multiply2x2(const double a[4], const double b[4], double out[4]) {
    // All four products are gathered in r before out is written, so out may be the same array as a
    // or b.
    const double r[4] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                         a[2] * b[1] + a[3] * b[3]};
    for (int i = 0; i < 4; ++i) out[i] = r[i];
}

void rotation(double radians, double out[4]) {
    out[0] = std::cos(radians);
    out[1] = -std::sin(radians);
    out[2] = std::sin(radians);
    out[3] = std::cos(radians);
}

} // namespace

namespace kestra {

// Builds m, stored row by row, as rotation(angle2) * scale * rotation(angle1), so a point is
// turned by angle1 first. Both angles are in degrees.
void PsfBuildScaleMatrix(double angle1, const double scale[2], double angle2, const double centre[2], double m[4],
                         double offset[2]) {
    constexpr double kRadians = 0.0174532925;
    double r1[4], r2[4];
    rotation(angle1 * kRadians, r1);
    rotation(angle2 * kRadians, r2);
    const double s[4] = {scale[0], 0.0, 0.0, scale[1]};
    double t[4];
    multiply2x2(r2, s, t);
    multiply2x2(t, r1, m);
    // The offset keeps the centre where it is, as m * centre + offset gives centre again. With
    // scale 2, no rotation and a centre at x = 10, the offset is 10 - 20 = -10, and 10 maps to 20
    // - 10 = 10.
    offset[0] = centre[0] - (m[0] * centre[0] + m[1] * centre[1]);
    offset[1] = centre[1] - (m[2] * centre[0] + m[3] * centre[1]);
}

} // namespace kestra

extern "C" {

PSFStatus PSFAffineSetup(PSFFilter filter, const double* m, const double* offset) {
    return PsfWithFilter(filter, [&](PsfFilterRecord& record) -> int32_t {
        if (record.kind != PsfKindResampling) return PSFErrNoScaleFilter;
        if (!m || !offset) return PSFErrArgumentOutOfRange;
        // An axis needs no resampling only if its own term is near 1 and its cross term near 0;
        // the offset plays no part. With m = {2, 0, 0, 1}, resampleX is 1 and resampleY is 0.
        // PSFScale and PSFRectangles choose their strip modes from this pair.
        record.resampleX = (within(m[0], 0.9999, 1.0001) && within(m[1], -0.0001, 0.0001)) ? 0 : 1;
        record.resampleY = (within(m[3], 0.9999, 1.0001) && within(m[2], -0.0001, 0.0001)) ? 0 : 1;
        int32_t variants = 0;
        if (PsfGetLongAttribute(record.filter, PSFAttrVariants, variants) != FpOk || !usablePhaseCount(variants))
            return PSFErrArgumentOutOfRange;
        if (FpAffineSetup(m, offset, record.filter) != FpOk) return PSFErrArgumentOutOfRange;
        // Marked only after the engine has accepted the matrix, since PSFStripBegin, PSFStripEnd
        // and PSFRectangles take this flag as leave to go on.
        PsfMarkSetUp(&record);
        return PSFSuccess;
    });
}

PSFStatus PSFScaleSetup(PSFFilter filter, double angle1, const double* scale, double angle2, const double* centre) {
    if (!scale || !centre) return PSFErrArgumentOutOfRange;
    double m[4], offset[2];
    PsfBuildScaleMatrix(angle1, scale, angle2, centre, m, offset);
    return PSFAffineSetup(filter, m, offset);
}

PSFStatus PSFScale(PSFFilter filter, const PSFPicture* source, PSFPicture* work, PSFPicture* destination, void* edges,
                   PSFProgressProc progress, void* user) {
    if (source && destination) {
        const int32_t type = PsfFirstSampleType(source);
        if (PsfFirstSampleType(destination) != type || (work && PsfFirstSampleType(work) != type))
            return PSFErrSampleTypes;
    }
    return PsfRunPass(filter, progress, user, [&](PsfFilterRecord& record, FpRunRecord& run) {
        // The engine works on copies, so every record comes back to the
        // caller as it was given.
        PSFPicture src{}, dst{};
        if (source) src = *source;
        if (destination) dst = *destination;
        FpScaleMode mode = FpScaleMode::Whole;
        if (PsfTestFlag(&record, PsfFlagInStrip)) {
            if (record.resampleX && record.resampleY) {
                mode = FpScaleMode::BothAxesStrip;
                // With both axes resampled the caller's rectangles stand as given, and only the
                // lines of the source rectangle are counted.
                record.linesDone += src.rect.y1 - src.rect.y0;
            } else {
                mode = record.stripEnded ? FpScaleMode::SecondAxisStrip : FpScaleMode::FirstAxisStrip;
                // The strip's span is restated relative to the first line of the piece now passed
                // in. For a strip 100 lines high fed in pieces of 40, the rectangles run 0..100,
                // then -40..60, then -80..20.
                const int32_t y0 = -record.linesDone;
                const int32_t y1 = (record.strip.y1 - record.strip.y0) - record.linesDone;
                src.rect.y0 = dst.rect.y0 = y0;
                src.rect.y1 = dst.rect.y1 = y1;
                record.linesDone += src.height;
            }
        }
        PSFPicture workCopy{};
        if (work) workCopy = *work;
        FpStatus fp = FpScale(record.filter, source ? &src : nullptr, work ? &workCopy : nullptr,
                              destination ? &dst : nullptr, static_cast<const FpEdgeRecord*>(edges), run, mode);
        // FpSingular does not count as a failure here: the caller gets PSFSuccess.
        if (fp == FpSingular) fp = FpOk;
        return PsfMapStatus(fp);
    });
}

} // extern "C"
