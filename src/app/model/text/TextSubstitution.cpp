/*
 * Fills placeholders in one pass from left to right into a separate string, so an argument that
 * itself contains "%s" or "%%" is copied as it stands and not filled again. Surplus arguments are
 * ignored.
 */
#include "TextSubstitution.h"

#include "LocalizedText.h"

// "%s: 50%% of %d" with the argument "A" gives "A: 50% of %d".
std::string SubstituteStrings(const std::string& text, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            if (next < args.size()) out += args[next];
            ++next;
            ++i;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A "%" at the end of the text or before any other character is copied through.
std::string SubstituteNumbers(const std::string& text, const std::vector<int>& numbers) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == 'd') {
                if (next < numbers.size()) out += std::to_string(numbers[next]);
                ++next;
                ++i;
                continue;
            }
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Translation comes before filling, because the table is keyed by the English text with its "%s"
// still in place.
std::string TranslatedText(int id, const std::vector<std::string>& args) {
    return SubstituteStrings(LoadTranslatedString(id), args);
}

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Without this return, a text of blanks only would pass npos to substr, which throws.
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}
