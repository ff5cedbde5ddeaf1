/*
 * Opens a developed TIFF and renders its main image or its thumbnail into a caller's pixel array.
 * Open reads the head of the file through FindIFDOffsets and then parses the directories in turn,
 * once per object. RenderImage and RenderThumbnail both end in RenderImageInternal, which moves
 * down the picture in small blocks: ReadImageData fetches packed rows into a buffer and
 * ConvertPixels takes them on to the destination. Opening reports failure by a code, rendering by
 * throwing. RotatePixelRows and ConvertRows are separate helpers for callers that already hold
 * packed rows.
 */
#include "FinishedTIFFImage.h"

#include "CameraSettingsStrings.h"
#include "File.h"
#include "PixelArray.h"
#include "ProgressCB.h"
#include "StImageClosableFlagRestorer.h"
#include "StImageRenderingFlagRestorer.h"
#include "YlmError.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cstring>

namespace NimbalCore {

namespace {

// Restores the rendering flag however the render ends.
} // namespace

FinishedTIFFImage::FinishedTIFFImage(const FilePathSpec& path) : FinishedImage(path) {
    containerKind_ = 2;
    fileType_ = 1;
    infoTextHead_ = CameraSettingsStrings().GetString(CameraSettingsStrings::TiffFile) + "\n";
}

FinishedTIFFImage::~FinishedTIFFImage() {
    if (file_ && file_->IsOpen()) file_->Close();
}

// Each step runs only while result is still 0, so the first failing step decides the code
// returned. An exception from any of them is turned into NbErrImageFileOpenFailed, so callers need
// to check only the return value.
int FinishedTIFFImage::Open() {
    int result = 0;
    try {
        file_->Open(6);
        result = Image::Open();
        // Once an Open has succeeded, later ones skip the directories and only open the file
        // again, relying on the values parsed the first time.
        if (!headerRead_ && result == 0) {
            result = FindIFDOffsets();
            if (result == 0) result = ParseMainIFD();
            if (result == 0 && !finishedZyn_) result = NbErrNotFinishedImage;
            if (result == 0) result = ParsePrivateIFD();
            if (result == 0) result = ParseThumbnailIFD();
            if (result == 0) result = ParseExifIFD();
        }
        // The head of the file is needed only while the directories are parsed, so an empty buffer
        // replaces it here, with the file length kept. Whatever runs after this must work from
        // parsed values, not from the bytes.
        SetFileBytes({}, fileLength_);
        if (result == 0) CopyCopyrightToIPTC();
    } catch (...) {
        // Any failure while the structure is read means the file cannot be opened.
        result = NbErrImageFileOpenFailed;
    }
    // An exception may have jumped over the release above, so it is repeated here. The file and
    // the base class are closed only if they got as far as being open.
    if (result != 0) {
        SetFileBytes({}, fileLength_);
        if (file_->IsOpen()) file_->Close();
        if (open_) Image::Close();
        return result;
    }
    // Set only after complete success, so an Open that failed part way parses everything again on
    // the next try.
    headerRead_ = true;
    RemoveFileTypeLines(cameraSettingsBlock_);
    RemoveDimensionLines(cameraSettingsBlock_);
    return 0;
}

void FinishedTIFFImage::Close() {
    if (file_->IsOpen()) file_->Close();
    Image::Close();
}

void FinishedTIFFImage::CalculateClickBalance(int, int, uint16_t*, uint16_t*, uint16_t*) {
    YLM_THROW("FinishedTIFFImage", NbErrNotSupported);
}

void FinishedTIFFImage::SetCameraSettings() { YLM_THROW("FinishedImage::SetCameraSettings", NbErrNotSupported); }

// Loads at most kHeaderBytes from the start of the file and takes the directory offsets from them.
// A missing Exif directory or a missing second directory is an error here; a missing private
// directory is not, and leaves privateIFD_ at 0 for ParsePrivateIFD to deal with.
int FinishedTIFFImage::FindIFDOffsets() {
    const int64_t fileSize = file_->GetSize();
    if (fileSize <= 0) return NbErrImageFileOpenFailed;
    // A file shorter than 32768 bytes is read whole: a 5000 byte file gives a 5000 byte buffer,
    // and the exact read below does not ask for more than exists.
    const uint64_t size = std::min<uint64_t>(uint64_t(fileSize), kHeaderBytes);
    std::vector<uint8_t> bytes(size);
    try {
        file_->Seek(0, SEEK_SET);
        if (file_->ReadExactly(bytes.data(), 1, size) != size) return NbErrImageFileOpenFailed;
    } catch (...) {
        // Any failure while the head is read means the file cannot be opened.
        return NbErrImageFileOpenFailed;
    }
    // The buffer is handed over before the byte order is detected, since that and the lookups
    // below read from the installed bytes. The length passed is that of the whole file, not of the
    // part read.
    SetFileBytes(std::move(bytes), uint64_t(fileSize));
    if (!DetectByteOrder(0)) return NbErrImageFileOpenFailed;
    tiffBase_ = 0;
    uint32_t ifd0 = 0;
    // A TIFF header holds the offset of its first directory at byte 4. The directory begins with a
    // two-byte entry count, so at least those two bytes must lie within the view.
    if (!view_.u32(4, order_, ifd0) || !view_.contains(ifd0, 2)) return NbErrImageFileOpenFailed;
    ifd0_ = ifd0;
    exifIFD_ = GetIFDValue(ifd0_, TagExifIFD);
    if (exifIFD_ == 0) return NbErrImageFileOpenFailed;
    privateIFD_ = GetIFDValue(ifd0_, TagPrivateIFD);
    ifd1_ = GetNextIFD(ifd0_);
    if (ifd1_ == 0) return NbErrImageFileOpenFailed;
    return 0;
}

// Takes the pixel size from the main image, so rows of a thumbnail with another sample count need
// the overload that is given the size.
int FinishedTIFFImage::RotatePixelRows(uint8_t* destination, const uint8_t* source, int width, int rows, int angle) {
    return RotatePixelRows(destination, source, width, rows, angle, samplesPerPixel_ * bytesPerSample_);
}

// Copies pixel by pixel with memcpy, so source and destination must not overlap. For quarter turns
// the destination rows are `rows` pixels wide, not `width`. An angle outside the listed ones
// copies nothing, yet returns the pixel size just as a turn does.
int FinishedTIFFImage::RotatePixelRows(uint8_t* destination, const uint8_t* source, int width, int rows, int angle,
                                       int p) {
    const int64_t w = width, h = rows;
    auto copyPixel = [&](int64_t to, int64_t from) { std::memcpy(destination + to * p, source + from * p, size_t(p)); };
    switch (angle) {
    case 0: std::memcpy(destination, source, size_t(w * h * p)); return int(w * h * p);
    case 180:
    case -180:
        // Reversing the order of all pixels turns the picture half way round: with 3 by 2 pixels,
        // pixel 0 goes to 5 and pixel 4 to 1.
        for (int64_t k = 0; k < w * h; ++k) copyPixel(w * h - 1 - k, k);
        return p;
    case 90:
    case -270:
        // Source row i becomes destination column h - 1 - i, a clockwise turn. With w = 3 and h =
        // 2, the top left pixel goes to index 1, the right end of the new first row.
        for (int64_t i = 0; i < h; ++i)
            for (int64_t j = 0; j < w; ++j) copyPixel(j * h + (h - 1 - i), i * w + j);
        return p;
    case 270:
    case -90:
        // Counterclockwise: source row i becomes column i, read from the bottom up. With w = 3 and
        // h = 2, the top left pixel goes to index 4, the start of the last of three rows.
        for (int64_t i = 0; i < h; ++i)
            for (int64_t j = 0; j < w; ++j) copyPixel((w - 1 - j) * h + i, i * w + j);
        return p;
    default: return p;
    }
}

void FinishedTIFFImage::SetBufferIntoPixelArray(PixelArray& destination, uint8_t* destinationRow,
                                                const uint8_t* sourceRows, int width, int rows) {
    ConvertRows(destination, destinationRow, sourceRows, width, rows, samplesPerPixel_, bytesPerSample_);
}

// Source rows are packed without padding, while destination rows are spaced by the array's own row
// stride. An unsupported pixel type throws; a sample size other than one or two bytes returns with
// the destination untouched.
void FinishedTIFFImage::ConvertRows(PixelArray& destination, uint8_t* destinationRow, const uint8_t* sourceRows,
                                    int width, int rows, int sourceSamples, int sourceBytes) {
    const int type = destination.GetPixelType();
    if (type != PixelArray::RGB && type != PixelArray::BGR && type != PixelArray::XRGB && type != PixelArray::BGRX)
        YLM_THROW("finishedTIFFImage::SetBufferIntoPixelArray", NbErrRenderFailed);
    const int destBytes = destination.GetBytesPerSample();
    if (destBytes != 1 && destBytes != 2) return;
    const int d = sourceSamples * sourceBytes;
    const bool gray = sourceSamples == 1;
    // One source sample as a destination sample: 16 -> 8 keeps the high
    // byte, 8 -> 16 repeats the byte.
    auto sample = [&](const uint8_t* px, int k) -> uint16_t {
        // A gray pixel has a single sample, so every requested channel reads that one and the
        // result has equal red, green and blue.
        const uint8_t* s = px + (gray ? 0 : k) * sourceBytes;
        uint16_t v;
        if (sourceBytes == 2)
            std::memcpy(&v, s, 2);
        else
            v = uint16_t(s[0] * 257);
        // Both depths meet as a 16-bit value in host order, so two-byte source samples must
        // already be swapped, as GetImageData leaves them. The byte 0x80 becomes 0x8080, and
        // taking the high byte later gives 0x80 back unchanged.
        return v;
    };
    const int channels = (type == PixelArray::XRGB || type == PixelArray::BGRX) ? 4 : 3;
    // For each destination channel, the source sample to take; -1 marks the filler channel, which
    // is written as 0. The last entry stays unset for three-channel types, and the loop below does
    // not reach it.
    int order[4];
    switch (type) {
    case PixelArray::RGB: order[0] = 0, order[1] = 1, order[2] = 2; break;
    case PixelArray::BGR: order[0] = 2, order[1] = 1, order[2] = 0; break;
    case PixelArray::XRGB: order[0] = -1, order[1] = 0, order[2] = 1, order[3] = 2; break;
    default: order[0] = 2, order[1] = 1, order[2] = 0, order[3] = -1; break;
    }
    const int64_t rowStride = destination.GetRowBytes();
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = sourceRows + int64_t(r) * width * d;
        // The start is computed afresh for each row, so padding at the end of a destination row is
        // stepped over and left as it was.
        uint8_t* dst = destinationRow + int64_t(r) * rowStride;
        for (int x = 0; x < width; ++x, src += d) {
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = order[c] < 0 ? 0 : sample(src, order[c]);
                if (destBytes == 1)
                    *dst++ = uint8_t(v >> 8);
                else
                    std::memcpy(dst, &v, 2), dst += 2;
            }
        }
    }
}

void FinishedTIFFImage::GetImageData(int source, const NbRect& strip, VrelSharpenPlanes& layout) {
    ReadImageData(source, strip, layout, true);
}

// Fills layout.plane[0] with packed rows; the layout's strides are not consulted, so the buffer
// must hold strip width times height pixels. The file is opened first if need be, and a failure to
// do so is thrown.
void FinishedTIFFImage::ReadImageData(int source, const NbRect& strip, VrelSharpenPlanes& layout, bool toHostOrder) {
    if (const int status = EnsureOpen()) YLM_THROW("FinishedTIFFImage::GetImageData", status);
    uint8_t* buffer = static_cast<uint8_t*>(layout.plane[0]);
    if (source == 2) {
        // Thumbnail samples are one byte each, which is why no byte swap follows. The strip's left
        // and right are ignored: whole thumbnail rows are read.
        const uint64_t size =
            uint64_t(thumbnailChannels_) * uint64_t(thumbnailBounds_.Width()) * uint64_t(thumbnailBounds_.Height());
        // Each strip takes its own rows of the thumbnail.
        const uint64_t rowBytes = uint64_t(thumbnailChannels_) * uint64_t(thumbnailBounds_.Width());
        const uint64_t first = uint64_t(strip.top) * rowBytes;
        // The count is cut at the end of the thumbnail, so a strip reaching below its last row
        // reads only the rows that exist.
        const uint64_t count = std::min<uint64_t>(uint64_t(strip.Height()) * rowBytes, size - first);
        file_->ReadExactlyAt(int64_t(thumbnailOffset_ + first), buffer, count);
        return;
    }
    const uint64_t pixel = uint64_t(samplesPerPixel_) * uint64_t(bytesPerSample_);
    const uint64_t imageWidth = uint64_t(nativeRect_.Width());
    const uint64_t bytes = pixel * uint64_t(strip.Width());
    if (uint64_t(strip.Width()) == imageWidth) {
        // Whole rows lie one after the other in the file: one read.
        const uint64_t total = bytes * uint64_t(strip.Height());
        file_->ReadExactlyAt(int64_t(imageDataOffset_ + pixel * imageWidth * uint64_t(strip.top)), buffer, total);
    } else {
        // A strip narrower than the image has other pixels between its rows in the file, so each
        // row needs its own offset and read. In the buffer the rows still end up packed, `bytes`
        // apart.
        for (int64_t r = 0; r < strip.Height(); ++r) {
            const uint64_t at =
                imageDataOffset_ + pixel * (imageWidth * uint64_t(strip.top + r) + uint64_t(strip.left));
            file_->ReadExactlyAt(int64_t(at), buffer + r * int64_t(bytes), bytes);
        }
    }
    // Counts samples, not bytes: a strip 100 pixels wide with three 16-bit samples has 600 bytes
    // and so 300 values to swap in each row.
    if (toHostOrder && bytesPerSample_ == 2 && FileOrderIsNotHostOrder())
        SwapBytes16(reinterpret_cast<uint16_t*>(buffer), size_t(bytes / 2 * uint64_t(strip.Height())));
}

void FinishedTIFFImage::RenderImage(const ImageProcessParam& params, PixelArray& destination, bool useCrop,
                                    ProgressCB* progress, int) {
    RenderImageInternal(params, destination, useCrop, progress, 0);
}

void FinishedTIFFImage::RenderThumbnail(const ImageProcessParam& params, PixelArray& destination) {
    RenderImageInternal(params, destination, false, nullptr, 2);
}

// Source 2 selects the thumbnail, any other value the main image. Each failure is thrown, a cancel
// from the progress callback included, and rows converted before that stay in the destination.
void FinishedTIFFImage::RenderImageInternal(const ImageProcessParam& params, PixelArray& destination, bool useCrop,
                                            ProgressCB* progress, int source) {
    static constexpr const char* kOp = "FinishedTIFFImage::RenderImageInternal";
    // Both restorers are locals, so their destructors run on every way out, including the throws
    // below.
    StImageRenderingFlagRestorer renderingFlag(this);
    StImageClosableFlagRestorer closableFlag(this);
    if (const int status = EnsureOpen()) YLM_THROW(kOp, status);
    if (progress && !progress->Progress(0)) YLM_THROW(kOp, NbErrRenderCancelled);

    VrelSharpenPlanes target;
    // Rotation is put into the destination's layout rather than applied to pixels, so the loop
    // below can read the file from top to bottom whatever the angle.
    DescribePixelArray(destination, target);
    RotatePixelLayout(target, ImageProcessParam::WholeDegrees(params.rotation));

    // The crop applies to the main image only; a thumbnail is rendered whole.
    NbRect rect = source == 2 ? thumbnailBounds_ : (useCrop ? params.crop : nativeRect_);
    if (source == 2 && thumbnailOffset_ == 0) YLM_THROW(kOp, NbErrRenderFailed);
    const NbRect& bounds = source == 2 ? thumbnailBounds_ : nativeRect_;
    // Edges are inclusive, so a right edge equal to the bounds' right edge is still inside. This
    // check is what keeps the file offsets in ReadImageData within the pixel data of the chosen
    // picture.
    if (rect.Width() <= 0 || rect.Height() <= 0 || rect.left < bounds.left || rect.top < bounds.top ||
        rect.right > bounds.right || rect.bottom > bounds.bottom)
        YLM_THROW(kOp, NbErrRenderFailed);
    const int64_t height = rect.Height(), width = rect.Width();
    const int64_t stripRows = std::min<int64_t>(height, kStripRows);
    // Strips set how often progress is reported. A height of 600 gives two full strips of 256 rows
    // and a remainder of 88; a height of 100 makes one strip of 100 and no remainder.
    const int64_t fullStrips = height / stripRows, remainder = height % stripRows;
    const int channels = source == 2 ? thumbnailChannels_ : samplesPerPixel_;
    const int bytes = source == 2 ? 1 : bytesPerSample_;
    // A strip is read and converted a few rows at a time, so that the rows
    // are still in the processor's cache when they are converted.
    const int64_t rowBytes = width * channels * bytes;
    // With rows of 36000 bytes, 524288 / 36000 gives blocks of 14 rows. The lower limit of 1 keeps
    // a row larger than the budget working, and the upper one stops the buffer from exceeding a
    // strip.
    const int64_t blockRows = std::clamp<int64_t>(kCacheBlockBytes / rowBytes, 1, stripRows);
    std::vector<uint8_t> buffer(uint64_t(blockRows) * uint64_t(rowBytes));

    // A thumbnail may hold other sample counts than the picture's 1 or 3:
    // fewer than three is grey (its first sample), more is colour with the
    // extra samples passed over.
    const bool grey = channels < 3;
    VrelSharpenPlanes from{};
    from.channels = grey ? 1 : 3;
    from.bitsPerSample = 8 * bytes;
    from.pixelStride = channels * bytes;
    from.rowStride = int32_t(int64_t(from.pixelStride) * width);
    from.columns = int32_t(width);
    // For grey, all three planes point at the same first sample. For colour they start one sample
    // apart, and pixelStride, built from the real channel count, carries each past any extra
    // samples.
    for (int k = 0; k < 3; ++k) from.plane[k] = buffer.data() + (grey ? 0 : k * bytes);

    const YlmRefPtr<ColorTransform> transform =
        BuildFinishedColorTransform(params, sourceColorSpaceName_, source, target.bitsPerSample == 8 ? 8 : 16);
    // Copied 16-bit samples into 8-bit ones are taken as the file holds them.
    const bool narrow = !transform && bytes == 2 && target.bitsPerSample == 8;
    NbRect strip(rect.left, rect.top, rect.right, rect.top + int32_t(stripRows) - 1);
    // strip.top is the running position in the picture and is carried over from one call to the
    // next, along with the advanced destination planes, so strips must run in order.
    auto runStrip = [&](int64_t rows) {
        for (int64_t done = 0; done < rows;) {
            const int64_t n = std::min(blockRows, rows - done);
            NbRect block(strip.left, strip.top, strip.right, strip.top + int32_t(n) - 1);
            from.rows = int32_t(n);
            // Never past the destination's last row.
            VrelSharpenPlanes to = target;
            // If the target has 500 rows and this block of 14 starts at row 490, only 10 are
            // converted; from row 500 on the count is 0.
            to.rows = int32_t(std::clamp<int64_t>(target.rows - (strip.top - rect.top), 0, n));
            // When narrowing, the samples stay in file order and ConvertPixels is told whether
            // that differs from the host's. Both arguments must agree, or the wrong byte of each
            // sample would be taken.
            ReadImageData(source, block, from, !narrow);
            ConvertPixels(transform.Get(), from, to, narrow && FileOrderIsNotHostOrder());
            strip.top += int32_t(n);
            done += n;
            // Moves by the target's stride, which is the one left by RotatePixelLayout, so for a
            // turned picture the step follows the turned direction. Null planes stay null.
            for (void*& plane : target.plane)
                if (plane) plane = static_cast<uint8_t*>(plane) + n * int64_t(target.rowStride);
        }
    };
    for (int64_t i = 0; i < fullStrips; ++i) {
        runStrip(stripRows);
        // With two full strips this reports 1 and then 51; the final 100 comes after the remainder
        // is done.
        if (progress && !progress->Progress(int(i * 100 / fullStrips + 1))) YLM_THROW(kOp, NbErrRenderCancelled);
    }
    if (remainder) runStrip(remainder);
    if (progress && !progress->Progress(100)) YLM_THROW(kOp, NbErrRenderCancelled);
}

} // namespace NimbalCore
