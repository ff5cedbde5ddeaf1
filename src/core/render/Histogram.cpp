/*
 * Fills histograms from a thumbnail-sized render and derives the tone curve over an axis in stops.
 * Compute takes an 8-bit path through AccumulateBins; ComputeForLevels takes a linear 16-bit one
 * through AccumulateBins16 and then calls ConstructToneCurve. Both the 16-bit bins and the curve
 * are placed by LevelToIndex, which depends on lowerLevel_, levelStep_ and levelScale_, so these
 * must be set first. Fine positions have 4096 steps, and dividing one by 16 gives the 256-step
 * display axis.
 */
#include "Histogram.h"

#include "BlockOMemoryLock.h"
#include "ColorServices.h"
#include "Image.h"
#include "ImageRendering.h"
#include "NbErrorCodes.h"
#include "PixelArray.h"
#include "RenderBuffer.h"
#include "ScopeGuard.h"
#include "YlmErrp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace NimbalCore {

namespace {

// A value that came out of a division by a zero scale or an empty axis is
// no index at all: such images cannot adjust tone.
int FiniteOrZero(double v) { return std::isfinite(v) ? 1 : 0; }

uint32_t Luma(uint32_t r, uint32_t g, uint32_t b) { return (587 * g + 299 * r + 114 * b) / 1000; }

std::string WorkingSpace() {
    const ColorServices* services = ColorServices::Get();
    return services ? services->GetWorkingSpaceName() : std::string();
}

// The image's thumbnail rectangle as the bounds of a buffer of pixelBytes a
// pixel: one that names no picture, or whose rows or whole no buffer can
// hold, is refused before anything is sized by it.
NbRect ThumbnailBounds(Image* image, int64_t pixelBytes, const char* operation) {
    const NbRect thumb = image->GetNativeThumbnailRect();
    const int64_t w = thumb.Width(), h = thumb.Height();
    if (w < 1 || h < 1 || w * pixelBytes > INT32_MAX || uint64_t(w * pixelBytes) * uint64_t(h) > RenderBuffer::kMaxSize)
        YLM_THROW(operation, NbErrBadThumbnailRect);
    return NbRect(0, 0, int32_t(w - 1), int32_t(h - 1));
}

} // namespace

void Histogram::SetLevelAxis(float lower, float upper, int32_t scale) {
    lowerLevel_ = lower;
    upperLevel_ = upper;
    levelScale_ = scale;
    // One index is 1/4096 of the axis: from -8 to 0 stops, a step is 1/512 stop.
    levelStep_ = (upper - lower) * float(1.0 / 4096.0);
}

void Histogram::Clear() {
    for (uint32_t* bins : {redBins_, greenBins_, blueBins_, lumaBins_}) std::fill(bins, bins + kBins, 0u);
}

// Adds to the bins without clearing them, so a fresh histogram needs Clear first, as in Compute.
// Samples other than 8-bit, and formats without base addresses, add nothing, but the peaks are
// still renewed.
void Histogram::AccumulateBins(PixelArray& array) {
    pixelCount_ = 0;
    const PixelLayout d = array.GetBufferDescriptor();
    const int type = array.GetPixelType();
    if (d.base[0] && d.sampleType == PixelSample8) {
        for (int32_t y = 0; y < d.rows; ++y)
            for (int32_t x = 0; x < d.columns; ++x) {
                const int64_t at = int64_t(y) * d.rowOffset + int64_t(x) * d.columnOffset;
                if (type == PixelArray::Gray) {
                    ++lumaBins_[static_cast<const uint8_t*>(d.base[0])[at]];
                    ++pixelCount_;
                } else if (type >= PixelArray::RGB && type <= PixelArray::BGRX) {
                    const uint32_t r = static_cast<const uint8_t*>(d.base[0])[at];
                    const uint32_t g = static_cast<const uint8_t*>(d.base[1])[at];
                    const uint32_t b = static_cast<const uint8_t*>(d.base[2])[at];
                    ++redBins_[r];
                    ++greenBins_[g];
                    ++blueBins_[b];
                    ++lumaBins_[Luma(r, g, b)];
                    ++pixelCount_;
                }
            }
    }
    UpdatePeaks();
}

void Histogram::Compute(ImageRendering* rendering) {
    if (!rendering) return;
    // A histogram that cannot be computed shows empty bins at full scale,
    // not the last image's.
    const lumora::ScopeFail showEmpty([this] {
        Clear();
        redPeak_ = greenPeak_ = bluePeak_ = 255;
    });
    Image* image = rendering->GetImage()->Get();
    if (!image) return;
    ImageRendering copy(*rendering);
    ImageProcessParam p = rendering->GetProcessParam();
    p.crop = image->GetNativeImageRect();
    p.rotation = 0;
    p.outputSpaceMode = ImageProcessParam::OutputSpaceWorking;
    p.workingSpaceName = WorkingSpace();
    copy.SetProcessParam(p);
    const bool rgb = copy.GetLookKind() == 3;
    const NbRect thumb = ThumbnailBounds(image, rgb ? 3 : 1, "Histogram::Compute");
    RenderBuffer buffer;
    buffer.SetPixelType(rgb ? PixelArray::RGB : PixelArray::Gray);
    buffer.SetBytesPerSample(1);
    buffer.SetBounds(thumb);
    buffer.SetRowBytes(int32_t(thumb.Width() * buffer.GetChannels()));
    buffer.RenderThumbnailFrom(&copy);
    // The pin keeps the purgeable buffer in place while its pixels are read. The old bins are
    // cleared here, after the render has succeeded.
    BlockOMemoryLock pin(&buffer);
    Clear();
    AccumulateBins(buffer);
    pixelCount_ = uint32_t(thumb.Width() * thumb.Height());
}

// Reads two bytes a sample without asking the array, so the caller must supply 16-bit samples.
// Without an image, the scale set earlier stays in use.
void Histogram::AccumulateBins16(PixelArray& array, ImageRendering* rendering) {
    pixelCount_ = 0;
    const int type = array.GetPixelType();
    if (type != PixelArray::Gray && type != PixelArray::RGB) return;
    Image* image = rendering && rendering->GetImage()->Get() ? rendering->GetImage()->Get() : nullptr;
    if (image) levelScale_ = image->GetLevelsOption();
    levelStep_ = (upperLevel_ - lowerLevel_) * float(1.0 / 4096.0);
    for (int k = 0; k < kSteps; ++k) {
        const double s = double(lowerLevel_) + k * double(levelStep_);
        const double v = std::pow(2.0, s) * levelScale_;
        exposureIndex_[k] = FiniteOrZero(v) ? int32_t(std::clamp(v, 0.0, 4095.0)) : 0;
    }
    std::vector<uint32_t> working(kSteps, 0), remapped(kSteps, 0);
    const PixelLayout d = array.GetBufferDescriptor();
    if (d.base[0]) {
        for (int32_t y = 0; y < d.rows; ++y)
            for (int32_t x = 0; x < d.columns; ++x) {
                const int64_t at = int64_t(y) * d.rowOffset + int64_t(x) * d.columnOffset;
                auto sample = [&](int k) {
                    uint16_t v;
                    std::memcpy(&v, static_cast<const uint8_t*>(d.base[k]) + at, 2);
                    return uint32_t(v);
                };
                if (type == PixelArray::Gray) {
                    ++working[sample(0) / 16];
                } else {
                    const uint32_t r = sample(0), g = sample(1), b = sample(2);
                    ++redBins_[r / 256];
                    ++greenBins_[g / 256];
                    ++blueBins_[b / 256];
                    // Dividing by 16000 removes the weights' 1000 and takes 16 bits to 12: white
                    // gives 65535000 / 16000 = 4095.
                    ++working[std::min<uint32_t>((r * 299 + b * 114 + g * 587) / 16000, kSteps - 1)];
                }
                ++pixelCount_;
            }
    }
    // Moves the counts from linear values to positions on the stop axis. Entry 0, which holds
    // values below 16, is left out of the luminance bins.
    for (int i = 1; i < kSteps; ++i) remapped[LevelToIndex(float(i))] += working[i];
    uint32_t reduced[kBins];
    for (int j = 0; j < kBins; ++j) {
        uint32_t sum = 0;
        for (int k = 0; k < 16; ++k) sum += remapped[16 * j + k];
        // The mean of 16 steps, cut to a whole number: a group with fewer than 16 pixels gives 0,
        // and lumaBins_ does not add up to the pixel count.
        reduced[j] = sum / 16;
    }
    static const int kKernel[7] = {1, 3, 3, 5, 3, 3, 1};
    // The weights sum to 19: a lone 190 becomes 50 in its own bin, 30 in the two bins on either
    // side and 10 in the next.
    Smooth(reduced, lumaBins_, kBins, kKernel, 7);
    UpdatePeaks();
}

void Histogram::ComputeForLevels(ImageRendering* rendering) {
    if (!rendering) return;
    Image* image = rendering->GetImage()->Get();
    if (!image) return;
    float lower, middle, upper;
    image->GetLevelsLimits(&lower, &middle, &upper);
    lowerLevel_ = lower;
    upperLevel_ = upper;
    ImageRendering copy(*rendering);
    ImageProcessParam p = rendering->GetProcessParam();
    for (int i = 0; i < 3; ++i) {
        p.levels[i] = ImageProcessParam::RoundLevel(p.levels[i]);
        // A level that rounds to the same value as its reference takes the reference's exact
        // value, so a difference lost in rounding does not count as a change.
        if (p.levels[i] == ImageProcessParam::RoundLevel(p.referenceLevels[i])) p.levels[i] = p.referenceLevels[i];
    }
    p.crop = image->GetNativeImageRect();
    p.rotation = 0;
    p.outputSpaceMode = ImageProcessParam::OutputSpaceWorking;
    p.colorMode = ImageProcessParam::ColorModeLinear;
    // Levels are off for this render, so the bins show the values before levels act on them;
    // ConstructToneCurve brings the levels in through the exposure table.
    p.levelsEnabled = false;
    copy.SetProcessParam(p);
    const bool rgb = copy.GetLookKind() == 3;
    const NbRect thumb = ThumbnailBounds(image, rgb ? 6 : 2, "Histogram::ComputeForLevels");
    RenderBuffer buffer;
    buffer.SetPixelType(rgb ? PixelArray::RGB : PixelArray::Gray);
    buffer.SetBytesPerSample(2);
    buffer.SetBounds(thumb);
    buffer.SetRowBytes(int32_t(thumb.Width() * (rgb ? 6 : 2)));
    buffer.RenderThumbnailFrom(&copy);
    {
        BlockOMemoryLock pin(&buffer);
        AccumulateBins16(buffer, rendering);
        pixelCount_ = uint32_t(thumb.Width() * thumb.Height());
    }
    // Must follow AccumulateBins16, which sets the levelScale_ and levelStep_ that the curve's
    // LevelToIndex calls need.
    ConstructToneCurve(rendering);
}

int Histogram::ConstructToneCurve(ImageRendering* rendering) {
    Image* image = rendering ? rendering->GetImage()->Get() : nullptr;
    if (!image) YLM_THROW("Histogram::ConstructToneCurve", NbErrRenderFailed);
    const ImageProcessParam params = rendering->GetProcessParam();
    const float levels[3] = {ImageProcessParam::RoundLevel(params.levels[0]),
                             ImageProcessParam::RoundLevel(params.levels[1]),
                             ImageProcessParam::RoundLevel(params.levels[2])};
    // Into a table of its own first: a failing image leaves the last curves.
    std::vector<uint16_t> table(kSteps, 0);
    if (!image->ComputeExposureTableFromLevels(levels[0], levels[1], levels[2], kSteps, table.data()))
        YLM_THROW("Histogram::ConstructToneCurve", NbErrRenderFailed);
    std::copy(table.begin(), table.end(), exposureTable_);
    // The luminance curve is kept with the transform: once a call has obtained one, later calls
    // reuse both whatever their parameters. After a null result the next call tries again.
    if (!transform_) {
        ImageProcessParam p = params;
        p.workingSpaceName = WorkingSpace();
        p.sharpenMode = ImageProcessParam::SharpenOff;
        p.outputSpaceMode = ImageProcessParam::OutputSpaceWorking;
        transform_ = image->BuildColorTransform(p, 4, 1);
        if (transform_) {
            transform_->ComputeLuminanceCurve(lumaCurve_);
        } else {
            // Without a transform the luminance is the value itself.
            for (int i = 0; i < kSteps; ++i) lumaCurve_[i] = uint16_t(i);
        }
    }
    // The image's table may hold any 16-bit value; the curve has 4096.
    auto luma = [&](int i) { return lumaCurve_[std::min<int>(exposureTable_[i], kSteps - 1)]; };
    curveEnd_ = 0;
    curvePeak_ = 0;
    std::fill(toneCurve_, toneCurve_ + kSteps, uint16_t(0));
    // Fills the entries strictly between two known ones along a straight line; curve[from] must
    // already be set. From 100 at index 10 to 180 at index 14 it writes 120, 140 and 160.
    auto fill = [](uint16_t* curve, int from, int to, uint16_t t) {
        const float slope = float(int(t) - int(curve[from])) / float(to - from);
        const int base = curve[from];
        for (int j = 1; j < to - from; ++j) curve[from + j] = uint16_t(base + int(float(j) * slope));
    };
    int h = LevelToIndex(0.0f);
    toneCurve_[h] = luma(0);
    int m = h / 16;
    // Low inputs land far apart on the logarithmic axis: with limits -8 and 0 and scale 4096,
    // inputs 16 and 17 go to indices 0 and 45, and the gap is interpolated. High inputs share
    // indices, where the last one written stays.
    for (int i = 1; i < kSteps; ++i) {
        const int o = LevelToIndex(float(i));
        const uint16_t t = luma(i);
        toneCurve_[o] = t;
        if (o - h > 1) fill(toneCurve_, h, o, t);
        const int o2 = o / 16;
        curveEnd_ = std::max(curveEnd_, o2);
        displayCurve_[o2] = t;
        if (o2 - m > 1) fill(displayCurve_, m, o2, t);
        curvePeak_ = std::max(curvePeak_, t);
        h = o;
        m = o2;
    }
    // A curve flat over the whole axis has no highlight or shadow index:
    // the previous ones stay as they were, already on the 256-step axis.
    const uint16_t top = luma(kSteps - 1);
    // Searches down for the highest input whose luminance is still below the top value; above it
    // the curve is flat.
    for (int n = kSteps - 2; n >= 0; --n)
        if (luma(n) < top) {
            highlightIndex_ = LevelToIndex(float(n)) / 16;
            break;
        }
    const uint16_t bottom = luma(0);
    // Takes the last input still at the bottom value, one before the first that differs. On the -8
    // to 0 axis with scale 4096, a curve flat through input 20 gives index 165, so shadow index
    // 10.
    for (int i = 1; i < kSteps; ++i)
        if (luma(i) != bottom) {
            shadowIndex_ = LevelToIndex(float(i - 1)) / 16;
            break;
        }
    return shadowIndex_;
}

// Rounds to the nearest step and holds the result within 0 to 4095. Zero is taken as 0.5 because
// it has no logarithm, and a zero scale or empty axis gives 0. With limits -8 and 0 and scale
// 4096, value 1024 is -2 stops, index 3072.
int Histogram::LevelToIndex(float value) const {
    const double x = value == 0.0f ? 0.5 : double(value);
    const double v = std::floor((std::log2(x / levelScale_) - lowerLevel_) / levelStep_ + 0.5);
    if (!FiniteOrZero(v) || v <= 0) return 0;
    return v > kSteps - 1 ? kSteps - 1 : int(v);
}

// Divides the axis into 255 intervals, not 256, so the lower limit is bin 0 and the upper is bin
// 255. From -8 to 0, a value of -6 stops gives 63.75, rounded to bin 64.
int Histogram::ValueToBin(float stops) const {
    const double v =
        std::floor((double(stops) - lowerLevel_) / ((double(upperLevel_) - lowerLevel_) * (1.0 / 255.0)) + 0.5);
    if (!FiniteOrZero(v)) return 0;
    return int(std::clamp(v, 0.0, 255.0));
}

// The inverse of ValueToBin to within rounding; bin 256 wraps to 0.
float Histogram::BinToValue(int bin) const {
    return lowerLevel_ + (upperLevel_ - lowerLevel_) * float(1.0 / 255.0) * float(bin % 256);
}

void Histogram::UpdatePeaks() {
    // A bin peak is at least 1, even for empty bins, so it can serve as a divisor; curvePeak_ has
    // no such floor.
    auto peak = [](const uint32_t* bins) { return std::max<uint32_t>(1, *std::max_element(bins, bins + kBins)); };
    redPeak_ = peak(redBins_);
    greenPeak_ = peak(greenBins_);
    bluePeak_ = peak(blueBins_);
    lumaPeak_ = peak(lumaBins_);
    curvePeak_ = *std::max_element(displayCurve_, displayCurve_ + kBins);
}

// Works into a separate buffer, so source and destination may be the same array. Weights must not
// be negative, as they are cast to unsigned. Neighbours beyond the ends add nothing while the
// divisor stays the full sum, so the ends sink: with the 7-entry kernel above, a constant 19 gives
// 12 in the first bin.
void Histogram::Smooth(const uint32_t* source, uint32_t* destination, int count, const int* kernel, int kernelLength) {
    int sum = 0;
    for (int j = 0; j < kernelLength; ++j) sum += kernel[j];
    if (sum == 0) sum = 1;
    std::vector<uint32_t> out(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        uint64_t total = 0;
        for (int j = 0; j < kernelLength; ++j) {
            const int at = i + j - kernelLength / 2;
            if (at >= 0 && at < count) total += uint64_t(kernel[j]) * source[at];
        }
        out[size_t(i)] = uint32_t(total / uint64_t(sum));
    }
    std::copy(out.begin(), out.end(), destination);
}

} // namespace NimbalCore
