/*
 * Turns a receiver sentence inside a description into short labelled lines and puts them in its
 * place. Format takes the text from the first $ on, or from PLGR when there is no $, splits a GLL
 * or GGA sentence with Fields, and adds lines decoded from a PLGR record unless a GLL sentence
 * without a usable time has ruled that out. Replace looks for the same marker to swap the sentence
 * for the formatted text, and BuildDateText joins such lines behind a date.
 */
#include "GpsText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// T, G and * separate too: 12T34 becomes 12 and 34, and a checksum after * becomes a field of its
// own.
constexpr std::string_view kSeparators = " ,\t\r\nTG*";

// Appends while the text stays within its 254-byte buffer; longer fields are cut.
void Append(std::string& out, std::string_view s) {
    if (out.size() >= GpsText::kMaxText) return;
    out.append(s.substr(0, GpsText::kMaxText - out.size()));
}

// Fields of a sentence: runs of characters between separators; empty fields
// disappear.
class Fields {
public:
    explicit Fields(std::string_view text) : text_(text) {}
    std::optional<std::string_view> Next() {
        while (pos_ < text_.size() && kSeparators.find(text_[pos_]) != std::string_view::npos) ++pos_;
        if (pos_ >= text_.size()) return std::nullopt;
        const size_t start = pos_;
        while (pos_ < text_.size() && kSeparators.find(text_[pos_]) == std::string_view::npos) ++pos_;
        return text_.substr(start, pos_ - start);
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The raw comma-separated field `index` after the sentence type, to tell an empty
// field from a missing one.
bool RawFieldEmpty(std::string_view rest, int index) {
    // With ,,4807.038,N field 0 is empty and field 1 is 4807.038. A field past the last comma also
    // counts as empty.
    if (!rest.empty() && rest[0] == ',') rest.remove_prefix(1);
    for (int i = 0; i < index; ++i) {
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos) return true;
        rest.remove_prefix(comma + 1);
    }
    const std::string_view field = rest.substr(0, rest.find(','));
    return field.find_first_not_of(" \t") == std::string_view::npos;
}

// Decodes one 8-digit group of upper-case hex into the single it stores: digit
// pairs give bytes 2, 3, 0, 1 of the little-endian value.
std::optional<float> DecodeSingle(std::string_view group) {
    if (group.size() != 8) return std::nullopt;
    uint8_t bytes[4] = {};
    // 803F0000 puts 80 in byte 2, 3F in byte 3 and zeros in bytes 0 and 1, which is 0x3F800000 or
    // 1.0. A lower-case digit refuses the whole group.
    static constexpr int kByteOfPair[4] = {2, 3, 0, 1};
    for (int pair = 0; pair < 4; ++pair) {
        int v = 0;
        for (int d = 0; d < 2; ++d) {
            const char c = group[2 * size_t(pair) + size_t(d)];
            int nibble;
            if (c >= '0' && c <= '9')
                nibble = c - '0';
            else if (c >= 'A' && c <= 'F')
                nibble = c - 'A' + 10;
            else
                return std::nullopt;
            v = v * 16 + nibble;
        }
        bytes[kByteOfPair[pair]] = uint8_t(v);
    }
    const uint32_t bits =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

void AppendAngle(std::string& out, const char* label, double degrees, char positive, char negative) {
    const double a = std::fabs(degrees);
    // Keeps the conversion to int in range; a larger angle gives no line.
    if (a > 1e6) return;
    const int whole = int(a);
    char buf[64];
    // Degrees and minutes run together, the minutes padded to two whole digits: -122.25 as a
    // longitude gives 12215.0000,W. The sign is shown by the letter alone.
    std::snprintf(buf, sizeof buf, "%s%d%07.4lf,%c\r", label, whole, (a - whole) * 60.0,
                  degrees < 0 ? negative : positive);
    Append(out, buf);
}

// Position lines from a PLGR record; positions count from its "P".
void AppendPlgr(std::string& out, std::string_view work) {
    const size_t at = work.find("PLGR");
    if (at == std::string_view::npos) return;
    const std::string_view rec = work.substr(at);
    // The three groups must lie inside the text.
    if (rec.size() < 92) return;
    const auto lat = DecodeSingle(rec.substr(44, 8));
    const auto lon = DecodeSingle(rec.substr(52, 8));
    const auto alt = DecodeSingle(rec.substr(84, 8));
    if (!lat || !lon || !alt) return;
    constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
    // A stored 3.0 times 0.25 is 0.75 radians or 42.9718 degrees, which prints as 4258.3101,N.
    AppendAngle(out, "Lat: ", double(*lat) * 0.25 * kRadToDeg, 'N', 'S');
    AppendAngle(out, "Lon: ", double(*lon) * 0.25 * kRadToDeg, 'E', 'W');
    char buf[64];
    std::snprintf(buf, sizeof buf, "Alt: %8.2fm\r", double(*alt) * 0.25);
    Append(out, buf);
}

} // namespace

std::optional<std::string> GpsText::Format(std::string_view description) {
    size_t start = description.find('$');
    if (start == std::string_view::npos) start = description.find("PLGR");
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view work = description.substr(start);

    std::string out;
    bool plgr = true;
    const size_t gp = work.find("GP");
    if (gp != std::string_view::npos) {
        const std::string_view sentence = work.substr(gp);
        // An S after GP is skipped, so GPSGLL and GPGLL both give GLL.
        const size_t typeAt = sentence.size() > 2 && sentence[2] == 'S' ? 3 : 2;
        const std::string_view type = sentence.substr(typeAt, 3);
        // A substr call throws when its start lies past the end; the min turns a sentence cut
        // within its type into an empty rest.
        const std::string_view rest = sentence.substr(std::min(sentence.size(), typeAt + 3));
        Fields fields(rest);
        auto need = [&]() -> std::optional<std::string_view> { return fields.Next(); };

        if (type == "GLL") {
            if (auto lat = need()) {
                auto ns = need(), lon = need(), ew = need();
                if (!ns || !lon || !ew) return std::nullopt;
                Append(out, "Lat: "), Append(out, *lat), Append(out, ","), Append(out, *ns), Append(out, "\r");
                Append(out, "Lon: "), Append(out, *lon), Append(out, ","), Append(out, *ew), Append(out, "\r");
                auto time = need();
                if (time && sentence.size() >= 38) {
                    auto next = need();
                    // A sentence that breaks off makes the whole answer empty: the lines already
                    // collected are dropped and a PLGR record is not tried.
                    if (!next) return std::nullopt;
                    Append(out, "UTC: "), Append(out, *time), Append(out, ","), Append(out, *next), Append(out, "\r");
                } else {
                    Append(out, "UTC: ******\r");
                    plgr = false;
                }
            }
        } else if (type == "GGA" && !(RawFieldEmpty(rest, 0) && RawFieldEmpty(rest, 1))) {
            // Fields skips empty fields, so without a time it would hand out the latitude instead.
            // The raw test catches this, and a bare CR stands in for the UTC line.
            if (RawFieldEmpty(rest, 0)) {
                Append(out, "\r");
            } else {
                auto time = need();
                if (!time) return std::nullopt;
                Append(out, "UTC: "), Append(out, *time), Append(out, "\r");
            }
            auto lat = need(), ns = need(), lon = need(), ew = need();
            if (!lat || !ns || !lon || !ew) return std::nullopt;
            Append(out, "Lat: "), Append(out, *lat), Append(out, ","), Append(out, *ns), Append(out, "\r");
            Append(out, "Lon: "), Append(out, *lon), Append(out, ","), Append(out, *ew), Append(out, "\r");
            if (!need() || !need()) return std::nullopt;
            auto h = need();
            if (!h) return std::nullopt;
            Append(out, "Alt: ");
            auto a = need();
            if (!a) return std::nullopt;
            // An empty field before the altitude vanishes and moves the rest up, so the letter M
            // shows which case this is. 1,08,0.9,545.4,M gives h 0.9 and a 545.4, with the unit
            // still to come; 1,08,,545.4,M gives h 545.4 and a M. Both print 545.4,M.
            if (a->empty() || (*a)[0] != 'M') {
                auto unit = need();
                if (!unit) return std::nullopt;
                Append(out, *a), Append(out, ","), Append(out, *unit);
            } else {
                Append(out, *h), Append(out, ","), Append(out, *a);
            }
            Append(out, "\r");
        }
    }
    if (plgr) AppendPlgr(out, work);
    if (out.empty()) return std::nullopt;
    return out;
}

void GpsText::Replace(char* buffer, size_t size, std::string_view formatted) {
    if (!buffer || size == 0) return;
    const size_t firstLen = strnlen(buffer, size);
    const std::string_view first(buffer, firstLen);
    size_t at = first.find('$');
    if (at == std::string_view::npos) at = first.find("PLGR");
    if (at == std::string_view::npos) return;
    std::string second;
    // Copied out before the buffer is rewritten; the test keeps the read inside when the first
    // string fills the buffer.
    if (firstLen + 1 < size) second.assign(buffer + firstLen + 1, strnlen(buffer + firstLen + 1, size - firstLen - 1));

    std::vector<char> result(buffer, buffer + at);
    result.insert(result.end(), formatted.begin(), formatted.end());
    result.push_back('\0');
    if (!second.empty()) {
        result.insert(result.end(), second.begin(), second.end());
        result.push_back('\0');
    }
    // A result longer than the buffer loses its tail, so the second string is cut first, and the
    // last byte is then forced to NUL.
    const size_t n = std::min(result.size(), size);
    std::memcpy(buffer, result.data(), n);
    std::memset(buffer + n, 0, size - n);
    buffer[size - 1] = '\0';
    for (size_t i = 0; i < size; ++i)
        if (buffer[i] == '\n') buffer[i] = '\r';
}

std::string GpsText::BuildDateText(const int16_t date[9], std::string_view lines) {
    char head[96];
    // Month 6 prints as 07 and year 124 as 2024; only the first six elements of date are read.
    std::snprintf(head, sizeof head, "Date: %02hd/%02hd/%02hd  Time: %02hd:%02hd:%02hd", short(date[4] + 1), date[3],
                  short(date[5] + 1900), date[2], date[1], date[0]);
    std::string out = head;
    size_t pos = 0;
    while (pos < lines.size()) {
        const size_t end = lines.find_first_of("\r\n", pos);
        const size_t stop = end == std::string_view::npos ? lines.size() : end;
        // CR LF leaves an empty piece between the two, which is skipped: A CR LF B becomes two
        // blanks, A, two blanks, B.
        if (stop > pos) {
            out += "  ";
            out.append(lines.substr(pos, stop - pos));
        }
        pos = stop + 1;
    }
    return out;
}
