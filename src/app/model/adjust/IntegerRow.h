#pragma once
// One whole-number row of an adjustment dialog: a slider, an edit and a
// spin that show the same value, its range and the texts of the range's
// labels, and whether the typed text is out of range.
#include "StringIds.h"

#include <string>

struct IntegerRow {
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    int lineSize = 1;
    int pageSize = 1;
    std::string text = "0";
    std::string minimumLabel = "0";
    std::string maximumLabel = "0";
    bool invalid = false;
    // The range message's string, with "^" and "#" for the two labels.
    int messageId = IDS_ENTER_NUMBER_RANGE;

    // The range, its labels ("%d") and the slider's page size.
    void SetRange(int low, int high, int page);
    // The value and its text.
    void SetValue(int v);
    // A keystroke changed the edit to typed: false when the text holds a
    // character outside "0123456789-" or a minus anywhere but first (the
    // edit then gets its text back); true takes it and clears the mark.
    bool TakeTypedText(const std::string& typed);
    // The text as a whole number (an empty text reads 0); false when out of
    // range, and the row is marked; true stores the value.
    bool TakeTextValue();
    // A spin step: the position plus delta, held on the range; false when it
    // had to be held (the caller beeps).
    bool Spin(int position, int delta);
    // A slider scroll code with the thumb's position for the tracking codes.
    void Scroll(int code, int thumb);
    // The range message with the labels in place of its marks:
    // "Enter a number from <minimum label> to <maximum label>."
    std::string RangeMessage() const;
};

// Whether a typed text can stand in a whole-number edit.
bool IsWholeNumberText(const std::string& text);
