/*
 * Saves the rendered picture as a JPEG in two passes: the rows are compressed into a temporary
 * file, then the headers and that stream are written to the target. The order is forced by the
 * thumbnails, which are fed by the same rows as the main compressor and so are complete only after
 * the last row, while the headers that carry them come first in the file. SaveFile sets the
 * array's format, chooses the scaled or unscaled writer, and puts the array back afterwards. Both
 * writers must start the thumbnails before the main compressor, hand it exactly the output's
 * height in rows from top to bottom, and then finish it.
 */
#include "ExportJPEGImage.h"

#include "BlockOMemory.h"
#include "BlockOMemoryLock.h"
#include "ExportImageArray.h"
#include "ExportOutputFile.h"
#include "File.h"
#include "FilePathSpec.h"
#include "Image.h"
#include "JPEGCompressor.h"
#include "JpegQualityPreset.h"
#include "NbErrorCodes.h"
#include "ProgressAccumulator.h"
#include "ScopeGuard.h"
#include "StBlockOMemoryPoolExceptionDisabler.h"
#include "StripRendering.h"
#include "Thumbnail.h"
#include "WorkerPool.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <unistd.h>

namespace NimbalCore {

namespace {

constexpr const char* kSaveFile = "ExportJPEGImage::SaveFile";
constexpr const char* kWhiteLines = "ExportJPEGImage::WriteWhiteLinesOnTopOrBottom";
// mkstemp requires the six trailing X characters and replaces them with the unique part of the
// name.
constexpr const char* kTemporaryPattern = "LumoraXXXXXX";

// The density is stored in 16 bits, so values outside that range are clamped rather than wrapped:
// 300 stays 300, 70000 becomes 65535 and -5 becomes 0.
uint16_t Density(int32_t resolution) { return uint16_t(std::clamp<int32_t>(resolution, 0, 0xFFFF)); }

NbRect AtOrigin(NbRect r) {
    r.MoveToOrigin();
    return r;
}

} // namespace

// The base constructor must have filled rendering_ before the colour mode is read here. A
// rendering without process parameters counts as not grayscale. This flag goes to the main
// compressor as it is; the number of channels is decided separately in SetupArrayFormat.
ExportJPEGImage::ExportJPEGImage(ImageRendering& rendering, const FilePathSpec& target, ExportImageArray* array)
    : ExportImage(rendering, target, array) {
    exportFormat_ = FormatJPEG;
    densityUnit_ = JPEGCompressor::DotsPerInch;
    const ImageProcessParam* params = rendering_->GetProcessParamPtr();
    grayscale_ = params && params->colorMode == ImageProcessParam::ColorModeGrayscale;
}

ExportJPEGImage::~ExportJPEGImage() {
    // The compressors hold no library state past Finish; an export that
    // stopped half-way releases it here.
    previewCompressor_.reset();
    exifThumbnailCompressor_.reset();
    // The main compressor was given plain pointers to both thumbnails, so it goes before them.
    mainCompressor_.reset();
    exifThumbnail_.reset();
    RemoveTemporaryFile();
}

std::unique_ptr<File> ExportJPEGImage::MakeOutputStream(const FilePathSpec& path) {
    return std::unique_ptr<File>(new File(path));
}

// ---- Files --------------------------------------------------------------------

// The compressed stream's file: a new name in the temporary folder for every
// export, made exclusively, so exports never share or follow one.
std::string ExportJPEGImage::MakeTemporaryFile() {
    // mkstemp edits the name in place, hence the writable, zero-terminated copy. It also creates
    // the file, which reserves the name after the descriptor is closed; SaveFile then reopens it
    // by path through its own stream.
    std::string pattern = GetTempFolderPath();
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    pattern += kTemporaryPattern;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        // errno is copied at once, before another call can overwrite it.
        const int why = errno;
        YLM_THROW_ERRNO(kSaveFile, NbErrFileOpenFailed, why);
    }
    ::close(fd);
    // The path is recorded only after creation succeeded, so RemoveTemporaryFile has nothing to
    // unlink when mkstemp fails.
    temporaryPath_ = name.data();
    return temporaryPath_;
}

// Clearing the path makes a second call do nothing, which matters because the normal end of a
// save, its failure guard and the destructor all call this.
void ExportJPEGImage::RemoveTemporaryFile() {
    if (temporaryPath_.empty()) return;
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
}

// ---- SaveFile -------------------------------------------------------------------

void ExportJPEGImage::SaveFile() {
    if (!rendering_ || !array_) return;
    NbRect crop = rendering_->GetCropDimensions();
    // A crop of at most one pixel in either direction counts as no crop, and the whole image is
    // exported instead.
    if (crop.Width() <= 1 || crop.Height() <= 1) {
        rendering_->SetCrop(rendering_->GetImageBounds());
        crop = rendering_->GetCropDimensions();
    }
    // Without a resize all three rectangles stay equal to the crop, so this must come before
    // SetupResize.
    cropRect_ = scaledRect_ = outputRect_ = crop;
    densityUnit_ = units_ == 1 ? JPEGCompressor::DotsPerCentimetre : JPEGCompressor::DotsPerInch;

    // Nothing is rendered before both files are known to be writable; the
    // target itself is replaced only at the very end.
    ExportOutputFile output(target_);
    output.CheckWritable(kSaveFile);
    std::unique_ptr<File> target, temporary;
    // A save that fails leaves the target and the array as they were: each
    // step is undone on its own, so that one undo that fails stops no other.
    const lumora::ScopeFail restoreFormat([this] {
        // The flag is still false when the failure came before SetupArrayFormat; the saved values
        // would then not be the array's own.
        if (formatChanged_) RestoreArrayFormat();
    });
    // Guards run in the reverse of their declaration: both files are closed first, then the
    // temporary one is removed, the output is discarded, and the array format comes back last. The
    // streams and the output are declared above the guards so that they still exist at that point.
    const lumora::ScopeFail discard([&output] { output.Discard(); });
    const lumora::ScopeFail removeTemporary([this] { RemoveTemporaryFile(); });
    const lumora::ScopeFail closeTemporary([&temporary] {
        if (temporary) temporary->Close();
    });
    const lumora::ScopeFail closeTarget([&target] {
        if (target) target->Close();
    });
    const FilePathSpec targetPath = output.Create(kSaveFile);
    const FilePathSpec temporaryPath(MakeTemporaryFile());
    target = MakeOutputStream(targetPath);
    temporary = MakeOutputStream(temporaryPath);
    target->Open(File::WriteBinary);
    temporary->Open(File::WriteBinary);
    if (!target->IsOpen() || !temporary->IsOpen()) YLM_THROW(kSaveFile, NbErrFileOpenFailed);

    // The format is saved first because SetupArrayFormat overwrites it and also reads the saved
    // colour mode. SetupResize follows since it needs the channel count chosen there.
    SaveArrayFormat();
    SetupArrayFormat();
    // Whatever non-zero code the set-up returns, the caller sees this one error.
    if (SetupResize(outputChannels_) != 0) YLM_THROW(kSaveFile, NbErrExportTooLarge);
    if (resizeEnabled_)
        WriteScaled(*temporary);
    else
        WriteUnscaled(*temporary);
    // By now the chosen writer has finished the main compressor and with it compressed both
    // thumbnails, which the headers need.
    WriteHeaders(*target);
    CopyCompressedStream(*target, *temporary);
    temporary->Close();
    RemoveTemporaryFile();
    target->Close();
    // The target stream has to be closed before the finished file takes over the target's name.
    output.Commit(kSaveFile);
    // Rendering strips moved the crop to the last strip, so the export's own crop is set again.
    rendering_->SetCrop(cropRect_);
    if (formatChanged_) RestoreArrayFormat();
}

// The colour mode is kept as input for SetupArrayFormat, with colour assumed when there are no
// parameters; RestoreArrayFormat puts back just the three array values.
void ExportJPEGImage::SaveArrayFormat() {
    savedPixelType_ = array_->GetPixelType();
    savedChannels_ = array_->GetChannels();
    savedBytesPerSample_ = array_->GetBytesPerSample();
    const ImageProcessParam* params = rendering_->GetProcessParamPtr();
    savedColorMode_ = params ? params->colorMode : ImageProcessParam::ColorModeColor;
}

void ExportJPEGImage::SetupArrayFormat() {
    using P = ImageProcessParam;
    const std::vector<P::ImageColorMode> modes = GetImage()->GetSupportedColorModes();
    const bool colourOffered = std::find(modes.begin(), modes.end(), P::ColorModeColor) != modes.end();
    // Linear mode gives one channel only if the image cannot offer colour. Linear with colour
    // among the supported modes gives 3 channels, linear without it gives 1, and grayscale gives 1
    // in both cases.
    const bool gray =
        savedColorMode_ == P::ColorModeGrayscale || (savedColorMode_ == P::ColorModeLinear && !colourOffered);
    outputChannels_ = gray ? 1 : 3;
    array_->SetPixelType(outputChannels_ == 1 ? PixelArray::Gray : PixelArray::RGB);
    array_->SetChannels(outputChannels_);
    array_->SetBytesPerSample(1);
    formatChanged_ = true;
}

void ExportJPEGImage::RestoreArrayFormat() {
    array_->SetPixelType(savedPixelType_);
    array_->SetChannels(savedChannels_);
    array_->SetBytesPerSample(savedBytesPerSample_);
    formatChanged_ = false;
}

// The tables count only as a pair: if the luma table is not available the chroma table is not
// asked for, and StartMainCompressor then passes null for both. The calls also receive quality_ to
// fill in, which the main and both thumbnail compressors use later.
void ExportJPEGImage::GetQuantTables() {
    // The export's quality code is the preset's column, of row 0.
    const int code = NormalizePresetCode(qualityCode_);
    Image* image = GetImage();
    tablesValid_ = image->GetJPEGQuantizationTables(false, 0, code, lumaTable_, &quality_);
    if (tablesValid_) tablesValid_ = image->GetJPEGQuantizationTables(true, 0, code, chromaTable_, &quality_);
}

// ---- Compression ----------------------------------------------------------------

void ExportJPEGImage::MakeThumbnails() {
    // The thumbnails see the rows the compressor gets: the written picture,
    // margins included, at the output's size.
    const NbRect source = AtOrigin(outputRect_);
    // The channel count is read from the array, so SetupArrayFormat must have run.
    const int channels = array_->GetChannels();
    thumbnail_.reset(new Thumbnail());
    thumbnail_->SetLimitsForModel(GetImage()->GetCameraModel());
    thumbnail_->Setup(source, channels, 1, Thumbnail::Normal, Thumbnail::Average, -1);
    exifThumbnail_.reset(new Thumbnail());
    exifThumbnail_->Setup(source, channels, 1, kExifThumbnailKind, Thumbnail::Average, -1);
    thumbnailsReady_ = thumbnailsCompressed_ = false;
}

// MakeThumbnails must come first, because the compressor takes the addresses of both thumbnails
// here and feeds them from the rows it is given.
void ExportJPEGImage::StartMainCompressor(File& temporary) {
    GetQuantTables();
    mainCompressor_.reset(new JPEGCompressor(int(outputRect_.Width()), int(outputRect_.Height()), outputChannels_,
                                             tablesValid_ ? lumaTable_ : nullptr, tablesValid_ ? chromaTable_ : nullptr,
                                             quality_, Density(resolution_), densityUnit_, kMainChunkBytes,
                                             exifThumbnail_.get(), thumbnail_.get(), false, grayscale_, &temporary));
    if (const int status = mainCompressor_->Start())
        YLM_THROW_ERRNO(kSaveFile, status, mainCompressor_->SinkSystemError());
}

void ExportJPEGImage::WriteMainRow(const uint8_t* row) {
    if (const int status = mainCompressor_->WriteRow(row))
        YLM_THROW_ERRNO(kSaveFile, status, mainCompressor_->SinkSystemError());
}

// The order matters: the compressor has to end before the thumbnails it feeds are finished, and
// CompressThumbnails throws unless both are finished and the ready flag is set.
void ExportJPEGImage::FinishMainCompressor() {
    if (const int status = mainCompressor_->Finish())
        YLM_THROW_ERRNO(kSaveFile, status, mainCompressor_->SinkSystemError());
    thumbnail_->Finish();
    exifThumbnail_->Finish();
    thumbnailsReady_ = true;
    CompressThumbnails();
}

// The array may come back larger than the strip, so the result is an offset into it. For a strip
// starting at column 100, row 640 in an array whose bounds start at 96, 640, dx is 4 and dy is 0.
// The rendering's crop is left on this strip.
void ExportJPEGImage::RenderStrip(const NbRect& strip, ProgressCB* progress, ExportImageArray& into, int32_t* dx,
                                  int32_t* dy) {
    rendering_->SetCrop(strip);
    // Empty bounds first: a strip the array did not render is never taken
    // for the pixels of an earlier one.
    into.SetBounds(NbRect(0, 0, -1, -1));
    into.RenderFromRendering(rendering_.get(), progress, 1);
    const NbRect got = into.GetBounds();
    if (!into.GetPixels() || strip.left < got.left || strip.top < got.top || strip.right > got.right ||
        strip.bottom > got.bottom)
        YLM_THROW(kSaveFile, NbErrRenderFailed);
    *dx = strip.left - got.left;
    *dy = strip.top - got.top;
}

// Only ever shortens strips, and recounts them when it does. With 2000 RGB pixels a row takes 6000
// bytes, 174 rows fit into 1048576 bytes, and rounding down to whole 64-row pieces gives 128; a
// picture 3000 rows high then needs 24 strips.
void ExportJPEGImage::LimitUnscaledStrips(int32_t* stripCount, int32_t* rowsPerStrip) {
    const uint64_t rowBytes = uint64_t(cropRect_.Width()) * uint64_t(std::max(array_->GetChannels(), 1));
    if (rowBytes == 0) return;
    const uint64_t fit = kUnscaledStripBytes / rowBytes / kStripRowMultiple * kStripRowMultiple;
    // Very wide rows round down to 0 and are raised to 64 rows, even if the strip then exceeds the
    // byte limit: at 18000 bytes a row only 58 would fit.
    const int32_t limit = int32_t(std::min<uint64_t>(std::max<uint64_t>(fit, kStripRowMultiple), INT32_MAX));
    if (*rowsPerStrip <= limit) return;
    *rowsPerStrip = limit;
    *stripCount = int32_t((uint64_t(cropRect_.Height()) + uint64_t(limit) - 1) / uint64_t(limit));
}

void ExportJPEGImage::WriteUnscaled(File& temporary) {
    int32_t stripCount = 1, rowsPerStrip = 1;
    ComputeStrips(&stripCount, &rowsPerStrip);
    LimitUnscaledStrips(&stripCount, &rowsPerStrip);
    // Progress is divided by the number of strips, so it is set up after the limit has changed
    // that number.
    ProgressAccumulator accumulator(progress_, stripCount);
    MakeThumbnails();
    BlockOMemoryLock pinPreview(thumbnail_.get()), pinExif(exifThumbnail_.get());
    StartMainCompressor(temporary);

    BlockOMemoryLock pinArray(array_);
    // With more than one lane in the worker pool the strips go into three
    // arrays in turn: while a strip renders here, the colour transform its
    // render held back runs for the one before on the other lanes, and the
    // rows of the one before that are compressed from its array on a lane
    // of their own. The compressor gets the same rows in the same order.
    const uint64_t rowBytes = uint64_t(cropRect_.Width()) * uint64_t(std::max(array_->GetChannels(), 1));
    // Rows are rounded up to a multiple of four bytes for sizing the spare arrays: 6003 bytes
    // become 6004.
    const uint64_t arrayRowBytes = (rowBytes + 3) & ~uint64_t(3);
    const StripArrays turn(*this, stripCount, arrayRowBytes * uint64_t(std::max(rowsPerStrip, 1)));
    const bool overlap = turn.overlap;
    ExportImageArray* const(&arrays)[3] = turn.at;
    // Describes rows that stay in their array. The pointer holds until that array is rendered into
    // again, which is why a strip must be compressed before its array's next turn.
    struct Strip {
        const uint8_t* first = nullptr;
        int64_t rows = 0;
        uint64_t stride = 0;
        std::unique_ptr<DeferredStripTransform> transform; // still to run
    };
    Strip strips[3];
    auto compress = [&](const Strip& strip) {
        StBlockOMemoryPoolExceptionDisabler quiet;
        for (int64_t y = 0; y < strip.rows; ++y) WriteMainRow(strip.first + uint64_t(y) * strip.stride);
    };
    // The address and the row stride are taken after rendering, because they depend on the bounds
    // the array came back with.
    auto renderStrip = [&](const NbRect& rect, ExportImageArray& into, Strip& strip) {
        int32_t dx = 0, dy = 0;
        RenderStrip(rect, &accumulator, into, &dx, &dy);
        strip.first = into.GetPixelAddress(dx, dy);
        strip.rows = rect.Height();
        strip.stride = uint64_t(into.GetRowBytes());
    };
    // Both are indices into strips, with -1 for none. Strip 0 is rendered in the first step,
    // transformed in the second while strip 1 renders, and compressed in the third while strip 2
    // renders. The fourth step can therefore reuse array 0.
    int transformed = -1, rendered = -1; // the strip to compress next, the one whose transform runs next
    auto step = [&](const std::function<void()>& render) {
        StripStep(transformed >= 0 ? std::function<void()>([&] { compress(strips[transformed]); })
                                   : std::function<void()>(),
                  rendered >= 0 ? strips[rendered].transform.get() : nullptr, render);
        // The transform has run once StripStep returns, so it is dropped and the strip moves on to
        // the compression stage. The caller sets rendered again after a step that rendered
        // something.
        if (rendered >= 0) strips[rendered].transform.reset();
        transformed = rendered;
        rendered = -1;
    };

    // Every strip, however short, is rendered and each of its rows written
    // once: the compressor must get exactly the picture's height.
    for (int32_t i = 0; i < stripCount; ++i) {
        // The positions are computed in 64 bits so that the sum cannot overflow near the end of
        // the range; the last strip is cut at the crop's bottom row, which belongs to the picture.
        const int64_t top = int64_t(cropRect_.top) + int64_t(i) * rowsPerStrip;
        if (top > cropRect_.bottom) break;
        const int64_t bottom = std::min<int64_t>(top + rowsPerStrip - 1, cropRect_.bottom);
        const NbRect rect(cropRect_.left, int32_t(top), cropRect_.right, int32_t(bottom));
        // Without spare arrays there is no deferral, so the strip's pixels are final when
        // rendering returns and can be compressed directly. Both indices stay at -1 and the steps
        // after the loop are skipped.
        if (!overlap) {
            renderStrip(rect, *array_, strips[0]);
            compress(strips[0]);
            continue;
        }
        const int next = i % 3;
        step([&] {
            // The deferral covers just this render. What it held back moves into the strip, and
            // the next step must run it before the rows are compressed.
            StripTransformDeferral deferral;
            renderStrip(rect, *arrays[next], strips[next]);
            strips[next].transform = deferral.Take();
        });
        rendered = next;
    }
    // The last strip's transform beside the compression of the one before,
    // then the last strip's rows.
    if (rendered >= 0 || transformed >= 0) step(std::function<void()>());
    if (transformed >= 0) compress(strips[transformed]);
    FinishMainCompressor();
}

// Strips are counted in rows of the scaled picture, and the scaler says which source rectangle
// each one needs. White margins are added around the result, so the compressor receives the top
// margin, the scaled rows and the bottom margin, together the output's height.
void ExportJPEGImage::WriteScaled(File& temporary) {
    int32_t stripCount = 1, rowsPerStrip = 1;
    ComputeStrips(&stripCount, &rowsPerStrip);
    ProgressAccumulator accumulator(progress_, stripCount);
    MakeThumbnails();
    BlockOMemoryLock pinPreview(thumbnail_.get()), pinExif(exifThumbnail_.get());
    StartMainCompressor(temporary);

    const int S = array_->GetChannels();
    const uint64_t pixelBytes = uint64_t(S);
    // A line spans the output with its margins, rowOut only the scaled picture. For RGB with an
    // output width of 1000, a scaled width of 800 and a left margin of 100, a line has 3000 bytes
    // and the 2400 picture bytes start at byte 300.
    const uint64_t lineBytes = pixelBytes * uint64_t(outputRect_.Width());
    const uint64_t rowOut = pixelBytes * uint64_t(scaledRect_.Width());
    BlockOMemory work, receiving, line;
    BlockOMemoryLock pinWork(&work), pinReceiving(&receiving), pinLine(&line);
    const bool sideMargins = padding_.left != 0 || padding_.right != 0;
    if (!padding_.IsNull()) {
        line.Create(lineBytes);
        // 0xFF in every sample is white for both gray and RGB. Later rows overwrite only the
        // middle of the line, so the side margins stay white without being filled again.
        std::memset(line.GetData(), 0xFF, size_t(lineBytes));
    }
    WriteWhiteLinesOnTopOrBottom(padding_.top, line);

    NbRect destination(scaledRect_.left, scaledRect_.top, scaledRect_.right,
                       int32_t(std::min<int64_t>(int64_t(scaledRect_.top) + rowsPerStrip - 1, scaledRect_.bottom)));
    BlockOMemoryLock pinArray(array_);
    for (bool first = true; destination.top <= scaledRect_.bottom; first = false) {
        size_t destinationBytes = 0;
        const NbRect source = BeginScaledStrip(first, destination, work, receiving, &destinationBytes, kSaveFile);
        int32_t dx = 0, dy = 0;
        RenderStrip(source, &accumulator, *array_, &dx, &dy);
        VrelSharpenPlanes from =
            InterleavedPlanes(S, 1, array_->GetRowBytes(), source, array_->GetPixelAddress(dx, dy));
        auto* receive = static_cast<uint8_t*>(receiving.GetData());
        VrelSharpenPlanes to = InterleavedPlanes(S, 1, int32_t(rowOut), destination, receive);
        if (int code = scaler_->ProcessStrip(work.GetData(), source, &from, destination, &to,
                                             &ExportImage::ContinueProgress, this))
            YLM_THROW(kSaveFile, code);
        // The scaler may have moved the destination to an aligned address.
        auto* rows = static_cast<uint8_t*>(to.plane[0]);
        // Since the rows may start later in the buffer than asked, the check covers that shift
        // plus all rows of the strip, before anything is read from them.
        if (!rows || rows < receive ||
            uint64_t(rows - receive) + rowOut * uint64_t(destination.Height()) > uint64_t(receiving.GetSize()))
            YLM_THROW(kSaveFile, NbErrScalerNoBuffers);
        StBlockOMemoryPoolExceptionDisabler quiet;
        for (int64_t y = 0; y < destination.Height(); ++y) {
            const uint8_t* row = rows + uint64_t(y) * rowOut;
            if (sideMargins) {
                auto* padded = static_cast<uint8_t*>(line.GetData());
                std::memcpy(padded + uint64_t(padding_.left) * pixelBytes, row, size_t(rowOut));
                row = padded;
            }
            WriteMainRow(row);
        }
        // The edges are inclusive. With scaled rows 0 to 249 and 100 rows per strip the strips are
        // 0-99, 100-199 and 200-249; top then becomes 250 and the loop ends.
        destination.top = destination.bottom + 1;
        destination.bottom = int32_t(std::min<int64_t>(int64_t(destination.bottom) + rowsPerStrip, scaledRect_.bottom));
    }
    WriteWhiteLinesOnTopOrBottom(padding_.bottom, line);
    FinishMainCompressor();
}

// Zero or negative counts return before the buffer is looked at, so an export without margins may
// pass an empty one.
void ExportJPEGImage::WriteWhiteLinesOnTopOrBottom(int rows, BlockOMemory& row) {
    if (rows < 1) return;
    if (!row.GetData() || row.GetSize() == 0 || !mainCompressor_) YLM_THROW(kWhiteLines, NbErrFileWriteFailed);
    // The buffer is filled anew because, with margins present, it may still hold the last picture
    // row when the bottom margin is written.
    std::memset(row.GetData(), 0xFF, size_t(row.GetSize()));
    for (int i = 0; i < rows; ++i)
        if (mainCompressor_->WriteRow(static_cast<const uint8_t*>(row.GetData())) != 0)
            YLM_THROW_ERRNO(kWhiteLines, NbErrFileWriteFailed, mainCompressor_->SinkSystemError());
}

// Runs once per export, after the last row; a second call throws because the thumbnails' pixels
// have been freed. The compressed streams stay in their compressors for the header writers.
void ExportJPEGImage::CompressThumbnails() {
    if (!thumbnail_ || !exifThumbnail_ || !thumbnail_->IsFinished() || !exifThumbnail_->IsFinished() ||
        thumbnailsCompressed_ || !thumbnailsReady_)
        YLM_THROW(kSaveFile, kThumbnailsNotReady);
    // The Exif thumbnail is compressed with three channels even in a gray export, while the
    // preview keeps the channels it was built with.
    if (exifThumbnail_->GetChannels() == 1) exifThumbnail_->ConvertGrayToRGB();
    CompressThumbnail(*exifThumbnail_, exifThumbnailCompressor_, &exifThumbnailUsable_);
    exifThumbnail_->Free();
    CompressThumbnail(*thumbnail_, previewCompressor_, &previewUsable_);
    thumbnail_->Free();
    thumbnailsCompressed_ = true;
}

// An error status from the compressor does not stop the save: it leaves the usable flag false. An
// exception does stop it, and is reported as a short transfer whatever its cause.
void ExportJPEGImage::CompressThumbnail(Thumbnail& thumbnail, std::unique_ptr<JPEGCompressor>& compressor,
                                        bool* usable) {
    *usable = false;
    try {
        BlockOMemoryLock pin(&thumbnail);
        const NbRect bounds = thumbnail.GetBounds();
        const int width = int(bounds.Width()), height = int(bounds.Height());
        // No output file and no thumbnails are passed, so the stream is collected in the
        // compressor's memory.
        compressor.reset(new JPEGCompressor(width, height, thumbnail.GetChannels(), nullptr, nullptr, quality_,
                                            Density(resolution_), densityUnit_, kThumbnailChunkBytes, nullptr, nullptr,
                                            false, false, nullptr));
        int status = compressor->Start();
        for (int y = 0; status == 0 && y < height; ++y) status = compressor->WriteRow(thumbnail.GetPixelAddress(0, y));
        // Finish is called even after a failed start or row, so both results have to be checked.
        const int finished = compressor->Finish();
        // A stream that did not complete is kept out of the file.
        *usable = status == 0 && finished == 0 && compressor->GetCompressedData() != nullptr;
    } catch (...) {
        // Whatever stopped the compressor (memory, the encoder's own error),
        // the thumbnail did not go out whole.
        YLM_THROW(kSaveFile, kShortTransfer);
    }
}

// The size is found by seeking to the end of the temporary file, which is then reopened because it
// had been opened for writing. The target is positioned at its end, behind the headers.
void ExportJPEGImage::CopyCompressedStream(File& target, File& temporary) {
    temporary.Seek(0, 2);
    const int64_t size = temporary.GetPosition();
    temporary.Close();
    temporary.Open(File::ReadBinary);
    target.Seek(0, 2);
    temporary.Seek(0, 0);
    // A small file needs no more than its own size.
    std::vector<uint8_t> buffer(size_t(std::clamp<int64_t>(size, 0, kCopyBufferBytes)));
    bool first = true;
    for (int64_t left = size; left > 0; first = false) {
        // A stream of 2500000 bytes is copied in pieces of 1048576, 1048576 and 402848 bytes; an
        // empty one copies nothing.
        const size_t n = size_t(std::min<int64_t>(left, kCopyBufferBytes));
        if (temporary.Read(buffer.data(), 1, n) != n) YLM_THROW(kSaveFile, kShortTransfer);
        // The stream's own start-of-image marker: the headers wrote one.
        const size_t skip = first && n >= 2 && buffer[0] == 0xFF && buffer[1] == 0xD8 ? 2 : 0;
        if (target.Write(buffer.data() + skip, 1, n - skip) != n - skip) YLM_THROW(kSaveFile, kShortTransfer);
        // The count follows the bytes read, including the two marker bytes that were not written.
        left -= int64_t(n);
    }
}

} // namespace NimbalCore
