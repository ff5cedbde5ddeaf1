#pragma once
// One camera's SBP-2 login and what it needs: the host address ranges the
// camera writes into, logging in and out, reconnecting after a bus reset,
// the command ORBs, and a thread gathering the status blocks the camera
// sends back.
#include "FireWireServices.h"
#include "FwEvent.h"
#include "VendorCommandRequest.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace lumora::vq {

class Sbp2Session {
public:
    // The data buffer every command moves its data through.
    static constexpr uint32_t kDataBufferBytes = 0xFFFC;
    static constexpr uint32_t kUnsolicitedQueueEntries = 256;
    static constexpr uint32_t kRangeWaits = 64;
    // Bus address of the configuration ROM and how much of it is read.
    static constexpr uint64_t kConfigRomAddress = 0xFFFFF0000400ull;
    static constexpr uint32_t kConfigRomQuadlets = 27;
    // Offset of the host ranges' ORB; ORB addresses written to agents point there.
    static constexpr uint32_t kOrbLow = 96;

    Sbp2Session();
    ~Sbp2Session();
    Sbp2Session(const Sbp2Session&) = delete;
    Sbp2Session& operator=(const Sbp2Session&) = delete;

    bool Setup(uint32_t deviceHandle);
    uint32_t Login();
    void Logout();
    void Teardown();
    uint32_t ExecuteOrb(VendorCommandRequest& request);
    uint32_t TakeUnsolicitedStatus(uint8_t* buffer, uint32_t length);

    bool LoggedIn() const { return loggedIn_.load(); }
    uint16_t Tag() const { return tag_; }
    uint64_t ManagementAgent() const { return managementAgent_; }
    // Unsolicited status blocks dropped because the queue was full.
    uint32_t DroppedUnsolicited() const { return dropped_.load(); }
    // The status the last set-up step failed with (0 after a good set-up).
    uint32_t SetupStatus() const { return setupStatus_; }

private:
    enum Range { StatusBlock, LoginResponse, CommandStatus, Orb, Data, RangeCount };

    uint32_t ReadConfigRom();
    uint32_t AllocateRanges();
    void FreeRanges();
    uint32_t CreateEvents();
    uint32_t StartStatusThread();
    uint32_t Reconnect();
    uint32_t DecodeStatus(uint32_t* out);
    uint32_t WriteQuadlet(uint64_t address, uint32_t value);
    uint32_t WriteOrbAddress(uint64_t agent);
    void BuildOrb(const uint32_t (&q)[8]);
    uint32_t StartRangeWait(Range range, FwEvent* event);
    uint32_t StartBusResetWait(FwEvent* event);
    uint32_t StartWait(uint32_t code, FwRangeRecord* range, FwEvent* event);
    static void WaitCompleted(void* wait);
    void StatusThread();
    void OnBusReset();
    void OnStatusArrival();

    uint32_t device_ = 0;
    uint16_t tag_ = 0;
    FwRangeRecord ranges_[RangeCount] = {};
    bool allocated_[RangeCount] = {};
    // The camera writes status into these two whenever it has some, waited
    // for or not (unsolicited status, a late answer), so they are read and
    // cleared a quadlet at a time as it writes them, never as plain memory.
    // They hold the quadlets in bus order.
    uint32_t statusBlock_[8] = {};
    uint32_t commandStatus_[8] = {};
    uint8_t loginResponse_[12] = {};
    uint8_t orb_[32] = {};
    std::vector<uint8_t> data_;
    uint32_t orbSpeed_ = 0x02000000;
    uint32_t orbPayload_ = 0x00800000;
    uint32_t lastStatus_[8] = {};
    uint64_t managementAgent_ = 0;
    uint16_t loginId_ = 0;
    uint64_t agentBase_ = 0;

    std::unique_ptr<FwEvent> statusEvent_;
    std::unique_ptr<FwEvent> busReset_;
    std::unique_ptr<FwEvent> reconnectStatus_;
    std::unique_ptr<FwEvent> started_;
    std::unique_ptr<FwEvent> stop_;
    // The status thread's own events.
    std::unique_ptr<FwEvent> busResetWait_;
    std::unique_ptr<FwEvent> statusArrival_;
    std::unique_ptr<FwEvent> startEvent_;
    std::thread thread_;

    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> commandInFlight_{false};
    std::atomic<bool> busResetInProgress_{false};

    // The records of the driver requests the session waits on. The driver
    // holds one from the request until it completes it, and the bus-reset
    // wait and the command-status watch stay pending for as long as the
    // login lasts: a record is handed out again only once its request has
    // completed, or its next completion would set another request's event.
    struct RangeWait {
        FwCompletion completion = {};
        FwEvent* event = nullptr;
        std::atomic<bool> held{false};
    };
    RangeWait waits_[kRangeWaits];
    std::atomic<uint32_t> waitIndex_{0};

    uint32_t unsolicited_[kUnsolicitedQueueEntries][6] = {};
    std::atomic<uint32_t> unsolicitedWrite_{0};
    std::atomic<uint32_t> unsolicitedRead_{0};
    std::atomic<uint32_t> dropped_{0};
    uint32_t setupStatus_ = 0;
};

} // namespace lumora::vq
