#include "SweepRoads.h"

#include "AddressSpace.h"
#include "AllocationLimit.h"

#include "ColorEngine.h"
#include "ContactSheet.h"
#include "ExportImageArray.h"
#include "ExportJPEGImage.h"
#include "ExportSizeOptions.h"
#include "FinishedJPEGImage.h"
#include "FinishedTIFFImage.h"
#include "Histogram.h"
#include "IPTCNAARecord2.h"
#include "ImageKinds.h"
#include "ImagePool.h"
#include "ImageRef.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "InstalledImageKinds.h"
#include "NbErrorCodes.h"
#include "ProImage.h"
#include "RenderBuffer.h"
#include "ScalePlugIn.h"
#include "YlmErrp.h"
#include "ZynImage.h"

#include "CameraHandleMap.h"
#include "DirectoryEntry.h"
#include "DriverState.h"
#include "FolderScanCamera.h"
#include "Vq.h"

#include "Kestra.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sweep {

using namespace NimbalCore;

const char* const kImageKinds[] = {"zyn", "tiff", "jpeg", "driver 0", "driver 1", "driver 2", "folder plug-in"};
const size_t kImageKindCount = sizeof kImageKinds / sizeof kImageKinds[0];

namespace {

// Rows of the strip buffer a client of the interface renders through, as
// the interface's own client does.
constexpr size_t kStripRows = 64;
// The settings the interface answers in the two calls of its camera-settings
// text: its length, then the text into the caller's buffer.
constexpr uint32_t kSettingsLength = 17;
constexpr uint32_t kSettingsText = 18;
// The one camera setting an image writes back into its file (the tag).
constexpr uint32_t kCameraSetting = 3;

void Road(const std::string& name) {
    const std::string line = "road: " + name + "\n";
    (void)::write(STDERR_FILENO, line.data(), line.size());
}

[[noreturn]] void FailCheck(const std::string& what) {
    const std::string line = "failed: " + what + "\n";
    (void)::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(kFailedCheck);
}

// Runs a road; a refusal the program's callers catch (the core's error, an
// error code) ends it and is a pass. Anything else thrown would end the
// program: a failure.
void Guarded(const std::function<void()>& road) {
    try {
        road();
    } catch (const YlmErrp&) {
    } catch (NbErrorCodes) {
    } catch (int) {
    } catch (const std::exception& e) {
        FailCheck(std::string("threw ") + e.what());
    } catch (...) {
        FailCheck("threw something else");
    }
}

// A caller's buffer with guard bytes behind it, which tell a write past its
// end also where no sanitizer watches.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : size_(size), bytes_(size + kGuard, kGuardByte) {}
    uint8_t* Data() { return bytes_.data(); }
    size_t Size() const { return size_; }
    bool Intact() const {
        return std::all_of(bytes_.begin() + ptrdiff_t(size_), bytes_.end(), [](uint8_t b) { return b == kGuardByte; });
    }

private:
    static constexpr size_t kGuard = 4096;
    static constexpr uint8_t kGuardByte = 0xA5;
    size_t size_;
    std::vector<uint8_t> bytes_;
};

// ---- The camera interface --------------------------------------------------

// Whether the interface opened the file.
bool InterfaceRoads(const std::string& file) {
    Road("interface open");
    ImageInfoRecord info;
    std::memset(&info, 0, sizeof info);
    if (VqOpenImageFile(file.c_str(), &info) != 0 || info.handle == 0) return false;

    Road("interface camera settings");
    int32_t length = 0;
    if (VqGetExtension(&info, kSettingsLength, &length) == 0 && length > 0) {
        // A caller sizes its buffer by the length the interface answers.
        GuardedBuffer text{size_t(length)};
        void* buffer = text.Data();
        VqGetExtension(&info, kSettingsText, &buffer);
        if (!text.Intact()) FailCheck("the interface's camera-settings text ran past the length it answered");
    }
    Road("interface IPTC");
    union {
        uint32_t words[6];
        VqIptcRecord iptc;
    } value{};
    if (VqGetExtension(&info, VQ_EXT_IPTC, &value) == 0 && value.iptc.length && value.iptc.data) {
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(value.iptc.data),
                                  static_cast<const uint8_t*>(value.iptc.data) + value.iptc.length);
    }

    Road("interface thumbnail");
    const ImageGeometry& g = info.geometry;
    if (g.fullBytes > 0) {
        std::vector<uint8_t> thumbnail(size_t(g.fullBytes));
        VqGetThumbnail(&info, thumbnail.data());
    }

    Road("interface render");
    const size_t rowBytes =
        size_t(std::max(g.outputWidth, 0)) * size_t(std::max(g.channels, 0)) * size_t(std::max(g.bytesPerSample, 0));
    const size_t rows = std::clamp<size_t>(size_t(std::max(g.outputHeight, 0)), 1, kStripRows);
    std::vector<uint8_t> strip(std::max<size_t>(rowBytes * rows, 1));
    ImageBufferRecord buffer{strip.data(), uint32_t(strip.size()), 0,
                             [](void* at, uint32_t, int32_t) -> void* { return at; }};
    VqGetImage(&info, &buffer, nullptr);
    VqCloseImage(&info);
    return true;
}

// The folder camera over a folder holding the file: its listing, then each
// entry opened through the interface, as a client lists a card.
void InterfaceFolderRoad(const std::string& folder) {
    Road("interface folder");
    using lumora::vq::FolderCamera;
    auto camera = std::make_unique<lumora::vq::FolderScanCamera>();
    CameraRecord record;
    std::memset(&record, 0, sizeof record);
    record.cameraKind = VQ_CAMERA_KIND_FOLDER;
    std::snprintf(record.folder, sizeof record.folder, "%s/", folder.c_str());
    const uint32_t status = camera->Open(&record);
    record.cameraId = lumora::vq::Driver().cameras->Add(camera.get());
    camera->record().cameraId = record.cameraId;
    const uint32_t count = status == 0 ? FolderCamera::Count(camera->imageList()) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        lumora::vq::DirectoryEntry entry;
        (void)FolderCamera::GetAt(camera->imageList(), i + 1, entry);
        ImageInfoRecord info;
        std::memset(&info, 0, sizeof info);
        if (VqOpenImage(&record, int32_t(i), nullptr, &info) == 0) VqCloseImage(&info);
    }
    camera->Close();
    lumora::vq::Driver().cameras->Remove(record.cameraId);
}

// ---- The image kinds -----------------------------------------------------

int OpenAs(const std::string& kind, const FilePathSpec& path, ImageRef& out) {
    auto open = [&](Image* made) {
        if (!made) return int(NbErrUnsupportedImage);
        ImageRef image(made);
        const int code = image->Open();
        if (code == 0) out = image;
        return code;
    };
    ImageKinds* kinds = ImageKinds::Get();
    if (kind == "zyn") {
        Image* made = kinds->NewCameraInterfaceImage(path);
        ImageRef image(made);
        const int code = kinds->OpenCameraInterfaceImage(made, 1);
        if (code == 0) out = image;
        return code;
    }
    if (kind == "tiff") return open(kinds->NewFinishedTIFFImage(path));
    if (kind == "jpeg") return open(kinds->NewFinishedJPEGImage(path));
    if (kind.rfind("driver ", 0) == 0) {
        const int driver = kind.back() - '0';
        const std::vector<int> started = ImagePool::Instance()->StartedDriverKinds();
        if (std::find(started.begin(), started.end(), driver) == started.end()) return NbErrUnsupportedImage;
        return open(kinds->NewDriverImage(path, driver));
    }
    if (kind == "folder plug-in") {
        for (const ImageKinds::FolderPlugIn& plugIn : kinds->GetFolderPlugIns())
            if (open(plugIn.newImage(path)) == 0) return 0;
        return NbErrUnsupportedImage;
    }
    return NbErrUnsupportedImage;
}

bool IsGray(Image* image) {
    const std::vector<ImageProcessParam::ImageColorMode> modes = image->GetSupportedColorModes();
    return std::find(modes.begin(), modes.end(), ImageProcessParam::ColorModeColor) == modes.end();
}

// A buffer of the area's size, as a view makes it.
void SizeBuffer(RenderBuffer& buffer, int64_t width, int64_t height, bool gray) {
    buffer.SetPixelType(gray ? PixelArray::Gray : PixelArray::RGB);
    buffer.SetBytesPerSample(1);
    buffer.SetBounds(NbRect(0, 0, int32_t(width - 1), int32_t(height - 1)));
    buffer.SetRowBytes(int32_t(width * (gray ? 1 : 3)));
}

std::string Text(const NbRect& r) {
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "]";
}

void CheckParameters(const std::string& kind, Image* image) {
    auto check = [&](const char* which, const std::function<ImageProcessParam()>& make) {
        ImageProcessParam params;
        try {
            params = make();
        } catch (const YlmErrp&) {
            return;
        } catch (NbErrorCodes) {
            return;
        }
        const int code = int(image->ValidateProcessParams(params));
        if (code != 0)
            FailCheck(kind + ": the " + which + " parameter set fails the image's own check (" + std::to_string(code) +
                      "): look \"" + params.lookName + "\", crop " + Text(params.crop) + ", rotation " +
                      std::to_string(int(params.rotation)));
    };
    // The sets the program applies, when it offers them: the image's own,
    // the original settings, the automatic ones, the custom balance.
    const std::vector<ImageProcessParam::BalanceType> types = image->GetSupportedBalanceTypes();
    auto offers = [&](ImageProcessParam::BalanceType type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    check("current", [&] { return *image->GetProcessParams(); });
    if (image->HasAtCaptureParams()) check("at-capture", [&] { return image->GetAtCaptureParams(); });
    if (image->HasAutoParams() || offers(ImageProcessParam::BalanceAuto))
        check("automatic", [&] { return image->GetAutoParams(); });
    if (offers(ImageProcessParam::BalanceCustom)) check("custom", [&] { return image->GetCustomParams(); });
}

bool WellFormed(const NbRect& r) { return r.left >= 0 && r.top >= 0 && r.right >= r.left && r.bottom >= r.top; }
// A thumbnail is a small copy of the picture; a raw file's may take in the
// margins around the picture's pixels, but no side of it is twice the
// picture's.
bool SmallCopy(const NbRect& thumbnail, const NbRect& picture) {
    return thumbnail.Width() <= 2 * picture.Width() && thumbnail.Height() <= 2 * picture.Height();
}
bool Within(const NbRect& inner, const NbRect& outer) {
    return inner.Width() <= outer.Width() && inner.Height() <= outer.Height();
}

// The rectangles an image answers for what the file holds: its picture and
// its levels are rectangles of the picture's pixels, the levels no larger
// than the picture, and its thumbnail a rectangle no larger than a small
// copy of it (a finished file may carry a thumbnail larger than a picture
// cut down after it was made).
void CheckRectangles(const std::string& kind, Image* image, bool finished) {
    const NbRect native = image->GetNativeImageRect();
    if (!WellFormed(native)) FailCheck(kind + ": the picture's rectangle " + Text(native) + " is not a rectangle");
    for (const auto& [scale, level] : image->GetAvailableResolutions())
        if (!WellFormed(level) || !Within(level, native))
            FailCheck(kind + ": level " + std::to_string(scale) + " " + Text(level) + " does not fit the picture " +
                      Text(native));
    if (!image->HasThumbnail()) return;
    const NbRect thumbnail = image->GetNativeThumbnailRect();
    if (!WellFormed(thumbnail) || (!finished && !SmallCopy(thumbnail, native)))
        FailCheck(kind + ": the thumbnail's rectangle " + Text(thumbnail) + " does not fit the picture " +
                  Text(native));
}

// What the program does with an image of a kind, each step a road of its own.
void ImageRoads(const std::string& kind, const ImageRef& image, const RoadPlan& plan, bool whole) {
    Image* im = image.Get();
    Road(kind + " information");
    Guarded([&] {
        im->GetImageInfoText();
        im->GetFileInfoText();
        im->GetIPTCRecord();
        im->GetCameraSettingsBlock();
        im->GetGPSText();
        im->GetAnnotation();
        im->GetAvailableResolutions();
        im->GetImageRect();
        im->GetThumbnailRect();
    });
    Road(kind + " thumbnail");
    Guarded([&] {
        const NbRect area = im->GetNativeThumbnailRect();
        if (area.Width() <= 0 || area.Height() <= 0) return;
        ImageRendering rendering(image, *im->GetProcessParams());
        RenderBuffer buffer;
        SizeBuffer(buffer, area.Width(), area.Height(), IsGray(im));
        buffer.RenderThumbnailFrom(&rendering);
    });
    if (!whole) return;
    Road(kind + " parameters");
    CheckParameters(kind, im);
    Road(kind + " rectangles");
    CheckRectangles(kind, im, dynamic_cast<FinishedTIFFImage*>(im) || dynamic_cast<FinishedJPEGImage*>(im));
    // Every level the image offers (the whole picture first), turned as its
    // parameters say.
    const std::map<int, NbRect> levels = im->GetAvailableResolutions();
    for (const auto& [scale, area] : levels) {
        Road(kind + " render at level " + std::to_string(scale));
        Guarded([&, scale = scale, area = area] {
            const ImageProcessParam params = *im->GetProcessParams();
            int64_t w = area.Width(), h = area.Height();
            if (params.rotation == 90.0f || params.rotation == 270.0f) std::swap(w, h);
            if (w <= 0 || h <= 0) return;
            ImageRendering rendering(image, params);
            RenderBuffer buffer;
            SizeBuffer(buffer, w, h, IsGray(im));
            buffer.RenderFrom(&rendering, nullptr, scale, 1);
        });
    }
    Road(kind + " histogram");
    Guarded([&] {
        ImageRendering rendering(image, *im->GetProcessParams());
        YlmRefPtr<Histogram> histogram(new Histogram);
        histogram->Compute(&rendering);
        histogram->ComputeForLevels(&rendering);
        histogram->ConstructToneCurve(&rendering);
    });
    if (!plan.exports) return;
    Road(kind + " export TIFF");
    Guarded([&] { ExportAsTheProgram(image, plan.outputFolder + "/" + kind + " export.tif", false); });
    Road(kind + " export JPEG");
    Guarded([&] { ExportAsTheProgram(image, plan.outputFolder + "/" + kind + " export.jpg", true); });
}

// ---- Write-backs ------------------------------------------------------------

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

void PutFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!f || std::fclose(f) != 0 || !written) FailCheck("the copy to save into could not be written");
}

// The roads that open a file: the interface's own open and each kind that
// opened the file as it was.
bool OpensThroughInterface(const std::string& file) {
    ImageInfoRecord info;
    std::memset(&info, 0, sizeof info);
    if (VqOpenImageFile(file.c_str(), &info) != 0 || info.handle == 0) return false;
    VqCloseImage(&info);
    return true;
}

bool OpensAs(const std::string& kind, const std::string& file) {
    ImageRef image;
    int code = NbErrUnsupportedImage;
    Guarded([&] { code = OpenAs(kind, FilePathSpec(file), image); });
    return code == 0 && image;
}

// One save into the copy: one that was refused leaves the copy as it was.
// Whether it went through.
bool Save(const std::string& what, const std::string& file, const std::function<bool()>& save) {
    Road(what);
    const std::vector<uint8_t> before = FileBytes(file);
    bool saved = false;
    bool refused = false;
    try {
        saved = save();
    } catch (const YlmErrp&) {
        refused = true;
    } catch (NbErrorCodes) {
        refused = true;
    } catch (const std::exception& e) {
        FailCheck(what + " threw " + e.what());
    } catch (...) {
        FailCheck(what + " threw something else");
    }
    if (!saved && FileBytes(file) != before)
        FailCheck(what + (refused ? " was refused" : " answered a failure") + " and still changed the file");
    return saved;
}

// After the saves that went through, the copy opens again on every road
// that opened the file as it was (a copy they left as it was opens there
// already).
void ReopenOnEveryRoad(const std::string& who, const std::string& file, const std::vector<uint8_t>& original,
                       bool throughInterface, const std::vector<std::string>& kinds,
                       const std::vector<std::string>& saved) {
    if (saved.empty() || FileBytes(file) == original) return;
    std::string list;
    for (const std::string& s : saved) list += (list.empty() ? "" : ", ") + s;
    Road(who + " reopened after " + list);
    if (throughInterface && !OpensThroughInterface(file))
        FailCheck("after " + list + " the interface no longer opens the file");
    for (const std::string& kind : kinds)
        if (!OpensAs(kind, file)) FailCheck("after " + list + " the " + kind + " kind no longer opens the file");
}

// The saves a client of the interface makes into an open file: the
// description, the settings record, the IPTC block, the camera setting and
// the print resolution.
void InterfaceWriteBacks(const std::string& copy, const std::vector<uint8_t>& original,
                         const std::vector<std::string>& kinds) {
    PutFileBytes(copy, original);
    ImageInfoRecord info;
    std::memset(&info, 0, sizeof info);
    if (VqOpenImageFile(copy.c_str(), &info) != 0 || info.handle == 0) return;
    std::vector<std::string> saved;
    auto save = [&](const std::string& what, const std::function<uint32_t()>& call) {
        if (Save("interface save " + what, copy, [&] { return call() == 0; })) saved.push_back(what);
    };
    save("description", [&] {
        static const char kText[] = "A caption written back";
        return VqSetImageDescription(&info, sizeof kText, kText);
    });
    save("settings", [&] {
        float degrees = 0;
        VqGetRotateType(&info, &degrees);
        VqSetRotateType(&info, degrees == 90.0f ? 0.0f : 90.0f);
        return VqSaveProcessParameters(&info);
    });
    save("IPTC", [&] {
        static const uint8_t kBlock[] = {0x1C, 2, 120, 0, 7, 'w', 'r', 'i', 't', 't', 'e', 'n', 0};
        VqIptcRecord record{sizeof kBlock, kBlock, 0};
        return VqSetExtension(&info, VQ_EXT_IPTC, &record, 0, 0, 0, 0);
    });
    save("camera setting", [&] {
        // Room for whatever an image answers for the extension.
        int32_t value[8] = {};
        VqGetExtension(&info, kCameraSetting, value);
        return VqSetExtension(&info, kCameraSetting, reinterpret_cast<void*>(uintptr_t(value[0] == 0 ? 1u : 0u)), 0, 0,
                              0, 0);
    });
    save("resolution", [&] {
        VqSetExtension(&info, VQ_EXT_RESOLUTION, reinterpret_cast<void*>(uintptr_t(240)), 1, 0, 0, 0);
        return VqSaveProcessParameters(&info);
    });
    VqCloseImage(&info);
    ReopenOnEveryRoad("interface", copy, original, true, kinds, saved);
}

// The saves the program offers for an image of a kind: its parameters, and
// its metadata with a new tag, IPTC record and annotation.
void KindWriteBacks(const std::string& kind, const std::string& copy, const std::vector<uint8_t>& original,
                    bool throughInterface, const std::vector<std::string>& kinds) {
    PutFileBytes(copy, original);
    ImageRef image;
    Road(kind + " open to save");
    Guarded([&] {
        if (OpenAs(kind, FilePathSpec(copy), image) != 0) image.Reset();
    });
    if (!image) return;
    Image* im = image.Get();
    std::vector<std::string> saved;
    auto save = [&](const std::string& what, const std::function<void()>& change) {
        if (Save(kind + " save " + what, copy, [&] {
                change();
                return true;
            }))
            saved.push_back(what);
    };
    save("parameters", [&] {
        ImageProcessParam params = *im->GetProcessParams();
        params.rotation = params.rotation == 90.0f ? 0.0f : 90.0f;
        im->SetProcessParams(params);
        im->WriteProcessParamsToFile();
    });
    // One save of the metadata carries all three, as the program saves a
    // changed image; the interface's saves above take each field alone.
    save("metadata", [&] {
        im->SetTagged(!im->IsTagged());
        IPTCNAARecord2 record;
        static const uint8_t kCaption[] = {'w', 'r', 'i', 't', 't', 'e', 'n'};
        record.AddDataset(IPTCNAARecord2::kObjectName, kCaption, sizeof kCaption);
        im->SetIPTCRecord(record);
        im->SetAnnotation("An annotation written back");
        im->WriteAllMetaDataToFile();
    });
    image.Reset();
    ReopenOnEveryRoad(kind, copy, original, throughInterface, kinds, saved);
}

// Every save on a copy of the file of its own, so that each starts from the
// file as the sweep made it; the roads that opened that file (the interface,
// the kinds) are the ones a saved copy must open on again.
void WriteBackRoads(const RoadPlan& plan, bool throughInterface, const std::vector<std::string>& kinds) {
    const std::vector<uint8_t> original = FileBytes(plan.file);
    const size_t slash = plan.file.find_last_of('/');
    const std::string name = slash == std::string::npos ? plan.file : plan.file.substr(slash + 1);
    const std::string folder = plan.outputFolder + "/saved";
    ::mkdir(folder.c_str(), 0700);
    if (throughInterface) InterfaceWriteBacks(folder + "/interface " + name, original, kinds);
    for (const std::string& kind : kinds)
        KindWriteBacks(kind, folder + "/" + kind + " " + name, original, throughInterface, kinds);
}

// A sheet as a document keeps it: every image it accepts stays listed.
class ScanSheet : public ContactSheet {
public:
    int ImageFound(ImageRef image) override {
        const int result = ContactSheet::ImageFound(image);
        if (result == 0) found.push_back(image);
        return result;
    }
    void ReportDropFailures(std::vector<std::string>) override {}
    void ActivateImage(const FilePathSpec&) override {}

    std::vector<ImageRef> found;
};

void ImageFileRoads(const RoadPlan& plan) {
    const bool throughInterface = InterfaceRoads(plan.file);
    InterfaceFolderRoad(plan.scanFolder);
    const FilePathSpec path(plan.file);
    std::vector<std::string> opened;
    for (const std::string& kind : plan.kinds) {
        Road(kind + " open");
        ImageRef image;
        Guarded([&] {
            if (OpenAs(kind, path, image) != 0) image.Reset();
        });
        if (!image) continue;
        opened.push_back(kind);
        ImageRoads(kind, image, plan, true);
    }
    // The factory's own choice, pooled as the program pools it; a kind that
    // opens only the changed file gets every road too.
    Road("factory open");
    Guarded([&] {
        ImageRef image;
        if (ImageWerks().OpenImage(path, image) != 0 || !image) return;
        const bool known = std::any_of(plan.kinds.begin(), plan.kinds.end(), [&](const std::string& kind) {
            Image* im = image.Get();
            return (kind == "zyn" && dynamic_cast<ZynImage*>(im)) ||
                   (kind == "tiff" && dynamic_cast<FinishedTIFFImage*>(im)) ||
                   (kind == "jpeg" && dynamic_cast<FinishedJPEGImage*>(im)) ||
                   ((kind.rfind("driver", 0) == 0 || kind == "folder plug-in") && dynamic_cast<ProImage*>(im));
        });
        ImageRoads("factory", image, plan, !known);
    });
    ImagePool::Instance()->Remove(path);
    Road("contact sheet scan");
    Guarded([&] {
        ScanSheet sheet;
        sheet.SetFolder(FilePathSpec(plan.scanFolder));
        sheet.ScanFolder();
        for (const ImageRef& image : sheet.found) {
            Road("contact sheet slide");
            ImageRoads("slide", image, plan, false);
        }
    });
    if (plan.writeBacks) WriteBackRoads(plan, throughInterface, opened);
}

// ---- IPTC record files and filter files ------------------------------------

void IptcRecordRoads(const RoadPlan& plan) {
    Road("IPTC record file read");
    IPTCNAARecord2 record;
    if (!record.ReadFromFile(FilePathSpec(plan.file))) return;
    Road("IPTC record datasets");
    int index = 0;
    const uint8_t* data = nullptr;
    uint16_t length = 0;
    for (bool more = record.GetFirstDataset(&index, &data, &length); more;
         more = record.GetNextDataset(&index, &data, &length))
        if (length && data) (void)std::vector<uint8_t>(data, data + length);
    Road("IPTC record file written again");
    const IPTCNAARecord2 copy = record;
    const FilePathSpec again(plan.outputFolder + "/again.ipt");
    if (copy.WriteToFile(again)) {
        IPTCNAARecord2 back;
        back.ReadFromFile(again);
    }
}

void FilterFileRoads(const RoadPlan& plan) {
    Road("filter file load");
    PSFCaller caller = 0;
    if (PSFInitialize(&caller) != PSFSuccess) FailCheck("the filter library did not start");
    PSFFilter filter = 0;
    if (PSFLoadFilter(caller, plan.file.c_str(), nullptr, &filter) == PSFSuccess) {
        Road("filter attributes and data");
        auto attribute = [&](int32_t id) {
            PSFAttributeValue v{};
            return PSFGetFilterAttribute(filter, id, &v) == PSFSuccess && v.type == PSFAttrTypeInteger
                       ? int64_t(v.value.integer)
                       : int64_t(-1);
        };
        const int64_t taps = attribute(PSFAttrTaps), variants = attribute(PSFAttrVariants),
                      levels = attribute(PSFAttrLevels);
        if (taps > 0 && variants > 0 && levels > 0) {
            // A caller sizes the data by the filter's own numbers.
            std::vector<double> kernels(size_t(taps * variants * levels)), second(size_t(variants * levels * 2));
            PSFGetFilterData(filter, kernels.data(), second.data());
        }
        Road("filter stored again");
        uint32_t size = 0;
        if (PSFGetBufferSize(filter, &size) == PSFSuccess && size > 0) {
            std::vector<uint8_t> bytes(size);
            uint32_t count = 0;
            PSFStoreFilterToBuffer(filter, bytes.data(), size, &count);
        }
        Road("filter sharpen set-up");
        PSFSharpenSetup(filter, 1.0, 0, nullptr);
        PSFFreeFilter(filter);
    }
    PSFTerminate(caller);
}

void RoadsOf(const RoadPlan& plan) {
    switch (plan.roads) {
    case FileRoads::Image: ImageFileRoads(plan); break;
    case FileRoads::IptcRecords: IptcRecordRoads(plan); break;
    case FileRoads::FilterFile: FilterFileRoads(plan); break;
    }
}

void CapMemory(const RoadPlan& plan) {
    if (plan.headroom) {
        const rlimit cap{zyntest::AddressSpace() + plan.headroom, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &cap) != 0) FailCheck("the address space could not be capped");
    }
    LimitAllocations(plan.largestAllocation);
}

} // namespace

bool ExportAsTheProgram(const ImageRef& image, const std::string& target, bool jpeg) {
    ImageProcessParam params = *image->GetProcessParams();
    params.workingSpaceName = ColorEngine::Instance(0, 1)->GetWorkingSpaceName();
    ImageRendering rendering(image, params);
    ExportImageArray array;
    array.SetBytesPerSample(1);
    std::unique_ptr<ExportImage> exporter(image->CreateExportImage(
        jpeg ? ExportImage::FormatJPEG : ExportImage::FormatTIFF, &rendering, FilePathSpec(target), &array, 0));
    if (!exporter) return false;
    if (auto* e = dynamic_cast<ExportJPEGImage*>(exporter.get())) e->SetQualityCode(0);
    ExportSizeOptions size;
    size.resolution = 300;
    exporter->SetSizeOptions(size);
    exporter->SetEmbedProfile(true);
    exporter->SetRenderGPSText(true);
    exporter->SaveFile();
    return true;
}

void SetUpAsTheProgram() {
    static bool done = false;
    if (done) return;
    done = true;
    ::setenv("LUMORA_CPU_COUNT", "1", 1);
    ::setenv("LUMORA_SYSTEM_DIR", LUMORA_TEST_SYSTEM_DIR, 1);
    ScalePlugIn::InstallPoolBinding();
    InstalledImageKinds::Install();
    ImagePool::Instance();
    ColorEngine::Instance(0, 1);
}

void RunRoads(const RoadPlan& plan) {
    if (plan.roads == FileRoads::Image) SetUpAsTheProgram();
    CapMemory(plan);
    RoadsOf(plan);
}

void WarmUp(const std::vector<RoadPlan>& plans) {
    SetUpAsTheProgram();
    for (const RoadPlan& plan : plans) RoadsOf(plan);
}

std::vector<std::string> KindsThatOpen(const std::string& file) {
    SetUpAsTheProgram();
    std::vector<std::string> kinds;
    for (size_t i = 0; i < kImageKindCount; ++i) {
        ImageRef image;
        int code = NbErrUnsupportedImage;
        try {
            code = OpenAs(kImageKinds[i], FilePathSpec(file), image);
        } catch (const YlmErrp&) {
        }
        if (code == 0 && image) kinds.push_back(kImageKinds[i]);
    }
    return kinds;
}

} // namespace sweep
