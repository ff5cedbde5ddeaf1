#pragma once
// libjpeg's source manager over an open File: the stream is read from the
// file's current position through one buffer of the caller's. Past the end
// of the file the source hands out an end-of-image marker, so that a cut
// stream ends where it is cut instead of being read again; a skip that runs
// past the end (a segment longer than what is left of a cut file) ends the
// data there. Reading a file, whole or cut, so costs time in proportion to
// its size, never to the lengths its segments claim.
//
// What the source does is counted (Work), so that its cost can be checked
// against the size of the file it reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace NimbalCore {

class File;

struct JPEGFileSource {
    // The source's work since it was attached.
    struct Work {
        uint64_t fills = 0;       // calls of the fill callback, from libjpeg or a skip
        uint64_t bytesStored = 0; // bytes written into the buffer: read from the file or end markers
        uint64_t bytesHanded = 0; // bytes made available to libjpeg
    };

    jpeg_source_mgr manager{}; // first: libjpeg's src pointer is the record
    File* file = nullptr;
    uint8_t* buffer = nullptr;
    int64_t bufferSize = 0;
    // The last fill found the end of the file.
    bool ended = false;
    Work work;

    // Makes this record the decompressor's source over the file, read from
    // its current position into buffer (bufferSize bytes, at least 2). The
    // record, the file and the buffer must outlive the decode. The buffer is
    // filled with end markers here.
    void Attach(j_decompress_ptr decompressor, File* file, uint8_t* buffer, int64_t bufferSize);

    // Bytes 0xFF 0xD9 repeated from `at`: any position in them finds an
    // end-of-image marker at most one byte later.
    static void FillWithEndMarkers(uint8_t* at, int64_t count);

private:
    static void Init(j_decompress_ptr decompressor);
    static boolean Fill(j_decompress_ptr decompressor);
    static void Skip(j_decompress_ptr decompressor, long count);
    static void Term(j_decompress_ptr) {}
};

} // namespace NimbalCore
