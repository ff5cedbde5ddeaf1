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
    ended = false;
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
    source->ended = false;
    size_t got = 0;
    try {
        got = source->file->Read(source->buffer, 1, size_t(source->bufferSize));
    } catch (...) {
        // A read that fails in any way ends the stream; the decoder sees its end.
        source->manager.next_input_byte = source->buffer;
        source->manager.bytes_in_buffer = 0;
        return FALSE;
    }
    uint8_t* start = source->buffer;
    source->manager.next_input_byte = start;
    if (got == 0) {
        // At the end of the file the source hands out an end-of-image
        // marker: two bytes, whatever the size of the buffer, as often as
        // libjpeg asks.
        start[0] = 0xFF, start[1] = JPEG_EOI;
        source->work.bytesStored += 2;
        source->manager.bytes_in_buffer = 2;
        source->work.bytesHanded += 2;
        source->ended = true;
        return TRUE;
    }
    FillWithEndMarkers(source->buffer + got, source->bufferSize - int64_t(got));
    source->work.bytesStored += uint64_t(source->bufferSize);
    source->manager.bytes_in_buffer = got;
    source->work.bytesHanded += got;
    return TRUE;
}

void JPEGFileSource::Skip(j_decompress_ptr decompressor, long count) {
    JPEGFileSource* source = SourceOf(decompressor);
    if (count <= 0) return;
    while (size_t(count) > source->manager.bytes_in_buffer) {
        count -= long(source->manager.bytes_in_buffer);
        // A skip past the end of the file (a segment that says it is longer
        // than what is left of a cut file) ends the data at once: the end
        // marker stays for libjpeg to find, instead of being handed out
        // and skipped two bytes at a time for the rest of the length.
        if (!Fill(decompressor) || source->ended) return;
    }
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= size_t(count);
}

} // namespace NimbalCore
