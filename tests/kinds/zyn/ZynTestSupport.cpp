/*
 * Writes sample camera files and renders them along two roads, the Vq calls and the core's image
 * classes, bringing both results into the same packed Picture so that tests can compare them byte
 * by byte. The fixture writers turn a kind into options, build the bytes in memory and then write
 * them out. Interface renders report failure in the picture's status, while core renders let
 * exceptions pass to the caller, where CodeOf can turn them into a number. For a quarter turn the
 * core renders need their buffer sized with the sides already swapped.
 */
#include "ZynTestSupport.h"

#include "Image.h"
#include "ImageWerks.h"
#include "ImageRendering.h"
#include "RenderBuffer.h"
#include "YlmErrp.h"
#include "ZyrCameraFile.h"
#include "ZyrOldestSample.h"
#include "ZyrWriter.h"

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <stdexcept>

namespace zyntest {

using namespace NimbalCore;

namespace {

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open ends here too, since writing to a stream that is not open sets its fail state.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The rows of a rendered buffer, without their padding.
Picture FromBuffer(RenderBuffer& buffer, int channels, int bytes) {
    Picture p;
    const NbRect b = buffer.GetBounds();
    p.width = int(b.Width());
    p.height = int(b.Height());
    p.channels = channels;
    p.bytes = bytes;
    const size_t row = size_t(p.width) * size_t(channels) * size_t(bytes);
    const auto* data = static_cast<const uint8_t*>(buffer.GetData());
    for (int y = 0; y < p.height; ++y) {
        // Steps by the buffer's own row length but copies only the samples, so padding never
        // enters a comparison. A row of 132 RGB pixels at 16 bits gives 132 * 3 * 2 = 792 bytes.
        const uint8_t* from = data + size_t(y) * size_t(buffer.GetRowBytes());
        p.data.insert(p.data.end(), from, from + row);
    }
    return p;
}

// A buffer of w x h pixels at the depth, RGB or gray, its rows packed.
void Describe(RenderBuffer& buffer, int64_t w, int64_t h, int depth, bool gray) {
    const int channels = gray ? 1 : 3, bytes = depth / 8;
    buffer.SetPixelType(gray ? PixelArray::Gray : PixelArray::RGB);
    buffer.SetBytesPerSample(bytes);
    // The rectangle's right and bottom edges are inclusive: 132 x 100 pixels are 0 to 131 and 0 to
    // 99.
    buffer.SetBounds(NbRect(0, 0, int32_t(w - 1), int32_t(h - 1)));
    buffer.SetRowBytes(int32_t(w * channels * bytes));
}

// The rendering in such a buffer, at the scale, of the area as the core
// takes it.
Picture RenderInto(ImageRendering& rendering, int64_t w, int64_t h, int scale, int area, int depth, bool gray) {
    RenderBuffer buffer;
    Describe(buffer, w, h, depth, gray);
    buffer.RenderFrom(&rendering, nullptr, scale, area);
    return FromBuffer(buffer, gray ? 1 : 3, depth / 8);
}

} // namespace

std::string WriteRaw(const lumora::test::TempFolder& folder, const std::string& name, const ZyrSampleOptions& options,
                     const RawEdit& edit) {
    ZyrWriter writer(options.order);
    const ZyrSample::Ifds ifds = ZyrSample::Fill(writer, options);
    // The edit comes after the sample's entries are in place and before Build lays out the file.
    // An empty edit must be skipped, because calling an empty std::function throws.
    if (edit) edit(writer, ifds);
    const std::string path = folder.file(name);
    Write(path, writer.Build());
    return path;
}

std::string WriteFixture(const lumora::test::TempFolder& folder, const std::string& name, Fixture kind, uint32_t width,
                         uint32_t height) {
    const std::string path = folder.file(name);
    if (kind == Fixture::CameraJpeg || kind == Fixture::RgbTiff) {
        ZyrCameraFileOptions o;
        // Set before the width, which depends on it: the default 132 becomes 520 for an RGB TIFF
        // and stays 132 for a camera JPEG.
        o.rgbTiff = kind == Fixture::RgbTiff;
        // RGB TIFF files are wider than 512 pixels.
        o.width = o.rgbTiff ? std::max<uint32_t>(width, 520) : width;
        o.height = height;
        o.settingsData = true;
        o.tagWord = 1;
        Write(path, ZyrCameraFile::Make(o));
        return path;
    }
    // Width and height are not used for this kind; the file keeps the size its own options start
    // with.
    if (kind == Fixture::Oldest) {
        ZyrOldestOptions o;
        Write(path, ZyrOldestSample::Make(o));
        return path;
    }
    const ZyrSampleOptions o = FixtureOptions(kind, width, height);
    return WriteRaw(folder, name, o, o.colour ? Looks(2) : RawEdit());
}

RawEdit Looks(int count) {
    // The count is captured by value, since the edit runs after this call has returned.
    return [count](ZyrWriter& w, const ZyrSample::Ifds& ifds) {
        std::vector<uint16_t> curve(4096);
        for (uint32_t i = 0; i < curve.size(); ++i) curve[i] = uint16_t(i);
        // Clears all ten curve and matrix slots first, so that no look the sample already had
        // survives beyond count. With a count of 2, only 3610, 3611, 3670 and 3671 are written
        // again.
        for (int look = 0; look < 10; ++look) {
            w.Remove(ifds.privateIfd, uint16_t(3610 + look));
            w.Remove(ifds.privateIfd, uint16_t(3670 + look));
        }
        for (int look = 0; look < count; ++look) {
            w.Shorts(ifds.privateIfd, uint16_t(3610 + look), curve);
            // The identity matrix in hundredths, 100/100 on the diagonal and 0/100 elsewhere; with
            // the straight curve above, a look maps each value to itself.
            w.Rationals(
                ifds.privateIfd, uint16_t(3670 + look),
                {{100, 100}, {0, 100}, {0, 100}, {0, 100}, {100, 100}, {0, 100}, {0, 100}, {0, 100}, {100, 100}}, 10);
        }
    };
}

ZyrSampleOptions FixtureOptions(Fixture kind, uint32_t width, uint32_t height) {
    ZyrSampleOptions o;
    o.sensorWidth = width;
    o.sensorHeight = height;
    o.tagWord = 1;
    o.settingsData = true;
    // The mono kinds share the model of family 1, so the colour flag below is what sets them
    // apart. WriteFixture also reads that flag to decide whether to add looks.
    o.model = (kind == Fixture::Family3 || kind == Fixture::Family3Ljpeg) ? "ZYNM16" : "ZYNM11";
    o.colour = kind != Fixture::Mono && kind != Fixture::MonoLjpeg;
    o.ljpegSensor = kind == Fixture::Family1Ljpeg || kind == Fixture::Family3Ljpeg || kind == Fixture::MonoLjpeg;
    return o;
}

Picture RenderThroughInterface(const std::string& path, uint32_t type, int subsample, float rotation,
                               const SdkRect* window) {
    Picture p;
    ImageInfoRecord info;
    std::memset(&info, 0, sizeof info);
    if ((p.status = VqOpenImageFile(path.c_str(), &info))) return p;
    auto close = [&] { VqCloseImage(&info); };
    // The chain stops at the first call that answers non-zero and keeps that answer as the status.
    // Without a window the last call is skipped and the whole output is rendered.
    if ((p.status = VqSetImageType(&info, type)) || (p.status = VqSetSubSample(&info, int16_t(subsample))) ||
        (p.status = VqSetRotateType(&info, rotation)) || (window && (p.status = VqSetOutputWindow(&info, window)))) {
        close();
        return p;
    }
    // Read only after type, subsampling, rotation and window are set, since the output's size and
    // layout depend on them.
    const ImageGeometry& g = info.geometry;
    p.width = g.outputWidth;
    p.height = g.outputHeight;
    p.channels = g.channels;
    p.bytes = g.bytesPerSample;
    p.data.assign(size_t(p.width) * size_t(p.height) * size_t(p.channels) * size_t(p.bytes), 0);
    // One buffer for the whole picture: each strip follows the last.
    ImageBufferRecord buffer{p.data.data(), uint32_t(p.data.size()), 0, [](void* at, uint32_t bytes, int32_t) -> void* {
                                 return static_cast<uint8_t*>(at) + bytes;
                             }};
    // A failing render still returns the sizes and the buffer, so a caller must look at the status
    // before the samples.
    p.status = VqGetImage(&info, &buffer, nullptr);
    close();
    return p;
}

Picture ThumbnailThroughInterface(const std::string& path, uint32_t type, float rotation) {
    Picture p;
    ImageInfoRecord info;
    std::memset(&info, 0, sizeof info);
    if ((p.status = VqOpenImageFile(path.c_str(), &info))) return p;
    if ((p.status = VqSetImageType(&info, type)) || (p.status = VqSetRotateType(&info, rotation))) {
        VqCloseImage(&info);
        return p;
    }
    const ImageGeometry& g = info.geometry;
    // The thumbnail takes the record's full sides, not the output sides the render above uses, and
    // its array is sized by the record's own byte count.
    p.width = g.fullWidth;
    p.height = g.fullHeight;
    p.channels = g.channels;
    p.bytes = g.bytesPerSample;
    p.data.assign(size_t(g.fullBytes), 0);
    p.status = VqGetThumbnail(&info, p.data.data());
    VqCloseImage(&info);
    return p;
}

Picture RenderThroughCore(const ImageRef& image, const ImageProcessParam& params, int scale, int depth, bool gray) {
    ImageRendering rendering(image, params);
    // The level's size as the core divides the image (a level the image does
    // not offer is rendered all the same).
    const NbRect native = image->GetNativeImageRect();
    // Whole-number division drops the remainder: 132 x 100 at scale 8 gives 16 x 12.
    int64_t w = native.Width() / scale, h = native.Height() / scale;
    // Only exact quarter turns swap the sides, so 16 x 12 becomes 12 x 16; at 0 or 180 degrees
    // they stay.
    if (params.rotation == 90.0f || params.rotation == 270.0f) std::swap(w, h);
    return RenderInto(rendering, w, h, scale, 1, depth, gray);
}

Picture ThumbnailThroughCore(const ImageRef& image, const ImageProcessParam& params, int depth, bool gray) {
    const NbRect area = image->GetNativeThumbnailRect();
    int64_t w = area.Width(), h = area.Height();
    if (params.rotation == 90.0f || params.rotation == 270.0f) std::swap(w, h);
    RenderBuffer buffer;
    Describe(buffer, w, h, depth, gray);
    // The interface writes its thumbnail at the start of the array; what it
    // does not reach stays as it was, here zero.
    const uint64_t bytes = uint64_t(buffer.GetRowBytes()) * uint64_t(h);
    // The storage has to exist before it can be cleared, so it is created here and not left to the
    // render.
    buffer.Create(bytes);
    std::memset(buffer.GetData(), 0, size_t(bytes));
    image->RenderThumbnail(params, buffer);
    return FromBuffer(buffer, gray ? 1 : 3, depth / 8);
}

Picture RenderOffered(const ImageRef& image, const ImageProcessParam& params, int scale, bool crop, int depth,
                      bool gray) {
    ImageRendering rendering(image, params);
    NbRect area;
    if (crop) {
        // The crop's rectangle is used as the rendering gives it, with no swap here, unlike the
        // level's below.
        area = rendering.GetCropDimensions();
    } else {
        const std::map<int, NbRect> levels = image->GetAvailableResolutions();
        const auto found = levels.find(scale);
        if (found == levels.end()) return Picture();
        area = found->second;
        // Swapping the inclusive edges relies on the level starting at 0, 0: edges 131 and 99
        // become 99 and 131.
        if (params.rotation == 90.0f || params.rotation == 270.0f) area = NbRect(0, 0, area.bottom, area.right);
    }
    // The core's render takes 0 for the crop, any other value for the whole image.
    return RenderInto(rendering, area.Width(), area.Height(), crop ? 1 : scale, crop ? 0 : 1, depth, gray);
}

ImageProcessParam LinearParams(Image* image, float rotation) {
    // A copy, so the image's own parameters stay as they were.
    ImageProcessParam params = *image->GetProcessParams();
    params.colorMode = ImageProcessParam::ColorModeLinear;
    params.rotation = rotation;
    params.sharpenAmount = 0;
    // Resets any crop the file's settings brought, so that the parameters cover the whole native
    // image.
    params.crop = image->GetNativeImageRect();
    params.workingSpaceName = image->GetSourceColorSpaceName();
    return params;
}

// Only YlmErrp is turned into a code; an exception of another type passes through to the caller.
int CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const YlmErrp& e) {
        return e.GetCode();
    }
    return 0;
}

ZynImage* Zyn(const ImageRef& image) { return dynamic_cast<ZynImage*>(image.Get()); }

ImageRef OpenFile(const std::string& path) {
    ImageRef image;
    // The inner check covers the answer of OpenImage, the outer one a thrown error. Neither stops
    // the test, so the reference returned may be empty and callers have to check it.
    EXPECT_EQ(CodeOf([&] { EXPECT_EQ(ImageWerks().OpenImage(FilePathSpec(path), image), 0) << path; }), 0);
    return image;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, not as an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const lumora::test::TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so without the sort a comparison with a list of
    // names could fail by chance.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zyntest
