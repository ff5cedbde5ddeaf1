#pragma once
// The libjpeg error manager of the camera interface and of the finished JPEG
// images: libjpeg's error manager followed by the return point that the
// caller sets (setjmp) before each run of libjpeg calls. A libjpeg error
// comes back there with the value 1; no message text is ever built or shown,
// warnings are only counted, and a warning that the coded data ended before
// the picture did is kept as such: libjpeg then makes the rest of the
// picture up, and a caller takes that for the failure it is.
//
// Between setjmp and the end of the libjpeg calls, keep only plain data on the
// stack (no objects with destructors): the non-local return skips them.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct SdkJpegError {
    jpeg_error_mgr manager; // first, so libjpeg's err pointer is the record
    std::jmp_buf returnPoint;
    // The coded data ended (a marker or the end of the stream was met while
    // the decoder still wanted data) since the manager was set up or reset.
    bool dataEnded = false;
};

// Whether the data of the decode behind this manager (one set up by
// SdkInitJpegErrorManager) ended before the picture did.
bool SdkJpegDataEnded(j_common_ptr common);

// libjpeg's error_exit of the interface: returns to record->returnPoint with 1.
[[noreturn]] void SdkJpegErrorExit(j_common_ptr common);
// Fills the error manager and answers record->manager's address as libjpeg
// wants it for cinfo.err.
jpeg_error_mgr* SdkInitJpegErrorManager(SdkJpegError* record);
