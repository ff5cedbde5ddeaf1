/*
 * Converts between numbers and the text of an edit. Formatting and scanning go through the C
 * locale, and the user's separator is swapped in or out at the edge, so the process locale cannot
 * change the result.
 */
#include "DecimalField.h"

#include "CLocaleText.h"
#include "LocalizedText.h"

#include <cmath>

namespace {

// The user's separator, or the point, at text[i]: its length, else 0.
size_t SeparatorAt(const std::string& text, size_t i, const std::string& user) {
    if (text[i] == '.') return 1;
    if (!user.empty() && text.compare(i, user.size(), user) == 0) return user.size();
    return 0;
}

} // namespace

namespace DecimalField {

std::string Format(double value, bool withSign) {
    // Zero takes the unsigned format, so it is never shown as "+0.0".
    return ToLocaleDecimalPoint(FormatCLocale(withSign && value != 0.0 ? "%+3.1f" : "%3.1f", value));
}

bool Accepts(const std::string& typed) {
    const std::string user = UserDecimalSeparator();
    bool separator = false;
    // Each branch advances i itself, because a separator may be longer than one character. Empty
    // text and a lone sign pass, so typing can begin.
    for (size_t i = 0; i < typed.size();) {
        const char c = typed[i];
        if ((c == '-' || c == '+') && i == 0) {
            ++i;
            continue;
        }
        if (c >= '0' && c <= '9') {
            ++i;
            continue;
        }
        const size_t length = SeparatorAt(typed, i, user);
        if (!length || separator) return false;
        separator = true;
        i += length;
    }
    return true;
}

std::string KeepOneDecimal(const std::string& text) {
    const double value = Read(text);
    // "1." reads as 1 and comes back untouched, which lets the user go on to type the decimal.
    if (value == std::trunc(value)) return text;
    return ToLocaleDecimalPoint(FormatCLocale("%.1f", value));
}

std::string Level(double value) {
    std::string text = FormatCLocale("%.1f", value);
    // A value such as -0.04 rounds to "-0.0". The comparison has to come before the separator is
    // replaced.
    if (text == "-0.0") text = "0.0";
    return ToLocaleDecimalPoint(text);
}

double Read(const std::string& text) {
    // The process may run in the user's numeric locale: read in C's.
    double value = 0.0;
    if (ScanCLocale(FromLocaleDecimalPoint(text), "%lf", &value) != 1) return 0.0;
    return value;
}

} // namespace DecimalField
