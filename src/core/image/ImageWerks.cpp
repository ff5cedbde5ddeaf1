#include "ImageWerks.h"

#include "Image.h"
#include "ImageKinds.h"
#include "ImagePool.h"
#include "NbErrorCodes.h"
#include "RegularFile.h"
#include "StCriticalSectionLock.h"
#include "YlmErrp.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <strings.h>

namespace NimbalCore {

namespace {

// Once per run, the first raw file a model driver opens decides whether the
// drivers' images can be coloured; written by whichever thread gets there
// first.
std::atomic<bool> gProfilesChecked{false};
std::atomic<bool> gProfilesComplete{false};

// The extensions the finished and raw kinds are tried first for,
// upper-cased: one list for opening a file and for telling image files.
constexpr std::array<const char*, 2> kTiffExtensions = {"TIF", "TIFF"};
constexpr std::array<const char*, 2> kJpegExtensions = {"JPG", "JPEG"};
constexpr const char* kRawExtension = "ZYR";

bool IsOneOf(const std::string& extension, const std::array<const char*, 2>& list) {
    return std::find(list.begin(), list.end(), extension) != list.end();
}

// The file's extension without its dot, upper-cased.
std::string UpperExtension(const FilePathSpec& path) {
    std::string extension = path.GetExtension();
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    for (char& c : extension)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return extension;
}

// Opens a new image of one kind; true with it in out.
template <class Make> bool TryKind(Make make, ImageRef& out) {
    Image* made = make();
    if (!made) return false;
    ImageRef image(made);
    if (image->Open() != 0) return false;
    out = image;
    return true;
}

bool IsSound(ImageWerks& werks, const FilePathSpec& path) {
    return strcasecmp(werks.GetExtension(path).c_str(), "wav") == 0;
}

// The file under the image's name went or is another: the name no longer
// reaches the image through the pool, and the image tells its listeners
// (previews close, sheets let its slide go).
void RetireImage(ImagePool* pool, const FilePathSpec& file, const ImageRef& image) {
    {
        StCriticalSectionLock guard(ImagePool::GetPoolLock());
        if (pool->HoldsImage(file, image.Get())) pool->Remove(file);
    }
    image->NotifyImageChange(ImageChangeFile);
}

} // namespace

void ImageWerks::ResetProfileCheck() {
    gProfilesComplete.store(false);
    gProfilesChecked.store(false);
}

int ImageWerks::Pool(const FilePathSpec& path, ImageRef& image) {
    ImagePool* pool = ImagePool::Instance();
    // As the kind read it: what a close that lets changes go puts back.
    image->KeepStoredState();
    // A folder watcher and the user-interface thread may open a new file
    // at the same moment: the second to pool it shares the first's image.
    for (int attempt = 0;; ++attempt) {
        try {
            pool->AddImage(image);
            return 0;
        } catch (const YlmErrp& e) {
            if (e.GetCode() != NbErrAddImageFailed || attempt == 2) throw;
        }
        ImageRef pooled;
        if (pool->Lookup(path, pooled)) {
            image = pooled;
            return 0;
        }
        // The other image left the pool again in between: pool this one.
    }
}

int ImageWerks::OpenImage(const FilePathSpec& path, ImageRef& out) {
    out.Reset();
    // A folder, pipe, socket or device is no picture, whatever its name says.
    if (lumora::RegularFile::IsNotAFile(path.GetPath())) return NbErrUnsupportedImage;
    if (ImagePool::Instance()->Lookup(path, out)) return 0;
    if (OpenWithPlugIns(path, out) == 0) return Pool(path, out);

    ImageKinds* kinds = ImageKinds::Get();
    auto tiff = [&] { return kinds ? kinds->NewFinishedTIFFImage(path) : nullptr; };
    auto jpeg = [&] { return kinds ? kinds->NewFinishedJPEGImage(path) : nullptr; };

    const std::string extension = UpperExtension(path);
    if (IsOneOf(extension, kTiffExtensions) && TryKind(tiff, out)) return Pool(path, out);
    if (IsOneOf(extension, kJpegExtensions) && TryKind(jpeg, out)) return Pool(path, out);
    if (extension == kRawExtension && OpenRawImage(path, out, 0) == 0) return Pool(path, out);

    // Any other extension, or a kind that refused the file: every kind in
    // turn, each with an object of its own.
    if (TryKind(tiff, out) || TryKind(jpeg, out) || OpenRawImage(path, out, 0) == 0) return Pool(path, out);
    out.Reset();
    return NbErrUnsupportedImage;
}

int ImageWerks::OpenRawImage(const FilePathSpec& path, ImageRef& out, int openOption) {
    out.Reset();
    ImagePool* pool = ImagePool::Instance();
    ImageKinds* kinds = ImageKinds::Get();
    if (!kinds) return NbErrUnsupportedImage;

    for (const int driverKind : pool->StartedDriverKinds()) {
        if (gProfilesChecked.load() && !gProfilesComplete.load()) break;
        ImageRef image;
        if (!TryKind([&] { return kinds->NewDriverImage(path, driverKind); }, image)) continue;
        if (!gProfilesChecked.load()) {
            gProfilesComplete.store(kinds->HasRequiredProfiles());
            gProfilesChecked.store(true);
        }
        if (!gProfilesComplete.load()) return NbErrProfileNotFound;
        out = image;
        return 0;
    }

    Image* made = kinds->NewCameraInterfaceImage(path);
    if (!made) return NbErrUnsupportedImage;
    ImageRef image(made);
    if (kinds->OpenCameraInterfaceImage(made, openOption) != 0) return NbErrUnsupportedImage;
    out = image;
    return 0;
}

int ImageWerks::OpenWithPlugIns(const FilePathSpec& path, ImageRef& out) {
    out.Reset();
    ImageKinds* kinds = ImageKinds::Get();
    const std::vector<ImageKinds::FolderPlugIn> plugIns =
        kinds ? kinds->GetFolderPlugIns() : std::vector<ImageKinds::FolderPlugIn>();
    if (plugIns.empty()) return NbErrUnsupportedImage;

    const std::string extension = UpperExtension(path);
    if (!extension.empty())
        for (const ImageKinds::FolderPlugIn& plugIn : plugIns)
            if (plugIn.acceptsExtension(extension) && TryKind([&] { return plugIn.newImage(path); }, out)) return 0;
    // Then every plug-in, whatever it says of the extension.
    for (const ImageKinds::FolderPlugIn& plugIn : plugIns)
        if (TryKind([&] { return plugIn.newImage(path); }, out)) return 0;
    return NbErrUnsupportedImage;
}

bool ImageWerks::HasImageExtension(const FilePathSpec& path) {
    const std::string extension = UpperExtension(path);
    if (extension.empty()) return false;
    if (IsOneOf(extension, kTiffExtensions) || IsOneOf(extension, kJpegExtensions) || extension == kRawExtension)
        return true;
    ImageKinds* kinds = ImageKinds::Get();
    if (!kinds) return false;
    for (const ImageKinds::FolderPlugIn& plugIn : kinds->GetFolderPlugIns())
        if (plugIn.acceptsExtension(extension)) return true;
    return false;
}

std::string ImageWerks::GetExtension(const FilePathSpec& path) {
    const std::string name = path.GetFileName();
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return std::string();
    return name.substr(dot + 1, 3);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a virtual; its signature is the interface subclasses keep
void ImageWerks::ProcessFolderChanges(std::vector<FilePathSpec> added, std::vector<FilePathSpec> removed,
                                      ImageWerksCB* callback) {
    if (!callback) return;
    SettleReplacedFiles(added, removed);
    ImagePool* pool = ImagePool::Instance();

    // By name, in byte order: an image's sound files come after it.
    // A folder, pipe or device is neither picture nor sound: it is left out.
    std::map<std::string, FilePathSpec> files;
    for (const FilePathSpec& file : added)
        if (!lumora::RegularFile::IsNotAFile(file.GetPath())) files.emplace(file.GetFileName(), file);

    ImageRef held;
    for (auto it = files.begin(); it != files.end();) {
        const FilePathSpec& file = it->second;
        ImageRef image;
        int opened = NbErrUnsupportedImage;
        // One file that a kind fails on must not end the scan: the files
        // after it, and the image held for its report, would never be shown.
        try {
            opened = OpenImage(file, image);
        } catch (const YlmErrp&) {
            // Not an image of any kind: the file is looked at as a sound below.
        }
        if (opened == 0) {
            if (held && callback->ImageFound(held) == ImageWerksCB::kStopScan) return;
            held = image;
            it = files.erase(it);
            // NOLINTNEXTLINE(bugprone-branch-clone): each rule that takes the file out of the list erases it
        } else if (!IsSound(*this, file)) {
            it = files.erase(it);
        } else if ((held && held->AddSound(file)) || pool->OfferSound(file)) {
            it = files.erase(it);
        } else {
            ++it;
        }
    }
    // By this point every image the walk opened is in the pool.
    for (const auto& entry : files)
        if (IsSound(*this, entry.second)) pool->OfferSound(entry.second);
    if (held) callback->ImageFound(held);
    held.Reset();

    // The sounds first, while the images they leave are still pooled.
    for (const FilePathSpec& file : removed)
        if (IsSound(*this, file)) pool->WithdrawSound(file);
    for (const FilePathSpec& file : removed) {
        ImageRef image;
        if (pool->Lookup(file, image)) RetireImage(pool, file, image);
    }
}

void ImageWerks::SettleReplacedFiles(const std::vector<FilePathSpec>& added, std::vector<FilePathSpec>& removed) {
    if (added.empty() || removed.empty()) return;
    ImagePool* pool = ImagePool::Instance();
    std::vector<FilePathSpec> gone;
    for (const FilePathSpec& file : removed) {
        const bool replaced =
            std::any_of(added.begin(), added.end(), [&file](const FilePathSpec& p) { return p.IsSameFile(file); });
        if (!replaced) {
            gone.push_back(file);
            continue;
        }
        ImageRef image;
        // The image's own save changed the file, or is changing it now: it
        // stays what the name shows.
        if (pool->Lookup(file, image) && image->StandingOf(file) == Image::FileStanding::Another)
            RetireImage(pool, file, image);
    }
    removed = std::move(gone);
}

} // namespace NimbalCore
