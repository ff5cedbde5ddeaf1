/*
 * Holds a matrix of up to 3 x 3 integer coefficients over one denominator, with conversions from
 * doubles and rationals. InitFromRationals prepares a matrix for pixel work: it has
 * RationalsToFixed bring the entries to a power-of-two denominator, so that applying them needs a
 * shift instead of a division, and then sets shift and half to match. The other setters leave
 * shift and half alone and serve calculations on the matrix itself. The helpers that take rational
 * arrays work on the caller's data and not on the object.
 */
#include "FixedMatrix.h"

#include "IntOps.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Rounds half away from zero and saturates, so a wild value from a file can never
// reach an undefined float-to-int conversion.
int32_t RoundToInt32(double v) {
    // Tested first because NaN fails both range comparisons below and would otherwise reach the
    // cast.
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2, with the same saturation as
// RoundToInt32.
int32_t TruncToInt32(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::trunc(v);
    if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

bool ShapeFits(int32_t rows, int32_t cols) { return rows >= 1 && rows <= 3 && cols >= 1 && cols <= 3; }

} // namespace

FixedMatrix::FixedMatrix() : coefficients(store) {}

// A matrix without a coefficient pointer also counts as valid, so a true result does not promise
// that there are coefficients to read.
bool FixedMatrix::IsValid() const { return coefficients == nullptr || valid != 0; }

VqStatus FixedMatrix::GetNumerators(int32_t* out) const {
    if (!out || !coefficients) return VQ_ERR_BAD_HANDLE;
    // Copies rows * cols integers without their denominator; out must have room for that many.
    std::memcpy(out, coefficients, sizeof(int32_t) * size_t(rows * cols));
    return 0;
}

VqStatus FixedMatrix::GetAsDoubles(double* out) const {
    if (!out || !coefficients) return VQ_ERR_BAD_HANDLE;
    if (denominator == 0) return VQ_ERR_MATRIX_SUM_RANGE;
    for (int32_t i = 0; i < rows * cols; ++i) out[i] = double(coefficients[i]) / denominator;
    return 0;
}

// Takes the integers as they stand over denominator d, which may be negative but not zero. On an
// error the old matrix is kept.
VqStatus FixedMatrix::Set(const int32_t* values, int32_t r, int32_t c, int32_t d) {
    if (!values) return VQ_ERR_BAD_HANDLE;
    // More than nine entries would run past the coefficient array.
    if (d == 0 || !ShapeFits(r, c)) return VQ_ERR_MATRIX_SUM_RANGE;
    coefficients = store;
    rows = r;
    cols = c;
    denominator = d;
    std::memcpy(store, values, sizeof(int32_t) * size_t(r * c));
    valid = 1;
    return 0;
}

VqStatus FixedMatrix::SetFromDoubles(const double* values, int32_t r, int32_t c, int32_t d) {
    if (!values) return VQ_ERR_BAD_HANDLE;
    // Stricter than Set: the denominator must be positive here, because it is also the scale for
    // the conversion.
    if (!ShapeFits(r, c) || d <= 0) return VQ_ERR_MATRIX_SUM_RANGE;
    coefficients = store;
    rows = r;
    cols = c;
    denominator = d;
    // Truncated, not rounded: 0.3 over 4096 is 1228.8 and is stored as 1228.
    for (int32_t i = 0; i < r * c; ++i) store[i] = TruncToInt32(double(d) * values[i]);
    valid = 1;
    return 0;
}

// Works in doubles and does not round. Each result is limited to minimum..maximum, the same range
// the object holds for its pixel work.
VqStatus FixedMatrix::ApplyToDoubles(const double* in, double* out, int32_t inCount, int32_t outCount) const {
    if (inCount != cols || outCount != rows) return VQ_ERR_MATRIX_SIZE_MISMATCH;
    if (!in || !out || !coefficients) return VQ_ERR_BAD_HANDLE;
    if (denominator == 0) return VQ_ERR_MATRIX_SUM_RANGE;
    for (int32_t i = 0; i < rows; ++i) {
        double sum = 0;
        for (int32_t j = 0; j < cols; ++j) sum += double(coefficients[i * cols + j]) * in[j];
        double v = sum / denominator;
        if (v > maximum) v = maximum;
        if (v < minimum) v = minimum;
        out[i] = v;
    }
    return 0;
}

// Computes x times this matrix and writes it to y over this matrix's denominator. Rounding could
// upset the row sums, so the diagonal is then recomputed to make each row add up to s exactly.
VqStatus FixedMatrix::CombineWithRowTables(const RationalValue* x, RationalValue* y, bool requireEqualRowSums) const {
    if (!x || !y || !coefficients) return VQ_ERR_BAD_HANDLE;
    const int32_t* m = coefficients;
    // The first row's sum becomes the target for all three rows, even when the caller does not ask
    // for equal sums.
    const int64_t s = int64_t(m[0]) + m[1] + m[2];
    if (requireEqualRowSums) {
        for (int i = 1; i < 3; ++i)
            if (int64_t(m[3 * i]) + m[3 * i + 1] + m[3 * i + 2] != s) return VQ_ERR_ROW_SUMS_DIFFER;
    }
    for (int t = 0; t < 9; ++t)
        if (x[t].denominator == 0) return VQ_ERR_MATRIX_SUM_RANGE;
    RationalValue result[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            // Only x is divided by its denominators. The integers of this matrix stay scaled, so
            // the sum is already a numerator over the shared denominator.
            for (int t = 0; t < 3; ++t) sum += double(x[3 * i + t].numerator) / x[3 * i + t].denominator * m[3 * t + j];
            result[3 * i + j] = {RoundToInt32(sum), denominator};
        }
    }
    for (int i = 0; i < 3; ++i) {
        // The two entries beside the diagonal, wrapping round the row. With s = 4096 and
        // neighbours 100 and -300, the diagonal becomes 4296.
        const int64_t others = int64_t(result[3 * i + (i + 1) % 3].numerator) + result[3 * i + (i + 2) % 3].numerator;
        result[4 * i].numerator = int32_t(uint32_t(int64_t(s - others)));
    }
    // Written out only at the end, so x and y may be the same array.
    std::memcpy(y, result, sizeof result);
    return 0;
}

// Denominator, shift and half stay as they are, so the matrix itself grows by the factor instead
// of being expressed in finer steps.
void FixedMatrix::Scale(double factor) {
    if (!coefficients) return;
    for (int32_t i = 0; i < rows * cols; ++i) coefficients[i] = TruncToInt32(factor * coefficients[i]);
}

// Divides the cofactors by the determinant, using the true values and not the scaled integers.
// Only a determinant of exactly zero is refused; a tiny one gives very large entries.
VqStatus FixedMatrix::Inverse(double* out) const {
    if (!out) return VQ_ERR_BAD_HANDLE;
    if (rows != 3 || cols != 3) return VQ_ERR_MATRIX_SIZE_MISMATCH;
    double a[9];
    if (VqStatus st = GetAsDoubles(a)) return st;
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (det == 0.0) return VQ_ERR_MATRIX_SUM_RANGE;
    out[0] = c00 / det;
    out[1] = (a[2] * a[7] - a[1] * a[8]) / det;
    out[2] = (a[1] * a[5] - a[2] * a[4]) / det;
    out[3] = c01 / det;
    out[4] = (a[0] * a[8] - a[2] * a[6]) / det;
    out[5] = (a[2] * a[3] - a[0] * a[5]) / det;
    out[6] = c02 / det;
    out[7] = (a[1] * a[6] - a[0] * a[7]) / det;
    out[8] = (a[0] * a[4] - a[1] * a[3]) / det;
    return 0;
}

// The inverse is always stored over 4096, whatever the denominator was before, and its entries are
// truncated. If there is no inverse, the matrix stays as it was.
VqStatus FixedMatrix::InvertInPlace() {
    double inv[9];
    if (VqStatus st = Inverse(inv)) return st;
    return SetFromDoubles(inv, 3, 3, 4096);
}

VqStatus FixedMatrix::SetRationalsAndInvert(const RationalValue* values) {
    if (!values) return VQ_ERR_BAD_HANDLE;
    // The new values are stored before the inversion is tried, so after a failure the object holds
    // them uninverted.
    SetFromRationals(values);
    return InvertInPlace();
}

void FixedMatrix::GetSize(int32_t* rowsOut, int32_t* colsOut) const {
    if (rowsOut) *rowsOut = rows;
    if (colsOut) *colsOut = cols;
}

void FixedMatrix::SetFromRationals(const RationalValue* values) {
    if (!values) return;
    coefficients = store;
    rows = 3;
    cols = 3;
    for (int i = 0; i < 9; ++i) store[i] = values[i].numerator;
    // The first denominator is taken for all nine entries, so the values must share one.
    denominator = values[0].denominator;
    valid = 1;
}

// Rewrites an n x n matrix in place over a power-of-two denominator and reports that denominator
// and its exponent. Row sums are kept exact, since a matrix whose rows drift apart would tint
// neutral colours.
VqStatus FixedMatrix::RationalsToFixed(RationalValue* x, int32_t n, int32_t* denominatorOut, int32_t* shiftOut) {
    if (!x || !denominatorOut || !shiftOut || n <= 0 || n > 3) return VQ_ERR_BAD_HANDLE;
    const int32_t d = x[0].denominator;
    uint32_t s = 0;
    const bool powerOfTwo = lumora::intLog2(d, s);
    *denominatorOut = d;
    *shiftOut = int32_t(s);
    // Such a matrix is left as it is, and neither its row sums nor its other denominators are
    // looked at.
    if (powerOfTwo) return 0;

    // Every entry is divided by its own denominator below, and the new
    // denominator must stay a positive 32-bit power of two.
    if (d <= 0 || s >= 30) return VQ_ERR_MATRIX_SUM_RANGE;
    for (int32_t i = 0; i < n * n; ++i)
        if (x[i].denominator == 0) return VQ_ERR_MATRIX_SUM_RANGE;

    // One target is used for all rows further down, which is only right if they start out with
    // equal sums.
    int64_t rowSum[3] = {};
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) rowSum[i] += x[i * n + j].numerator;
    for (int32_t i = 1; i < n; ++i)
        if (rowSum[i] != rowSum[i - 1]) return VQ_ERR_ROW_SUMS_DIFFER;

    // Uses the next power of two above d: for d = 10000, s is 13 and the new denominator is 16384.
    const int64_t dNew = int64_t(1) << (s + 1);
    *denominatorOut = int32_t(dNew);
    *shiftOut = int32_t(s + 1);
    const int64_t target = RoundToInt32(double(rowSum[0]) / d * double(dNew));
    for (int32_t i = 0; i < n * n; ++i) {
        const int64_t scaled = dNew * x[i].numerator;
        // Half the denominator is added with the sign of the value, which rounds halves away from
        // zero. Over 10000, an entry of 1000 becomes 1638 and 8000 becomes 13107.
        const int64_t v = scaled >= 0 ? (scaled + d / 2) / x[i].denominator : (scaled - d / 2) / x[i].denominator;
        x[i].numerator = int32_t(uint32_t(uint64_t(v)));
        x[i].denominator = int32_t(dNew);
    }
    for (int32_t i = 0; i < n; ++i) {
        int64_t sum = 0;
        for (int32_t j = 0; j < n; ++j) sum += x[i * n + j].numerator;
        RationalValue& diag = x[i * n + i];
        // The diagonal absorbs the rounding error. A row of 8000, 1000, 1000 rounds to 13107 +
        // 1638 + 1638 = 16383, so its diagonal is raised to 13108 to reach 16384.
        diag.numerator = int32_t(uint32_t(uint64_t(diag.numerator + (target - sum))));
    }
    return 0;
}

VqStatus FixedMatrix::MultiplyRationals(const RationalValue* a, const RationalValue* b, RationalValue* out, int32_t n) {
    if (!a || !b || !out || n <= 0 || n > 3) return VQ_ERR_BAD_HANDLE;
    for (int32_t i = 0; i < n * n; ++i)
        if (a[i].denominator == 0 || b[i].denominator == 0) return VQ_ERR_MATRIX_SUM_RANGE;
    // The product is expressed over the smaller of the two leading denominators; the other
    // entries' denominators only take part in the divisions.
    const int32_t c = a[0].denominator < b[0].denominator ? a[0].denominator : b[0].denominator;
    RationalValue result[9];
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            double sum = 0;
            // Both factors are turned into doubles first, then multiplied: the
            // order decides how a product that lies on a half rounds.
            for (int32_t t = 0; t < n; ++t) {
                const double x = double(a[i * n + t].numerator) / a[i * n + t].denominator;
                const double y = double(b[t * n + j].numerator) / b[t * n + j].denominator;
                sum += x * y;
            }
            result[i * n + j] = {RoundToInt32(double(c) * sum), c};
        }
    }
    // The result is built apart from the inputs, so out may be a or b.
    std::memcpy(out, result, sizeof(RationalValue) * size_t(n * n));
    return 0;
}

// Used as the test for whether a matrix is present at all; null counts as absent.
bool FixedMatrix::AllDenominatorsSet(const RationalValue* values) {
    if (!values) return false;
    for (int i = 0; i < 9; ++i)
        if (values[i].denominator == 0) return false;
    return true;
}

bool FixedMatrix::IsIdentityRationals(const RationalValue* values) {
    if (!values) return false;
    for (int i = 0; i < 9; ++i) {
        // Indices 0, 4 and 8 are the diagonal. Off the diagonal only the numerator matters, so 0/0
        // passes there.
        if (i % 4 == 0) {
            if (values[i].denominator == 0 || values[i].numerator != values[i].denominator) return false;
        } else if (values[i].numerator != 0) {
            return false;
        }
    }
    return true;
}

VqStatus FixedMatrix::FindStoredMatrix(const RationalValue* storedSets, const RationalValue* values,
                                       int32_t* indexOut) {
    if (!storedSets || !values || !indexOut) return VQ_ERR_BAD_HANDLE;
    for (int32_t set = 0; set < 4; ++set) {
        bool match = true;
        // Only numerators are compared, across four sets of nine stored end to end. The first
        // match wins, and without one the index is not written.
        for (int i = 0; i < 9 && match; ++i) match = storedSets[set * 9 + i].numerator == values[i].numerator;
        if (match) {
            *indexOut = set;
            return 0;
        }
    }
    return VQ_ERR_BAD_BALANCE_KIND;
}

// Raises the rows with smaller sums to the largest sum by changing one entry in each. Numerators
// are added as they stand, so the sums compare properly only when the nine share a denominator.
VqStatus FixedMatrix::BalanceRowSums(RationalValue* x) {
    if (!x) return VQ_ERR_BAD_HANDLE;
    int64_t sums[3];
    for (int i = 0; i < 3; ++i) sums[i] = int64_t(x[3 * i].numerator) + x[3 * i + 1].numerator + x[3 * i + 2].numerator;
    if (sums[0] == sums[1] && sums[1] == sums[2]) return 0;
    int64_t target = sums[0];
    for (int i = 1; i < 3; ++i)
        if (sums[i] > target) target = sums[i];
    VqStatus status = 0;
    for (int i = 0; i < 3; ++i) {
        const int64_t shortfall = target - sums[i];
        if (shortfall == 0) continue;
        // The smallest entry takes the whole shortfall, and on a tie the later column is chosen.
        int smallest = 0;
        for (int j = 1; j < 3; ++j)
            if (x[3 * i + j].numerator <= x[3 * i + smallest].numerator) smallest = j;
        RationalValue& e = x[3 * i + smallest];
        e.numerator = int32_t(uint32_t(uint64_t(e.numerator + shortfall)));
        // A gap of one or two is accepted as rounding. A larger one is closed all the same but
        // reported to the caller.
        if (shortfall >= 3) status = VQ_ERR_ROW_SUMS_DIFFER;
    }
    return status;
}

void FixedMatrix::InitFromRationals(VqStatus* status, const RationalValue* nine, int32_t r, int32_t c, int32_t max,
                                    int32_t min) {
    if (!nine) {
        if (status) *status = VQ_ERR_BAD_HANDLE;
        return;
    }
    RationalValue values[9];
    // RationalsToFixed rewrites its input, so it gets a copy and the caller's matrix stays
    // unchanged.
    std::memcpy(values, nine, sizeof values);
    rows = r;
    cols = c;
    maximum = max;
    minimum = min;
    int32_t d = 0, s = 0;
    const VqStatus st = RationalsToFixed(values, 3, &d, &s);
    if (status) *status = st;
    if (st == 0) {
        denominator = d;
        shift = s;
        // Adding half before the shift rounds to nearest: denominator 4096 gives 2048, while
        // denominator 1 gives 0 and needs no rounding.
        half = d / 2;
        for (int i = 0; i < 9; ++i) store[i] = values[i].numerator;
    }
    // After a failure the size and range are already set, but coefficients, denominator, shift and
    // half are not taken over, so callers must check the status or IsValid.
    valid = st == 0;
}
