// The exported camera calls: opening, closing and renaming images, and the
// calls that hand one operation to a camera.
#include <cstring>
#include <memory>
#include <new>

#include "CameraHandleMap.h"
#include "DriverState.h"
#include "FileCamera.h"
#include "ImageHandleMap.h"
#include "SdkCamera.h"
#include "SdkImage.h"
#include "VqCall.h"
#include "VqCamera.h"

using lumora::vq::DirectoryEntry;
using lumora::vq::Driver;
using lumora::vq::DriverState;
using lumora::vq::FileCamera;
using lumora::vq::FolderCamera;
using lumora::vq::SdkCamera;
using lumora::vq::SdkImage;
using lumora::vq::VqCall;

namespace {

using Needs = VqCall::CameraNeeds;

// Adds the exception guard to the shared camera call, so the exports below supply just their
// operation and whether the camera must be open. The operation is captured by reference, which
// holds because it runs before this function returns.
template <class Op> uint32_t Camera(CameraRecord* record, Needs needs, Op&& op) {
    return VqCall::Guarded([&] { return VqCall::CameraCall(record, needs, op); });
}

// The FireWire check comes before the record is looked at. With the interface closed, even a null
// record is answered with VQ_ERR_DRIVER_NOT_OPEN, not VQ_ERR_BAD_HANDLE. Calls made through here
// need an open camera as well.
template <class Op> uint32_t DriverCamera(CameraRecord* record, Op&& op) {
    if (uint32_t s = VqCall::FireWireCheck()) return s;
    return Camera(record, Needs::Open, op);
}

// Registers a new image and gives it its handle; answers the handle (0 for none).
int32_t Register(SdkImage* image, ImageInfoRecord* info) {
    // The image is entered whatever the open call's status was, so a caller whose open failed must
    // remove the handle again. The handle is written to the info record even when it is 0, while
    // the image learns it only when both image and handle exist.
    const int32_t handle = Driver().images->Add(image);
    info->handle = handle;
    if (image && handle) image->SetHandle(handle);
    return handle;
}

// Takes ownership of the camera: it is closed, taken out of the table and then deleted when the
// function returns. The pointer dies last, so the table does not refer to a deleted camera. The
// status of Close is ignored, since callers already have a failure to report. Memory accounting
// stays with the caller.
void DropCamera(DriverState& state, SdkCamera* camera, int32_t id) {
    const std::unique_ptr<SdkCamera> dropped(camera);
    dropped->Close();
    state.cameras->Remove(id);
}

} // namespace

extern "C" {

// Opens an image on a camera that is already open, chosen either by index or by name. The checks
// are written out instead of going through CameraCall because the argument checks sit between
// finding the camera and asking whether it is open, and that order decides which status a caller
// sees when several things are wrong.
uint32_t VqOpenImage(CameraRecord* cameraRecord, int32_t index, const char* name, ImageInfoRecord* info) {
    return VqCall::Guarded([&]() -> uint32_t {
        DriverState& state = Driver();
        if (!state.settings) return VQ_ERR_BAD_HANDLE;
        if (!cameraRecord) return VQ_ERR_BAD_HANDLE;
        if (cameraRecord->cameraId == 0) return VQ_ERR_NO_CAMERA_ID;
        SdkCamera* camera = state.cameras ? state.cameras->Find(cameraRecord->cameraId) : nullptr;
        if (!camera || !state.images) return VQ_ERR_BAD_HANDLE;
        // An index of -1 means "by name" and needs a name; an index of 0 or more must come without
        // one. So (-1, null) is answered with VQ_ERR_NAME_REQUIRED and (3, "a") with
        // VQ_ERR_NAME_AND_INDEX.
        if (index == -1 && !name) return VQ_ERR_NAME_REQUIRED;
        if (index >= 0 && name) return VQ_ERR_NAME_AND_INDEX;
        if (!info) return VQ_ERR_NULL_INFO_RECORD;
        if (!camera->IsOpen()) return VQ_ERR_CAMERA_NOT_OPEN;

        SdkImage* image = nullptr;
        const uint32_t status = camera->OpenImage(index, name, state.settings.get(), &image, cameraRecord, info);
        // Registration happens before the status is examined, so the failure branch has to undo
        // it: the handle leaves the table first, then the refused image, if there is one, is
        // deleted. Its size is not yet in the memory count at that point, so nothing is
        // subtracted.
        const int32_t handle = Register(image, info);
        if (status) {
            state.images->Remove(handle);
            const std::unique_ptr<SdkImage> refused(image);
            return status;
        }
        state.ChangeMemory(image->GetObjectSize());
        return image->GetGeometry(&info->geometry);
    });
}

// Opens a single file by making a camera just for it. On success that camera stays in the table
// and is given up by VqCloseImage together with its last image; on failure everything made here is
// taken down again before returning.
uint32_t VqOpenImageFile(const char* path, ImageInfoRecord* info) {
    return VqCall::Guarded([&]() -> uint32_t {
        DriverState& state = Driver();
        if (VqCall::OpenCallCheck()) return VQ_ERR_BAD_HANDLE;
        if (!info) return VQ_ERR_NULL_INFO_RECORD;
        FileCamera* camera = new (std::nothrow) FileCamera;
        if (!camera) return VQ_ERR_CAMERA_NOT_OPEN;
        const int32_t id = state.cameras->Add(camera);
        // The camera needs its id in its own record before OpenFile, because that record is passed
        // as the camera record both there and to OpenImage.
        camera->record().cameraId = id;

        uint32_t status = camera->OpenFile(&camera->record(), path, info);
        if (status) {
            DropCamera(state, camera, id);
            // Only a bad path keeps its own status; any other failure to open the file is reported
            // as VQ_ERR_CAMERA_NOT_OPEN. The camera's size is added after this point, so this
            // branch has no memory count to take back.
            return status == VQ_ERR_BAD_IMAGE_PATH ? VQ_ERR_BAD_IMAGE_PATH : VQ_ERR_CAMERA_NOT_OPEN;
        }
        state.ChangeMemory(FolderCamera::kObjectSize);

        SdkImage* image = nullptr;
        // The record's image index counts from 1 while OpenImage counts from 0: an imageIndex of 5
        // opens index 4. The index is read after OpenFile has been given the info record.
        status =
            camera->OpenImage(info->imageIndex - 1, nullptr, state.settings.get(), &image, &camera->record(), info);
        const int32_t handle = Register(image, info);
        if (status) {
            // Undoes the steps in reverse order: the handle, the image, the camera with its id,
            // and last the camera's size, which was added above. The image's own size was never
            // added.
            state.images->Remove(handle);
            std::unique_ptr<SdkImage>(image).reset();
            DropCamera(state, camera, id);
            state.ChangeMemory(-FolderCamera::kObjectSize);
            return status;
        }
        state.ChangeMemory(image->GetObjectSize());
        return image->GetGeometry(&info->geometry);
    });
}

// Closes the image behind the record and clears the whole record on the way out, so its handle
// becomes 0 and a second close with the same record no longer names this image.
uint32_t VqCloseImage(ImageInfoRecord* info) {
    return VqCall::Guarded([&]() -> uint32_t {
        DriverState& state = Driver();
        if (!info) return VQ_ERR_NULL_IMAGE_RECORD;
        SdkImage* image = state.images ? state.images->Find(info->handle) : nullptr;
        if (!image) return VQ_ERR_BAD_HANDLE;
        // The handle goes first. AnyImageOf below must not count the image being closed, or a
        // single-file camera would look as if it were still in use and would never be released.
        state.images->Remove(info->handle);
        // Size and camera are read now, while the image still exists; the steps below release it,
        // and the size is needed afterwards for the memory count.
        const int32_t size = image->GetObjectSize();
        SdkCamera* camera = image->camera();
        uint32_t status = 0;
        if (camera) {
            status = camera->CloseImage(image);
            // A single-file camera goes with its last open image: while another
            // image opened on it (after a poll) is open, closing the camera
            // would free that image under its handle.
            if (camera->record().cameraKind == VQ_CAMERA_KIND_FILE && !state.images->AnyImageOf(camera)) {
                // A camera that refuses to close stays in the table and the call ends here. After
                // a good close the id is read from the camera's record before the camera is
                // deleted, and the earlier status of CloseImage is replaced by 0.
                if (uint32_t s = camera->Close()) return s;
                if (state.cameras) state.cameras->Remove(camera->record().cameraId);
                std::unique_ptr<SdkCamera>(camera).reset();
                state.ChangeMemory(-FolderCamera::kObjectSize);
                status = 0;
            }
        } else {
            // An image whose camera is gone is no one's to release but ours.
            std::unique_ptr<SdkImage>(image).reset();
        }
        state.ChangeMemory(-int64_t(size));
        std::memset(info, 0, sizeof *info);
        return status;
    });
}

// Renames an image named in exactly one of three ways: by its open record, by old name, or by
// index. Renaming by name or index is refused while the image is open; renaming by record is the
// way to rename an open one, and it updates the image and the record too.
uint32_t VqRenameImage(CameraRecord* cameraRecord, ImageInfoRecord* info, int32_t index, const char* name,
                       const char* newName, uint32_t flag) {
    return VqCall::Guarded([&]() -> uint32_t {
        DriverState& state = Driver();
        if (!cameraRecord || !state.cameras || cameraRecord->cameraId == 0) return VQ_ERR_NO_CAMERA_ID;
        SdkCamera* camera = state.cameras->Find(cameraRecord->cameraId);
        if (!camera) return VQ_ERR_NO_CAMERA_ID;
        // Kind and type are read from the caller's record, not from the camera's own, so the
        // caller has to pass a record that carries them.
        if (!camera->IsOpen() || cameraRecord->cameraKind != VQ_CAMERA_KIND_FOLDER ||
            cameraRecord->cameraType != VQ_CAMERA_TYPE_RENAMABLE)
            return VQ_ERR_CAMERA_NOT_OPEN;
        if (flag != 0) return VQ_ERR_BAD_ARGUMENT;
        // Each form requires the other two selectors to be absent, with -1 as the absent index.
        // Nothing given at all means VQ_ERR_NAME_REQUIRED; any other mixture, such as a record
        // together with a name, means VQ_ERR_NAME_AND_INDEX.
        const bool byRecord = info && index == -1 && !name;
        const bool byName = !info && index == -1 && name;
        const bool byIndex = !info && index >= 0 && !name;
        if (!byRecord && !byName && !byIndex) {
            if (!info && index == -1 && !name) return VQ_ERR_NAME_REQUIRED;
            return VQ_ERR_NAME_AND_INDEX;
        }
        if (uint32_t s = VqCall::FireWireCheck()) return s;
        const char* oldName = name;
        if (byRecord) {
            if (info->handle == 0) return VQ_ERR_NO_IMAGE_HANDLE;
            oldName = info->name;
        } else {
            DirectoryEntry entry;
            std::memset(&entry, 0, sizeof entry);
            // FindEntry takes the index by pointer, so it works on a copy and the rename below
            // still gets the caller's value. A lookup that fails does not stop the call:
            // RenameImage then gives the answer.
            int32_t at = index;
            if (camera->FindEntry(cameraRecord, &at, name, &entry) == 0 && entry.image) return VQ_ERR_IMAGE_IS_OPEN;
        }
        const uint32_t status = camera->RenameImage(index, oldName, newName, 0);
        if (status) return status;
        if (byRecord) {
            SdkImage* image = state.images ? state.images->Find(info->handle) : nullptr;
            // The rename itself has succeeded by now, so a failure to update the open image or its
            // record is not reported. A handle the table does not know merely skips this step.
            if (image && image->IsValid() && image->SetName(newName) == 0) (void)VqCall::RefreshRecord(*image, info);
        }
        return status;
    });
}

// Written out because a null poll record is refused after the camera is found but before it is
// asked whether it is open. The poll record is cleared once all checks have passed, so a refused
// call leaves it as it was.
uint32_t VqPollImages(CameraRecord* record, VqPollRecord* poll) {
    return VqCall::Guarded([&]() -> uint32_t {
        SdkCamera* camera = nullptr;
        if (uint32_t s = VqCall::FindCamera(Driver().cameras.get(), record, camera)) return s;
        if (!poll) return VQ_ERR_NULL_OUTPUT;
        if (!camera->IsOpen()) return VQ_ERR_CAMERA_NOT_OPEN;
        std::memset(poll, 0, sizeof *poll);
        const int32_t before = camera->GetMemoryUsage();
        const uint32_t status = camera->PollImages(poll);
        const int32_t after = camera->GetMemoryUsage();
        // Polling can change how much memory the camera holds, so the difference goes into the
        // driver's count: 500 before and 800 after adds 300. It is counted even when the poll
        // fails. The subtraction is done in 64 bits so it cannot overflow.
        Driver().ChangeMemory(int64_t(after) - int64_t(before));
        return status;
    });
}

// Needs::Anything lets the call reach a camera that is not open, leaving it to the camera to
// accept or refuse. The same holds for the disk, capture, delete and copy calls below.
uint32_t VqFormatCameraDisk(CameraRecord* record) {
    return Camera(record, Needs::Anything, [&](SdkCamera& c) { return c.FormatDisk(nullptr); });
}

uint32_t VqFormatCameraDiskWithProgressCB(CameraRecord* record, void* progress) {
    return Camera(record, Needs::Anything, [&](SdkCamera& c) { return c.FormatDisk(progress); });
}

uint32_t VqRecoverCameraDisk(CameraRecord* record) {
    return Camera(record, Needs::Anything, [&](SdkCamera& c) { return c.RecoverDisk(); });
}

uint32_t VqCaptureImage(CameraRecord* record) {
    return Camera(record, Needs::Anything, [&](SdkCamera& c) { return c.CaptureImage(); });
}

uint32_t VqDeleteImage(CameraRecord* record, int32_t index, const char* name) {
    return Camera(record, Needs::Anything, [&](SdkCamera& c) { return c.DeleteImage(index, name); });
}

uint32_t VqCopyImageToFolder(CameraRecord* record, int32_t index, const VqPathRecord* destination, const char* newName,
                             int32_t overwrite) {
    return Camera(record, Needs::Anything, [&](SdkCamera& c) {
        // Only the value 1 asks for overwriting; 2 or -1 is passed on as 0.
        return c.CopyImageToFolder(index, destination, newName, overwrite == 1 ? 1 : 0, nullptr);
    });
}

uint32_t VqCopyImageToFolderWithProgressCB(CameraRecord* record, int32_t index, const VqPathRecord* destination,
                                           const char* newName, int32_t overwrite, void* progress) {
    return Camera(record, Needs::Anything, [&](SdkCamera& c) {
        return c.CopyImageToFolder(index, destination, newName, overwrite == 1 ? 1 : 0, progress);
    });
}

uint32_t VqGetDirEntries(CameraRecord* record, ...) {
    return Camera(record, Needs::Open, [](SdkCamera&) { return 0u; });
}

uint32_t VqGetWorkingDir(CameraRecord* record, ...) {
    return Camera(record, Needs::Open, [](SdkCamera&) { return 0u; });
}

uint32_t VqSetWorkingDir(CameraRecord* record, ...) {
    return Camera(record, Needs::Open, [](SdkCamera&) { return 0u; });
}

uint32_t VqLoadFirmware(CameraRecord* record, VqPathRecord path, uint32_t word) {
    return Camera(record, Needs::Open, [&](SdkCamera& c) { return c.LoadFirmware(path, record, word); });
}

uint32_t VqLoadImageFile(CameraRecord* record, VqPathRecord path, uint32_t word) {
    return Camera(record, Needs::Open, [&](SdkCamera& c) { return c.LoadImageFile(path, record, word); });
}

uint32_t VqBackUpFileToFolder(CameraRecord* record, uint32_t word, VqPathRecord path) {
    return Camera(record, Needs::Anything, [&](SdkCamera& c) { return c.BackUpFileToFolder(path, record, word); });
}

// The buffer must hold 256 bytes. It starts as an empty string, so a call that fails at any later
// step still leaves text the caller can read.
uint32_t VqGetImageName(CameraRecord* record, int32_t index, char* out) {
    // Without a buffer there is nothing to answer into.
    if (!out) return VQ_ERR_NULL_OUTPUT;
    out[0] = 0;
    return Camera(record, Needs::Open, [&](SdkCamera& c) -> uint32_t {
        char* name = nullptr;
        const uint32_t status = c.GetImageName(index, &name);
        // The camera hands over an array the caller must free. Taking ownership before the status
        // is checked frees it on a failed call too.
        const std::unique_ptr<char[]> owned(name);
        if (status == 0 && name) {
            // strncpy adds no terminator when the name fills the count, hence the explicit zero: a
            // name of 300 characters arrives as its first 255. Shorter names are padded with
            // zeros, so a successful copy writes all 256 bytes.
            std::strncpy(out, name, 255);
            out[255] = 0;
        }
        return status;
    });
}

uint32_t VqGetPropertyList(CameraRecord* record, void* a, void* b) {
    return DriverCamera(record, [&](SdkCamera& c) { return c.GetPropertyList(a, b); });
}

uint32_t VqGetProperty(CameraRecord* record, uint32_t property, void* a, void* b) {
    return DriverCamera(record, [&](SdkCamera& c) { return c.GetProperty(property, a, b); });
}

uint32_t VqSetProperty(CameraRecord* record, uint32_t property, void* a, void* b) {
    return DriverCamera(record, [&](SdkCamera& c) { return c.SetProperty(property, a, b); });
}

uint32_t VqFindFirstProperty(CameraRecord* record, void* out) {
    return DriverCamera(record, [&](SdkCamera& c) { return c.FindFirstProperty(out); });
}

uint32_t VqFindNextProperty(CameraRecord* record, void* out) {
    return DriverCamera(record, [&](SdkCamera& c) { return c.FindNextProperty(out); });
}

uint32_t VqGetPropertyStructByName(CameraRecord* record, void* r) {
    return DriverCamera(record, [&](SdkCamera& c) { return c.GetPropertyByName(r); });
}

// Unlike the two folder searches below, this call skips the FireWire check and needs only an open
// camera.
uint32_t VqGetFolderList(CameraRecord* record, void* a, void* b, void* c) {
    return Camera(record, Needs::Open, [&](SdkCamera& cam) { return cam.GetFolderList(a, b, c); });
}

uint32_t VqFindFirstFolder(CameraRecord* record, void* a, void* b) {
    return DriverCamera(record, [&](SdkCamera& c) { return c.FindFirstFolder(a, b); });
}

uint32_t VqFindNextFolder(CameraRecord* record, void* a) {
    return DriverCamera(record, [&](SdkCamera& c) { return c.FindNextFolder(a); });
}

uint32_t VqModifyFolder(CameraRecord* record, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                        uint32_t w6) {
    return DriverCamera(record, [&](SdkCamera& c) { return c.ModifyFolder(w1, w2, w3, w4, w5, w6); });
}

} // extern "C"
