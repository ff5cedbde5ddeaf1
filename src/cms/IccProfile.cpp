/*
 * Turns raw bytes or a file into an immutable profile and answers questions about its tags.
 * Loading runs in a fixed order: the header, the declared size, the tag directory with each tag's
 * contents, and last a trial open by LittleCMS; the caller gets an object only if all of them
 * pass. Tag reads then work from the stored directory and bytes, except that the profile
 * description is decoded by LittleCMS through a handle opened for that one call.
 */
#include "IccProfile.h"

#include "CmsLibrary.h"
#include "IccTagCheck.h"
#include "RegularFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orvexcms {

using lumora::ByteOrder;
using lumora::ByteReader;
using lumora::ByteView;

namespace {

// A file read whole, refusing sizes we would not hold.
SpStatus readFile(const char* path, uint64_t limit, std::vector<uint8_t>& out) {
    if (!path || !path[0]) return SpStatBadArgument;
    FILE* f = lumora::RegularFile::fopen(path, "rb");
    if (!f) return SpStatFileNotFound;
    SpStatus status = SpStatSuccess;
    out.clear();
    uint8_t chunk[65536];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n == 0) break;
        // Tested before the append, so the buffer never grows past the limit; a file of exactly
        // the limit is accepted.
        if (out.size() + n > limit) {
            status = SpStatNotAProfile;
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    // fread returns 0 both at the end of the file and on an error, so only ferror tells a complete
    // read from a broken one.
    if (status == SpStatSuccess && std::ferror(f)) status = SpStatReadFailed;
    std::fclose(f);
    return status;
}

} // namespace

// The reads follow the header's field order, as each one advances the reader; moving one would
// shift all the fields after it. The header is cleared first, but a refusal at the final check
// leaves the fields already read in place.
SpStatus IccProfile::parseHeader(ByteView bytes, SpHeader& h) {
    h = SpHeader{};
    if (bytes.size() < kHeaderSize) return SpStatNotAProfile;
    ByteReader r(bytes, ByteOrder::Big);
    uint32_t magic = 0;
    r.u32(h.profileSize);
    r.u32(h.preferredCMM);
    r.u32(h.version);
    r.u32(h.deviceClass);
    r.u32(h.dataColorSpace);
    r.u32(h.connectionSpace);
    for (auto& v : h.dateTime) r.u16(v);
    r.u32(magic);
    r.u32(h.platform);
    r.u32(h.flags);
    r.u32(h.deviceManufacturer);
    r.u32(h.deviceModel);
    r.u32(h.attributes[0]);
    r.u32(h.attributes[1]);
    r.u32(h.renderingIntent);
    for (auto& v : h.illuminant) {
        uint32_t u = 0;
        r.u32(u);
        v = int32_t(u);
    }
    r.u32(h.creator);
    r.bytes(h.profileID, sizeof h.profileID);
    if (!r.ok()) return SpStatNotAProfile;
    // The smallest size accepted is 132: the 128-byte header plus the 4-byte tag count that
    // fromBytes reads next.
    if (magic != iccSignature("acsp") || h.profileSize < kHeaderSize + 4) return SpStatNotAProfile;
    return SpStatSuccess;
}

SpStatus IccProfile::headerOfFile(const char* path, SpHeader& header) {
    header = SpHeader{};
    if (!path || !path[0]) return SpStatBadArgument;
    FILE* f = lumora::RegularFile::fopen(path, "rb");
    if (!f) return SpStatFileNotFound;
    uint8_t head[kHeaderSize];
    const size_t n = std::fread(head, 1, sizeof head, f);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) return SpStatReadFailed;
    // A file shorter than 128 bytes is refused by parseHeader through n. The declared size is not
    // compared with the file's length here, so success does not mean that fromBytes would accept
    // the file.
    return parseHeader(ByteView(head, n), header);
}

SpStatus IccProfile::fromBytes(std::vector<uint8_t> bytes, bool exactSize, std::shared_ptr<const IccProfile>& out) {
    out.reset();
    // The constructor is private, so make_shared cannot reach it; nothrow turns a failed
    // allocation into a status.
    std::shared_ptr<IccProfile> p(new (std::nothrow) IccProfile);
    if (!p) return SpStatNoMemory;
    const ByteView all(bytes.data(), bytes.size());
    if (SpStatus s = parseHeader(all, p->header_); s) return s;
    const uint64_t declared = p->header_.profileSize;
    if (declared > all.size() || declared > kMaxProfileSize) return SpStatNotAProfile;
    // With 1000 bytes and a declared size of 600, exactSize keeps 600 and otherwise all 1000 stay.
    // The view below covers 600 in both cases, so no tag may reach into the trailing bytes. It is
    // made after the resize because it refers to the vector's storage.
    if (exactSize) bytes.resize(declared);
    const ByteView view(bytes.data(), declared);

    // The tag directory: every entry must lie inside the profile, and what
    // each tag claims to hold must lie inside the tag.
    ByteReader r(view, ByteOrder::Big);
    r.seek(kHeaderSize);
    uint32_t count = 0;
    // The count is checked against the bytes before reserve uses it, so a huge count cannot cause
    // a huge allocation. Three tags, for example, need 132 + 3 * 12 = 168 bytes.
    if (!r.u32(count) || !view.containsArray(kHeaderSize + 4, count, 12)) return SpStatNotAProfile;
    p->tags_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        TagEntry t{};
        r.u32(t.signature);
        r.u32(t.offset);
        r.u32(t.size);
        const auto stored = view.sub(t.offset, t.size);
        if (!r.ok() || !stored || !IccTagCheck::countsFit(*stored)) return SpStatNotAProfile;
        p->tags_.push_back(t);
    }
    // This has to come before the trial open, because openLcms reads bytes_ and not the parameter.
    p->bytes_ = std::move(bytes);

    // What the engine cannot open is no use to anybody: refuse it now rather
    // than at the first transform.
    cmsHPROFILE h = p->openLcms(CmsLibrary::instance().context());
    if (!h) return SpStatNotAProfile;
    cmsCloseProfile(h);
    out = std::move(p);
    return SpStatSuccess;
}

SpStatus IccProfile::fromFile(const char* path, std::shared_ptr<const IccProfile>& out) {
    out.reset();
    std::vector<uint8_t> bytes;
    if (SpStatus s = readFile(path, kMaxProfileSize, bytes); s) return s;
    return fromBytes(std::move(bytes), false, out);
}

const IccProfile::TagEntry* IccProfile::findTag(uint32_t signature) const {
    // If a signature occurs twice in the directory, the first entry wins.
    for (const auto& t : tags_)
        if (t.signature == signature) return &t;
    return nullptr;
}

bool IccProfile::hasTag(uint32_t signature) const { return findTag(signature) != nullptr; }

cmsHPROFILE IccProfile::openLcms(cmsContext context) const {
    return cmsOpenProfileFromMemTHR(context, bytes_.data(), cmsUInt32Number(bytes_.size()));
}

// A description that is present but has no ASCII form still succeeds, with empty text; only a
// profile or tag that LittleCMS cannot read gives an error.
SpStatus IccProfile::readDescription(std::string& text) const {
    text.clear();
    cmsHPROFILE h = openLcms(CmsLibrary::instance().context());
    if (!h) return SpStatTagUnreadable;
    SpStatus status = SpStatTagUnreadable;
    if (auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(h, cmsSigProfileDescriptionTag))) {
        // The first call, without a buffer, only asks for the size including the closing NUL; the
        // second fills a buffer of that size. The text is copied out before the profile is closed,
        // because the tag object belongs to the handle.
        const cmsUInt32Number n = cmsMLUgetASCII(mlu, cmsNoLanguage, cmsNoCountry, nullptr, 0);
        if (n > 0) {
            std::vector<char> buf(n);
            cmsMLUgetASCII(mlu, cmsNoLanguage, cmsNoCountry, buf.data(), n);
            text.assign(buf.data());
        }
        status = SpStatSuccess;
    }
    cmsCloseProfile(h);
    return status;
}

// The value is cleared first and filled only after both allocations succeed, so every error leaves
// it empty with nothing to release.
SpStatus IccProfile::readTag(uint32_t signature, SpTagValue& value) const {
    value = SpTagValue{};
    const TagEntry* t = findTag(signature);
    if (!t) return SpStatTagNotFound;
    const ByteView view(bytes_.data(), bytes_.size());
    const auto stored = view.sub(t->offset, t->size);
    if (!stored) return SpStatTagUnreadable;
    uint32_t type = 0;
    if (!stored->u32(0, ByteOrder::Big, type)) return SpStatTagUnreadable;

    std::string text;
    bool isText = false;
    // The signature is tested before the type, so the profile description goes to LittleCMS
    // whichever type it is stored in. The textDescription branch further down serves tags with
    // other signatures.
    if (signature == iccSignature("desc")) {
        if (SpStatus s = readDescription(text); s) return s;
        isText = true;
    } else if (type == iccSignature("text")) {
        // 'text': type, 4 reserved bytes, ASCII up to the first NUL.
        if (stored->size() < 8) return SpStatTagUnreadable;
        const char* p = reinterpret_cast<const char*>(stored->data() + 8);
        // The length is bounded because the text may lack a NUL: a 20-byte tag yields at most 12
        // characters.
        text.assign(p, strnlen(p, stored->size() - 8));
        isText = true;
    } else if (type == iccSignature("desc")) {
        // textDescription: type, reserved, ASCII count (with its NUL), ASCII.
        uint32_t count = 0;
        // The count comes from the tag itself, so the bytes it claims must lie inside the tag
        // before they are scanned.
        if (!stored->u32(8, ByteOrder::Big, count) || !stored->contains(12, count)) return SpStatTagUnreadable;
        const char* p = reinterpret_cast<const char*>(stored->data() + 12);
        text.assign(p, strnlen(p, count));
        isText = true;
    }

    auto* data = static_cast<uint8_t*>(std::malloc(stored->size() ? stored->size() : 1));
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    // Either allocation may have failed alone; freeing a null pointer does nothing, so both are
    // released without a test.
    if (!data || !copy) {
        std::free(data);
        std::free(copy);
        return SpStatNoMemory;
    }
    if (stored->size()) std::memcpy(data, stored->data(), stored->size());
    // The extra byte copies the closing NUL, which textLength does not count.
    std::memcpy(copy, text.c_str(), text.size() + 1);
    value.signature = signature;
    value.typeCode = isText ? SpTagTypeText : SpTagTypeData;
    value.typeSignature = type;
    value.textLength = uint32_t(text.size());
    value.text = copy;
    value.dataSize = uint32_t(stored->size());
    value.data = data;
    return SpStatSuccess;
}

} // namespace orvexcms
