// A rendering of the version-3 engine: the set-up (kSetUpSteps lists its
// steps), then every strip through the stages in their order (WorkStrip).
#include "RawEngineV3.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "CfaTableStage.h"
#include "ChromaFilter.h"
#include "ChromaSettings.h"
#include "ColorTransformStage.h"
#include "Demosaicer.h"
#include "EngineBlock.h"
#include "IntOps.h"
#include "JobLanes.h"
#include "LaneTransform.h"
#include "LutStage.h"
#include "OutputStage.h"
#include "RenderProgress.h"
#include "SensorRows.h"
#include "SharpenStage.h"
#include "StripSettings.h"
#include "StripStages.h"
#include "StripsAhead.h"
#include "WorkerPool.h"

namespace lumora {

using engine::Allocate;
using engine::Block;

namespace {

// Stages after the strip copy; a single-strip rendering reports each.
constexpr uint32_t kStagesAfterCopy = 12;

} // namespace

// What a rendering of this engine decided in its set-up beyond what every raw
// rendering decides; a lane takes it over whole with the rest.
struct RawEngineV3::Settings : engine::StripSettings {
    // The chroma filter's settings (the renderer's) and the margins record.
    ChromaSettings* chromaSettings = nullptr;
    // Starts at zero. The set-up enters the margins and their totals, and CopyStripWithFill
    // rewrites the fill counts for each strip, so lanes cannot share one record.
    Margins margins = {};
};

// Everything one rendering keeps from its set-up to its last strip.
struct RawEngineV3::Job : Settings, engine::StripStages, engine::LaneJob<Job> {
    // The chroma filter after demosaicing.
    ChromaFilter chroma;
    // The linearised samples of a strip in 32 bits, for the offsets and the
    // gain map.
    Block<int32_t> linearValues;
};

// Accepts every change without work, since SetUp reads the engine's settings again for each
// rendering.
VqStatus RawEngineV3::ParameterChanged(uint32_t) { return VQ_OK; }

// Turns strip i, counted in output order, into the sensor rectangle it reads, margins included. At
// 0 and 180 degrees a strip is a band of rows, at 90 and 270 a band of columns. The rectangle may
// reach outside the sensor; CopyStripWithFill fills those parts.
VqStatus RawEngineV3::SourceRectForRotation(int32_t i, const StripPlan& plan, int32_t x, int32_t y, SdkRect* rect,
                                            float rotation, const Margins& m) const {
    if (!rect) return VQ_ERR_NULL_OUTPUT;
    const int32_t angle = int32_t(rotation);
    const bool rows = angle == 0 || angle == 180;
    if (!rows && angle != 90 && angle != 270) return VQ_ERR_BAD_ROTATION;
    // These rotations output the far end of the sensor first: strip 0 of 4 reads band 3.
    if (angle == 180 || angle == 270) i = plan.stripCount - 1 - i;
    // Tested after the reversal, so the shorter band stays at the far end of the sensor and is the
    // first one output at 180 or 270 degrees.
    const bool last = i == plan.stripCount - 1;
    const int64_t tc = m[kTotalColumns], tr = m[kTotalRows];
    int64_t rx, ry, rw, rh;
    if (rows) {
        rx = int64_t(x) - tc;
        rw = int64_t(plan.stripWidth) + 2 * tc;
        // With y 0, strips of 64 rows and a margin of 5, band 2 starts at row 128 - 5 = 123 and is
        // 74 rows high.
        ry = int64_t(y) + int64_t(i) * plan.stripSize - tr;
        rh = int64_t(last ? plan.lastRows : plan.stripSize) + 2 * tr;
    } else {
        ry = int64_t(y) - tr;
        rh = int64_t(plan.stripSize) + 2 * tr;
        // The same step along x: bands lie stripWidth apart, and the last one takes lastWidth.
        rx = int64_t(x) + int64_t(i) * plan.stripWidth - tc;
        rw = int64_t(last ? plan.lastWidth : plan.stripWidth) + 2 * tc;
    }
    // The buffers were sized for these in 16 bits; anything else is refused.
    if (rw < 0 || rh < 0 || rw > INT16_MAX || rh > INT16_MAX || rx < INT16_MIN || rx > INT16_MAX || ry < INT16_MIN ||
        ry > INT16_MAX)
        return VQ_ERR_STRIP_TOO_SMALL;
    *rect = {int16_t(rx), int16_t(ry), int16_t(rw), int16_t(rh)};
    return VQ_OK;
}

// Adds up the margins per side and sizes the buffers for a strip with them. The plan and the
// chroma and sharpening margins must be known by now. Column margins of 4, 2 and 2 make 8, so a
// strip 100 wide needs rows of 116 samples. The totals stay in the record, where
// SourceRectForRotation and WorkStrip read them.
VqStatus RawEngineV3::GetMarginedBufferSizes(StripBufferSizes* sizes, const StripPlan& plan, Margins& m,
                                             int16_t subsample) {
    m[kTotalColumns] = plan.colMargin + m[kChromaColumns] + m[kSharpenColumns];
    m[kTotalRows] = m[kChromaRows] + plan.rowMargin + m[kSharpenRows];
    const int64_t width = int64_t(plan.stripWidth) + 2 * int64_t(m[kTotalColumns]);
    const int64_t height = int64_t(plan.stripSize) + 2 * int64_t(m[kTotalRows]);
    // The width is passed on in 16 bits, and SourceRectForRotation refuses anything larger too.
    if (width > INT16_MAX || height > INT16_MAX) return VQ_ERR_STRIP_TOO_SMALL;
    return GetStripBufferSizes(sizes, int16_t(width), uint32_t(height), subsample, 2);
}

// Copies the rectangle from the cache and writes zeros where it lies outside the sensor. The four
// fill counts tell CorrectInside which part is real image.
VqStatus RawEngineV3::CopyStripWithFill(const SdkRect& r, int16_t* strip, Margins& m) const {
    const int64_t x0 = r.x, y0 = r.y, w = r.width, h = r.height;
    m[kFillAbove] = int32_t(std::clamp<int64_t>(-y0, 0, h));
    // For y0 -8 and 80 rows on a sensor of 60 rows, 8 are filled above and 12 below. The upper
    // bound keeps both counts together within the height, even for a rectangle wholly outside.
    m[kFillBelow] = int32_t(std::clamp<int64_t>(y0 + h - rawHeight_, 0, h - m[kFillAbove]));
    m[kFillLeft] = int32_t(std::clamp<int64_t>(-x0, 0, w));
    m[kFillRight] = int32_t(std::clamp<int64_t>(x0 + w - rawWidth_, 0, w - m[kFillLeft]));
    if (!cache_) return VQ_OK;
    if (!strip) return VQ_ERR_NULL_PLANES;
    const uint32_t bytes = uint32_t(cacheSampleBytes_);
    const int64_t insideCols = w - m[kFillLeft] - m[kFillRight];
    for (int64_t row = 0; row < h; ++row) {
        int16_t* to = strip + row * w;
        const int64_t y = y0 + row;
        if (y < 0 || y >= rawHeight_ || insideCols <= 0) {
            std::fill(to, to + w, int16_t(0));
            continue;
        }
        std::fill(to, to + m[kFillLeft], int16_t(0));
        std::fill(to + w - m[kFillRight], to + w, int16_t(0));
        const int64_t first = x0 + m[kFillLeft];
        // dataOffset_ counts bytes while the position counts samples, so only the position is
        // multiplied by the sample size.
        const uint8_t* from = cache_ + dataOffset_ + (uint64_t(y) * uint64_t(rawWidth_) + uint64_t(first)) * bytes;
        int16_t* dst = to + m[kFillLeft];
        if (bytes == 2) {
            std::memcpy(dst, from, size_t(insideCols) * 2);
        } else {
            // One-byte samples are widened one at a time, without scaling.
            for (int64_t c = 0; c < insideCols; ++c) dst[c] = int16_t(from[c]);
        }
    }
    return VQ_OK;
}

VqStatus RawEngineV3::ChooseStages(Job& job) {
    if (job.subsample < 1 || job.subsample > 32) return VQ_ERR_BAD_SUBSAMPLE;
    // 1, 2 and 4 pass; 3 does not.
    if (job.subsample > 1 && job.subsample % 2) return VQ_ERR_ODD_SUBSAMPLE;
    // The gain map brings the raised samples back by a shift.
    uint32_t gainShift = 0;
    // The shift found here serves only as a check; CorrectInside hands on the factor itself.
    if (precisionFactor_ <= 0 || !intLog2(precisionFactor_, gainShift) || gainShift > 24) return VQ_ERR_BAD_FILE;

    uint32_t workType = 0;
    if (VqStatus status =
            ChooseOutputAndModes(&workType, &job.packingType, &job.bytesPerSample, &job.channels, &job.modes))
        return status;
    // The choice needs the modes just set, and the demosaicer is made from it. PrepareColour later
    // adds the side margins to the same record.
    job.stageChoice = StageChoiceFor(job.modes, job.subsample);
    return MakeDemosaicer(job.demosaicer, job.stageChoice);
}

// Collects what sharpening and the chroma filter read beyond the strip. It must run before
// SizeBuffers, which adds these margins to the plan's.
VqStatus RawEngineV3::GatherMargins(Job& job) {
    Margins& m = job.margins;
    // Entries that no stage sets must count as no margin.
    std::fill(std::begin(m), std::end(m), 0);
    // Sharpening reads two rows and columns beyond what it keeps.
    job.sharpenSwitch = 1;
    if (isColor_ && job.subsample <= 1 && sharpenOn_ != 0) {
        m[kSharpenRows] = m[kSharpenColumns] = kSharpenMargin;
        // The switch is 0 for colour sharpening, 2 for monochrome and 1 for none, which is also
        // the case for subsampled renderings.
        job.sharpenSwitch = 0;
    } else if (!isColor_ && sharpenOn_ != 0 && job.subsample == 1) {
        m[kSharpenRows] = m[kSharpenColumns] = kSharpenMargin;
        job.sharpenSwitch = 2;
    }
    job.chromaSettings = static_cast<ChromaSettings*>(chromaSettings_);
    if (!job.chromaSettings) return VQ_ERR_BAD_HANDLE;
    // Written into the renderer's own settings object, whose pointer the lanes take over as well,
    // so it has to be settled before any strip is worked.
    job.chromaSettings->renderSwitch = isColor_ != 0 && subsample_ == 1 ? 1 : 0;
    job.chroma.SetSettings(job.chromaSettings);
    return job.chroma.AddMargins(m);
}

VqStatus RawEngineV3::PrepareColour(Job& job) {
    // Planes keep their side margins up to the packing, so the transform is told how many columns
    // to pass over on each side. The total comes from SizeBuffers, which has to run first.
    job.stageChoice.transform.leftSkip = job.stageChoice.transform.rightSkip = job.margins[kTotalColumns];
    // The balance tables stop at the linear maximum. Without colour
    // management (or with the table's own mode 1) the linear table reaches 16
    // bits; a managed transform takes 12.
    const uint32_t balanceMaximum = std::min<uint32_t>(ToneMaximum(), uint32_t(linearMax_) + 1);
    const bool wide = !ColourManagementActive() || job.modes.linearMode == 1;
    return PrepareColourStages(job, job, balanceMaximum, wide ? 0xFFFF : 0xFFF);
}

VqStatus RawEngineV3::LoadSensor(Job& job) {
    if (rawWidth_ <= 0 || rawHeight_ <= 0 || dataOffset_ < 0) return VQ_ERR_BAD_FILE;
    // The linearisation reads its table at every sample below its size.
    if (unpackTableSize_ > 0 && !linearTable32_) return VQ_ERR_BAD_FILE;
    // The pending flag is offered only if this job may decode beside its strips; otherwise a null
    // pointer is passed.
    if (VqStatus status = LoadSensorData(DecodesBesideStrips(job) ? &job.decodePending : nullptr)) return status;
    // While the decode is pending the cache is not complete yet, so its size is not checked here.
    return job.decodePending ? VQ_OK : CheckDecodedSensor();
}

VqStatus RawEngineV3::CheckDecodedSensor() const {
    // Worked out in 64 bits: 6000 x 4000 samples of 2 bytes need 48,000,000 bytes after the data
    // offset.
    const uint64_t sensor = uint64_t(rawWidth_) * uint64_t(rawHeight_) * uint64_t(cacheSampleBytes_);
    if (!cache_ || cacheBytes_ < uint64_t(dataOffset_) + sensor) return VQ_ERR_CACHE_INCOMPLETE;
    return VQ_OK;
}

// Runs the decode that LoadSensor put off. With rows given, strips can wait for single rows while
// it runs; null is passed when strips start only after it. The flag is cleared first, so
// RenderImage does not start the decode a second time.
VqStatus RawEngineV3::DecodeBeforeStrips(Job& job, SensorRows* rows) {
    job.decodePending = false;
    return DecodeDeferred(rows, job.progress, job.goOn);
}

// Serves the job and each lane. linearValues has as many elements as rawStrip and so twice its
// bytes: 2000 unpacked bytes make 1000 samples and 4000 bytes here.
VqStatus RawEngineV3::AllocateBuffers(Job& job) {
    const StripBufferSizes& sizes = job.bufferSizes;
    job.rawStrip = Allocate<int16_t>(sizes.unpackedBytes / 2);
    job.linearValues = Allocate<int32_t>(sizes.unpackedBytes / 2);
    if (!job.rawStrip || !job.linearValues || !job.AllocatePlanes(sizes, job.packingType)) {
        // If one allocation fails, those that succeeded are given back too.
        job.FreeBuffers();
        job.linearValues.reset();
        return VQ_ERR_PROCESS_NO_MEMORY;
    }
    return VQ_OK;
}

// The caller's buffer size goes into the plan, as do the window, rotation and packing type.
// ChooseStages must have set the packing type.
VqStatus RawEngineV3::PlanStrips(Job& job) {
    const SdkRect& window = job.outputWindow;
    return ConfigureOutput(job.bufferRecord->bufferBytes, window.x, window.y, window.width, window.height, &job.plan,
                           rotation_, padBytes_, job.packingType);
}

VqStatus RawEngineV3::SizeBuffers(Job& job) {
    return GetMarginedBufferSizes(&job.bufferSizes, job.plan, job.margins, int16_t(job.subsample));
}

// The order matters. ChooseStages sets the modes and packing type that later steps read;
// SizeBuffers needs the margins and the plan; PrepareColour needs the margin totals from
// SizeBuffers. The buffers come last, so a failure in an earlier step costs no allocation.
const RawEngineV3::SetUpStep RawEngineV3::kSetUpSteps[kSetUpStepCount] = {
    &RawEngineV3::ChooseStages,  &RawEngineV3::GatherMargins, &RawEngineV3::PlanStrips,      &RawEngineV3::SizeBuffers,
    &RawEngineV3::PrepareColour, &RawEngineV3::LoadSensor,    &RawEngineV3::AllocateBuffers,
};

// Stops at the first step that fails, and progress starts only once all have succeeded.
VqStatus RawEngineV3::SetUp(Job& job, const ProgressRecord* progressRecord) {
    for (SetUpStep step : kSetUpSteps)
        if (VqStatus status = (this->*step)(job)) return status;
    job.singleStrip = job.plan.stripCount == 1;
    // A single strip reports its copy and the 12 stages after it, 13 steps in all; several strips
    // count one step each.
    StartProgress(progressRecord, job.singleStrip ? 1 + kStagesAfterCopy : uint32_t(job.plan.stripCount),
                  job.decodePending, job.progress, job.goOn);
    return VQ_OK;
}

// Offsets and gain map on the part of the strip inside the image: the 32-bit
// linearised values are corrected and come back to 12 bits in the 16-bit strip.
VqStatus RawEngineV3::CorrectInside(Job& job, int32_t x, int32_t y, int32_t w, int32_t h) {
    const Margins& m = job.margins;
    const int32_t rows = h - m[kFillAbove] - m[kFillBelow];
    const int32_t cols = w - m[kFillLeft] - m[kFillRight];
    // A strip wholly outside the sensor has nothing to correct, and rawStrip keeps the zeros of
    // the copy.
    if (rows <= 0 || cols <= 0) return VQ_OK;
    const int32_t imageX = x + m[kFillLeft], imageY = y + m[kFillAbove];
    // The first sample inside the image: with rows of 112 and a fill of 6 above and 6 at the left,
    // 6 * 112 + 6 = 678.
    const size_t first = size_t(m[kFillAbove]) * size_t(w) + size_t(m[kFillLeft]);
    int32_t* values = job.linearValues.get() + first;

    LutStage offsets;
    offsets.width = uint16_t(w);
    offsets.height = uint16_t(rows);
    offsets.mode = job.modes.offsetMode;
    offsets.size = offsetTableSize_ > 0 ? uint32_t(offsetTableSize_) : 0;
    if (offsets.mode != 2 && offsets.size != 0) {
        // The row table must cover every image row the strip holds.
        if (int64_t(imageY) + rows > offsetTableSize_) return VQ_ERR_BAD_FILE;
        // The last argument is the number of fill columns in each row: 12 when 100 of 112 columns
        // lie inside.
        if (VqStatus status =
                offsets.AddOffsets32(values, columnOffsets32_, rowOffsets32_, linearLimit_, imageX, imageY, w - cols))
            return status;
    }

    LutStage gain;
    gain.width = uint16_t(cols);
    gain.height = 1;
    gain.mode = job.modes.gainMapMode;
    // The gain stage runs even without a map, because it is what brings the 32-bit values back
    // into the 16-bit strip.
    gain.table = gainMapSize_ != 0 ? gainMap_ : nullptr;
    gain.size = gain.table ? uint32_t(gainMapSize_) : 0;
    int16_t* out = job.rawStrip.get() + first;
    // Taken row by row, since the inside part is cols wide while its rows lie w apart.
    for (int32_t r = 0; r < rows; ++r) {
        if (VqStatus status =
                gain.GainMap32(values + size_t(r) * size_t(w), out + size_t(r) * size_t(w), imageX, imageY + r,
                               kMaximum, gainTileWidth_, gainTileHeight_, rawWidth_, precisionFactor_, 0))
            return status;
    }
    return VQ_OK;
}

// Works one strip on the calling thread and hands it to the caller's buffer routine. It is used
// when no strips are worked ahead.
VqStatus RawEngineV3::RenderStrip(Job& job, int32_t index) {
    uint64_t bytes = 0;
    if (VqStatus status = WorkStrip(job, index, true, &bytes, nullptr)) return status;
    // A cancelled strip is incomplete and is not passed on; RenderImage turns the cleared flag
    // into VQ_ERR_CANCELLED.
    if (!job.goOn) return VQ_OK;
    return PassStripOn(job.bufferRecord, job.out, bytes);
}

// Takes one strip from the sensor cache to packed output in job.out. Lanes call it with report
// false. bytes is set at the very end, so a cancelled strip leaves it as it was: 64 rows of 100
// pixels with 3 one-byte channels give 19200 plus padding. read is set once the sensor samples are
// copied.
VqStatus RawEngineV3::WorkStrip(Job& job, int32_t index, bool report, uint64_t* bytes, bool* read) {
    Margins& m = job.margins;
    SdkRect rect;
    if (VqStatus status =
            SourceRectForRotation(index, job.plan, job.outputWindow.x, job.outputWindow.y, &rect, rotation_, m))
        return status;
    const int32_t w = rect.width, h = rect.height, s = job.subsample;
    // The output size before subsampling: a width of 116 with margins of 8 leaves 100.
    const int32_t W = w - 2 * m[kTotalColumns], H = h - 2 * m[kTotalRows];
    const int32_t sharpenRows = m[kSharpenRows], chromaRows = m[kChromaRows];
    const size_t samples = size_t(w) * size_t(h);
    int16_t* strip = job.rawStrip.get();

    // While the sensor is still being decoded, the strip waits for its rows.
    SensorRows* const rows = job.RowsToWaitFor();
    if (rows) {
        // Waits no further than the sensor's last row, though the strip's margin may reach below
        // it.
        const int64_t end = std::clamp<int64_t>(int64_t(rect.y) + rect.height, 0, rawHeight_);
        if (VqStatus status = rows->Take(int32_t(end))) return status;
    }
    const VqStatus copied = CopyStripWithFill(rect, strip, m);
    // Released before the status is looked at, so a failed copy does not keep the rows held.
    if (rows) rows->Release();
    if (copied) return copied;
    if (read) *read = true;
    // Unreported, the strip is worked silently on a lane and its progress
    // comes when it is delivered.
    if (report && !(job.goOn = job.progress.Step(0))) return VQ_OK;
    // True at once unless this is a reported single strip. Otherwise it takes a progress step, and
    // a zero answer clears goOn and ends the strip early with VQ_OK.
    auto stageDone = [&job, report]() { return !report || !job.singleStrip || (job.goOn = job.progress.Step(0)) != 0; };

    // Linearisation of every sample, fill included, into the 32-bit buffer.
    {
        int32_t* values = job.linearValues.get();
        const uint32_t size = unpackTableSize_ > 0 ? uint32_t(unpackTableSize_) : 0;
        const int32_t limit = linearLimit_;
        if (job.modes.unpackMode == 2) {
            // Mode 2 leaves out the table and just widens the samples.
            for (size_t i = 0; i < samples; ++i) values[i] = uint16_t(strip[i]);
        } else {
            for (size_t i = 0; i < samples; ++i) {
                const uint32_t v = uint16_t(strip[i]);
                // Samples are read unsigned, and one past the table's end becomes the limit: with
                // 4096 entries, 5000 does. With an empty table every sample does, and the table
                // pointer is never read.
                values[i] = v < size ? std::min(linearTable32_[v], limit) : limit;
            }
        }
    }
    if (!stageDone()) return VQ_OK;
    if (VqStatus status = CorrectInside(job, rect.x, rect.y, w, h)) return status;
    // The correction ends two stages at once: one progress step for each.
    if (!stageDone()) return VQ_OK;
    if (!stageDone()) return VQ_OK;

    CfaTableStage& cfa = job.cfaStage;
    // Sizes are set anew for each strip, because the last one can be smaller.
    cfa.width = uint16_t(w);
    cfa.height = uint16_t(h);
    cfa.size = cfaTableSize_;
    cfa.redTable = cfaTable1_;
    cfa.greenTable = cfaTable2_;
    cfa.blueTable = cfaTable3_;
    if (VqStatus status = cfa.Run(strip)) return status;
    if (!stageDone()) return VQ_OK;

    // Done on the mosaic, before demosaicing would spread a bad column into its neighbours, and
    // only at full size.
    if (badColumns_ && s == 1) {
        if (VqStatus status = ConcealBadColumns(strip, rect.x, rect.y, w, h, badColumns_)) return status;
    }
    if (!stageDone()) return VQ_OK;

    LutStage& balance = job.whiteBalanceStage;
    balance.width = uint16_t(w);
    balance.height = uint16_t(h);
    balance.mode = job.modes.balanceMode;
    balance.size = kBalanceTableSize;
    if (VqStatus status = balance.CfaApply(strip, BalanceTable(0), BalanceTable(1), BalanceTable(2))) return status;
    if (!stageDone()) return VQ_OK;

    // Demosaicing keeps the plan's row margin as context and delivers the rows
    // the chroma filter and the sharpening read beyond the strip.
    const int32_t rowMargin = job.plan.rowMargin;
    // Equals h less the plan's row margin on both sides: H 64, sharpening 2 and chroma 3 give 74
    // rows, and with a row margin of 4 the strip has 82.
    const int32_t demosaicRows = H + 2 * (sharpenRows + chromaRows);
    int16_t* start = strip + size_t(rowMargin) * size_t(w);
    // Context starts three rows above if the margin has them, otherwise at the first row itself.
    // With a margin of 4, above is row 1, start row 4 and below row 4 + 74 = 78.
    int16_t* above = rowMargin >= 3 ? strip + size_t(rowMargin - 3) * size_t(w) : start;
    int16_t* below = start + size_t(demosaicRows) * size_t(w);
    job.demosaicer->Setup(above, start, below, job.planes[0].get(), job.planes[1].get(), job.planes[2].get(),
                          int16_t(demosaicRows), int16_t(w), job.modes.demosaicPassThrough);
    int16_t *green = nullptr, *red = nullptr, *blue = nullptr;
    // The demosaicer hands back where its planes begin, green first, whereas the stages below take
    // red first. They use these pointers, not job.planes.
    if (VqStatus status = job.demosaicer->Run(&green, &red, &blue)) return status;
    if (!stageDone()) return VQ_OK;

    const int32_t planeWidth = w / s, planeRows = demosaicRows / s;
    if (VqStatus status = job.chroma.Apply(red, green, blue, planeWidth, planeRows, job.plan.colMargin, rowMargin))
        return status;
    if (!stageDone()) return VQ_OK;

    // The chroma filter's extra rows are finished with, so sharpening starts below them: 3 rows of
    // 116 samples skip 348. Null planes stay null.
    const size_t chromaSkip = size_t(chromaRows / s) * size_t(planeWidth);
    auto at = [chromaSkip](int16_t* plane) { return plane ? plane + chromaSkip : nullptr; };
    *static_cast<uint16_t*>(job.sharpenStage.Parameter(0)) = uint16_t(planeWidth);
    *static_cast<uint16_t*>(job.sharpenStage.Parameter(1)) = uint16_t((H + 2 * sharpenRows) / s);
    if (VqStatus status = job.sharpenStage.Apply(at(red), at(green), at(blue))) return status;
    if (!stageDone()) return VQ_OK;

    // Covers the planes from their first row, margins included, not just the rows that will be
    // output.
    job.linearTableStage.width = uint16_t(planeWidth);
    job.linearTableStage.height = uint16_t(planeRows);
    if (VqStatus status = job.linearTableStage.Apply(red, green, blue)) return status;
    if (!stageDone()) return VQ_OK;

    // Steps over the sharpening and chroma rows to the first output row: (2 + 3) * 116 = 580
    // samples. The side columns remain, and the transform and the packing pass over them.
    const size_t skip = size_t((sharpenRows + chromaRows) / s) * size_t(planeWidth);
    auto from = [skip](int16_t* plane) { return plane ? plane + skip : nullptr; };
    if (VqStatus status = RunLaneTransform(job, uint16_t(W / s), uint16_t(H / s), from(red), from(green), from(blue),
                                           job.fourthPlane.get()))
        return status;
    if (!stageDone()) return VQ_OK;

    const int32_t totalColumns = m[kTotalColumns];
    // The planes still carry both side margins, so the packing is told to skip them and given the
    // net size.
    if (VqStatus status = job.output.Init(job.packingType, rotation_, totalColumns, totalColumns, padBytes_, W / s,
                                          H / s, job.bytesPerSample, job.channels))
        return status;
    if (VqStatus status = job.output.Pack(reinterpret_cast<const uint16_t*>(from(red)),
                                          reinterpret_cast<const uint16_t*>(from(green)),
                                          reinterpret_cast<const uint16_t*>(from(blue)),
                                          reinterpret_cast<const uint16_t*>(job.fourthPlane.get()), job.out))
        return status;
    if (!stageDone()) return VQ_OK;

    *bytes = uint64_t(job.output.PadTotal()) +
             uint64_t(H / s) * uint64_t(W / s) * uint64_t(job.bytesPerSample) * uint64_t(job.channels);
    return VQ_OK;
}

// Lanes are added only for several strips and a buffer within the limit. If none are added,
// RenderImage works the strips one after another.
void RawEngineV3::SetUpLanes(Job& job) {
    if (job.singleStrip || job.plan.stripCount < 2 || job.bufferRecord->bufferBytes > StripsAhead::kMaxBufferBytes)
        return;
    const unsigned wanted = WorkerPool::Shared().LanesFor(size_t(job.plan.stripCount));
    engine::AddLanes(job, wanted, [this, &job](Job& lane) { return SetUpLane(job, lane); });
}

// A lane copies the job's settings by value but gets its own stages and buffers, because WorkStrip
// writes fill counts, stage sizes and samples while other lanes are running.
VqStatus RawEngineV3::SetUpLane(const Job& job, Job& lane) {
    static_cast<Settings&>(lane) = job;
    if (VqStatus status = MakeLaneStages(job, job, job.sharedTransform, lane)) return status;
    if (VqStatus status = lane.chroma.SetSettings(job.chromaSettings)) return status;
    return AllocateBuffers(lane);
}

// Sets the job up, then works strips ahead on the lanes if there are any, or in order on this
// thread.
VqStatus RawEngineV3::RenderImage(const ImageBufferRecord* record, const ProgressRecord* progressRecord) {
    if (!record || !record->buffer) return VQ_ERR_NULL_OUTPUT;
    Job job;
    TakeRequest(job, record);
    VqStatus status = SetUp(job, progressRecord);
    if (status == VQ_OK) SetUpLanes(job);
    auto work = [this, &job](unsigned laneIndex, int32_t index, int32_t, uint8_t* out) {
        return StripsAhead::OnLane(job, laneIndex, out, [&](Job& lane) {
            StripsAhead::Worked worked;
            worked.status = WorkStrip(lane, index, false, &worked.size, &worked.read);
            // A failed strip counts as empty, so no partial output is passed on.
            if (worked.status) worked.size = 0;
            return worked;
        });
    };
    auto passOn = [&job](uint64_t bytes) { return PassStripOn(job.bufferRecord, job.out, bytes); };
    SensorRows rows;
    StripsAhead::Before before;
    if (job.decodePending && !job.lanes.empty()) {
        // rows is local to this call, so the job points to it only while the strips are worked
        // ahead.
        job.decodedRows = &rows;
        before = [this, &job, &rows] { return DecodeBeforeStrips(job, &rows); };
    }
    const bool workedAhead =
        status == VQ_OK && job.goOn && !job.lanes.empty() &&
        StripsAhead::Run(job.plan.stripCount, unsigned(job.lanes.size()) + 1, job.bufferRecord->bufferBytes,
                         uint32_t(padBytes_), job.progress, job.goOn, job.out, work, passOn, &status, before);
    job.decodedRows = nullptr;
    // The plain loop copies straight from the cache, so a decode still pending has to finish
    // first.
    if (!workedAhead && status == VQ_OK && job.decodePending) status = DecodeBeforeStrips(job, nullptr);
    if (!workedAhead)
        for (int32_t i = 0; status == VQ_OK && job.goOn && i < job.plan.stripCount; ++i) status = RenderStrip(job, i);
    // Reached after a failed set-up or strip too.
    job.transform.Release();
    // An error that has already occurred takes precedence over the cancellation.
    if (status == VQ_OK && !job.goOn) status = VQ_ERR_CANCELLED;
    return status;
}

// Brings a sampled area through the same 32-bit linearisation, offsets and gain as a strip, so
// that the sample matches the rendering. The results are written back over samples.
VqStatus RawEngineV3::PrepareSample(const SdkRect& rect, int16_t* samples, int32_t factor) {
    if (!samples) return VQ_ERR_NULL_PLANES;
    // The 32-bit table is always raised by the precision factor, offsets or
    // not: the samples come back by that factor.
    if (precisionFactor_ > 0) factor = precisionFactor_;
    if (rect.width <= 0 || rect.height <= 0) return VQ_ERR_BAD_ARGUMENT;
    if (unpackTableSize_ > 0 && !linearTable32_) return VQ_ERR_BAD_FILE;
    const size_t n = size_t(rect.width) * size_t(rect.height);
    Block<int32_t> values = Allocate<int32_t>(n);
    if (!values) return VQ_ERR_PROCESS_NO_MEMORY;
    std::fill(values.get(), values.get() + n, 0);
    const uint32_t size = unpackTableSize_ > 0 ? uint32_t(unpackTableSize_) : 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = uint16_t(samples[i]);
        // The same rule as in WorkStrip: values past the table's end become the limit.
        values[i] = v < size ? std::min(linearTable32_[v], linearLimit_) : linearLimit_;
    }
    LutStage stage;
    stage.width = uint16_t(rect.width);
    stage.height = uint16_t(rect.height);
    stage.mode = 1;
    stage.size = offsetTableSize_ > 0 ? uint32_t(offsetTableSize_) : 0;
    if (stage.size != 0) {
        if (int64_t(rect.y) + rect.height > offsetTableSize_) return VQ_ERR_BAD_FILE;
        // No fill columns here, unlike in a strip: the area holds only sensor samples.
        if (VqStatus s =
                stage.AddOffsets32(values.get(), columnOffsets32_, rowOffsets32_, linearLimit_, rect.x, rect.y, 0))
            return s;
    }
    // The stage is used again, so its table and size change from the offsets to the gain map.
    stage.table = gainMapSize_ != 0 ? gainMap_ : nullptr;
    stage.size = stage.table ? uint32_t(gainMapSize_) : 0;
    // The limit in output units: a raised limit of 32760 with a factor of 8 gives 4095.
    const int32_t maximum = factor > 0 ? linearLimit_ / factor : linearLimit_;
    // The area's rows lie directly behind one another, so one call covers them all. It runs
    // without a map too, since it writes the samples back.
    return stage.GainMap32(values.get(), samples, rect.x, rect.y, maximum, gainTileWidth_, gainTileHeight_, rawWidth_,
                           factor, 0);
}

} // namespace lumora
