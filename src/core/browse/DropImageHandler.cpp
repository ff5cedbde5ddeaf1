#include "DropImageHandler.h"

#include "File.h"
#include "Image.h"
#include "ImageRendering.h"
#include "NbErrorCodes.h"
#include "ProgressCB.h"
#include "ScopeGuard.h"
#include "SoundFileHandler.h"
#include "YlmErrp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace NimbalCore {

void DropImageHandler::operator()(ImageRendering* rendering) {
    Image* image = rendering->GetImage()->Get();
    const std::vector<FilePathSpec> sounds = *image->GetSounds();
    SoundFileHandler soundHandler(folder_, mode_);
    for (const FilePathSpec& sound : sounds) soundHandler(sound);

    const FilePathSpec source = image->GetFilePathSpec();
    FilePathSpec target = folder_;
    target.Append(image->GetFileName());

    if (mode_ == 0 && source.IsSameVolume(target)) {
        const bool wasOpen = image->IsOpen();
        if (wasOpen) {
            image->SetOpenDisabled(true);
            image->CloseBetweenRenders();
        }
        // A move that fails leaves the file in its place: it may open again.
        const lumora::ScopeFail enableOpen([&] {
            if (wasOpen) image->SetOpenDisabled(false);
        });
        MoveImage(source, target);
    } else {
        image->CloseBetweenRenders();
        // A move drop replaces a file of the name, as on one file system,
        // but only with a complete copy; a copy drop never replaces.
        if (mode_ == 0 && target.Exists())
            ReplaceByCopy(source, target);
        else
            File(source).Copy(target, true);
        File(target).MakeWritable();
    }

    ++done_;
    if (progress_ && !progress_->Progress(total_ > 0 ? done_ * 100 / total_ : 100))
        YLM_THROW("DropImageHandler::operator()", NbErrRenderCancelled);
}

void DropImageHandler::MoveImage(const FilePathSpec& source, const FilePathSpec& target) {
    if (!target.Exists()) {
        File(source).Move(target);
        return;
    }
    // An existing file of the name is replaced in the one step of the
    // rename, never deleted beforehand: a move that fails loses nothing.
    if (source.IsSameFile(target)) YLM_THROW("DropImageHandler::operator()", NbErrMoveOntoItself);
    if (std::rename(source.GetPath().c_str(), target.GetPath().c_str()) != 0) {
        const int why = errno;
        YLM_THROW_ERRNO("DropImageHandler::operator()", NbErrMoveFailed, why);
    }
}

void DropImageHandler::ReplaceByCopy(const FilePathSpec& source, const FilePathSpec& target) {
    // The copy is made beside the target and renamed over it when complete:
    // a copy that fails leaves the target as it was.
    std::string temporary = target.GetFolder().GetPath() + "/.lumora-drop-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int why = errno;
        YLM_THROW_ERRNO("DropImageHandler::operator()", NbErrFileCopyFailed, why);
    }
    ::close(fd);
    {
        // A copy that fails leaves no half-made file beside the target.
        const lumora::ScopeFail removeTemporary([&temporary] { ::unlink(temporary.c_str()); });
        File(source).Copy(FilePathSpec(temporary), false);
    }
    if (std::rename(temporary.c_str(), target.GetPath().c_str()) != 0) {
        const int why = errno;
        ::unlink(temporary.c_str());
        YLM_THROW_ERRNO("DropImageHandler::operator()", NbErrFileCopyFailed, why);
    }
}

} // namespace NimbalCore
