// A rendering of the raw engine: the set-up steps (kSetUpSteps), then each
// strip through the stages in their order (kStages).
#include "RawEngine.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "CfaTableStage.h"
#include "ColorTransformStage.h"
#include "EngineBlock.h"
#include "JobLanes.h"
#include "LaneTransform.h"
#include "LutStage.h"
#include "OutputStage.h"
#include "RenderProgress.h"
#include "ScopeGuard.h"
#include "SensorRows.h"
#include "SharpenStage.h"
#include "StripMirror.h"
#include "StripSettings.h"
#include "StripStages.h"
#include "StripsAhead.h"
#include "VqOutputTypes.h"
#include "WorkerPool.h"

namespace lumora {

using engine::Allocate;
using engine::Block;

namespace {

// Window lines in one piece of work, per subsample step.
constexpr int32_t kPieceLines = 64;
// The smallest piece, per subsample step, that a strip too short for two
// pieces of kPieceLines is cut into when there are lanes to share it.
constexpr int32_t kShortPieceLines = 16;
// Lines worked on each side of a piece, inside the caller's strip, so that the
// stages that look beyond a line see the same neighbours they would in the
// whole strip; only the caller's strip edges are edges.
constexpr int32_t kOverlapLines = 8;

void CopyBlock(int16_t* to, size_t toStride, const int16_t* from, size_t fromStride, size_t width, size_t rows) {
    for (size_t r = 0; r < rows; ++r) std::memcpy(to + r * toStride, from + r * fromStride, width * sizeof(int16_t));
}

} // namespace

// What a rendering of this engine decided in its set-up beyond what every raw
// rendering decides; a lane takes it over whole with the rest.
struct RawEngine::RenderSettings : engine::StripSettings {
    // Precision of the corrections: the factor the samples are raised by
    // before the offsets and the shift that raises them.
    int32_t factor = 1;
    uint32_t shift = 0;
    // Rows that sharpening at full size reads beyond each side of a strip.
    int32_t extra = 0;
    // The clip record of the strips (its first word asks for the extra rows).
    ClipRecord clip;
    // Samples in a row and rows of the strip buffers.
    int64_t bufferWidth = 0, bufferRows = 0;
    // The last entry of the linearisation table, the maximum of the
    // corrections; set once the set-up has passed.
    uint16_t lastUnpackEntry = 0;
    // The first word of the bad-column record: non-zero conceals them.
    int32_t badColumnsOn = 0;
    // The engine's own pieces: a caller's strip is worked through in pieces
    // of `pieceLines` rows (columns when the output turns by a quarter,
    // `piecesAreColumns`), each with `overlapLines` of context on both sides.
    // Zero works whole strips.
    int32_t pieceLines = 0, overlapLines = 0;
    bool piecesAreColumns = false;
};

// Everything one rendering keeps from its set-up to its last strip.
struct RawEngine::RenderJob : RenderSettings, engine::StripStages, engine::LaneJob<RenderJob> {
    // The corrections before the white balance, in their order.
    LutStage linearisationStage, offsetStage, gainMapStage;
    // The samples inside the image packed together for the offsets and the
    // gain map, and the strip as read with the mosaic filter's reach
    // (`filterReach` rows and columns on every side) around it.
    Block<int16_t> insideSamples, filterStrip;
    int32_t filterReach = 0;
    // Several strips are worked at once, ahead of their delivery, rather
    // than the pieces of one strip.
    bool stripsAhead = false;
};

// One strip on its way through the stages: the sensor rectangle read for it and
// how much of that lies outside the image.
struct RawEngine::StripWork {
    // The rectangle, margins included, and its size without them.
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t innerWidth = 0, innerHeight = 0;
    // The samples as read, with the mosaic filter's reach, and the rows of
    // them outside the image.
    int16_t* readSamples = nullptr;
    int32_t readWidth = 0, readHeight = 0;
    int32_t readOutsideAbove = 0, readOutsideBelow = 0;
    // The rectangle's samples, and its rows and columns outside the image.
    int16_t* strip = nullptr;
    int32_t outsideAbove = 0, outsideBelow = 0, outsideLeft = 0, outsideRight = 0;
    // The demosaiced planes and their size.
    int16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    int32_t planeWidth = 0, planeRows = 0;
    // The piece of the caller's strip: its first window row (or column) and
    // how many it covers.
    int32_t pieceStart = 0, pieceLength = 0;
    // Output lines worked only as context for the piece's neighbours, before
    // and after the lines it packs.
    int32_t cutBefore = 0, cutAfter = 0;
};

VqStatus RawEngine::CheckRenderRequest(RenderJob& job) {
    Precision(&job.factor, &job.shift);
    if (VqStatus status = CheckPrecision(job.factor)) return status;
    if (job.subsample < 1 || job.subsample > 32) return VQ_ERR_BAD_SUBSAMPLE;
    if (job.subsample > 1 && job.subsample % 2) return VQ_ERR_ODD_SUBSAMPLE;
    return VQ_OK;
}

VqStatus RawEngine::WorkingType(uint32_t* type) {
    *type = uint32_t(outputType_);
    // The packer takes the grey from the colour result.
    if (isColor_ && (*type == VQ_TYPE_GRAY8 || *type == VQ_TYPE_GRAY16)) *type = VQ_TYPE_RGB8;
    return GetOutputFormat(*type, nullptr, nullptr);
}

VqStatus RawEngine::ChooseOutputAndModes(uint32_t* workType, uint32_t* packType, int32_t* bytesPerSample,
                                         int32_t* channels, ProcessingModes* modes) {
    if (VqStatus status = WorkingType(workType)) return status;
    *packType = MapColorManagedType(uint32_t(outputType_));
    if (VqStatus status = GetOutputFormat(*packType, bytesPerSample, channels)) return status;
    return GetProcessingModes(*workType, isColor_, 2, cameraRgbMode_, modes);
}

uint32_t RawEngine::ToneMaximum() const { return uint32_t(std::clamp(toneCurveSize_ - 1, 0, 65535)); }

VqStatus RawEngine::BuildRenderBalanceTables(LutStage& stage, uint32_t maximum) {
    const int32_t linearise = (thumbTableOn_ == 0 && balanceIsLinear_ == 0) ? 1 : 0;
    return BuildBalanceTables(stage, whiteBalance_[0], whiteBalance_[1], whiteBalance_[2], maximum, linearise);
}

RawEngine::TransformSetUp RawEngine::TransformFor(const ProcessingModes& modes) const {
    TransformSetUp setUp;
    setUp.mode = modes.transformMode;
    setUp.workingMaximum = toneCurveSize_ - 1;
    setUp.subsampled = modes.transformFlag;
    setUp.tone = toneCurve_;
    return setUp;
}

RawEngine::StageChoice RawEngine::StageChoiceFor(const ProcessingModes& modes, int32_t subsample) const {
    StageChoice choice;
    choice.subsample = subsample;
    choice.demosaicMode = modes.demosaicMode;
    choice.demosaicThreshold = demosaicThreshold_;
    choice.transform = TransformFor(modes);
    return choice;
}

void RawEngine::SetSharpening(SharpenStage& sharpen, int32_t sharpenSwitch) const {
    *static_cast<int32_t*>(sharpen.Parameter(2)) = sharpenSwitch;
    std::memcpy(sharpen.Parameter(3), sharpenKernel_, sizeof sharpenKernel_);
    *static_cast<int32_t*>(sharpen.Parameter(4)) = sharpenOn_;
    for (int i = 0; i < 5; ++i) *static_cast<int32_t*>(sharpen.Parameter(5 + i)) = sharpen_[i];
}

VqStatus RawEngine::PrepareLinearStage(LutStage& stage, int32_t mode, uint16_t top) {
    stage.mode = mode;
    if (mode == 2) return VQ_OK;
    stage.size = kLinearTableSize;
    if (VqStatus status = FillLinearTable(top, linearGain_)) return status;
    stage.table = linearLut_.get();
    return VQ_OK;
}

VqStatus RawEngine::ChooseFormatsAndModes(RenderJob& job) {
    uint32_t workType = 0;
    return ChooseOutputAndModes(&workType, &job.packingType, &job.bytesPerSample, &job.channels, &job.modes);
}

VqStatus RawEngine::ChooseDemosaicer(RenderJob& job) {
    job.stageChoice = StageChoiceFor(job.modes, job.subsample);
    if (VqStatus status = MakeDemosaicer(job.demosaicer, job.stageChoice)) return status;
    // Sharpening at full size reads two more rows on each side of the strip.
    if (isColor_ && job.subsample <= 1 && sharpenOn_ != 0 && sharpenAllowed_ != 0) {
        job.extra = 2;
        job.sharpenSwitch = 0;
    }
    return VQ_OK;
}

VqStatus RawEngine::PlanStrips(RenderJob& job) {
    job.clip.extraRowMargin = int16_t(job.extra);
    const SdkRect& window = job.outputWindow;
    if (VqStatus status = ConfigureOutput(job.bufferRecord->bufferBytes, window.x, window.y, window.width,
                                          window.height, &job.plan, rotation_, padBytes_, job.packingType))
        return status;
    job.stageChoice.transform.leftSkip = job.stageChoice.transform.rightSkip = job.plan.colMargin;
    return VQ_OK;
}

VqStatus RawEngine::PrepareColourStages(engine::StripStages& stages, const engine::StripSettings& settings,
                                        uint32_t balanceMaximum, uint16_t linearTop) {
    if (VqStatus status = BuildRenderBalanceTables(stages.whiteBalanceStage, balanceMaximum)) return status;
    if (VqStatus status = PrepareColourTransform(stages.transform, settings.stageChoice.transform)) return status;
    SetSharpening(stages.sharpenStage, settings.sharpenSwitch);
    return PrepareLinearStage(stages.linearTableStage, settings.modes.linearMode, linearTop);
}

VqStatus RawEngine::MakeLaneStages(const engine::StripStages& job, const engine::StripSettings& settings,
                                   bool sharedTransform, engine::StripStages& lane) const {
    if (VqStatus status = MakeDemosaicer(lane.demosaicer, settings.stageChoice)) return status;
    SetSharpening(lane.sharpenStage, settings.sharpenSwitch);
    // The linear table is the engine's, filled by the job's set-up.
    lane.linearTableStage.mode = job.linearTableStage.mode;
    lane.linearTableStage.size = job.linearTableStage.size;
    lane.linearTableStage.table = job.linearTableStage.table;
    if (sharedTransform) return VQ_OK;
    return PrepareColourTransform(lane.transform, settings.stageChoice.transform);
}

void RawEngine::TakeRequest(engine::StripSettings& settings, const ImageBufferRecord* record) const {
    settings.bufferRecord = record;
    settings.out = static_cast<uint8_t*>(record->buffer);
    settings.outputWindow = outputWindow_;
    settings.subsample = subsample_;
}

bool RawEngine::DecodesBesideStrips(const engine::StripSettings& settings) const {
    return settings.plan.stripCount > 1 && settings.bufferRecord->bufferBytes <= StripsAhead::kMaxBufferBytes &&
           WorkerPool::Shared().LanesFor(size_t(settings.plan.stripCount)) > 1;
}

void RawEngine::StartProgress(const ProgressRecord* record, uint32_t steps, bool decodePending,
                              RenderProgress& progress, int32_t& goOn) {
    if (!record) return;
    progress.Init(record->userValue, record->callback, steps, 0, 100);
    // The caller hears of the rendering only once its sensor data has
    // decoded: a file that fails to decode gets no progress at all.
    if (!decodePending) goOn = progress.Start();
}

VqStatus RawEngine::SizeStripBuffers(RenderJob& job) {
    job.bufferWidth = int64_t(job.plan.stripWidth) + 2 * job.plan.colMargin;
    job.bufferRows = int64_t(job.plan.stripSize) + 2 * (int64_t(job.plan.rowMargin) + job.extra);
    if (job.bufferWidth > INT16_MAX || job.bufferRows > INT16_MAX) return VQ_ERR_STRIP_TOO_SMALL;
    // However large the caller's buffer, the stages work on pieces of a few
    // dozen rows that stay in the cache; each piece reads its own context rows
    // from the sensor, as a strip of the caller's would. Pieces are whole
    // factors of the subsample and of the colour-filter pattern.
    job.piecesAreColumns = rotation_ == 90.0f || rotation_ == 270.0f;
    const int32_t along = job.piecesAreColumns ? job.plan.stripWidth : job.plan.stripSize;
    const int32_t piece = kPieceLines * std::max(job.subsample, 1);
    // Subsampled raw output takes its lines from where each strip starts, so
    // there the caller's strips are worked whole.
    const bool wholeStrips = outputType_ == VQ_TYPE_RAW && job.subsample > 1;
    int32_t chosen = along >= 2 * piece ? piece : 0;
    if (!chosen) {
        // A short strip (a caller that takes a few dozen rows at a time) on
        // one lane would leave the other lanes idle: with lanes to share it,
        // it goes in smaller pieces, about one per lane.
        const int32_t smallest = kShortPieceLines * std::max(job.subsample, 1);
        const unsigned lanes = along >= 2 * smallest ? WorkerPool::Shared().LanesFor(size_t(along / smallest)) : 1;
        if (lanes > 1) {
            const int32_t share = (along + int32_t(lanes) - 1) / int32_t(lanes);
            const int32_t rounded = (share + smallest - 1) / smallest * smallest;
            chosen = along >= 2 * rounded ? rounded : smallest;
        }
    }
    job.pieceLines = chosen && !wholeStrips ? chosen : 0;
    job.overlapLines = kOverlapLines * std::max(job.subsample, 1);
    if (job.pieceLines) {
        if (job.piecesAreColumns)
            job.bufferWidth = int64_t(2 * (job.pieceLines + job.overlapLines)) + 2 * job.plan.colMargin;
        else
            job.bufferRows =
                int64_t(2 * (job.pieceLines + job.overlapLines)) + 2 * (int64_t(job.plan.rowMargin) + job.extra);
    }
    return GetStripBufferSizes(&job.bufferSizes, int16_t(job.bufferWidth), uint32_t(job.bufferRows),
                               int16_t(job.subsample), 2);
}

VqStatus RawEngine::DecodeSensorData() {
    return dataFormat_ == 2 ? DecodeCache(nullptr, 0, 0, 0) : DecodeCache(nullptr, 1, 1, 0);
}

VqStatus RawEngine::LoadSensorData(bool* deferred) {
    if (cacheSampleBytes_ != 1 && cacheSampleBytes_ != 2) return VQ_ERR_BAD_FILE;
    int32_t done = 0;
    if (VqStatus status = LoadCache(nullptr, 0, &done, uint32_t(cacheSampleBytes_))) return status;
    if (deferred) *deferred = !cacheDecoded_ && DecodeWritesSensor() && !SensorDecodesOnLanes();
    if (deferred && *deferred) return VQ_OK;
    if (VqStatus status = DecodeSensorData()) return status;
    PublishImageData();
    return VQ_OK;
}

VqStatus RawEngine::AllocateStripBuffers(RenderJob& job) {
    // The mosaic filter reads two rows beyond each sample: the strip is read
    // with that many more rows, so its result does not depend on where the
    // strips happen to split the picture.
    job.filterReach = (cfaTableSize_ != 0 && cfaTable1_ && cfaTable2_ && cfaTable3_) ? 2 : 0;
    const StripBufferSizes& sizes = job.bufferSizes;
    job.rawStrip = Allocate<int16_t>(sizes.unpackedBytes / 2);
    job.insideSamples = Allocate<int16_t>(sizes.unpackedBytes / 2);
    if (job.filterReach)
        job.filterStrip = Allocate<int16_t>(uint64_t(job.bufferWidth + 2 * job.filterReach) *
                                            uint64_t(job.bufferRows + 2 * job.filterReach));
    if (!job.rawStrip || !job.insideSamples || (job.filterReach && !job.filterStrip) ||
        !job.AllocatePlanes(sizes, job.packingType)) {
        job.FreeBuffers();
        job.insideSamples.reset();
        job.filterStrip.reset();
        return VQ_ERR_PROCESS_NO_MEMORY;
    }
    // The raw strip buffer holds the largest strip; every strip fits it.
    return VQ_OK;
}

VqStatus RawEngine::PrepareColour(RenderJob& job) {
    return PrepareColourStages(job, job, ToneMaximum(), ColourManagementActive() ? 4095 : 65535);
}

VqStatus RawEngine::LoadSensor(RenderJob& job) {
    return LoadSensorData(DecodesBesideStrips(job) ? &job.decodePending : nullptr);
}

const RawEngine::SetUpStep RawEngine::kSetUpSteps[kSetUpStepCount] = {
    &RawEngine::CheckRenderRequest, &RawEngine::ChooseFormatsAndModes, &RawEngine::ChooseDemosaicer,
    &RawEngine::PlanStrips,         &RawEngine::PrepareColour,         &RawEngine::SizeStripBuffers,
    &RawEngine::LoadSensor,         &RawEngine::AllocateStripBuffers,
};

VqStatus RawEngine::SetUpRender(RenderJob& job, const ProgressRecord* progressRecord) {
    for (SetUpStep step : kSetUpSteps)
        if (VqStatus status = (this->*step)(job)) return status;
    StartProgress(progressRecord, job.plan.stripCount == 1 ? 10u : uint32_t(job.plan.stripCount), job.decodePending,
                  job.progress, job.goOn);
    return VQ_OK;
}

VqStatus RawEngine::DecodeDeferred(SensorRows* rows, RenderProgress& progress, int32_t& goOn) {
    sensorRows_ = rows;
    VqStatus status = DecodeSensorData();
    sensorRows_ = nullptr;
    if (status == VQ_OK) status = CheckDecodedSensor();
    // However the decode ended, no strip waits on for rows.
    if (status != VQ_OK) {
        if (rows) rows->FailAndDrain(status);
        return status;
    }
    if (rows) rows->Finish();
    PublishImageData();
    goOn = progress.Start();
    return VQ_OK;
}

VqStatus RawEngine::DecodeBeforeStrips(RenderJob& job, SensorRows* rows) {
    job.decodePending = false;
    return DecodeDeferred(rows, job.progress, job.goOn);
}

VqStatus RawEngine::ReadStrip(RenderJob& job, int32_t index, StripWork& sw) {
    SdkRect rect;
    const SdkRect& window = job.outputWindow;
    if (job.pieceLines) {
        // The piece as a strip of its own: one line per strip index, the piece
        // the last of them, never turned round.
        StripPlan piecePlan = job.plan;
        if (job.piecesAreColumns) {
            piecePlan.stripWidth = 1;
            piecePlan.lastWidth = sw.pieceLength;
        } else {
            piecePlan.stripSize = 1;
            piecePlan.lastRows = sw.pieceLength;
        }
        piecePlan.stripCount = sw.pieceStart + 1;
        if (VqStatus status =
                SourceRectForRotation(sw.pieceStart, piecePlan, window.x, window.y, window.width, window.height, &rect,
                                      job.piecesAreColumns ? 90.0f : 0.0f, &job.clip))
            return status;
    } else if (VqStatus status = SourceRectForRotation(index, job.plan, window.x, window.y, window.width, window.height,
                                                       &rect, rotation_, &job.clip)) {
        return status;
    }
    sw.x = rect.x, sw.y = rect.y, sw.width = rect.width, sw.height = rect.height;
    sw.innerWidth = sw.width - 2 * job.plan.colMargin, sw.innerHeight = sw.height - 2 * job.plan.rowMargin;
    // With the mosaic filter the rectangle is read with a border of its reach
    // (into `wide`) and cut back after filtering.
    const int32_t f = job.filterReach;
    sw.readWidth = sw.width + 2 * f, sw.readHeight = sw.height + 2 * f;
    sw.readSamples = f ? job.filterStrip.get() : job.rawStrip.get();
    // While the sensor is still being decoded, the strip waits for its rows.
    SensorRows* const rows = job.RowsToWaitFor();
    if (rows) {
        const int64_t end = std::clamp<int64_t>(int64_t(sw.y) - f + sw.readHeight, 0, rawHeight_);
        if (VqStatus status = rows->Take(int32_t(end))) return status;
    }
    const VqStatus copied =
        CopyWindow(sw.x - f, sw.y - f, sw.readWidth, sw.readHeight, reinterpret_cast<uint8_t*>(sw.readSamples),
                   uint32_t(cacheSampleBytes_), 2, uint32_t(dataOffset_), &job.clip);
    if (rows) rows->Release();
    if (copied) return copied;
    sw.readOutsideAbove = std::clamp(job.clip.rowsAbove, 0, sw.readHeight);
    sw.readOutsideBelow = std::clamp(job.clip.rowsBelow, 0, sw.readHeight - sw.readOutsideAbove);
    const int32_t readLeft = std::clamp(f - sw.x, 0, sw.readWidth);
    const int32_t readRight = std::clamp(int32_t(int64_t(sw.x) + sw.width + f - rawWidth_), 0, sw.readWidth - readLeft);
    engine::MirrorOutside(sw.readSamples, sw.readWidth, sw.readHeight, sw.readOutsideAbove, sw.readOutsideBelow,
                          readLeft, readRight);
    return VQ_OK;
}

VqStatus RawEngine::LineariseStrip(RenderJob& job, StripWork& sw) {
    LutStage& unpack = job.linearisationStage;
    unpack.width = uint16_t(sw.readWidth);
    unpack.height = uint16_t(sw.readHeight);
    unpack.mode = job.modes.unpackMode;
    unpack.table = unpackTable_;
    unpack.size = unpackTableSize_ > 0 ? uint32_t(unpackTableSize_) : 0;
    return unpack.ApplyOne(sw.readSamples);
}

// Mosaic noise filter, then the samples are raised for the corrections.
VqStatus RawEngine::FilterMosaic(RenderJob& job, StripWork& sw) {
    CfaTableStage& cfa = job.cfaStage;
    cfa.width = uint16_t(sw.readWidth);
    cfa.height = uint16_t(sw.readHeight);
    cfa.size = cfaTableSize_;
    cfa.redTable = cfaTable1_;
    cfa.greenTable = cfaTable2_;
    cfa.blueTable = cfaTable3_;
    if (VqStatus status = cfa.Run(sw.readSamples)) return status;
    const int32_t f = job.filterReach;
    const int32_t w = sw.width, h = sw.height;
    sw.strip = job.rawStrip.get();
    if (f)
        CopyBlock(sw.strip, size_t(w), sw.readSamples + size_t(f) * size_t(sw.readWidth) + size_t(f),
                  size_t(sw.readWidth), size_t(w), size_t(h));
    sw.outsideAbove = std::max(sw.readOutsideAbove - f, 0);
    sw.outsideBelow = std::max(sw.readOutsideBelow - f, 0);
    sw.outsideLeft = std::clamp(-sw.x, 0, w);
    sw.outsideRight = std::clamp(int32_t(int64_t(sw.x) + w - rawWidth_), 0, w - sw.outsideLeft);
    job.linearisationStage.width = uint16_t(w);
    job.linearisationStage.height = uint16_t(h);
    return job.linearisationStage.ShiftLeft(sw.strip, job.shift);
}

// Offsets and gain map work on the samples inside the image only; when the
// strip reaches past the image's sides they run on a packed copy of them.
VqStatus RawEngine::CorrectOffsets(RenderJob& job, StripWork& sw) {
    const int32_t w = sw.width;
    const int32_t insideRows = sw.height - sw.outsideAbove - sw.outsideBelow;
    const int32_t insideCols = w - sw.outsideLeft - sw.outsideRight;
    const bool packed = sw.outsideLeft > 0 || sw.outsideRight > 0;
    int16_t* region = sw.strip + size_t(sw.outsideAbove) * w + sw.outsideLeft;
    int16_t* target = region;
    if (insideRows > 0 && insideCols > 0 && packed) {
        CopyBlock(job.insideSamples.get(), size_t(insideCols), region, size_t(w), size_t(insideCols),
                  size_t(insideRows));
        target = job.insideSamples.get();
    }
    const int32_t regionX = sw.x + sw.outsideLeft, regionY = sw.y + sw.outsideAbove;
    LutStage& offsets = job.offsetStage;
    offsets.width = uint16_t(std::max(insideCols, 0));
    offsets.height = uint16_t(std::max(insideRows, 0));
    offsets.mode = job.modes.offsetMode;
    offsets.size = offsetTableSize_ > 0 ? uint32_t(offsetTableSize_) : 0;
    if (offsets.mode != 2 && offsets.size != 0 && insideRows > 0 && int64_t(regionY) + insideRows > offsetTableSize_)
        return VQ_ERR_BAD_FILE; // the row offsets do not cover the image
    if (insideRows > 0 && insideCols > 0)
        return offsets.AddOffsets16(target, columnOffsets_, rowOffsets_, int32_t(job.lastUnpackEntry) * job.factor,
                                    regionX, regionY);
    return VQ_OK;
}

VqStatus RawEngine::ApplyGainMap(RenderJob& job, StripWork& sw) {
    const int32_t w = sw.width;
    const int32_t insideRows = sw.height - sw.outsideAbove - sw.outsideBelow;
    const int32_t insideCols = w - sw.outsideLeft - sw.outsideRight;
    const bool packed = sw.outsideLeft > 0 || sw.outsideRight > 0;
    int16_t* region = sw.strip + size_t(sw.outsideAbove) * w + sw.outsideLeft;
    // The offsets left a packed strip's samples in the work buffer.
    int16_t* target = insideRows > 0 && insideCols > 0 && packed ? job.insideSamples.get() : region;
    LutStage& gain = job.gainMapStage;
    gain.width = uint16_t(std::max(insideCols, 0));
    gain.height = uint16_t(std::max(insideRows, 0));
    gain.mode = job.modes.gainMapMode;
    if (insideRows > 0 && insideCols > 0) {
        if (VqStatus status = ApplyGainStage(gain, target, sw.x + sw.outsideLeft, sw.y + sw.outsideAbove,
                                             job.lastUnpackEntry, job.factor, job.shift))
            return status;
    }
    if (insideRows > 0 && insideCols > 0 && packed)
        CopyBlock(region, size_t(w), job.insideSamples.get(), size_t(insideCols), size_t(insideCols),
                  size_t(insideRows));
    // Outside samples follow their corrected mirror images.
    engine::MirrorOutside(sw.strip, w, sw.height, sw.outsideAbove, sw.outsideBelow, sw.outsideLeft, sw.outsideRight);
    return VQ_OK;
}

VqStatus RawEngine::ConcealStripColumns(RenderJob& job, StripWork& sw) {
    if (job.badColumnsOn != 0 && job.subsample == 1)
        return ConcealBadColumns(sw.strip, sw.x, sw.y, sw.width, sw.height, badColumns_);
    return VQ_OK;
}

// White balance on the mosaic. The tables have 4096 entries, so the clamp never
// lets a sample index past them.
VqStatus RawEngine::BalanceMosaic(RenderJob& job, StripWork& sw) {
    LutStage& balance = job.whiteBalanceStage;
    balance.width = uint16_t(sw.width);
    balance.height = uint16_t(sw.height);
    balance.mode = job.modes.balanceMode;
    balance.size = std::min<uint32_t>(uint32_t(job.lastUnpackEntry) + 1, kBalanceTableSize);
    return balance.CfaApply(sw.strip, BalanceTable(0), BalanceTable(1), BalanceTable(2));
}

VqStatus RawEngine::DemosaicStrip(RenderJob& job, StripWork& sw) {
    const int32_t w = sw.width, rowMargin = job.plan.rowMargin;
    int16_t* stripStart = sw.strip + size_t(rowMargin) * w;
    int16_t* above = rowMargin >= 3 ? sw.strip + size_t(rowMargin - 3) * w : stripStart;
    int16_t* below = sw.strip + size_t(rowMargin + sw.innerHeight) * w;
    job.demosaicer->Setup(above, stripStart, below, job.planes[0].get(), job.planes[1].get(), job.planes[2].get(),
                          int16_t(sw.innerHeight), int16_t(w), job.modes.demosaicPassThrough);
    int16_t *green = nullptr, *even = nullptr, *odd = nullptr;
    if (VqStatus status = job.demosaicer->Run(&green, &even, &odd)) return status;
    sw.red = even;
    sw.green = green;
    sw.blue = odd;
    return VQ_OK;
}

// Sharpening, the linear table and the colour transform on the demosaiced planes.
VqStatus RawEngine::FinishColour(RenderJob& job, StripWork& sw) {
    sw.planeWidth = sw.width / job.subsample, sw.planeRows = sw.innerHeight / job.subsample;
    *static_cast<uint16_t*>(job.sharpenStage.Parameter(0)) = uint16_t(sw.planeWidth);
    *static_cast<uint16_t*>(job.sharpenStage.Parameter(1)) = uint16_t(sw.planeRows);
    if (VqStatus status = job.sharpenStage.Apply(sw.red, sw.green, sw.blue)) return status;

    job.linearTableStage.width = uint16_t(sw.planeWidth);
    job.linearTableStage.height = uint16_t(sw.planeRows);
    if (VqStatus status = job.linearTableStage.Apply(sw.red, sw.green, sw.blue)) return status;

    return RunLaneTransform(job, uint16_t(sw.innerWidth / job.subsample), uint16_t(sw.planeRows), sw.red, sw.green,
                            sw.blue, job.fourthPlane.get());
}

VqStatus RawEngine::PackStrip(RenderJob& job, StripWork& sw) {
    // A piece's context lines are rows of the planes, or their columns when the
    // strip runs across the output.
    const int32_t rowCut = job.piecesAreColumns ? 0 : sw.cutBefore, rowTrim = job.piecesAreColumns ? 0 : sw.cutAfter;
    const int32_t colCut = job.piecesAreColumns ? sw.cutBefore : 0, colTrim = job.piecesAreColumns ? sw.cutAfter : 0;
    const int32_t outRows = sw.planeRows - 2 * job.extra - rowCut - rowTrim;
    const size_t skipRows = size_t(job.extra + rowCut) * size_t(sw.planeWidth);
    if (VqStatus status = job.output.Init(
            job.packingType, rotation_, job.plan.colMargin + colCut, job.plan.colMargin + colTrim, padBytes_,
            sw.innerWidth / job.subsample - colCut - colTrim, outRows, job.bytesPerSample, job.channels))
        return status;
    return job.output.Pack(
        reinterpret_cast<const uint16_t*>(sw.red + skipRows), reinterpret_cast<const uint16_t*>(sw.green + skipRows),
        reinterpret_cast<const uint16_t*>(sw.blue + skipRows),
        job.fourthPlane ? reinterpret_cast<const uint16_t*>(job.fourthPlane.get() + skipRows) : nullptr, job.out);
}

uint64_t RawEngine::StripBytes(const RenderJob& job, const StripWork& sw) const {
    return uint64_t(job.output.PadTotal()) + uint64_t((sw.innerHeight - 2 * job.extra) / job.subsample) *
                                                 uint64_t(sw.innerWidth / job.subsample) *
                                                 uint64_t(job.bytesPerSample) * uint64_t(job.channels);
}

VqStatus RawEngine::DeliverStrip(RenderJob& job, StripWork& sw) {
    return PassStripOn(job.bufferRecord, job.out, StripBytes(job, sw));
}

VqStatus RawEngine::RenderStrip(RenderJob& job, int32_t index) {
    StripWork whole;
    if (VqStatus status = WorkStrip(job, index, true, whole, nullptr)) return status;
    if (!job.goOn) return VQ_OK;
    return DeliverStrip(job, whole);
}

// The stages in their order. A single-strip rendering reports progress after
// each; a longer one after reading each strip only.
const RawEngine::StageStep RawEngine::kStages[kStageCount] = {
    &RawEngine::LineariseStrip, &RawEngine::FilterMosaic,        &RawEngine::CorrectOffsets,
    &RawEngine::ApplyGainMap,   &RawEngine::ConcealStripColumns, &RawEngine::BalanceMosaic,
    &RawEngine::DemosaicStrip,  &RawEngine::FinishColour,        &RawEngine::PackStrip,
};

RawEngine::PieceCut RawEngine::CutStrip(const RenderJob& job, int32_t index) const {
    // Turned by a half or three quarters, the strips come from the far end and
    // each strip's lines are packed in reverse, so the pieces fill the strip's
    // bytes from its end.
    const StripPlan& plan = job.plan;
    PieceCut cut;
    cut.reversed = rotation_ == 180.0f || rotation_ == 270.0f;
    const int32_t j = cut.reversed ? plan.stripCount - 1 - index : index;
    const bool last = j == plan.stripCount - 1;
    const int32_t along = job.piecesAreColumns ? plan.stripWidth : plan.stripSize;
    cut.first = j * along;
    cut.count =
        job.piecesAreColumns ? (last ? plan.lastWidth : plan.stripWidth) : (last ? plan.lastRows : plan.stripSize);
    const int32_t across = job.piecesAreColumns ? plan.stripSize : plan.stripWidth;
    cut.lineBytes =
        uint64_t(across / job.subsample) * uint64_t(job.bytesPerSample) * uint64_t(job.channels) + uint64_t(padBytes_);
    // As many pieces as whole pieces fit, their lines shared out evenly in
    // steps that keep the subsample and the colour-filter pattern: a strip
    // that is not a whole number of pieces gets no piece of nearly double
    // size, which on many lanes would be the one every other lane waits for.
    cut.pieces = std::max(cut.count / job.pieceLines, 1);
    cut.step = 2 * std::max(job.subsample, 1);
    return cut;
}

void RawEngine::PlacePiece(const RenderJob& job, const PieceCut& cut, int32_t p, StripWork& sw, int32_t* done,
                           int32_t* length) const {
    const int32_t shared = cut.lead > 0 ? cut.pieces - 1 : cut.pieces;
    const int32_t steps = (cut.count - cut.lead) / cut.step;
    const int32_t each = steps / shared, more = steps % shared;
    auto start = [&](int32_t q) {
        if (cut.lead > 0 && q-- == 0) return 0;
        return cut.lead + cut.step * (q * each + std::min(q, more));
    };
    *done = start(p);
    *length = p == cut.pieces - 1 ? cut.count - *done : start(p + 1) - *done;
    const int32_t from = std::max(*done - job.overlapLines, 0),
                  to = std::min(*done + *length + job.overlapLines, cut.count);
    sw.pieceStart = cut.first + from;
    sw.pieceLength = to - from;
    sw.cutBefore = (*done - from) / job.subsample;
    sw.cutAfter = (to - *done - *length) / job.subsample;
}

uint8_t* RawEngine::PieceOutput(const RenderJob& job, const PieceCut& cut, int32_t done, int32_t length,
                                uint8_t* base) const {
    const int32_t before = cut.reversed ? cut.count - done - length : done;
    return base + uint64_t(before / job.subsample) * cut.lineBytes;
}

VqStatus RawEngine::WorkPiece(RenderJob& lane, int32_t index, const PieceCut& cut, int32_t p, StripWork& sw, bool* read,
                              bool pack) {
    int32_t done = 0, length = 0;
    PlacePiece(lane, cut, p, sw, &done, &length);
    if (VqStatus status = ReadStrip(lane, index, sw)) return status;
    if (read) *read = true;
    return WorkPieceStages(lane, sw, pack ? PieceOutput(lane, cut, done, length, lane.out) : nullptr, nullptr);
}

VqStatus RawEngine::PackPiece(RenderJob& lane, const PieceCut& cut, int32_t p, StripWork& sw) {
    // The piece's planes are still in the lane's buffers, where WorkPiece
    // left them without packing.
    int32_t done = 0, length = 0;
    PlacePiece(lane, cut, p, sw, &done, &length);
    return PackAt(lane, sw, PieceOutput(lane, cut, done, length, lane.out));
}

VqStatus RawEngine::PackAt(RenderJob& job, StripWork& sw, uint8_t* at) {
    uint8_t* const base = job.out;
    job.out = at;
    const lumora::ScopeExit restore([&job, base]() noexcept { job.out = base; });
    return PackStrip(job, sw);
}

VqStatus RawEngine::WorkPieceStages(RenderJob& job, StripWork& sw, uint8_t* at,
                                    const std::function<bool(bool)>& after) {
    for (StageStep stage : kStages) {
        const bool packing = stage == &RawEngine::PackStrip;
        if (packing && !at) return VQ_OK;
        if (VqStatus status = packing ? PackAt(job, sw, at) : (this->*stage)(job, sw)) return status;
        if (after && !after(packing)) return VQ_OK;
    }
    return VQ_OK;
}

VqStatus RawEngine::ShapeStrip(RenderJob& job, const PieceCut& cut, StripWork& whole) {
    // The strip as the caller gets it: its own size and padding.
    whole.innerWidth = job.piecesAreColumns ? cut.count : job.plan.stripWidth;
    whole.innerHeight = (job.piecesAreColumns ? job.plan.stripSize : cut.count) + 2 * job.extra;
    return job.output.Init(job.packingType, rotation_, job.plan.colMargin, job.plan.colMargin, padBytes_,
                           whole.innerWidth / job.subsample, (whole.innerHeight - 2 * job.extra) / job.subsample,
                           job.bytesPerSample, job.channels);
}

VqStatus RawEngine::WorkStrip(RenderJob& job, int32_t index, bool report, StripWork& whole, bool* read) {
    // Unreported, the strip is worked silently on a lane of its own and its
    // progress comes when it is delivered.
    auto step = [&job, report] { return !report || (job.goOn = job.progress.Step(0)) != 0; };
    if (!job.pieceLines) {
        if (VqStatus status = ReadStrip(job, index, whole)) return status;
        if (read) *read = true;
        if (!step()) return VQ_OK;
        for (StageStep stage : kStages) {
            if (VqStatus status = (this->*stage)(job, whole)) return status;
            if (job.singleStrip && !step()) return VQ_OK;
        }
        return VQ_OK;
    }

    // The caller's strip in pieces.
    const PieceCut cut = CutStrip(job, index);
    const unsigned lanes = report && !job.stripsAhead ? unsigned(job.lanes.size()) + 1 : 1;
    if (job.singleStrip && lanes > 1 && cut.pieces > 1) {
        if (VqStatus status = WorkSingleStripOnLanes(job, index, cut, lanes, read)) return status;
        if (!job.goOn) return VQ_OK;
    } else {
        size_t next = 0;
        {
            StripWork sw;
            int32_t done = 0, length = 0;
            PlacePiece(job, cut, 0, sw, &done, &length);
            if (VqStatus status = ReadStrip(job, index, sw)) return status;
            if (read) *read = true;
            if (!step()) return VQ_OK;
            if (job.singleStrip) {
                // A single-strip rendering reports each stage as the first
                // piece passes it, so that piece is worked here first, and a
                // cancel before packing leaves the caller's buffer untouched;
                // the packing is reported once every piece is packed.
                bool stopped = false;
                auto reported = [&](bool packing) {
                    if (packing || step()) return true;
                    stopped = true;
                    return false;
                };
                if (VqStatus status = WorkPieceStages(job, sw, PieceOutput(job, cut, done, length, job.out), reported))
                    return status;
                if (stopped) return VQ_OK;
                next = 1;
            }
        }
        // The other pieces on every lane. Each packs lines of its own, and
        // the first failure in the strip's order is the answer, as one thread
        // working the pieces in order would give.
        if (const size_t rest = size_t(cut.pieces) - next) {
            std::vector<VqStatus> results(rest, VQ_OK);
            WorkerPool::Shared().ForEach(rest, lanes, [&](size_t i, unsigned lane) {
                StripWork sw;
                results[i] =
                    WorkPiece(lane == 0 ? job : *job.lanes[lane - 1], index, cut, int32_t(next + i), sw, nullptr, true);
            });
            for (VqStatus status : results)
                if (status) return status;
        }
    }
    if (job.singleStrip && !step()) return VQ_OK;
    return ShapeStrip(job, cut, whole);
}

VqStatus RawEngine::WorkSingleStripOnLanes(RenderJob& job, int32_t index, const PieceCut& whole, unsigned lanes,
                                           bool* read) {
    // The first piece goes through its stages on the calling thread, with a
    // progress step after each, while the other lanes already work the
    // pieces after it. Those hold their planes until the first piece is
    // packed: a cancel or a failure before then leaves the caller's buffer
    // as one thread working the pieces in order would, untouched. The first
    // piece is a short one, so that they wait little for it.
    // The others share the rest of the strip in pieces of the usual size or,
    // for a strip of a few of them, in one piece a lane (no shorter than the
    // first), so that every lane gets one.
    PieceCut cut = whole;
    const int32_t lead = kShortPieceLines * std::max(job.subsample, 1);
    const int32_t rest = cut.count - lead;
    if (rest >= lead) {
        cut.lead = lead;
        cut.pieces = 1 + std::max({rest / job.pieceLines, std::min(int32_t(lanes), rest / lead), 1});
    }
    std::mutex lock;
    std::condition_variable decided;
    int gate = 0; // 1: pack, -1: leave the buffer alone; under the lock
    auto decide = [&](int answer) {
        std::lock_guard<std::mutex> hold(lock);
        if (gate == 0) gate = answer;
        decided.notify_all();
    };
    VqStatus firstStatus = VQ_OK;
    auto firstPiece = [&] {
        StripWork sw;
        int32_t done = 0, length = 0;
        PlacePiece(job, cut, 0, sw, &done, &length);
        if ((firstStatus = ReadStrip(job, index, sw))) return;
        if (read) *read = true;
        if (!(job.goOn = job.progress.Step(0))) return;
        firstStatus = WorkPieceStages(job, sw, PieceOutput(job, cut, done, length, job.out), [&](bool packing) {
            if (packing) decide(1);
            return packing || (job.goOn = job.progress.Step(0)) != 0;
        });
    };
    auto first = [&] {
        // However the first piece ends, the lanes waiting on it are answered.
        const lumora::ScopeExit answer([&decide]() noexcept { decide(-1); });
        firstPiece();
    };
    std::vector<VqStatus> results(size_t(cut.pieces) - 1, VQ_OK);
    WorkerPool::Shared().ForEach(
        results.size(), lanes,
        [&](size_t i, unsigned laneIndex) {
            RenderJob& lane = laneIndex == 0 ? job : *job.lanes[laneIndex - 1];
            const int32_t p = int32_t(i) + 1;
            StripWork sw;
            if ((results[i] = WorkPiece(lane, index, cut, p, sw, nullptr, false))) return;
            {
                std::unique_lock<std::mutex> hold(lock);
                decided.wait(hold, [&] { return gate != 0; });
                if (gate < 0) return;
            }
            results[i] = PackPiece(lane, cut, p, sw);
        },
        first);
    if (firstStatus) return firstStatus;
    if (!job.goOn) return VQ_OK;
    for (VqStatus status : results)
        if (status) return status;
    return VQ_OK;
}

void RawEngine::SetUpLanes(RenderJob& job) {
    WorkerPool& pool = WorkerPool::Shared();
    const bool ahead =
        !job.singleStrip && job.plan.stripCount > 1 && job.bufferRecord->bufferBytes <= StripsAhead::kMaxBufferBytes;
    unsigned wanted = 1;
    // Worked ahead, a strip in pieces is that many pieces of work.
    if (ahead)
        wanted = pool.LanesFor(size_t(job.plan.stripCount) * size_t(job.pieceLines ? CutStrip(job, 0).pieces : 1));
    else if (job.pieceLines) {
        // A single strip (the core's strips, a preview's rows) is cut into as
        // many pieces as there are lanes, down to the shortest piece.
        const int32_t along = job.piecesAreColumns ? job.plan.stripWidth : job.plan.stripSize;
        const int32_t smallest = job.singleStrip ? kShortPieceLines * std::max(job.subsample, 1) : job.pieceLines;
        wanted = pool.LanesFor(size_t(along / smallest));
    }
    if (wanted <= 1) return;
    job.stripsAhead = ahead;
    engine::AddLanes(job, wanted, [this, &job](RenderJob& lane) { return SetUpLane(job, lane); });
}

bool RawEngine::RenderStripsAhead(RenderJob& job, VqStatus* result) {
    // A strip in pieces is worked piece by piece, each on whichever lane
    // takes it; its first piece also gives the strip's size and padding.
    auto work = [this, &job](unsigned laneIndex, int32_t index, int32_t part, uint8_t* out) {
        return StripsAhead::OnLane(job, laneIndex, out, [&](RenderJob& lane) {
            StripWork whole;
            StripsAhead::Worked worked;
            if (!job.pieceLines) {
                worked.status = WorkStrip(lane, index, false, whole, &worked.read);
            } else {
                const PieceCut cut = CutStrip(lane, index);
                StripWork sw;
                worked.status = WorkPiece(lane, index, cut, part, sw, part == 0 ? &worked.read : nullptr, true);
                if (part == 0 && worked.status == VQ_OK) worked.status = ShapeStrip(lane, cut, whole);
            }
            worked.size = worked.status == VQ_OK ? StripBytes(lane, whole) : 0;
            return worked;
        });
    };
    StripsAhead::Parts parts;
    if (job.pieceLines) parts = [this, &job](int32_t index) { return CutStrip(job, index).pieces; };
    auto passOn = [&job](uint64_t bytes) { return PassStripOn(job.bufferRecord, job.out, bytes); };
    SensorRows rows;
    StripsAhead::Before before;
    if (job.decodePending) {
        job.decodedRows = &rows;
        before = [this, &job, &rows] { return DecodeBeforeStrips(job, &rows); };
    }
    const bool worked =
        StripsAhead::Run(job.plan.stripCount, unsigned(job.lanes.size()) + 1, job.bufferRecord->bufferBytes,
                         uint32_t(padBytes_), job.progress, job.goOn, job.out, work, passOn, result, before, parts);
    job.decodedRows = nullptr;
    return worked;
}

VqStatus RawEngine::SetUpLane(const RenderJob& job, RenderJob& lane) {
    static_cast<RenderSettings&>(lane) = job;
    if (VqStatus status = MakeLaneStages(job, job, job.sharedTransform, lane)) return status;
    return AllocateStripBuffers(lane);
}

VqStatus RawEngine::RenderImage(const ImageBufferRecord* record, const ProgressRecord* progressRecord) {
    if (!record || !record->buffer) return VQ_ERR_NULL_OUTPUT;

    RenderJob job;
    TakeRequest(job, record);
    VqStatus status = SetUpRender(job, progressRecord);

    job.lastUnpackEntry = LastUnpackEntry();
    job.singleStrip = job.plan.stripCount == 1;
    // Only the record's first word is common to every image; the engine that
    // conceals reads the rest.
    if (badColumns_) std::memcpy(&job.badColumnsOn, badColumns_, sizeof job.badColumnsOn);
    if (status == VQ_OK) SetUpLanes(job);

    const bool workedAhead = status == VQ_OK && job.goOn && job.stripsAhead && RenderStripsAhead(job, &status);
    if (!workedAhead && status == VQ_OK && job.decodePending) status = DecodeBeforeStrips(job, nullptr);
    if (!workedAhead)
        for (int32_t i = 0; status == VQ_OK && job.goOn && i < job.plan.stripCount; ++i) status = RenderStrip(job, i);

    job.transform.Release();
    if (status == VQ_OK && !job.goOn) status = VQ_ERR_CANCELLED;
    return status;
}

} // namespace lumora
