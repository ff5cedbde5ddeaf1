#pragma once
// Keyboard moves in a list whose items may be disabled: a disabled item is
// never reached by a key.
#include <functional>

enum class ComboKey { PageUp, Home, PageDown, End, Up, Left, Down, Right };

// The item a navigation key selects from the current selection (-1: none),
// or -1 when the selection stays.
int NavigateEnabledItem(ComboKey key, int current, int count, const std::function<bool(int)>& isEnabled);

// The answer to a typed character. The list's own search result is kept
// when it found nothing (negative) or found an enabled item; a match on a
// disabled item gives -2, so the selection does not move.
int CharToEnabledItem(int searchResult, const std::function<bool(int)>& isEnabled);
