// Which kind of file a head of bytes is, which model wrote it, and the image
// class made for it.
#include "SdkImageBase.h"

#include <cstring>

#include "ByteView.h"
#include "DirectoryEntry.h"
#include "ImageClassFactory.h"
#include "RawContainer.h"
#include "RawIfdRecord.h"
#include "RawTiffReader.h"
#include "SdkCamera.h"
#include "SdkUtilities.h"
#include "Win32Error.h"

namespace lumora::vq {

// Turns a file on the camera into an opened image object. CreateFromFile reads a fixed head, scans
// it for JPEG markers to find where the TIFF part starts, and asks ReadFileIdentity for the model
// family, file kind and version. Except for the oldest family, it then works out the full header
// length, reads again at that length and repeats the identification, since the first answer may
// rest on a directory that was cut off. The final answer picks the image class, and the new object
// receives the offsets found here before its Open runs.
VqStatus SdkImageBase::ReadFileIdentity(const uint8_t* tiff, uint32_t length, int32_t* family, const ModelRow** row,
                                        int32_t* modelId, uint32_t* version, int32_t* fileKind) {
    *family = kFamilyUnknown;
    *modelId = 0;
    *version = 0;
    const ByteView view(tiff, length);
    RawTiffReader reader;
    reader.Clear();
    uint32_t first = 0;
    VqStatus status = reader.ReadHeader(view, first);
    if (status) return status;
    if (first >= length) return 0; // the caller reads more of the file
    RawIfdRecord ifd{};
    status = reader.ReadIfd(view, first, ifd, nullptr, nullptr, false);
    if (status) return status;
    bigEndian_ = reader.bigEndian() ? 1 : 0;
    if (ifd.modelCount > 0) {
        char model[17] = {};
        std::memcpy(model, ifd.model, SdkTextLength(ifd.model, ifd.modelCount, 16));
        *family = SdkLookUpModel(model, row, modelId);
    }
    *fileKind = RawContainer::RecogniseKind(*fileKind, ifd.width, *modelId);
    // Copied out first because the second ReadIfd refills ifd.
    const uint32_t privateIfd = ifd.privateIfd;
    status = reader.ReadIfd(view, privateIfd, ifd, nullptr, nullptr, false);
    if (status == 0) {
        *version = ifd.fileVersion;
        return 0;
    }
    // A private directory beyond the bytes at hand is not an error: version stays 0, and the
    // caller can identify the file again from a longer read.
    if (status == VQ_ERR_READ_PAST_BUFFER) return 0;
    return *fileKind != kFileRawTiff ? VQ_ERR_NOT_JPEG_STREAM : VQ_ERR_BAD_FILE;
}

VqStatus SdkImageBase::CreateFromFile(int32_t index, int32_t fileKind, ImageInfoRecord* info, uint32_t,
                                      DriverSettings* settings, const CameraRecord* record, SdkImage** out,
                                      const ModelRow** row, DirectoryEntry* entry) {
    int32_t family = kFamilyUnknown;
    int32_t modelId = 0;
    uint32_t version = 0;
    *out = nullptr;
    if (!camera_) return VQ_ERR_BAD_HANDLE;
    fileSize_ = entry ? entry->size : 0;

    VqStatus status = 0;
    std::vector<uint8_t> buffer;
    uint32_t length = kHeadSize;
    SdkImageBase* image = nullptr;
    const uint8_t* tiff = nullptr;

    // A buffer is always zero-filled first: a file shorter than what is asked
    // for leaves zeros behind its end, never stale memory.
    auto readHead = [&](uint32_t bytes) -> VqStatus {
        try {
            buffer.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            return VQ_ERR_FILE_NO_MEMORY;
        }
        const VqStatus read = camera_->ReadImageBytes(index, bytes, buffer.data(), 0, 0, 0);
        // A file shorter than the head is read whole; the rest stays zeros.
        return read == win32::ERROR_HANDLE_EOF ? 0 : read;
    };

    status = readHead(kHeadSize);
    tiffOffset_ = 0;
    if (status == 0) {
        // A failed scan leaves tiffOffset_ at 0, so a file without JPEG markers is parsed as TIFF
        // from its first byte.
        const VqStatus jpeg = ScanJpegMarkers(buffer.data(), kHeadSize, 0);
        // The bytes outrank the kind passed in: markers turn any other kind into a camera JPEG,
        // here, in the entry and in the camera's own list. The reverse case, a claimed JPEG
        // without markers, is refused.
        if (jpeg == 0 && fileKind != kFileCameraJpeg) {
            fileKind = kFileCameraJpeg;
            if (entry) entry->kind = kFileCameraJpeg;
            camera_->SetEntryKind(index, kFileCameraJpeg);
        } else if (jpeg != 0 && fileKind == kFileCameraJpeg) {
            status = VQ_ERR_NOT_JPEG_STREAM;
        }
    }
    if (status == 0) {
        tiff = buffer.data() + tiffOffset_;
        status = ReadFileIdentity(tiff, kHeadSize - tiffOffset_, &family, row, &modelId, &version, &fileKind);
        // The directory may simply run past the head, so the family is left unknown and the longer
        // read below gets a second chance.
        if (status == VQ_ERR_READ_PAST_BUFFER) {
            family = kFamilyUnknown;
            status = 0;
        } else if (status == VQ_ERR_NOT_TIFF) {
            status = fileKind == kFileCameraJpeg ? VQ_ERR_NOT_JPEG_STREAM : VQ_ERR_NOT_TIFF;
        }
    }
    if (status == 0 && family != kFamilyOldest) {
        uint32_t headerLength = 0;
        status = GetHeaderLength(tiff, kHeadSize - tiffOffset_, &headerLength);
        if (status == 0 && headerLength == 0) {
            status = readHead(kHeadSize);
            if (status == 0) {
                tiff = buffer.data() + tiffOffset_;
                status = ReadFileIdentity(tiff, kHeadSize - tiffOffset_, &family, row, &modelId, &version, &fileKind);
            }
            if (status == 0) {
                // Only these families can supply the length through a sub-directory; for the
                // others a zero length ends the attempt.
                if (family >= kFamilyRaw1 && family <= kFamilyRaw3)
                    status = ReadHeaderLengthFromSubIfd(tiff, kHeadSize - tiffOffset_, &headerLength);
                else
                    status = VQ_ERR_BAD_FILE;
            }
        }
        if (status == 0) {
            // headerLength counts from the TIFF start, so the bytes before it are added: with
            // tiffOffset_ 12 and a header of 60000, 60016 bytes are read.
            length = headerLength + 4 + tiffOffset_;
            status = readHead(length);
            if (status == 0) {
                // readHead refills the vector and may move its storage, so the old tiff pointer
                // must not be used after it.
                tiff = buffer.data() + tiffOffset_;
                status = ReadFileIdentity(tiff, length - tiffOffset_, &family, row, &modelId, &version, &fileKind);
            }
        }
    }
    if (status == 0) {
        ImageClass cls = ImageClass::SdkImageBase;
        status = ImageClassFactory::Choose(family, fileKind, version, &cls);
        if (status == 0) image = ImageClassFactory::Create(cls, record, settings, &status);
        // The image is handed out before it is opened, so a caller can receive an object together
        // with a nonzero status.
        if (image) {
            *out = image;
            if (family == kFamilyOldest) length = kHeadSize;
            image->info_.fileKind = fileKind;
            if (fileKind == kFileCameraJpeg) status = image->ScanJpegMarkers(buffer.data(), length, 1);
            if (status == 0) {
                image->tiffOffset_ = tiffOffset_;
                image->fileSize_ = fileSize_;
                if (info) info->modelFamily = family;
                // tiff points into the local buffer, which is gone when this method returns; Open
                // has to copy whatever the image keeps.
                status = image->Open(index, info, tiff, length - tiffOffset_, entry);
            }
        }
    }
    if (status == VQ_ERR_READ_PAST_BUFFER) status = VQ_ERR_BAD_FILE;
    if (status && fileKind == kFileCameraJpeg) status = SdkMapFileError(status);
    return status;
}

} // namespace lumora::vq
