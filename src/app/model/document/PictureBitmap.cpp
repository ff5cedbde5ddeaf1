/*
 * Keeps a picture's pixels as one heap block in packed bitmap form, fills it by rendering an
 * image, and hands out pixel addresses, sampled colours and a clipboard copy. A render works out
 * the bounds and channel count, releases the old block, creates the new one from those values and
 * lets the core write into it. The bounds outlive the block, so whether a block exists decides if
 * there are pixels. The pool can purge a block from another thread, which is why the render and
 * the pixel copy pin it. Creating, rendering and releasing raise the generation count that drawn
 * copies compare.
 */
#include "PictureBitmap.h"

#include "BlockOMemoryLock.h"
#include "BlockOMemoryPool.h"
#include "DoorWork.h"
#include "FileDoor.h"
#include "Image.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "NbErrorCodes.h"
#include "ProgressCB.h"
#include "StCriticalSectionLock.h"
#include "StringIds.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cstring>
#include <new>

using NimbalCore::BlockOMemoryPool;
using NimbalCore::ImageRendering;
using NimbalCore::NbRect;

namespace {

// The header's fields, little-endian whatever the machine.
void StoreLittle32(uint8_t* at, uint32_t value) {
    // The lowest byte goes first: 40 is stored as 28 00 00 00. A negative height cast to unsigned
    // keeps its two's complement bits, so -4 is stored as FC FF FF FF.
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}
void StoreLittle16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// Entry i holds grey level i in its three colour bytes, so a pixel's byte is its own brightness.
// The fourth byte of an entry is reserved and stays 0. The caller must have 1024 bytes at table.
void WriteGreyTable(uint8_t* table) {
    for (int i = 0; i < PictureBitmap::kGreyTableEntries; ++i) {
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = uint8_t(i);
        table[4 * i + 3] = 0;
    }
}

// The offsets of the header's fields.
enum HeaderField : int {
    kBiSize = 0,
    kBiWidth = 4,
    kBiHeight = 8,
    kBiPlanes = 12,
    kBiBitCount = 14,
    kBiCompression = 16,
    kBiSizeImage = 20,
    kBiXPelsPerMeter = 24,
    kBiYPelsPerMeter = 28,
    kBiClrUsed = 32,
    kBiClrImportant = 36,
};

} // namespace

// Starts without a block and with a rendering that has no image; the first render or pixel copy
// replaces both the rendering and the bounds.
PictureBitmap::PictureBitmap()
    : sampler_(std::make_shared<ColorSampler>()), rendering_(NimbalCore::ImageRef(), NimbalCore::ImageProcessParam()) {
    pixelType_ = RGB;
    channels_ = 3;
    bytesPerSample_ = 1;
    rowBytes_ = 0;
    bounds_ = NbRect(0, 0, 0, 0);
    SetPurgePriority(kPurgeFirst);
}

// The release also takes the block out of the pool, which must not go on listing a picture that is
// being destroyed.
PictureBitmap::~PictureBitmap() {
    if (block_) ReleaseBits();
}

// Works on a copy, so the caller's settings keep their own output space; settings other than the
// output space and its name pass through unchanged.
NimbalCore::ImageProcessParam PictureBitmap::PrintParams(const NimbalCore::ImageProcessParam& params) {
    NimbalCore::ImageProcessParam print = params;
    print.outputSpaceMode = NimbalCore::ImageProcessParam::OutputSpaceWorking;
    print.workingSpaceName = "sRGB IEC61966-2.1";
    return print;
}

// The integer division drops the remainder: 5 colour pixels take 15 bytes and give 18 / 4 * 4 =
// 16, while 4 pixels take 12 and stay at 12.
int64_t PictureBitmap::RowBytesFor(int64_t width, int32_t channels) { return (width * channels + 3) / 4 * 4; }

// The bounds and the channel count must be set beforehand, because the layout is worked out from
// them. A colour picture of 10 by 4 has rows of 32 bytes and a block of 128 + 4 + 40 = 172 bytes;
// a grey one has rows of 12 bytes and a block of 48 + 1024 + 40 = 1112.
void PictureBitmap::Create(uint64_t minimumSize) {
    if (IsAllocated() || block_) return;
    bytesPerSample_ = 1;
    const int64_t width = bounds_.Width(), height = bounds_.Height();
    const int64_t rowBytes = RowBytesFor(width, channels_);
    // A colour picture counts one table entry too, though its pixels start right after the header;
    // those 4 bytes are left over at the end of the block.
    int32_t tableEntries = 1;
    if (channels_ == 1) {
        pixelType_ = Gray;
        tableEntries = kGreyTableEntries;
    } else {
        pixelType_ = BGR;
    }
    // Does not return: the code after each call relies on the throw. The allocation state and size
    // are cleared first, so whoever catches the error finds a picture without a block.
    const auto fail = [this] {
        SetAllocated(false);
        ClearLastUse();
        SetSize(0);
        YLM_THROW("CPictureView::Create", NimbalCore::NbErrAllocFailed);
    };
    // Bounds that describe no picture, or one no block can hold, are as
    // memory that cannot be had: nothing is allocated.
    if (width <= 0 || height <= 0 || (channels_ != 1 && channels_ != 3) ||
        height > int64_t(kMaxSize) / std::max<int64_t>(rowBytes, 1))
        fail();
    // The division above has shown that height times row length stays within the limit, so the
    // product cannot overflow. The table, the header and the caller's minimum are added
    // afterwards, hence the second test against the limit.
    uint64_t size = uint64_t(height * rowBytes) + 4 * uint64_t(tableEntries) + kHeaderBytes;
    size = std::max(size, minimumSize);
    if (size > kMaxSize) fail();
    rowBytes_ = int32_t(rowBytes);
    BlockOMemoryPool::Instance(true)->MakeRoomFor(size);
    uint8_t* memory = new (std::nothrow) uint8_t[size];
    if (!memory) fail();
    // Pixels a kind does not write show black, never what the memory held.
    std::memset(memory, 0, size);
    // The picture owns the memory from here on, so a later throw cannot leak it.
    block_.reset(memory);
    Touch();
    SetAllocated(true);
    SetSize(int32_t(size));
    // In this bitmap format a negative height means that the top row comes first, which is the
    // order PixelAt counts in.
    WriteHeader(memory, int32_t(width), -int32_t(height), uint32_t(size));
    if (channels_ == 1) {
        WriteGreyTable(memory + kHeaderBytes);
        pixels_ = memory + kGreyPixelOffset;
    } else {
        pixels_ = memory + kHeaderBytes;
    }
    ++generation_;
    // Registered last, once the block, its size and the pixel pointer agree, since a purge may
    // reach the picture from this moment.
    RegisterWithPool();
}

// Clearing first leaves the fields not set below, the resolution and the important colours, at 0.
// The sign of the height, and with it the row order, is the caller's choice.
void PictureBitmap::WriteHeader(uint8_t* block, int32_t width, int32_t height, uint32_t blockSize) const {
    std::memset(block, 0, kHeaderBytes);
    StoreLittle32(block + kBiSize, kHeaderBytes);
    StoreLittle32(block + kBiWidth, uint32_t(width));
    StoreLittle32(block + kBiHeight, uint32_t(height));
    StoreLittle16(block + kBiPlanes, 1);
    StoreLittle16(block + kBiBitCount, channels_ == 1 ? 8 : 24);
    StoreLittle32(block + kBiCompression, 0);
    StoreLittle32(block + kBiSizeImage, blockSize);
    StoreLittle32(block + kBiClrUsed, channels_ == 1 ? kGreyTableEntries : 0);
}

void PictureBitmap::ReleaseBits() {
    if (!block_) return;
    // Under the pool's lock, so that a purge on another thread and the owner
    // never both free the block.
    BlockOMemoryPool* pool = BlockOMemoryPool::Existing();
    if (pool) {
        NimbalCore::StCriticalSectionLock guard(pool->GetLock());
        if (!block_) return;
        UnregisterFromPool();
    }
    block_.reset();
    // This pointer leads into the block just freed and PixelAt tests it, so it must be cleared
    // together with the block.
    pixels_ = nullptr;
    SetAllocated(false);
    ClearLastUse();
    SetSize(0);
    ++generation_;
}

void PictureBitmap::GetSize(int& width, int& height) const {
    width = height = 0;
    if (!block_) return;
    width = int(bounds_.Width());
    height = int(bounds_.Height());
}

// The offset is computed in 64 bits so that a large picture cannot overflow it. In a colour
// picture with rows of 32 bytes, pixel (2, 3) lies 3 * 32 + 2 * 3 = 102 bytes after the first.
uint8_t* PictureBitmap::PixelAt(int x, int y) const {
    int width = 0, height = 0;
    GetSize(width, height);
    if (!pixels_ || x < 0 || y < 0 || x > width - 1 || y > height - 1) return nullptr;
    return pixels_ + int64_t(y) * rowBytes_ + int64_t(x) * channels_;
}

// Without an override there is no window, yet the answer is true, so the render goes on with a
// null callback.
bool PictureBitmap::OpenProgress(bool, NimbalCore::ProgressCB** progress) {
    *progress = nullptr;
    return true;
}

void PictureBitmap::ReportRenderFailure() { ShowRenderFailure(); }

void PictureBitmap::ShowRenderFailure() {
    MessageBoxService::Current().Show(LoadTranslatedString(IDS_UNABLE_TO_RENDER_IMAGE),
                                      LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
}

// The rendering is stored before anything can fail, so it is the new one even after a failed
// render. A refused area or level returns false without releasing the old block, whereas an error
// or a progress window that cannot be opened leaves no block.
bool PictureBitmap::Render(const ImageRendering* rendering, int area, int progress, int level) {
    if (!rendering || renderRunning_) return false;
    // Clears the flag on every way out, a rethrow included. It is still set while a failure is
    // being reported, so a render asked for from the message box is turned away as well.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(renderRunning_);
    // What the colour under a point samples later, rendered or not.
    rendering_ = *rendering;
    // Declared outside the try block so that the catch blocks know whether a progress window is
    // still to be closed.
    bool opened = false;
    try {
        const bool done = [&] {
            // Pinned before the block is created, so a purge cannot take it between its
            // registration and the last pixel written. The pin ends with the lambda, before a
            // catch block releases the bits.
            NimbalCore::BlockOMemoryLock pin(this);
            NimbalCore::ImageRef image = *rendering_.GetImage();
            if (!SetBoundsForArea(area, level)) return false;
            // Create does nothing while a block exists; without this release the new bounds would
            // be paired with the old block.
            if (IsAllocated() || block_) ReleaseBits();
            Create(0);
            ImageRendering copy(rendering_);
            copy.GetProcessParamPtr()->outputSpaceMode = NimbalCore::ImageProcessParam::OutputSpaceDefault;
            // The render reads the picture's file, which may lie on a source
            // that stopped answering: it runs on the file door's side, and the
            // window's thread keeps its progress window going meanwhile.
            if (area == kThumbnail)
                return FileDoor::Run(DoorWork::WithEngine([&] {
                                         copy.RenderThumbnail(this);
                                         return true;
                                     }),
                                     {});
            NimbalCore::ProgressCB* callback = nullptr;
            if (progress != kNoProgress) {
                // No window means no render: the empty block goes again, and the failure flag and
                // code stay as the previous render left them.
                if (!OpenProgress(progress == kProgressWithCancel, &callback)) {
                    ReleaseBits();
                    return false;
                }
                opened = true;
            }
            DoorWork::RunWithProgress(
                [&](NimbalCore::ProgressCB* told) {
                    // The core's render takes 0 for the crop, any other value
                    // for the whole image.
                    copy.RenderImage(this, area == kCroppedImage ? 0 : 1, told, level);
                    return true;
                },
                callback);
            if (opened) CloseProgress();
            opened = false;
            return true;
        }();
        // Create raised the count while the block was still black; this raise tells drawn copies
        // that the rendered pixels are in.
        ++generation_;
        if (done) {
            renderFailed_ = false;
            failureCode_ = 0;
        }
        return done;
    } catch (const YlmErrp& error) {
        if (opened) CloseProgress();
        ReleaseBits();
        // ReleaseBits raises the count only when it finds a block, so it is raised here for a
        // failure that came before there was one.
        ++generation_;
        failureCode_ = error.GetCode();
        // A status the image kind passed on leaves the picture empty, untold.
        if (error.IsPassedStatus()) {
            renderFailed_ = true;
            return false;
        }
        // The flag stays set until a render or a pixel copy succeeds. This test stands before the
        // one for a cancel, so a cancel that follows a failure is thrown too.
        if (renderFailed_) throw;
        renderFailed_ = true;
        if (error.GetCode() == NimbalCore::NbErrRenderCancelled) return false;
        if (deferReport_)
            unreported_ = true;
        else
            ReportRenderFailure();
        return false;
    } catch (...) {
        // Any other failure leaves the picture empty, untold, as a passed status does.
        if (opened) CloseProgress();
        ReleaseBits();
        ++generation_;
        failureCode_ = 0;
        renderFailed_ = true;
        return false;
    }
}

// Bounds and channels are taken over before Create, which sizes the block by them. A source
// without pixels still passes on its rendering and bounds.
void PictureBitmap::CopyPixelsFrom(PictureBitmap& source) {
    // Neither block goes to a purge on another thread while it is copied.
    const NimbalCore::BlockOMemoryLock pinSource(&source);
    const NimbalCore::BlockOMemoryLock pin(this);
    ReleaseBits();
    rendering_ = source.rendering_;
    bounds_ = source.bounds_;
    channels_ = source.channels_;
    if (!source.block_) return;
    Create(0);
    // The sizes are in bytes. A source block made with a larger minimum can be longer than the one
    // just created, so the shorter length limits the copy.
    std::memcpy(block_.get(), source.block_.get(), size_t(std::min(GetSize(), source.GetSize())));
    ++generation_;
    renderFailed_ = false;
    failureCode_ = 0;
}

// Sets the pixel type and the bounds that Create goes by, so it has to run before it. False means
// a colour mode, area or level that cannot be rendered.
bool PictureBitmap::SetBoundsForArea(int area, int level) {
    const NimbalCore::ImageProcessParam* params = rendering_.GetProcessParamPtr();
    if (!params) return false;
    if (params->colorMode == NimbalCore::ImageProcessParam::ColorModeColor)
        SetPixelType(BGR);
    else if (params->colorMode == NimbalCore::ImageProcessParam::ColorModeGrayscale)
        SetPixelType(Gray);
    else
        return false;
    switch (area) {
    case kThumbnail: bounds_ = rendering_.GetThumbnailBounds(); return true;
    case kWholeImage: {
        if (level != 1 && level != 2 && level != 4) return false;
        NimbalCore::ImageRef image = *rendering_.GetImage();
        // A missing image or a level the image does not offer is not refused here: the rectangle
        // stays all zeros and goes on to Create.
        NbRect r(0, 0, 0, 0);
        if (image) {
            const auto levels = image->GetAvailableResolutions();
            if (const auto found = levels.find(level); found != levels.end()) r = found->second;
        }
        const int degrees = int(params->rotation);
        // A quarter turn exchanges the sides: 4000 by 3000 at 90 degrees becomes 3000 by 4000. At
        // 180 degrees the size is unchanged.
        if (degrees == 90 || degrees == 270) std::swap(r.right, r.bottom);
        bounds_ = NbRect(0, 0, r.right, r.bottom);
        return true;
    }
    case kCroppedImage: bounds_ = rendering_.GetCropDimensions(); return true;
    default: return false;
    }
}

void PictureBitmap::GetPixelColor(int x, int y, int* status, float scale, uint16_t& red, uint16_t& green,
                                  uint16_t& blue) {
    // Runs both halves in turn on the calling thread. Where no sample is taken, the colour written
    // out is black.
    const PixelColour colour = SampleColor(ProbeColor(x, y, scale));
    if (status) *status = colour.status;
    red = colour.red;
    green = colour.green;
    blue = colour.blue;
}

PictureBitmap::ColorProbe PictureBitmap::ProbeColor(int x, int y, float scale) const {
    ColorProbe probe;
    if (!block_) {
        probe.known = true;
        probe.colour.status = NimbalCore::NbErrPixelFormatUnsupported;
        return probe;
    }
    // The colour keeps its defaults, so such a point reports status 0 and black.
    if (x < 0 || y < 0) {
        probe.known = true;
        return probe;
    }
    int width = 0, height = 0;
    GetSize(width, height);
    // Only the whole part of the scale counts, and at least 1: 2.7 becomes 2 and 0.5 becomes 1.
    const int64_t s = std::max<int64_t>(int64_t(scale), 1);
    // A point beyond the right or bottom edge is moved to the last pixel, not refused: with a
    // width of 100 and a scale of 4, x = 450 becomes 399.
    probe.x = int(std::min<int64_t>(x, width * s - 1));
    probe.y = int(std::min<int64_t>(y, height * s - 1));
    probe.width = width * s;
    probe.height = height * s;
    probe.rendering = rendering_;
    probe.grey = channels_ == 1;
    probe.sampler = sampler_;
    return probe;
}

PictureBitmap::PixelColour PictureBitmap::SampleColor(const ColorProbe& probe) {
    if (probe.known || !probe.sampler) return probe.colour;
    PixelColour colour;
    NimbalCore::ImageRendering rendering(probe.rendering);
    const NimbalCore::ImageRef image = *rendering.GetImage();
    if (!image) {
        colour.status = NimbalCore::NbErrNotAllocated;
        return colour;
    }
    // The sampler's lock comes first and the image's turn second; code that needs both must keep
    // this order, or two threads could wait for each other.
    const std::lock_guard<std::mutex> one(probe.sampler->lock);
    // A render of the image on another thread (a sheet's thumbnail) is
    // waited for, so the sample finds the image free.
    const NimbalCore::StCriticalSectionLock turn(image->RenderTurn());
    // The image's size is asked here too: a kind may hold it under the lock
    // its reads of the file hold.
    const NbRect bounds = rendering.GetImageBounds();
    const double rx = double(bounds.Width()) / double(probe.width);
    const double ry = double(bounds.Height()) / double(probe.height);
    // The radius is half the smaller ratio of image to picture, cut to a whole number and at least
    // 1. An image of 4000 by 3000 against 1000 by 750 gives 4 / 2 = 2; equal sizes give 0.5 and so
    // 1.
    const double half = std::min(rx, ry) / 2.0;
    const int radius = half < 1.0 ? 1 : int(half);
    uint16_t rgb[3] = {0, 0, 0};
    int32_t grey = 0;
    colour.status = probe.sampler->swatch.Sample(&rendering, probe.x, probe.y, radius, rgb, &grey);
    if (probe.grey) {
        colour.red = colour.green = colour.blue = uint16_t(grey);
    } else {
        colour.red = rgb[0];
        colour.green = rgb[1];
        colour.blue = rgb[2];
    }
    return colour;
}

void PictureBitmap::CopyToClipboardDib(PictureBitmap* target, int left, int top, int right, int bottom) const {
    if (!target || !block_ || right < left || bottom < top) return;
    const int64_t rowLength = RowBytesFor(int64_t(bytesPerSample_) * (int64_t(right) - left + 1), channels_);
    const uint32_t clrUsed = channels_ == 1 ? kGreyTableEntries : 0;
    // The pixels start after 40 bytes in a colour copy and after 40 + 1024 = 1064 in a grey one.
    const int64_t headerPart = kHeaderBytes + 4 * int64_t(clrUsed);
    const int64_t total = (int64_t(bottom) - top + 1) * rowLength + headerPart;
    target->channels_ = channels_;
    target->pixelType_ = pixelType_;
    target->bounds_ = NbRect(0, 0, right - left, bottom - top);
    target->ReleaseBits();
    // The total is passed as the minimum, so the block holds every row written below whatever the
    // target's bounds alone would need.
    target->Create(uint64_t(total));
    uint8_t* out = target->block_.get();
    // The source's header serves as the template; the size, height and width that differ are
    // overwritten next.
    std::memcpy(out, block_.get(), size_t(headerPart));
    StoreLittle32(out + kBiSizeImage, uint32_t(total));
    // A positive height marks the rows as bottom-up, matching the loop below; the copied header
    // had the negative, top-down one.
    StoreLittle32(out + kBiHeight, uint32_t(bottom - top + 1));
    StoreLittle32(out + kBiWidth, uint32_t(right - left + 1));
    if (channels_ > 1) {
        StoreLittle32(out + kBiClrUsed, 0);
        StoreLittle16(out + kBiBitCount, 24);
    } else {
        WriteGreyTable(out + kHeaderBytes);
    }
    // Bottom-up: the rectangle's last row comes first. Only the pixels of a
    // row are read (its padding and rows outside the picture stay black).
    uint8_t* at = out + headerPart;
    std::memset(at, 0, size_t(total - headerPart));
    // Leaves out the padding: 5 colour pixels copy 15 bytes of a 16-byte row.
    const int64_t copyBytes = std::min<int64_t>(rowLength, (int64_t(right) - left + 1) * channels_);
    for (int row = bottom; row >= top; --row, at += rowLength) {
        const uint8_t* from = PixelAt(left, row);
        // Both ends of the row must lie inside the picture. A rectangle that reaches past a side
        // therefore gives wholly black rows, not partly filled ones.
        if (from && PixelAt(right, row)) std::memcpy(at, from, size_t(copyBytes));
    }
    ++target->generation_;
}
