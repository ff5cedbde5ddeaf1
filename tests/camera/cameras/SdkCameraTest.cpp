/*
 * Checks what a camera answers when it provides no operation of its own, and how a device event
 * finds its cameras. The dispatcher takes the camera table from the shared driver state, asks the
 * cameras for their device handle and passes the event to those whose handle matches. A probe
 * camera records being asked and the event it received. The table is global, so the test must
 * start without one and remove its own.
 */
#include "CameraHandleMap.h"
#include "DriverState.h"
#include "SdkCamera.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lumora::vq;

namespace {

// Records which cameras were asked, and reports a device handle of its own.
struct ProbeCamera : SdkCamera {
    std::vector<uint32_t>* log;
    uint32_t device;
    // Filled in after the table has assigned it, since the log has to show table ids.
    uint32_t id = 0;
    uint32_t lastEvent = 0;
    ProbeCamera(std::vector<uint32_t>* l, uint32_t d) : log(l), device(d) {}
    VqStatus GetDeviceHandle(uint32_t* out) override {
        log->push_back(id);
        *out = device;
        // An error status together with a written handle: the events below still arrive, so the
        // dispatcher goes by the handle, not by the status.
        return VQ_ERR_NOT_SUPPORTED;
    }
    void OnDeviceEvent(uint32_t event) override { lastEvent = event; }
};

} // namespace

TEST(SdkCamera, UnprovidedOperationsGiveTheirDefaultAnswers) {
    SdkCamera camera;
    EXPECT_FALSE(camera.IsOpen());
    EXPECT_EQ(camera.Open(nullptr), VQ_ERR_NOT_SUPPORTED);
    EXPECT_EQ(camera.PollImages(nullptr), VQ_ERR_NOT_SUPPORTED);
    EXPECT_EQ(camera.RenameImage(0, "a", "b", 0), VQ_ERR_NOT_SUPPORTED);
    EXPECT_EQ(camera.GetPropertyList(nullptr, nullptr), VQ_ERR_NOT_SUPPORTED);
    EXPECT_EQ(camera.CreateAttachmentList("wav", 0), nullptr);
    // Starts at 99 to show that the refused call still writes 0.
    uint32_t handle = 99;
    EXPECT_EQ(camera.GetDeviceHandle(&handle), VQ_ERR_NOT_SUPPORTED);
    EXPECT_EQ(handle, 0u);
    camera.OnDeviceEvent(1); // does nothing
    const uint8_t* record = reinterpret_cast<const uint8_t*>(&camera.record());
    for (size_t i = 0; i < sizeof(CameraRecord); ++i) ASSERT_EQ(record[i], 0) << i;
}

TEST(SdkCamera, EventDispatchVisitsOnlyTheIdsPresent) {
    DriverState& state = Driver();
    ASSERT_EQ(state.cameras, nullptr);
    uint32_t counter = 0;
    state.cameras = std::make_unique<CameraHandleMap>(counter);
    CameraHandleMap& cameras = *state.cameras;
    std::vector<uint32_t> log;
    ProbeCamera a(&log, 0), b(&log, 5);
    // Ids far apart: walking every number between them would take forever.
    counter = 2;
    // The table holds a reference to the counter and raises it before use, so 2 gives id 3.
    a.id = uint32_t(cameras.Add(&a));
    counter = 0x7FFF0000;
    b.id = uint32_t(cameras.Add(&b));
    // The four bytes are read with the highest first, giving 0x12345678 on any machine.
    const uint8_t event[4] = {0x12, 0x34, 0x56, 0x78};
    SdkDispatchCameraEvent(5, event);
    EXPECT_EQ(log, (std::vector<uint32_t>{3, 0x7FFF0001}));
    EXPECT_EQ(a.lastEvent, 0u);
    EXPECT_EQ(b.lastEvent, 0x12345678u);
    SdkDispatchCameraEvent(0, event);
    EXPECT_EQ(a.lastEvent, 0x12345678u);
    // The table refers to the local counter and cameras, so it must go before they do.
    state.cameras.reset();
    SdkDispatchCameraEvent(0, event); // no table: nothing happens
}
