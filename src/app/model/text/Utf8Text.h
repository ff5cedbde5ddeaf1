#pragma once
// Names and texts are UTF-8: their limits count characters, not bytes.
#include <cstddef>
#include <string>

inline bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

inline size_t Utf8CharacterCount(const std::string& text) {
    size_t count = 0;
    for (char c : text)
        if (!IsUtf8Continuation(c)) ++count;
    return count;
}

// The first n characters of a text; a character is never split.
inline std::string Utf8FirstCharacters(const std::string& text, size_t n) {
    size_t count = 0, i = 0;
    for (; i < text.size(); ++i) {
        if (!IsUtf8Continuation(text[i])) {
            if (count == n) break;
            ++count;
        }
    }
    return text.substr(0, i);
}
