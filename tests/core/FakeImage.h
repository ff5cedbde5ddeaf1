/*
 * Simulates an image whose pixels, camera settings and failures are all set by the test, on top of
 * the real Image logic. A render call is recorded first and, once pixels exist, goes through
 * Image::RenderImageInternal, while the sample source below copies the requested part out of the
 * pixel vector. FillPattern must therefore run before any call that reads pixels, and again after
 * the image rectangle changes. Public switches make single calls fail, and public counters and
 * logs show which calls came in.
 */
#pragma once
// An image kind for the core's tests: its pixels live in memory, it counts
// the calls the core makes of it, and its opening time comes from a clock the
// test sets. Rotation maps rectangles by quarter turns of its native bounds.
#include "Image.h"
#include "ImageRef.h"
#include "NbErrorCodes.h"
#include "YlmErrp.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>
#include "ProgressCB.h"
#include <string>

namespace coretest {

using namespace NimbalCore;

class FakeImage : public Image {
public:
    // The opening time of the next Open; 0 leaves the real time.
    static inline std::atomic<time_t> clock{0};
    // Shared by all instances and not reset here, so a test should compare it with the value it
    // read beforehand.
    static inline std::atomic<int> deleted{0};

    // Rectangles include their last row and column: the default image is (0, 0, 2999, 1999) and
    // the thumbnail 160 x 107.
    FakeImage(const std::string& path, int32_t width = 3000, int32_t height = 2000) : Image(FilePathSpec(path)) {
        imageRect_ = NbRect(0, 0, width - 1, height - 1);
        thumbnailRect_ = NbRect(0, 0, 159, 106);
    }
    ~FakeImage() override { ++deleted; }

    int Open() override {
        ++opens;
        Image::Open();
        // Must follow Image::Open so that the test's time is the one that stays.
        if (const time_t t = clock.load()) openTime_ = t;
        return 0;
    }
    void Close() override {
        ++closes;
        Image::Close();
    }
    int EnsureOpen() override {
        ++ensureOpens;
        // A nonzero result goes straight back without reaching Image::EnsureOpen; the call has
        // been counted all the same.
        if (ensureOpenResult) return ensureOpenResult;
        return Image::EnsureOpen();
    }

    // Pixels: native 16-bit RGB, interleaved, row after row.
    void FillPattern() {
        const int64_t w = imageRect_.Width(), h = imageRect_.Height();
        pixels.resize(size_t(w * h * 3));
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                uint16_t* p = &pixels[size_t((y * w + x) * 3)];
                // Each channel has its own formula, so swapped channels or shifted pixels show up
                // in comparisons. Values wrap at 65536: for x = 300, y = 2 the first is 77100 + 6
                // - 65536 = 11570, the second 526 + 1500 = 2026 and the third 302 * 131 + 7 =
                // 39569.
                p[0] = uint16_t(x * 257 + y * 3);
                p[1] = uint16_t(y * 263 + x * 5);
                p[2] = uint16_t((x ^ y) * 131 + 7);
            }
    }
    // Does no range check: the coordinates must lie inside the image and the pattern must be
    // filled.
    const uint16_t* Pixel(int64_t x, int64_t y) const { return &pixels[size_t((y * imageRect_.Width() + x) * 3)]; }
    void GetImageRectangleFromCameraSDK(int renderKind, const ImageProcessParam&, const FilterRect& rect, float,
                                        VrelSharpenPlanes& layout, int, int, ProgressCB* progress) override {
        // Recorded before the progress check, so cancelled calls are in the logs too.
        ++sdkCalls;
        sdkRects.push_back(rect);
        sdkKinds.push_back(renderKind);
        // Progress is asked once before the copy and once after it. A refusal at 0 leaves the
        // destination untouched, while one at 100 throws with the samples already written.
        if (progress && !progress->Progress(0)) YLM_THROW("FakeImage::Data", NbErrRenderCancelled);
        // Interleaved 16-bit RGB, as the pixels are held: whole rows at once.
        auto* first = static_cast<uint8_t*>(layout.plane[0]);
        // Only a packed layout in the same channel order can take whole rows: 6 bytes per pixel
        // with the planes 2 bytes apart. Planar or reversed layouts go sample by sample below.
        if (layout.pixelStride == 6 && layout.plane[1] == first + 2 && layout.plane[2] == first + 4) {
            for (int32_t r = 0; r < layout.rows; ++r)
                std::memcpy(first + int64_t(r) * layout.rowStride, Pixel(rect.left, rect.top + r),
                            size_t(layout.columns) * 6);
        } else {
            // The layout decides how many rows and columns are copied; the rectangle gives only
            // the starting corner.
            for (int32_t r = 0; r < layout.rows; ++r)
                for (int32_t c = 0; c < layout.columns; ++c) {
                    const uint16_t* src = Pixel(rect.left + c, rect.top + r);
                    for (int k = 0; k < 3; ++k) {
                        // Widening to 64 bits before multiplying keeps the offset from overflowing
                        // on large images.
                        auto* d = static_cast<uint8_t*>(layout.plane[k]) + int64_t(r) * layout.rowStride +
                                  int64_t(c) * layout.pixelStride;
                        std::memcpy(d, &src[k], 2);
                    }
                }
        }
        if (progress && !progress->Progress(100)) YLM_THROW("FakeImage::Data", NbErrRenderCancelled);
    }
    void SetParmsInImageForLinearRendering(ImageProcessParam&) override {}
    void EndRender() override { ++endRenders; }
    // Lets a test choose the kind directly; RenderImage passes 0 and RenderThumbnail 2.
    void RenderKind(const ImageProcessParam& params, PixelArray& destination, bool useCrop, ProgressCB* progress,
                    int kind) {
        RenderImageInternal(params, destination, useCrop, progress, kind);
    }

    ImageProcessParam GetAtCaptureParams() override { return ImageProcessParam(); }
    ImageProcessParam GetAutoParams() override { return ImageProcessParam(); }
    ImageProcessParam GetCustomParams() override { return ImageProcessParam(); }
    time_t GetCaptureTime() override { return captureTime_; }
    void RenderImage(const ImageProcessParam& params, PixelArray& destination, bool useCrop, ProgressCB* progress,
                     int renderScale) override {
        ++renders;
        // Set before rendering starts, and kept afterwards for the test to read.
        resolutionDivisor_ = renderScale;
        lastUseCrop = useCrop;
        lastRenderParams = params;
        // Without pixels the call is only recorded, which suits tests that care about the
        // arguments alone.
        if (!pixels.empty()) RenderImageInternal(params, destination, useCrop, progress, 0);
    }
    void RenderThumbnail(const ImageProcessParam& params, PixelArray& destination) override {
        ++thumbnailRenders;
        if (!pixels.empty()) RenderImageInternal(params, destination, false, nullptr, 2);
    }
    bool ComputeExposureTableFromLevels(float, float, float, int entries, uint16_t* table) override {
        if (exposureTable.empty()) return false;
        // Repeats a short table until all entries are filled: three values over five entries give
        // 0, 1, 2, 0, 1 as source indexes.
        for (int i = 0; i < entries; ++i) table[i] = exposureTable[size_t(i) % exposureTable.size()];
        return true;
    }
    NbRect GetNativeImageRect() override { return imageRect_; }
    NbRect GetNativeThumbnailRect() override { return thumbnailRect_; }
    NbRect GetImageRect() override {
        // Compares exact values, so just 90 and 270 swap the sides: 3000 x 2000 becomes (0, 0,
        // 1999, 2999).
        const float r = processParams_.rotation;
        if (r == 90.0f || r == 270.0f)
            return NbRect(0, 0, int32_t(imageRect_.Height() - 1), int32_t(imageRect_.Width() - 1));
        return imageRect_;
    }

    // The source rectangle lies in the image turned by toAngle and is
    // turned clockwise by fromAngle: (native, r, 0) gives the view's crop,
    // (view's, 360 - r, r) the native one. Other than quarter turns are
    // refused.
    ValidationCodes MapRectBetweenRotations(const NbRect& source, float fromAngle, NbRect* out,
                                            float toAngle) override {
        ++maps;
        // A refused map is still counted, and the output rectangle stays as it was.
        if (refuseMaps) return ImageProcessParam::RotationNotQuarter;
        // Adding two full turns brings small negative angles into range: -90 becomes 630, then
        // 270.
        const float turn = std::fmod(fromAngle + 720.0f, 360.0f);
        if (std::fmod(turn, 90.0f) != 0.0f || std::fmod(toAngle, 90.0f) != 0.0f)
            return ImageProcessParam::RotationNotQuarter;
        int32_t w = int32_t(imageRect_.Width()), h = int32_t(imageRect_.Height());
        // The source lies in the image already turned by toAngle, so an odd number of quarter
        // turns starts with the sides swapped.
        if (std::fmod(toAngle + 360.0f, 180.0f) != 0.0f) std::swap(w, h);
        NbRect r = source;
        for (int q = int(turn / 90.0f); q > 0; --q) {
            // One clockwise quarter turn: the old bottom edge becomes the left one. With h = 2000,
            // (10, 20, 109, 69) becomes (1930, 10, 1979, 109). The sides are swapped after each
            // turn because the next one needs the height of the turned image; three more turns
            // bring the rectangle back.
            r = NbRect(h - 1 - r.bottom, r.left, h - 1 - r.top, r.right);
            std::swap(w, h);
        }
        *out = r;
        return ImageProcessParam::Valid;
    }
    ValidationCodes ValidateProcessParams(const ImageProcessParam& params) override {
        ++validations;
        // Refuses by throwing rather than by a returned code, so callers can be tested on that
        // path; a crop starting at (3, 0) is enough.
        if (refuseOddCrop && ((params.crop.left & 1) || (params.crop.top & 1)))
            YLM_THROW("FakeImage::ValidateProcessParams", NbErrInvalidValue);
        return ImageProcessParam::Valid;
    }
    void GetProcessParamsFromSDK() override {
        ++sdkReads;
        // Thrown before the assignment, so a failed read keeps the earlier parameters.
        if (sdkFailure) YLM_THROW("FakeImage::GetProcessParamsFromSDK", sdkFailure);
        processParams_ = sdkParams;
    }
    void FreeCachedData() override { ++frees; }
    bool GetJPEGQuantizationTables(bool, int, int, int*, int*) override { return false; }
    bool HasThumbnail() override { return true; }
    bool GetCameraJPEGQuantizationTables(bool, int, int, int*, int*) override { return false; }
    std::vector<ImageProcessParam::ImageColorMode> GetSupportedColorModes() override { return colorModes; }
    std::string GetAnnotation() override { return annotationText; }
    void SetAnnotation(const std::string& text) override { annotationText = text; }
    // Each rename takes the next scripted code (0 or none: it succeeds) and
    // renames the file, or only changes the path with renameInMemory.
    void Rename(const FilePathSpec& newPath) override {
        // Logged before any scripted failure, so refused attempts are listed as well.
        renamedTo.push_back(newPath.GetPath());
        if (!renameCodes.empty()) {
            // Each attempt uses up one code: with {5, 0} the first rename throws 5, the second
            // goes through, and later ones find the list empty.
            const int code = renameCodes.front();
            renameCodes.erase(renameCodes.begin());
            if (code) YLM_THROW("FakeImage::Rename", code);
        }
        if (!renameInMemory) return Image::Rename(newPath);
        // The old path has to be saved before path_ is overwritten; no file is touched on this
        // branch.
        previousPath_ = path_;
        path_ = FilePathSpec(newPath.GetPath());
    }

    // What the tests set and read.
    using Image::dateTimeString_;
    using Image::cameraModel_;
    using Image::cameraMake_;
    using Image::gpsText_;
    using Image::serialNumber_;
    using Image::imageNumber_;
    using Image::infoTextHead_;
    using Image::cameraSettingsBlock_;
    using Image::copyright_;
    using Image::captureTime_;
    using Image::isColor_;
    using Image::levelsLimits_;
    using Image::levelsMinimumGap_;
    using Image::sourceBitDepth_;
    using Image::imageRect_;
    using Image::openTime_;
    using Image::previewRect_;
    using Image::levelsOption_;
    using Image::thumbnailRect_;
    using Image::stripRows_;
    using Image::resolutionDivisor_;

    std::vector<uint16_t> pixels;
    std::vector<uint16_t> exposureTable;
    // Entry i here and entry i of sdkKinds belong to the same call.
    std::vector<FilterRect> sdkRects;
    std::vector<int> sdkKinds;
    // ensureOpenResult is an input set by the test, unlike the two counters beside it.
    int sdkCalls = 0, endRenders = 0, ensureOpenResult = 0;
    int opens = 0, closes = 0, ensureOpens = 0, renders = 0, thumbnailRenders = 0, maps = 0, validations = 0,
        sdkReads = 0, frees = 0;
    bool refuseMaps = false;
    bool refuseOddCrop = false;
    // An error code to throw on each settings read until the test sets it back to 0.
    int sdkFailure = 0;
    bool lastUseCrop = false;
    ImageProcessParam sdkParams;
    ImageProcessParam lastRenderParams;
    std::vector<ImageProcessParam::ImageColorMode> colorModes;
    std::string annotationText;
    std::vector<int> renameCodes;
    std::vector<std::string> renamedTo;
    bool renameInMemory = false;
};

} // namespace coretest
