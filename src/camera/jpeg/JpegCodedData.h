#pragma once
// A JPEG frame header names a picture; the scans' entropy-coded data are
// what hold it. A decoder sized by the header alone would reserve memory for
// a picture the stream cannot carry and make it up from a few bytes: a
// progressive decode keeps the coefficients of every block at once (libjpeg
// reserves 128 bytes a block of each component when it starts, before it
// reads a scan), a sequential one hands back a picture of the header's size.
// Here the frame is weighed against the coded bytes the stream really holds:
// the bytes inside its scans, never a length that zeros after the data,
// comment or unknown segments, fill bytes or restart markers could grow.
//
// Which scans weigh: each block of a component is coded once in the first
// scan of its DC coefficients (of a sequential frame, in its scan), whose
// Huffman code for it is a bit at the least. The later scans of a
// progressive frame weigh nothing: an end-of-band run codes up to 32767
// blocks in a few bits, so a scan of a genuine flat picture is next to
// empty, and bytes put into such a scan to pad it would cover a claim of
// any size. So a frame is held when, for every component, the first scan of
// its DC coefficients holds a bit for each of its blocks (and of the other
// components that scan codes). A flat picture still costs its bit a block
// there, and is held; bytes that fill the first DC scan are decoded as its
// codes, so the claim they hold is a picture, a bit a block.
//
// The stream is read forward from its SOI, a segment's body skipped by its
// length, and only as far as the weighing needs (a scan header is read),
// so the cost follows the picture's claim, never the size of the file
// around it.
#include "ByteView.h"

#include <cstdint>
#include <cstdio>
#include <functional>

#include <jpeglib.h>

namespace lumora::jpeg {

// Reads up to count bytes at position (from the stream's SOI) into buffer;
// answers how many were read: fewer only at the end of what holds the
// stream, 0 past it.
using StreamRead = std::function<uint64_t(uint64_t position, uint8_t* buffer, uint64_t count)>;

// The entropy-coded bytes of the stream's scans, counted scan after scan
// until `enough` are counted (the answer may then pass it a little), the end
// of the image, or the end of the stream or of its structure. A stuffed
// 0xFF 0x00 counts as the one byte it codes; fill bytes and restart markers
// count nothing.
uint64_t CountCodedBytes(const StreamRead& read, uint64_t enough);
uint64_t CountCodedBytes(lumora::ByteView stream, uint64_t enough);

// Whether a lossless stream's coded data can hold a sensor of that many
// samples: each sample's difference is coded by a Huffman code of a bit or
// more. Asked before a cache grows to the decoded samples.
bool CodedDataHoldsSamples(const StreamRead& read, uint64_t samples);
bool CodedDataHoldsSamples(lumora::ByteView stream, uint64_t samples);

// Whether the stream's coded data can hold the frame libjpeg has read from
// it: every component's first DC scan holds a bit for each block it codes.
// Asked before the decode starts, so that no memory is reserved for a frame
// that is not held. An arithmetic-coded frame is never held: its coder may
// spend far less than a bit on a block, so no size of data bounds its
// picture (and the library version the program is written against has no
// such decoder).
bool CodedDataHoldsFrame(const jpeg_decompress_struct& header, const StreamRead& read);
bool CodedDataHoldsFrame(const jpeg_decompress_struct& header, lumora::ByteView stream);

} // namespace lumora::jpeg
