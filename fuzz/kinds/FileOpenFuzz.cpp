// Whole files from anywhere, opened as the program opens them: through the
// camera interface's own open call, then through the image factory, which
// offers the file to the finished TIFF and JPEG kinds, the model drivers and
// the camera interface in turn. Run with a low allocation limit, an allocation
// sized by a length the file claims but does not hold is a finding.
#include "ColorEngine.h"
#include "Image.h"
#include "ImagePool.h"
#include "ImageRef.h"
#include "ImageWerks.h"
#include "InstalledImageKinds.h"
#include "NbErrorCodes.h"
#include "Vq.h"
#include "YlmErrp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace NimbalCore;

namespace {

// One file per process; the pool knows an image by its path, so each input's
// image leaves the pool before the next input is written.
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
    if (!WriteFile(raw, data, size) || !WriteFile(any, data, size)) return 0;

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
    // offered: the finished TIFF and JPEG kinds, then the drivers and the
    // interface.
    try {
        ImageRef image;
        if (ImageWerks().OpenImage(FilePathSpec(any), image) == 0 && image) {
            image->GetIPTCRecord();
            image->GetImageInfoText();
        }
    } catch (const YlmErrp&) {
    } catch (NbErrorCodes) {
    }
    ImagePool::Instance()->Remove(FilePathSpec(any));
    return 0;
}
