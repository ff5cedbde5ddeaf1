#pragma once
// The display bitmap without its drawing: one heap block holding a packed
// device-independent bitmap (the 40-byte header, a grey colour table for
// one-channel pictures, rows padded to 4 bytes, top-down), which is at the
// same time the core's pixel array the renderer writes into and a purgeable
// block of the core's memory pool. It renders a thumbnail, the whole image
// reduced by a sub-sampling level, or only the crop; it reports the colour
// under a point and gives a bottom-up copy of a rectangle. The windows draw
// it (CPictureView).
#include "ColorInfoSwatch.h"
#include "ImageRendering.h"
#include "PixelArray.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace NimbalCore {
class ProgressCB;
}

// The area a picture last rendered around a point for its colour (a second
// point near it with the same settings reuses it), and the lock that lets
// one sample at a time use it.
struct ColorSampler {
    static constexpr int32_t kSampleSize = 64;
    std::mutex lock;
    NimbalCore::ColorInfoSwatch swatch{kSampleSize};
};

class PictureBitmap : public NimbalCore::PixelArray {
public:
    static constexpr int32_t kHeaderBytes = 40;
    static constexpr int32_t kGreyTableEntries = 256;
    // Pixels under the header and the grey table of a one-channel picture.
    static constexpr int32_t kGreyPixelOffset = kHeaderBytes + 4 * kGreyTableEntries;

    enum Area : int { kThumbnail = 0, kWholeImage = 1, kCroppedImage = 2 };
    enum ProgressKind : int { kProgressNoCancel = 0, kProgressWithCancel = 1, kNoProgress = 2 };

    PictureBitmap();
    ~PictureBitmap() override;
    PictureBitmap(const PictureBitmap&) = delete;
    PictureBitmap& operator=(const PictureBitmap&) = delete;

    // Bytes of a row: width × channels rounded up to a multiple of 4.
    static int64_t RowBytesFor(int64_t width, int32_t channels);
    // The settings a picture for paper is rendered with: the image's own
    // colours in sRGB, whatever the screen shows.
    static NimbalCore::ImageProcessParam PrintParams(const NimbalCore::ImageProcessParam& params);

    // Makes the block for the current bounds and channels; nothing when it
    // exists. A block of at least minimumSize bytes. Throws NbErrAllocFailed
    // when the memory cannot be had (or the bounds describe no picture).
    void Create(uint64_t minimumSize) override;
    // Frees the block (the pool's purge calls it too); the bounds stay.
    void Free() override { ReleaseBits(); }
    void ReleaseBits();
    // The pixel pointer (top row).
    void* GetData() const override { return pixels_; }
    void* GetPixels() const { return pixels_; }
    // The whole block, header first; null without pixels.
    const uint8_t* GetBitmapInfo() const { return block_.get(); }
    bool HasBits() const { return block_ != nullptr; }
    // Width and height in pixels, (0, 0) without a block. (GetSize() is the
    // block's size in bytes.)
    using NimbalCore::PixelArray::GetSize;
    void GetSize(int& width, int& height) const;
    // Address of pixel (x, y); null outside the picture or without pixels.
    uint8_t* PixelAt(int x, int y) const;

    // area: Area; progress: ProgressKind (areas 1 and 2); level 1, 2 or 4
    // for area 1, passed on for area 2. True when pixels were rendered. The
    // first failure is shown to the user (none for a cancel); a second one
    // in a row, before any success, is thrown to the caller. A render asked
    // for while this picture's render pumps its progress window answers
    // false and leaves the pixels being written alone.
    bool Render(const NimbalCore::ImageRendering* rendering, int area, int progress, int level);

    // The colour of the image around an image point (scale: image pixels
    // per picture pixel). status 0, NbErrPixelFormatUnsupported without
    // pixels, or the sampler's. It renders the area around the point from
    // the image's file on the calling thread: the window's thread asks a
    // worker instead (ColorProbe).
    void GetPixelColor(int x, int y, int* status, float scale, uint16_t& red, uint16_t& green, uint16_t& blue);

    // The colour under a point in two halves: what to sample, taken from
    // the picture on its own thread (no file is read), and the sample
    // itself, on any thread (the image's file is read). The picture may
    // change or go meanwhile; the probe holds what the sample needs.
    struct PixelColour {
        int status = 0;
        uint16_t red = 0, green = 0, blue = 0;
    };
    struct ColorProbe {
        // Known without a sample: no pixels, or a point left of or above
        // the picture.
        bool known = false;
        PixelColour colour;
        // The picture's sampler, the rendering its pixels came from, the
        // point in image pixels, and the picture's size in image pixels
        // (which, against the image's, gives the radius sampled around the
        // point).
        std::shared_ptr<ColorSampler> sampler;
        NimbalCore::ImageRendering rendering{NimbalCore::ImageRef(), NimbalCore::ImageProcessParam()};
        int x = 0, y = 0;
        int64_t width = 0, height = 0;
        bool grey = false;
    };
    ColorProbe ProbeColor(int x, int y, float scale) const;
    // One sample of a picture's sampler at a time, whatever the thread; the
    // sample takes its turn with the image's renders rather than answer
    // that the image is busy.
    static PixelColour SampleColor(const ColorProbe& probe);

    // This picture becomes a copy of the source's pixels (none when it has
    // none), and of the rendering they were rendered from. Throws
    // NbErrAllocFailed when the memory cannot be had.
    void CopyPixelsFrom(PictureBitmap& source);

    // Writes the inclusive rectangle of this picture as a bottom-up packed
    // bitmap into target's block (made here).
    void CopyToClipboardDib(PictureBitmap* target, int left, int top, int right, int bottom) const;

    // Changes whenever the pixels may have changed (a new block, a render,
    // a release): what a drawn copy of the pixels compares.
    uint64_t GetGeneration() const { return generation_; }
    bool LastRenderFailed() const { return renderFailed_; }
    // The core's code of the last render's failure; 0 after a success, or
    // for a failure that carried none.
    int LastFailureCode() const { return failureCode_; }
    // While deferred, a failure the user would be shown at once is kept
    // instead, for the caller to report once its paint is over (a paint
    // runs no message box: its loop would let the window change under it).
    void DeferFailureReport(bool defer) { deferReport_ = defer; }
    // Whether a failure was kept since the last call; clears it.
    bool TakeUnreportedFailure() { return std::exchange(unreported_, false); }
    // "Unable to render image." in a message box.
    static void ShowRenderFailure();
    const NimbalCore::ImageRendering& GetRendering() const { return rendering_; }

protected:
    // The render's progress window over the main window. False when it
    // cannot be made (the render then fails quietly); progress may stay
    // null for a render without one.
    virtual bool OpenProgress(bool cancellable, NimbalCore::ProgressCB** progress);
    virtual void CloseProgress() {}
    // The user learns that the picture could not be rendered.
    virtual void ReportRenderFailure();

private:
    bool RenderInto(const NimbalCore::ImageRendering& source, int area, int progress, int level);
    bool SetBoundsForArea(int area, int level);
    void WriteHeader(uint8_t* block, int32_t width, int32_t height, uint32_t blockSize) const;

    std::unique_ptr<uint8_t[]> block_;
    uint8_t* pixels_ = nullptr;
    bool renderFailed_ = false;
    bool renderRunning_ = false;
    bool deferReport_ = false;
    bool unreported_ = false;
    int failureCode_ = 0;
    std::shared_ptr<ColorSampler> sampler_;
    NimbalCore::ImageRendering rendering_;
    uint64_t generation_ = 0;
};
