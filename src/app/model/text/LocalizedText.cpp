/*
 * Passes English resource texts through the language table, and converts numbers between the C
 * locale's form and the user's. The number functions work on the characters, not on a
 * floating-point value. They read the user's locale from the environment at each call and leave
 * the process's locale alone. ToUserNumberFormat rounds, groups and joins; the two DecimalPoint
 * functions only swap separators.
 */
#include "LocalizedText.h"

#include "LocalizedStrings.h"
#include "StringResources.h"

#include <algorithm>
#include <climits>
#include <langinfo.h>
#include <locale.h>
#include <vector>

std::string LoadUntranslatedString(int id) { return LoadResourceString(id); }

std::string LoadTranslatedString(int id) { return TranslateString(LoadResourceString(id)); }

std::string TranslateString(const std::string& text) {
    std::string translated;
    if (NimbalCore::GetLocalizedString(text, translated)) return translated;
    return text;
}

std::string UserDecimalSeparator() {
    // The process may have set its own LC_NUMERIC back to "C"; the user's
    // choice is still in the environment.
    locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
    if (!user) return ".";
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    // Copied before freelocale, because the pointer from nl_langinfo_l belongs to the locale
    // object.
    std::string separator = radix && *radix ? radix : ".";
    freelocale(user);
    return separator;
}

std::string ToUserNumberFormat(const std::string& cNumber, int fractionDigits) {
    // Split into sign, integer digits and fraction digits; anything else is
    // not ours to change.
    size_t at = 0;
    const bool negative = !cNumber.empty() && cNumber[0] == '-';
    if (negative) at = 1;
    std::string integer, fraction;
    while (at < cNumber.size() && cNumber[at] >= '0' && cNumber[at] <= '9') integer += cNumber[at++];
    if (at < cNumber.size() && cNumber[at] == '.') {
        ++at;
        while (at < cNumber.size() && cNumber[at] >= '0' && cNumber[at] <= '9') fraction += cNumber[at++];
    }
    // "1e5" stops at the "e" and ".5" has no integer digits, so both come back unchanged; "5." is
    // accepted.
    if (integer.empty() || at != cNumber.size() || fractionDigits < 0) return cNumber;

    // Round the decimal digits themselves, so that what was written is
    // what is rounded.
    const bool roundUp = fraction.size() > size_t(fractionDigits) && fraction[size_t(fractionDigits)] >= '5';
    // Cuts surplus digits or pads with zeros: "1.5" with three digits gives the fraction "500".
    // roundUp is worked out first because the cut drops the digit it looks at.
    fraction.resize(size_t(fractionDigits), '0');
    if (roundUp) {
        // The carry runs over both parts as one row of digits. "99.96" to one digit: "999" becomes
        // "1000", split again into "100" and "0". The fraction keeps its length, so a new leading
        // 1 goes to the integer.
        std::string digits = integer + fraction;
        size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0) digits.insert(digits.begin(), '1');
        }
        integer = digits.substr(0, digits.size() - fraction.size());
        fraction = digits.substr(integer.size());
    }

    std::string thousands, grouping;
    if (locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t(0))) {
        if (const char* sep = nl_langinfo_l(THOUSEP, user)) thousands = sep;
        if (const char* g = nl_langinfo_l(GROUPING, user)) grouping = g;
        freelocale(user);
    }
    std::string grouped = integer;
    if (!thousands.empty() && !grouping.empty()) {
        grouped.clear();
        size_t remaining = integer.size();
        size_t g = 0;
        int size = 0;
        std::vector<std::string> groups;
        // Cuts groups from the right. Each byte of grouping is a group size and the last one
        // repeats: sizes 3 and 2 cut "1234567" into "567", "34" and "12". CHAR_MAX puts all the
        // remaining digits into one group.
        while (remaining > 0) {
            if (g < grouping.size() && grouping[g] > 0 && grouping[g] != CHAR_MAX)
                size = static_cast<unsigned char>(grouping[g]);
            else if (g < grouping.size())
                size = int(remaining); // no further grouping
            if (size <= 0) size = int(remaining);
            const size_t take = std::min(remaining, size_t(size));
            groups.push_back(integer.substr(remaining - take, take));
            remaining -= take;
            if (g + 1 < grouping.size()) ++g;
        }
        // The groups were collected right to left, so they are joined from the last; group 0 ends
        // the integer and gets no separator after it.
        for (size_t i = groups.size(); i-- > 0;) {
            grouped += groups[i];
            if (i) grouped += thousands;
        }
    }
    std::string out = negative ? "-" : "";
    out += grouped;
    if (fractionDigits > 0) out += UserDecimalSeparator() + fraction;
    return out;
}

namespace {

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    // An empty search text would match at every position and the loop would not end.
    if (what.empty() || what == with) return text;
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

std::string ToLocaleDecimalPoint(const std::string& text) { return ReplaceAll(text, ".", UserDecimalSeparator()); }

std::string FromLocaleDecimalPoint(const std::string& text) { return ReplaceAll(text, UserDecimalSeparator(), "."); }
