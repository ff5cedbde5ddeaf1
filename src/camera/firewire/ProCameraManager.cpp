/*
 * Keeps the process-wide linked list of cameras and routes each vendor command to the camera its
 * handle names. A command looks the handle up through ValidateCameraHandle, answers
 * VQ_ERR_FW_BAD_CAMERA_HANDLE when nothing matches, and otherwise returns the camera's own status.
 * Two keys are in use: the device handle for commands, and the driver id for creating and
 * removing. The list owns its cameras, so a pointer taken from it is good only until RemoveCamera
 * deletes that camera. The list functions take no lock themselves, which leaves the ordering
 * between threads to their callers.
 */
#include "ProCameraManager.h"

#include "FireWireClock.h"
#include "RevAvazCamera.h"
#include "VqStatus.h"

#include <memory>
#include <new>
#include <thread>

namespace lumora::vq {

namespace {
// Returned by reference so that the functions below can relink the head as well as read it.
RevAvazCamera*& Head() {
    static RevAvazCamera* head = nullptr;
    return head;
}
constexpr uint32_t kUnsolicitedBytes = 24;
// Put into the first byte before each take; if it is still there afterwards, GetUnsolicitedStatus
// treats the buffer as unfilled.
constexpr uint8_t kUnsolicitedMarker = 0x63;
} // namespace

ProCameraManager::ProCameraManager() { Head() = nullptr; }

// Copies the callback alone. The list belongs to the process, not to one manager, and unlike the
// default constructor this one leaves it as it is.
ProCameraManager::ProCameraManager(const ProCameraManager& other) : callback_(other.callback_) {}

ProCameraManager& ProCameraManager::operator=(const ProCameraManager& other) {
    callback_ = other.callback_;
    return *this;
}

ProCameraManager::~ProCameraManager() = default;

int ProCameraManager::CountCameras() {
    int n = 0;
    for (RevAvazCamera* c = Head(); c; c = c->next) ++n;
    return n;
}

// Positions start at 1 and follow the order of creation, because new cameras join at the tail:
// with three cameras listed, index 3 is the newest. The handle is zeroed first, so a bad index
// leaves 0 there; a null handle pointer is accepted.
uint32_t ProCameraManager::GetCamera(int index, uint32_t* handle) {
    if (handle) *handle = 0;
    if (index <= 0) return VQ_ERR_FW_BAD_CAMERA_HANDLE;
    int i = 1;
    for (RevAvazCamera* c = Head(); c; c = c->next, ++i) {
        if (i == index) {
            if (handle) *handle = c->deviceHandle;
            return 0;
        }
    }
    return VQ_ERR_FW_BAD_CAMERA_HANDLE;
}

uint32_t ProCameraManager::Inquiry(uint32_t handle, uint8_t* data) {
    RevAvazCamera* c = nullptr;
    return ValidateCameraHandle(handle, c) ? c->Inquiry(data) : VQ_ERR_FW_BAD_CAMERA_HANDLE;
}

uint32_t ProCameraManager::Open(uint32_t handle, const char* name, const uint16_t& sessionId) {
    RevAvazCamera* c = nullptr;
    return ValidateCameraHandle(handle, c) ? c->OpenCommand(name, sessionId) : VQ_ERR_FW_BAD_CAMERA_HANDLE;
}

uint32_t ProCameraManager::Read(uint32_t handle, uint8_t* data, uint32_t length, uint16_t sessionId, uint32_t offset) {
    RevAvazCamera* c = nullptr;
    return ValidateCameraHandle(handle, c) ? c->ReadCommand(data, length, sessionId, offset)
                                           : VQ_ERR_FW_BAD_CAMERA_HANDLE;
}

uint32_t ProCameraManager::Write(uint32_t handle, uint8_t* data, uint32_t length, uint16_t sessionId, uint32_t offset) {
    RevAvazCamera* c = nullptr;
    return ValidateCameraHandle(handle, c) ? c->WriteCommand(data, length, sessionId, offset)
                                           : VQ_ERR_FW_BAD_CAMERA_HANDLE;
}

uint32_t ProCameraManager::Close(uint32_t handle, uint16_t sessionId) {
    RevAvazCamera* c = nullptr;
    if (!ValidateCameraHandle(handle, c)) return VQ_ERR_FW_BAD_CAMERA_HANDLE;
    uint32_t status = c->CloseCommand(sessionId);
    // One try plus up to kCloseRetries more, so a camera that keeps failing gets four close
    // commands with three one-second pauses between them. The last status is the one returned.
    for (uint32_t retry = 0; status != 0 && retry < kCloseRetries; ++retry) {
        Delay(kCloseRetryDelayMs);
        status = c->CloseCommand(sessionId);
    }
    return status;
}

uint32_t ProCameraManager::Get(uint32_t handle, uint8_t* data, uint32_t length, uint16_t sessionId) {
    RevAvazCamera* c = nullptr;
    return ValidateCameraHandle(handle, c) ? c->GetCommand(data, length, sessionId) : VQ_ERR_FW_BAD_CAMERA_HANDLE;
}

uint32_t ProCameraManager::Set(uint32_t handle, uint8_t* data, uint32_t length, uint16_t sessionId) {
    RevAvazCamera* c = nullptr;
    return ValidateCameraHandle(handle, c) ? c->SetCommand(data, length, sessionId) : VQ_ERR_FW_BAD_CAMERA_HANDLE;
}

uint32_t ProCameraManager::Execute(uint32_t handle, uint8_t* data, uint32_t length, uint16_t sessionId) {
    RevAvazCamera* c = nullptr;
    return ValidateCameraHandle(handle, c) ? c->ExecuteCommand(data, length, sessionId) : VQ_ERR_FW_BAD_CAMERA_HANDLE;
}

uint32_t ProCameraManager::ExecuteAsync(uint32_t handle, uint8_t* data, uint32_t length, uint16_t sessionId) {
    RevAvazCamera* c = nullptr;
    return ValidateCameraHandle(handle, c) ? c->ExecuteAsyncCommand(data, length, sessionId)
                                           : VQ_ERR_FW_BAD_CAMERA_HANDLE;
}

void ProCameraManager::CloseManager() {
    while (Head()) (void)RemoveCamera(Head()->driverId);
}

// Spins on the clock, yielding the processor, and so holds the calling thread for the whole time.
// A negative value counts as 0 and returns at once.
void ProCameraManager::Delay(int32_t milliseconds) {
    const uint64_t start = FireWireClock::NowMs();
    while (FireWireClock::NowMs() - start < uint64_t(milliseconds < 0 ? 0 : milliseconds)) std::this_thread::yield();
}

// Uses the driver id as the device handle too. The camera joins the list only after it has opened;
// on failure the unique_ptr deletes it and the list is unchanged.
uint32_t ProCameraManager::CreateCamera(uint32_t driverId) {
    if (FindCameraByDriverID(driverId)) return VQ_ERR_FW_CAMERA_EXISTS;
    std::unique_ptr<RevAvazCamera> camera(new (std::nothrow) RevAvazCamera(driverId));
    if (!camera) return VQ_ERR_NO_MEMORY;
    if (uint32_t s = camera->Open(driverId)) return s;
    RevAvazCamera** link = &Head();
    while (*link) link = &(*link)->next;
    // The list holds its cameras until RemoveCamera takes them out.
    *link = camera.release();
    return 0;
}

uint32_t ProCameraManager::CreateCamera(uint32_t driverId, uint32_t deviceHandle) {
    if (FindCameraByDriverID(driverId)) return VQ_ERR_FW_CAMERA_EXISTS;
    RevAvazCamera* camera = new (std::nothrow) RevAvazCamera(driverId);
    if (!camera) return VQ_ERR_NO_MEMORY;
    // Linked before it is opened, unlike in the overload above: the camera stays listed with its
    // device handle even when Open fails, and the status returned is Open's. It then takes
    // RemoveCamera to get it out.
    RevAvazCamera** link = &Head();
    while (*link) link = &(*link)->next;
    *link = camera;
    return camera->Open(deviceHandle);
}

uint32_t ProCameraManager::RemoveCamera(uint32_t driverId) {
    // Walks the links rather than the cameras, so that taking out the head needs no special case.
    for (RevAvazCamera** link = &Head(); *link; link = &(*link)->next) {
        RevAvazCamera* c = *link;
        if (c->driverId != driverId) continue;
        *link = c->next;
        // Deletes the camera on return, after Close has given its status. The camera is gone from
        // the list whatever that status is.
        const std::unique_ptr<RevAvazCamera> removed(c);
        return removed->Close();
    }
    return VQ_ERR_FW_NO_SUCH_CAMERA;
}

RevAvazCamera* ProCameraManager::FindCameraByDriverID(uint32_t driverId) {
    for (RevAvazCamera* c = Head(); c; c = c->next)
        if (c->driverId == driverId) return c;
    return nullptr;
}

RevAvazCamera* ProCameraManager::GetFirstCamera() { return Head(); }

// Answers 1 and sets the camera on a match. On 0 the reference is left untouched, so callers must
// test the answer before using it.
int ProCameraManager::ValidateCameraHandle(uint32_t handle, RevAvazCamera*& camera) {
    for (RevAvazCamera* c = Head(); c; c = c->next) {
        if (c->deviceHandle == handle) {
            camera = c;
            return 1;
        }
    }
    return 0;
}

// Drains each camera in turn until its session has nothing more to give. The next link is read
// after the callbacks return, so a callback must not remove the camera being drained.
void ProCameraManager::GetUnsolicitedStatus() {
    for (RevAvazCamera* c = Head(); c; c = c->next) {
        for (;;) {
            uint8_t buffer[kUnsolicitedBytes] = {kUnsolicitedMarker};
            if (c->TakeUnsolicitedStatus(buffer, sizeof buffer) != 0) break;
            if (buffer[0] == kUnsolicitedMarker || !callback_) break;
            callback_(c->deviceHandle, buffer);
        }
    }
}

} // namespace lumora::vq
