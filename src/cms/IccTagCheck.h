#pragma once
// The counts inside a profile's tags, weighed against the tag's own bytes.
// The colour library sizes its tables from the counts a tag states (records
// of a localized text, entries of a curve, grid points of a table) and
// allocates them before it reads a byte of them, so a tag of a few dozen
// bytes can cost hundreds of megabytes. A tag whose counts ask for more than
// it holds is refused here, before the library is handed the profile.
#include <ByteView.h>

#include <cstdint>

namespace orvexcms {

// A four-character signature as a profile stores it.
constexpr uint32_t iccSignature(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

class IccTagCheck {
public:
    // Whether the tag (its bytes from the type signature on) holds what its
    // counts state. The other types are left to the library: it weighs
    // their counts against the tag's size itself, or (sequence descriptions,
    // metadata dictionaries) nothing here ever asks it to read them.
    static bool countsFit(lumora::ByteView tag);
};

} // namespace orvexcms
