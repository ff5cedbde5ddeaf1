/*
 * Fills the colour and balance settings of three sensor groups with factory values, then lets a
 * text file of bracketed keys override them. Open clears and sets the defaults before loading;
 * LoadFile reads the whole file into memory, Parse cuts it into key and value, and TakeValue finds
 * the target field through kGroupKeys and marks it in readFlags_. Once the text is used up, Parse
 * consults those marks to fill low-saturation matrices the file did not give. Parse writes
 * straight into the live groups, so a file rejected halfway leaves mixed values until Open applies
 * the defaults again.
 */
#include "DriverSettings.h"

#include "IntOps.h"
#include "Locations.h"
#include "SdkFile.h"
#include "VqStatus.h"
#include "Win32Error.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

namespace lumora::vq {
namespace {

// Blanks as the C library's number conversions skip them.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the next decimal integer of a value from pos, as strtol does with a
// 32-bit long: blanks skipped, optional sign, digits up to the first non-digit;
// beyond the 32-bit range it saturates. Without digits it answers 0 and leaves
// pos where it was, so every later number of the value also reads 0.
int32_t readInteger(std::string_view text, size_t& pos) {
    size_t p = pos;
    while (p < text.size() && isBlank(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    if (p >= text.size() || !isDigit(text[p])) return 0;
    // The negative limit is one larger, so that -2147483648 can be reached.
    const int64_t limit = negative ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
    int64_t magnitude = 0;
    while (p < text.size() && isDigit(text[p])) {
        // Clamping at every digit keeps the product far inside 64 bits however long the digit run
        // is; the remaining digits are still consumed.
        magnitude = std::min<int64_t>(magnitude * 10 + (text[p] - '0'), limit);
        ++p;
    }
    // Moved only on success: a lone sign or other text leaves the caller's position before the
    // blanks.
    pos = p;
    return int32_t(negative ? -magnitude : magnitude);
}

// Reads the next real number (decimal or exponent notation) like strtod in the
// C locale, independent of the process locale. Same rule without digits.
double readReal(std::string_view text, size_t& pos) {
    size_t p = pos;
    while (p < text.size() && isBlank(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    const size_t start = p;
    size_t digits = 0;
    // Kept for the out-of-range case below, where the text must tell overflow from underflow.
    bool integerPartZero = true;
    while (p < text.size() && isDigit(text[p])) {
        integerPartZero = integerPartZero && text[p] == '0';
        ++p, ++digits;
    }
    if (p < text.size() && text[p] == '.') {
        ++p;
        while (p < text.size() && isDigit(text[p])) ++p, ++digits;
    }
    if (digits == 0) return 0.0;
    bool negativeExponent = false;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        // The exponent counts only if a digit follows: "2e" reads as 2 and leaves pos at the "e",
        // so the next number reads 0.
        size_t e = p + 1;
        bool expNegative = false;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) expNegative = text[e++] == '-';
        if (e < text.size() && isDigit(text[e])) {
            while (e < text.size() && isDigit(text[e])) ++e;
            p = e;
            negativeExponent = expNegative;
        }
    }
    double value = 0.0;
    const char* first = text.data() + start;
    const char* last = text.data() + p;
    // from_chars accepts no leading plus, which is why the sign was taken off by hand and the
    // range starts behind it.
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars does not store a result here, so the direction is judged from the text: 1e-400
    // becomes 0, 1e400 becomes HUGE_VAL.
    if (ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero, as strtod does.
        value = (negativeExponent || integerPartZero) ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc() || end != last) {
        return 0.0;
    }
    pos = p;
    return negative ? -value : value;
}

// Overwrites all count elements, even when the value holds fewer numbers: "135 235" for three
// gives 135, 235, 0. Only blanks separate numbers, so "135,235" gives 135, 0, 0.
void readIntegers(std::string_view value, int16_t* out, int count) {
    size_t pos = 0;
    for (int i = 0; i < count; ++i) out[i] = wrap16(readInteger(value, pos));
}

// Shares one position across the calls like readIntegers, so missing numbers are stored as 0.0 and
// do not keep the factory value.
void readReals(std::string_view value, double* out, int count) {
    size_t pos = 0;
    for (int i = 0; i < count; ++i) out[i] = readReal(value, pos);
}

// One group key: its suffix after the group prefix, the number of values and
// where they go.
struct GroupKey {
    const char* suffix;
    int count;
    // Each row sets exactly one of the two accessors; TakeValue picks the reader by testing
    // integers. The readers write count elements unchecked, so count must fit the field.
    int16_t* (*integers)(SensorGroupSettings&);
    double* (*reals)(SensorGroupSettings&);
};

constexpr int kLoSatKey = 1; // index of LO-SATMATRIX in the table below

// The row number is part of the index into readFlags_, 1 + group * 17 + row: DAY of M5 is 1 + 17 +
// 7 = 25. Reordering rows changes what KeyRead answers and requires kLoSatKey to follow.
const GroupKey kGroupKeys[17] = {
    {"HI-SATMATRIX", 9, [](SensorGroupSettings& g) { return g.hiSatMatrix; }, nullptr},
    {"LO-SATMATRIX", 9, [](SensorGroupSettings& g) { return g.loSatMatrix; }, nullptr},
    {"RGBMATRIX", 9, [](SensorGroupSettings& g) { return g.rgbMatrix; }, nullptr},
    {"MONO", 2, nullptr, [](SensorGroupSettings& g) { return g.mono; }},
    {"COLOR", 2, nullptr, [](SensorGroupSettings& g) { return g.color; }},
    {"IRMONO", 2, nullptr, [](SensorGroupSettings& g) { return g.irMono; }},
    {"OTHERS", 2, nullptr, [](SensorGroupSettings& g) { return g.others; }},
    {"DAY", 3, [](SensorGroupSettings& g) { return g.daylight; }, nullptr},
    {"TUNG", 3, [](SensorGroupSettings& g) { return g.tungsten; }, nullptr},
    {"FLUOR", 3, [](SensorGroupSettings& g) { return g.fluorescent; }, nullptr},
    {"FLASH", 3, [](SensorGroupSettings& g) { return g.flash; }, nullptr},
    {"NONE", 3, [](SensorGroupSettings& g) { return g.none; }, nullptr},
    {"TSTRTXY", 2, [](SensorGroupSettings& g) { return g.tStart; }, nullptr},
    {"TSTOPXY", 2, [](SensorGroupSettings& g) { return g.tStop; }, nullptr},
    {"CCENTER", 2, [](SensorGroupSettings& g) { return g.cCenter; }, nullptr},
    {"SSTRTXY", 2, [](SensorGroupSettings& g) { return g.sStart; }, nullptr},
    {"SSTOPXY", 2, [](SensorGroupSettings& g) { return g.sStop; }, nullptr},
};

// The position here is the group's index in groups_ and readFlags_.
const char* const kGroupPrefixes[kSensorGroupCount] = {"M3", "M5", "M6"};

// Nothing checks the list against N: a longer one would write past the field, a shorter one leaves
// the tail as it was.
template <size_t N> void set(int16_t (&field)[N], std::initializer_list<int> values) {
    size_t i = 0;
    for (int v : values) field[i++] = int16_t(v);
}
template <size_t N> void set(double (&field)[N], std::initializer_list<double> values) {
    size_t i = 0;
    for (double v : values) field[i++] = v;
}

// Between the shared part and the switch, every field named in kGroupKeys is written. Open relies
// on that to wipe out a partly parsed file.
void setFactory(SensorGroupSettings& g, SensorGroup group) {
    set(g.rgbMatrix, {90, -41, -17, -33, 64, 1, 3, -9, 38});
    set(g.none, {240, 240, 240});
    set(g.tStop, {1, 1});
    set(g.cCenter, {0, 0});
    set(g.sStop, {8700, 4095});
    const double second = group == SensorGroup::M6 ? 1.8 : 1.35;
    set(g.mono, {1.8, second});
    set(g.color, {1.8, second});
    set(g.irMono, {1.8, second});
    set(g.others, {1.8, second});
    switch (group) {
    case SensorGroup::M3:
        set(g.hiSatMatrix, {15, 12, 5, 6, 29, -3, -12, -1, 45});
        set(g.loSatMatrix, {13, 13, 6, 7, 29, -4, -19, 2, 49});
        set(g.daylight, {135, 235, 80});
        set(g.tungsten, {154, 179, 64});
        set(g.fluorescent, {134, 229, 63});
        set(g.flash, {130, 232, 82});
        set(g.tStart, {25, 19});
        set(g.sStart, {1995, 2277});
        break;
    case SensorGroup::M5:
        set(g.hiSatMatrix, {16, 12, 4, 5, 36, -9, -29, -7, 68});
        set(g.loSatMatrix, {14, 13, 5, 5, 33, -6, -26, 1, 57});
        set(g.daylight, {147, 235, 99});
        set(g.tungsten, {183, 199, 88});
        set(g.fluorescent, {152, 239, 86});
        set(g.flash, {112, 187, 81});
        set(g.tStart, {25, 19});
        set(g.sStart, {1995, 2277});
        break;
    case SensorGroup::M6:
        set(g.hiSatMatrix, {16, 12, 4, 4, 36, -8, -28, -7, 67});
        set(g.loSatMatrix, {15, 12, 5, 6, 33, -7, -27, -6, 65});
        set(g.daylight, {145, 233, 97});
        set(g.tungsten, {205, 250, 97});
        set(g.fluorescent, {141, 211, 79});
        set(g.flash, {155, 250, 105});
        set(g.tStart, {25, 13});
        set(g.sStart, {1122, 1768});
        break;
    }
}

} // namespace

DriverSettings::DriverSettings() { Clear(); }

void DriverSettings::Clear() {
    std::memset(groups_, 0, sizeof groups_);
    std::memset(readFlags_, 0, sizeof readFlags_);
}

void DriverSettings::ApplyDefaults() {
    for (int g = 0; g < kSensorGroupCount; ++g) setFactory(groups_[g], SensorGroup(g));
}

// Only the exact width and height select M3 or M5; any other size, a swapped 1024 by 1280
// included, falls to M6.
SensorGroup DriverSettings::GroupForSensor(int32_t width, int32_t height) {
    if (width == 1280 && height == 1024) return SensorGroup::M3;
    if (width == 1536 && height == 1024) return SensorGroup::M5;
    return SensorGroup::M6;
}

uint32_t DriverSettings::Open(uint32_t flags) {
    if (flags > 1) return VQ_ERR_BAD_ARGUMENT;
    flags_ = flags;
    Clear();
    ApplyDefaults();
    if (LoadFile() == 0) return VQ_ERR_PREFS_READ;
    // A file can fail after some of its keys were stored, for instance at a late VERSION line.
    ApplyDefaults();
    return VQ_ERR_DEFAULTS_KEPT;
}

uint32_t DriverSettings::LoadFile() {
    const std::filesystem::path dir = Locations::SystemDir();
    // With an empty folder the joined path would be the bare file name, looked up in the current
    // directory.
    if (dir.empty()) return win32::ERROR_PATH_NOT_FOUND;
    return LoadFile(dir / kFileName);
}

uint32_t DriverSettings::LoadFile(const std::filesystem::path& path) {
    SdkFile file;
    if (uint32_t status = file.Open(path.c_str(), SdkFile::kRead)) return status;
    uint32_t length = 0;
    // An unreadable size and an empty file get the same answer.
    if (file.GetSize(&length) != 0 || length == 0) return VQ_ERR_PREFS_FILE_EMPTY;
    std::vector<uint8_t> text;
    try {
        text.resize(length);
    } catch (const std::bad_alloc&) {
        return VQ_ERR_NO_MEMORY;
    }
    // The whole file is needed: a read that ends early is a failure.
    if (uint32_t status = file.Read(text.data(), length)) return status;
    file.Close();
    return Parse(ByteView(text.data(), text.size())) ? 0 : VQ_ERR_BAD_FILE;
}

// Takes "[M3DAY] 135 235 80" plus line feed as key "M3DAY" and value " 135 235 80". Text outside
// such lines is ignored, and a text without keys is accepted.
bool DriverSettings::Parse(ByteView bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t pos = 0;
    for (;;) {
        const size_t open = text.find('[', pos);
        if (open == std::string_view::npos) break;
        const size_t close = text.find(']', open + 1);
        // An unclosed bracket, or one that closes on the very last byte, ends the parsing without
        // rejecting the file.
        if (close == std::string_view::npos || close + 1 >= text.size()) break;
        const size_t lineFeed = text.find('\n', close + 1);
        if (lineFeed == std::string_view::npos) return false;
        // Keys and values of any length are taken whole; a key too long to be
        // one of the known keys simply matches none.
        const std::string_view key = text.substr(open + 1, close - open - 1);
        const std::string_view value = text.substr(close + 1, lineFeed - close - 1);
        if (!TakeValue(key, value)) return false;
        // The search resumes at the line feed, so a second "[" on the same line belongs to the
        // value and starts no key.
        pos = lineFeed;
    }
    for (int g = 0; g < kSensorGroupCount; ++g) {
        // The copy replaces the factory low-saturation matrix too: an accepted file with neither
        // matrix for M3 leaves loSatMatrix starting 15, 12, 5 where the factory has 13, 13, 6.
        if (!readFlags_[1 + g * 17 + kLoSatKey])
            std::memcpy(groups_[g].loSatMatrix, groups_[g].hiSatMatrix, sizeof groups_[g].loSatMatrix);
    }
    return true;
}

// Answers false only for a wrong VERSION. A repeated key overwrites the earlier values, so the
// last one counts.
bool DriverSettings::TakeValue(std::string_view key, std::string_view value) {
    if (key == "VERSION") {
        double version = 0.0;
        readReals(value, &version, 1);
        // "1" and "1.00" pass; a value without a number reads as 0 and is rejected. A file with no
        // VERSION line never gets here and is accepted.
        if (version != 1.0) return false;
        readFlags_[0] = 1;
        return true;
    }
    for (int g = 0; g < kSensorGroupCount; ++g) {
        if (key.size() < 2 || key.substr(0, 2) != kGroupPrefixes[g]) continue;
        const std::string_view suffix = key.substr(2);
        for (int k = 0; k < 17; ++k) {
            const GroupKey& entry = kGroupKeys[k];
            // The match is exact, including case and blanks inside the brackets.
            if (suffix != entry.suffix) continue;
            if (entry.integers)
                readIntegers(value, entry.integers(groups_[g]), entry.count);
            else
                readReals(value, entry.reals(groups_[g]), entry.count);
            // Set even if the value held no digits, so an empty LO-SATMATRIX stays all zero and is
            // not replaced by the high-saturation one.
            readFlags_[1 + g * 17 + k] = 1;
            return true;
        }
    }
    return true; // not a key of ours: skipped with its value
}

} // namespace lumora::vq
