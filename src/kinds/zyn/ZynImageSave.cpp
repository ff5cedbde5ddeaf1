// ZynImage: the parameters and the metadata written back into the raw file,
// and the camera's white-balance file.
#include "ZynImage.h"

#include "NbErrorCodes.h"
#include "SavedOriginal.h"
#include "ScopeGuard.h"
#include "StImageClosableFlagRestorer.h"
#include "Win32Error.h"
#include "YlmErrp.h"
#include "ZynVqIds.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

namespace NimbalCore {

namespace {

constexpr const char* kParamsOp = "ZynImage::WriteProcessParamsToFile";
constexpr const char* kMetaOp = "ZynImage::WriteAllMetaDataToFile";
constexpr const char* kCanBalanceOp = "ZynImage::CanWhiteBalanceFileBeSaved";
constexpr const char* kBalanceOp = "ZynImage::WriteWhiteBalanceFile";
// What CanWhiteBalanceFileBeSaved reports when the file can be written.
constexpr int kBalanceFileReason = 7;
// The interface's answer for a white-balance file name that is taken.
constexpr uint32_t kBalanceFileExists = 80;
// The camera reads "NAME.WB" with a name of up to eight characters.
constexpr size_t kBalanceNameMax = 8;
// Fresh names tried for the new white-balance file before giving up.
constexpr int kBalanceNameAttempts = 16;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsBalanceFileName(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    // No dot at all (npos) is past the longest name too.
    if (dot > kBalanceNameMax || name.size() - dot != 3) return false;
    return std::tolower(static_cast<unsigned char>(name[dot + 1])) == 'w' &&
           std::tolower(static_cast<unsigned char>(name[dot + 2])) == 'b';
}

// A name in the target's folder that the camera interface writes as a
// white-balance file and that a folder listing hides: "." and six letters
// or digits, then ".wb".
std::string TemporaryBalanceName(const std::string& folder, std::mt19937& random) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".";
    for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
    return (folder == "/" ? std::string() : folder) + "/" + name + ".wb";
}

bool ToPathRecord(const std::string& path, VqPathRecord& record) {
    std::memset(&record, 0, sizeof record);
    if (path.size() >= sizeof record.path) return false;
    std::memcpy(record.path, path.data(), path.size());
    return true;
}

// The errno behind a status the camera interface answered for a write.
int WhyOf(uint32_t status) { return lumora::win32::toErrno(status); }

} // namespace

void ZynImage::WriteProcessParamsToFile() {
    CheckFileIsTheOneRead(kParamsOp);
    // Whatever is written from here on is this image's own.
    const OwnFileWrite written(*this);
    // A render on another thread never meets the file changed between its
    // strips.
    const StCriticalSectionLock turn(RenderTurn());
    StImageClosableFlagRestorer closable(this);
    if (const int code = EnsureOpen()) YLM_THROW(kParamsOp, code);
    if (!CanSaveProcessParams()) YLM_THROW(kParamsOp, NbErrNotSupported);
    if (IsReadOnly()) YLM_THROW_ERRNO(kParamsOp, NbErrImageReadOnly, GetFilePathSpec().ReadOnlyReason());
    try {
        // One stretch of calls: no other thread's settings come between the
        // set sent and the block written.
        VqSection section(*this);
        const ImageProcessParam params = processParams_;
        SetProcessParamsInImageExceptWindow(params);
        // The file keeps the crop as the output window of the unturned image.
        SetRotation(0.0f);
        SetOutputWindow(params.crop);
        SetRotation(params.rotation);
        VqSetExtension(&info_, ZynExtSharpeningTriple, VqWord(uint32_t(params.sharpenAmount)),
                       uint32_t(params.sharpenRadius), uint32_t(params.sharpenThreshold), 0, 0);
        if (VqSetImageType(&info_, params.colorMode == ImageProcessParam::ColorModeGrayscale ? VQ_TYPE_GRAY8
                                                                                             : VQ_TYPE_RGB8) != 0)
            YLM_THROW(kParamsOp, NbErrCameraSettingRefused);
        if (const uint32_t status = VqSaveProcessParameters(&info_))
            YLM_THROW_ERRNO(kParamsOp, NbErrAttributeWriteFailed, WhyOf(status));
        Touch();
    } catch (const YlmErrp&) {
        throw;
    } catch (...) {
        // Anything else failing while the settings are stored leaves the block unwritten.
        YLM_THROW(kParamsOp, NbErrSettingsBlockFailed);
    }
}

void ZynImage::WriteAllMetaDataToFile() {
    // Before the file is opened again: the interface would read a new file.
    CheckFileIsTheOneRead(kMetaOp);
    const OwnFileWrite written(*this);
    {
        // Renders take turns with the write and the close of its put-back: a
        // render on another thread never meets the image closed or its file
        // changed between its strips.
        const StCriticalSectionLock turn(RenderTurn());
        StImageClosableFlagRestorer closable(this);
        if (const int code = EnsureOpen()) YLM_THROW(kMetaOp, code);
        // A tag the file has no place for is refused before anything is written.
        if (tagFlagAbsent_ && tagged_) YLM_THROW(kMetaOp, NbErrNoPlaceInFile);
        if (IsReadOnly()) YLM_THROW_ERRNO(kMetaOp, NbErrImageReadOnly, GetFilePathSpec().ReadOnlyReason());
        // The parts are written one by one: the file either takes them all or
        // stays as it was.
        const std::string path = GetFilePathSpec().GetPath();
        SavedOriginal original(path);
        if (!original.Held()) original.ThrowNotHeld(kMetaOp, NbErrMetadataWriteFailed);
        const bool iptcChanged = iptcChanged_;
        {
            // A failed write puts the file back. The interface's idea of what
            // the file holds went with the writes: it reads the file again at
            // the next use, and the record is still to be written.
            const lumora::ScopeFail putBack([&] {
                if (original.PutBack()) Close();
                iptcChanged_ = iptcChanged;
            });
            WriteMetaDataParts();
        }
    }
    // Told with the turn given back: a listener may take its own locks.
    if (IsModified()) {
        SetModified(false);
        NotifyImageChange(ImageChangeSaved);
    }
}

void ZynImage::WriteMetaDataParts() {
    try {
        WriteProcessParamsToFile();
    } catch (const YlmErrp& e) {
        // A file kind without a settings block still takes the rest.
        if (e.GetCode() != NbErrNotSupported) throw;
    }
    try {
        VqSection section(*this);
        // An untagged image of a file without the flag has nothing to store.
        if (!(tagFlagAbsent_ && !tagged_) &&
            VqSetExtension(&info_, ZynExtTag, VqWord(tagged_ ? 1u : 0u), 0, 0, 0, 0) != 0)
            YLM_THROW(kMetaOp, NbErrCameraSettingRefused);

        if (iptcChanged_) {
            union {
                uint32_t words[6];
                VqIptcRecord iptc;
            } current{};
            // A file whose block the interface keeps without writing holds
            // the record as changed, for a later save to try again.
            if (VqGetExtension(&info_, ZynExtIptc, &current) == 0 && (current.iptc.word & 1u) == 0) {
                const uint8_t* start = nullptr;
                uint32_t capacity = 0;
                if (iptcRecord_.GetBuffer(&start, &capacity) && start && capacity != 0) {
                    const VqIptcRecord record{iptcRecord_.GetLength(), start, 0};
                    const uint32_t status =
                        VqSetExtension(&info_, ZynExtIptc, const_cast<VqIptcRecord*>(&record), 0, 0, 0, 0);
                    // A raw file gets no directory entry it does not have:
                    // without one for the record, or one it may take over,
                    // the file has no place for it.
                    if (status == VQ_ERR_TOO_MANY_ENTRIES) YLM_THROW(kMetaOp, NbErrNoPlaceInFile);
                    if (status != 0) YLM_THROW_ERRNO(kMetaOp, NbErrCameraSettingRefused, WhyOf(status));
                }
                iptcChanged_ = false;
            }
        }

        if (const uint32_t status = VqSetImageDescription(&info_, uint32_t(annotationCapacity_), annotation_.get()))
            YLM_THROW_ERRNO(kMetaOp, NbErrMetadataWriteFailed, WhyOf(status));
        Touch();
    } catch (const YlmErrp&) {
        throw;
    } catch (...) {
        // Anything else failing while the metadata are stored leaves the block unwritten.
        YLM_THROW(kMetaOp, NbErrSettingsBlockFailed);
    }
}

bool ZynImage::CanWhiteBalanceFileBeSaved(int* reason) {
    if (const int code = EnsureOpen()) YLM_THROW(kCanBalanceOp, code);
    try {
        SetProcessParamsInImageExceptWindow(processParams_);
    } catch (const YlmErrp&) {
        if (reason) *reason = 0;
        return false;
    }
    if (reason) *reason = kBalanceFileReason;
    return true;
}

void ZynImage::WriteWhiteBalanceFile(const FilePathSpec& path) {
    StImageClosableFlagRestorer closable(this);
    if (const int code = EnsureOpen()) YLM_THROW(kBalanceOp, code);
    int reason = 0;
    if (!CanWhiteBalanceFileBeSaved(&reason)) YLM_THROW(kBalanceOp, NbErrWhiteBalanceUnavailable);

    // The camera reads only its own names, which the interface checks on the
    // name it writes; the target is held to the same rule.
    const std::string target = path.GetPath();
    if (!IsBalanceFileName(path.GetFileName())) YLM_THROW(kBalanceOp, NbErrWhiteBalanceFileFailed);
    // The new file is written complete under a name of its own beside the
    // target and then takes the target's name: a failed write leaves the
    // camera's existing file as it was.
    const std::string folder = FolderOf(target);
    std::mt19937 random(std::random_device{}() ^ uint32_t(::getpid()));
    std::string temporary;
    uint32_t status = kBalanceFileExists;
    {
        VqSection section(*this);
        char empty[1] = {0};
        for (int attempt = 0; attempt < kBalanceNameAttempts && status == kBalanceFileExists; ++attempt) {
            temporary = TemporaryBalanceName(folder, random);
            VqPathRecord record;
            if (!ToPathRecord(temporary, record)) YLM_THROW(kBalanceOp, NbErrWhiteBalanceFileFailed);
            status = VqWriteWhiteBalanceFile(&info_, &record, empty);
        }
        Touch();
    }
    if (status != 0) {
        // The name was free before the call: whatever lies there now is a
        // piece of this write.
        if (status != kBalanceFileExists) std::remove(temporary.c_str());
        YLM_THROW_ERRNO(kBalanceOp, NbErrWhiteBalanceFileFailed, WhyOf(status));
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int why = errno;
        std::remove(temporary.c_str());
        YLM_THROW_ERRNO(kBalanceOp, NbErrWhiteBalanceFileFailed, why);
    }
}

} // namespace NimbalCore
