/*
 * Turns an IPTC record's buffer into hexadecimal text in the profile store and back again. Save
 * writes the byte count and the text as two entries of one section, and Load reads the count first
 * because it decides how many bytes are rebuilt. A character that is no hex digit, or a buffer the
 * record refuses, yields an empty record instead of an error.
 */
#include "IptcLastRecordStore.h"

#include "LocalizedText.h"
#include "ProfileStore.h"
#include "StringIds.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The buffer is handed to the record with a 16-bit length.
constexpr int kLargestRecord = 0xFFFF;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

NimbalCore::IPTCNAARecord2 IptcLastRecordStore::Load() {
    NimbalCore::IPTCNAARecord2 record;
    ProfileStore& store = ProfileStore::Current();
    const std::string section = LoadUntranslatedString(IDS_IPTC_SECTION);
    const int size = store.GetInt(section, LoadUntranslatedString(IDS_IPTC_RECORD_SIZE), 0);
    if (size <= 0) return record;
    const std::string hex = store.GetString(section, LoadUntranslatedString(IDS_IPTC_RECORD), "");
    // A text shorter than the size leaves zero bytes, as a short value did.
    std::vector<uint8_t> bytes(size_t(std::min(size, kLargestRecord)), 0);
    // Digits beyond the stored size are ignored, and so is an odd last digit, so both reads in the
    // loop stay inside the text.
    const size_t digits = std::min(hex.size() / 2, bytes.size());
    for (size_t i = 0; i < digits; ++i) {
        const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return NimbalCore::IPTCNAARecord2();
        // "1C" gives 1 * 16 + 12 = 28.
        bytes[i] = uint8_t(high * 16 + low);
    }
    if (!record.SetFromBuffer(bytes.data(), uint16_t(bytes.size()))) return NimbalCore::IPTCNAARecord2();
    return record;
}

void IptcLastRecordStore::Save(const NimbalCore::IPTCNAARecord2& record) {
    const uint8_t* start = nullptr;
    uint32_t size = 0;
    // A record without a buffer is stored as size 0 with empty text, which replaces the earlier
    // one; Load then stops at the size.
    if (!record.GetBuffer(&start, &size) || !start) size = 0;
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(size_t(size) * 2);
    for (uint32_t i = 0; i < size; ++i) {
        hex.push_back(kDigits[start[i] >> 4]);
        hex.push_back(kDigits[start[i] & 15]);
    }
    ProfileStore& store = ProfileStore::Current();
    const std::string section = LoadUntranslatedString(IDS_IPTC_SECTION);
    store.WriteInt(section, LoadUntranslatedString(IDS_IPTC_RECORD_SIZE), int(size));
    store.WriteString(section, LoadUntranslatedString(IDS_IPTC_RECORD), hex);
}
