/*
 * Holds a file descriptor, an IO reference and an image reference, each made from the one before,
 * and passes one render's status between threads. GetImageRectangle or Abandon stores the status
 * and signals; WaitForResult blocks until then and returns it.
 */
#include "RawFileSession.h"

#include "NbErrorCodes.h"
#include "RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace NimbalCore {

RawFileSession::RawFileSession(const YlmRefPtr<BBPlugIn>& plugIn_, int32_t context, const FilePathSpec& path_)
    : plugIn(plugIn_), driverContext(context), path(path_) {}

RawFileSession::~RawFileSession() { Close(); }

void RawFileSession::Open() {
    status = 0;
    fileHandle = lumora::RegularFile::open(path.GetPath(), O_RDONLY);
    if (fileHandle < 0) {
        status = NbErrImageFileOpenFailed;
        Close();
        return;
    }
    if (!plugIn || !plugIn->AllocIORefFromFileHandleRef || !plugIn->AllocImage) {
        status = NbErrImageFileOpenFailed;
        Close();
        return;
    }
    int32_t s = plugIn->AllocIORefFromFileHandleRef(driverContext, fileHandle, &ioRef);
    // Runs only once ioRef is valid; otherwise s keeps the first call's error.
    if (s == 0) s = plugIn->AllocImage(driverContext, ioRef, &imageRef);
    if (s != 0) {
        status = s;
        Close();
    }
}

void RawFileSession::Close() {
    if (plugIn && plugIn->FreeRef) {
        // The image reference goes before the IO reference it was made from, and the descriptor
        // under both goes last.
        if (imageRef != 0) plugIn->FreeRef(imageRef);
        if (ioRef != 0) plugIn->FreeRef(ioRef);
    }
    // Resetting the members makes a repeated Close harmless, as when the destructor follows a
    // failed Open.
    imageRef = 0;
    ioRef = 0;
    if (fileHandle >= 0) ::close(fileHandle);
    fileHandle = -1;
}

int32_t RawFileSession::GetImageRectangle(int32_t level, const DriverRect* rect, VrelSharpenPlanes* planes) {
    int32_t result = NbErrRenderFailed;
    try {
        result = plugIn->GetImageRectangle(imageRef, level, rect, planes, nullptr, nullptr);
    } catch (...) {
        // The driver is outside code: anything it throws is a failed render, answered to the waiting caller.
    }
    // Stored before the signal, so the woken thread reads this result.
    status = result;
    done.Set();
    return result;
}

void RawFileSession::Abandon(int32_t s) {
    status = s;
    done.Set();
}

int32_t RawFileSession::WaitForResult() {
    done.Wait(ThreadEvent::kInfinite);
    return status;
}

} // namespace NimbalCore
