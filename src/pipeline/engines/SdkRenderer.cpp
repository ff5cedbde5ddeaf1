/*
 * Keeps the state that one image's rendering shares, together with the arithmetic done before any
 * pixel is processed. Values arrive through a table of cell addresses, and the methods read those
 * cells when they are called, so geometry, offset and size cells have to be set before LoadCache
 * fixes the size of the cache. ConfigureOutput cuts the picture into strips that fit the caller's
 * buffer, SourceRectForRotation turns a strip index into a sensor rectangle, and CopyWindow takes
 * such a rectangle out of the cache. ConfigurePipeline picks the stage modes for an output type,
 * and two helpers load the lookup and colour-transform stages from the cells.
 */
#include "SdkRenderer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ColorTransformStage.h"
#include "IntOps.h"
#include "LutStage.h"
#include "RawUnpackStage.h"
#include "RendererImage.h"
#include "ShadingStage.h"
#include "VqOutputTypes.h"
#include "WorkerPool.h"

namespace lumora {

namespace {

// Four ASCII characters with the first in the top byte and a space as padding, so a colour space
// can be compared as one 32-bit number.
constexpr uint32_t kFourCcLab = 0x4C616220u; // "Lab "
constexpr uint32_t kFourCcLuv = 0x4C757620u; // "Luv "

} // namespace

// The table holds addresses inside this very object. A copied table would still point at the first
// object's cells, which is why the class must stay non-copyable.
SdkRenderer::SdkRenderer() {
    // Each cell records where it lives and how many bytes it holds.
    auto cell = [this](uint32_t id, auto& member) {
        parameters_[id] = &member;
        // A cell that holds a pointer holds a pointer's size.
        parameterSizes_[id] = sizeof member; // NOLINT(bugprone-sizeof-expression): the cell's own size
    };
    cell(RP_IS_COLOR, isColor_);
    cell(RP_SENSOR_GROUP, sensorGroup_);
    cell(RP_IMAGE, image_);
    cell(RP_SUBSAMPLE, subsample_);
    cell(RP_OUTPUT_TYPE, outputType_);
    cell(RP_ROTATION, rotation_);
    cell(RP_PAD_BYTES, padBytes_);
    cell(RP_OUTPUT_WINDOW, outputWindow_);
    cell(RP_SAMPLE_BALANCE, sampleBalance_);
    cell(RP_WHITE_BALANCE, whiteBalance_);
    cell(RP_MONO_BALANCE, monoBalance_);
    cell(RP_UNPACK_OFFSET, unpackOffset_);
    cell(RP_UNPACK_TABLE, unpackTable_);
    cell(RP_RAW_WIDTH, rawWidth_);
    cell(RP_RAW_HEIGHT, rawHeight_);
    cell(RP_SHADING_POLY_1, shadingPoly1_);
    cell(RP_SHADING_POLY_2, shadingPoly2_);
    cell(RP_PROCESSING_DIRECTORY, processingDirectory_);
    cell(RP_MODEL_NAME, modelName_);
    cell(RP_CALIBRATION_FILE, calibrationFile_);
    cell(RP_THUMBNAIL_MONO, thumbnailMono_);
    cell(RP_THUMBNAIL_INFO, thumbnailInfo_);
    cell(RP_DATA_OFFSET, dataOffset_);
    cell(RP_COLOR_MATRIX, colorMatrix_);
    cell(RP_COLOR_MATRIX_2, colorMatrix2_);
    cell(RP_COLOR_MATRIX_3, colorMatrix3_);
    cell(RP_COLOR_MATRICES, colorMatrices_);
    cell(RP_TONE_CURVE, toneCurve_);
    cell(RP_DATA_SIZE, dataSize_);
    cell(RP_DATA_COMPRESSED, dataCompressed_);
    cell(RP_MAX_VALUE, maxValue_);
    cell(RP_PRIVATE_1018, private1018_);
    cell(RP_CAMERA_PRESET, cameraPreset_);
    cell(RP_UNPACK_TABLE_SIZE, unpackTableSize_);
    cell(RP_LINEAR_LIMIT, linearLimit_);
    cell(RP_LINEAR_TABLE_32, linearTable32_);
    cell(RP_TONE_CURVE_SIZE, toneCurveSize_);
    cell(RP_OUTPUT_CURVE, outputCurve_);
    cell(RP_OUTPUT_CURVE_SIZE, outputCurveSize_);
    cell(RP_F2_CURVE_A_SIZE, f2CurveASize_);
    cell(RP_F2_CURVE_A, f2CurveA_);
    cell(RP_F2_CURVE_B_SIZE, f2CurveBSize_);
    cell(RP_F2_CURVE_B, f2CurveB_);
    cell(RP_OFFSET_TABLE_SIZE, offsetTableSize_);
    cell(RP_ROW_OFFSETS, rowOffsets_);
    cell(RP_ROW_OFFSETS_32, rowOffsets32_);
    cell(RP_COLUMN_OFFSETS, columnOffsets_);
    cell(RP_COLUMN_OFFSETS_32, columnOffsets32_);
    cell(RP_PRECISION_FACTOR, precisionFactor_);
    cell(RP_LOOK, look_);
    cell(RP_THUMB_TABLE_ON, thumbTableOn_);
    cell(RP_GAIN_TILE_WIDTH, gainTileWidth_);
    cell(RP_GAIN_TILE_HEIGHT, gainTileHeight_);
    cell(RP_GAIN_MAP_SIZE, gainMapSize_);
    cell(RP_GAIN_MAP, gainMap_);
    cell(RP_THUMB_TABLE_SIZE, thumbTableSize_);
    cell(RP_THUMB_TABLE, thumbTable_);
    cell(RP_LINEAR_GAIN, linearGain_);
    cell(RP_THUMBNAIL_DATA, thumbnailData_);
    cell(RP_BALANCE_IS_LINEAR, balanceIsLinear_);
    cell(RP_BALANCE_STATE, balanceState_);
    cell(RP_DIRECTION_THRESHOLD_H, directionThresholdH_);
    cell(RP_DIRECTION_THRESHOLD_V, directionThresholdV_);
    cell(RP_SHARPEN_KERNEL, sharpenKernel_);
    cell(RP_SHARPEN_ON, sharpenOn_);
    // Five ids share one array here, each reaching a single int32_t. The matrix and polynomial
    // cells above work the other way: one id covers the whole array, and its size is that of all
    // elements together.
    cell(RP_SHARPEN_1, sharpen_[0]);
    cell(RP_SHARPEN_2, sharpen_[1]);
    cell(RP_SHARPEN_3, sharpen_[2]);
    cell(RP_SHARPEN_4, sharpen_[3]);
    cell(RP_SHARPEN_5, sharpen_[4]);
    cell(RP_SHARPEN_ALLOWED, sharpenAllowed_);
    cell(RP_CMS_TRANSFORM, cmsTransform_);
    cell(RP_CFA_TABLE_SIZE, cfaTableSize_);
    cell(RP_CFA_TABLE_1, cfaTable1_);
    cell(RP_CFA_TABLE_2, cfaTable2_);
    cell(RP_CFA_TABLE_3, cfaTable3_);
    cell(RP_BYTE_TABLE, byteTable_);
    cell(RP_BYTE_TABLE_SIZE, byteTableSize_);
    cell(RP_CAMERA_RGB_MODE, cameraRgbMode_);
    cell(RP_DEMOSAIC_THRESHOLD, demosaicThreshold_);
    cell(RP_CURVE_STATE, curveState_);
    cell(RP_SHIFTED_TABLE, shiftedTable_);
    cell(RP_SHIFTED_TABLE_SIZE, shiftedTableSize_);
    cell(RP_FINAL_TABLE, finalTable_);
    cell(RP_FINAL_TABLE_SIZE, finalTableSize_);
    cell(RP_SENSITIVITY_PAIRS, sensitivityPairs_);
    cell(RP_MODEL_ID, modelId_);
    cell(RP_LINEAR_MAX, linearMax_);
    cell(RP_BAD_COLUMNS, badColumns_);
    cell(RP_CACHE_SAMPLE_BYTES, cacheSampleBytes_);
    cell(RP_DATA_FORMAT, dataFormat_);
    cell(RP_IMAGE_DATA, imageData_);
    cell(RP_CHROMA_SETTINGS, chromaSettings_);
}

// Row and column offset tables come in through parameter cells but are released here, so whoever
// sets them must allocate with malloc and give them up. The other pointer cells, such as the tone
// curve and the unpack table, are not freed here and stay with their owner.
SdkRenderer::~SdkRenderer() {
    FreeCache();
    for (void* b : ownedBuffers_) std::free(b);
    std::free(rowOffsets_);
    std::free(rowOffsets32_);
    std::free(columnOffsets_);
    std::free(columnOffsets32_);
}

// Success is reported without writing the class, so a caller that may meet this default needs to
// give its output variable a value first.
VqStatus SdkRenderer::IsGreyPatch(const uint16_t*, int32_t*, int16_t, float) { return VQ_OK; }
// By default the stored bytes already serve as samples. The decoded mark is left as it was, so
// ResetCacheState will not force another read on account of this call.
VqStatus SdkRenderer::DecodeCache(void*, int32_t, int32_t, int32_t) { return VQ_OK; }

// Either output pointer may be null. For an unknown type both outputs become 0 and the error is
// returned; ConfigureOutput relies on that to stop before it divides by a row size.
VqStatus SdkRenderer::GetOutputFormat(uint32_t type, int32_t* bytesPerSample, int32_t* channels) {
    int32_t b = 0, c = 0;
    switch (type) {
    case VQ_TYPE_RAW:
    case VQ_TYPE_GRAY8:
    case VQ_TYPE_MONO8:
        b = 1;
        c = 1;
        break;
    case VQ_TYPE_GRAY16:
    case VQ_TYPE_MONO16:
        b = 2;
        c = 1;
        break;
    case VQ_TYPE_RGB8:
    case VQ_TYPE_BGR8:
    case VQ_TYPE_CAMERA_RGB8:
    case VQ_TYPE_LAB8:
        b = 1;
        c = 3;
        break;
    case VQ_TYPE_XRGB8:
    case VQ_TYPE_BGRX8:
    case VQ_TYPE_CMYK8:
        b = 1;
        c = 4;
        break;
    case VQ_TYPE_RGB16:
    case VQ_TYPE_BGR16:
    case VQ_TYPE_CAMERA_RGB16:
    case VQ_TYPE_CAMERA_RGB12:
    case VQ_TYPE_LAB16:
        b = 2;
        c = 3;
        break;
    case VQ_TYPE_XRGB16:
    case VQ_TYPE_BGRX16:
    case VQ_TYPE_CMYK16:
        b = 2;
        c = 4;
        break;
    default: break;
    }
    if (bytesPerSample) *bytesPerSample = b;
    if (channels) *channels = c;
    return b == 0 ? VQ_ERR_BAD_IMAGE_TYPE : VQ_OK;
}

// Works out the bytes of each buffer for one strip and leaves the record untouched on error. For
// width 4000, height 100, subsample 2 and 2 bytes per sample, the window and the unpacked buffer
// take 800000 bytes each, and a plane takes 2000 * (50 + 2) * 2 = 208000.
VqStatus SdkRenderer::GetStripBufferSizes(StripBufferSizes* sizes, int16_t width, uint32_t height, int16_t subsample,
                                          int32_t bytesPerSample) {
    if (!sizes) return VQ_ERR_NULL_OUTPUT;
    if (subsample < 1) return VQ_ERR_BAD_SUBSAMPLE;
    if (width < 0 || bytesPerSample < 0) return VQ_ERR_BAD_ARGUMENT;
    const uint64_t w = uint64_t(width), h = height;
    const uint64_t window = w * h * uint64_t(bytesPerSample);
    const uint64_t unpacked = w * h * 2;
    // Both sides shrink by the factor, rounding down, and the plane gets two rows more than the
    // reduced strip has. Monochrome files use only the first plane, so the other two sizes are set
    // to 0 below.
    const uint64_t plane = (w / uint64_t(subsample)) * (h / uint64_t(subsample) + 2) * 2;
    // Counts are 32-bit; a strip whose buffers do not fit cannot be allocated.
    if (window > UINT32_MAX || unpacked > UINT32_MAX || plane > UINT32_MAX) return VQ_ERR_PROCESS_NO_MEMORY;
    sizes->windowBytes = uint32_t(window);
    sizes->unpackedBytes = uint32_t(unpacked);
    sizes->firstPlaneBytes = uint32_t(plane);
    sizes->secondPlaneBytes = isColor_ ? uint32_t(plane) : 0;
    sizes->thirdPlaneBytes = isColor_ ? uint32_t(plane) : 0;
    return VQ_OK;
}

// Lowers a strip height until the strips divide the picture acceptably. Subsampled strips must be
// a multiple of the factor: 10 rows at factor 4 become 8. The height is written back even when the
// answer is VQ_ERR_STRIP_TOO_SMALL, so it must not be used without checking the status.
VqStatus SdkRenderer::FitStripHeight(int16_t subsample, uint32_t* stripSize, uint32_t total) {
    if (!stripSize) return VQ_ERR_NULL_OUTPUT;
    uint32_t n = *stripSize;
    if (subsample > 1) {
        const uint32_t s = uint32_t(subsample);
        if (n < s) return VQ_ERR_STRIP_TOO_SMALL;
        // Lowered in even steps; stop before passing below one factor so an odd
        // start can never run past zero.
        while (n >= s && n % s != 0) n -= 2;
        *stripSize = n;
        return n < s ? VQ_ERR_STRIP_TOO_SMALL : VQ_OK;
    }
    // A strip taller than the window would be lowered two rows at a time until it
    // fits; jump there at once.
    if (n > total && total % n >= 1 && total % n <= 5) n -= ((n - total + 1) / 2) * 2;
    // At full size the last strip may not be a sliver of 1 to 5 rows. With 100 rows in total, a
    // height of 32 leaves 4 over, so it drops to 30, which leaves 10 and is kept. Steps of two
    // keep an even height even.
    while (n != 0 && total % n >= 1 && total % n <= 5) {
        if (n < 2) {
            n = 0;
            break;
        }
        n -= 2;
    }
    *stripSize = n;
    if (n < 6) return VQ_ERR_STRIP_TOO_SMALL;
    return VQ_OK;
}

// Plans the strips in sensor rows, or in sensor columns for a quarter turn. A 4000 x 3000 picture
// as 8-bit RGB at factor 1 with no padding needs 12000 bytes a row; a buffer of 1000000 bytes
// holds 83 rows, made even as 82. That gives 37 strips, the last with 48 rows.
VqStatus SdkRenderer::ConfigureOutput(uint32_t bufferBytes, int32_t, int32_t, int32_t w, int32_t h, StripPlan* plan,
                                      float rotation, uint8_t padBytes, uint32_t type) {
    if (!plan) return VQ_ERR_NULL_OUTPUT;
    const int32_t s = subsample_;
    if (s < 1) return VQ_ERR_BAD_SUBSAMPLE;
    if (w < 0 || h < 0) return VQ_ERR_STRIP_TOO_SMALL;
    const uint32_t W = uint32_t((w / s) * s);
    const uint32_t H = uint32_t((h / s) * s);
    int32_t b = 0, c = 0;
    const VqStatus fs = GetOutputFormat(type, &b, &c);
    if (fs != VQ_OK) return fs;
    // Any angle besides 0 and 180 is planned as columns here. SourceRectForRotation is the one
    // that refuses angles other than the four quarter turns.
    const bool rows = rotation == 0.0f || rotation == 180.0f;
    // On a quarter turn an output row runs along the sensor's height, so its length comes from h
    // instead of w.
    const uint64_t across = uint64_t(rows ? w : h) / uint64_t(s);
    const uint64_t rowBytes = across * uint64_t(b) * uint64_t(c) + padBytes;
    if (rowBytes == 0) return VQ_ERR_STRIP_TOO_SMALL;
    // The buffer holds reduced output rows, and each stands for s sensor rows, hence the
    // multiplication back to sensor units.
    uint64_t n64 = (uint64_t(bufferBytes) / rowBytes) * uint64_t(s);
    // The largest even value that an int32_t plan field can hold.
    if (n64 > 0x7FFFFFFEu) n64 = 0x7FFFFFFEu;
    uint32_t n = uint32_t(n64);
    if (n & 1) --n;
    if (n == 0) return VQ_ERR_STRIP_TOO_SMALL;
    // A buffer larger than the picture gives one strip of the picture's size:
    // the strip buffers are made for the strip, and a strip taller than the
    // picture would make them larger than any picture needs (or than they can
    // be) for nothing.
    const uint32_t total = rows ? H : W;
    // An odd size is rounded up to keep the strip even: 3001 rows give a strip of 3002, and the
    // remainder below then sets lastRows to 3001 with a single strip.
    if (total > 0 && n > total) n = total + (total & 1);
    const VqStatus ft = FitStripHeight(int16_t(s), &n, total);
    if (ft != VQ_OK) return ft;
    if (rows) {
        plan->stripSize = int32_t(n);
        plan->stripWidth = int32_t(W);
        plan->lastWidth = int32_t(W);
        plan->stripCount = int32_t((H + n - 1) / n);
        plan->lastRows = H % n ? int32_t(H % n) : int32_t(n);
    } else {
        plan->stripSize = int32_t(H);
        plan->lastRows = int32_t(H);
        plan->stripWidth = int32_t(n);
        plan->stripCount = int32_t((W + n - 1) / n);
        plan->lastWidth = W % n ? int32_t(W % n) : int32_t(n);
    }
    // Every processed type reads context rows around each strip (the demosaicers
    // look three rows beyond it); margin columns are only needed for
    // full-resolution colour.
    plan->rowMargin = outputType_ != VQ_TYPE_RAW ? 4 : 0;
    // Both margins follow the outputType_ cell, not the type argument that sized the rows, so the
    // cell has to be set before this call.
    plan->colMargin = (outputType_ != VQ_TYPE_RAW && isColor_ && s <= 1) ? 4 : 0;
    return VQ_OK;
}

// Gives the sensor rectangle of output strip i, including its margins. In a plan of 37 strips of
// 82 rows with 48 in the last, a row margin of 4, y = 0 and no extra margin, strip 0 at 180
// degrees is sensor strip 36: it starts at 36 * 82 - 4 = 2948 and is 48 + 8 = 56 rows high. The
// margins may reach outside the sensor; CopyWindow deals with that.
VqStatus SdkRenderer::SourceRectForRotation(int32_t i, StripPlan plan, int32_t x, int32_t y, int32_t, int32_t,
                                            SdkRect* rect, float rotation, const ClipRecord* clip) {
    if (!rect) return VQ_ERR_NULL_OUTPUT;
    const int32_t e = clip ? clip->extraRowMargin : 0;
    const bool rows = rotation == 0.0f || rotation == 180.0f;
    const bool columns = rotation == 90.0f || rotation == 270.0f;
    if (!rows && !columns) return VQ_ERR_BAD_ROTATION;
    // At these two angles the output begins at the far end of the sensor, so the strips are taken
    // in reverse. The short strip then comes first, which is why the test for the last one follows
    // this line.
    if (rotation == 180.0f || rotation == 270.0f) i = plan.stripCount - 1 - i;
    const bool last = i == plan.stripCount - 1;
    int64_t rx, ry, rw, rh;
    if (rows) {
        const int64_t n = last ? plan.lastRows : plan.stripSize;
        rx = int64_t(x) - plan.colMargin;
        ry = int64_t(y) + int64_t(i) * plan.stripSize - e - plan.rowMargin;
        rw = int64_t(plan.stripWidth) + 2 * int64_t(plan.colMargin);
        rh = n + 2 * (int64_t(plan.rowMargin) + e);
    } else {
        const int64_t n = last ? plan.lastWidth : plan.stripWidth;
        rx = int64_t(x) + int64_t(i) * plan.stripWidth - plan.colMargin;
        ry = int64_t(y) - plan.rowMargin - e;
        rw = n + 2 * int64_t(plan.colMargin);
        rh = int64_t(plan.stripSize) + 2 * int64_t(plan.rowMargin) + 2 * int64_t(e);
    }
    rect->x = wrap16(int32_t(rx));
    rect->y = wrap16(int32_t(ry));
    rect->width = wrap16(int32_t(rw));
    rect->height = wrap16(int32_t(rh));
    return VQ_OK;
}

// An offset of 1000, a sensor of 100 x 50 at 2 bytes and 4000 stored bytes need max(11000, 5000) =
// 11000. Packed data can be shorter than the sensor area, and the cache has to hold whichever is
// longer.
uint64_t SdkRenderer::RequiredCacheBytes(uint32_t bytesPerSample) const {
    if (rawWidth_ < 0 || rawHeight_ < 0 || dataOffset_ < 0 || dataSize_ < 0) return 0;
    const uint64_t offset = uint64_t(dataOffset_);
    const uint64_t sensor = uint64_t(rawWidth_) * uint64_t(rawHeight_) * bytesPerSample;
    return std::max(offset + sensor, offset + uint64_t(dataSize_));
}

// Reads the file in portions, so a caller can repeat the call until done becomes 1. A stepCount of
// 0 reads everything left; otherwise each step is 65536 bytes. With 150000 bytes and a stepCount
// of 1, three calls read 65536, 65536 and 18928. The buffer and bytesPerSample matter only on the
// call that creates the cache.
VqStatus SdkRenderer::LoadCache(uint8_t* buffer, uint32_t stepCount, int32_t* done, uint32_t bytesPerSample) {
    if (done) *done = 0;
    if (!cache_) {
        loadedBytes_ = 0;
        cacheDecoded_ = 0;
        const uint64_t required = RequiredCacheBytes(bytesPerSample);
        // Zero is also the honest answer when offset, size and area are all 0, so the signs are
        // tested again to tell that case from impossible geometry.
        if (required == 0 && (rawWidth_ < 0 || rawHeight_ < 0 || dataOffset_ < 0 || dataSize_ < 0))
            return VQ_ERR_BAD_FILE;
        uint64_t bytes = required;
        if (buffer) {
            // The caller keeps ownership, and its buffer must hold RequiredCacheBytes: that figure
            // is recorded as the cache size, and later bounds checks go by it.
            cache_ = buffer;
            cacheOwned_ = 0;
        } else {
            // Until a decoder that grows the cache has weighed its coded data
            // against the sensor, the cache holds what the file holds.
            const uint64_t stored = uint64_t(dataOffset_) + uint64_t(dataSize_);
            if (DecodeGrowsCache()) bytes = std::max<uint64_t>(stored, 1);
            cache_ = AllocateCacheBytes(bytes);
            if (!cache_) return VQ_ERR_PROCESS_NO_MEMORY;
            cacheOwned_ = 1;
            // The stored bytes are read over the start; past them the sensor
            // area is cleared, so what the data does not reach reads as black
            // rather than as leftover memory.
            if (!DecodeWritesSensor() && stored < required) std::memset(cache_ + stored, 0, size_t(required - stored));
        }
        cacheBytes_ = bytes;
    }
    if (dataOffset_ < 0 || dataSize_ < 0) return VQ_ERR_BAD_FILE;
    // Two non-negative int32_t values add up to less than 2^32, so the total still fits the 32-bit
    // loadedBytes_ and chunk count.
    const int64_t total = int64_t(dataOffset_) + int64_t(dataSize_);
    int64_t chunk = total - int64_t(loadedBytes_);
    if (stepCount != 0 && int64_t(stepCount) * kCacheStepBytes < chunk) chunk = int64_t(stepCount) * kCacheStepBytes;
    if (chunk > 0) {
        // The data grew after the cache was made: never read past its end.
        if (uint64_t(loadedBytes_) + uint64_t(chunk) > cacheBytes_) return VQ_ERR_READ_PAST_BUFFER;
        VqStatus s =
            image_ ? image_->ReadFileBytes(cache_ + loadedBytes_, loadedBytes_, uint32_t(chunk), 0) : VQ_ERR_BAD_HANDLE;
        // A failed read drops the whole cache, not just this portion, so the next call starts
        // again from the beginning of the file.
        if (s != VQ_OK) {
            FreeCache();
            return s;
        }
        loadedBytes_ += uint32_t(chunk);
    }
    if (total - int64_t(loadedBytes_) <= 0 && done) *done = 1;
    return VQ_OK;
}

// Sizes below 2 MiB come from malloc, larger ones from aligned_alloc; std::free releases both
// kinds. A request for 0 bytes still gets one, so null means failure alone.
uint8_t* SdkRenderer::AllocateCacheBytes(uint64_t bytes) {
    constexpr uint64_t kHugePage = uint64_t(2) << 20;
    if (bytes > uint64_t(SIZE_MAX) - kHugePage) return nullptr;
    if (bytes < kHugePage) return static_cast<uint8_t*>(std::malloc(size_t(bytes ? bytes : 1)));
    // aligned_alloc wants a size that is a multiple of the alignment: 5000000 bytes become
    // 6291456, three huge pages.
    const size_t rounded = size_t((bytes + kHugePage - 1) & ~(kHugePage - 1));
    void* block = std::aligned_alloc(size_t(kHugePage), rounded);
    // Only advice: without huge pages the block works as it is.
    if (block) (void)::madvise(block, rounded, MADV_HUGEPAGE);
    // The kernel clears each page when it is first written, which for a
    // sensor's worth of samples costs more than decoding them; the lanes of the
    // worker pool take that clearing in parallel before the one-stream decode
    // or the file read fills the block.
    WorkerPool& pool = WorkerPool::Shared();
    if (block && pool.LanesFor(rounded / kHugePage) > 1) {
        auto* const base = static_cast<uint8_t*>(block);
        pool.ForEach(rounded / kHugePage, [base](size_t i, unsigned) {
            // The volatile keeps the compiler from dropping stores that nothing reads. One byte in
            // every 4096 is enough to make the kernel supply the page; the rest is not cleared
            // here, so LoadCache still zeroes the part its data does not reach.
            volatile uint8_t* const page = base + i * kHugePage;
            for (size_t at = 0; at < kHugePage; at += 4096) page[at] = 0;
        });
    }
    return static_cast<uint8_t*>(block);
}

void SdkRenderer::FreeCacheBytes(uint8_t* cache) { std::free(cache); }

// A buffer lent by the caller is only forgotten, while an owned one is freed. Progress and size
// return to 0 as well, so the next LoadCache begins afresh.
void SdkRenderer::FreeCache() {
    loadedBytes_ = 0;
    cacheDecoded_ = 0;
    if (cache_) {
        if (cacheOwned_ == 1) FreeCacheBytes(cache_);
        cache_ = nullptr;
    }
    cacheOwned_ = 0;
    cacheBytes_ = 0;
}

// Keeps the buffer but winds the progress back once it has been decoded, so the next LoadCache
// reads the file into it again. An undecoded cache keeps both its bytes and its progress.
VqStatus SdkRenderer::ResetCacheState() {
    if (cacheDecoded_ != 0) {
        loadedBytes_ = 0;
        cacheDecoded_ = 0;
    }
    return VQ_OK;
}

// Modes 0 and 1 count as no colour management, just like a missing record.
bool SdkRenderer::ColourManagementActive() const {
    return cmsTransform_ && cmsTransform_->mode != 0 && cmsTransform_->mode != 1;
}

// Stores the look in its parameter cell as a side effect and fills modes even when it returns an
// error, so the status has to be checked before they are used.
VqStatus SdkRenderer::ConfigurePipeline(uint32_t type, int32_t isColour, PipelineModes* modes, int16_t subsample,
                                        int32_t look) {
    look_ = look;
    PipelineModes m;
    m.subsampled = uint16_t(subsample) > 1 ? 1 : 0;
    VqStatus status = VQ_OK;
    const bool cms = ColourManagementActive();
    const int32_t monoMode = isColour ? 0 : 1;
    if (type == VQ_TYPE_RAW) {
        m.unpackMode = m.shadingMode = monoMode;
        m.passThrough = 1;
        m.demosaicMode = 1;
        m.transformMode = 2;
        m.lutMode = 2;
    } else if (type >= VQ_TYPE_GRAY8 && type <= VQ_TYPE_BGRX16) {
        // Monochrome is decided first, then colour management, then the look. The look therefore
        // matters only for a colour file without active colour management, where the value 1
        // selects transform mode 3 instead of 0.
        if (!isColour) {
            m.unpackMode = m.shadingMode = 1;
            m.demosaicMode = 0;
            m.transformMode = 1;
            m.lutMode = 0;
        } else if (cms) {
            m.demosaicMode = 1;
            m.transformMode = 4;
            m.lutMode = 0;
        } else {
            m.demosaicMode = 0;
            m.transformMode = look_ == 1 ? 3 : 0;
            m.lutMode = 2;
        }
    } else if (type >= VQ_TYPE_CAMERA_RGB8 && type <= VQ_TYPE_CAMERA_RGB12) {
        m.unpackMode = m.shadingMode = monoMode;
        m.demosaicMode = 1;
        m.transformMode = 2;
        m.lutMode = 0;
        // Camera RGB cannot be combined with an active colour transform. The modes above are still
        // handed back along with this error.
        if (cms) status = VQ_ERR_OCMS_TYPE_CONFLICT;
    } else {
        status = VQ_ERR_BAD_IMAGE_TYPE;
    }
    if (modes) *modes = m;
    return status;
}

// Replaces a requested type by the one the colour transform really yields, at the same sample
// depth. A four-channel transform turns RGB8 or BGRX8 into CMYK8, so buffer sizes should be
// computed from the returned type.
uint32_t SdkRenderer::MapColorManagedType(uint32_t type) const {
    if (!ColourManagementActive()) return type;
    if (cmsTransform_->channels == 4) {
        switch (type) {
        case VQ_TYPE_RGB16:
        case VQ_TYPE_XRGB16:
        case VQ_TYPE_BGR16:
        case VQ_TYPE_BGRX16: return VQ_TYPE_CMYK16;
        case VQ_TYPE_RGB8:
        case VQ_TYPE_XRGB8:
        case VQ_TYPE_BGR8:
        case VQ_TYPE_BGRX8: return VQ_TYPE_CMYK8;
        default: return type;
        }
    }
    const uint32_t space = cmsTransform_->colourSpace;
    // Luv output travels under the Lab types. XRGB and BGRX requests are not mapped here and come
    // back unchanged.
    if (space == kFourCcLab || space == kFourCcLuv) {
        switch (type) {
        case VQ_TYPE_RGB8:
        case VQ_TYPE_BGR8: return VQ_TYPE_LAB8;
        case VQ_TYPE_RGB16:
        case VQ_TYPE_BGR16: return VQ_TYPE_LAB16;
        default: return type;
        }
    }
    return type;
}

VqStatus SdkRenderer::PassStripOn(const ImageBufferRecord* record, uint8_t*& out, uint64_t bytes) {
    if (!record->stripCallback) return VQ_OK;
    out = static_cast<uint8_t*>(record->stripCallback(out, uint32_t(bytes), record->userValue));
    return out ? VQ_OK : VQ_ERR_BAD_HANDLE;
}

VqStatus SdkRenderer::PrepareColourTransform(ColorTransformStage& transform, const TransformSetUp& setUp) const {
    transform.mode = setUp.mode;
    transform.leftSkip = setUp.leftSkip;
    transform.rightSkip = setUp.rightSkip;
    // The matrices are copied into the stage, but the tone and output tables below are handed over
    // as pointers, so those tables must outlive the stage's use.
    std::copy(colorMatrix_, colorMatrix_ + 9, transform.firstMatrix);
    std::copy(colorMatrices_, colorMatrices_ + 9, transform.secondMatrix);
    transform.workingMaximum = setUp.workingMaximum;
    transform.subsampled = setUp.subsampled;
    transform.firstTone = transform.middleTone = transform.lastTone = setUp.tone;
    transform.outputTable = outputCurve_;
    transform.outputSize = outputCurveSize_;
    // An engine can switch colour management off for its own transform even while the renderer's
    // cell holds a record.
    transform.transformRecord = setUp.colourManaged ? cmsTransform_ : nullptr;
    return transform.Prepare();
}

VqStatus SdkRenderer::PrepareLinearLut(LutStage& lut, int32_t lutMode) {
    lut.mode = lutMode;
    // Counted in 32 bits: a maximum of 65535 needs all 65536 entries.
    lut.size = uint32_t(maxValue_) + 1;
    if (lutMode != 0) return VQ_OK;
    // The renderer owns this table. Another call with mode 0 frees the earlier one, so pointers to
    // it must not be kept across calls.
    linearLut_.reset(new (std::nothrow) uint16_t[lut.size]);
    if (!linearLut_) return VQ_ERR_PROCESS_NO_MEMORY;
    return lut.BuildLinear(linearLut_.get(), 65535, 1.0f);
}

// Copies a window of raw samples that may reach past the sensor. Rows above or below it are not
// filled, only skipped and counted in clip: a window at y = 2948 with 56 rows on a 3000-row sensor
// copies 52 and reports rowsBelow = 4.
VqStatus SdkRenderer::CopyWindow(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* destination, uint32_t c,
                                 uint32_t d, uint32_t offset, ClipRecord* clip) {
    if (clip) {
        clip->rowsAbove = 0;
        clip->rowsBelow = 0;
    }
    if (!destination) return VQ_ERR_NULL_PLANES;
    uint8_t* const start = destination;
    if (cache_ && w > 0 && h > 0 && c > 0) {
        int32_t top = 0, bottom = 0;
        if (y < 0) {
            top = int32_t(std::min<int64_t>(-int64_t(y), h));
            destination += size_t(w) * size_t(top) * c;
            h -= top;
            y = 0;
        }
        if (int64_t(y) + h > rawHeight_) bottom = int32_t(int64_t(y) + h - rawHeight_);
        if (clip) {
            clip->rowsAbove = top;
            clip->rowsBelow = bottom;
        }
        const int64_t rw = rawWidth_;
        // Columns outside the raw row repeat its edge sample, and no byte is read
        // from outside the cache.
        const int64_t inFirst = std::clamp<int64_t>(x, 0, rw);
        const int64_t inEnd = std::clamp<int64_t>(int64_t(x) + w, 0, rw);
        for (int64_t r = 0; r < int64_t(h) - bottom; ++r) {
            uint8_t* out = destination + size_t(r) * size_t(w) * c;
            const uint64_t rowStart = uint64_t(offset) + uint64_t(c) * uint64_t((y + r) * rw);
            const bool inside = rw > 0 && rowStart + uint64_t(rw) * c <= cacheBytes_;
            // A row that does not lie wholly within the cache comes out as zeros instead of being
            // copied in part.
            if (!inside) {
                std::memset(out, 0, size_t(w) * c);
                continue;
            }
            const uint8_t* row = cache_ + rowStart;
            for (int64_t col = x; col < int64_t(x) + w && col < inFirst; ++col)
                std::memcpy(out + size_t(col - x) * c, row, c);
            if (inEnd > inFirst)
                std::memcpy(out + size_t(inFirst - x) * c, row + size_t(inFirst) * c, size_t(inEnd - inFirst) * c);
            // Starting at the larger of the two covers a window that begins beyond the row's end;
            // all its columns then take the last sample.
            for (int64_t col = std::max<int64_t>(inEnd, x); col < int64_t(x) + w; ++col)
                std::memcpy(out + size_t(col - x) * c, row + size_t(rw - 1) * c, c);
        }
    }
    if (c == 1 && d == 2 && w > 0 && h > 0) {
        // Widened in place from the last sample back, so nothing is overwritten
        // before it is read.
        const size_t n = size_t(w) * size_t(h);
        for (size_t k = n; k-- > 0;) {
            const uint16_t v = start[k];
            std::memcpy(start + 2 * k, &v, 2);
        }
    }
    return VQ_OK;
}

} // namespace lumora
