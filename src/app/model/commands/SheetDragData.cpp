/*
 * Describes a drag by a sheet token and file paths, and finds the sheet and its slides again at
 * the drop. FromSelection collects the paths, Encode and Decode carry the token and image paths as
 * bytes, and SourceSlides matches them against the slides the sheet has by then. Tokens live in a
 * process-wide map that is read and changed only under the registry lock.
 */
#include "SheetDragData.h"

#include "Image.h"
#include "ImageRendering.h"

#include "HeldLocks.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

namespace {

// The sheets that were dragged from, by token; a closed sheet's entry goes
// at the next lookup.
lumora::CountedLock<std::mutex>& RegistryLock() {
    static lumora::CountedLock<std::mutex> lock("the drags' registry lock");
    return lock;
}

// Weak pointers, so that having been dragged from does not keep a closed sheet alive.
std::map<uint64_t, std::weak_ptr<SheetDocument>>& Registry() {
    static std::map<uint64_t, std::weak_ptr<SheetDocument>> sheets;
    return sheets;
}

void PutNumber(std::vector<uint8_t>& out, uint64_t value) {
    // Lowest byte first, always eight bytes: 258 is written as 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

bool TakeNumber(const std::vector<uint8_t>& in, size_t& at, uint64_t& value) {
    // Testing at first keeps the unsigned subtraction from wrapping round.
    if (at > in.size() || in.size() - at < 8) return false;
    value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t(in[at + size_t(i)]) << (8 * i);
    at += 8;
    return true;
}

} // namespace

uint64_t SheetDragData::TokenOf(const std::shared_ptr<SheetDocument>& sheet) {
    std::lock_guard<lumora::CountedLock<std::mutex>> guard(RegistryLock());
    // An expired entry locks to null and so cannot match a living sheet, even one placed at the
    // same address as a closed one.
    for (const auto& [token, weak] : Registry())
        if (weak.lock() == sheet) return token;
    static uint64_t next = 0;
    // Counting starts at 1, so the default sheetToken of 0 never finds a sheet.
    const uint64_t token = ++next;
    Registry()[token] = sheet;
    return token;
}

std::shared_ptr<SheetDocument> SheetDragData::SourceSheet() const {
    std::lock_guard<lumora::CountedLock<std::mutex>> guard(RegistryLock());
    const auto at = Registry().find(sheetToken);
    if (at == Registry().end()) return nullptr;
    std::shared_ptr<SheetDocument> sheet = at->second.lock();
    if (!sheet) Registry().erase(at);
    return sheet;
}

SheetDragData SheetDragData::FromSelection(const std::shared_ptr<SheetDocument>& sheet) {
    SheetDragData data;
    if (!sheet) return data;
    // Fetched before the document lock is taken, so this function does not hold the registry lock
    // and the document lock together.
    data.sheetToken = TokenOf(sheet);
    std::lock_guard<SheetLock> guard(sheet->DocumentLock());
    for (const SheetDocument::SlidePtr& slide : sheet->GetSelectionState()) {
        const NimbalCore::ImageRef image = slide ? *slide->GetRendering()->GetImage() : NimbalCore::ImageRef();
        if (!image) continue;
        // Left open: an open file stops no program moving it here, and a
        // close waits for a render of the image under way and, on a source
        // that stopped answering, for the source.
        const std::string path = image->GetFilePathSpec().GetPath();
        data.images.push_back(path);
        data.files.push_back(path);
        for (const NimbalCore::FilePathSpec& sound : *image->GetSounds()) data.files.push_back(sound.GetPath());
    }
    return data;
}

// The layout is process id, token, image count, then a length and the bytes of each path; files is
// not carried. One image "/a" takes 24 + 8 + 2 = 34 bytes.
std::vector<uint8_t> SheetDragData::Encode() const {
    std::vector<uint8_t> bytes;
    PutNumber(bytes, uint64_t(::getpid()));
    PutNumber(bytes, sheetToken);
    PutNumber(bytes, images.size());
    for (const std::string& path : images) {
        PutNumber(bytes, path.size());
        bytes.insert(bytes.end(), path.begin(), path.end());
    }
    return bytes;
}

std::optional<SheetDragData> SheetDragData::Decode(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    uint64_t process = 0, count = 0;
    SheetDragData data;
    if (!TakeNumber(bytes, at, process) || process != uint64_t(::getpid())) return std::nullopt;
    if (!TakeNumber(bytes, at, data.sheetToken) || !TakeNumber(bytes, at, count)) return std::nullopt;
    // The count is not used to reserve memory: a false one ends the loop as soon as the bytes run
    // out.
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t length = 0;
        // TakeNumber leaves at no greater than the size, so the subtraction cannot wrap, and a
        // length past the end is refused before it is read.
        if (!TakeNumber(bytes, at, length) || length > bytes.size() - at) return std::nullopt;
        data.images.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), size_t(length));
        at += size_t(length);
    }
    if (at != bytes.size()) return std::nullopt;
    return data;
}

std::vector<SheetDocument::SlidePtr> SheetDragData::SourceSlides() const {
    std::vector<SheetDocument::SlidePtr> found;
    const std::shared_ptr<SheetDocument> sheet = SourceSheet();
    if (!sheet) return found;
    const std::vector<SheetDocument::SlidePtr> slides = sheet->GetSlides();
    // The result follows the order of images, with the first matching slide for each path.
    for (const std::string& path : images) {
        const NimbalCore::FilePathSpec spec(path);
        for (const SheetDocument::SlidePtr& slide : slides)
            if (slide && slide->ShowsFile(spec)) {
                found.push_back(slide);
                break;
            }
    }
    return found;
}
