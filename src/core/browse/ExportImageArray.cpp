/*
 * Holds the pixels of an export, has a rendering drawn into them and can stamp a text label on the
 * result. RenderFromRendering pins the array, picks the pixel type, works out bounds and row size,
 * and calls Create only when no large enough buffer is held. DrawTextLabel relies on the bounds,
 * row size and pixel type left by that step. Create and Free keep the pool's registration in step
 * with the atomic pointer, which tells whether a buffer exists.
 */
#include "ExportImageArray.h"

#include "BlockOMemoryLock.h"
#include "BlockOMemoryPool.h"
#include "Image.h"
#include "ImageRendering.h"
#include "LabelGlyphs.h"
#include "NbErrorCodes.h"
#include "StCriticalSectionLock.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace NimbalCore {

ExportImageArray::~ExportImageArray() { ExportImageArray::Free(); }

void ExportImageArray::Create(uint64_t size) {
    // A held buffer is kept whatever its size, so a caller that needs a larger one must call Free
    // first.
    if (GetPixels()) return;
    if (size > kMaxSize) YLM_THROW("ExportImageArray::Create", NbErrAllocFailed);
    BlockOMemoryPool::Instance(true)->MakeRoomFor(size);
    uint8_t* pixels = nullptr;
    try {
        pixels = new uint8_t[size ? size : 1];
    } catch (const std::bad_alloc&) {
        pixels = nullptr;
    }
    if (!pixels) {
        SetAllocated(false);
        ClearLastUse();
        SetSize(0);
        YLM_THROW("ExportImageArray::Create", NbErrAllocFailed);
    }
    pixels_.store(pixels, std::memory_order_release);
    SetSize(int32_t(size));
    Touch();
    SetAllocated(true);
    RegisterWithPool();
}

void ExportImageArray::Free() {
    if (!pixels_.load(std::memory_order_acquire)) return;
    // Under the pool's lock, so that the owner and a purge on another thread
    // never both free the buffer.
    BlockOMemoryPool* pool = BlockOMemoryPool::Instance(true);
    StCriticalSectionLock guard(pool->GetLock());
    // Only the caller that swaps out a non-null pointer goes on to unregister and delete.
    uint8_t* pixels = pixels_.exchange(nullptr, std::memory_order_acq_rel);
    if (!pixels) return;
    UnregisterFromPool();
    delete[] pixels;
    SetAllocated(false);
    ClearLastUse();
    SetSize(0);
}

// Makes arrays on demand up to the index: a first request for index 2 creates three.
ExportImageArray& ExportImageArray::Spare(size_t index) {
    while (spares_.size() <= index) spares_.emplace_back(new ExportImageArray());
    return *spares_[index];
}

uint8_t* ExportImageArray::GetPixelAddress(int32_t x, int32_t y) {
    uint8_t* pixels = pixels_.load(std::memory_order_acquire);
    // An offset equal to right minus left is still accepted, so the edges belong to the bounds.
    if (!pixels || x < 0 || y < 0 || int64_t(x) > int64_t(bounds_.right) - bounds_.left ||
        int64_t(y) > int64_t(bounds_.bottom) - bounds_.top)
        return nullptr;
    return pixels + int64_t(y) * rowBytes_ + int64_t(x) * channels_ * bytesPerSample_;
}

void ExportImageArray::RenderFromRendering(ImageRendering* rendering, ProgressCB* progress, int subsample) {
    if (!rendering) return;
    // Held until return, so a purge cannot take the buffer while the renderer writes to it.
    BlockOMemoryLock pin(this);
    const ImageProcessParam::ImageColorMode colorMode = rendering->GetProcessParamPtr()->colorMode;
    // Any other colour mode returns without an error and leaves the array as it was.
    if (colorMode != ImageProcessParam::ColorModeColor && colorMode != ImageProcessParam::ColorModeLinear &&
        colorMode != ImageProcessParam::ColorModeGrayscale)
        return;
    // A colour pixel type over a one-channel array would have the renderer
    // write three samples a pixel into rows sized for one: such an array
    // (a monochrome image exported in colour mode 0) is rendered as grey.
    pixelType_ = (colorMode == ImageProcessParam::ColorModeGrayscale || channels_ == 1) ? Gray : RGB;

    // Also called inside the try block: its exception then reaches the YlmErrp handler below,
    // where the second Free finds no buffer and does nothing.
    auto fail = [this](int code) {
        Free();
        YLM_THROW("ExportImageArray::RenderFromRendering", code);
    };
    try {
        NbRect bounds = rendering->GetCropDimensions();
        // Only 2 and 4 shrink the bounds; any other value keeps the full crop size.
        if (subsample == 2 || subsample == 4)
            bounds = NbRect(bounds.left, bounds.top, int32_t(bounds.Width() / subsample - 1),
                            int32_t(bounds.Height() / subsample - 1));
        if (bounds.Width() <= 0 || bounds.Height() <= 0) fail(NbErrRenderFailed);
        // Rows are padded to a multiple of four bytes: 101 pixels of three one-byte samples take
        // 303 bytes and get 304. The sum is made in 64 bits so the check below can catch a row too
        // long for the 32-bit field.
        const int64_t rowBytes = (bounds.Width() * bytesPerSample_ * channels_ + 3) & ~int64_t(3);
        if (rowBytes > INT32_MAX) fail(NbErrAllocFailed);
        const uint64_t needed = uint64_t(rowBytes) * uint64_t(bounds.Height());
        bounds_ = bounds;
        rowBytes_ = int32_t(rowBytes);
        // A buffer that is large enough is reused from the last render. A smaller one must go
        // first, because Create does nothing while one is held.
        if (GetPixels() && uint64_t(GetSize()) < needed) Free();
        if (!GetPixels()) Create(needed);
        rendering->RenderImage(this, 0, progress, subsample);
        rendering->GetImage()->Get()->FreeCachedData();
    } catch (const YlmErrp& e) {
        // A status passed on from below is a failure, never a silent cancel.
        const int code = e.GetCode();
        // A cancel thrown directly skips this line and keeps its own code through the rethrow
        // below.
        if (e.IsPassedStatus()) fail(code == NbErrRenderCancelled || code == 0 ? int(NbErrRenderFailed) : code);
        Free();
        throw;
    } catch (const std::bad_alloc&) {
        fail(NbErrAllocFailed);
    } catch (...) {
        // Any other failure of the render is a failed render to the caller.
        fail(NbErrRenderFailed);
    }
}

namespace {

// The glyph of a printable ASCII character, '?' for anything else (a
// multi-byte character counts once).
const uint8_t* GlyphFor(unsigned char c) {
    // Keeps the index within the glyph table.
    if (c < kLabelGlyphFirst || c >= kLabelGlyphFirst + kLabelGlyphCount) c = '?';
    return kLabelGlyphs[c - kLabelGlyphFirst];
}

} // namespace

// Draws the label into a bitmap of its own, then copies as much as fits to the array's top-left
// corner. False means that no pixel was changed.
bool ExportImageArray::DrawTextLabel(const std::string& text) {
    if (text.empty()) return false;
    uint8_t* pixels = pixels_.load(std::memory_order_acquire);
    if (!pixels || (channels_ != 1 && channels_ != 3) || (bytesPerSample_ != 1 && bytesPerSample_ != 2)) return false;
    const int64_t arrayWidth = bounds_.Width(), arrayHeight = bounds_.Height();
    if (arrayWidth <= 0 || arrayHeight <= 0) return false;

    // The label as a one-byte-per-pixel picture: black everywhere, each
    // character cell white with black ink.
    std::vector<uint8_t> bitmap(size_t(kLabelWidth) * kLabelHeight, 0x00);
    // The spaces put a blank cell on either side of the text.
    const std::string padded = " " + text + " ";
    int x = 0;
    for (size_t i = 0; i < padded.size() && x < kLabelWidth; ++i) {
        const unsigned char c = static_cast<unsigned char>(padded[i]);
        // Skips the continuation bytes of UTF-8: of the pair C3 A9, the first draws a question
        // mark and the second nothing.
        if ((c & 0xC0) == 0x80) continue;
        const uint8_t* glyph = GlyphFor(c);
        for (int r = 0; r < kLabelHeight; ++r)
            for (int g = 0; g < kLabelGlyphAdvance && x + g < kLabelWidth; ++g)
                bitmap[size_t(r) * kLabelWidth + size_t(x + g)] = (glyph[r] & (0x80 >> g)) ? 0x00 : 0xFF;
        x += kLabelGlyphAdvance;
    }

    // Scans the top row from the right for the last white pixel, so the unused black remainder of
    // the bitmap is not copied over the image.
    const int columns = int(std::min<int64_t>(arrayWidth, kLabelWidth));
    int width = 0;
    for (int c = columns - 1; c >= 0; --c)
        if (bitmap[size_t(c)] != 0) {
            width = c + 1;
            break;
        }
    const int height = int(std::min<int64_t>(arrayHeight, kLabelHeight));
    // With the grey type only the first sample of each pixel is written, though the step between
    // pixels still follows the channel count.
    const int samples = pixelType_ == Gray ? 1 : channels_;
    for (int r = 0; r < height; ++r) {
        uint8_t* row = pixels + int64_t(r) * rowBytes_;
        for (int c = 0; c < width; ++c) {
            const uint8_t b = bitmap[size_t(r) * kLabelWidth + size_t(c)];
            uint8_t* p = row + int64_t(c) * channels_ * bytesPerSample_;
            // Filling bytes suits either sample size: 0xFF twice is 65535, full white in 16 bits,
            // whatever the byte order.
            std::memset(p, b, size_t(samples) * size_t(bytesPerSample_));
        }
    }
    return true;
}

} // namespace NimbalCore
