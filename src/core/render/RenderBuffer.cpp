/*
 * Keeps pixel memory on the heap, registered with a pool, and renders into it. Both ways of
 * rendering pin the buffer, make its memory fit its bounds and then call the rendering; an
 * exception gives memory back. Create and Free keep pointer, size, allocated flag and registration
 * in step.
 */
#include "RenderBuffer.h"

#include "BlockOMemoryLock.h"
#include "BlockOMemoryPool.h"
#include "ImageRendering.h"
#include "NbErrorCodes.h"
#include "ScopeGuard.h"
#include "StCriticalSectionLock.h"
#include "YlmErrp.h"

#include <new>

namespace NimbalCore {

namespace {

// Makes the buffer's memory hold its bounds; true when this call made it.
bool FitMemory(RenderBuffer& buffer) {
    const NbRect b = buffer.GetBounds();
    const int64_t height = int64_t(b.bottom) - b.top + 1;
    const int64_t needed = int64_t(buffer.GetRowBytes()) * height;
    if (needed < 0 || uint64_t(needed) > BlockOMemoryBase::kMaxSize)
        YLM_THROW("RenderBuffer::Create", NbErrAllocFailed);
    if (buffer.GetData() && int64_t(buffer.GetSize()) >= needed) return false;
    // Create does nothing while memory is held, so a block that is too small must go first.
    if (buffer.GetData()) buffer.Free();
    buffer.Create(uint64_t(needed));
    return true;
}

} // namespace

RenderBuffer::~RenderBuffer() { RenderBuffer::Free(); }

void RenderBuffer::Create(uint64_t size) {
    if (IsAllocated() || GetData()) return;
    if (size > kMaxSize) YLM_THROW("RenderBuffer::Create", NbErrAllocFailed);
    BlockOMemoryPool::Instance(true)->MakeRoomFor(size);
    uint8_t* memory = nullptr;
    try {
        memory = new uint8_t[size ? size : 1];
    } catch (const std::bad_alloc&) {
        memory = nullptr;
    }
    if (!memory) {
        SetAllocated(false);
        ClearLastUse();
        SetSize(0);
        YLM_THROW("RenderBuffer::Create", NbErrAllocFailed);
    }
    data_.store(memory, std::memory_order_release);
    Touch();
    SetSize(int32_t(size));
    SetAllocated(true);
    // Registered last, once pointer, size and flag describe the new block.
    RegisterWithPool();
}

void RenderBuffer::Free() {
    if (!data_.load(std::memory_order_acquire)) return;
    StCriticalSectionLock guard(BlockOMemoryPool::Instance(true)->GetLock());
    // The check above only saves taking the lock; of two threads that both pass it, the exchange
    // hands the pointer to one, so it is deleted once.
    void* data = data_.exchange(nullptr, std::memory_order_acq_rel);
    if (!data) return;
    UnregisterFromPool();
    delete[] static_cast<uint8_t*>(data);
    SetAllocated(false);
    ClearLastUse();
    SetSize(0);
}

void RenderIntoBuffer(RenderBuffer* buffer, ImageRendering* rendering, ProgressCB* progress, int renderScale,
                      int area) {
    if (!buffer || !rendering) return;
    bool created = false;
    // Memory made for this render alone is not kept for a picture that failed.
    const lumora::ScopeFail freeMade([&] {
        if (created) buffer->Free();
    });
    // Declared after the guard and so undone before it: on failure the pin ends first, then the
    // memory is freed.
    BlockOMemoryLock pin(buffer);
    created = FitMemory(*buffer);
    rendering->RenderImage(buffer, area, progress, renderScale);
}

void RenderBuffer::RenderFrom(ImageRendering* rendering, ProgressCB* progress, int renderScale, int area) {
    // A buffer whose render failed holds no picture: its memory goes too.
    const lumora::ScopeFail freeAll([this] {
        // RenderIntoBuffer has already freed memory it made itself; what is left here was held
        // before the render.
        if (IsAllocated()) Free();
    });
    RenderIntoBuffer(this, rendering, progress, renderScale, area);
}

void RenderBuffer::RenderThumbnailFrom(ImageRendering* rendering) {
    if (!rendering) return;
    // A buffer whose thumbnail failed holds no picture: its memory goes too.
    const lumora::ScopeFail freeAll([this] {
        if (IsAllocated()) Free();
    });
    BlockOMemoryLock pin(this);
    FitMemory(*this);
    rendering->RenderThumbnail(this);
}

} // namespace NimbalCore
