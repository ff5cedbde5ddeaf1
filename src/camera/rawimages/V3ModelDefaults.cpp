/*
 * Supplies per-model fallbacks for colour curves, chroma filtering and column concealment. Every
 * query finds the model's row through FindRow, and small numbers in that row select one of the
 * shared tables. Those tables are built on the first call that needs them and live until the
 * program ends, so callers must not free the returned pointers. A model without a row gets 0, null
 * or false.
 */
#include "V3ModelDefaults.h"

#include <array>
#include <cstddef>
#include <initializer_list>

#include "RawModelDefaults.h"

namespace lumora::vq {

namespace {

constexpr int kFirstModel = 11;
constexpr int kModels = 12;

// The selectors are not indices: each query subtracts the first number of its range, and 0 means
// no table.
struct Row {
    uint32_t threshold;
    int colourCurves; // 4 (the raw image's K4), 7, 8, 9; 0 none
    bool chroma;
    int32_t layout;
    int concealment; // 1..5, 0 none
};

// Model ids 11 to 22.
constexpr Row kRows[kModels] = {
    {2, 7, true, 0, 1},  {2, 7, true, 0, 1},  {0, 0, false, 0, 0}, {3, 8, true, 0, 2},
    {3, 8, true, 0, 2},  {2, 7, true, 0, 1},  {3, 8, true, 0, 2},  {10, 9, true, 0, 3},
    {0, 0, false, 0, 4}, {0, 0, false, 0, 4}, {0, 4, true, 1, 5},  {0, 4, true, 1, 5},
};
constexpr int32_t kChromaSensitivity = 64;

// Id 11 gives row 0 and id 22 row 11; anything else gives null, which each caller has to test.
const Row* FindRow(int32_t modelId) {
    if (modelId < kFirstModel || modelId >= kFirstModel + kModels) return nullptr;
    return &kRows[modelId - kFirstModel];
}

// Three film-speed sets (ISO 100, 400, 1600) of two-knot red, green and blue
// curves; the newer sensors need less filtering at the low speeds and more at
// the high ones.
std::vector<int16_t> MakeColourCurves(int low, int high) {
    const int16_t codes[3] = {140, 146, 152};
    std::vector<int16_t> t = {3, codes[0], codes[1], codes[2]};
    for (int set = 0; set < 3; ++set) {
        // The low knot grows linearly with the set and the high one with its square: for 6 and 20
        // the pairs are 6/20, 12/80 and 18/180.
        const int16_t a = int16_t(low * (set + 1));
        const int16_t b = int16_t(high * (set + 1) * (set + 1));
        // Knot counts for red, green and blue. With the twelve words that follow, each set takes
        // 15 words.
        t.insert(t.end(), {2, 2, 2});
        t.insert(t.end(), {0, a, 4095, b});
        t.insert(t.end(), {0, int16_t(a / 2), 4095, int16_t(b / 2)});
        t.insert(t.end(), {0, a, 4095, b});
    }
    return t;
}

struct Range {
    int16_t first, last;
    int16_t t[V3ModelDefaults::kThresholds];
};

// Lays the table out as the number of codes, all codes, then one row of kThresholds values per
// code in the same order. Both ends of a range count, so 143 to 145 gives three codes sharing the
// same thresholds.
std::vector<int16_t> MakeConcealment(std::initializer_list<Range> ranges) {
    std::vector<int16_t> codes, rows;
    for (const Range& r : ranges)
        for (int16_t code = r.first; code <= r.last; ++code) {
            codes.push_back(code);
            rows.insert(rows.end(), std::begin(r.t), std::end(r.t));
        }
    std::vector<int16_t> table = {int16_t(codes.size())};
    table.insert(table.end(), codes.begin(), codes.end());
    table.insert(table.end(), rows.begin(), rows.end());
    return table;
}

} // namespace

uint32_t V3ModelDefaults::ColourTableThreshold(int32_t modelId) {
    const Row* r = FindRow(modelId);
    return r ? r->threshold : 0;
}

const std::vector<int16_t>* V3ModelDefaults::ColourCurves(int32_t modelId) {
    static const std::array<std::vector<int16_t>, 3> tables = {MakeColourCurves(6, 20), MakeColourCurves(5, 18),
                                                               MakeColourCurves(4, 16)};
    const Row* r = FindRow(modelId);
    if (!r || r->colourCurves == 0) return nullptr;
    // K4 is the raw image's own table (models 21 and 22 share it there too).
    if (r->colourCurves == 4) return RawModelDefaults::ColourCurves(modelId);
    // Only 7 to 9 may get here, giving 0 to 2; 0 and 4 are handled above because the subtraction
    // would go below zero.
    return &tables[std::size_t(r->colourCurves - 7)];
}

// Either output may be null. When the answer is false, neither is written.
bool V3ModelDefaults::ChromaDefaults(int32_t modelId, int32_t* sensitivity, int32_t* layout) {
    const Row* r = FindRow(modelId);
    if (!r || !r->chroma) return false;
    if (sensitivity) *sensitivity = kChromaSensitivity;
    if (layout) *layout = r->layout;
    return true;
}

const std::vector<int16_t>* V3ModelDefaults::ConcealmentTable(int32_t modelId) {
    // The order is tied to the concealment numbers in kRows: model 18 has 3 and so gets the third
    // table, with codes 141 to 146.
    static const std::array<std::vector<int16_t>, 5> tables = {
        MakeConcealment({{143, 145, {200, 300, 500, 200, 50}},
                         {146, 148, {250, 350, 550, 200, 50}},
                         {149, 151, {350, 450, 650, 200, 50}},
                         {152, 152, {450, 550, 750, 200, 50}}}),
        MakeConcealment({{139, 141, {200, 300, 500, 200, 50}}, {142, 143, {250, 350, 550, 200, 50}}}),
        MakeConcealment({{141, 143, {200, 300, 500, 200, 50}},
                         {144, 145, {250, 350, 550, 200, 50}},
                         {146, 146, {300, 400, 600, 200, 50}}}),
        MakeConcealment({{145, 147, {200, 300, 500, 200, 50}}, {148, 149, {250, 350, 550, 200, 50}}}),
        MakeConcealment({{146, 148, {200, 300, 500, 200, 50}},
                         {149, 151, {250, 350, 550, 200, 50}},
                         {152, 154, {350, 450, 650, 200, 50}},
                         {155, 158, {450, 550, 750, 200, 50}}}),
    };
    const Row* r = FindRow(modelId);
    if (!r || r->concealment == 0) return nullptr;
    return &tables[std::size_t(r->concealment - 1)];
}

} // namespace lumora::vq
