// Rendering of camera JPEG and RGB files: the window out of the decoded cache,
// strip by strip, and the stored RGB thumbnail.
#include "JpegFileEngine.h"

#include <algorithm>
#include <vector>

#include "EngineBlock.h"
#include "JpegFileStatus.h"
#include "OutputStage.h"
#include "RenderProgress.h"
#include "StripBufferSizes.h"
#include "StripPlan.h"
#include "VqOutputTypes.h"
#include "WorkerPool.h"

namespace lumora {

using engine::Allocate;
using engine::Block;

namespace {

// A strip is worked in bands of its output lines: at most kBandLines of them,
// so that a band's copy of the cache and its planes stay small (a strip of a
// few thousand rows otherwise needed blocks of tens of megabytes, fresh pages
// for every rendering); on several lanes, at least kMinBandLines, and up to
// kBandsPerLane bands a lane: a band is little more than a copy, and a lane
// slowed by the machine's other work then holds up the strip by less.
constexpr int32_t kBandLines = 64;
constexpr int32_t kMinBandLines = 16;
constexpr int32_t kBandsPerLane = 4;

// The bands of a strip of `lines` output lines on up to `lanes` lanes.
int32_t BandCount(int32_t lines, unsigned lanes) {
    if (lines <= 0) return 1;
    const int32_t few = (lines + kBandLines - 1) / kBandLines;
    const int32_t shared = lanes > 1 ? std::min(lines / kMinBandLines, int32_t(lanes) * kBandsPerLane) : 1;
    return std::max({few, shared, 1});
}

// What one lane works a band in: the band's copy of the cache and its planes.
struct BandBuffers {
    Block<uint8_t> window;
    Block<uint16_t> planes[3];
    uint64_t windowBytes = 0, planeCount = 0;
};

// ITU-R BT.601 luma of 8-bit values, raised by shift, in integers.
inline uint16_t Luma(uint32_t r, uint32_t g, uint32_t b, uint32_t shift) {
    return uint16_t(((299 * r + 587 * g + 114 * b) << shift) / 1000);
}

} // namespace

VqStatus JpegFileEngine::RenderImage(const ImageBufferRecord* buffer, const ProgressRecord* progress) {
    return RenderPixels(buffer, progress, 0, kKindCameraJpeg);
}

VqStatus JpegFileEngine::SampleWhiteBalance(const SdkRect*, uint16_t*, int32_t, const SensorGeometry*) {
    return VQ_ERR_JPEG_ENGINE_UNSUPPORTED;
}

void JpegFileEngine::UnpackToPlanes(uint16_t* a, uint16_t* b, uint16_t* c, const uint8_t* src, int32_t s, int32_t w,
                                    int32_t h, uint32_t shift, bool greySource, bool makeGrey) {
    if (s < 1 || w <= 0 || h <= 0) return;
    const int32_t columns = w / s, rows = h / s;
    const size_t pixelBytes = greySource ? 1 : 3;
    size_t k = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = src + size_t(r) * size_t(s) * size_t(w) * pixelBytes;
        for (int32_t col = 0; col < columns; ++col, ++k) {
            const uint8_t* p = row + size_t(col) * size_t(s) * pixelBytes;
            if (greySource) {
                b[k] = uint16_t(uint32_t(p[0]) << shift);
            } else if (makeGrey) {
                b[k] = Luma(p[0], p[1], p[2], shift);
            } else {
                a[k] = uint16_t(uint32_t(p[0]) << shift);
                b[k] = uint16_t(uint32_t(p[1]) << shift);
                c[k] = uint16_t(uint32_t(p[2]) << shift);
            }
        }
    }
}

VqStatus JpegFileEngine::RenderPixels(const ImageBufferRecord* record, const ProgressRecord* progressRecord,
                                      uint32_t dataOffset, int32_t kind) {
    if (!record || !record->buffer) return VQ_ERR_NULL_OUTPUT;
    const uint32_t type = uint32_t(outputType_);
    const int32_t s = subsample_;
    int32_t bytesPerSample = 0, channels = 0;
    StripPlan plan{};
    std::vector<BandBuffers> laneBuffers;
    uint32_t p = 3;
    bool grey = false, makeGrey = false;
    // Upright, whole and unpadded 8-bit output in the cache's own form is the
    // cache's rows themselves: they are copied straight into the caller's
    // buffer, without the planes.
    bool direct = false;

    auto setUp = [&]() -> VqStatus {
        if (VqStatus st = GetOutputFormat(type, &bytesPerSample, &channels)) return st;
        if (s < 1 || s > 32) return VQ_ERR_BAD_SUBSAMPLE;
        if (s > 1 && s % 2) return VQ_ERR_ODD_SUBSAMPLE;
        const bool greyType = type == VQ_TYPE_GRAY8;
        if (kind == kKindCameraJpeg && (!isColor_ || greyType))
            p = 1, grey = true;
        else if (kind == kKindRgbTiff && isColor_ && greyType)
            makeGrey = true;
        if (VqStatus st = ConfigureOutput(record->bufferBytes, outputWindow_.x, outputWindow_.y, outputWindow_.width,
                                          outputWindow_.height, &plan, rotation_, padBytes_, type))
            return st;
        plan.rowMargin = plan.colMargin = 0;
        if (plan.stripWidth > INT16_MAX) return VQ_ERR_STRIP_TOO_SMALL;
        StripBufferSizes sizes{};
        if (VqStatus st =
                GetStripBufferSizes(&sizes, int16_t(plan.stripWidth), uint32_t(plan.stripSize), int16_t(s), int32_t(p)))
            return st;
        // The cache may have been made for fewer bytes per pixel (a grey
        // decode before): it is made again rather than written past.
        if (Cache() && CacheBytes() < RequiredCacheBytes(p)) FreeCache();
        int32_t done = 0;
        if (VqStatus st = LoadCache(nullptr, 0, &done, p)) return st;
        if (VqStatus st = DecodeCache(nullptr, 1, 1, 0)) return st;
        direct = rotation_ == 0.0f && s == 1 && padBytes_ == 0 && !makeGrey &&
                 ((type == VQ_TYPE_RGB8 && p == 3) || (type == VQ_TYPE_GRAY8 && grey));
        return VQ_OK;
    };
    // Each lane's buffers, large enough for a band of `lines` output lines of
    // a strip `across` source pixels wide (high when turned).
    auto ensureBuffers = [&](unsigned lanes, int32_t lines, int32_t across) -> VqStatus {
        if (direct) return VQ_OK;
        const uint64_t sourceLines = uint64_t(std::max(lines, 1)) * uint64_t(s) + uint64_t(s);
        const uint64_t windowBytes = sourceLines * uint64_t(std::max(across, 1)) * p;
        const uint64_t planeCount = uint64_t(std::max(lines, 1)) * (uint64_t(std::max(across, 1)) / uint64_t(s) + 1);
        if (laneBuffers.size() < lanes) laneBuffers.resize(lanes);
        for (unsigned i = 0; i < lanes; ++i) {
            BandBuffers& b = laneBuffers[i];
            if (b.windowBytes < windowBytes) {
                b.window = Allocate<uint8_t>(windowBytes);
                b.windowBytes = b.window ? windowBytes : 0;
                if (!b.window) return VQ_ERR_PROCESS_NO_MEMORY;
            }
            if (b.planeCount < planeCount) {
                for (Block<uint16_t>& plane : b.planes) plane = Allocate<uint16_t>(planeCount);
                b.planeCount = b.planes[0] && b.planes[1] && b.planes[2] ? planeCount : 0;
                if (!b.planeCount) return VQ_ERR_PROCESS_NO_MEMORY;
            }
        }
        return VQ_OK;
    };
    WorkerPool& pool = WorkerPool::Shared();
    const bool turned = rotation_ == 90.0f || rotation_ == 270.0f;
    const bool reversed = rotation_ == 180.0f || rotation_ == 270.0f;
    // The lanes and bands of a strip of columns x rows output pixels, and its
    // lines (output lines: source columns when turned by a quarter).
    struct Bands {
        int32_t lines;
        unsigned lanes;
        int32_t count;
    };
    auto bandsOf = [&](int32_t columns, int32_t rows) {
        Bands b;
        b.lines = turned ? columns : rows;
        b.lanes = b.lines >= 2 * kMinBandLines ? pool.LanesFor(size_t(b.lines / kMinBandLines)) : 1;
        b.count = BandCount(b.lines, b.lanes);
        return b;
    };
    VqStatus status = setUp();
    if (status == VQ_OK && plan.stripCount > 0) {
        // Sized before anything is reported, as the largest strip needs.
        const int32_t across = plan.stripWidth, along = plan.stripSize;
        const Bands b = bandsOf(turned ? along / s : across / s, turned ? across / s : along / s);
        status = ensureBuffers(b.lanes, (b.lines + b.count - 1) / b.count, across);
    }

    const bool single = plan.stripCount == 1;
    RenderProgress progress;
    int32_t goOn = 1;
    if (progressRecord) {
        progress.Init(progressRecord->userValue, progressRecord->callback,
                      single || plan.stripCount <= 0 ? 2u : uint32_t(plan.stripCount), 0, 100);
        goOn = progress.Start();
    }

    uint8_t* out = static_cast<uint8_t*>(record->buffer);
    OutputStage output;
    for (int32_t i = 0; status == VQ_OK && goOn && i < plan.stripCount; ++i) {
        SdkRect rect;
        if ((status = SourceRectForRotation(i, plan, outputWindow_.x, outputWindow_.y, outputWindow_.width,
                                            outputWindow_.height, &rect, rotation_, nullptr)))
            break;
        const int32_t columns = rect.width / s, rows = rect.height / s;
        // The strip in bands of its output lines, worked on every lane: each
        // output pixel is its own source pixel's, so a band reads and packs
        // only its own.
        const Bands bands = bandsOf(columns, rows);
        const int32_t lines = bands.lines;
        if ((status = ensureBuffers(bands.lanes, (lines + bands.count - 1) / bands.count,
                                    turned ? rect.height : rect.width)))
            break;
        const uint64_t lineBytes =
            uint64_t(turned ? rows : columns) * uint64_t(channels) * uint64_t(bytesPerSample) + uint64_t(padBytes_);
        // Band b's first output line, its lines and its source rectangle; the
        // last band takes what the whole lines leave of the strip.
        struct Band {
            int32_t first, count;
            SdkRect source;
        };
        auto band = [&](int32_t b) {
            Band o;
            o.first = int32_t(int64_t(lines) * b / bands.count);
            o.count = int32_t(int64_t(lines) * (b + 1) / bands.count) - o.first;
            const bool last = b == bands.count - 1;
            o.source = rect;
            if (turned) {
                o.source.x = int16_t(rect.x + o.first * s);
                o.source.width = int16_t(last ? rect.width - o.first * s : o.count * s);
            } else {
                o.source.y = int16_t(rect.y + o.first * s);
                o.source.height = int16_t(last ? rect.height - o.first * s : o.count * s);
            }
            return o;
        };
        // The first failure in the bands' order, as one lane working them in
        // order gives.
        auto forEachBand = [&](auto&& body) -> VqStatus {
            std::vector<VqStatus> results(size_t(bands.count), VQ_OK);
            pool.ForEach(size_t(bands.count), bands.lanes,
                         [&](size_t b, unsigned lane) { results[b] = body(int32_t(b), lane); });
            for (VqStatus st : results)
                if (st) return st;
            return VQ_OK;
        };
        if (direct) {
            // The cache's rows are the caller's bytes.
            status = forEachBand([&](int32_t b, unsigned) {
                const Band o = band(b);
                return CopyWindow(o.source.x, o.source.y, o.source.width, o.source.height,
                                  out + size_t(o.first) * size_t(rect.width) * p, p, p, dataOffset, nullptr);
            });
            if (status) break;
        }
        // Read: the cache holds the strip's pixels (a band copies its own
        // below, which cannot fail).
        if (progressRecord) goOn = progress.Step(0);
        if (!goOn) break;
        uint32_t padTotal = 0;
        if (!direct) {
            if ((status = output.Init(type, rotation_, 0, 0, padBytes_, columns, rows, bytesPerSample, channels)))
                break;
            padTotal = output.PadTotal();
            status = forEachBand([&](int32_t b, unsigned lane) {
                const Band o = band(b);
                BandBuffers& buffers = laneBuffers[lane];
                if (VqStatus st = CopyWindow(o.source.x, o.source.y, o.source.width, o.source.height,
                                             buffers.window.get(), p, p, dataOffset, nullptr))
                    return st;
                uint16_t* const a = buffers.planes[0].get();
                uint16_t* const g = buffers.planes[1].get();
                uint16_t* const c = buffers.planes[2].get();
                UnpackToPlanes(a, g, c, buffers.window.get(), s, o.source.width, o.source.height, 8, grey, makeGrey);
                OutputStage bandOutput;
                if (VqStatus st = bandOutput.Init(type, rotation_, 0, 0, padBytes_, o.source.width / s,
                                                  o.source.height / s, bytesPerSample, channels))
                    return st;
                // One-channel types pack their first plane: the grey is in b.
                const uint16_t* first = channels == 1 ? g : a;
                const uint16_t* third = channels == 1 ? g : c;
                const int32_t before = reversed ? lines - o.first - o.count : o.first;
                return bandOutput.Pack(first, g, third, nullptr, out + uint64_t(before) * lineBytes);
            });
            if (status) break;
        }
        if (single && progressRecord) goOn = progress.Step(0);
        if (!goOn) break;
        const uint64_t stripBytes =
            uint64_t(padTotal) + uint64_t(columns) * uint64_t(rows) * uint64_t(channels) * uint64_t(bytesPerSample);
        status = PassStripOn(record, out, stripBytes);
    }
    if (status == VQ_OK && !goOn) status = VQ_ERR_CANCELLED;
    return MapFileStatusForJpeg(status);
}

VqStatus JpegFileEngine::RenderThumbnail(void* buffer) {
    if (!thumbnailData_) return VQ_ERR_BAD_HANDLE;
    if (!buffer) return VQ_ERR_NULL_OUTPUT;
    auto render = [&]() -> VqStatus {
        const uint32_t type = uint32_t(outputType_);
        int32_t bytesPerSample = 0, channels = 0;
        if (VqStatus st = GetOutputFormat(type, &bytesPerSample, &channels)) return st;
        const int32_t width = thumbnailInfo_[6], height = thumbnailInfo_[7];
        if (width < 0 || height < 0) return VQ_ERR_BAD_FILE;
        const uint64_t n = uint64_t(width) * uint64_t(height);
        if (n == 0) return VQ_ERR_JPEG_THUMB_EMPTY;
        // The stored bytes must hold every pixel the size names, and callers size
        // the destination from the whole image.
        if (thumbnailInfo_[3] < 0 || uint64_t(thumbnailInfo_[3]) < 3 * n) return VQ_ERR_BAD_FILE;
        // A narrow picture may keep a thumbnail taller or wider than itself:
        // it must need no more bytes than the whole image, in either turn.
        const uint64_t pixel = uint64_t(bytesPerSample) * uint64_t(channels), pad = uint64_t(padBytes_);
        const auto most = uint64_t(std::max(width, height)), least = uint64_t(std::min(rawWidth_, rawHeight_));
        if (width > 0xFFFF || height > 0xFFFF || rawWidth_ <= 0 || rawHeight_ <= 0 ||
            n * pixel + most * pad > uint64_t(rawWidth_) * uint64_t(rawHeight_) * pixel + least * pad)
            return VQ_ERR_BAD_FILE;
        Block<uint16_t> planes[3] = {Allocate<uint16_t>(n), Allocate<uint16_t>(n), Allocate<uint16_t>(n)};
        if (!planes[0] || !planes[1] || !planes[2]) return VQ_ERR_PROCESS_NO_MEMORY;
        const uint8_t* t = thumbnailData_;
        for (uint64_t i = 0; i < n; ++i, t += 3) {
            if (type == VQ_TYPE_GRAY8) {
                planes[1][i] = Luma(t[0], t[1], t[2], 8);
            } else {
                planes[0][i] = uint16_t(t[0] << 8);
                planes[1][i] = uint16_t(t[1] << 8);
                planes[2][i] = uint16_t(t[2] << 8);
            }
        }
        OutputStage output;
        if (VqStatus st = output.Init(type, rotation_, 0, 0, padBytes_, width, height, bytesPerSample, channels))
            return st;
        uint8_t* out = static_cast<uint8_t*>(buffer);
        return isColor_ && channels != 1 ? output.Pack(planes[0].get(), planes[1].get(), planes[2].get(), nullptr, out)
                                         : output.Pack(planes[1].get(), planes[1].get(), planes[1].get(), nullptr, out);
    };
    return MapFileStatusForJpeg(render());
}

} // namespace lumora
