// Whole files from anywhere, opened as the program opens them: through the
// camera interface's own open call, then through the image factory under
// every name the program gives such a file (no known extension, which
// offers it to every kind in turn; the raw extension, which tries the raw
// kinds first; the folder plug-in's own extension), and through the raw
// kind of the camera interface, forced as the factory forces the oldest
// models' files. Whatever opens gives its information and renders its
// thumbnail, as a slide of the contact sheet does. Run with a low allocation
// limit, an allocation sized by a length the file claims but does not hold
// is a finding.
#include "ColorEngine.h"
#include "Image.h"
#include "ImageKinds.h"
#include "ImagePool.h"
#include "ImageProcessParam.h"
#include "ImageRef.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "InstalledImageKinds.h"
#include "NbErrorCodes.h"
#include "RenderBuffer.h"
#include "Vq.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace NimbalCore;

namespace {

// One file per name and process; the pool knows an image by its path, so
// each input's images leave the pool before the next input is written.
std::string Scratch(const char* extension) {
    return (std::filesystem::temp_directory_path() / ("lumora-fuzz-open-" + std::to_string(::getpid()) + extension))
        .string();
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

// What a slide asks of an image: its texts and its thumbnail, into a
// cleared buffer of the image's thumbnail rectangle.
void LookAt(const ImageRef& image) {
    image->GetIPTCRecord();
    image->GetImageInfoText();
    const NbRect area = image->GetNativeThumbnailRect();
    if (area.Width() <= 0 || area.Height() <= 0) return;
    const std::vector<ImageProcessParam::ImageColorMode> modes = image->GetSupportedColorModes();
    const bool gray = std::find(modes.begin(), modes.end(), ImageProcessParam::ColorModeColor) == modes.end();
    ImageRendering rendering(image, *image->GetProcessParams());
    RenderBuffer buffer;
    buffer.SetPixelType(gray ? PixelArray::Gray : PixelArray::RGB);
    buffer.SetBytesPerSample(1);
    buffer.SetBounds(NbRect(0, 0, int32_t(area.Width() - 1), int32_t(area.Height() - 1)));
    buffer.SetRowBytes(int32_t(area.Width() * (gray ? 1 : 3)));
    buffer.RenderThumbnailFrom(&rendering);
}

// Runs one way of opening; a kind's refusal, or its failure on what it
// opened, is an answer like any other.
template <class Open> void Try(Open open) {
    try {
        ImageRef image;
        if (open(image) == 0 && image) LookAt(image);
    } catch (const YlmErrp&) {
    } catch (NbErrorCodes) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The drivers, the colour module and the profiles of the build tree, as
    // the program finds them beside itself.
    const std::filesystem::path build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    ::setenv("LUMORA_PROGRAM_DIR", (build / "bin").c_str(), 0);
    ::setenv("LUMORA_SYSTEM_DIR", (build / "share" / "lumora" / "system").c_str(), 0);
    InstalledImageKinds::Install();
    ColorEngine::Instance(0, 1);
    ImagePool::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string raw = Scratch(".ZYR");
    static const std::string any = Scratch(".bin");
    static const std::string plugIn = Scratch(".zpx");
    if (!WriteFile(raw, data, size) || !WriteFile(any, data, size) || !WriteFile(plugIn, data, size)) return 0;

    // The camera interface alone, which reads raw files, camera JPEG files
    // and RGB TIFF files.
    ImageInfoRecord info;
    std::memset(&info, 0, sizeof info);
    if (VqOpenImageFile(raw.c_str(), &info) == 0) {
        union {
            uint32_t words[6];
            VqIptcRecord iptc;
        } value{};
        VqGetExtension(&info, 26, &value);
        VqCloseImage(&info);
    }

    // Every kind in the factory's order, as a file of no known extension is
    // offered: the folder plug-ins, the finished TIFF and JPEG kinds, then
    // the drivers and the interface.
    for (const std::string& path : {any, raw, plugIn}) {
        Try([&](ImageRef& image) { return ImageWerks().OpenImage(FilePathSpec(path), image); });
        ImagePool::Instance()->Remove(FilePathSpec(path));
    }

    // The raw kind of the camera interface, which the kinds before it in the
    // factory's order may leave untried.
    Try([&](ImageRef& image) {
        ImageKinds* kinds = ImageKinds::Get();
        Image* made = kinds ? kinds->NewCameraInterfaceImage(FilePathSpec(raw)) : nullptr;
        if (!made) return int(NbErrUnsupportedImage);
        image = ImageRef(made);
        return kinds->OpenCameraInterfaceImage(made, 1);
    });
    ImagePool::Instance()->Remove(FilePathSpec(raw));
    return 0;
}
