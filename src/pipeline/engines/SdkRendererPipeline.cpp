// The base renderer's own pipeline, used by the files of the oldest models:
// 8-bit companded rows unpacked, shading-corrected, demosaiced, scaled through a
// linear table, colour-transformed and packed, strip by strip.
#include "SdkRenderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "AdaptiveDemosaicer.h"
#include "BayerMeans.h"
#include "CalibrationShading.h"
#include "ColorTransformStage.h"
#include "EngineBlock.h"
#include "HalfSizeDemosaicer.h"
#include "LutStage.h"
#include "MonoSubsampler.h"
#include "OutputStage.h"
#include "PolynomialShading.h"
#include "RawUnpackStage.h"
#include "RenderProgress.h"
#include "RendererImage.h"
#include "ThresholdDemosaicer.h"
#include "VqOutputTypes.h"

namespace lumora {

using engine::Allocate;
using engine::Block;
using engine::IsFourChannel;

namespace {

// A single-strip render reports progress inside the strip: one step after the window copy, then
// one each after unpacking, shading, demosaicing, colour transform and packing, which makes 6.
// Keep this in line with the step calls in RenderImage's loop.
constexpr int32_t kSingleStripSteps = 6;
// The base renderer's colour transform works on 15-bit samples.
constexpr int32_t kBaseWorkingMaximum = 0x7FFF;

// The reference-to-array parameters make the compiler insist on exactly five values per block. The
// first block lands at indices 0 to 4, the second at 5 to 9.
std::array<int32_t, 10> PolynomialBlocks(const int32_t (&first)[5], const int32_t (&second)[5]) {
    std::array<int32_t, 10> c{};
    std::copy(first, first + 5, c.begin());
    std::copy(second, second + 5, c.begin() + 5);
    return c;
}

} // namespace

// Passes the current table, offset and raw size to whichever unpack stages exist. An absent stage
// is no error, because PrepareStages configures it from the same members when it creates it. If
// the first stage fails, the second is not touched.
VqStatus SdkRenderer::ConfigureUnpackStages() {
    VqStatus status = VQ_OK;
    if (unpackStage_)
        status = unpackStage_->Configure(unpackOffset_, unpackTable_, uint16_t(rawWidth_), uint16_t(rawHeight_));
    if (!status && sampleStage_)
        status = sampleStage_->Configure(unpackOffset_, unpackTable_, uint16_t(rawWidth_), uint16_t(rawHeight_));
    return status;
}

// The two blocks always go to the stage together, so a change to either one resends both. The
// stage must exist: ParameterChanged tests for it and CreateShadingStage has just made it.
VqStatus SdkRenderer::SetShadingPolynomial() {
    return shadingStage_->SetPolynomial(PolynomialBlocks(shadingPoly1_, shadingPoly2_), uint16_t(rawWidth_), maxValue_);
}

VqStatus SdkRenderer::SetShadingCalibration() {
    // Both texts are fixed-size arrays that are passed on as C strings, so the last byte is forced
    // to zero before they are read. A text that fills its whole array loses its last character.
    modelName_.text[sizeof modelName_.text - 1] = '\0';
    processingDirectory_[sizeof processingDirectory_ - 1] = '\0';
    const VqStatus status =
        shadingStage_->SetCalibrationSource(processingDirectory_, modelName_.text, uint16_t(rawWidth_), maxValue_);
    if (status == VQ_OK) {
        // The stage's file name is recorded for information: if it cannot be fetched, the
        // calibration still counts as set and the old length stays.
        int32_t length = 0;
        if (shadingStage_->GetFileName(&length, calibrationFile_.text, sizeof calibrationFile_.text) == VQ_OK)
            calibrationFile_.length = length;
    }
    return status;
}

// The sensor group decides the kind of correction: groups 0 and 1 use the polynomial blocks, group
// 2 a calibration source found through the processing directory and model name. Another group
// number is refused before a stage is made.
VqStatus SdkRenderer::CreateShadingStage() {
    switch (sensorGroup_) {
    case 0:
    case 1:
        shadingStage_.reset(new (std::nothrow) PolynomialShading);
        if (!shadingStage_) return VQ_ERR_PROCESS_NO_MEMORY;
        return SetShadingPolynomial();
    case 2:
        shadingStage_.reset(new (std::nothrow) CalibrationShading);
        if (!shadingStage_) return VQ_ERR_PROCESS_NO_MEMORY;
        return SetShadingCalibration();
    default: return VQ_ERR_BAD_STAGE_MODE;
    }
}

// Creates what is missing and leaves existing stages alone, so a repeated call is cheap and does
// not undo their settings. It has to succeed before rendering or sampling, which refuse to run
// without their stages.
VqStatus SdkRenderer::PrepareStages() {
    if (!unpackStage_) {
        unpackStage_.reset(new (std::nothrow) RawUnpackStage);
        if (!unpackStage_) return VQ_ERR_PROCESS_NO_MEMORY;
        VqStatus status =
            unpackStage_->Configure(unpackOffset_, unpackTable_, uint16_t(rawWidth_), uint16_t(rawHeight_));
        // The balance is set only on a stage that accepted its configuration. Monochrome files
        // have no white-balance triple to apply and take the BuildMonochrome path instead.
        if (!status)
            status = isColor_ ? unpackStage_->SetBalance(whiteBalance_[0], whiteBalance_[1], whiteBalance_[2])
                              : unpackStage_->BuildMonochrome();
        if (status) return status;
    }
    // Sampling has its own unpack stage with its own balance, so measuring an area is not coloured
    // by the white balance chosen for the picture, and does not disturb it.
    if (!sampleStage_) {
        sampleStage_.reset(new (std::nothrow) RawUnpackStage);
        if (!sampleStage_) return VQ_ERR_PROCESS_NO_MEMORY;
        VqStatus status =
            sampleStage_->Configure(unpackOffset_, unpackTable_, uint16_t(rawWidth_), uint16_t(rawHeight_));
        if (!status) status = sampleStage_->SetBalance(sampleBalance_[0], sampleBalance_[1], sampleBalance_[2]);
        if (status) return status;
    }
    if (!shadingStage_) return CreateShadingStage();
    return VQ_OK;
}

// Called once the member behind the parameter holds its new value; it carries that value into the
// live stage. With no stage yet there is nothing to do and VQ_OK is right, since PrepareStages
// reads the same members later.
VqStatus SdkRenderer::ParameterChanged(uint32_t id) {
    switch (id) {
    case RP_SAMPLE_BALANCE:
        return sampleStage_ ? sampleStage_->SetBalance(sampleBalance_[0], sampleBalance_[1], sampleBalance_[2]) : VQ_OK;
    case RP_WHITE_BALANCE:
        return unpackStage_ ? unpackStage_->SetBalance(whiteBalance_[0], whiteBalance_[1], whiteBalance_[2]) : VQ_OK;
    case RP_MONO_BALANCE: return unpackStage_ ? unpackStage_->BuildMonochrome() : VQ_OK;
    case RP_UNPACK_TABLE: return ConfigureUnpackStages();
    case RP_SHADING_POLY_1:
    case RP_SHADING_POLY_2: return shadingStage_ ? SetShadingPolynomial() : VQ_OK;
    case RP_PROCESSING_DIRECTORY: return shadingStage_ ? SetShadingCalibration() : VQ_OK;
    default: return VQ_OK;
    }
}

// Chooses by file kind and reduction. Colour at a subsample above 1 takes the half-size path,
// monochrome takes the subsampler at whatever size, and full-size colour is left for the two
// interpolating demosaicers, where a nonzero threshold picks between them.
VqStatus SdkRenderer::MakeDemosaicer(std::unique_ptr<Demosaicer>& demosaicer, const StageChoice& choice) const {
    const int32_t s = choice.subsample;
    if (isColor_ && s > 1) {
        demosaicer.reset(new (std::nothrow) HalfSizeDemosaicer);
        if (!demosaicer) return VQ_ERR_PROCESS_NO_MEMORY;
        // The half-size demosaicer already halves the picture, so its step covers the rest:
        // subsample 2 gives step 1, subsample 4 gives step 2.
        return demosaicer->SetStep(s / 2);
    }
    if (!isColor_) {
        demosaicer.reset(new (std::nothrow) MonoSubsampler);
        if (!demosaicer) return VQ_ERR_PROCESS_NO_MEMORY;
        // Full-size monochrome reaches this line too: subsample 1 gives step 0, subsample 2 gives
        // step 1.
        return demosaicer->SetStep(s / 2);
    }
    if (choice.demosaicThreshold != 0) {
        demosaicer.reset(new (std::nothrow) ThresholdDemosaicer);
        if (demosaicer) demosaicer->SetThreshold(choice.demosaicThreshold);
    } else {
        demosaicer.reset(new (std::nothrow) AdaptiveDemosaicer);
    }
    // This one test serves both branches above; the threshold branch guards its own call because
    // it uses the pointer earlier.
    if (!demosaicer) return VQ_ERR_PROCESS_NO_MEMORY;
    return demosaicer->SetMode(choice.demosaicMode);
}

// Everything one base rendering keeps from its set-up to its last strip.
namespace {
// Lives on RenderImage's stack, so the blocks are freed on every way out. The buffers are sized
// once from the plan and reused by each strip, which is why a strip larger than planned must be
// refused.
struct BaseRenderJob {
    ColorTransformStage transform;
    LutStage lut;
    ClipRecord clip{};
    PipelineModes modes;
    StripPlan plan{};
    StripBufferSizes sizes{};
    std::unique_ptr<Demosaicer> demosaicer;
    Block<uint8_t> window;
    Block<uint16_t> strip;
    Block<int16_t> green, even, odd, fourth;
    RenderProgress progress;
    OutputStage output;
    // goOn starts at 1 so that the strip loop can be entered when there is no progress record and
    // Start is never called.
    int32_t bytesPerSample = 0, channels = 0, goOn = 1;
    uint32_t type = 0;
    bool releaseTransform = false;
};
} // namespace

// Set-up is a chain in which each step runs only while status is still VQ_OK, so the first failure
// skips the rest, keeps its own code and falls through to the common end. The strips then pass one
// at a time through copy, unpack, shading, demosaic, table, transform and pack, sharing the job's
// buffers.
VqStatus SdkRenderer::RenderImage(const ImageBufferRecord* record, const ProgressRecord* progressRecord) {
    if (!record || !record->buffer) return VQ_ERR_NULL_OUTPUT;
    if (!unpackStage_ || !shadingStage_) return VQ_ERR_BAD_STAGE_MODE;
    BaseRenderJob job;
    const int32_t s = subsample_;
    if (s < 1) return VQ_ERR_BAD_SUBSAMPLE;
    const uint32_t requested = uint32_t(outputType_);
    // A colour file asked for grey is processed as colour; the packer takes the grey.
    const uint32_t t0 =
        (isColor_ && (requested == VQ_TYPE_GRAY8 || requested == VQ_TYPE_GRAY16)) ? VQ_TYPE_RGB8 : requested;
    VqStatus status = GetOutputFormat(t0, nullptr, nullptr);
    if (!status && image_) {
        uint32_t scratch = 0;
        image_->OnImageTypeChanged(requested, &scratch, nullptr);
    }
    if (!status) {
        // Two types are in play from here: t0 selects the processing modes, while the mapped type
        // governs the plan, the fourth plane, the sample size and the packing.
        job.type = MapColorManagedType(requested);
        status = GetOutputFormat(job.type, &job.bytesPerSample, &job.channels);
    }
    if (!status) {
        status = ConfigurePipeline(t0, isColor_, &job.modes, int16_t(s), look_);
        // The stages are members shared with thumbnails, and shading also with white-balance
        // sampling, each of which sets its own mode. The mode must therefore be set again for
        // every render.
        unpackStage_->SetMode(job.modes.unpackMode);
        shadingStage_->SetMode(job.modes.shadingMode);
    }
    // The base pipeline's demosaicer knows no threshold.
    StageChoice choice;
    choice.subsample = s;
    choice.demosaicMode = job.modes.demosaicMode;
    if (!status) status = MakeDemosaicer(job.demosaicer, choice);
    if (!status)
        status = ConfigureOutput(record->bufferBytes, outputWindow_.x, outputWindow_.y, outputWindow_.width,
                                 outputWindow_.height, &job.plan, rotation_, padBytes_, job.type);
    if (!status) {
        choice.transform.mode = job.modes.transformMode;
        choice.transform.leftSkip = choice.transform.rightSkip = job.plan.colMargin;
        choice.transform.workingMaximum = kBaseWorkingMaximum;
        choice.transform.subsampled = job.modes.subsampled;
        choice.transform.tone = toneCurve_;
        status = PrepareColourTransform(job.transform, choice.transform);
    }
    if (!status && isColor_) status = PrepareLinearLut(job.lut, job.modes.lutMode);
    if (!status) {
        // The sums are made in 64 bits and checked before narrowing, because the buffer sizing and
        // the demosaicer take 16-bit dimensions. A strip of 32760 columns with a margin of 4 on
        // both sides makes 32768, one too many.
        const int64_t width = int64_t(job.plan.stripWidth) + 2 * job.plan.colMargin;
        const int64_t rows = int64_t(job.plan.stripSize) + 2 * int64_t(job.plan.rowMargin);
        if (width > INT16_MAX || rows > INT16_MAX)
            status = VQ_ERR_STRIP_TOO_SMALL;
        else
            status = GetStripBufferSizes(&job.sizes, int16_t(width), uint32_t(rows), int16_t(s), 1);
    }
    if (!status) {
        const StripBufferSizes& z = job.sizes;
        job.window = Allocate<uint8_t>(z.windowBytes);
        // The window copy leaves the rows above and below the sensor as the
        // block held them; cleared, they are the same on every call.
        if (job.window) std::memset(job.window.get(), 0, z.windowBytes);
        // The sizes are in bytes and the samples are two bytes wide, hence the halving here and
        // below.
        job.strip = Allocate<uint16_t>(z.unpackedBytes / 2);
        job.green = Allocate<int16_t>(z.firstPlaneBytes / 2);
        // A plane of size zero is not allocated and its pointer stays null. The check below
        // therefore demands a plane only where its size is nonzero.
        if (z.secondPlaneBytes) job.even = Allocate<int16_t>(z.secondPlaneBytes / 2);
        if (z.thirdPlaneBytes) job.odd = Allocate<int16_t>(z.thirdPlaneBytes / 2);
        // The third plane's size can be zero, so the larger of the two sizes is taken to give the
        // fourth plane real room.
        if (IsFourChannel(job.type)) job.fourth = Allocate<int16_t>(std::max(z.thirdPlaneBytes, z.firstPlaneBytes) / 2);
        if (!job.window || !job.strip || !job.green || (z.secondPlaneBytes && !job.even) ||
            (z.thirdPlaneBytes && !job.odd) || (IsFourChannel(job.type) && !job.fourth))
            status = VQ_ERR_PROCESS_NO_MEMORY;
    }
    if (!status) {
        int32_t done = 0;
        status = LoadCache(nullptr, 0, &done, 1);
    }
    if (imageData_) *imageData_ = cache_;
    const bool single = job.plan.stripCount == 1;
    if (!status && progressRecord) {
        // With several strips, each strip is one progress step; with one strip that would jump
        // from nothing to finished, so its stages are counted instead.
        job.progress.Init(progressRecord->userValue, progressRecord->callback,
                          single ? uint32_t(kSingleStripSteps) : uint32_t(job.plan.stripCount), 0, 100);
        job.goOn = job.progress.Start();
    }

    uint8_t* out = static_cast<uint8_t*>(record->buffer);
    // Reports progress for a single-strip render only. With several strips it just returns the
    // last answer, so the stages do not add to a total that counts strips.
    auto step = [&]() {
        if (single) job.goOn = job.progress.Step(0);
        return job.goOn;
    };
    for (int32_t i = 0; !status && job.goOn && i < job.plan.stripCount; ++i) {
        SdkRect rect{};
        // The rectangle comes back in sensor coordinates with the margins included. The clip
        // record filled here goes on to CopyWindow, so the two calls belong together.
        status = SourceRectForRotation(i, job.plan, outputWindow_.x, outputWindow_.y, outputWindow_.width,
                                       outputWindow_.height, &rect, rotation_, &job.clip);
        if (status) break;
        const int32_t rw = rect.width, rh = rect.height;
        const int32_t sw = rw - 2 * job.plan.colMargin, sh = rh - 2 * job.plan.rowMargin;
        // Something must remain once the margins are taken off, and the window holds one byte per
        // sample, so the area must fit windowBytes. For example, 108 columns with a margin of 4
        // leave 100.
        if (rw <= 0 || rh <= 0 || sw <= 0 || sh <= 0 || uint64_t(rw) * uint64_t(rh) > job.sizes.windowBytes) {
            status = VQ_ERR_STRIP_TOO_SMALL;
            break;
        }
        status = CopyWindow(rect.x, rect.y, rw, rh, job.window.get(), 1, 1, uint32_t(dataOffset_), &job.clip);
        if (status) break;
        // Called directly, not through step(), because this one counts in both cases: as the
        // strip's only step, or as the first of the six.
        if (!(job.goOn = job.progress.Step(0))) break;

        unpackStage_->SetRowLength(uint16_t(rw));
        if ((status = unpackStage_->Unpack(job.window.get(), job.strip.get(), uint16_t(rect.y), uint16_t(rh)))) break;
        if (!step()) break;

        shadingStage_->SetWidth(uint16_t(rw));
        // Source and destination are the same buffer: the correction works in place, and the
        // demosaicer reads the corrected samples from it.
        if ((status = shadingStage_->Apply(rect.x, rect.y, job.strip.get(), job.strip.get(), rh))) break;
        if (!step()) break;

        int16_t* strip = reinterpret_cast<int16_t*>(job.strip.get());
        const int32_t margin = job.plan.rowMargin;
        // The picture rows start after the top margin. With a margin of 4 and 108 columns that is
        // sample 432, and the context above starts three rows earlier, at sample 108. The context
        // below starts right after the last picture row.
        int16_t* stripStart = strip + size_t(margin) * rw;
        // Without margin rows the demosaicer's context is the strip itself.
        int16_t* above = margin >= 3 ? strip + size_t(margin - 3) * rw : stripStart;
        int16_t* below = strip + size_t(margin + sh) * rw;
        job.demosaicer->Setup(above, stripStart, below, job.green.get(), job.even.get(), job.odd.get(), int16_t(sh),
                              int16_t(rw), job.modes.passThrough);
        int16_t *green = nullptr, *even = nullptr, *odd = nullptr;
        // The order changes here: the demosaicer takes green first, while the table, transform and
        // packer take it second. Swapping them would still compile, as the pointers have one type.
        if ((status = job.demosaicer->Run(&green, &even, &odd))) break;
        if (!step()) break;

        if (isColor_) {
            // The table runs over the full strip width, margins included; the transform below is
            // set to the picture width, with the margins given to it as skips.
            job.lut.width = uint16_t(rw / s);
            job.lut.height = uint16_t(sh / s);
            if ((status = job.lut.Apply(even, green, odd))) break;
        }
        job.transform.width = uint16_t(sw / s);
        job.transform.height = uint16_t(sh / s);
        if ((status = job.transform.Run(even, green, odd, job.fourth.get()))) break;
        if (job.modes.transformMode != 2) job.releaseTransform = true;
        if (!step()) break;

        if ((status = job.output.Init(job.type, rotation_, job.plan.colMargin, job.plan.colMargin, padBytes_, sw / s,
                                      sh / s, job.bytesPerSample, job.channels)))
            break;
        if ((status = job.output.Pack(even, green, odd, job.fourth.get(), out))) break;
        if (!step()) break;

        // Bytes the packer produced for this strip, padding included. A strip of 100 by 50 pixels
        // with 3 channels of 1 byte gives 15000 plus PadTotal. The product is widened first so
        // that it cannot overflow 32 bits.
        const uint64_t stripBytes =
            uint64_t(sh / s) * uint64_t(sw / s) * uint64_t(job.bytesPerSample) * uint64_t(job.channels) +
            job.output.PadTotal();
        status = PassStripOn(record, out, stripBytes);
    }
    // Done after the loop because the strips share one prepared transform. Errors and cancellation
    // leave the loop by break, so they come through here as well.
    if (job.releaseTransform) job.transform.Release();
    // A real error takes precedence; cancellation is reported only when nothing else went wrong.
    if (status == VQ_OK && !job.goOn) status = VQ_ERR_CANCELLED;
    return status;
}

// Builds the small picture from the reduced planes stored in the file, in one pass and without a
// demosaicer, since each colour already has its own plane. The unpack and shading stages are told
// the step k, so that stored samples are matched to their places on the full sensor.
VqStatus SdkRenderer::RenderThumbnail(void* buffer) {
    if (!buffer) return VQ_ERR_NULL_OUTPUT;
    if (!unpackStage_ || !shadingStage_) return VQ_ERR_BAD_STAGE_MODE;
    uint32_t planeBytes[3] = {0, 0, 0};
    if (isColor_) {
        planeBytes[0] = uint32_t(thumbnailInfo_[1]);
        planeBytes[1] = uint32_t(thumbnailInfo_[3]);
        planeBytes[2] = uint32_t(thumbnailInfo_[5]);
    } else {
        // Monochrome data travels in slot 1, the place green has in colour files, so its size goes
        // there too and the other two slots stay zero.
        planeBytes[1] = uint32_t(thumbnailMono_[1]);
    }
    LutStage lut;
    ColorTransformStage transform;
    const uint32_t requested = uint32_t(outputType_);
    const uint32_t t0 =
        (isColor_ && (requested == VQ_TYPE_GRAY8 || requested == VQ_TYPE_GRAY16)) ? VQ_TYPE_RGB8 : requested;
    if (VqStatus status = GetOutputFormat(t0, nullptr, nullptr)) return status;
    const uint32_t t = MapColorManagedType(requested);
    int32_t b = 0, c = 0;
    if (VqStatus status = GetOutputFormat(t, &b, &c)) return status;
    if (image_) {
        uint32_t scratch = 0;
        image_->OnImageTypeChanged(requested, &scratch, nullptr);
    }
    if (isColor_ ? (requested < VQ_TYPE_GRAY8 || requested > VQ_TYPE_CAMERA_RGB12)
                 : (requested != VQ_TYPE_GRAY8 && requested != VQ_TYPE_GRAY16))
        return VQ_ERR_BAD_IMAGE_TYPE;
    const int32_t k = sensorGroup_ == 2 ? 16 : 8;
    // The upper limits matter because both dimensions are later narrowed to 16 bits.
    if (rawWidth_ <= 0 || rawHeight_ <= 0 || rawWidth_ > 0xFFFF || rawHeight_ > 0xFFFF) return VQ_ERR_BAD_FILE;
    const int32_t w = rawWidth_ / k, h = rawHeight_ / k;
    // The unpacking walk visits every k-th row and column from 0, so the planes
    // hold the rounded-up counts; the picture is the rounded-down part of them.
    const int32_t walkW = (rawWidth_ + k - 1) / k, walkH = (rawHeight_ + k - 1) / k;
    const uint64_t samples = uint64_t(walkW) * uint64_t(walkH);
    if (w == 0 || h == 0) return VQ_ERR_BAD_FILE;
    if (!thumbnailData_) return VQ_ERR_BAD_FILE;
    // The copies below read this many bytes from each plane in use, so a plane recorded as shorter
    // is refused first. Monochrome is tested on slot 1 alone.
    for (int p = 0; p < 3; ++p)
        if ((isColor_ || p == 1) && planeBytes[p] < samples) return VQ_ERR_BAD_FILE;

    PipelineModes modes;
    VqStatus status = ConfigurePipeline(t0, isColor_, &modes, int16_t(k), look_);
    unpackStage_->SetMode(modes.unpackMode);
    shadingStage_->SetMode(modes.shadingMode);
    if (status) return status;
    if (isColor_ && (status = PrepareLinearLut(lut, modes.lutMode))) return status;

    // One block holds three planes of equal size, back to back; the pointers below mark where each
    // begins.
    Block<uint8_t> bytes = Allocate<uint8_t>(3 * samples);
    Block<int16_t> planes = Allocate<int16_t>(3 * samples);
    Block<int16_t> fourth = IsFourChannel(t) ? Allocate<int16_t>(samples) : Block<int16_t>();
    if (!bytes || !planes || (IsFourChannel(t) && !fourth)) return VQ_ERR_PROCESS_NO_MEMORY;
    uint8_t* in[3] = {bytes.get(), bytes.get() + samples, bytes.get() + 2 * samples};
    int16_t* plane[3] = {planes.get(), planes.get() + samples, planes.get() + 2 * samples};
    // The same memory seen as unsigned words: unpacking and shading work on these, the table and
    // transform on the signed view.
    uint16_t* word[3] = {reinterpret_cast<uint16_t*>(plane[0]), reinterpret_cast<uint16_t*>(plane[1]),
                         reinterpret_cast<uint16_t*>(plane[2])};
    if (isColor_) {
        std::memcpy(in[0], thumbnailData_, size_t(samples));
        // Plane starts follow from the recorded sizes, not from the sample count, since a stored
        // plane may be longer than what is used. The third offset is added in 64 bits so that the
        // sum cannot wrap.
        std::memcpy(in[1], thumbnailData_ + planeBytes[0], size_t(samples));
        std::memcpy(in[2], thumbnailData_ + uint64_t(planeBytes[0]) + planeBytes[1], size_t(samples));
    } else {
        std::memcpy(in[1], thumbnailData_, size_t(samples));
    }

    // The row length is the full raw width, not the reduced one, because the walk counts in sensor
    // columns and takes every k-th.
    unpackStage_->SetRowLength(uint16_t(rawWidth_));
    status = isColor_ ? unpackStage_->UnpackThumbnail3(in[0], in[1], in[2], word[0], word[1], word[2], 0,
                                                       uint16_t(rawHeight_), uint16_t(k))
                      : unpackStage_->UnpackThumbnail1(in[1], word[1], 0, uint16_t(rawHeight_), uint16_t(k));
    if (status) return status;
    shadingStage_->SetWidth(uint16_t(rawWidth_));
    status = isColor_ ? shadingStage_->ApplyThreePlanes(word[0], word[1], word[2], word[0], word[1], word[2], 3, 4,
                                                        rawHeight_, k)
                      : shadingStage_->ApplyPlaneSubsampled(word[1], word[1], 3, 4, rawHeight_, k);
    if (status) return status;
    if (isColor_) {
        // The table covers the whole walk, so that the stride of the planes holds; the transform
        // afterwards is narrowed to w and h.
        lut.width = uint16_t(walkW);
        lut.height = uint16_t(walkH);
        if ((status = lut.Apply(plane[0], plane[1], plane[2]))) return status;
    }
    TransformSetUp setUp;
    setUp.mode = modes.transformMode;
    // Columns the walk made beyond the picture. Without this skip each row would start one sample
    // too early and the picture would slant.
    setUp.rightSkip = walkW - w;
    setUp.workingMaximum = kBaseWorkingMaximum;
    setUp.subsampled = 1;
    setUp.tone = toneCurve_;
    if ((status = PrepareColourTransform(transform, setUp))) return status;
    transform.width = uint16_t(w);
    transform.height = uint16_t(h);
    status = transform.Run(plane[0], plane[1], plane[2], fourth.get());
    if (!status) {
        OutputStage output;
        status = output.Init(t, rotation_, 0, walkW - w, padBytes_, w, h, b, c);
        if (!status)
            status = isColor_ ? output.Pack(plane[0], plane[1], plane[2], fourth.get(), static_cast<uint8_t*>(buffer))
                              : output.Pack(plane[1], plane[1], plane[1], nullptr, static_cast<uint8_t*>(buffer));
    }
    // Reached after a failed Run or Pack as well, so the prepared transform is given back either
    // way.
    if (modes.transformMode != 2) transform.Release();
    return status;
}

// Reads the rows straight from the file, unpacks them with the sampling stage, corrects the
// shading and averages the area into three values at out. It fails without writing a result if the
// area is off the grid, outside the sensor or saturated.
VqStatus SdkRenderer::SampleWhiteBalance(const SdkRect* rect, uint16_t* out, int32_t, const SensorGeometry*) {
    if (!rect || !out) return VQ_ERR_NULL_OUTPUT;
    if (!sampleStage_ || !shadingStage_) return VQ_ERR_BAD_STAGE_MODE;
    // The area must lie on the sensor and start on the pattern's first colour.
    if (rect->x < 0 || rect->y < 0 || rect->width <= 0 || rect->height <= 0 || (rect->x & 1) || (rect->y & 1) ||
        (rect->height & 1) || int64_t(rect->x) + rect->width > rawWidth_ ||
        int64_t(rect->y) + rect->height > rawHeight_ || (rawWidth_ & 1))
        return VQ_ERR_BAD_ARGUMENT;
    if (!image_) return VQ_ERR_BAD_HANDLE;
    // Whole raw rows are read even for a narrow area, because the unpack stage is given the full
    // row length. The count is capped because the read takes it as 32 bits.
    const uint64_t n = uint64_t(rect->height) * uint64_t(rawWidth_);
    if (n > UINT32_MAX) return VQ_ERR_BAD_ARGUMENT;
    Block<uint8_t> bytes = Allocate<uint8_t>(n);
    Block<uint16_t> words = Allocate<uint16_t>(n);
    if (!bytes || !words) return VQ_ERR_PROCESS_NO_MEMORY;
    // Samples are one byte each, so a row offset is simply y times the raw width: a data offset of
    // 1000, row 10 and width 4000 give byte 41000.
    VqStatus status = image_->ReadFileBytes(
        bytes.get(), uint64_t(uint32_t(dataOffset_)) + uint64_t(rect->y) * rawWidth_, uint32_t(n), 0);
    if (status) return status;
    for (int32_t r = 0; r < rect->height; ++r) {
        const uint8_t* row = bytes.get() + size_t(r) * size_t(rawWidth_) + size_t(rect->x);
        // One sample at the top byte value inside the area is enough to refuse it, as a clipped
        // sample would pull the mean down. Columns outside the area are not looked at.
        if (std::find(row, row + rect->width, uint8_t(255)) != row + rect->width) return VQ_ERR_SAMPLE_SATURATED;
    }
    const int32_t mode = isColor_ ? 0 : 1;
    sampleStage_->SetMode(mode);
    shadingStage_->SetMode(mode);
    sampleStage_->SetRowLength(uint16_t(rawWidth_));
    if ((status = sampleStage_->Unpack(bytes.get(), words.get(), uint16_t(rect->y), uint16_t(rect->height))))
        return status;
    shadingStage_->SetWidth(uint16_t(rawWidth_));
    status = isColor_ ? shadingStage_->ApplyCfa(rect->x, rect->y, words.get(), words.get(), rect->height)
                      : shadingStage_->ApplyPlane(rect->x, rect->y, words.get(), words.get(), rect->height);
    if (status) return status;
    // The buffer still holds full rows, so the averaging is given the stride along with the area's
    // first column and width.
    return BayerMeans(words.get(), rawWidth_, rect->height, rect->x, rect->width, &out[0], &out[1], &out[2]);
}

} // namespace lumora
