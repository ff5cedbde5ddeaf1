#pragma once
// A number with one decimal as the dialogs show and take it: written with
// the user's decimal separator, read with it or with a point, and checked
// keystroke by keystroke.
#include <string>

namespace DecimalField {

// "%3.1f" of the value, "%+3.1f" when signed and not 0, with the user's
// separator.
std::string Format(double value, bool withSign);
// Whether typed can stand in the edit: digits, a leading sign, and at most
// one decimal separator (the user's or a point).
bool Accepts(const std::string& typed);
// A number with a fraction written again with one decimal ("1.26" ->
// "1.3"); a whole number, or a text still being typed ("1."), unchanged.
std::string KeepOneDecimal(const std::string& text);
// The number as "%.1f" with the user's separator; never "-0.0".
std::string Level(double value);
// The text as a number; an empty text or one without digits reads 0.
double Read(const std::string& text);

} // namespace DecimalField
