// The exported Vx services and movable-buffer calls of the library.
#include "BufferRegistry.h"
#include "LoadedModules.h"
#include "MemoryStream.h"
#include "ModuleResources.h"
#include "ModuleStrings.h"
#include "ORVEXCMS.h"
#include "PortableFiles.h"
#include "PreferenceFile.h"
#include "ThreadMemory.h"

#include <LocalTime.h>
#include <Locations.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>

using namespace orvexcms;

namespace {

// What a VxCriticalSection area holds: a tag and the lock it stands for.
struct LockArea {
    // Equals kLockTag only while the area holds a lock made by VxInitializeCriticalSection.
    uint64_t tag;
    // Owned by the area and freed by VxDeleteCriticalSection.
    std::recursive_mutex* mutex;
};
// LockArea is moved in and out of the caller's area with memcpy, so a larger struct would run past
// its end.
static_assert(sizeof(LockArea) <= sizeof(VxCriticalSection), "lock area must fit the caller's 24 bytes");
constexpr uint64_t kLockTag = 0x4F56584C4F434B31ull; // "OVXLOCK1"

} // namespace

extern "C" {

VxBufferHandle allocBufferHandle(uint32_t size) { return BufferRegistry::instance().alloc(size); }
void* lockBuffer(VxBufferHandle handle) { return BufferRegistry::instance().lock(handle); }
void unlockBuffer(VxBufferHandle handle) { BufferRegistry::instance().unlock(handle); }
void freeBuffer(VxBufferHandle handle) { BufferRegistry::instance().free(handle); }
void* allocBufferPtr(uint32_t size) { return BufferRegistry::instance().allocLocked(size); }
void freeBufferPtr(void* pointer) { BufferRegistry::instance().freeByPointer(pointer); }
VxBufferHandle unlockBufferPtr(void* pointer) { return BufferRegistry::instance().unlockByPointer(pointer); }
VxBufferHandle getHandleFromPtr(void* pointer) { return BufferRegistry::instance().handleOf(pointer); }
// Plain heap memory that the buffer registry does not know, to be released with freeSysBufferPtr.
// Size 0 gets one byte.
void* allocSysBufferPtr(uint32_t size) { return std::malloc(size ? size : 1); }
void freeSysBufferPtr(void* pointer) { std::free(pointer); }

void* VxThreadMemCreate(const void* key, int32_t scope, uint32_t size) {
    return ThreadMemory::instance().create(key, scope, size);
}
void* VxThreadMemFind(const void* key, int32_t scope) { return ThreadMemory::instance().find(key, scope); }
void VxThreadMemUnlock(const void* key, int32_t scope) { ThreadMemory::instance().unlock(key, scope); }
void VxThreadMemDestroy(const void* key, int32_t scope) { ThreadMemory::instance().destroy(key, scope); }

// If the mutex cannot be allocated, the area stays all zero and a later delete ignores it. An area
// already in use must be deleted first, since its pointer is overwritten here.
void VxInitializeCriticalSection(VxCriticalSection* area) {
    if (!area) return;
    LockArea a{kLockTag, new (std::nothrow) std::recursive_mutex};
    std::memset(area, 0, sizeof *area);
    if (a.mutex) std::memcpy(area, &a, sizeof a);
}

void VxDeleteCriticalSection(VxCriticalSection* area) {
    if (!area) return;
    LockArea a;
    std::memcpy(&a, area, sizeof a);
    // An area that was zeroed or already deleted has no tag and is left alone. No thread may still
    // hold the lock when it is deleted.
    if (a.tag != kLockTag) return;
    delete a.mutex;
    std::memset(area, 0, sizeof *area);
}

int32_t VxFileSize(const char* name, const SpFileProps*, uint32_t* size) {
    if (!size) return 0;
    return PortableFiles::instance().size(name, *size) ? 1 : 0;
}
int32_t VxFileOpen(const char* name, const char* mode, const SpFileProps*, VxFileId* file) {
    if (!file) return 0;
    return PortableFiles::instance().open(name, mode, *file) ? 1 : 0;
}
int32_t VxFileRead(VxFileId file, void* buffer, uint32_t* size) {
    if (!size) return 0;
    return PortableFiles::instance().read(file, buffer, *size) ? 1 : 0;
}
int32_t VxFileWrite(VxFileId file, const void* buffer, uint32_t size) {
    return PortableFiles::instance().write(file, buffer, size) ? 1 : 0;
}
int32_t VxFileClose(VxFileId file) { return PortableFiles::instance().close(file) ? 1 : 0; }

// The two unnamed pointers are ignored; the stream is set up from mode, buffer and size alone.
int32_t VxOpen(void*, const char* mode, VxStream* stream, void*, void* buffer, uint32_t size) {
    return MemoryStream::open(mode, stream, buffer, size) ? 1 : 0;
}
int32_t Vx_read(VxStream* stream, void* destination, uint32_t count) {
    return MemoryStream::read(stream, destination, count) ? 1 : 0;
}
int32_t Vx_write(VxStream* stream, const void* source, uint32_t count) {
    return MemoryStream::write(stream, source, count) ? 1 : 0;
}
int32_t Vx_skip(VxStream* stream, uint32_t count) { return MemoryStream::skip(stream, count) ? 1 : 0; }
int32_t Vx_close(VxStream* stream) { return MemoryStream::close(stream) ? 1 : 0; }

int32_t VxGetCString(void* module, int32_t baseId, int32_t index, char* buffer, int32_t size) {
    // Added in 64 bits: baseId 2147483647 with index 1 gives 2147483648, which is reported as not
    // found instead of overflowing.
    const int64_t id = int64_t(baseId) + index;
    if (id < INT32_MIN || id > INT32_MAX) return VxStrNotFound;
    return ModuleStrings::text(module, int32_t(id), buffer, size);
}
int32_t VxGetProductVersion(void* module, char* buffer, int32_t size) {
    return ModuleStrings::productVersion(module, buffer, size);
}

// Returns 1 when the key was found, 0 when the default was used and -1 on failure. size holds the
// buffer's capacity on entry.
int32_t VxReadStringPreference(const char* file, void*, void*, void*, const char* section, const char* key,
                               const char* defaultValue, char* buffer, uint32_t* size) {
    if (!buffer || !size || *size == 0) return -1;
    std::string value;
    const bool found =
        file && section && key && PreferenceFile::read(PreferenceFile::pathOf(file), section, key, value);
    // A null file, section or key counts as not found, and a null default as an empty string.
    if (!found) value = defaultValue ? defaultValue : "";
    // A value of 5 characters needs 6 bytes. With a capacity of 5 the buffer becomes an empty
    // string, size becomes 6 and the result is -1; with 6 it is copied and size becomes 5, the
    // terminator not counted.
    if (value.size() + 1 > *size) {
        buffer[0] = 0;
        *size = uint32_t(value.size() + 1);
        return -1;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    *size = uint32_t(value.size());
    return found ? 1 : 0;
}

const VxResourceEntry* VxFindResource(void* module, const char* type, int32_t id) {
    return ModuleResources::find(module, type, id);
}
uint32_t VxSizeofResource(void* module, const VxResourceEntry* resource) {
    return ModuleResources::size(module, resource);
}
VxBufferHandle VxLoadResource(void* module, const VxResourceEntry* resource) {
    return ModuleResources::load(module, resource);
}
void VxFreeResource(VxBufferHandle handle) { BufferRegistry::instance().free(handle); }

void* VxGetModuleHandle(const char* name) { return LoadedModules::handleOf(name); }

uint32_t VxGetSystemDirectory(char* buffer, uint32_t size) {
    std::string dir = lumora::Locations::SystemDir().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty()) return 0;
    // For a path of 8 characters, size 8 writes nothing and returns 9, while size 9 copies it and
    // returns 8. A result larger than size therefore means the buffer was too small; 0 means there
    // is no directory.
    if (!buffer || dir.size() + 1 > size) return uint32_t(dir.size() + 1);
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return uint32_t(dir.size());
}

uint32_t VxGetCurrentProcessId(void) { return uint32_t(getpid()); }
// The kernel's thread id, the same number ThreadMemory puts in its keys for thread scope.
uint32_t VxGetCurrentThreadId(void) { return uint32_t(syscall(SYS_gettid)); }

void VxGetLocalTime(VxLocalTime* out) {
    if (!out) return;
    std::tm tm{};
    // The fields are passed on unshifted, so month and year keep the std::tm convention: months
    // from 0, years from 1900.
    lumora::LocalTime::fromTime(std::time(nullptr), tm);
    *out = VxLocalTime{tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon, tm.tm_year};
}

// The buffer needs up to 12 bytes: -2147483648 takes 11 characters and the terminator.
char* VxItoa(int32_t value, char* buffer) {
    if (!buffer) return nullptr;
    char digits[12];
    int n = 0;
    // Negated as unsigned, because the magnitude of INT32_MIN, 2147483648, does not fit in
    // int32_t.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    // Digits come out lowest first and are copied back in reverse; running at least once makes 0
    // print as one digit.
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    char* p = buffer;
    if (value < 0) *p++ = '-';
    while (n) *p++ = digits[--n];
    *p = 0;
    return buffer;
}

// Reading stops at the first character that is not a digit, and text without digits gives 0.
int32_t VxAtoi(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        // Held at 2147483648, one above INT32_MAX, so that a negative number can still reach
        // INT32_MIN. Capping after each digit also keeps v from overflowing on long input:
        // 9999999999 gives 2147483647, and with a minus sign -2147483648.
        if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return int32_t(v);
}

void* VxMemCpy(void* destination, const void* source, uint32_t count) {
    // memmove allows the two areas to overlap; with count 0 neither pointer is touched.
    if (count) std::memmove(destination, source, count);
    return destination;
}
void* VxMemSet(void* destination, int32_t byte, uint32_t count) {
    if (count) std::memset(destination, byte, count);
    return destination;
}

// count is the number of 16-bit values, not bytes. Swapping single bytes puts no alignment demand
// on the pointer.
void Vx_swab16(void* pointer, uint32_t count) {
    auto* p = static_cast<uint8_t*>(pointer);
    for (uint32_t i = 0; i < count; ++i, p += 2) std::swap(p[0], p[1]);
}
// count is in 32-bit values; the bytes 1 2 3 4 become 4 3 2 1.
void Vx_swab32(void* pointer, uint32_t count) {
    auto* p = static_cast<uint8_t*>(pointer);
    for (uint32_t i = 0; i < count; ++i, p += 4) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
}

} // extern "C"
