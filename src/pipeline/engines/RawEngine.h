#pragma once
// Processing engine of the raw files of families 1 and 3: decodes the cached
// sensor data (plain 16-bit or lossless JPEG) and runs each strip through
// linearisation, the mosaic noise filter, offsets, gain map, white balance,
// demosaicing, sharpening, the linear table, the colour transform and output
// packing. Also renders the stored thumbnail through the same colour path and
// measures the white balance of an area. RawEngine.cpp holds the formats, modes,
// tables and the cache decode; RawEngineRender.cpp the rendering step by step;
// RawEngineThumbnail.cpp and RawEngineSample.cpp the thumbnail and the sampling.
#include <cstdint>
#include <functional>
#include <memory>

#include "EngineBlock.h"
#include "ProcessingModes.h"
#include "SdkRenderer.h"

class ColorTransformStage;

namespace lumora {

namespace engine {
struct StripSettings;
struct StripStages;
} // namespace engine

class LutStage;
class RenderProgress;
class SensorRows;
class SharpenStage;

class RawEngine : public SdkRenderer {
public:
    static constexpr uint32_t kBalanceTableSize = 4096;
    static constexpr uint32_t kLinearTableSize = 4096;

    RawEngine() = default;
    ~RawEngine() override = default;

    VqStatus PrepareStages() override;
    VqStatus GetOutputFormat(uint32_t type, int32_t* bytesPerSample, int32_t* channels) override;
    VqStatus RenderImage(const ImageBufferRecord* buffer, const ProgressRecord* progress) override;
    VqStatus RenderThumbnail(void* buffer) override;
    VqStatus ParameterChanged(uint32_t id) override;
    // Classes a balance triple: 1 when the blue-red spread is below the threshold,
    // else 0 or 2 by the green-magenta spread scaled by the factor.
    VqStatus IsGreyPatch(const uint16_t* triple, int32_t* outClass, int16_t threshold, float factor) override;
    VqStatus SampleWhiteBalance(const SdkRect* area, uint16_t* outRgb, int32_t fromThumbnail,
                                const SensorGeometry* geometry) override;
    VqStatus DecodeCache(void* scratch, int32_t swapBytes, int32_t shiftTo12Bits, int32_t expand8To16) override;
    bool DecodeWritesSensor() const override { return dataCompressed_ != 0; }
    bool DecodeGrowsCache() const override { return dataCompressed_ != 0; }

    virtual VqStatus GetProcessingModes(uint32_t type, int32_t isColour, int32_t constant, int32_t cameraRgbMode,
                                        ProcessingModes* modes);
    // Gains that bring the triple to its largest value; with linearise the triple
    // first goes through the linearisation table.
    virtual VqStatus BalanceGains(uint16_t red, uint16_t green, uint16_t blue, float* gains, int32_t linearise);
    // Conceals the image's bad columns in a strip; `record` is what RP_BAD_COLUMNS
    // points to, whose first word switches concealment on. Nothing to do here.
    virtual VqStatus ConcealBadColumns(int16_t* strip, int32_t x, int32_t y, int32_t width, int32_t height,
                                       const void* record);
    // The first corrections of the rendering (linearisation, precision, offsets,
    // gain map) on a sensor rectangle of 16-bit samples.
    virtual VqStatus PrepareSample(const SdkRect& rect, int16_t* samples, int32_t factor);

    // Fills the three white-balance tables for the triple, or keeps them when
    // they were built for the same triple, maximum and linearisation.
    VqStatus BuildBalanceTables(LutStage& stage, uint16_t red, uint16_t green, uint16_t blue, uint32_t maximum,
                                int32_t linearise);

    // The kept tables, for callers that inspect them.
    const uint16_t* BalanceTable(int i) const {
        return i >= 0 && i < 3 ? static_cast<const uint16_t*>(ownedBuffers_[i]) : nullptr;
    }
    const uint16_t* LinearTable() const { return linearLut_.get(); }
    uint32_t BalanceBuildCount() const { return balanceBuilds_; }

protected:
    // Set on the calling thread while DecodeCache runs for a rendering whose
    // strips read the rows as they come.
    SensorRows* sensorRows_ = nullptr;

    // Precision of the corrections: the factor samples are raised by before the
    // offsets and the shift that raises them.
    void Precision(int32_t* factor, uint32_t* shift) const;
    VqStatus CheckPrecision(int32_t factor) const;
    // Brings raised samples back to sensor precision: the gain map when the file
    // has one, else a plain division by the factor.
    VqStatus ApplyGainStage(LutStage& stage, int16_t* plane, int32_t firstColumn, int32_t firstRow, int32_t maximum,
                            int32_t factor, uint32_t shift);
    VqStatus FillLinearTable(uint16_t top, float gain);
    // Grows an owned cache, keeping the loaded bytes; the caller writes or
    // clears everything past them.
    VqStatus EnsureCacheBytes(uint64_t required);
    uint16_t LastUnpackEntry() const;
    void PublishImageData();

    // Steps the renderings of this engine and of its version-3 successor take
    // alike, each of which the thumbnail shares too.
    //
    // The type the stages work in: a colour file's grey output is worked in
    // colour and made grey by the packer. Answers the output type's status.
    VqStatus WorkingType(uint32_t* type);
    // The working type, the type the output is packed in with its sample size
    // and channels, and the stage modes of the working type.
    VqStatus ChooseOutputAndModes(uint32_t* workType, uint32_t* packType, int32_t* bytesPerSample, int32_t* channels,
                                  ProcessingModes* modes);
    // The colour transform of a rendering in `modes` with the file's tone
    // curve; it skips no columns until the strips are planned.
    TransformSetUp TransformFor(const ProcessingModes& modes) const;
    // What the demosaicer and the colour transform of a rendering in `modes`
    // are made from.
    StageChoice StageChoiceFor(const ProcessingModes& modes, int32_t subsample) const;
    // The largest tone-curve entry, for the balance tables.
    uint32_t ToneMaximum() const;
    // The white-balance tables up to `maximum`, linearised unless the
    // thumbnail's own table is on or the balance was measured linear.
    VqStatus BuildRenderBalanceTables(LutStage& stage, uint32_t maximum);
    // The sharpening kernel and levels of the file.
    void SetSharpening(SharpenStage& sharpen, int32_t sharpenSwitch) const;
    // The linear table stage in its mode; unless the mode passes the samples
    // through, the table is filled up to `top`.
    VqStatus PrepareLinearStage(LutStage& stage, int32_t mode, uint16_t top);
    // The colour stages of a rendering's job: the white-balance tables up to
    // `balanceMaximum`, the colour transform, the sharpening and the linear
    // table filled up to `linearTop`.
    VqStatus PrepareColourStages(engine::StripStages& stages, const engine::StripSettings& settings,
                                 uint32_t balanceMaximum, uint16_t linearTop);
    // A lane's own stages, made as its job's were: the demosaicer, the
    // sharpening, the linear table stage over the job's table and, unless
    // the job lends its transform to every lane, the colour transform.
    VqStatus MakeLaneStages(const engine::StripStages& job, const engine::StripSettings& settings, bool sharedTransform,
                            engine::StripStages& lane) const;
    // The caller's request of a rendering: its buffer record, where its first
    // strip goes, and the output window and subsample factor of the moment.
    void TakeRequest(engine::StripSettings& settings, const ImageBufferRecord* record) const;
    // Whether the sensor data is decoded while the lanes already work the
    // strips: worth it only where strips are worked ahead on several lanes;
    // elsewhere it runs in the set-up, before anything else.
    bool DecodesBesideStrips(const engine::StripSettings& settings) const;
    // The rendering's progress in `steps` steps, with the callback of the
    // caller's record (none: no progress); it starts at once unless the
    // sensor data still has to decode.
    static void StartProgress(const ProgressRecord* record, uint32_t steps, bool decodePending,
                              RenderProgress& progress, int32_t& goOn);
    // Loads the whole file into the cache and decodes its sensor data. With
    // `deferred`, sensor data that a decode would write over is only loaded
    // and *deferred tells so: the caller decodes it later, beside its strips.
    // A decode that goes on the lanes is never deferred.
    VqStatus LoadSensorData(bool* deferred = nullptr);
    // Decodes the loaded sensor data as this engine's files store it: plain
    // data in the file's byte order and brought to 12 bits unless the data
    // format says it is already.
    virtual VqStatus DecodeSensorData();
    // Decodes sensor data whose decode was deferred, publishing its rows to
    // the strips waiting on `rows` (none: nothing waits), then checks the
    // decoded cache; the progress starts only once both succeeded.
    VqStatus DecodeDeferred(SensorRows* rows, RenderProgress& progress, int32_t& goOn);
    // Whether the loaded sensor data would decode on the worker pool's lanes:
    // the strips then wait for the whole decode rather than work beside it,
    // as they would keep the lanes from it.
    bool SensorDecodesOnLanes() const;
    // Below this many lanes the decode runs beside the strips on one of them.
    // A 12-Mpixel render to RGB16 on 2 lanes took 110-112 ms so and 117-119
    // ms decoded first; on 4 lanes 70-71 ms so and 63-65 ms decoded first
    // (medians of alternated runs, quiet machine). The lane decode without
    // buffers of differences keeps that: in-process on 4 lanes 69 ms beside
    // and 61 ms decoded first, on 8 lanes 57 and 34 ms (best of 7 rotated
    // runs, load 3-5); a one-shot vqclient render of zyrwrite's sample on 4
    // lanes 0.13 s beside, 70 MB, 9k page faults, against 0.12 s, 54 MB, 5.6k
    // decoded first; on 8 lanes 0.12 s, 97 MB, 18k against 0.11 s, 67 MB, 10k.
    static constexpr unsigned kMinDecodeLanes = 4;
    // What an engine's strips need of the decoded cache beyond the decode.
    virtual VqStatus CheckDecodedSensor() const { return VQ_OK; }
    // A rectangle of the sensor as 16-bit samples, after the whole file is
    // loaded and decoded; a rectangle outside the sensor is refused.
    VqStatus ReadSensorArea(const SdkRect& area, engine::Block<int16_t>& samples);
    // The stored RGB thumbnail as three planes of its samples raised by
    // `shift`, once its size is checked against its bytes and the sensor;
    // `count` is the number of pixels the bytes hold.
    VqStatus ThumbnailPlanes(uint32_t shift, int32_t* width, int32_t* height, uint64_t* count,
                             engine::Block<int16_t> (&planes)[3]) const;

private:
    // A rendering reads as its steps: the set-up (kSetUpSteps), then every
    // strip through the stages in their order (kStages).
    struct RenderSettings;
    struct RenderJob;
    struct StripWork;
    VqStatus SetUpRender(RenderJob& job, const ProgressRecord* progress);
    // The steps of the set-up, in their order; the first that fails ends it.
    using SetUpStep = VqStatus (RawEngine::*)(RenderJob&);
    static constexpr int kSetUpStepCount = 8;
    static const SetUpStep kSetUpSteps[kSetUpStepCount];
    VqStatus CheckRenderRequest(RenderJob& job);
    VqStatus ChooseFormatsAndModes(RenderJob& job);
    VqStatus ChooseDemosaicer(RenderJob& job);
    VqStatus PlanStrips(RenderJob& job);
    VqStatus PrepareColour(RenderJob& job);
    VqStatus SizeStripBuffers(RenderJob& job);
    VqStatus LoadSensor(RenderJob& job);
    VqStatus AllocateStripBuffers(RenderJob& job);
    // Lanes for the pieces of a strip, one per thread that works on them.
    void SetUpLanes(RenderJob& job);
    VqStatus SetUpLane(const RenderJob& job, RenderJob& lane);

    VqStatus RenderStrip(RenderJob& job, int32_t index);
    // The stages a strip or piece goes through, in their order.
    using StageStep = VqStatus (RawEngine::*)(RenderJob&, StripWork&);
    static constexpr int kStageCount = 9;
    static const StageStep kStages[kStageCount];
    // How a caller's strip is cut into the engine's pieces: its first window
    // line (or column), how many it has, the pieces, the step their starts
    // keep, and the bytes of one line of output. With a `lead`, the first
    // piece has that many lines and the others share the rest.
    struct PieceCut {
        int32_t first = 0, count = 0, pieces = 1, step = 2, lead = 0;
        bool reversed = false;
        uint64_t lineBytes = 0;
    };
    PieceCut CutStrip(const RenderJob& job, int32_t index) const;
    // Piece `p`: the lines it packs (*done from the strip's start, *length of
    // them) and, in `sw`, the lines it reads with their context.
    void PlacePiece(const RenderJob& job, const PieceCut& cut, int32_t p, StripWork& sw, int32_t* done,
                    int32_t* length) const;
    // Where a piece's lines go in the strip's bytes at `base`.
    uint8_t* PieceOutput(const RenderJob& job, const PieceCut& cut, int32_t done, int32_t length, uint8_t* base) const;
    // Piece `p` of strip `index` through every stage on `lane`, packed where
    // it belongs in lane.out (or, without `pack`, left in the lane's planes
    // for PackPiece); `read` is set once its sensor read succeeded.
    VqStatus WorkPiece(RenderJob& lane, int32_t index, const PieceCut& cut, int32_t p, StripWork& sw, bool* read,
                       bool pack);
    VqStatus PackPiece(RenderJob& lane, const PieceCut& cut, int32_t p, StripWork& sw);
    // A piece's planes packed at `at` rather than at job.out, which stays
    // where it was however the packing ends.
    VqStatus PackAt(RenderJob& job, StripWork& sw, uint8_t* at);
    // A piece through the stages in their order, packed at `at` (null: left
    // in the planes). after(packing) follows each stage that passed; false
    // ends the piece there (VQ_OK).
    VqStatus WorkPieceStages(RenderJob& job, StripWork& sw, uint8_t* at, const std::function<bool(bool)>& after);
    // The whole strip's size and padding, as the caller gets it.
    VqStatus ShapeStrip(RenderJob& job, const PieceCut& cut, StripWork& whole);
    // A single-strip rendering's pieces on `lanes` lanes, with the progress
    // and cancel of one thread working them in order.
    VqStatus WorkSingleStripOnLanes(RenderJob& job, int32_t index, const PieceCut& cut, unsigned lanes, bool* read);
    // A strip through every stage into job.out; reported, with the progress
    // of a strip worked in place (job.goOn false once cancelled); `read` is
    // set once its first sensor read succeeded. `whole` describes what is
    // delivered.
    VqStatus WorkStrip(RenderJob& job, int32_t index, bool report, StripWork& whole, bool* read);
    // Strips worked ahead on every lane and delivered in order; false when
    // their buffers could not be had and nothing was done.
    bool RenderStripsAhead(RenderJob& job, VqStatus* result);
    uint64_t StripBytes(const RenderJob& job, const StripWork& strip) const;
    VqStatus ReadStrip(RenderJob& job, int32_t index, StripWork& strip);
    VqStatus LineariseStrip(RenderJob& job, StripWork& strip);
    VqStatus FilterMosaic(RenderJob& job, StripWork& strip);
    VqStatus CorrectOffsets(RenderJob& job, StripWork& strip);
    VqStatus ApplyGainMap(RenderJob& job, StripWork& strip);
    VqStatus ConcealStripColumns(RenderJob& job, StripWork& strip);
    VqStatus BalanceMosaic(RenderJob& job, StripWork& strip);
    VqStatus DemosaicStrip(RenderJob& job, StripWork& strip);
    VqStatus FinishColour(RenderJob& job, StripWork& strip);
    VqStatus PackStrip(RenderJob& job, StripWork& strip);
    VqStatus DeliverStrip(RenderJob& job, StripWork& strip);

    // The decode left to run while the strips are worked, with the progress
    // start that waits for it; `rows` tells the strips which rows are done.
    VqStatus DecodeBeforeStrips(RenderJob& job, SensorRows* rows);

    uint32_t balanceMaximum_ = 0;
    int32_t balanceLinearised_ = -1;
    uint32_t balanceBuilds_ = 0;
};

} // namespace lumora
