// Loading and storing filters: buffers, files and the filter data base.
#include "PsfStorage.h"

#include "FpFilterReader.h"
#include "FpFilterRecord.h"
#include "FpFilterWriter.h"
#include "Kestra.h"
#include "PsfFilterRecord.h"
#include "PsfStatus.h"

#include <cstring>
#include <string>

using namespace kestra;

namespace {

// Copies the caller's file properties into the form the file calls take; with no properties given,
// all fields stay zero.
SpFileProps propsOf(const PSFFileProps* props) {
    SpFileProps p{};
    if (props) {
        p.fileType = props->fileType;
        p.creator = props->creator;
        std::memcpy(p.reserved, props->reserved, sizeof p.reserved);
    }
    return p;
}

} // namespace

namespace kestra {

bool PsfFilterDbPath(const char* name, char* path, uint32_t size) {
    if (!name || !path || size == 0) return false;
    char folder[kDbPathSize];
    uint32_t room = sizeof folder;
    // A negative answer means the preference could not be read. Clearing the folder then sends the
    // code down the same path as an empty setting, to the system folder.
    if (VxReadStringPreference("vxfilter.ini", nullptr, nullptr, nullptr, "FilterFile", "psf_path", "", folder, &room) <
        0)
        folder[0] = 0;
    std::string full;
    if (folder[0]) {
        full = std::string(folder) + "/" + name;
    } else {
        char system[kDbPathSize];
        const uint32_t n = VxGetSystemDirectory(system, sizeof system);
        if (n == 0 || n >= sizeof system)
            full = name; // no folder to put it in: the name alone
        else
            full = std::string(system) + "/orvex/vxfms/" + name;
    }
    // The terminating zero needs room too: with size 512, a path of 511 characters fits and one of
    // 512 does not. A path that is too long is refused, not cut short, and the caller's array is
    // left untouched.
    if (full.size() + 1 > size) return false;
    std::memcpy(path, full.c_str(), full.size() + 1);
    return true;
}

} // namespace kestra

extern "C" {

// Makes the caller's record first, then the engine's filter, and joins the two at the end. The
// caller's handle stays 0 until everything has succeeded, so a failed load never hands out a
// half-built filter.
PSFStatus PSFLoadFilterFromBuffer(PSFCaller caller, const void* buffer, uint32_t size, PSFFilter* filter) {
    if (!filter) return PSFErrArgumentOutOfRange;
    *filter = 0;
    Handle handle;
    PsfFilterRecord* record;
    const int32_t made = PsfNewFilterRecord(caller, handle, record);
    if (made != PSFSuccess) return made;
    Handle fp;
    FpStatus st = FpNewFilterFromBuffer(fp, buffer, size);
    if (st == FpOk) {
        st = FpLoadKernelFromBuffer(fp, size, buffer);
        // The record does not hold this filter yet, so it has to be freed here if its kernel fails
        // to load.
        if (st != FpOk) FpFreeFilter(fp);
    }
    if (st != FpOk) {
        PsfUnlockFilterRecord(handle);
        freeBuffer(handle);
        // Whichever engine step failed, the caller gets this one status; the engine's own code is
        // dropped.
        return PSFErrFilterUnusable;
    }
    record->filter = fp;
    PsfSetFilterKind(record);
    PsfUnlockFilterRecord(handle);
    *filter = handle;
    return PSFSuccess;
}

PSFStatus PSFGetBufferSize(PSFFilter filter, uint32_t* size) {
    PsfFilterRecord* record;
    const int32_t open = PsfOpenFilter(filter, record);
    if (open != PSFSuccess) return open;
    uint32_t needed = 0;
    const FpStatus st = FpBufferSize(record->filter, needed);
    PsfUnlockFilterRecord(filter);
    // The size pointer is checked after the filter, so a filter that cannot be opened is reported
    // first, even when both are wrong.
    if (!size) return PSFErrArgumentOutOfRange;
    *size = needed;
    return PsfMapStatus(st);
}

PSFStatus PSFStoreFilterToBuffer(PSFFilter filter, void* buffer, uint32_t size, uint32_t* count) {
    if (!count) return PSFErrArgumentOutOfRange;
    *count = 0;
    PsfFilterRecord* record;
    const int32_t open = PsfOpenFilter(filter, record);
    if (open != PSFSuccess) return open;
    const Handle fp = record->filter;
    uint32_t needed = 0;
    FpStatus st = FpBufferSize(fp, needed);
    if (st != FpOk) {
        PsfUnlockFilterRecord(filter);
        return PsfMapStatus(st);
    }
    // This test comes before the one for a null buffer, which lets a caller ask for the size: with
    // no buffer and size 0, a filter of 900 bytes gives PSFErrBufferSize and a count of 900.
    if (needed > size) {
        PsfUnlockFilterRecord(filter);
        *count = needed;
        return PSFErrBufferSize;
    }
    if (!buffer) {
        PsfUnlockFilterRecord(filter);
        return PSFErrArgumentOutOfRange;
    }
    uint32_t written = needed;
    st = FpStoreFilter(fp, written, buffer);
    *count = written;
    PsfUnlockFilterRecord(filter);
    return PsfMapStatus(st);
}

// Reads the whole file into a temporary buffer and leaves the rest to PSFLoadFilterFromBuffer.
PSFStatus PSFLoadFilter(PSFCaller caller, const char* fileName, const PSFFileProps* fileProps, PSFFilter* filter) {
    if (!filter) return PSFErrArgumentOutOfRange;
    *filter = 0;
    if (!fileName) return PSFErrFilterFile;
    const SpFileProps props = propsOf(fileProps);
    uint32_t size = 0;
    if (!VxFileSize(fileName, &props, &size)) return PSFErrFilterFile;
    void* bytes = allocBufferPtr(size);
    if (!bytes) return PSFErrNoMemory;
    VxFileId file;
    if (!VxFileOpen(fileName, "r", &props, &file)) {
        freeBufferPtr(bytes);
        return PSFErrFilterFile;
    }
    uint32_t got = size;
    // A read that succeeds but delivers fewer bytes than the size asked for earlier counts as a
    // failure, so a partly filled buffer is never parsed.
    const bool read = VxFileRead(file, bytes, &got) && got == size;
    VxFileClose(file);
    if (!read) {
        freeBufferPtr(bytes);
        return PSFErrFilterFile;
    }
    const PSFStatus st = PSFLoadFilterFromBuffer(caller, bytes, size, filter);
    // The bytes go whether or not the load worked, so a loaded filter must not keep pointers into
    // them.
    freeBufferPtr(bytes);
    return st;
}

PSFStatus PSFStoreFilter(PSFFilter filter, const char* fileName, const PSFFileProps* fileProps) {
    uint32_t size = 0;
    PSFStatus st = PSFGetBufferSize(filter, &size);
    if (st != PSFSuccess) return st;
    if (!fileName) return PSFErrFilterFile;
    void* bytes = allocBufferPtr(size);
    if (!bytes) return PSFErrNoMemory;
    uint32_t count = 0;
    // The filter is written to memory before the file is opened, so a filter that cannot be stored
    // leaves an existing file of that name alone.
    st = PSFStoreFilterToBuffer(filter, bytes, size, &count);
    if (st != PSFSuccess) {
        freeBufferPtr(bytes);
        return st;
    }
    const SpFileProps props = propsOf(fileProps);
    VxFileId file;
    if (!VxFileOpen(fileName, "w", &props, &file)) {
        freeBufferPtr(bytes);
        return PSFErrFilterFile;
    }
    const bool written = VxFileWrite(file, bytes, count) != 0;
    freeBufferPtr(bytes);
    // The file is closed even after a failed write, and a failed close also fails the store, since
    // data held back until then may be lost.
    const bool closed = VxFileClose(file) != 0;
    return written && closed ? PSFSuccess : PSFErrFilterFile;
}

PSFStatus PSFLoadFilterFromDB(PSFCaller caller, const char* filterName, PSFFilter* filter) {
    if (!filter) return PSFErrArgumentOutOfRange;
    *filter = 0;
    char path[kDbPathSize];
    // A null name and a path that does not fit both come back as false and are reported as a file
    // error.
    if (!PsfFilterDbPath(filterName, path, sizeof path)) return PSFErrFilterFile;
    const PSFFileProps props{};
    return PSFLoadFilter(caller, path, &props, filter);
}

PSFStatus PSFStoreFilterToDB(PSFFilter filter, const char* filterName) {
    char path[kDbPathSize];
    if (!PsfFilterDbPath(filterName, path, sizeof path)) return PSFErrFilterFile;
    const PSFFileProps props{};
    return PSFStoreFilter(filter, path, &props);
}

} // extern "C"
