/*
 * Opens a JPEG and gathers, before any pixel is rendered, what rendering relies on: geometry, Exif
 * values, ICC profile, IPTC record and the choice of thumbnail. Open drives the work: the marker
 * walk notes where things lie, the directory readers follow the offsets of the Exif block, and the
 * JPEG headers and thumbnail choice come last because they build on both. The walk and its
 * handlers share view_, so bytes must be loaded before a handler looks at them. Headers are parsed
 * until one open has succeeded; later opens reuse the members.
 */
#include "FinishedJPEGImage.h"

#include "CameraSettingsStrings.h"
#include "File.h"
#include "TiffTagNumbers.h"
#include "YlmErrp.h"
#include "YlmError.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace NimbalCore {

using lumora::ByteOrder;

namespace {

// The second model text holds the camera's serial number.
constexpr uint16_t kTagModel2 = lumora::tiff::TagNumber(lumora::tiff::Tag::Model2);
constexpr uint16_t kTagExposureIndex = lumora::tiff::TagNumber(lumora::tiff::Tag::ExposureIndex);

} // namespace

FinishedJPEGImage::FinishedJPEGImage(const FilePathSpec& path) : FinishedImage(path) {
    containerKind_ = 1;
    fileType_ = 2;
}

// DestroyDecompressor does nothing when no decompressor was created, and the file is tested first,
// so this also works for an image that was never opened or is already closed.
FinishedJPEGImage::~FinishedJPEGImage() {
    if (file_ && file_->IsOpen()) file_->Close();
    DestroyDecompressor();
}

// isColor_ comes from the header's component count (three means colour), so the answer describes
// the file only after a successful Open.
std::vector<ImageProcessParam::ImageColorMode> FinishedJPEGImage::GetSupportedColorModes() {
    if (isColor_) return {ImageProcessParam::ColorModeColor, ImageProcessParam::ColorModeGrayscale};
    return {ImageProcessParam::ColorModeGrayscale};
}

// Returns 0 or an error code. The first failure is carried in result past the later steps to the
// cleanup, which closes the file again, so a failed open leaves nothing half open.
int FinishedJPEGImage::Open() {
    DestroyDecompressor();
    try {
        file_->Open(6);
    } catch (...) {
        // Any failure to open the file means the image cannot be opened.
        return NbErrImageFileOpenFailed;
    }
    int result = Image::Open();
    const bool firstOpen = !headerRead_;
    if (firstOpen && result == 0) {
        try {
            result = ParseMajorJPEGMarkers();
            if (result == 0 && hasExif_) {
                const int r = ParseMainIFD();
                // A large thumbnail found by the marker walk is kept, so the thumbnail directory
                // is then not read. The main directory's status waits in r, which lets this step
                // run even when that directory failed.
                if (thumbnailKind_ != ThumbnailLarge) ParseThumbnailIFD();
                result = r != 0 ? r : ParseExifIFD();
                // The JPEG kind keeps nothing else of the private directory.
                if (result == 0) result = ParsePrivateIFD();
                // The failure also ends this open below; clearing the flag keeps HasExif from
                // reporting directories that were not read through.
                if (result != 0) hasExif_ = false;
            }
            if (result == 0) {
                // The main header goes first: it sets nativeRect_, isColor_ and the reduced sizes
                // that SetThumbnailParameters chooses from. The thumbnail's status is stored apart
                // from result, because a bad thumbnail gives way to the main image instead of
                // failing the open.
                result = ReadJPEGHeaderJustForOpenImage();
                thumbnailHeaderStatus_ = ReadThumbnailJPEGHeader();
                if (result == 0) SetThumbnailParameters();
            }
        } catch (...) {
            // Any failure while the headers are read means the file cannot be opened.
            result = NbErrImageFileOpenFailed;
        }
    }
    // The head loaded by the walk is dropped on success and failure alike; only the file length
    // stays known.
    SetFileBytes({}, fileLength_);
    if (firstOpen && result == 0) {
        // Defaults are set at the first open only, so a reopen does not reset them here.
        imageRect_ = nativeRect_;
        processParams_.colorMode = isColor_ ? ImageProcessParam::ColorModeColor : ImageProcessParam::ColorModeGrayscale;
    }
    // The Photoshop record is the second choice: it is read only when no other IPTC record, such
    // as the one ParseMainIFD looks for, has been read.
    if (result == 0 && photoshopIptcPosition_ != 0 && !iptcRead_)
        ReadIPTCRecord(photoshopIptcPosition_, photoshopIptcCount_);
    if (result == 0) CopyCopyrightToIPTC();
    if (result != 0) {
        if (file_->IsOpen()) file_->Close();
        // Image::Open may have succeeded before a later step failed, so the base class's open
        // state is undone as well.
        if (open_) Image::Close();
        return result;
    }
    if (firstOpen) SetVisibleThumbnailRect();
    headerRead_ = true;
    const CameraSettingsStrings strings;
    infoTextHead_ =
        strings.GetString(extendedRange_ ? CameraSettingsStrings::WqxJpegFile : CameraSettingsStrings::FinishedFile) +
        "\n";
    RemoveFileTypeLines(cameraSettingsBlock_);
    RemoveDimensionLines(cameraSettingsBlock_);
    if (!dateTimeRead_) UpdateDateTimeString();
    return 0;
}

void FinishedJPEGImage::Close() {
    // A kept decompressor reads through the source buffer freed below.
    DestroyDecompressor();
    SetFileBytes({}, fileLength_);
    sourceBuffer_.clear();
    // clear alone keeps the capacity, which can be 2097152 bytes. InitializeDecompressor sees that
    // the size differs and allocates the buffer again for the next decode.
    sourceBuffer_.shrink_to_fit();
    if (file_->IsOpen()) file_->Close();
    Image::Close();
}

// Takes the render turn only if it is free at that moment. When a render holds it, nothing is
// freed, since the thumbnail may be in use; otherwise the next RenderThumbnail builds the
// thumbnail again.
void FinishedJPEGImage::FreeCachedData() {
    const std::unique_lock turn(RenderTurn(), std::try_to_lock);
    if (!turn.owns_lock()) return;
    thumbnail_.Free();
    SetFileBytes({}, fileLength_);
}

// Walks the segments with e at the current segment's 0xFF byte. The length field counts its own
// two bytes but not the marker, so the next segment starts at e + length + 2: one at 2 with length
// 16 is followed by one at 20. The walk ends at the first table, frame, scan or end marker.
int FinishedJPEGImage::ParseMajorJPEGMarkers() {
    const int64_t n = file_->GetSize();
    if (n <= 0) return NbErrImageFileOpenFailed;
    try {
        uint8_t start[2] = {0, 0};
        file_->Seek(0, SEEK_SET);
        if (file_->Read(start, 1, 2) != 2) return NbErrImageFileOpenFailed;
        if (!((start[0] == 0xFF && start[1] == 0xD8) || (start[0] == 0xD8 && start[1] == 0xFF)))
            return NbErrImageFileOpenFailed;
    } catch (const YlmErrp&) {
        return NbErrImageFileOpenFailed;
    }
    // The walk below reads the segments before the image data and the head
    // of the first segment after them, never the data itself: the file is
    // read from its start only as far as the walk has reached, a chunk at a
    // time (twice what was read before), so its size costs nothing. Once the
    // whole file is read, two zero bytes follow it.
    uint64_t count = uint64_t(n); // the file's bytes, as far as they can be read
    uint64_t loaded = 0;
    // Loads the file up to end, as far as it reaches. After the first 65536 bytes, a request for
    // byte 70000 loads up to 131072. True is also returned when the file is shorter than asked, so
    // callers still check their reads. After false the loaded bytes are gone: the caller must
    // leave the walk and read nothing more through view_.
    auto readThrough = [&](uint64_t end) -> bool {
        if (end <= loaded || loaded >= count) return true;
        const uint64_t target = std::min(count, std::max({end, 2 * loaded, kFirstHeadBytes}));
        std::vector<uint8_t> bytes = std::move(fileBytes_);
        try {
            bytes.resize(size_t(target));
            file_->Seek(int64_t(loaded), SEEK_SET);
            const size_t got = file_->Read(bytes.data() + loaded, 1, size_t(target - loaded));
            loaded += got;
            // A file that shrank since its size was asked ends where its bytes do.
            if (loaded < target) count = loaded;
            bytes.resize(size_t(loaded));
            if (loaded == count) bytes.insert(bytes.end(), 2, 0);
        } catch (const YlmErrp&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        SetFileBytes(std::move(bytes), uint64_t(n));
        return true;
    };
    // A reference, not a copy, because the view changes whenever readThrough installs a larger
    // buffer.
    const lumora::ByteView& v = view_;
    uint8_t byte = 0;
    if (!readThrough(6) || count < 2 || !v.u8(0, byte) || byte != 0xFF || !v.u8(1, byte) || byte != 0xD8)
        return NbErrImageFileOpenFailed;
    uint16_t length16 = 0;
    // The first segment ends at 4 + length, and the file must hold at least two more bytes for the
    // marker after it.
    if (!v.u16(4, ByteOrder::Big, length16) || count < uint64_t(length16) + 6) return NbErrImageFileOpenFailed;
    uint64_t length = length16;
    uint64_t e = 2;
    bool sawApp1 = false;
    uint64_t exifHeader = 0;
    int result = 0;
    bool dataEnd = false;
    for (;;) {
        if (!readThrough(e + 4)) return NbErrImageFileOpenFailed;
        // No marker stands here, so the data is taken to have ended. The check after the loop
        // accepts that only when an APP1 segment was seen before.
        if (!v.u8(e, byte) || byte != 0xFF || e + 4 > count) {
            dataEnd = true;
            break;
        }
        uint8_t marker = 0;
        if (!v.u8(e + 1, marker)) return NbErrImageFileOpenFailed;
        // The segment's bytes: the handlers read nowhere else.
        const bool whole = e + 2 + length <= count;
        bool stop = false;
        switch (marker) {
        case 0xC0:
        case 0xC4:
        case 0xD9:
        case 0xDA:
        case 0xDB:
        case 0xDD:
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7: stop = true; break;
        // Repeated 0xFF bytes are fill before a marker. The segment is moved to the last of them
        // and its length read again: for FF FF FF E1 at 20, e becomes 22 and the length is read at
        // 24. The continue then handles that marker without stepping over a segment.
        case 0xFF: {
            uint64_t f = e + 1;
            while (f < count) {
                if (!readThrough(f + 1) || !v.u8(f, byte)) return NbErrImageFileOpenFailed;
                if (byte != 0xFF) break;
                ++f;
            }
            if (f >= count) {
                stop = true;
                break;
            }
            e = f - 1;
            length = 0;
            if (!readThrough(e + 4) || !v.u16(e + 2, ByteOrder::Big, length16)) return NbErrImageFileOpenFailed;
            length = length16;
            continue;
        }
        case 0xFE: break;
        default:
            if (marker < 0xE0 || marker > 0xEF) return NbErrImageFileOpenFailed;
            if (!whole) {
                // A segment cut short by the end of the file: the data end.
                dataEnd = stop = true;
                break;
            }
            if (!readThrough(e + 2 + length)) return NbErrImageFileOpenFailed;
            switch (marker) {
            case 0xE0:
                // The fields are counted back from the segment's end. In a JFIF segment of length
                // 16, without a thumbnail of its own, the units lie at e + 11 and the density at e
                // + 12.
                app0Position_ = e, app0Length_ = length;
                if (length >= 9) {
                    if (!v.u8(e + length - 5, app0Units_) || !v.u16(e + length - 4, ByteOrder::Big, app0Density_))
                        return NbErrImageFileOpenFailed;
                }
                break;
            case 0xE1:
                sawApp1 = true;
                // An APP1 of another kind (XMP) after the Exif block keeps it.
                if (length >= 12 && DetectByteOrder(e + 10)) exifHeader = e + 10;
                break;
            case 0xE2:
                if (length >= 16 && v.matches(e + 4, "ICC_PROFILE\0", 12)) AddICCProfileChunk(e + 16, length);
                break;
            case 0xE3: ParseMetaSegment(length, e); break;
            case 0xE4:
            case 0xE5:
            case 0xE6:
            case 0xE7:
            case 0xE9:
            case 0xEA:
            case 0xEB:
            case 0xEC:
            case 0xEE:
            case 0xEF: ParseApplicationSegment(length, e, marker); break;
            case 0xE8: app8Position_ = e, app8Length_ = length; break;
            case 0xED: result = ParsePhotoshopSegment(length, e); break;
            default: break;
            }
            break;
        }
        if (stop) break;
        e += length + 2;
        // The two zero bytes behind the file let this read succeed for a marker in the file's last
        // two bytes; the next turn then takes it as the data end. A file that stops before another
        // marker is refused.
        if (e + 2 > count || !readThrough(e + 4) || !v.u16(e + 2, ByteOrder::Big, length16))
            return NbErrImageFileOpenFailed;
        length = length16;
    }
    if (dataEnd && !sawApp1) return NbErrImageFileOpenFailed;
    if (result != 0) return result;
    hasExif_ = false;
    uint32_t ifd0 = 0;
    // A file without a readable Exif header still opens, only without directories. The byte order
    // is detected again so that order_ belongs to this header, whatever was probed after it.
    // tiffBase_ is set before the directory lookups because their offsets count from it.
    if (exifHeader != 0 && DetectByteOrder(exifHeader) && v.u32(exifHeader + 4, order_, ifd0)) {
        exifHeaderPosition_ = exifHeader;
        tiffBase_ = exifHeader;
        ifd0_ = ifd0;
        hasExif_ = true;
        exifIFD_ = GetIFDValue(ifd0_, TagExifIFD);
        privateIFD_ = GetIFDValue(ifd0_, TagPrivateIFD);
        ifd1_ = GetNextIFD(ifd0_);
    }
    return 0;
}

// Walks the 8BIM resources: signature, two-byte id, name, four-byte size, data. A malformed
// resource ends the walk and keeps what was found before it; the result is 0 in every case, so it
// never fails the open.
int FinishedJPEGImage::ParsePhotoshopSegment(uint64_t length, uint64_t p) {
    const lumora::ByteView& v = view_;
    const uint64_t end = p + length + 2;
    if (!v.matches(p + 4, "Photoshop", 9)) return 0;
    app13Position_ = p;
    app13Length_ = length + 2;
    uint64_t r = 0;
    // The signature is searched for in the eight bytes after the name, as a version text may stand
    // between. "Photoshop 3.0" with its zero byte puts it at p + 18.
    for (uint64_t i = p + 13; i < p + 21 && i < end; ++i)
        if (v.data()[i] == '8') {
            r = i;
            break;
        }
    if (r == 0) return 0;
    while (r + 4 <= end && v.matches(r, "8BIM", 4)) {
        uint16_t id = 0;
        uint8_t nameLength = 0;
        if (!v.u16(r + 4, ByteOrder::Big, id) || !v.u8(r + 6, nameLength)) break;
        // The length byte and the name together are padded to an even size: a name of 0 bytes
        // takes 2, of 3 takes 4, of 4 takes 6.
        const uint64_t name = (uint64_t(nameLength) + 2) & ~uint64_t(1);
        uint32_t size = 0;
        if (!v.u32(r + 6 + name, ByteOrder::Big, size)) break;
        const uint64_t data = r + 10 + name;
        const uint64_t padded = (uint64_t(size) + 1) & ~uint64_t(1);
        // data is compared with end first, so the subtraction cannot wrap.
        if (data > end || padded > end - data) break;
        if (id == 1005) {
            resource1005Position_ = data;
        } else if (id == 1028) {
            photoshopIptcPosition_ = data;
            // The size is kept as a count of four-byte units, rounded up: 10 bytes give 3.
            photoshopIptcCount_ = uint32_t((uint64_t(size) + 3) / 4);
        } else if (id == 1036 && size >= 28) {
            uint32_t w = 0, h = 0, format = 0;
            if (!v.u32(data + 4, ByteOrder::Big, w) || !v.u32(data + 8, ByteOrder::Big, h) ||
                !v.u32(data + 16, ByteOrder::Big, format))
                break;
            // This combination counts as no thumbnail and also clears one noted from an earlier
            // resource. Otherwise the JPEG stream begins after a 28-byte header.
            if (w == 64 && h == 64 && format == 0x3000) {
                photoshopThumbnailWidth_ = photoshopThumbnailHeight_ = 0;
                photoshopThumbnailPosition_ = 0;
            } else {
                photoshopThumbnailWidth_ = w, photoshopThumbnailHeight_ = h;
                photoshopThumbnailPosition_ = data + 28;
            }
        }
        r = data + padded;
    }
    return 0;
}

// q is the position of the sequence byte, which the total follows. Chunks must come in order from
// 1; a gap, a repeat or an unreadable chunk drops the profile for good, and later chunks are only
// counted. A broken profile does not fail the open.
int FinishedJPEGImage::AddICCProfileChunk(uint64_t q, uint64_t length) {
    uint8_t sequence = 0, total = 0;
    const bool header = view_.u8(q, sequence) && view_.u8(q + 1, total);
    // The length field covers itself (2), the identifier (12), the sequence and the total (2). The
    // caller has checked for at least 16, so this does not wrap.
    const uint64_t size = length - 16;
    profileComplete_ = false;
    ++profileChunkCount_;
    if (profileFailed_) return 0;
    if (!header || size < 1 || size > 0xFFFD || sequence != profileChunkCount_ || total < sequence ||
        !view_.contains(q + 2, size)) {
        profileFailed_ = true;
        profileChunks_.clear();
        return 0;
    }
    if (sequence == 1) profileChunks_.clear();
    try {
        profileChunks_.insert(profileChunks_.end(), view_.data() + q + 2, view_.data() + q + 2 + size);
    } catch (const std::bad_alloc&) {
        profileFailed_ = true;
        profileChunks_.clear();
        return 0;
    }
    if (sequence == total) {
        profileComplete_ = true;
        SetEmbeddedProfile(std::move(profileChunks_));
        profileChunks_.clear();
    }
    return 0;
}

// Accepts the thumbnail only when each side is 1 to 500 and the segment's last two bytes, at
// position + length, are the JPEG end marker. Otherwise no member changes. Compression 6 sends
// SetThumbnailParameters into its JPEG branch.
int FinishedJPEGImage::ParseLargeThumbnailSegment(uint64_t length, uint64_t position) {
    const lumora::ByteView& v = view_;
    if (!v.matches(position + 4, "LMBigTN\0", 8) || length < 22) return 0;
    uint16_t w = 0, h = 0, last = 0;
    if (!v.u16(position + 16, ByteOrder::Big, w) || !v.u16(position + 18, ByteOrder::Big, h)) return 0;
    if (w == 0 || h == 0 || w > 500 || h > 500) return 0;
    if (!v.u16(position + length, ByteOrder::Big, last) || last != 0xFFD9) return 0;
    thumbnailBounds_ = NbRect(0, 0, w - 1, h - 1);
    visibleThumbnailRect_ = thumbnailBounds_;
    thumbnailKind_ = ThumbnailLarge;
    thumbnailCompression_ = 6;
    thumbnailOffset_ = position + 22;
    return 0;
}

// Besides deciding, this fills the software, camera, settings and date members, which is why
// ParseMainIFD calls it and ignores the answer. The answer is false without a software text, or
// when the second sub-directory has a CFA pattern, as raw sensor data does.
bool FinishedJPEGImage::TestForFinishedZynImage(uint64_t ifd) {
    bool finished = true;
    if (copyright_.empty()) copyright_ = GetIFDString(ifd, TagCopyright);
    software_ = GetIFDString(ifd, TagSoftware);
    if (!software_.empty())
        firmwareVersion_ = software_;
    else
        finished = false;
    cameraMake_ = GetIFDString(ifd, TagMake);
    cameraModel_ = GetIFDString(ifd, TagModel);
    if (cameraModel_ == "Zyn CorvidN") cameraModel_ = "Zyn Corvidn";
    const std::string settings = GetIFDString(ifd, kTagCameraSettings);
    if (!settings.empty()) cameraSettingsBlock_ += settings;
    ReadCaptureDate(ifd);
    if (!ReadCaptureDate(exifIFD_)) {
        path_.UpdateTime();
        captureTime_ = path_.GetCreationTime();
    }
    if (finished && GetIFDCount(ifd, TagSubIFDs) >= 2 && GetIFDValueOffset(ifd, TagSubIFDs) != 0) {
        // With two or more sub-directories the entry holds the offset of a list of four-byte
        // offsets, so the second one lies 4 bytes in.
        const uint64_t list = tiffBase_ + GetIFDValueOffset(ifd, TagSubIFDs);
        uint32_t second = 0;
        if (view_.u32(list + 4, order_, second) && FindIFDEntry(second, TagCfaPattern)) finished = false;
    }
    finishedZyn_ = finished;
    return finished;
}

int FinishedJPEGImage::ParseMainIFD() {
    const uint64_t ifd = ifd0_;
    const std::string serial = GetIFDString(ifd, kTagModel2);
    if (!serial.empty()) serialNumber_ = serial;
    if (copyright_.empty()) copyright_ = GetIFDString(ifd, TagCopyright);
    TestForFinishedZynImage(ifd);
    const uint32_t iptcCount = GetIFDCount(ifd, TagIPTC);
    const uint32_t iptcAt = GetIFDValueOffset(ifd, TagIPTC);
    if (iptcCount > 1 && iptcAt != 0) ReadIPTCRecord(tiffBase_ + iptcAt, iptcCount);
    processParams_.rotation = RotationOfOrientation(GetIFDValue(ifd, TagOrientation));
    const uint32_t iccCount = GetIFDCount(ifd, TagICCProfile);
    const uint32_t iccAt = GetIFDValueOffset(ifd, TagICCProfile);
    // Up to four bytes would lie in the entry itself; only a longer profile has an offset to
    // follow.
    if (iccCount > 4 && iccAt != 0) {
        // A profile whose bytes are not in the file is ignored.
        std::vector<uint8_t> icc;
        try {
            if (ReadFileBytes(tiffBase_ + iccAt, iccCount, icc)) SetEmbeddedProfile(std::move(icc));
        } catch (const std::bad_alloc&) {
            return NbErrProfileAllocFailed;
        }
    }
    ReadCaptureDate(exifIFD_);
    return 0;
}

int FinishedJPEGImage::ParseExifIFD() {
    if (!ReadCaptureDate(exifIFD_)) {
        path_.UpdateTime();
        captureTime_ = path_.GetCreationTime();
    }
    exposureIndex_ = 0.0f;
    // A rational takes eight bytes, so the entry holds its offset. Offset 0 means there is none,
    // and the index stays 0.
    const uint32_t at = GetIFDValueOffset(exifIFD_, kTagExposureIndex);
    if (at != 0) exposureIndex_ = ReadRational(at);
    processing_.exposureIndex = exposureIndex_;
    if (copyright_.empty()) copyright_ = GetIFDString(exifIFD_, TagCopyright);
    return 0;
}

} // namespace NimbalCore
