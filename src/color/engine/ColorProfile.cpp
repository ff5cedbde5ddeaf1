/*
 * Wraps one library profile handle, which the object owns from construction to destruction. Both
 * constructors end by reading the description, so a finished profile already has its name. The
 * version is read on first request and kept, while size, header fields and profile bytes are asked
 * of the library each time. Library failures mostly throw, but a missing tag or an unavailable
 * transform gives a fallback value instead.
 */
#include "ColorProfile.h"

#include "CmsTransform.h"
#include "ColorEngine.h"
#include "NbErrorCodes.h"
#include "ScopeGuard.h"
#include "YlmErrp.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace NimbalCore {

namespace {

constexpr uint32_t kDescTag = IccSignature("desc");
constexpr uint32_t kVersionTag = IccSignature("K031");

// A failed query counts as an absent tag, so callers fall back instead of throwing.
bool TagPresent(SpProfile handle, uint32_t tag) {
    int32_t exists = 0;
    return SpTagExists(handle, tag, &exists) == SpStatSuccess && exists != 0;
}

// The tag's text; 1731 naming the operation when it cannot be read or freed.
std::string TagText(SpProfile handle, uint32_t tag, const char* operation) {
    SpTagValue value{};
    if (SpTagGetById(handle, tag, &value) != SpStatSuccess) YLM_THROW(operation, NbErrColorProfileFailed);
    // Copied before the tag is freed, since the value's text belongs to the library; null text
    // becomes an empty string.
    std::string text = value.text ? std::string(value.text, value.textLength) : std::string();
    if (SpTagFree(&value) != SpStatSuccess) YLM_THROW(operation, NbErrColorProfileFailed);
    return text;
}

} // namespace

// Takes over the handle, which is freed by the destructor, or by TakeDescription if reading the
// name throws.
ColorProfile::ColorProfile(SpProfile handle) : handle_(handle) { TakeDescription(); }

// Needs a running engine, because the profile is loaded into that engine's library instance.
ColorProfile::ColorProfile(const void* data, uint32_t size) {
    if (!data || SpProfileLoadFromBuffer(ColorEngine::LibraryInstance(), data, size, &handle_) != SpStatSuccess) {
        handle_ = 0;
        YLM_THROW("ColorProfile::ColorProfile(const void*)", NbErrColorProfileFailed);
    }
    TakeDescription();
}

void ColorProfile::TakeDescription() {
    // No destructor runs for a profile that fails to construct.
    const lumora::ScopeFail freeHandle([this] { SpProfileFree(&handle_); });
    description_ = Name();
}

ColorProfile::~ColorProfile() {
    if (handle_) SpProfileFree(&handle_);
}

// During construction description_ is still empty, so the tag is read; later calls return the
// stored text.
std::string ColorProfile::Name() {
    if (!handle_ || !description_.empty()) return description_;
    if (!TagPresent(handle_, kDescTag)) return "No description tag";
    std::string text = TagText(handle_, kDescTag, "ColorProfile::Name");
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // The search resumes at the same position after each erase, so longer runs shrink too: three
    // spaces become two, then one.
    for (size_t at = text.find("  "); at != std::string::npos; at = text.find("  ", at)) text.erase(at, 1);
    return text;
}

int ColorProfile::Version() {
    if (version_ != -1) return version_;
    // Set before the tag is read, so a missing tag, empty text or a read that throws leaves 0 for
    // later calls.
    version_ = 0;
    if (!handle_ || !TagPresent(handle_, kVersionTag)) return 0;
    const std::string text = TagText(handle_, kVersionTag, "ColorProfile::Version");
    if (!text.empty()) {
        const long v = std::strtol(text.c_str(), nullptr, 10);
        // Clamped because long may be wider than int: 3000000000 gives 2147483647.
        version_ = v > 2147483647L ? 2147483647 : v < -2147483647L ? -2147483647 : int(v);
    }
    return version_;
}

uint32_t ColorProfile::Size() {
    uint32_t size = 0;
    if (SpProfileGetProfileSize(handle_, &size) != SpStatSuccess)
        YLM_THROW("ColorProfile::Size", NbErrColorProfileFailed);
    return size;
}

int ColorProfile::CopyToBuffer(uint32_t size, uint8_t* buffer) {
    // The library gets the addresses of these local copies, so the caller's pointer and size stay
    // unchanged.
    uint8_t* at = buffer;
    uint32_t room = size;
    if (!buffer || SpProfileSaveToBuffer(handle_, &at, &room) != SpStatSuccess)
        YLM_THROW("ColorProfile::CopyToBuffer", NbErrColorProfileFailed);
    return 0;
}

// Size is asked first so that the buffer holds the whole profile; a failure in either step throws.
std::vector<uint8_t> ColorProfile::GetICCData() {
    std::vector<uint8_t> bytes(Size());
    CopyToBuffer(uint32_t(bytes.size()), bytes.data());
    return bytes;
}

uint32_t ColorProfile::GetDeviceColorSpace() {
    SpHeader header{};
    if (SpProfileGetHeader(handle_, &header) != SpStatSuccess)
        YLM_THROW("ColorProfile::GetDeviceColorSpace", NbErrColorProfileFailed);
    return header.dataColorSpace;
}

uint32_t ColorProfile::GetDeviceClass() {
    SpHeader header{};
    if (SpProfileGetHeader(handle_, &header) != SpStatSuccess)
        YLM_THROW("ColorProfile::GetDeviceClass", NbErrColorProfileFailed);
    return header.deviceClass;
}

YlmRefPtr<ColorTransform> ColorProfile::GetTransform(int kind) {
    SpXform xform = 0;
    // Failure gives a null reference rather than an exception, so callers must test the result.
    if (SpXformGet(handle_, 1, kind, &xform) != SpStatSuccess || !xform) return YlmRefPtr<ColorTransform>();
    return YlmRefPtr<ColorTransform>(new CmsTransform(YlmRefPtr<ColorSpaceDesc>(this), kind, xform, false));
}

} // namespace NimbalCore
