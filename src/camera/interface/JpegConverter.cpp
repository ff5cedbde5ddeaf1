// JPEG conversion of an open image, strip by strip.
//
// Between setjmp and the end of the libjpeg calls the converter keeps its state
// in its own members (never in locals with destructors): a libjpeg failure
// comes back to the return point and is answered as the stage in force.
#include "JpegConverter.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <new>

#include "DriverState.h"
#include "JpegQuantTables.h"
#include "ModelTable.h"
#include "SdkCamera.h"
#include "SdkImage.h"
#include "SdkPhotoshopBlock.h"
#include "VqCall.h"
#include "VqStatus.h"
#include "Win32Error.h"

namespace lumora::vq {

namespace {

// The converter of the strip callback in progress (callbacks carry a 32-bit
// user value, too small for a pointer; strips arrive in the converting thread).
thread_local JpegConverter* gActive = nullptr;

} // namespace

// The buffer and option records are copied, so both must be non-null; record, path, buffer and
// progress are kept as pointers and must outlive the run.
JpegConverter::JpegConverter(ImageInfoRecord* record, const VqPathRecord* path, ImageBufferRecord* buffer,
                             ProgressRecord* progress, const JpegOptionsRecord* options)
    : record_(record), path_(path), buffer_(buffer), callerBuffer_(*buffer), progress_(progress), options_(*options) {
    std::memset(&cinfo_, 0, sizeof cinfo_);
    std::memset(&destination_, 0, sizeof destination_);
}

JpegConverter::~JpegConverter() {
    if (created_) jpeg_destroy_compress(&cinfo_);
    // Clears the thread's pointer only if it is ours, leaving another converter's in place.
    if (gActive == this) gActive = nullptr;
}

// Turns each 3 by 3 group into 2 by 2: the first sample is kept, the second and third are
// averaged, so 10, 20, 40 across a colour row gives 10, 30. With one channel only rows are
// averaged and the third column is dropped, giving 10, 20. Rows and columns beyond the last whole
// group are left out: width 100 yields 66.
void JpegConverter::ScaleTwoThirds(const uint8_t* in, uint8_t* out, uint32_t rows, uint32_t width, uint32_t c) {
    const size_t stride = size_t(width) * c;
    const uint32_t outWidth = width / 3 * 2;
    const size_t outStride = size_t(outWidth) * c;
    for (uint32_t g = 0; g < rows / 3; ++g) {
        const uint8_t* r0 = in + size_t(3 * g) * stride;
        const uint8_t* r1 = r0 + stride;
        const uint8_t* r2 = r1 + stride;
        uint8_t* o0 = out + size_t(2 * g) * outStride;
        uint8_t* o1 = o0 + outStride;
        for (uint32_t x = 0; x < width / 3; ++x) {
            // Byte offsets of the group's three neighbouring pixels.
            const size_t a = size_t(3 * x) * c, b = a + c, d = b + c;
            uint8_t* p0 = o0 + size_t(2 * x) * c;
            uint8_t* p1 = o1 + size_t(2 * x) * c;
            for (uint32_t k = 0; k < c; ++k) {
                if (c == 1) {
                    p0[0] = r0[a];
                    p0[1] = r0[b];
                    p1[0] = uint8_t((r1[a] + r2[a]) / 2);
                    p1[1] = uint8_t((r1[b] + r2[b]) / 2);
                } else {
                    p0[k] = r0[a + k];
                    p0[c + k] = uint8_t((r0[b + k] + r0[d + k]) / 2);
                    p1[k] = uint8_t((r1[a + k] + r2[a + k]) / 2);
                    p1[c + k] = uint8_t((r1[b + k] + r1[d + k] + r2[b + k] + r2[d + k]) / 4);
                }
            }
        }
    }
}

// Colour averages a 2 by 2 group, one channel only the left column's two rows. For 10, 20 above
// 30, 40 that is 25 in colour and 20 in grey. Division truncates, and an odd last row or column is
// dropped.
void JpegConverter::ScaleHalf(const uint8_t* in, uint8_t* out, uint32_t rows, uint32_t width, uint32_t c) {
    const size_t stride = size_t(width) * c;
    const size_t outStride = size_t(width / 2) * c;
    for (uint32_t g = 0; g < rows / 2; ++g) {
        const uint8_t* r0 = in + size_t(2 * g) * stride;
        const uint8_t* r1 = r0 + stride;
        uint8_t* o = out + size_t(g) * outStride;
        for (uint32_t x = 0; x < width / 2; ++x) {
            const size_t a = size_t(2 * x) * c, b = a + c;
            for (uint32_t k = 0; k < c; ++k)
                o[size_t(x) * c + k] = c == 1 ? uint8_t((r0[a] + r1[a]) / 2)
                                              : uint8_t((r0[a + k] + r0[b + k] + r1[a + k] + r1[b + k]) / 4);
        }
    }
}

// Validates the request, switches the image to the rendering the converter needs and sizes the
// buffers. A failure after saved_ is set leaves the image altered, so Run calls Restore whatever
// the outcome.
uint32_t JpegConverter::Prepare() {
    // A colour image set to a grey output type is converted as grey; every other colour setting is
    // rendered as RGB8.
    renderType_ = record_->isColour && record_->outputType != VQ_TYPE_GRAY8 && record_->outputType != VQ_TYPE_GRAY16
                      ? VQ_TYPE_RGB8
                      : VQ_TYPE_GRAY8;
    components_ = renderType_ == VQ_TYPE_RGB8 ? 3 : 1;
    // With this flag set, both file kinds below are let through.
    if ((record_->flags & VQ_IMAGE_JPEG_CONVERSION) == 0) {
        if (record_->fileKind == kFileCameraJpeg) return VQ_ERR_JPEG_FROM_JPEG_FILE;
        if (record_->fileKind == kFileRgbTiff) return VQ_ERR_NOT_FOR_THIS_KIND;
    }
    if (options_.size < 0 || options_.size > 2 || options_.quality < 0 || options_.quality > 2)
        return VQ_ERR_JPEG_BAD_QUALITY;
    if (uint32_t s = VqGetSubSample(record_, &savedSubsample_)) return s;
    if (uint32_t s = VqGetImageType(record_, &savedType_)) return s;
    if (uint32_t s = VqGetImagePadBytes(record_, &savedPad_)) return s;
    // Set only once all three settings are known, so Restore never writes back a value that was
    // not read.
    saved_ = true;
    if (renderType_ != savedType_)
        if (uint32_t s = VqSetImageType(record_, renderType_)) return s;
    if (savedSubsample_ != 1)
        if (uint32_t s = VqSetSubSample(record_, 1)) return s;
    // Rows must be packed: the strip arithmetic takes a row as exactly components_ * width_ bytes.
    if (uint32_t s = VqSetImagePadBytes(record_, 0)) return s;
    int32_t resolution[3] = {};
    if (uint32_t s = VqGetExtension(record_, VQ_EXT_RESOLUTION, resolution)) return s;
    resolutionValue_ = uint16_t(resolution[0]);
    resolutionUnit_ = uint8_t(resolution[1]);

    VqIptcRecord iptc{};
    // A missing or unreadable IPTC record is no error and simply leaves block_ empty; failing to
    // build the block from one does stop the conversion.
    if (VqGetExtension(record_, VQ_EXT_IPTC, &iptc) == 0 && iptc.length != 0 && iptc.data) {
        const uint32_t r[2] = {resolutionValue_, resolutionUnit_};
        if (uint32_t s = SdkBuildPhotoshopBlock(static_cast<const uint8_t*>(iptc.data), iptc.length, r, 0, &block_))
            return s;
    }

    tables_ = ChooseTables();

    // A negative size becomes 0 here; cast directly it would turn into a huge unsigned number.
    width_ = uint32_t(std::max(record_->geometry.outputWidth, 0));
    height_ = uint32_t(std::max(record_->geometry.outputHeight, 0));
    if (width_ == 0 || height_ == 0) return VQ_ERR_JPEG_BAD_FILE;
    const uint64_t row = uint64_t(components_) * width_;
    // Rows are made even, then cut to a multiple of 3 for two-thirds size. With 3000-byte rows and
    // a 100000-byte buffer, 33 fit, giving 32, or 30 at two-thirds size.
    uint32_t rows = uint32_t(std::min<uint64_t>(callerBuffer_.bufferBytes / row, UINT32_MAX)) & ~1u;
    if (options_.size == 1) rows -= rows % 3;
    // Two rows are kept free for left-overs; a buffer without room for one
    // scaling group besides them cannot be used.
    const uint32_t group = options_.size == 1 ? 3 : options_.size == 2 ? 2 : 1;
    // Given that rounding, the smallest accepted buffer holds 4 rows at full or half size and 6 at
    // two-thirds size.
    if (!callerBuffer_.buffer || rows < group + 2) return VQ_ERR_JPEG_BUFFER_TOO_SMALL;
    rowsPerStrip_ = rows;
    switch (options_.size) {
    // Dividing first matches the scaler, which drops partial groups: width 101 gives 66, while 101
    // * 2 / 3 would give 67.
    case 1: jpegWidth_ = width_ / 3 * 2, jpegHeight_ = height_ / 3 * 2; break;
    case 2: jpegWidth_ = width_ / 2, jpegHeight_ = height_ / 2; break;
    default: jpegWidth_ = width_, jpegHeight_ = height_; break;
    }
    // An image smaller than one scaling group ends here, such as a width of 2 at two-thirds size.
    if (jpegWidth_ == 0 || jpegHeight_ == 0) return VQ_ERR_JPEG_BAD_FILE;
    try {
        output_.assign(kOutputBufferBytes, 0);
        // Sized for unscaled rows, which is more than the shrunken ones need. Full size is written
        // straight from the caller's buffer.
        if (options_.size != 0) scaled_.assign(size_t(rows) * row, 0);
    } catch (const std::bad_alloc&) {
        return VQ_ERR_JPEG_NO_MEMORY;
    }
    return 0;
}

// Every failed step on the way to the camera's tables falls through to the built-in ones, so the
// caller sees no error.
JpegQuantTables JpegConverter::ChooseTables() const {
    // The image's hidden properties: its compatibility word, the tag finder
    // (in: tag, occurrence, directory limit; out: words of the found entry) and
    // the file's bytes at an offset.
    constexpr uint32_t kHiddenTagLookup = 10, kHiddenFileBytes = 11, kHiddenCompatibility = 19;
    constexpr uint32_t kLookupValue = 2, kLookupByteSize = 4, kLookupPosition = 7, kLookupWords = 8;
    constexpr uint16_t kPrivateDirectoryLimit = 4;

    // The camera's own tables when the image asks for them and the file has a
    // usable record for this size and quality.
    int32_t compatibility = 1;
    if (record_->modelFamily != 0 && VqGetHidden(record_, kHiddenCompatibility, &compatibility) == 0 &&
        compatibility == 0) {
        // One array serves both directions: the three 16-bit request words go in at its start and
        // the answer comes back over them.
        uint32_t lookup[kLookupWords] = {};
        const uint16_t request[3] = {JpegQuantTables::CameraTag(options_.size, options_.quality), 0,
                                     kPrivateDirectoryLimit};
        std::memcpy(lookup, request, sizeof request);
        if (VqGetHidden(record_, kHiddenTagLookup, lookup) == 0 && lookup[kLookupPosition] != 0) {
            const uint32_t bytes = lookup[kLookupByteSize];
            // Also used both ways: the first two words carry offset and length in, then the file's
            // bytes replace them.
            uint32_t values[JpegQuantTables::kRecordMaxBytes / 4 + 1] = {};
            values[0] = lookup[kLookupValue];
            values[1] = bytes;
            JpegQuantTables camera{};
            // The length check must stay ahead of the read, because the array is only sized for
            // kRecordMaxBytes.
            if (bytes >= JpegQuantTables::kRecordMinBytes && bytes <= JpegQuantTables::kRecordMaxBytes &&
                VqGetHidden(record_, kHiddenFileBytes, values) == 0 &&
                JpegQuantTables::FromCameraRecord(reinterpret_cast<const uint8_t*>(values), bytes, &camera))
                return camera;
        }
    }
    return JpegQuantTables::BuiltIn(record_->modelId, options_.size, options_.quality);
}

// Must run after jpeg_set_defaults, which installs libjpeg's standard tables in the same slots.
// The quality number becomes a percentage: 50 gives 100 and keeps the entries, 75 gives 50 and
// halves them. The final TRUE limits entries to the baseline range of 1 to 255.
void JpegConverter::InstallTables() {
    const int scale = jpeg_quality_scaling(tables_.qualityNumber);
    unsigned luminance[JpegQuantTables::kTableBytes], chrominance[JpegQuantTables::kTableBytes];
    for (uint32_t i = 0; i < JpegQuantTables::kTableBytes; ++i) {
        luminance[i] = tables_.luminance[i];
        chrominance[i] = tables_.chrominance[i];
    }
    jpeg_add_quant_table(&cinfo_, 0, luminance, scale, TRUE);
    jpeg_add_quant_table(&cinfo_, 1, chrominance, scale, TRUE);
}

void JpegConverter::WriteBuffer(uint32_t bytes) {
    // The first write error sticks: later buffers are dropped and Run reports it, since this
    // function returns nothing.
    if (writeError_ || bytes == 0) return;
    const uint8_t* data = output_.data();
    // The Photoshop block goes into the first buffer only, at a fixed offset, so whatever libjpeg
    // writes ahead of that point must keep its length.
    if (buffersWritten_ == 0 && !block_.empty() && bytes >= kBlockInsertAt) {
        writeError_ = file_.Write(data, kBlockInsertAt);
        if (!writeError_) writeError_ = file_.Write(block_.data(), uint32_t(block_.size()));
        if (!writeError_) writeError_ = file_.Write(data + kBlockInsertAt, bytes - kBlockInsertAt);
    } else {
        writeError_ = file_.Write(data, bytes);
    }
    ++buffersWritten_;
}

// libjpeg calls this from jpeg_start_compress, so client_data and output_ must be set by then.
void JpegConverter::InitDestination(j_compress_ptr cinfo) {
    auto* self = static_cast<JpegConverter*>(cinfo->client_data);
    self->destination_.next_output_byte = self->output_.data();
    self->destination_.free_in_buffer = self->output_.size();
    self->buffersWritten_ = 0;
}

boolean JpegConverter::EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* self = static_cast<JpegConverter*>(cinfo->client_data);
    // libjpeg's contract is to write the whole buffer here, whatever free_in_buffer says.
    self->WriteBuffer(uint32_t(self->output_.size()));
    self->destination_.next_output_byte = self->output_.data();
    self->destination_.free_in_buffer = self->output_.size();
    // TRUE even after a write error: FALSE would mean suspension to libjpeg, not failure.
    return TRUE;
}

void JpegConverter::TermDestination(j_compress_ptr cinfo) {
    auto* self = static_cast<JpegConverter*>(cinfo->client_data);
    // Called by jpeg_finish_compress; only the used part of the last buffer is written.
    self->WriteBuffer(uint32_t(self->output_.size() - self->destination_.free_in_buffer));
    if (!self->writeError_) self->writeError_ = self->file_.Flush();
}

// Runs inside the rendering's strip callback: a libjpeg failure returns here,
// not across the rendering's frames, and stops the rendering instead.
uint32_t JpegConverter::WriteRows(uint8_t* rows, uint32_t count) {
    // After one failure the compressor is not touched again.
    if (failed_) return failed_;
    // Moves the return point from Compress into this call, for the reason given above; Compress
    // has to set its own again afterwards.
    if (setjmp(error_.returnPoint) != 0) return failed_ = stage_;
    const size_t stride = size_t(jpegWidth_) * components_;
    // Rows beyond the announced image height are ignored.
    for (uint32_t i = 0; i < count && cinfo_.next_scanline < cinfo_.image_height; ++i) {
        JSAMPROW row = rows + size_t(i) * stride;
        jpeg_write_scanlines(&cinfo_, &row, 1);
    }
    return 0;
}

// Scales the rows that arrived (with those left from the last strip) and
// hands them to libjpeg; rows that do not fill a scaling group wait at the
// buffer's start for the next strip.
uint8_t* JpegConverter::OnStrip(uint8_t* at, uint32_t bytes) {
    // Counting starts at the buffer's start and not at the strip's address, because waiting rows
    // lie directly in front of the new ones.
    uint8_t* const start = static_cast<uint8_t*>(callerBuffer_.buffer);
    const size_t row = size_t(components_) * width_;
    const uint32_t rows = uint32_t(bytes / row) + leftover_;
    if (options_.size == 0) {
        leftover_ = 0;
        // A null answer stops the rendering; otherwise the answer is where the next strip is to be
        // put.
        return WriteRows(start, rows) ? nullptr : start;
    }
    (void)at;
    const uint32_t group = options_.size == 1 ? 3 : 2;
    // With 28-row strips at two-thirds size: 28 rows give 27 and leave 1, the next 29 give 27 and
    // leave 2, the next 30 leave none.
    const uint32_t whole = rows / group * group;
    if (options_.size == 1)
        ScaleTwoThirds(start, scaled_.data(), whole, width_, components_);
    else
        ScaleHalf(start, scaled_.data(), whole, width_, components_);
    if (WriteRows(scaled_.data(), options_.size == 1 ? whole / 3 * 2 : whole / 2)) return nullptr;
    leftover_ = rows - whole;
    // If no group was whole, source and destination are the same place, which memmove permits.
    if (leftover_) std::memmove(start, start + size_t(whole) * row, size_t(leftover_) * row);
    // At most two rows wait here, which is what the two spare rows are for.
    return start + size_t(leftover_) * row;
}

void* JpegConverter::StripCallback(void* at, uint32_t bytes, int32_t) {
    JpegConverter* self = gActive;
    if (!self) return nullptr;
    return self->OnStrip(static_cast<uint8_t*>(at), bytes);
}

uint32_t JpegConverter::Compress() {
    // Volatile because an ordinary local changed after setjmp has no defined value after the jump
    // back.
    volatile uint32_t status = 0;
    // stage_ is set ahead of each libjpeg step, since it is the status answered when that step
    // jumps back.
    stage_ = VQ_ERR_JPEG_FAILED_CREATE;
    // Creation itself can fail, so the error manager and the return point come before it.
    cinfo_.err = SdkInitJpegErrorManager(&error_);
    if (setjmp(error_.returnPoint) != 0) return stage_ ? stage_ : VQ_ERR_JPEG_LIBRARY_ERROR;
    jpeg_create_compress(&cinfo_);
    created_ = true;
    cinfo_.client_data = this;
    destination_.init_destination = InitDestination;
    destination_.empty_output_buffer = EmptyOutputBuffer;
    destination_.term_destination = TermDestination;
    cinfo_.dest = &destination_;
    cinfo_.image_width = jpegWidth_;
    cinfo_.image_height = jpegHeight_;
    cinfo_.input_components = int(components_);
    cinfo_.in_color_space = components_ == 3 ? JCS_RGB : JCS_GRAYSCALE;
    stage_ = VQ_ERR_JPEG_FAILED_DEFAULTS;
    // Derives its settings from in_color_space, which must be set already, and resets the density
    // and coding fields, which must therefore follow.
    jpeg_set_defaults(&cinfo_);
    cinfo_.write_JFIF_header = TRUE;
    cinfo_.density_unit = resolutionUnit_;
    cinfo_.X_density = resolutionValue_;
    cinfo_.Y_density = resolutionValue_;
    // Optimised coding makes libjpeg gather the whole image first, so most output, and any write
    // error with it, comes during jpeg_finish_compress.
    cinfo_.optimize_coding = TRUE;
    stage_ = VQ_ERR_JPEG_FAILED_TABLES;
    InstallTables();
    stage_ = VQ_ERR_JPEG_FAILED_START;
    jpeg_start_compress(&cinfo_, TRUE);

    stage_ = VQ_ERR_JPEG_FAILED_WRITE;
    ImageBufferRecord strips = callerBuffer_;
    strips.stripCallback = &StripCallback;
    strips.userValue = 0;
    // Offers two rows fewer than the buffer holds: with 30 rows, strips are at most 28 and up to 2
    // waiting rows still fit.
    strips.bufferBytes = uint32_t(size_t(rowsPerStrip_ - 2) * components_ * width_);
    gActive = this;
    status = VqGetImage(record_, &strips, progress_);
    gActive = nullptr;
    // Tested before status, so that a libjpeg failure is reported as such and not as the stopped
    // rendering it caused.
    if (failed_) return failed_;
    if (status) return status;
    // The strips left the return point inside WriteRows calls that have ended, and jumping there
    // would be undefined.
    if (setjmp(error_.returnPoint) != 0) return stage_;
    // Rows still missing (a last group that was not whole): the rows left are
    // completed by repeating the last of them.
    if (cinfo_.next_scanline < cinfo_.image_height && leftover_ > 0) {
        uint8_t* start = static_cast<uint8_t*>(callerBuffer_.buffer);
        const size_t row = size_t(components_) * width_;
        const uint32_t group = options_.size == 1 ? 3 : options_.size == 2 ? 2 : 1;
        for (uint32_t r = leftover_; r < group; ++r)
            std::memcpy(start + size_t(r) * row, start + size_t(leftover_ - 1) * row, row);
        // OnStrip adds leftover_ to the rows it is given, so the completed group would otherwise
        // be counted too long.
        leftover_ = 0;
        OnStrip(start, uint32_t(group * row));
        if (failed_) return failed_;
    }
    stage_ = VQ_ERR_JPEG_FAILED_FINISH;
    // jpeg_finish_compress would raise an error on missing rows; testing first answers with the
    // write status.
    if (cinfo_.next_scanline < cinfo_.image_height) return VQ_ERR_JPEG_FAILED_WRITE;
    jpeg_finish_compress(&cinfo_);
    stage_ = VQ_ERR_JPEG_FAILED_DESTROY;
    return 0;
}

// Puts back only what Prepare changed, ignores failures, and does nothing on a second call.
void JpegConverter::Restore() {
    if (!saved_) return;
    VqSetImagePadBytes(record_, savedPad_);
    if (renderType_ != savedType_) VqSetImageType(record_, savedType_);
    if (savedSubsample_ != 1) VqSetSubSample(record_, savedSubsample_);
    saved_ = false;
}

// Prepares the image, picks the file to write, compresses, sets the date, closes, renames and
// restores the image. The first failure is the status kept, and the clean-up at the end runs
// regardless of it.
uint32_t JpegConverter::Run() {
    stage_ = VQ_ERR_JPEG_EXPORT_FAILED;
    uint32_t status = Prepare();
    // A file to be replaced keeps its bytes until the new one is complete: the
    // conversion writes beside it and takes its name at the end.
    std::string written = path_->path;
    struct stat existing {};
    // Only an existing regular file is replaced through a temporary one; a device, for example, is
    // written directly.
    const bool replacing = options_.overwrite && ::stat(path_->path, &existing) == 0 && S_ISREG(existing.st_mode);
    if (!status && replacing) {
        // Staying in the target's folder keeps the final rename within one file system.
        std::string temporary = written + ".XXXXXX";
        // mkstemp makes the file private to its owner, so the old file's permission bits are
        // copied onto it.
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0) {
            status = win32::fromErrno(errno);
        } else {
            (void)::fchmod(fd, existing.st_mode & 07777);
            ::close(fd);
            written = temporary;
        }
    }
    if (!status) {
        status = file_.Create(written.c_str(), options_.overwrite ? 1 : 0);
        // Guards the removal below: a file this run did not create is never deleted.
        fileCreated_ = status == 0;
    } else if (replacing && written != path_->path) {
        std::remove(written.c_str());
    }
    if (!status) status = Compress();
    // The libjpeg callbacks only record write errors, so a compression that ran to its end may
    // still have failed.
    if (!status && writeError_) status = writeError_;
    if (!status && !options_.keepFileDate && record_->name) {
        SdkCamera* camera = nullptr;
        uint16_t date = 0, time = 0;
        uint32_t size = 0;
        // The camera of the image, reached through the interface's image table.
        SdkImage* image = nullptr;
        if (VqCall::FindImage(Driver().images.get(), record_, image) == 0 && image) camera = image->camera();
        // A missing camera, a date up to 0x1421 or a time of 0 leaves the new file's own times;
        // none of them fails the conversion.
        if (camera && camera->GetEntryFactsByName(record_->name, &size, &date, &time) == 0 && date > 0x1421 &&
            time != 0)
            file_.SetTimes(date, time);
    }
    if (fileCreated_) {
        // Closing comes before the rename, and its failure counts, so an incomplete file does not
        // take over the name.
        const uint32_t closed = file_.Close();
        if (!status) status = closed;
        if (!status && written != path_->path && std::rename(written.c_str(), path_->path) != 0)
            status = win32::fromErrno(errno);
        // A failed conversion leaves no file behind (and a replaced file as it was).
        if (status) std::remove(written.c_str());
    }
    Restore();
    if (created_) {
        jpeg_destroy_compress(&cinfo_);
        // Cleared so that the destructor does not destroy the compressor a second time.
        created_ = false;
    }
    *buffer_ = callerBuffer_;
    return status;
}

} // namespace lumora::vq
