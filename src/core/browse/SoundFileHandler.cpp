/*
 * Builds the target path from the folder and the sound file's own name, then moves or copies
 * without overwriting.
 */
#include "SoundFileHandler.h"

#include "File.h"

namespace NimbalCore {

void SoundFileHandler::operator()(const FilePathSpec& soundFile) {
    FilePathSpec target = folder_;
    target.Append(soundFile.GetFileName());
    File file(soundFile);
    if (mode_ == 0 && soundFile.IsSameVolume(target))
        file.Move(target);
    else
        file.Copy(target, true);
}

} // namespace NimbalCore
