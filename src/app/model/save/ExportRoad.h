#pragma once
// The road every rendered or copied image takes out of the program: Send To,
// the contact sheet's batch saves and the preview's Save As share it. It
// reads the export settings, prepares the rendering copy's parameters, asks
// and checks before a file is replaced, writes through the exporters (which
// put the new file in place only when it is complete) or copies a file
// through a temporary one, and opens a written file with an application.
// The caller never deletes an existing target: the old file stays until its
// replacement is whole, so a cancel or a failure keeps it.
#include "FilePathSpec.h"
#include "ImageProcessParam.h"
#include "SendImageUI.h"
#include "WorkingSpaceOutputMode.h"

#include <exception>
#include <string>
#include <vector>

namespace NimbalCore {
class Image;
class ImageRendering;
class ExportImageArray;
class ProgressCB;
}

class ExportRoad {
public:
    enum Format : int { kTIFF = 0, kJPEG = 1 };

    struct Settings {
        bool sixteenBits = false;
        bool renderGPS = false;
        bool embedProfile = false;
        // Linear Mode, or rendered into the working space.
        WorkingSpaceOutputMode outputMode = WorkingSpaceOutputMode::RenderToRgbWorkingSpace;
        int jpegQuality = 0;
        std::string workingSpace;
    };
    static Settings ReadSettings(Format format);

    // Whether the image can be rendered linear with these parameters: it
    // offers linear, and it is not a colour image set to grayscale.
    static bool LinearPossible(NimbalCore::Image* image, const NimbalCore::ImageProcessParam& params);
    // The colour mode and working space a rendered image is written with.
    // Linear Mode renders linear where it can; any other value renders into
    // the working space.
    static void ApplyOutputMode(NimbalCore::ImageProcessParam& params, WorkingSpaceOutputMode outputMode,
                                bool linearPossible, const std::string& workingSpace);
    // The parameters the copy is written with: for TIFF the colour mode by
    // the output mode; for both the working space and its output field.
    static void PrepareCopy(NimbalCore::ImageRendering& copy, Format format, const Settings& settings);

    // The warning that Linear Mode cannot be kept for some image (OK and
    // Cancel); false when cancelled.
    static bool AcceptLinearNotPossible();

    // The replace question's text for an existing target, with its full
    // path (the WQX warning for an extended-range JPEG).
    static std::string OverwriteQuestionText(const NimbalCore::FilePathSpec& target);
    // That the target could be replaced: no open image uses it, it is a
    // file, its folder lets it go. 1804 otherwise, naming the operation.
    static void CheckReplaceable(const NimbalCore::FilePathSpec& target, const char* operation);
    // What stands at a target, learnt on the file door's side before any
    // question is asked on the window's thread (the target may lie on a
    // place that stopped answering): whether something is there, the
    // replace question's text, and why it could not be replaced (thrown
    // once the user has said Yes).
    struct Weighed {
        bool exists = false;
        std::string question;
        std::exception_ptr notReplaceable;
    };
    // Throws 1804 for a target that is one of the sources, and, when the
    // place gave no answer within the door's bound, the failure to open it
    // with ETIMEDOUT, naming the operation.
    static Weighed WeighTarget(const NimbalCore::FilePathSpec& target, const std::vector<std::string>& sources,
                               const char* operation);
    // A batch's replace question (Yes, Yes to All, Cancel) over a weighed
    // target: 2 cancels the batch, 1 once it can be replaced, -1 without a
    // dialog.
    static int AskReplace(SendImageUI::Question* dialog, const Weighed& weighed);
    // One file's replace question (Yes and No): 7 for No, 6 once it can be
    // replaced.
    static int PromptReplace(const Weighed& weighed);
    // After Yes to All: the reason a weighed target cannot be replaced.
    static void CheckReplaceable(const Weighed& weighed);
    // The folder a picker starts in, weighed on the file door's side: the
    // folder when it is one, empty when it is none or gave no answer
    // within the door's bound.
    static std::string WeighedFolder(const std::string& folder);

    // A target that is one of the files being saved (the same device and
    // inode) is never replaced: 1804.
    static void CheckNotASource(const NimbalCore::FilePathSpec& target, const std::vector<std::string>& sources,
                                const char* operation);

    // Writes the prepared copy to the target with the exporter of the
    // format; the bytes per sample come from the settings for TIFF. Asked
    // on the window's thread, the export (it reads the image's file and
    // writes the target) runs on the file door's side, and what it tells
    // reaches the progress between the door's waits, where the window's
    // input runs: a Cancel is heard while the source holds.
    static void Export(NimbalCore::ImageRendering& copy, const NimbalCore::FilePathSpec& target,
                       NimbalCore::ExportImageArray& array, Format format, const Settings& settings,
                       NimbalCore::ProgressCB* progress);
    // Copies the file to the target through a new file beside it that is
    // renamed over the target once complete and writable.
    static void CopyFile(const std::string& source, const NimbalCore::FilePathSpec& target);
    // The picture's file copied as it is, and, when the picture was changed,
    // the copy given what it holds now (its settings, tag, annotation and
    // IPTC record), written into the copy. A failure throws under op.
    static void CopyWithChanges(const std::string& source, const NimbalCore::FilePathSpec& target,
                                NimbalCore::Image& image, const NimbalCore::ImageProcessParam& params, bool changed,
                                const char* op);

    // Opens the file with the application, or with the one the desktop
    // associates with it when none is given; false when nothing started.
    static bool OpenWith(const std::string& path, const std::string& application);
};
