/*
 * Simulates SBP-2 cameras on a bus in memory. A host opens a device, registers ranges of its own
 * memory and posts watches on them; its 8-byte writes to the two agent addresses make the camera
 * fetch an ORB from those ranges, act on it and write back a status block, which completes the
 * watch. All of that runs inside the Write call, on the caller's thread. Cameras, handles, ranges
 * and requests share the recursive lock_, while the stall gate has its own mutex and is waited on
 * before lock_ is taken.
 */
#include "SimulatedBus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace lumora::standins {

namespace {

constexpr uint32_t kNotConnected = 1167; // the device is not connected
constexpr uint32_t kInvalidHandle = 6;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint64_t kConfigRom = 0xFFFFF0000400ull;
constexpr uint64_t kManagementAgent = 0xFFFFF0010000ull;
constexpr uint64_t kCommandAgent = 0xFFFFF0020000ull;
constexpr uint32_t kOrbPointer = 0x08;

// Bus data is big-endian whatever the host's byte order: the bytes 31 33 39 34 give 0x31333934,
// and PutBe32 turns them back.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

std::vector<uint32_t> DefaultRom() {
    std::vector<uint32_t> rom(27, 0);
    rom[0] = 0x04040000;
    rom[1] = 0x31333934;  // "1394"
    rom[5] = 0xD1000008;  // unit directory from quadlet 8 on
    // The low 24 bits count quadlets from the register base 0xFFFFF0000000: 0x4000 * 4 = 0x10000,
    // which gives kManagementAgent. The two values must change together.
    rom[10] = 0x54004000; // management agent at 0xF0010000
    return rom;
}

// A steady clock has no fixed epoch, so these stamps serve only to measure the time between
// commands.
uint64_t RealMicros() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A snapshot of the cameras present when the set was made. Later plugging does not alter it, so
// enumeration reads it without the lock.
struct DeviceSet {
    std::vector<std::pair<uint32_t, std::string>> devices;
};

// Enumeration and OpenDevice both build the path here, so a listed path opens its camera; id 3
// gives "/sim1394/camera3".
std::string PathOf(uint32_t id) { return "/sim1394/camera" + std::to_string(id); }

} // namespace

SimulatedBus& SimulatedBus::Instance() {
    static SimulatedBus bus;
    return bus;
}

// Goes from handle to camera id to camera, and answers null if either step fails. An unplugged
// camera is still found, so callers that need it connected test present themselves. The caller
// holds lock_ for as long as it uses the pointer.
SimulatedBus::Camera* SimulatedBus::CameraOf(uint32_t handle) {
    auto h = handles_.find(handle);
    if (h == handles_.end()) return nullptr;
    auto c = cameras_.find(h->second);
    return c == cameras_.end() ? nullptr : &c->second;
}

// The set is allocated here and belongs to the caller until DestroySet deletes it.
void* SimulatedBus::GetClassDevs() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto* set = new DeviceSet;
    for (auto& [id, camera] : cameras_)
        if (camera.present) set->devices.emplace_back(id, PathOf(id));
    return set;
}

int SimulatedBus::EnumInterface(void* set, uint32_t index, FwDeviceInterfaceData* data) {
    auto* s = static_cast<DeviceSet*>(set);
    if (!s || !data || index >= s->devices.size()) return 0;
    data->flags = FW_INTERFACE_ACTIVE;
    // InterfaceDetail finds the device again by this index, so data must be used with the set it
    // came from.
    data->reserved = index;
    return 1;
}

int SimulatedBus::InterfaceDetail(void* set, FwDeviceInterfaceData* data, FwInterfaceDetail* detail, uint32_t size,
                                  uint32_t* required, FwDeviceInfoData* info) {
    auto* s = static_cast<DeviceSet*>(set);
    if (!s || !data || data->reserved >= s->devices.size()) return 0;
    // The needed size is reported before the buffer is checked, so a host can ask with a null
    // detail, take the 0 answer and call again with enough room.
    if (required) *required = sizeof(FwInterfaceDetail);
    if (!detail || size < sizeof(FwInterfaceDetail)) return 0;
    const auto& [id, path] = s->devices[data->reserved];
    std::memset(detail->devicePath, 0, sizeof detail->devicePath);
    // At most FW_PATH_BYTES - 1 bytes go into the cleared field, which keeps a zero behind the
    // path.
    std::memcpy(detail->devicePath, path.data(), std::min<size_t>(path.size(), FW_PATH_BYTES - 1));
    if (info) info->devInst = id;
    return 1;
}

int SimulatedBus::DestroySet(void* set) {
    delete static_cast<DeviceSet*>(set);
    return 1;
}

void* SimulatedBus::RegisterNotification(FwDeviceNotifyFn notify, void* context) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    const uint32_t id = nextNotification_++;
    notifications_[id] = Notification{notify, context};
    // A handle is an id, not an address.
    return reinterpret_cast<void*>(uintptr_t(id)); // NOLINT(performance-no-int-to-ptr)
}

int SimulatedBus::UnregisterNotification(void* registration) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return notifications_.erase(uint32_t(reinterpret_cast<uintptr_t>(registration))) ? 1 : 0;
}

// Copies the handlers under the lock and calls them on this thread, so Plug, Unplug and Replug
// return only after each handler has. The caller must not hold lock_ either.
void SimulatedBus::Notify(uint32_t event) {
    std::vector<Notification> targets;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        for (auto& [id, n] : notifications_) targets.push_back(n);
    }
    // Outside the lock: the handlers enumerate and open devices again.
    for (const Notification& n : targets) n.notify(n.context, event);
}

// Each call makes a new handle, so one camera can be open several times. An unplugged camera is
// reported as not found, and *handle is then left as it was.
uint32_t SimulatedBus::OpenDevice(const char* path, uint32_t* handle) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!path || !handle) return kInvalidParameter;
    for (auto& [id, camera] : cameras_) {
        if (camera.present && PathOf(id) == path) {
            *handle = nextHandle_++;
            handles_[*handle] = id;
            return 0;
        }
    }
    return 2; // file not found
}

uint32_t SimulatedBus::CloseDevice(uint32_t handle) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Requests go first and without a signal, then the ranges, so that the bus no longer writes
    // into the host's buffers once the handle is closed. CancelIo takes lock_ again, which the
    // recursive mutex allows.
    CancelIo(handle);
    std::erase_if(ranges_, [&](const HostRange& r) { return r.handle == handle; });
    return handles_.erase(handle) ? 0 : kInvalidHandle;
}

uint32_t SimulatedBus::Read(uint32_t handle, uint64_t address, void* buffer, uint32_t length, uint32_t* done) {
    WaitWhileStalled();
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (done) *done = 0;
    Camera* camera = CameraOf(handle);
    if (!camera) return kInvalidHandle;
    if (!camera->present) return kNotConnected;
    // The configuration ROM is the only thing that can be read, and only from its first quadlet.
    if (address != kConfigRom) return kInvalidParameter;
    // Whole quadlets only, and no more than the ROM holds: a length of 10 copies 2 quadlets and
    // sets *done to 8.
    const uint32_t n = std::min<uint32_t>(length / 4, uint32_t(camera->rom.size()));
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < n; ++i) PutBe32(out + 4 * i, camera->rom[i]);
    if (done) *done = 4 * n;
    return 0;
}

// Writes a block from the camera into the host range that contains it whole and completes the
// watches on that range. False means no range of this handle fits and nothing was written. The
// caller holds lock_.
bool SimulatedBus::HostWrite(uint32_t handle, uint64_t address, const uint8_t* bytes, uint32_t length) {
    const uint16_t high = uint16_t(address >> 32);
    const uint32_t low = uint32_t(address);
    for (const HostRange& r : ranges_) {
        // The sums are made in 64 bits because a range near the top of the low word would wrap in
        // 32. A range at 0x1000 of 32 bytes takes 24 bytes at 0x1008, as 0x1020 is its end, but
        // not 28.
        if (r.handle != handle || r.high != high || low < r.low || uint64_t(low) + length > uint64_t(r.low) + r.length)
            continue;
        // A block write lands a quadlet at a time, and the host may be reading
        // the same quadlets meanwhile: host memory is written as the session
        // reads its status blocks, by relaxed atomic words.
        uint8_t* to = r.buffer + (low - r.low);
        if (reinterpret_cast<uintptr_t>(to) % alignof(uint32_t) == 0 && length % 4 == 0) {
            for (uint32_t i = 0; i < length; i += 4) {
                uint32_t word;
                // The source bytes may be unaligned, so each word is copied out before the atomic
                // store. Its byte order does not change.
                std::memcpy(&word, bytes + i, 4);
                std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(to + i)).store(word, std::memory_order_relaxed);
            }
        } else {
            std::memcpy(to, bytes, length);
        }
        // Watches on the range complete once; they are signalled under the lock
        // so that a cancelled request is never signalled afterwards.
        for (auto p = pending_.begin(); p != pending_.end();) {
            // The match is on the start of the range, not on the address written, so a write
            // anywhere inside the range completes its watch. The host has to post a new watch for
            // the next write.
            if (!p->busReset && p->handle == handle && p->high == r.high && p->low == r.low) {
                Complete(p->handle, p->completion);
                p = pending_.erase(p);
            } else {
                ++p;
            }
        }
        return true;
    }
    return false;
}

// The camera's view of host memory, under the same containment rule as HostWrite but without
// touching watches. On false the output bytes stay as they were.
bool SimulatedBus::HostRead(uint32_t handle, uint64_t address, uint8_t* bytes, uint32_t length) {
    const uint16_t high = uint16_t(address >> 32);
    const uint32_t low = uint32_t(address);
    for (const HostRange& r : ranges_) {
        if (r.handle != handle || r.high != high || low < r.low || uint64_t(low) + length > uint64_t(r.low) + r.length)
            continue;
        std::memcpy(bytes, r.buffer + (low - r.low), length);
        return true;
    }
    return false;
}

// Builds the 32-byte status block that names the ORB it answers. A rejected login (resp 0, status
// 9) with orbHigh 1 starts with 0x01090001, a busy answer (resp 1, status 4) with orbHigh 0 with
// 0x11040000. If no range covers fifo, the status is lost without an error.
void SimulatedBus::WriteStatus(uint32_t handle, uint64_t fifo, uint32_t resp, uint32_t status, uint16_t orbHigh,
                               uint32_t orbLow, uint32_t word, uint32_t word2) {
    uint8_t block[32] = {};
    PutBe32(block, resp << 28 | 1u << 24 | (status & 0xFF) << 16 | orbHigh);
    PutBe32(block + 4, orbLow);
    PutBe32(block + 8, word);
    PutBe32(block + 12, word2);
    (void)HostWrite(handle, fifo, block, sizeof block);
}

// Carries out a login, reconnect or logout, functions 0, 3 and 7 of SBP-2. An ORB that cannot be
// read, or another function, gets no status at all, so the host sees silence.
void SimulatedBus::ManagementOrb(uint32_t handle, Camera& camera, uint64_t orbAddress) {
    uint8_t orb[32];
    if (!HostRead(handle, orbAddress, orb, sizeof orb)) return;
    uint32_t q[8];
    for (int i = 0; i < 8; ++i) q[i] = Be32(orb + 4 * i);
    // The function sits in bits 16 to 19: 0x80030000 gives 3, a reconnect.
    const uint32_t function = (q[4] >> 16) & 0xF;
    const uint64_t fifo = uint64_t(q[6] & 0xFFFF) << 32 | q[7];
    const uint16_t orbHigh = uint16_t(orbAddress >> 32);
    const uint32_t orbLow = uint32_t(orbAddress);
    if (function == 0) {
        ++camera.logins;
        // Later command and unsolicited statuses go to the address of the latest login, even a
        // rejected one; a reconnect leaves it unchanged.
        camera.statusFifo = fifo;
        if (camera.failLogins > 0) {
            --camera.failLogins;
            WriteStatus(handle, fifo, 0, 9, orbHigh, orbLow, 0, 0); // function rejected
            return;
        }
        // Rejected logins count too: after one rejection the first accepted login gets id 2, and
        // its response starts with 0x000C0002, the length 12 and the id.
        camera.loginId = uint16_t(camera.logins);
        uint8_t response[12];
        PutBe32(response, 12u << 16 | camera.loginId);
        PutBe32(response + 4, uint32_t(kCommandAgent >> 32));
        PutBe32(response + 8, uint32_t(kCommandAgent));
        (void)HostWrite(handle, uint64_t(q[2] & 0xFFFF) << 32 | q[3], response, sizeof response);
        // The status comes after the response because its write signals the host's watch, and the
        // response must be in place by then.
        WriteStatus(handle, fifo, 0, 0, orbHigh, orbLow, 0, 0);
    } else if (function == 3) {
        ++camera.reconnects;
        WriteStatus(handle, fifo, 0, 0, orbHigh, orbLow, 0, 0);
    } else if (function == 7) {
        WriteStatus(handle, fifo, 0, 0, orbHigh, orbLow, 0, 0);
    }
}

// Decodes a command ORB, logs it, takes the next scripted answer and otherwise performs the
// command. The caller holds lock_, and the host learns the result only from the status block.
void SimulatedBus::CommandOrb(uint32_t handle, Camera& camera, uint64_t orbAddress) {
    uint8_t orb[32];
    if (!HostRead(handle, orbAddress, orb, sizeof orb)) return;
    uint32_t q[8];
    for (int i = 0; i < 8; ++i) q[i] = Be32(orb + 4 * i);
    const uint64_t dataAddress = uint64_t(q[2] & 0xFFFF) << 32 | q[3];
    const bool fromCamera = (q[4] & 0x08000000u) != 0;
    const uint32_t orbLength = q[4] & 0xFFFF;
    uint8_t block[12];
    // The three quadlets are laid out again as the 12 command bytes. With 0xE2000005, 0x00010000
    // and 0x02000000, the fields below become opcode 0xE2, then 5, 256 and 512.
    PutBe32(block, q[5]);
    PutBe32(block + 4, q[6]);
    PutBe32(block + 8, q[7]);
    SimulatedCommand command{block[0],
                             uint16_t(block[2] << 8 | block[3]),
                             uint32_t(block[4]) << 16 | uint32_t(block[5]) << 8 | block[6],
                             uint32_t(block[7]) << 16 | uint32_t(block[8]) << 8 | block[9],
                             orbLength,
                             fromCamera,
                             {},
                             RealMicros()};
    if (!fromCamera && orbLength) {
        // The buffer starts as zeros and stays so if the host's data cannot be read.
        command.data.resize(orbLength);
        (void)HostRead(handle, dataAddress, command.data.data(), orbLength);
    }
    // Logged before the answer is chosen, so commands that are refused or left unanswered appear
    // in Commands too.
    camera.log.push_back(command);

    SimulatedAnswer answer;
    // One scripted answer is used up per command; once the script is empty, a default-constructed
    // answer applies.
    if (!camera.script.empty()) {
        answer = camera.script.front();
        camera.script.pop_front();
    }
    const uint16_t orbHigh = uint16_t(orbAddress >> 32);
    const uint32_t orbLow = uint32_t(orbAddress);
    const uint64_t fifo = camera.statusFifo;
    // These answers end the command before it touches files or data. Silence and BusReset write no
    // status, so the ORB stays unanswered. BadChecksum is not among them: it runs the command and
    // alters only the check word further down.
    switch (answer.kind) {
    case SimulatedAnswer::Busy: WriteStatus(handle, fifo, 1, 4, orbHigh, orbLow, 0, 0); return;
    case SimulatedAnswer::Transport16: WriteStatus(handle, fifo, 1, 16, orbHigh, orbLow, 0, 0); return;
    case SimulatedAnswer::DataError: WriteStatus(handle, fifo, 1, 13, orbHigh, orbLow, 0, 0); return;
    case SimulatedAnswer::CameraWord: WriteStatus(handle, fifo, 0, 0x10, orbHigh, orbLow, answer.word, 0); return;
    case SimulatedAnswer::Silence: return;
    case SimulatedAnswer::BusReset: BusResetLocked(); return;
    default: break;
    }

    // Carry the command out.
    std::vector<uint8_t> out(orbLength, 0);
    const uint8_t opcode = command.opcode;
    if (opcode == 0xE0) {
        // The name may fill the transfer without a terminating zero, so strnlen stops at the end
        // of the data.
        const std::string name(reinterpret_cast<const char*>(command.data.data()),
                               strnlen(reinterpret_cast<const char*>(command.data.data()), command.data.size()));
        if (!camera.files.count(name)) {
            WriteStatus(handle, fifo, 0, 0x10, orbHigh, orbLow, 0x20000, 0); // no such file
            return;
        }
        // Each session has one open file: opening another under the same id replaces the first,
        // and 0xE1 closes it.
        camera.openFiles[command.sessionId] = name;
    } else if (opcode == 0xE1) {
        camera.openFiles.erase(command.sessionId);
    } else if (opcode == 0xE2) {
        auto open = camera.openFiles.find(command.sessionId);
        if (open == camera.openFiles.end()) {
            WriteStatus(handle, fifo, 0, 0x10, orbHigh, orbLow, 0x30000, 0); // not open
            return;
        }
        const std::vector<uint8_t>& file = camera.files[open->second];
        // Stops at the block length, the end of the file or the end of the transfer, whichever
        // comes first. For a 1000-byte file, offset 512 and length 512 copy 488 bytes, and the
        // rest of out stays zero.
        for (uint32_t i = 0; i < command.blockLength && uint64_t(command.blockOffset) + i < file.size(); ++i)
            if (i < out.size()) out[i] = file[command.blockOffset + i];
    } else if (opcode == 0x12) {
        const char text[] = "SIM1394 SBP-2 CAMERA";
        std::memcpy(out.data(), text, std::min(out.size(), sizeof text));
    } else if (opcode == 0xE4) {
        // A pattern that starts again at 0 after 255.
        for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(i);
    }
    uint32_t check = 0;
    if (fromCamera && orbLength) {
        (void)HostWrite(handle, dataAddress, out.data(), orbLength);
        // The check word is the XOR of the big-endian quadlets sent; one to three bytes left at
        // the end are not included. The bytes 0 to 7 give 0x00010203 ^ 0x04050607 = 0x04040404,
        // which BadChecksum turns into 0x5E5E5E5E while the data stays right.
        for (uint32_t i = 0; i + 4 <= orbLength; i += 4) check ^= Be32(out.data() + i);
        if (answer.kind == SimulatedAnswer::BadChecksum) check ^= 0x5A5A5A5A;
    }
    // The data was written first, so it is complete when this status signals the host.
    WriteStatus(handle, fifo, 0, 0, orbHigh, orbLow, check, fromCamera ? 1 : 0);
}

// Only an 8-byte write to the management agent or the command agent's ORB pointer has an effect;
// other writes answer 0 and are ignored. The ORB is handled before this returns, so its watch may
// be signalled while the host is still inside the call. A 0 says nothing about the ORB's outcome.
uint32_t SimulatedBus::Write(uint32_t handle, uint64_t address, const void* buffer, uint32_t length) {
    WaitWhileStalled();
    std::lock_guard<std::recursive_mutex> g(lock_);
    Camera* camera = CameraOf(handle);
    if (!camera) return kInvalidHandle;
    if (!camera->present) return kNotConnected;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (length == 8 && (address == kManagementAgent || address == kCommandAgent + kOrbPointer)) {
        const uint64_t orbAddress = uint64_t(Be32(bytes) & 0xFFFF) << 32 | Be32(bytes + 4);
        if (address == kManagementAgent)
            ManagementOrb(handle, *camera, orbAddress);
        else
            CommandOrb(handle, *camera, orbAddress);
    }
    return 0;
}

// Unlike Read and Write, this does not test whether the camera is present, so a host can still
// free its ranges after an unplug.
uint32_t SimulatedBus::DeviceControl(uint32_t handle, uint32_t code, FwRangeRecord* range, FwCompletion* completion) {
    WaitWhileStalled();
    std::lock_guard<std::recursive_mutex> g(lock_);
    Camera* camera = CameraOf(handle);
    if (!camera) return kInvalidHandle;
    switch (code) {
    case FW_IOCTL_ALLOCATE_ADDRESS_RANGE:
        if (!range || !range->buffer) return kInvalidParameter;
        // Only the pointer is kept: the host's buffer must live until the range is freed or the
        // handle closed.
        ranges_.push_back(HostRange{handle, range->addressHigh, range->addressLow, range->length, range->buffer});
        return 0;
    case FW_IOCTL_FREE_ADDRESS_RANGE:
        if (!range) return kInvalidParameter;
        // Watches still pending on the range are dropped without a signal. Range and watches are
        // matched by start address; the length is not compared.
        std::erase_if(pending_, [&](const Pending& p) {
            return p.handle == handle && !p.busReset && p.high == range->addressHigh && p.low == range->addressLow;
        });
        std::erase_if(ranges_, [&](const HostRange& r) {
            return r.handle == handle && r.high == range->addressHigh && r.low == range->addressLow;
        });
        return 0;
    case FW_IOCTL_WATCH_ADDRESS_RANGE:
        if (!range || !completion) return kInvalidParameter;
        // The completion is kept by pointer and must stay valid until it is signalled or
        // cancelled.
        pending_.push_back(Pending{handle, false, range->addressHigh, range->addressLow, range->length, completion});
        return FW_IO_PENDING;
    case FW_IOCTL_BUS_RESET_NOTIFY:
        if (!completion) return kInvalidParameter;
        pending_.push_back(Pending{handle, true, 0, 0, 0, completion});
        return FW_IO_PENDING;
    default: return 1; // invalid function
    }
}

// Drops both pending requests and completions held back for the handle, without signalling them.
// Signals are sent under lock_, so once another thread returns from here, the handle's earlier
// requests are not signalled any more. An unknown handle also answers 0.
uint32_t SimulatedBus::CancelIo(uint32_t handle) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::erase_if(pending_, [&](const Pending& p) { return p.handle == handle; });
    DropKept(handle);
    return 0;
}

// Signals a request or, while completions are held, queues it for ReleaseCompletions. signal runs
// under lock_ and often in the middle of a walk over pending_, so it must not post or cancel
// requests itself.
void SimulatedBus::Complete(uint32_t handle, FwCompletion* completion) {
    if (holdCompletions_)
        kept_.push_back(Kept{handle, completion});
    else
        completion->signal(completion->context);
}

void SimulatedBus::DropKept(uint32_t handle) {
    std::erase_if(kept_, [&](const Kept& k) { return k.handle == handle; });
}

// Completes the bus reset waits of all handles, whichever camera they belong to, and leaves
// address watches pending. Each wait serves one reset and has to be posted again. The caller holds
// lock_.
void SimulatedBus::BusResetLocked() {
    for (auto p = pending_.begin(); p != pending_.end();) {
        if (p->busReset) {
            Complete(p->handle, p->completion);
            p = pending_.erase(p);
        } else {
            ++p;
        }
    }
}

uint32_t SimulatedBus::Plug() {
    uint32_t id;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        id = nextCamera_++;
        Camera& c = cameras_[id];
        c.id = id;
        c.rom = DefaultRom();
    }
    // Sent after the lock is released and the camera is complete, as handlers may open it before
    // Plug returns.
    Notify(FW_DEVICE_ARRIVAL);
    return id;
}

// Only marks the camera absent. Its handles, ranges and pending requests remain, Read and Write
// answer kNotConnected, and its files, log and counters are there again after Replug, under the
// same id and path. An unknown id sends no event.
void SimulatedBus::Unplug(uint32_t camera) {
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        auto c = cameras_.find(camera);
        if (c == cameras_.end()) return;
        c->second.present = false;
    }
    Notify(FW_DEVICE_REMOVE_COMPLETE);
}

void SimulatedBus::Replug(uint32_t camera) {
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        auto c = cameras_.find(camera);
        if (c == cameras_.end()) return;
        c->second.present = true;
    }
    Notify(FW_DEVICE_ARRIVAL);
}

void SimulatedBus::ResetBus() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    BusResetLocked();
}

void SimulatedBus::Clear() {
    // The gate opens first, so threads stalled in a host request can go on. Requests are then
    // dropped without a signal, while registered notifications stay.
    StallHostRequests(false);
    std::lock_guard<std::recursive_mutex> g(lock_);
    cameras_.clear();
    handles_.clear();
    ranges_.clear();
    pending_.clear();
    kept_.clear();
    holdCompletions_ = false;
}

// Replaces what is left of an earlier script; an empty list clears it.
void SimulatedBus::Script(uint32_t camera, const std::vector<SimulatedAnswer>& answers) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto c = cameras_.find(camera);
    if (c != cameras_.end()) c->second.script.assign(answers.begin(), answers.end());
}

// Sets how many of the coming logins are rejected; each rejected login lowers the number by one.
void SimulatedBus::FailLogins(uint32_t camera, int count) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto c = cameras_.find(camera);
    if (c != cameras_.end()) c->second.failLogins = count;
}

void SimulatedBus::SetConfigRom(uint32_t camera, const std::vector<uint32_t>& quadlets) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto c = cameras_.find(camera);
    if (c != cameras_.end()) c->second.rom = quadlets;
}

void SimulatedBus::PutFile(uint32_t camera, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto c = cameras_.find(camera);
    if (c != cameras_.end()) c->second.files[name] = bytes;
}

// Sends a status block no ORB asked for to each handle of the camera that has a watch starting at
// the latest login's status address. True means at least one such watch was found. The write uses
// the watch up, so a second call needs a new one.
bool SimulatedBus::SendUnsolicited(uint32_t camera, const uint32_t (&quadlets)[8]) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto c = cameras_.find(camera);
    if (c == cameras_.end()) return false;
    const uint64_t fifo = c->second.statusFifo;
    bool sent = false;
    for (auto& [handle, id] : handles_) {
        if (id != camera) continue;
        // A named copy: clang 14 cannot capture a structured binding.
        const auto watchedHandle = handle;
        const bool watched = std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) {
            return p.handle == watchedHandle && !p.busReset && p.high == uint16_t(fifo >> 32) &&
                   p.low == uint32_t(fifo);
        });
        if (!watched) continue;
        sent = true;
        uint8_t block[32];
        // The top bit marks the block as unsolicited; WriteStatus is called with resp 0 or 1 and
        // leaves it clear.
        for (int i = 0; i < 8; ++i) PutBe32(block + 4 * i, i == 0 ? quadlets[0] | 0x80000000u : quadlets[i]);
        (void)HostWrite(handle, fifo, block, sizeof block);
    }
    return sent;
}

std::vector<SimulatedCommand> SimulatedBus::Commands(uint32_t camera) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto c = cameras_.find(camera);
    return c == cameras_.end() ? std::vector<SimulatedCommand>{} : c->second.log;
}

int SimulatedBus::Logins(uint32_t camera) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto c = cameras_.find(camera);
    return c == cameras_.end() ? 0 : c->second.logins;
}

int SimulatedBus::Reconnects(uint32_t camera) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto c = cameras_.find(camera);
    return c == cameras_.end() ? 0 : c->second.reconnects;
}

int SimulatedBus::OpenDevices() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return int(handles_.size());
}

// Counts address watches and bus reset waits together; completions held back have already left
// pending_ and are not counted.
int SimulatedBus::PendingRequests(uint32_t camera) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    int n = 0;
    for (const Pending& p : pending_) {
        auto h = handles_.find(p.handle);
        if (h != handles_.end() && h->second == camera) ++n;
    }
    return n;
}

int SimulatedBus::PendingWatches(uint32_t camera, uint64_t address) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    int n = 0;
    for (const Pending& p : pending_) {
        auto h = handles_.find(p.handle);
        if (h != handles_.end() && h->second == camera && !p.busReset && p.high == uint16_t(address >> 32) &&
            p.low == uint32_t(address))
            ++n;
    }
    return n;
}

int SimulatedBus::PendingBusResetWaits(uint32_t camera) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    int n = 0;
    for (const Pending& p : pending_) {
        auto h = handles_.find(p.handle);
        if (h != handles_.end() && h->second == camera && p.busReset) ++n;
    }
    return n;
}

// Ending the hold does not signal what was queued: those completions wait for ReleaseCompletions,
// and newer ones can overtake them.
void SimulatedBus::HoldCompletions(bool hold) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    holdCompletions_ = hold;
}

int SimulatedBus::ReleaseCompletions(int count) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    int n = 0;
    // Oldest first, and each entry leaves the queue before its signal. With 2 kept and a count of
    // 5, both are signalled and the answer is 2.
    for (; n < count && !kept_.empty(); ++n) {
        const Kept k = kept_.front();
        kept_.pop_front();
        k.completion->signal(k.completion->context);
    }
    return n;
}

void SimulatedBus::StallHostRequests(bool stall) {
    {
        std::lock_guard<std::mutex> g(gateLock_);
        stalled_ = stall;
    }
    gateOpen_.notify_all();
}

// Must be called before lock_ is taken: a thread waiting here with lock_ held would block the
// control calls too. The condition is tested again on each wake-up, so a spurious one does not let
// a request through.
void SimulatedBus::WaitWhileStalled() {
    std::unique_lock<std::mutex> g(gateLock_);
    gateOpen_.wait(g, [&] { return !stalled_; });
}

} // namespace lumora::standins
