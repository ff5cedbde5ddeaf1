#pragma once
// A JPEG frame header names a picture; the scans' entropy-coded data are
// what hold it. A decoder sized by the header alone (a progressive decode
// keeps every coefficient block at once, a sequential one hands back a
// picture of the header's size) would reserve memory for a picture the
// stream cannot carry and make it up from a few bytes. Here the frame is
// weighed against the coded bytes the stream really holds: the bytes inside
// its scans, never a length that zeros after the data, comment or unknown
// segments, fill bytes or restart markers could grow.
//
// The stream is read forward from its SOI, a segment's body skipped by its
// length, and only as far as the weighing needs, so the cost follows the
// picture's claim, never the size of the file around it.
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

// The fewest coded bytes that can hold the frame of a header libjpeg has
// read: every block's DC difference is coded once, in a scan of its own
// component, by a Huffman code of at least one bit, whatever the frame's
// process; so a block costs a bit at the least.
uint64_t LeastCodedBytes(const jpeg_decompress_struct& header);

// Whether the stream's coded data can hold the frame libjpeg has read from
// it. An arithmetic-coded frame is never held: its coder may spend far less
// than a bit on a block, so no size of data bounds its picture (and the
// library version the program is written against has no such decoder).
bool CodedDataHoldsFrame(const jpeg_decompress_struct& header, const StreamRead& read);
bool CodedDataHoldsFrame(const jpeg_decompress_struct& header, lumora::ByteView stream);

} // namespace lumora::jpeg
