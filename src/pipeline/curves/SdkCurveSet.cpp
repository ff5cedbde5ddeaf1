/*
 * Picks the curve set stored for the film speed nearest the requested one and expands its red,
 * green and blue knots into lookup tables. SdkBuildCurveSetLuts gets the index from
 * SdkFindCurveSet, then passes each curve of that record to LutStage. The search checks only that
 * the count and the codes are held, so the records need their own size check before one is read.
 */
#include "SdkCurveSet.h"

#include <cstdlib>

#include "LutStage.h"

namespace lumora {

namespace {

constexpr uint32_t kSpeeds[] = {6,    8,    10,   12,   16,   20,   25,    32,    40,    50,    64,    80,   100,
                                125,  160,  200,  250,  320,  400,  500,   640,   800,   1000,  1250,  1600, 2000,
                                2500, 3200, 4000, 5000, 6400, 8000, 10000, 12500, 16000, 20000, 25000, 32000};
constexpr int32_t kFirstCode = 128;
constexpr int32_t kRecordWords = 15;
constexpr int32_t kMaxSets = 40;

} // namespace

uint32_t SdkFilmSpeedForCode(int32_t code) {
    // Codes 128 to 165 index the list, so 140 gives 100; 255 lies outside that run and is answered
    // on its own.
    if (code == 255) return 100000;
    const int32_t i = code - kFirstCode;
    if (i < 0 || i >= int32_t(sizeof kSpeeds / sizeof kSpeeds[0])) return 0;
    return kSpeeds[i];
}

bool SdkFindCurveSet(const int16_t* table, uint32_t speed, int32_t* setIndex, uint16_t* code, size_t wordCount) {
    if (!table || !setIndex) return false;
    *setIndex = 0;
    if (wordCount < 1) return false;
    const int32_t count = table[0];
    if (count < 1 || count > kMaxSets) return false;
    if (wordCount < size_t(count) + 1) return false;

    // The end sets seed the bracket, so an unknown code there refuses the whole table, while one
    // in between is just skipped.
    const uint32_t firstSpeed = SdkFilmSpeedForCode(table[1]);
    const uint32_t lastSpeed = SdkFilmSpeedForCode(table[count]);
    if (firstSpeed == 0 || lastSpeed == 0) return false;
    int32_t lower = 0, upper = count - 1;
    uint32_t lowerSpeed = firstSpeed, upperSpeed = lastSpeed;
    int32_t chosen = -1;
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t s = SdkFilmSpeedForCode(table[1 + k]);
        if (s == 0) continue;
        if (s == speed) {
            chosen = k;
            break;
        }
        if (s < speed && s > lowerSpeed) {
            lower = k;
            lowerSpeed = s;
        }
        if (s > speed && s < upperSpeed) {
            upper = k;
            upperSpeed = s;
        }
    }
    if (chosen < 0) {
        // With sets for 100, 200 and 400, a request of 300 is 100 away from both neighbours and
        // takes 400. A request of 50 leaves lowerSpeed at 100, above it, hence the absolute
        // values.
        const int64_t dl = std::llabs(int64_t(speed) - int64_t(lowerSpeed));
        const int64_t du = std::llabs(int64_t(speed) - int64_t(upperSpeed));
        chosen = dl < du ? lower : upper;
    }
    *setIndex = chosen;
    if (code) *code = uint16_t(table[1 + chosen]);
    return true;
}

VqStatus SdkBuildCurveSetLuts(uint16_t speed, std::unique_ptr<uint16_t[]>* red, std::unique_ptr<uint16_t[]>* green,
                              std::unique_ptr<uint16_t[]>* blue, int32_t* length, const int16_t* table,
                              size_t wordCount) {
    if (!red || !green || !blue || !length) return VQ_ERR_BAD_HANDLE;
    red->reset();
    green->reset();
    blue->reset();
    int32_t index = 0;
    if (!SdkFindCurveSet(table, speed, &index, nullptr, wordCount)) return VQ_ERR_BAD_FILE;
    if (!table) return VQ_ERR_BAD_HANDLE;
    const int32_t count = table[0];
    if (index >= count) return VQ_ERR_BAD_FILE;
    // Every record must be there before one is read.
    if (wordCount < size_t(1 + count) + size_t(kRecordWords) * size_t(count)) return VQ_ERR_BAD_FILE;
    // Records follow the count and the codes: with 3 sets, index 2 starts at word 4 + 30 = 34. Its
    // three curves begin 3, 7 and 11 words in, four words each.
    const int16_t* record = table + 1 + count + kRecordWords * index;

    std::unique_ptr<uint16_t[]>* outs[3] = {red, green, blue};
    int32_t sizes[3] = {0, 0, 0};
    VqStatus status = VQ_OK;
    for (int k = 0; k < 3 && status == VQ_OK; ++k)
        status = LutStage::BuildFromKnots(2, record + 3 + 4 * k, outs[k], &sizes[k]);
    // One length is handed back for all three tables, so curves of differing sizes are refused.
    if (status == VQ_OK && (sizes[0] != sizes[1] || sizes[1] != sizes[2])) status = VQ_ERR_BAD_FILE;
    if (status != VQ_OK) {
        // Nothing half-built is handed back.
        for (std::unique_ptr<uint16_t[]>* out : outs) out->reset();
        return status;
    }
    *length = sizes[0];
    return VQ_OK;
}

} // namespace lumora
