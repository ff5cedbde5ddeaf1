// FinishedJPEGImage: libjpeg decoding, the thumbnail sources and the strip
// rendering.
#include "FinishedJPEGImage.h"

#include "JpegCodedData.h"

#include "BlockOMemoryLock.h"
#include "ExportImageArray.h"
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

// A whole decode of `crop`, unturned, in colour or grey by the channels.
ImageProcessParam WholeDecode(const NbRect& crop, int channels) {
    ImageProcessParam params;
    params.rotation = 0.0f;
    params.crop = crop;
    params.colorMode = channels == 1 ? ImageProcessParam::ColorModeGrayscale : ImageProcessParam::ColorModeLinear;
    return params;
}

} // namespace

// The return point is valid only while this call is on the stack, so libjpeg calls that can raise
// an error have to run inside a body passed here. The jump runs no destructors, so a body must not
// create objects that own memory or locks.
template <class Body> int FinishedJPEGImage::Guarded(int failure, Body&& body) {
    // Read back after the long jump: kept in memory, not in a register the
    // jump may have reused.
    const volatile int code = failure;
    if (setjmp(error_.returnPoint)) return code;
    body();
    return 0;
}

// Denominators that have no decoded size, such as 3, give 0 by 0 just like those out of range.
std::pair<int32_t, int32_t> FinishedJPEGImage::GetOutputSize(int denominator) const {
    if (denominator < 0 || denominator >= kOutputSizes) return {0, 0};
    return {outputSizes_[denominator][0], outputSizes_[denominator][1]};
}

// Makes a new decompressor that reads file_ from its current position, so callers seek to the
// stream's start first. Any earlier decompressor ends here, and with it the chance to resume a
// render.
int FinishedJPEGImage::InitializeDecompressor() {
    DestroyDecompressor();
    std::memset(&decompressor_, 0, sizeof decompressor_);
    source_ = JPEGFileSource{};
    const int64_t size = file_->GetSize();
    if (size <= 0) return NbErrJPEGEmptyFile;
    // The buffer is as large as the file within the limits: a 40000-byte file gets 40000 bytes, a
    // 5 MB file 2097152. It is allocated again only when that size changes.
    const int64_t bufferSize = std::max<int64_t>(2, std::min(size, kSourceBufferBytes));
    if (int64_t(sourceBuffer_.size()) != bufferSize) sourceBuffer_.assign(size_t(bufferSize), 0);
    // The error manager must be in place before the decompressor is created, because creation
    // itself can raise an error. The created flag is set only after that succeeded, so
    // DestroyDecompressor leaves a failed creation alone.
    decompressor_.err = SdkInitJpegErrorManager(&error_);
    if (const int r = Guarded(NbErrJPEGCreateFailed, [this] { jpeg_create_decompress(&decompressor_); })) return r;
    decompressorCreated_ = true;
    source_.Attach(&decompressor_, file_.get(), sourceBuffer_.data(), bufferSize);
    return 0;
}

int FinishedJPEGImage::ReadHeader() {
    // Starting from "suspended" means that only a header libjpeg reports as complete counts as
    // read. TRUE makes a stream that holds tables but no image an error.
    int status = JPEG_SUSPENDED;
    if (Guarded(NbErrJPEGHeaderFailed, [&] { status = jpeg_read_header(&decompressor_, TRUE); }) ||
        status != JPEG_HEADER_OK)
        return NbErrJPEGHeaderFailed;
    return 0;
}

// The scale must be set after the header is read, which resets it to the default, and before
// decoding starts. The computed output size is what RenderImageInternal compares with its buffers.
int FinishedJPEGImage::ReadHeaderAtScale(int denominator) {
    if (const int r = ReadHeader()) return r;
    decompressor_.scale_num = 1;
    decompressor_.scale_denom = unsigned(denominator);
    return Guarded(NbErrJPEGScaleFailed, [this] { jpeg_calc_output_dimensions(&decompressor_); });
}

int FinishedJPEGImage::SetImageGeometryFromHeader() {
    // Rectangle edges are inclusive, so an image 4000 pixels wide ends at column 3999.
    nativeRect_ = NbRect(0, 0, int32_t(decompressor_.image_width) - 1, int32_t(decompressor_.image_height) - 1);
    samplesPerPixel_ = decompressor_.num_components;
    isColor_ = samplesPerPixel_ == 3;
    bytesPerSample_ = 1;
    return 0;
}

// A header whose sides are exchanged against nativeRect_ is accepted, and nativeRect_ follows it:
// 4000 by 3000 on record and 3000 by 4000 in the header gives 3000 by 4000. Another size, or
// another component count, is a mismatch.
int FinishedJPEGImage::CheckHeaderMatchesGeometry() {
    const int64_t w = decompressor_.image_width, h = decompressor_.image_height;
    if (w != nativeRect_.Width() && w == nativeRect_.Height() && h == nativeRect_.Width() &&
        h != nativeRect_.Height()) {
        nativeRect_ = NbRect(0, 0, int32_t(w - 1), int32_t(h - 1));
        dimensionsSwapped_ = true;
    }
    if (w == nativeRect_.Width() && h == nativeRect_.Height() && decompressor_.num_components == samplesPerPixel_)
        return 0;
    return NbErrJPEGHeaderMismatch;
}

// Hands the coded-data check a reader that counts positions from streamStart. The header must have
// been read into the decompressor already. An unknown file size, or a start at or beyond the end,
// gives false.
bool FinishedJPEGImage::CodedDataHoldsFrame(int64_t streamStart) {
    File* file = file_.get();
    int64_t size = -1;
    try {
        size = file->GetSize();
    } catch (const YlmErrp&) {
        return false;
    }
    if (streamStart < 0 || size <= streamStart) return false;
    const uint64_t end = uint64_t(size);
    const auto read = [file, streamStart, end](uint64_t position, uint8_t* buffer, uint64_t count) -> uint64_t {
        const uint64_t at = uint64_t(streamStart) + position;
        if (at >= end) return 0;
        // A read is cut at the end of the file: with the stream at 1000 in a file of 5000 bytes,
        // 300 bytes asked at position 3900 give 100. A failed read gives 0, so it counts as
        // missing data and no exception passes through the check.
        const uint64_t n = std::min(count, end - at);
        try {
            file->ReadExactlyAt(int64_t(at), buffer, size_t(n));
        } catch (const YlmErrp&) {
            return 0;
        }
        return n;
    };
    return lumora::jpeg::CodedDataHoldsFrame(decompressor_, read);
}

int FinishedJPEGImage::StartDecompressor(int64_t streamStart) {
    // The fast integer transform trades some accuracy for speed. libjpeg takes the choice when
    // decoding starts, so it must be set before that.
    decompressor_.dct_method = JDCT_IFAST;
    // A progressive decode keeps every coefficient block at once and a
    // sequential one sizes the picture it returns by the header: either
    // reserves memory for blocks the stream's coded data must hold.
    if (!CodedDataHoldsFrame(streamStart)) return NbErrJPEGStartFailed;
    // libjpeg can also return without having started when its source has no data; started then
    // stays 0 and the call fails.
    int started = 0;
    if (Guarded(NbErrJPEGStartFailed, [&] { started = jpeg_start_decompress(&decompressor_); }) || !started)
        return NbErrJPEGStartFailed;
    return 0;
}

// libjpeg raises an error when rows are still unread, so this is called only after the last row; a
// decode that stops earlier goes straight to DestroyDecompressor.
int FinishedJPEGImage::FinishDecompressor() {
    return Guarded(NbErrJPEGFinishFailed, [this] { jpeg_finish_decompress(&decompressor_); });
}

// May be called at any time and more than once. The created flag falls before libjpeg is called,
// so an error during the destruction does not lead to a second attempt on the same structure.
int FinishedJPEGImage::DestroyDecompressor() {
    resume_.live = false;
    if (!decompressorCreated_) return 0;
    decompressorCreated_ = false;
    return Guarded(NbErrJPEGDestroyFailed, [this] { jpeg_destroy_decompress(&decompressor_); });
}

// Reads the main stream's header to settle the geometry and the table of reduced sizes. No row is
// decoded, and the decompressor is given up at the end; each render makes or resumes its own.
int FinishedJPEGImage::ReadJPEGHeaderJustForOpenImage() {
    StImageClosableFlagRestorer closable(this);
    try {
        file_->Seek(0, SEEK_SET);
    } catch (const YlmErrp&) {
        return NbErrFileSeekFailed;
    }
    int result = InitializeDecompressor();
    if (result == 0) result = ReadHeader();
    // Only gray and three-component (YCbCr, RGB) files: four components
    // would not fit the buffers and layouts made for one or three.
    if (result == 0 &&
        (decompressor_.image_width < 8 || decompressor_.image_height < 8 ||
         (decompressor_.num_components != 1 && decompressor_.num_components != 3) || !CodedDataHoldsFrame(0)))
        result = NbErrJPEGHeaderFailed;
    if (result == 0) SetImageGeometryFromHeader();
    // This clears entry 0 as well, which belongs to the embedded thumbnail, so
    // ReadThumbnailJPEGHeader has to run after this method, as it does in Open.
    std::memset(outputSizes_, 0, sizeof outputSizes_);
    // libjpeg rounds reduced sizes up: a width of 1001 gives 126, 251, 501 and 1001 for these
    // denominators. The sizes are taken from libjpeg and not computed here because a render later
    // requires an exact match.
    for (int d : {8, 4, 2, 1}) {
        if (result != 0) break;
        decompressor_.scale_num = 1;
        decompressor_.scale_denom = unsigned(d);
        result = Guarded(NbErrJPEGScaleFailed, [this] { jpeg_calc_output_dimensions(&decompressor_); });
        outputSizes_[d][0] = int32_t(decompressor_.output_width);
        outputSizes_[d][1] = int32_t(decompressor_.output_height);
    }
    DestroyDecompressor();
    return result;
}

// Having no thumbnail offset is not a failure. On success the size in the stream's own header
// replaces the bounds noted before, since the decode is checked against them; on failure the
// bounds stay as they were and the caller decides what to use instead.
int FinishedJPEGImage::ReadThumbnailJPEGHeader() {
    if (thumbnailOffset_ == 0) return 0;
    StImageClosableFlagRestorer closable(this);
    try {
        file_->Seek(int64_t(thumbnailOffset_), SEEK_SET);
    } catch (const YlmErrp&) {
        return NbErrFileSeekFailed;
    }
    int result = InitializeDecompressor();
    if (result == 0) result = ReadHeader();
    if (result == 0 && decompressor_.num_components != 1 && decompressor_.num_components != 3)
        result = NbErrJPEGHeaderFailed;
    if (result == 0) {
        const int32_t w = int32_t(decompressor_.image_width), h = int32_t(decompressor_.image_height);
        thumbnailBounds_ = NbRect(0, 0, w - 1, h - 1);
        thumbnailChannels_ = decompressor_.num_components;
        outputSizes_[0][0] = w, outputSizes_[0][1] = h;
        thumbnailScaleDenominator_ = 0;
        thumbnailNeedsResampling_ = true;
    }
    DestroyDecompressor();
    return result;
}

// Settles thumbnailKind_ and, with it, the offset, bounds and channels that RenderThumbnail works
// from. Both JPEG headers must have been read. A Photoshop thumbnail is considered only when there
// is no other offset, and the main image stands in when a choice proves unusable.
int FinishedJPEGImage::SetThumbnailParameters() {
    thumbnailNeedsResampling_ = true;
    thumbnailScaleDenominator_ = 0;
    if (thumbnailOffset_ == 0) {
        if (photoshopThumbnailPosition_ != 0 && thumbnailKind_ != ThumbnailLarge) {
            thumbnailOffset_ = photoshopThumbnailPosition_;
            thumbnailKind_ = ThumbnailPhotoshop;
            // Open read the thumbnail header before this offset was chosen, so the Photoshop
            // stream's header is read here.
            if (ReadThumbnailJPEGHeader() != 0) {
                thumbnailKind_ = ThumbnailFromMainImage;
                thumbnailOffset_ = 0;
            } else {
                // Shown with the main image's channels.
                thumbnailChannels_ = isColor_ ? 3 : 1;
            }
        } else if (thumbnailKind_ != ThumbnailLarge) {
            thumbnailKind_ = ThumbnailFromMainImage;
        }
    } else if (thumbnailCompression_ == 6) {
        // A complete extended-range preview goes before the large thumbnail, and that before the
        // one of IFD1. The preview is exempt from the header check below because RenderWQXPreview
        // draws it, not the libjpeg decode of the thumbnail stream.
        if (PreviewComplete()) {
            thumbnailKind_ = ThumbnailPreview;
            thumbnailBounds_ = NbRect(0, 0, processing_.previewWidth - 1, processing_.previewHeight - 1);
            thumbnailChannels_ = 3;
        } else if (thumbnailKind_ != ThumbnailLarge) {
            thumbnailKind_ = ThumbnailJpegIFD1;
        }
        // An embedded JPEG whose header does not read gives way to the
        // main image.
        if (thumbnailKind_ != ThumbnailPreview && thumbnailHeaderStatus_ != 0) {
            thumbnailKind_ = ThumbnailFromMainImage;
            thumbnailOffset_ = 0;
        }
    } else {
        // An uncompressed strip has one byte per sample, so 160 by 120 in three channels needs
        // 57600 bytes after the offset. The offset is compared with the file length first, which
        // keeps the subtraction from wrapping.
        const uint64_t size =
            uint64_t(thumbnailChannels_) * uint64_t(thumbnailBounds_.Width()) * uint64_t(thumbnailBounds_.Height());
        if (thumbnailOffset_ > fileLength_ || size > fileLength_ - thumbnailOffset_ || size == 0) {
            thumbnailKind_ = ThumbnailFromMainImage;
            thumbnailOffset_ = 0;
        } else {
            thumbnailKind_ = ThumbnailUncompressedIFD1;
        }
    }
    // An embedded thumbnail larger than the image itself is not taken (its
    // pixels would be allocated from a size the file claims).
    if ((thumbnailKind_ == ThumbnailJpegIFD1 || thumbnailKind_ == ThumbnailPhotoshop ||
         thumbnailKind_ == ThumbnailLarge) &&
        int64_t(thumbnailBounds_.Width()) * thumbnailBounds_.Height() >
            int64_t(nativeRect_.Width()) * nativeRect_.Height()) {
        thumbnailKind_ = ThumbnailFromMainImage;
        thumbnailOffset_ = 0;
    }
    if (thumbnailKind_ == ThumbnailFromMainImage) {
        const int64_t w = nativeRect_.Width(), h = nativeRect_.Height();
        const int64_t limitW = thumbnail_.GetMaxWidth(), limitH = thumbnail_.GetMaxHeight();
        // Chooses a cheap decode that still leaves enough pixels: 4000 by 3000 at 1/8 gives 500 by
        // 375, and 1600 by 1200 at 1/4 gives 400 by 300, which are then averaged down. Below 512,
        // an image at most twice the limits fits them after halving, and one within the limits
        // fits as it is, so those rows are copied without resampling.
        int d = 1;
        if (w >= 2048 || h >= 2048)
            d = 8;
        else if (w >= 1024 || h >= 1024)
            d = 4;
        else if (w >= 512 || h >= 512)
            d = 2;
        else if (w > 2 * limitW || h > 2 * limitH)
            d = 1;
        else if (w > limitW || h > limitH)
            d = 2, thumbnailNeedsResampling_ = false;
        else
            d = 1, thumbnailNeedsResampling_ = false;
        thumbnailScaleDenominator_ = d;
        thumbnailChannels_ = isColor_ ? 3 : 1;
        NbRect rect(0, 0, outputSizes_[d][0] - 1, outputSizes_[d][1] - 1);
        // The decoded size is only the starting point; the limits turn it into the size the
        // thumbnail will have.
        thumbnail_.ForceRectToThumbnailLimits(rect, thumbnailChannels_, -1);
        thumbnailBounds_ = rect;
    }
    return 0;
}

// Finds the part of a 160 by 120 thumbnail that the picture fills when an extended-range image is
// not 4:3. For a square image the ratio is 1 and 120 columns remain, so right is 119; for 3:2 the
// ratio is 0.667 and 106 rows remain, so bottom is 105. A ratio within 0.02 of 0.75 keeps the
// whole thumbnail.
void FinishedJPEGImage::SetVisibleThumbnailRect() {
    visibleThumbnailRect_ = thumbnailBounds_;
    const NbRect& t = thumbnailBounds_;
    if (extendedRange_ && nativeRect_.Width() > 0 && nativeRect_.Height() > 0 && t.Width() == 160 &&
        t.Height() == 120) {
        const double x = double(nativeRect_.Height()) / double(nativeRect_.Width());
        if (std::abs(x - 0.75) < 0.02) return;
        if (x > 0.75)
            visibleThumbnailRect_.right = t.left + int32_t(0.75 / x * 160) - 1;
        else
            visibleThumbnailRect_.bottom = t.top + int32_t(x * 1.3333334 * 120) - 1;
    }
    ComputeThumbnailScale(int(visibleThumbnailRect_.Height()), int(visibleThumbnailRect_.Width()));
}

// Computes the scale that brings the longer side to 156 pixels and snaps it to a fixed step when
// it is below 0.7. A side of 160 gives 0.975, kept as it is; 640 gives 0.244, which becomes 0.25;
// 78 gives 2, an enlargement. With no positive side the scale stays unchanged.
void FinishedJPEGImage::ComputeThumbnailScale(int a, int b) {
    const int m = std::max(a, b);
    if (m <= 0) return;
    const float f = 156.0f / float(m);
    if (f < 0.2f)
        thumbnailScale_ = 0.125f;
    else if (f < 0.38f)
        thumbnailScale_ = 0.25f;
    else if (f < 0.45f)
        thumbnailScale_ = 0.4f;
    else if (f < 0.7f)
        thumbnailScale_ = 0.5f;
    else
        thumbnailScale_ = f;
}

// A quarter turn exchanges the sides. The rotation is the image's own, from processParams_,
// whereas RenderThumbnail turns by the parameters it is given, so the two must agree for the
// destination to fit.
NbRect FinishedJPEGImage::GetThumbnailRect() {
    const int r = ImageProcessParam::WholeDegrees(processParams_.rotation);
    if (r == 90 || r == 270) return NbRect(0, 0, visibleThumbnailRect_.bottom, visibleThumbnailRect_.right);
    return NbRect(0, 0, visibleThumbnailRect_.right, visibleThumbnailRect_.bottom);
}

// One byte per sample and rows without padding: 160 by 120 in colour takes 480 bytes a row and
// 57600 in all. ReadTiffTypeThumbnailFromFile depends on this layout, as it reads the file's strip
// straight into the block. Any channel count but 1 is treated as 3.
void FinishedJPEGImage::AllocateThumbnailPixels() {
    const int channels = thumbnailChannels_ == 1 ? 1 : 3;
    thumbnail_.SetPixelType(channels == 3 ? PixelArray::RGB : PixelArray::Gray);
    thumbnail_.SetBytesPerSample(1);
    thumbnail_.SetBounds(thumbnailBounds_);
    thumbnail_.SetRowBytes(int32_t(channels * thumbnailBounds_.Width()));
    thumbnail_.Create(uint64_t(channels) * uint64_t(thumbnailBounds_.Width()) * uint64_t(thumbnailBounds_.Height()));
}

// Builds the thumbnail on first need in the way thumbnailKind_ asks for, then copies it out. The
// kept pixels are not turned, so one build serves later calls with other rotations.
void FinishedJPEGImage::RenderThumbnail(const ImageProcessParam& params, PixelArray& destination) {
    // Held from the look at the kept thumbnail to its copy: a purge on
    // another thread (any block made anywhere when memory is short) would
    // free it under the build's rows or the copy's reads.
    const BlockOMemoryLock pin(&thumbnail_);
    if (!thumbnail_.GetPixels()) {
        int result = 0;
        switch (thumbnailKind_) {
        // A strip that cannot be read is an error, not a picture of whatever
        // the pixels held.
        case ThumbnailUncompressedIFD1: result = ReadTiffTypeThumbnailFromFile(); break;
        case ThumbnailJpegIFD1:
        case ThumbnailPhotoshop:
        case ThumbnailLarge: result = DecompressJPEGThumbnail(); break;
        case ThumbnailPreview: result = RenderWQXPreview(); break;
        default: result = BuildThumbnailFromMainJPEGImage(); break;
        }
        if (result != 0) {
            // A failed build is not kept as the thumbnail of later calls.
            thumbnail_.Free();
            YLM_THROW_STATUS(result);
        }
    }
    CopyThumbnailToPixelArray(params, destination);
}

int FinishedJPEGImage::ReadTiffTypeThumbnailFromFile() {
    StImageClosableFlagRestorer closable(this);
    if (const int status = EnsureOpen()) YLM_THROW("FinishedJPEGImage::ReadTiffTypeThumbnailFromFile", status);
    AllocateThumbnailPixels();
    try {
        file_->Seek(int64_t(thumbnailOffset_), SEEK_SET);
        // The read must fill the whole block. If it cannot, the pixels are freed, because
        // RenderThumbnail takes any pixels present as a finished thumbnail.
        file_->ReadExactly(thumbnail_.GetPixels(), 1, size_t(thumbnail_.GetSize()));
    } catch (const YlmErrp&) {
        thumbnail_.Free();
        return NbErrThumbnailReadFailed;
    }
    return 0;
}

// Decodes the main image at the chosen denominator into a temporary array and feeds its rows from
// top to bottom to thumbnail_, which averages or copies them. A decode error comes back as a code
// after the half-built thumbnail is freed; a failure to open the file is thrown.
int FinishedJPEGImage::BuildThumbnailFromMainJPEGImage() {
    StImageClosableFlagRestorer closable(this);
    if (const int status = EnsureOpen()) YLM_THROW("FinishedJPEGImage::BuildThumbnailFromMainJPEGImage", status);
    // Denominator 0 stands for "not chosen", and entry 0 of the size table belongs to the embedded
    // thumbnail, so it must not be used as the index here.
    const int d = thumbnailScaleDenominator_ == 0 ? 1 : thumbnailScaleDenominator_;
    const int32_t w = outputSizes_[d][0], h = outputSizes_[d][1];
    const int channels = isColor_ ? 3 : 1;
    ExportImageArray array;
    // Pinned before it holds anything: the thumbnail's own block, made
    // while the decoded rows wait in it, may purge every block not pinned.
    const BlockOMemoryLock pinDecoded(&array);
    array.SetPixelType(channels == 3 ? PixelArray::RGB : PixelArray::Gray);
    array.SetBytesPerSample(1);
    const NbRect decoded(0, 0, w - 1, h - 1);
    array.SetBounds(decoded);
    array.SetRowBytes(channels * w);
    const ImageProcessParam params = WholeDecode(decoded, channels);
    int result = 0;
    try {
        array.Create(uint64_t(h) * uint64_t(array.GetRowBytes()));
        // The crop covers the whole reduced picture, so the array made for that size is filled
        // from edge to edge.
        RenderImageInternal(params, array, true, nullptr, 0, d);
        thumbnail_.Setup(decoded, channels, 1, Thumbnail::Normal,
                         thumbnailNeedsResampling_ ? Thumbnail::Average : Thumbnail::Copy, -1);
        const auto* pixels = static_cast<const uint8_t*>(array.GetPixels());
        for (int32_t y = 0; y < h; ++y) thumbnail_.AddRow(pixels + int64_t(y) * array.GetRowBytes());
        thumbnail_.Finish();
    } catch (const YlmErrp& e) {
        result = e.GetCode();
    }
    thumbnail_.Touch();
    if (result != 0) thumbnail_.Free();
    return result;
}

// Decodes the embedded JPEG at its own size straight into thumbnail_, with no array between. A
// decode that breaks off still returns 0, so RenderThumbnail keeps and shows the rows reached,
// unlike the other builders, whose failure code makes it free the pixels.
int FinishedJPEGImage::DecompressJPEGThumbnail() {
    StImageClosableFlagRestorer closable(this);
    if (const int status = EnsureOpen()) YLM_THROW("FinishedJPEGImage::DecompressJPEGThumbnail", status);
    thumbnailScaleDenominator_ = 0;
    AllocateThumbnailPixels();
    const ImageProcessParam params = WholeDecode(thumbnailBounds_, thumbnailChannels_);
    try {
        RenderImageInternal(params, thumbnail_, true, nullptr, 2, 1);
    } catch (const YlmErrp&) {
        // The pixels keep what was decoded.
    }
    ComputeThumbnailScale(int(thumbnailBounds_.Height()), int(thumbnailBounds_.Width()));
    return 0;
}

void FinishedJPEGImage::CopyThumbnailToPixelArray(const ImageProcessParam& params, PixelArray& destination) {
    if (!destination.GetData() || !thumbnail_.GetPixels()) YLM_THROW_STATUS(NbErrBadThumbnailRect);
    const NbRect bounds = thumbnail_.GetBounds();
    // The visible part is taken from the middle of the thumbnail: with 106 of 120 rows visible,
    // the copy starts at row 7. An odd remainder is rounded down for rows and up for columns, so
    // 119 of 160 columns start at column 21.
    const int64_t vertical = (bounds.Height() - visibleThumbnailRect_.Height()) / 2;
    const int64_t horizontal = (bounds.Width() - visibleThumbnailRect_.Width() + 1) / 2;
    // Bars may lie on one axis only. Offsets on both, or a negative one, mean that the visible
    // rectangle does not belong to this thumbnail.
    if (vertical < 0 || horizontal < 0 || (vertical != 0 && horizontal != 0)) YLM_THROW_STATUS(NbErrBadThumbnailRect);
    VrelSharpenPlanes target;
    DescribePixelArray(destination, target);
    // The destination's layout is turned instead of the pixels, so the source rows can be walked
    // in their stored order whatever the rotation.
    RotatePixelLayout(target, ImageProcessParam::WholeDegrees(params.rotation));
    const int channels = thumbnail_.GetChannels() == 1 ? 1 : 3;
    VrelSharpenPlanes from{};
    from.channels = channels;
    from.bitsPerSample = 8;
    from.pixelStride = channels;
    from.rowStride = thumbnail_.GetRowBytes();
    from.columns = int32_t(visibleThumbnailRect_.Width());
    from.rows = int32_t(visibleThumbnailRect_.Height());
    uint8_t* origin =
        static_cast<uint8_t*>(thumbnail_.GetPixels()) + vertical * thumbnail_.GetRowBytes() + horizontal * channels;
    // For a grey source all three planes point at the same sample, so the conversion sees equal
    // red, green and blue.
    for (int k = 0; k < 3; ++k) from.plane[k] = origin + (channels == 1 ? 0 : k);
    // The extended-range preview is in the space its output profile kind
    // names; every other thumbnail in the image's own.
    const std::string space = thumbnailKind_ == ThumbnailPreview ? GetDefaultProfileName(processing_.outputProfileKind)
                                                                 : sourceColorSpaceName_;
    const YlmRefPtr<ColorTransform> transform =
        BuildFinishedColorTransform(params, space, 2, target.bitsPerSample == 8 ? 8 : 16);
    ConvertPixels(transform.Get(), from, target);
}

void FinishedJPEGImage::RenderImage(const ImageProcessParam& params, PixelArray& destination, bool useCrop,
                                    ProgressCB* progress, int) {
    // The render scale is not used: the main image is decoded at full size.
    RenderImageInternal(params, destination, useCrop, progress, 0, 1);
}

void FinishedJPEGImage::RenderImageInternal(const ImageProcessParam& params, PixelArray& destination, bool useCrop,
                                            ProgressCB* progress, int source) {
    RenderImageInternal(params, destination, useCrop, progress, source, 1);
}

// Checks the request, starts or resumes the decompressor, decodes and converts strip by strip, and
// finally keeps or destroys the decompressor. Failures are thrown with their code, and rows
// written before one stay in the destination. The crop counts pixels of the reduced picture: at
// denominator 4, column 100 lies near column 400 of the full image.
void FinishedJPEGImage::RenderImageInternal(const ImageProcessParam& params, PixelArray& destination, bool useCrop,
                                            ProgressCB* progress, int source, int denominator) {
    static constexpr const char* kOp = "FinishedJPEGImage::RenderImageInternal";
    StImageRenderingFlagRestorer renderingFlag(this);
    StImageClosableFlagRestorer closableFlag(this);
    if (const int status = EnsureOpen()) YLM_THROW(kOp, status);
    if (progress && !progress->Progress(0)) YLM_THROW(kOp, NbErrRenderCancelled);
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) YLM_THROW(kOp, NbErrRenderFailed);
    if (source == 2 && thumbnailOffset_ == 0) YLM_THROW(kOp, NbErrRenderFailed);
    VrelSharpenPlanes target;
    DescribePixelArray(destination, target);
    RotatePixelLayout(target, ImageProcessParam::WholeDegrees(params.rotation));

    // The rows asked for must be there to decode.
    const NbRect rect = useCrop ? params.crop : nativeRect_;
    const NbRect decoded = source == 2
                               ? thumbnailBounds_
                               : NbRect(0, 0, outputSizes_[denominator][0] - 1, outputSizes_[denominator][1] - 1);
    if (rect.Width() <= 0 || rect.Height() <= 0 || rect.left < 0 || rect.top < 0 || rect.right > decoded.right ||
        rect.bottom > decoded.bottom)
        YLM_THROW(kOp, NbErrRenderFailed);
    const int components = source == 2 ? (thumbnailChannels_ == 1 ? 1 : 3) : samplesPerPixel_;

    // The decompressor goes however the render ends, unless it is kept for
    // the rows below.
    struct Decompressor {
        FinishedJPEGImage& image;
        bool keep = false;
        ~Decompressor() {
            if (!keep) image.DestroyDecompressor();
        }
    } decompressorGuard{*this};
    int64_t fileSize = -1;
    try {
        fileSize = file_->GetSize();
    } catch (...) {
        // An unknown size only means the decode cannot be resumed later.
    }
    // Carrying on needs the same stream, decoded the same way, and rows not
    // above those already read.
    const bool resumed = resume_.live && decompressorCreated_ && resume_.source == source &&
                         resume_.denominator == denominator && resume_.components == components &&
                         resume_.fileSize == fileSize && int64_t(rect.top) >= int64_t(decompressor_.output_scanline);
    // Cleared until this render has succeeded, so a failure below leaves nothing to resume. With
    // 256 rows already read, a rectangle starting at row 256 or 300 carries on, while one starting
    // at 255 decodes from the top again.
    resume_.live = false;
    try {
        // Other reads may have moved the file since the last strip. A resumed decompressor still
        // holds buffered bytes and must continue at exactly the position where its source stopped
        // reading.
        file_->Seek(resumed ? resume_.filePosition : source == 2 ? int64_t(thumbnailOffset_) : 0, SEEK_SET);
    } catch (const YlmErrp&) {
        YLM_THROW(kOp, NbErrFileSeekFailed);
    }
    int error = 0;
    if (!resumed) {
        error = InitializeDecompressor();
        if (error == 0) error = ReadHeaderAtScale(source == 2 ? 1 : denominator);
        // A colour thumbnail wanted in one channel is put out as grey by libjpeg itself. This has
        // to come after the header, which sets the default output, and before decoding starts.
        if (error == 0 && source == 2 && components == 1 && decompressor_.num_components != 1) {
            decompressor_.out_color_space = JCS_GRAYSCALE;
            decompressor_.output_components = 1;
        }
        if (error == 0) error = StartDecompressor(source == 2 ? int64_t(thumbnailOffset_) : 0);
    }
    // The rows libjpeg gives must be the ones the buffers are made for.
    if (error == 0 &&
        (int64_t(decompressor_.output_width) != decoded.Width() ||
         int64_t(decompressor_.output_height) != decoded.Height() || decompressor_.output_components != components))
        error = NbErrJPEGHeaderMismatch;
    if (error != 0) YLM_THROW(kOp, error);

    const int64_t height = rect.Height();
    // A height of 600 gives strips of 256, 256 and 88 rows; a height of 100 gives a single strip
    // of 100, so the buffer is no larger than the rows asked for.
    const int64_t stripRows = std::min<int64_t>(height, kStripRows);
    const int64_t fullStrips = height / stripRows;
    const int64_t strips = fullStrips + (height % stripRows ? 1 : 0);
    const int64_t rowBytes = int64_t(decompressor_.output_width) * components;
    std::vector<uint8_t> buffer(size_t(stripRows * rowBytes));

    VrelSharpenPlanes from{};
    from.channels = components;
    from.bitsPerSample = 8;
    from.pixelStride = components;
    from.rowStride = int32_t(rowBytes);
    from.columns = int32_t(rect.Width());
    // libjpeg delivers full rows, so the buffer holds the whole decoded width. The crop's left
    // edge is applied here, by starting the source planes that many pixels in.
    uint8_t* first = buffer.data() + int64_t(rect.left) * components;
    for (int k = 0; k < 3; ++k) from.plane[k] = first + (components == 1 ? 0 : k);

    const YlmRefPtr<ColorTransform> transform =
        BuildFinishedColorTransform(params, sourceColorSpaceName_, source, target.bitsPerSample == 8 ? 8 : 16);
    // Whole decoded rows that the destination holds as they are (no
    // conversion, 8-bit, interleaved alike, the same way up) are decoded
    // straight into it.
    const bool direct = !transform && target.bitsPerSample == 8 && target.pixelStride == components &&
                        target.rowStride > 0 && rect.left == 0 &&
                        int64_t(rect.Width()) == int64_t(decompressor_.output_width) &&
                        target.columns >= rect.Width() &&
                        (components == 1 ? target.channels == 1
                                         : (target.plane[1] == static_cast<uint8_t*>(target.plane[0]) + 1 &&
                                            target.plane[2] == static_cast<uint8_t*>(target.plane[0]) + 2));

    int64_t rowsLeft = height;
    int64_t done = 0;
    for (int64_t i = 0; i < strips && error == 0; ++i) {
        const int64_t rows = std::min(rowsLeft, stripRows);
        uint8_t* base = buffer.data();
        // JPEG rows come only from top to bottom, so rows above the crop are decoded and dropped,
        // all into the same buffer row. For a top of 1000 with 256 rows already read, 744 are
        // skipped. Later strips follow on directly.
        const int64_t skip = i == 0 ? int64_t(rect.top) - int64_t(decompressor_.output_scanline) : 0;
        // Never past the destination's last row.
        VrelSharpenPlanes to = target;
        // With 600 rows asked for and a destination of 300, the three strips write 256, 44 and 0
        // rows.
        to.rows = int32_t(std::clamp<int64_t>(target.rows - done, 0, rows));
        uint8_t* straight = direct ? static_cast<uint8_t*>(to.plane[0]) : nullptr;
        const int64_t straightRows = direct ? to.rows : 0;
        const int64_t straightStride = to.rowStride;
        // libjpeg returns 0 rows when its source cannot deliver, which ends both loops. Starting
        // at 1 lets the second loop run when there is nothing to skip.
        JDIMENSION got = 1;
        error = Guarded(NbErrJPEGReadFailed, [&] {
            for (int64_t r = 0; r < skip && got == 1; ++r) {
                JSAMPROW row = base;
                got = jpeg_read_scanlines(&decompressor_, &row, 1);
            }
            for (int64_t r = 0; r < rows && got == 1; ++r) {
                // Rows beyond the destination's end are still decoded, but into the buffer, so
                // nothing is written past its last row and the decoder's row count stays in step
                // with the strips.
                JSAMPROW row = r < straightRows ? straight + r * straightStride : base + r * rowBytes;
                got = jpeg_read_scanlines(&decompressor_, &row, 1);
            }
        });
        if (error == 0 && got != 1) error = NbErrJPEGReadFailed;
        // Rows libjpeg made up after the coded data ended are no picture.
        if (error == 0 && SdkJpegDataEnded(reinterpret_cast<j_common_ptr>(&decompressor_))) error = NbErrJPEGReadFailed;
        if (error != 0) break;
        from.rows = int32_t(rows);
        try {
            if (!direct) ConvertPixels(transform.Get(), from, to);
        } catch (const YlmErrp&) {
            // These errors keep their own code; decompressorGuard still destroys the decompressor
            // on the way out.
            throw;
        } catch (...) {
            // Any other failure of the conversion ends the rows as a failed read.
            error = NbErrJPEGReadFailed;
            break;
        }
        // The target itself moves on by the rows of this strip, and the next turn takes its copy
        // from there. The stride carries the turned layout's direction, and absent planes stay
        // null.
        for (void*& plane : target.plane)
            if (plane) plane = static_cast<uint8_t*>(plane) + rows * int64_t(target.rowStride);
        done += rows;
        rowsLeft -= rows;
        // Progress stays below 100 inside the loop: three strips for 600 rows report 0, 33 and 66,
        // and 100 follows after the last. A false answer cancels the render.
        if (progress && !progress->Progress(int(i * 100 / (fullStrips + 1)))) error = NbErrRenderCancelled;
    }
    if (error == 0 && progress && !progress->Progress(100)) error = NbErrRenderCancelled;
    if (error == 0 && fileSize >= 0 && int64_t(decompressor_.output_scanline) < int64_t(decompressor_.output_height)) {
        try {
            // If asking for the position throws, resume_ keeps live at false and the guard's flag
            // stays unset, so the decompressor is destroyed as usual.
            resume_ = {true, source, denominator, components, file_->GetPosition(), fileSize};
            decompressorGuard.keep = true;
        } catch (...) {
            // Without the position the decode is not kept for resuming; the rows read stand.
        }
    }
    if (!decompressorGuard.keep) {
        // Finishing is for a stream read to its last row; after an error or with rows unread the
        // decompressor is only destroyed. The guard's later call then finds nothing left to do.
        if (error == 0 && int64_t(decompressor_.output_scanline) == int64_t(decompressor_.output_height))
            FinishDecompressor();
        DestroyDecompressor();
    }
    if (error != 0) YLM_THROW(kOp, error);
}

} // namespace NimbalCore
