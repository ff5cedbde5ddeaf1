#include "JPEGFileSource.h"

#include "File.h"

namespace NimbalCore {

namespace {

JPEGFileSource* SourceOf(j_decompress_ptr decompressor) { return reinterpret_cast<JPEGFileSource*>(decompressor->src); }

} // namespace

void JPEGFileSource::FillWithEndMarkers(uint8_t* at, int64_t count) {
    for (int64_t i = 0; i < count; ++i) at[i] = (i & 1) ? 0xD9 : 0xFF;
}

void JPEGFileSource::Attach(j_decompress_ptr decompressor, File* source, uint8_t* bytes, int64_t size) {
    manager = jpeg_source_mgr{};
    file = source;
    buffer = bytes;
    bufferSize = size;
    startOffset = 0;
    work = Work{};
    FillWithEndMarkers(buffer, bufferSize);
    manager.init_source = Init;
    manager.fill_input_buffer = Fill;
    manager.skip_input_data = Skip;
    manager.resync_to_restart = jpeg_resync_to_restart;
    manager.term_source = Term;
    decompressor->src = &manager;
}

void JPEGFileSource::Init(j_decompress_ptr decompressor) {
    JPEGFileSource* source = SourceOf(decompressor);
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = 0;
}

boolean JPEGFileSource::Fill(j_decompress_ptr decompressor) {
    JPEGFileSource* source = SourceOf(decompressor);
    ++source->work.fills;
    size_t got = 0;
    bool failed = false;
    try {
        got = source->file->Read(source->buffer, 1, size_t(source->bufferSize));
    } catch (...) {
        // A read that fails in any way ends the stream; the decoder sees its end.
        failed = true;
    }
    FillWithEndMarkers(source->buffer + got, source->bufferSize - int64_t(got));
    source->work.bytesStored += uint64_t(source->bufferSize);
    source->manager.next_input_byte = source->buffer + source->startOffset;
    if (failed) {
        source->manager.bytes_in_buffer = 0;
        return FALSE;
    }
    // At the end of the file the source hands out an end-of-image marker.
    source->manager.bytes_in_buffer = got == 0 ? 2 : got;
    source->work.bytesHanded += source->manager.bytes_in_buffer;
    return TRUE;
}

void JPEGFileSource::Skip(j_decompress_ptr decompressor, long count) {
    JPEGFileSource* source = SourceOf(decompressor);
    if (count <= 0) return;
    while (size_t(count) > source->manager.bytes_in_buffer) {
        count -= long(source->manager.bytes_in_buffer);
        if (!Fill(decompressor)) return;
    }
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= size_t(count);
}

} // namespace NimbalCore
