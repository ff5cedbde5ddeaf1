#include "ExportTIFFImage.h"

#include "BlockOMemory.h"
#include "BlockOMemoryLock.h"
#include "ColorEngine.h"
#include "ColorProfile.h"
#include "ExportImageArray.h"
#include "ExportOutputFile.h"
#include "ExportTags.h"
#include "File.h"
#include "Image.h"
#include "NbErrorCodes.h"
#include "ProgressAccumulator.h"
#include "ScopeGuard.h"
#include "StaticProfileTable.h"
#include "StripRendering.h"
#include "Thumbnail.h"
#include "TiffBuilder.h"
#include "TiffEntries.h"
#include "TiffTag.h"
#include "WorkerPool.h"
#include "YlmErrp.h"
#include "YlmRefPtr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <new>

namespace NimbalCore {

namespace {

constexpr const char* kTiffSaveFile = "ExportTIFFImage::SaveFile";
constexpr const char* kTiffWhiteLines = "ExportTIFFImage::WriteWhiteLinesOnTopOrBottom";
constexpr uint64_t kMaxTiffBytes = 0xFFFFFFFFull;
constexpr int kThumbnailLimit = 156;

void AddBitsPerSample(TiffBuilder& b, int samples, uint16_t bits) {
    if (samples == 3) {
        const uint16_t three[3] = {bits, bits, bits};
        TiffEntry e{TagBitsPerSample, TiffTypeShort, 3, three};
        b.AddEntry(&e);
    } else {
        AddShortEntry(b, TagBitsPerSample, bits);
    }
}

// 16-bit samples to big-endian in place, eight bytes at a step: the rows of
// a 16-bit export all pass through here.
void SwapRow16(uint8_t* row, uint64_t bytes) {
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
    uint64_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t v;
        std::memcpy(&v, row + i, 8);
        v = ((v >> 8) & kLow) | ((v & kLow) << 8);
        std::memcpy(row + i, &v, 8);
    }
    for (; i + 2 <= bytes; i += 2) std::swap(row[i], row[i + 1]);
}

// Rows of 16-bit samples to big-endian in place, in bands of rows over the
// worker pool's lanes: a strip of tens of megabytes is turned in a few
// milliseconds instead of holding up the calling thread.
void SwapRows16(uint8_t* first, int64_t rows, uint64_t stride, uint64_t rowBytes) {
    if (rows <= 0 || rowBytes == 0) return;
    constexpr uint64_t kBandBytes = 1048576;
    const int64_t bandRows = int64_t(std::max<uint64_t>(1, kBandBytes / rowBytes));
    const size_t bands = size_t((rows + bandRows - 1) / bandRows);
    lumora::WorkerPool::Shared().ForEach(bands, [&](size_t band, unsigned) {
        const int64_t from = int64_t(band) * bandRows, to = std::min(rows, from + bandRows);
        for (int64_t y = from; y < to; ++y) SwapRow16(first + uint64_t(y) * stride, rowBytes);
    });
}

} // namespace

ExportTIFFImage::ExportTIFFImage(ImageRendering& rendering, const FilePathSpec& target, ExportImageArray* array)
    : ExportImage(rendering, target, array) {
    exportFormat_ = FormatTIFF;
}

ExportTIFFImage::~ExportTIFFImage() = default;

std::unique_ptr<File> ExportTIFFImage::MakeOutputStream(const FilePathSpec& path) {
    return std::unique_ptr<File>(new File(path));
}

ColorProfile* ExportTIFFImage::FindWorkingSpace() {
    if (!workingSpace_) {
        workingSpace_.reset(new YlmRefPtr<ColorSpaceDesc>());
        const std::string name = rendering_->GetProcessParamPtr()->GetWorkingSpaceName();
        if (!name.empty())
            if (ColorEngine* engine = ColorEngine::Instance(0, 1)) *workingSpace_ = engine->FindProfile(name);
    }
    return dynamic_cast<ColorProfile*>(workingSpace_->Get());
}

void ExportTIFFImage::SetupColorLayout() {
    Image* image = GetImage();
    const std::vector<ImageProcessParam::ImageColorMode> modes = image->GetSupportedColorModes();
    const ImageProcessParam::ImageColorMode colorMode = rendering_->GetProcessParamPtr()->colorMode;
    // NOLINTNEXTLINE(bugprone-branch-clone): a grey image and the grey mode are laid out alike
    if (std::find(modes.begin(), modes.end(), ImageProcessParam::ColorModeColor) == modes.end()) {
        array_->SetPixelType(PixelArray::Gray);
        array_->SetChannels(1);
    } else if (colorMode == ImageProcessParam::ColorModeLinear) {
        array_->SetChannels(3);
    } else if (colorMode == ImageProcessParam::ColorModeGrayscale) {
        array_->SetPixelType(PixelArray::Gray);
        array_->SetChannels(1);
    } else if (colorMode == ImageProcessParam::ColorModeColor) {
        // A working space the engine does not know leaves the layout.
        if (ColorProfile* profile = FindWorkingSpace()) {
            YlmRefPtr<ColorTransform> transform = profile->GetTransform(2);
            int32_t in = 0, out = 0;
            if (transform.Get()) transform->GetChannels(&in, &out);
            const int32_t channels = out;
            switch (profile->GetDeviceColorSpace()) {
            case IccSignature("RGB "):
            case IccSignature("CMY "): array_->SetPixelType(PixelArray::RGB); break;
            case IccSignature("CMYK"): array_->SetPixelType(PixelArray::FourSample); break;
            case IccSignature("GRAY"): array_->SetPixelType(PixelArray::Gray); break;
            default: break;
            }
            if (channels > 0) array_->SetChannels(channels);
        }
    }
    // The file describes one or three samples a pixel; anything else (a
    // CMYK working space) would be written as an invalid TIFF.
    const int channels = array_->GetChannels();
    if (channels != 1 && channels != 3) YLM_THROW(kTiffSaveFile, NbErrExportTooLarge);
}

NbRect ExportTIFFImage::WrittenRect() {
    if (outputRect_.Width() <= 1 || outputRect_.Height() <= 1) return rendering_->GetImageBounds();
    return outputRect_;
}

uint64_t ExportTIFFImage::MainImageBytes() {
    const NbRect r = WrittenRect();
    return uint64_t(array_->GetBytesPerSample()) * uint64_t(array_->GetChannels()) * uint64_t(r.Width()) *
           uint64_t(r.Height());
}

void ExportTIFFImage::WriteChecked(File& file, const void* data, uint64_t bytes, const char* operation) {
    try {
        if (file.Write(data, 1, size_t(bytes)) < bytes) YLM_THROW(operation, NbErrFileWriteFailed);
    } catch (const YlmErrp&) {
        throw;
    } catch (...) {
        // Any other failure of the write is a failed write of this operation.
        YLM_THROW(operation, NbErrFileWriteFailed);
    }
}

void ExportTIFFImage::SaveFile() {
    if (!rendering_ || !array_) return;
    NbRect crop = rendering_->GetCropDimensions();
    if (crop.Width() <= 1 || crop.Height() <= 1) {
        rendering_->SetCrop(rendering_->GetImageBounds());
        crop = rendering_->GetCropDimensions();
    }
    cropRect_ = scaledRect_ = outputRect_ = crop;
    const int32_t bytesPerSample = array_->GetBytesPerSample();
    if (bytesPerSample != 1 && bytesPerSample != 2) YLM_THROW(kTiffSaveFile, NbErrExportTooLarge);
    SetupColorLayout();
    if (SetupResize(array_->GetChannels()) != 0) YLM_THROW(kTiffSaveFile, NbErrExportTooLarge);

    // Offsets are 32 bits: a file that cannot hold its own main image and
    // thumbnail is refused before anything is created.
    const uint64_t thumbnailBytes = uint64_t(kThumbnailLimit) * kThumbnailLimit * 3;
    if (MainImageBytes() + thumbnailBytes > kMaxTiffBytes) YLM_THROW(kTiffSaveFile, NbErrExportTooLarge);

    ExportOutputFile output(target_);
    output.CheckWritable(kTiffSaveFile);
    const FilePathSpec temporary = output.Create(kTiffSaveFile);
    std::unique_ptr<File> file = MakeOutputStream(temporary);
    // A save that fails leaves the target as it was, even when the file
    // cannot be closed.
    const lumora::ScopeFail discard([&output] { output.Discard(); });
    const lumora::ScopeFail close([&file] { file->Close(); });
    file->Open(File::WriteBinary);
    if (!file->IsOpen()) YLM_THROW(kTiffSaveFile, NbErrFileOpenFailed);
    if (resizeEnabled_)
        WriteScaled(*file);
    else
        WriteUnscaled(*file);
    thumbnail_->Finish();
    {
        BlockOMemoryLock pin(thumbnail_.get());
        WriteChecked(*file, thumbnail_->GetPixels(), uint64_t(thumbnail_->GetSize()), kTiffSaveFile);
    }
    file->Close();
    output.Commit(kTiffSaveFile);
}

void ExportTIFFImage::WriteHeader(File& file) {
    builder_.reset(new TiffBuilder(TiffBuilder::TiffFile));
    BlockOMemoryLock pin(builder_.get());
    const uint64_t mainBytes = MainImageBytes();
    builder_->SetMainImageByteCount(int32_t(uint32_t(mainBytes)));
    AddExifIFD(ExifIFD);
    MergeCopyrightIntoIPTC();
    // The GPS directory is collected before the main directory points at
    // it: a source whose GPS entries cannot be had gets no pointer to a
    // directory that is not there.
    if (hasGPS_) {
        AddGPSIFD(GPSIFD);
        hasGPS_ = builder_->GetEntryCount(GPSIFD) > 0;
    }
    AddMainIFD(ThumbnailIFD);
    AddThumbnailIFD(0);
    AddPrivateIFD(0);
    builder_->Build();
    const uint64_t headerBytes = uint64_t(builder_->GetSize());
    if (headerBytes + mainBytes + uint64_t(thumbnail_ ? thumbnail_->GetSize() : 0) > kMaxTiffBytes)
        YLM_THROW(kTiffSaveFile, NbErrExportTooLarge);
    WriteChecked(file, builder_->GetData(), headerBytes, kTiffSaveFile);
}

void ExportTIFFImage::AddExifIFD(int ifdId) { BuildExifIFD(ifdId); }

uint32_t ExportTIFFImage::OutputColorSpaceCode() {
    const ImageProcessParam::ImageColorMode colorMode = rendering_->GetProcessParamPtr()->colorMode;
    if (colorMode == ImageProcessParam::ColorModeLinear) return 1;
    if (colorMode == ImageProcessParam::ColorModeFileProfile) return 3;
    const std::string name = rendering_->GetProcessParamPtr()->GetWorkingSpaceName();
    const std::string proPhoto = StaticProfileTable::Description("ProPhotoRGB.icm");
    const std::string zynRGB = StaticProfileTable::Description("ZynRGB.icm");
    if (!proPhoto.empty() && name == proPhoto) return 2;
    if (!zynRGB.empty() && name == zynRGB) return 0;
    return 4;
}

void ExportTIFFImage::AddMainIFD(int next) {
    TiffBuilder& b = *builder_;
    Image* image = GetImage();
    const NbRect r = WrittenRect();
    const uint32_t W = uint32_t(r.Width()), H = uint32_t(r.Height());
    const int S = array_->GetChannels(), B = array_->GetBytesPerSample();
    const ImageProcessParam* params = rendering_->GetProcessParamPtr();
    b.NewIFD(MainIFD);
    AddLongEntry(b, TagNewSubfileType, 0);
    AddLongEntry(b, TagImageWidth, W);
    AddLongEntry(b, TagImageLength, H);
    AddBitsPerSample(b, S, B == 2 ? 16 : 8);
    AddShortEntry(b, TagCompression, 1);
    AddShortEntry(b, TagPhotometric, S == 3 ? 2 : 1);
    b.AddString(TagImageDescription, image->GetAnnotation());
    b.AddString(TagMake, image->GetCameraMake());
    AddModelEntry(&b);
    AddLongEntry(b, TagStripOffsets, 0);
    AddShortEntry(b, TagSamplesPerPixel, uint16_t(S));
    AddLongEntry(b, TagRowsPerStrip, H);
    AddLongEntry(b, TagStripByteCounts, uint32_t(MainImageBytes()));
    AddResolutionEntries(b, resolution_);
    if (S == 3) AddShortEntry(b, TagPlanarConfiguration, 1);
    AddShortEntry(b, TagResolutionUnit, GetResolutionUnitCode());
    b.AddString(TagSoftware, GetSoftwareName());
    std::string date;
    if (ToExifDateTime(image->GetDateTimeString(), &date)) b.AddString(TagDateTime, date);
    AddLongEntry(b, TagPrivateIFD, 0);
    b.AddString(TagCopyright, copyright_);
    const uint8_t* start = nullptr;
    uint32_t capacity = 0;
    if (iptc_.GetBuffer(&start, &capacity) && start && capacity != 0) {
        // The whole record, padded with zeros to whole LONGs: cutting it to
        // a multiple of four would cut its last dataset.
        iptcBytes_.assign(start, start + capacity);
        iptcBytes_.resize((uint64_t(capacity) + 3) & ~uint64_t(3), 0);
        TiffEntry e{TagIPTC, TiffTypeLong, uint32_t(iptcBytes_.size() / 4), iptcBytes_.data()};
        b.AddEntry(&e);
    }
    AddLongEntry(b, TagExifIFD, 0);
    if (embedProfile_ && rendering_->GetLookKind() == 3 && params->colorMode != ImageProcessParam::ColorModeLinear &&
        params->colorMode != ImageProcessParam::ColorModeGrayscale && !params->GetWorkingSpaceName().empty()) {
        if (ColorProfile* profile = FindWorkingSpace()) {
            const uint32_t size = profile->Size();
            iccBytes_.assign(size, 0);
            if (size && profile->CopyToBuffer(size, iccBytes_.data()) == 0) {
                TiffEntry e{TagICCProfile, TiffTypeUndefined, size, iccBytes_.data()};
                b.AddEntry(&e);
            }
        }
    }
    if (hasGPS_) AddLongEntry(b, TagGPSInfoIFD, 0);
    b.SetNextIFD(next);
}

void ExportTIFFImage::AddThumbnailIFD(int next) {
    TiffBuilder& b = *builder_;
    b.NewIFD(ThumbnailIFD);
    if (thumbnail_) {
        const NbRect t = thumbnail_->GetBounds();
        const uint32_t tw = uint32_t(t.Width()), th = uint32_t(t.Height());
        const int tc = thumbnail_->GetChannels();
        AddLongEntry(b, TagNewSubfileType, 1);
        AddLongEntry(b, TagImageWidth, tw);
        AddLongEntry(b, TagImageLength, th);
        AddBitsPerSample(b, array_->GetChannels() == 3 ? 3 : 1, 8);
        AddShortEntry(b, TagCompression, 1);
        AddShortEntry(b, TagPhotometric, tc == 3 ? 2 : 1);
        AddLongEntry(b, TagStripOffsets, 1);
        AddShortEntry(b, TagSamplesPerPixel, uint16_t(tc));
        AddLongEntry(b, TagRowsPerStrip, th);
        AddLongEntry(b, TagStripByteCounts, uint32_t(tc) * tw * th);
        AddResolutionEntries(b, resolution_);
        AddShortEntry(b, TagPlanarConfiguration, 1);
    }
    AddShortEntry(b, TagResolutionUnit, GetResolutionUnitCode());
    b.SetNextIFD(next);
}

void ExportTIFFImage::AddPrivateIFD(int next) {
    TiffBuilder& b = *builder_;
    b.NewIFD(PrivateIFD);
    const uint8_t version[4] = {1, 0, 0, 0};
    TiffEntry e{PrivTagDirectoryVersion, TiffTypeByte, 4, version};
    b.AddEntry(&e);
    b.AddString(PrivTagCameraSettingsText, GetCameraSettingsText());
    AddLongEntry(b, PrivTagExportMarker, 2);
    const uint32_t code = OutputColorSpaceCode();
    const uint32_t pair[2] = {code, code};
    TiffEntry c{PrivTagOutputColorSpace, TiffTypeLong, 2, pair};
    b.AddEntry(&c);
    b.SetNextIFD(next);
}

void ExportTIFFImage::WriteUnscaled(File& file) {
    int32_t stripCount = 1, rowsPerStrip = 1;
    ComputeStrips(&stripCount, &rowsPerStrip);
    ProgressAccumulator accumulator(progress_, stripCount);
    const int S = array_->GetChannels(), B = array_->GetBytesPerSample();
    thumbnail_.reset(new Thumbnail());
    thumbnail_->Setup(cropRect_, S, B, Thumbnail::Normal, Thumbnail::Average, -1);
    BlockOMemoryLock pinThumbnail(thumbnail_.get());
    WriteHeader(file);

    BlockOMemoryLock pinArray(array_);
    const uint64_t rowBytes = uint64_t(S) * uint64_t(cropRect_.Width()) * uint64_t(B);
    // With more than one lane in the worker pool the strips go into three
    // arrays in turn: while a strip renders here, the colour transform its
    // render held back runs for the one before on the other lanes, and the
    // one before that is written from its array on a lane of its own. The
    // file gets the same bytes in the same order.
    const uint64_t arrayRowBytes = (rowBytes + 3) & ~uint64_t(3);
    const StripArrays turn(*this, stripCount, arrayRowBytes * uint64_t(std::max(rowsPerStrip, 1)));
    const bool overlap = turn.overlap;
    ExportImageArray* const(&arrays)[3] = turn.at;

    // A rendered strip's rows as the file takes them.
    struct Strip {
        int64_t index = 0;
        ExportImageArray* array = nullptr;
        uint8_t* first = nullptr;
        int64_t rows = 0;
        uint64_t stride = 0;
        std::unique_ptr<DeferredStripTransform> transform; // still to run
    };
    Strip strips[3];
    auto renderStrip = [&](int64_t i, const NbRect& rect, ExportImageArray& into, Strip& strip) {
        rendering_->SetCrop(rect);
        into.RenderFromRendering(rendering_.get(), &accumulator, 1);
        // Only rows that were rendered for this strip are written.
        const NbRect got = into.GetBounds();
        if (!into.GetPixels() || rect.left < got.left || rect.top < got.top || rect.right > got.right ||
            rect.bottom > got.bottom)
            YLM_THROW(kTiffSaveFile, NbErrRenderFailed);
        strip.index = i;
        strip.array = &into;
        strip.first = into.GetPixelAddress(rect.left - got.left, rect.top - got.top);
        strip.rows = rect.Height();
        strip.stride = uint64_t(into.GetRowBytes());
    };
    // Once its pixels are all there: the strip's thumbnail rows, the label
    // on the first, then its samples in the file's byte order (in bands of
    // rows over the pool's lanes).
    auto completeStrip = [&](Strip& strip) {
        for (int64_t y = 0; y < strip.rows; ++y) thumbnail_->AddRow(strip.first + uint64_t(y) * strip.stride);
        if (strip.index == 0 && renderGPSText_) {
            const std::string text = GetImage()->GetGPSText();
            if (!text.empty()) strip.array->DrawTextLabel(text);
        }
        if (B == 2) SwapRows16(strip.first, strip.rows, strip.stride, rowBytes);
    };
    // Rows that lie back to back in the array go out as one block: one write
    // per strip instead of one per row.
    auto writeStrip = [&](const Strip& strip) {
        if (strip.stride == rowBytes) {
            WriteChecked(file, strip.first, rowBytes * uint64_t(strip.rows), kTiffSaveFile);
            return;
        }
        for (int64_t y = 0; y < strip.rows; ++y)
            WriteChecked(file, strip.first + uint64_t(y) * strip.stride, rowBytes, kTiffSaveFile);
    };
    int complete = -1, rendered = -1; // the strip to write next, the one whose transform runs next
    auto step = [&](const std::function<void()>& render) {
        StripStep(complete >= 0 ? std::function<void()>([&] { writeStrip(strips[complete]); })
                                : std::function<void()>(),
                  rendered >= 0 ? strips[rendered].transform.get() : nullptr, render);
        complete = rendered;
        rendered = -1;
        if (complete < 0) return;
        strips[complete].transform.reset();
        completeStrip(strips[complete]);
    };
    for (int64_t i = 0;; ++i) {
        const int64_t top = cropRect_.top + i * rowsPerStrip;
        if (top > cropRect_.bottom) break;
        const int64_t bottom = std::min<int64_t>(top + rowsPerStrip - 1, cropRect_.bottom);
        const NbRect rect(cropRect_.left, int32_t(top), cropRect_.right, int32_t(bottom));
        if (!overlap) {
            renderStrip(i, rect, *array_, strips[0]);
            completeStrip(strips[0]);
            writeStrip(strips[0]);
            continue;
        }
        const int next = int(i % 3);
        step([&] {
            StripTransformDeferral deferral;
            renderStrip(i, rect, *arrays[next], strips[next]);
            strips[next].transform = deferral.Take();
        });
        rendered = next;
    }
    // The last strip's transform beside the write of the one before, then
    // the last strip's bytes.
    if (rendered >= 0 || complete >= 0) step(std::function<void()>());
    if (complete >= 0) writeStrip(strips[complete]);
}

void ExportTIFFImage::WriteScaled(File& file) {
    int32_t stripCount = 1, rowsPerStrip = 1;
    ComputeStrips(&stripCount, &rowsPerStrip);
    ProgressAccumulator accumulator(progress_, stripCount);
    const int S = array_->GetChannels(), B = array_->GetBytesPerSample();
    NbRect thumbnailSource = outputRect_;
    thumbnailSource.MoveToOrigin();
    thumbnail_.reset(new Thumbnail());
    thumbnail_->Setup(thumbnailSource, S, B, Thumbnail::Normal, Thumbnail::Average, -1);
    BlockOMemoryLock pinThumbnail(thumbnail_.get());
    WriteHeader(file);

    NbRect destination(scaledRect_.left, scaledRect_.top, scaledRect_.right,
                       int32_t(std::min<int64_t>(int64_t(scaledRect_.top) + rowsPerStrip - 1, scaledRect_.bottom)));
    BlockOMemory work, receiving, line;
    BlockOMemoryLock pinWork(&work), pinReceiving(&receiving), pinLine(&line);
    const uint64_t pixelBytes = uint64_t(S) * uint64_t(B);
    const uint64_t lineBytes = pixelBytes * uint64_t(outputRect_.Width());
    const bool sideMargins = padding_.left != 0 || padding_.right != 0;
    if (!padding_.IsNull()) {
        line.Create(lineBytes);
        std::memset(line.GetData(), 0xFF, size_t(lineBytes));
    }
    WriteWhiteLinesOnTopOrBottom(file, padding_.top, line);

    BlockOMemoryLock pinArray(array_);
    const uint64_t rowOut = pixelBytes * uint64_t(scaledRect_.Width());
    for (bool first = true; destination.top <= scaledRect_.bottom; first = false) {
        size_t destinationBytes = 0;
        const NbRect source = BeginScaledStrip(first, destination, work, receiving, &destinationBytes, kTiffSaveFile);
        rendering_->SetCrop(source);
        array_->SetBounds(source);
        array_->RenderFromRendering(rendering_.get(), &accumulator, 1);
        const NbRect got = array_->GetBounds();
        if (!array_->GetPixels() || source.left < got.left || source.top < got.top || source.right > got.right ||
            source.bottom > got.bottom)
            YLM_THROW(kTiffSaveFile, NbErrRenderFailed);
        if (first && renderGPSText_) {
            const std::string text = GetImage()->GetGPSText();
            if (!text.empty()) array_->DrawTextLabel(text);
        }
        VrelSharpenPlanes from = InterleavedPlanes(
            S, B, array_->GetRowBytes(), source, array_->GetPixelAddress(source.left - got.left, source.top - got.top));
        auto* receive = static_cast<uint8_t*>(receiving.GetData());
        VrelSharpenPlanes to = InterleavedPlanes(S, B, int32_t(rowOut), destination, receive);
        if (int code = scaler_->ProcessStrip(work.GetData(), source, &from, destination, &to,
                                             &ExportImage::ContinueProgress, this))
            YLM_THROW(kTiffSaveFile, code);
        // The scaler may have moved the destination to an aligned address.
        auto* rows = static_cast<uint8_t*>(to.plane[0]);
        if (!rows || rows < receive ||
            uint64_t(rows - receive) + rowOut * uint64_t(destination.Height()) > destinationBytes)
            YLM_THROW(kTiffSaveFile, NbErrScalerNoBuffers);
        if (!sideMargins) {
            // The resampled rows lie back to back: the thumbnail takes them
            // in native order (the high byte of each 16-bit sample), then the
            // strip goes out as one block.
            const uint64_t bytes = rowOut * uint64_t(destination.Height());
            for (int64_t y = 0; y < destination.Height(); ++y) thumbnail_->AddRow(rows + uint64_t(y) * rowOut);
            if (B == 2) SwapRow16(rows, bytes);
            WriteChecked(file, rows, bytes, kTiffSaveFile);
        }
        for (int64_t y = 0; sideMargins && y < destination.Height(); ++y) {
            uint8_t* written = static_cast<uint8_t*>(line.GetData());
            std::memcpy(written + uint64_t(padding_.left) * pixelBytes, rows + uint64_t(y) * rowOut, size_t(rowOut));
            thumbnail_->AddRow(written);
            if (B == 2) SwapRow16(written, lineBytes);
            WriteChecked(file, written, lineBytes, kTiffSaveFile);
        }
        destination.top = destination.bottom + 1;
        destination.bottom = int32_t(std::min<int64_t>(int64_t(destination.bottom) + rowsPerStrip, scaledRect_.bottom));
    }
    WriteWhiteLinesOnTopOrBottom(file, padding_.bottom, line);
}

void ExportTIFFImage::WriteWhiteLinesOnTopOrBottom(File& file, int lineCount, BlockOMemory& line) {
    if (lineCount < 1) return;
    if (!line.GetData() || line.GetSize() == 0) YLM_THROW(kTiffWhiteLines, NbErrFileWriteFailed);
    std::memset(line.GetData(), 0xFF, size_t(line.GetSize()));
    for (int i = 0; i < lineCount; ++i) {
        if (thumbnail_) thumbnail_->AddRow(static_cast<const uint8_t*>(line.GetData()));
        try {
            if (file.Write(line.GetData(), 1, size_t(line.GetSize())) < size_t(line.GetSize()))
                YLM_THROW(kTiffWhiteLines, NbErrFileWriteFailed);
        } catch (const YlmErrp& e) {
            if (e.Get() && std::string(e.Get()->GetMessage()) == kTiffWhiteLines) throw;
            // Why the write failed stays with the error.
            YLM_THROW_ERRNO(kTiffWhiteLines,
                            e.GetCode() == NbErrFileTooLarge ? NbErrFileTooLarge : NbErrFileWriteFailed,
                            e.GetSystemError());
        } catch (...) {
            // Any other failure of the write is a failed write of these lines.
            YLM_THROW(kTiffWhiteLines, NbErrFileWriteFailed);
        }
    }
}

} // namespace NimbalCore
