/*
 * Finds one entry of a TIFF directory in a file's bytes and overwrites its count or value word,
 * leaving the length and the other bytes alone. The search goes from the structure's start to its
 * byte order, then along the links to the chosen directory and its entry. A step that finds
 * nothing gives an empty optional, which the patch calls report as false and EntryValue as 0.
 * Separately, a warm-up and a limit on the address space prepare a child process in which a test
 * body then runs.
 */
#include "ClaimedEntry.h"

#include "AddressSpace.h"
#include "FactoryTestSupport.h"
#include "ImageWerks.h"
#include "TiffDirectory.h"
#include "TiffHeader.h"
#include "TiffTagNumbers.h"
#include "Vq.h"
#include "ZynTestSupport.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>

namespace zyntest {

namespace {

using lumora::ByteOrder;
using lumora::ByteView;
using lumora::tiff::DirectoryEntry;
using lumora::tiff::Tag;
using lumora::tiff::TagNumber;
using lumora::tiff::TiffDirectory;

// The view covers the caller's string from base onwards. Offsets found through it count from the
// structure's start, so base must be added to reach a place in the file.
struct Structure {
    ByteView tiff;
    ByteOrder order = ByteOrder::Big;
    uint64_t base = 0;
};

std::optional<Structure> StructureOf(const std::string& bytes) {
    const ByteView all(bytes.data(), bytes.size());
    const uint64_t base = TiffBase(bytes);
    // The clamp keeps the subtraction from wrapping when the base lies past the end: base 12 in 8
    // bytes gives length 0.
    const auto tiff = all.sub(base, all.size() - std::min<uint64_t>(base, all.size()));
    if (!tiff) return std::nullopt;
    const auto order = lumora::tiff::HeaderOrder(*tiff);
    if (!order) return std::nullopt;
    return Structure{*tiff, *order, base};
}

// The directory's offset inside the structure.
std::optional<uint64_t> DirectoryOffset(const Structure& s, Directory directory) {
    uint32_t first = 0;
    // A TIFF header holds the first directory's offset at byte 4, after the byte order mark and
    // the number 42.
    if (!s.tiff.u32(4, s.order, first)) return std::nullopt;
    if (directory == Directory::Main) return first;
    const auto main = TiffDirectory::At(s.tiff, s.order, first);
    if (!main) return std::nullopt;
    if (directory == Directory::AfterMain) return main->Next();
    if (directory == Directory::Private) {
        const auto link = main->Find(TagNumber(Tag::PrivateIfd));
        return link ? std::optional<uint64_t>(link->word) : std::nullopt;
    }
    const auto subs = main->Find(TagNumber(Tag::SubIfds));
    if (!subs) return std::nullopt;
    const uint64_t index = directory == Directory::HeaderImage ? 0 : 1;
    // A list with a single sub-directory has index 0 only, so asking for the sensor's finds
    // nothing.
    if (index >= subs->count) return std::nullopt;
    uint32_t offset = 0;
    if (!s.tiff.u32(subs->DataOffset() + 4 * index, s.order, offset)) return std::nullopt;
    return offset;
}

std::optional<DirectoryEntry> FindEntry(const Structure& s, Directory directory, uint16_t tag) {
    const auto offset = DirectoryOffset(s, directory);
    if (!offset) return std::nullopt;
    const auto found = TiffDirectory::At(s.tiff, s.order, *offset);
    return found ? found->Find(tag) : std::nullopt;
}

} // namespace

uint64_t TiffBase(const std::string& bytes) {
    const ByteView all(bytes.data(), bytes.size());
    if (!all.matches(0, "\xFF\xD8", 2)) return 0;
    // The segments before the image data, each with its length; the first
    // APP1 holds the structure after its six-byte name.
    uint64_t at = 2;
    uint16_t length = 0;
    uint8_t marker = 0;
    while (all.u8(at + 1, marker) && all.u16(at + 2, ByteOrder::Big, length)) {
        if (marker == 0xE1) return at + 10;
        // The length counts its own two bytes but not the marker's two: a segment at 2 with length
        // 16 ends at 20. Each step moves forward by at least 2, so the loop ends when a read
        // passes the end.
        at += 2 + uint64_t(length);
    }
    return 0;
}

bool PatchEntry(std::string& bytes, Directory directory, uint16_t tag, EntryField field, uint32_t value) {
    const auto s = StructureOf(bytes);
    if (!s) return false;
    const auto entry = FindEntry(*s, directory, tag);
    if (!entry) return false;
    uint8_t word[4];
    lumora::PutU32(word, s->order, value);
    // An entry is tag (2 bytes), type (2), count (4) and value (4). With base 12 and position 10,
    // the count lies at 26 and the value at 30.
    const uint64_t at = s->base + entry->position + (field == EntryField::Count ? 4 : 8);
    for (uint64_t i = 0; i < 4; ++i) bytes[at + i] = char(word[i]);
    return true;
}

bool PatchEntryInFile(const std::string& path, Directory directory, uint16_t tag, EntryField field, uint32_t value) {
    std::string bytes = ReadAll(path);
    if (!PatchEntry(bytes, directory, tag, field, value)) return false;
    // Opening truncates the file, so it waits until the patch has succeeded; a missing entry
    // leaves the file untouched.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

uint32_t EntryValue(const std::string& bytes, Directory directory, uint16_t tag) {
    const auto s = StructureOf(bytes);
    const auto entry = s ? FindEntry(*s, directory, tag) : std::nullopt;
    return entry ? entry->word : 0;
}

void RunCapped(const std::string& warmUp, const std::function<int()>& body, uint64_t headroom) {
    factorytest::KindsScope scope;
    ImageInfoRecord info;
    std::memset(&info, 0, sizeof info);
    const bool interfaceOpened = VqOpenImageFile(warmUp.c_str(), &info) == 0;
    if (interfaceOpened) VqCloseImage(&info);
    // The factory leaves the oldest models' files to a forced open, and the
    // interface knows no finished or newest-model file.
    NimbalCore::ImageRef image;
    const bool factoryOpened = NimbalCore::ImageWerks().OpenImage(NimbalCore::FilePathSpec(warmUp), image) == 0;
    if (!interfaceOpened && !factoryOpened) _exit(2);
    // Measured after the warm-up, with the image still open, so what both hold counts as in use
    // and not against the headroom.
    const rlimit cap{AddressSpace() + headroom, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
    // Ends the process at once, without running destructors or exit handlers under the cap.
    _exit(body());
}

} // namespace zyntest
