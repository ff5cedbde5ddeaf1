/*
 * Reads the few facts needed to classify a raw TIFF container and to find where its header ends.
 * The methods that go past the first bytes read the TIFF header before anything else, because it
 * gives both the byte order and the offset of the first IFD. Errors from RawTiffReader are passed
 * on as they are.
 */
#include "RawContainer.h"

#include "RawIfdRecord.h"
#include "RawTiffReader.h"

using lumora::ByteOrder;
using lumora::ByteView;

VqStatus RawContainer::HeaderLength(ByteView tiff, uint32_t& length) {
    length = 0;
    RawTiffReader reader;
    uint32_t first = 0;
    if (VqStatus s = reader.ReadHeader(tiff, first)) return s;
    uint32_t word = 0;
    // The word sits right behind the 8-byte TIFF header, in the file's own byte order.
    if (!tiff.u32(8, reader.order(), word)) return VQ_ERR_READ_PAST_BUFFER;
    length = word > kMaxHeaderLength ? kMaxHeaderLength : word;
    return VQ_OK;
}

VqStatus RawContainer::HeaderLengthFromSubIfd(ByteView tiff, uint32_t& length, uint64_t fileSize, uint32_t tiffOffset) {
    length = 0;
    RawTiffReader reader;
    uint32_t first = 0;
    if (VqStatus s = reader.ReadHeader(tiff, first)) return s;
    RawIfdRecord record;
    if (VqStatus s = reader.ReadIfd(tiff, first, record, nullptr, nullptr, false)) return s;
    if (record.subIfdCount < 2 || record.subIfds[1] == 0) return VQ_ERR_BAD_FILE;
    // Copied out first, because the next ReadIfd is given the same record to fill.
    const uint32_t rawIfd = record.subIfds[1];
    if (VqStatus s = reader.ReadIfd(tiff, rawIfd, record, nullptr, nullptr, false)) return s;
    // The sensor data starts where the header ends: an offset that is 0, past
    // the cap of the header word or past the end of the file cannot be a
    // header length.
    const uint32_t offset = record.stripOffsets[0];
    // The strip offset counts from the TIFF start, so tiffOffset is added, in 64 bits so that the
    // sum cannot wrap. A fileSize of 0 skips the size test.
    if (offset == 0 || offset > kMaxHeaderLength || (fileSize != 0 && uint64_t(offset) + tiffOffset > fileSize))
        return VQ_ERR_BAD_FILE;
    length = offset;
    return VQ_OK;
}

bool RawContainer::IsJpegStart(ByteView head) {
    uint8_t a = 0, b = 0;
    return head.u8(0, a) && head.u8(1, b) && a == 0xFF && b == 0xD8;
}

bool RawContainer::IsTiffStart(ByteView head) {
    // The order found is dropped; only whether the header is recognised counts.
    ByteOrder order = ByteOrder::Little;
    return RawTiffReader::HeaderOrder(head, order);
}

// Only the raw TIFF kind can change, and it takes both a width above kRgbMinWidth and a non-zero
// model id; other kinds come back as given.
int32_t RawContainer::RecogniseKind(int32_t entryKind, uint32_t ifd0Width, int32_t modelId) {
    if (entryKind == lumora::vq::kFileRawTiff && ifd0Width > kRgbMinWidth && modelId != 0)
        return lumora::vq::kFileRgbTiff;
    return entryKind;
}

VqStatus RawContainer::ReadMainAndPrivate(ByteView tiff, RawIfdRecord& main, RawIfdRecord& privateIfd,
                                          LookTable* looks) {
    RawTiffReader reader;
    uint32_t first = 0;
    if (VqStatus s = reader.ReadHeader(tiff, first)) return s;
    if (VqStatus s = reader.ReadIfd(tiff, first, main, nullptr, nullptr, false)) return s;
    // The private IFD's offset comes from the main one, so main is read first and stays filled
    // when this check fails.
    if (main.privateIfd == 0) return VQ_ERR_BAD_FILE;
    return reader.ReadIfd(tiff, main.privateIfd, privateIfd, nullptr, looks, false);
}
