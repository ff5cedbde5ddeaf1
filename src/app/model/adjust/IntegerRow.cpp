/*
 * Holds one whole number with its text and range, and takes changes from typing, spinning and
 * scrolling. Typing runs in two steps: TakeTypedText stores the text, then TakeTextValue checks
 * the range and stores the value.
 */
#include "IntegerRow.h"

#include "LocalizedText.h"

#include <algorithm>
#include <cstdlib>

// An empty text and a lone minus pass, so a number can be begun; both read as 0 later.
bool IsWholeNumberText(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-' && i == 0) continue;
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void IntegerRow::SetRange(int low, int high, int page) {
    minimum = low;
    maximum = high;
    pageSize = page;
    minimumLabel = std::to_string(low);
    maximumLabel = std::to_string(high);
}

void IntegerRow::SetValue(int v) {
    value = v;
    text = std::to_string(v);
}

bool IntegerRow::TakeTypedText(const std::string& typed) {
    if (!IsWholeNumberText(typed)) return false;
    text = typed;
    invalid = false;
    return true;
}

bool IntegerRow::TakeTextValue() {
    const int read = std::atoi(text.c_str());
    if (read < minimum || read > maximum) {
        // The old value stays while the text is out of range.
        invalid = true;
        return false;
    }
    value = read;
    return true;
}

bool IntegerRow::Spin(int position, int delta) {
    // The wider type keeps the sum from overflowing. On 0 to 100, position 98 plus 5 is 103, held
    // at 100, and the answer is false.
    const long long wanted = (long long)position + delta;
    const long long held = std::clamp<long long>(wanted, minimum, maximum);
    invalid = false;
    SetValue(int(held));
    return held == wanted;
}

void IntegerRow::Scroll(int code, int thumb) {
    invalid = false;
    int v = value;
    switch (code) {
    case 0: v = std::max(minimum, value - lineSize); break;
    case 1: v = std::min(maximum, value + lineSize); break;
    case 2: v = std::max(minimum, value - pageSize); break;
    case 3: v = std::min(maximum, value + pageSize); break;
    case 5: v = thumb; break;
    case 6: v = minimum; break;
    case 7: v = maximum; break;
    // A code without a case keeps the value, but SetValue still replaces any half-typed text.
    default: break;
    }
    SetValue(v);
}

std::string IntegerRow::RangeMessage() const {
    std::string message = LoadTranslatedString(messageId);
    // Both marks must be there, or the string is returned as it is.
    if (message.find('^') == std::string::npos || message.find('#') == std::string::npos) return message;
    // Percent labels name their plain numbers.
    const auto plain = [](std::string label) {
        label.erase(std::remove(label.begin(), label.end(), '%'), label.end());
        return label;
    };
    std::string out;
    for (char c : message) {
        if (c == '^')
            out += plain(minimumLabel);
        else if (c == '#')
            out += plain(maximumLabel);
        else
            out += c;
    }
    return out;
}
