/*
 * Routes libjpeg's errors and warnings into the caller's record instead of to text.
 * SdkInitJpegErrorManager installs the callbacks; libjpeg then hands them only its common struct,
 * and they reach the record by casting its err pointer, so that pointer must be to the manager
 * inside an SdkJpegError. Warnings leave a count and a flag for SdkJpegDataEnded, while an error
 * leaves through returnPoint.
 */
#include "SdkJpegErrorManager.h"

#include <cstring>

#include <jerror.h>

namespace {

SdkJpegError* RecordOf(j_common_ptr common) { return reinterpret_cast<SdkJpegError*>(common->err); }

void emitMessage(j_common_ptr common, int level) {
    // Negative levels are libjpeg's warnings; zero and above are trace messages, which leave no
    // mark.
    if (level >= 0) return;
    common->err->num_warnings++;
    // The Huffman decoder met a marker, or the source ran out, while the
    // picture still wanted coded data.
    const int code = common->err->msg_code;
    if (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF) RecordOf(common)->dataEnded = true;
}
void outputMessage(j_common_ptr) {}
void formatMessage(j_common_ptr, char* buffer) {
    if (buffer) buffer[0] = 0;
}
// libjpeg calls this as it starts on an image, so an earlier image's flag does not carry over.
void resetErrorManager(j_common_ptr common) {
    common->err->num_warnings = 0;
    common->err->msg_code = 0;
    RecordOf(common)->dataEnded = false;
}

} // namespace

void SdkJpegErrorExit(j_common_ptr common) {
    auto* record = reinterpret_cast<SdkJpegError*>(common->err);
    std::longjmp(record->returnPoint, 1);
}

bool SdkJpegDataEnded(j_common_ptr common) { return common && common->err && RecordOf(common)->dataEnded; }

jpeg_error_mgr* SdkInitJpegErrorManager(SdkJpegError* record) {
    record->dataEnded = false;
    jpeg_error_mgr& m = record->manager;
    std::memset(&m, 0, sizeof m);
    m.error_exit = SdkJpegErrorExit;
    m.emit_message = emitMessage;
    m.output_message = outputMessage;
    m.format_message = formatMessage;
    m.reset_error_mgr = resetErrorManager;
    m.trace_level = 0;
    m.num_warnings = 0;
    m.msg_code = 0;
    m.jpeg_message_table = nullptr;
    m.last_jpeg_message = 0;
    m.addon_message_table = nullptr;
    m.first_addon_message = 0;
    m.last_addon_message = 0;
    return &m;
}
