/*
 * Takes an image from its settings to a written file, by rendering it or by copying its source.
 * ReadSettings collects the stored choices and PrepareCopy writes them into a rendering that
 * Export then saves. WeighTarget looks at an existing target beforehand and returns a Weighed,
 * which AskReplace or PromptReplace turns into a question and, after a yes, into the error it may
 * hold. Work on files that may not answer goes through FileDoor or DoorWork, while CopyFile and
 * CopyWithChanges work directly.
 */
#include "ExportRoad.h"

#include "DoorWork.h"
#include "ExportImage.h"
#include "ExportImageArray.h"
#include "ExportJPEGImage.h"
#include "ExportOutputFile.h"
#include "ExportSizeOptions.h"
#include "File.h"
#include "FileDoor.h"
#include "FileIdentity.h"
#include "Image.h"
#include "ImagePool.h"
#include "ImageRef.h"
#include "ImageRendering.h"
#include "ImageWerks.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "NbErrorCodes.h"
#include "ProfileItemManager.h"
#include "ProgramLauncher.h"
#include "ProgressCB.h"
#include "ScopeGuard.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "WorkingSpaceOutputMode.h"
#include "YlmErrp.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace NimbalCore;

namespace {

constexpr const char* kExport = "ExportRoad::Export";
constexpr const char* kCopyFile = "ExportRoad::CopyFile";
constexpr int kExtendedRangeJPEG = 3;

bool Offers(const std::vector<ImageProcessParam::ImageColorMode>& modes, ImageProcessParam::ImageColorMode mode) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

} // namespace

ExportRoad::Settings ExportRoad::ReadSettings(Format format) {
    ProfileItemManager pm;
    Settings s;
    // These start as off, and the JPEG branch reads neither sixteen nor gps, so a JPEG export has
    // both switched off.
    int sixteen = 0, gps = 0, embed = 0;
    if (format == kTIFF) {
        pm.GetInt(PI_TIFF_16_BIT, sixteen);
        pm.GetInt(PI_TIFF_RENDER_GPS, gps);
        pm.GetInt(PI_EMBED_PROFILE_TIFF, embed);
    } else {
        pm.GetInt(PI_JPEG_IMAGE_QUALITY, s.jpegQuality);
        pm.GetInt(PI_EMBED_PROFILE_JPEG, embed);
    }
    s.sixteenBits = sixteen != 0;
    s.renderGPS = gps == 1;
    s.embedProfile = embed == 1;
    WorkingSpaceOutputMode mode = WorkingSpaceOutputMode::Unknown;
    GetWorkingSpaceOutputMode(mode);
    // Only Linear Mode asks for linear output; a value left unknown by a
    // failed migration renders into the working space on every road.
    s.outputMode = mode == WorkingSpaceOutputMode::LinearMode ? WorkingSpaceOutputMode::LinearMode
                                                              : WorkingSpaceOutputMode::RenderToRgbWorkingSpace;
    pm.GetString(PI_WORKING_SPACE_NAME, s.workingSpace);
    return s;
}

bool ExportRoad::LinearPossible(Image* image, const ImageProcessParam& params) {
    using P = NimbalCore::ImageProcessParam;
    const std::vector<P::ImageColorMode> modes = image->GetSupportedColorModes();
    // Grayscale blocks linear output only where the image also offers colour, since grayscale is
    // then a choice that linear would override. An image without a colour mode can still go
    // linear.
    return Offers(modes, P::ColorModeLinear) &&
           !(Offers(modes, P::ColorModeColor) && params.colorMode == P::ColorModeGrayscale);
}

void ExportRoad::ApplyOutputMode(ImageProcessParam& params, WorkingSpaceOutputMode outputMode, bool linearPossible,
                                 const std::string& workingSpace) {
    // Linear asked for but not possible falls through to the colour branch, where a grayscale
    // setting is kept and anything else becomes colour.
    if (outputMode == WorkingSpaceOutputMode::LinearMode && linearPossible)
        params.colorMode = NimbalCore::ImageProcessParam::ColorModeLinear;
    else if (params.colorMode != NimbalCore::ImageProcessParam::ColorModeGrayscale)
        params.colorMode = NimbalCore::ImageProcessParam::ColorModeColor;
    params.workingSpaceName = workingSpace;
    params.outputSpaceMode = NimbalCore::ImageProcessParam::OutputSpaceWorking;
}

void ExportRoad::PrepareCopy(ImageRendering& copy, Format format, const Settings& settings) {
    ImageProcessParam params = copy.GetProcessParam();
    if (format == kTIFF) {
        ApplyOutputMode(params, settings.outputMode, LinearPossible(copy.GetImage()->Get(), params),
                        settings.workingSpace);
    } else {
        // JPEG takes only the working space: the colour mode stays as the rendering had it, even
        // in Linear Mode.
        params.workingSpaceName = settings.workingSpace;
        params.outputSpaceMode = NimbalCore::ImageProcessParam::OutputSpaceWorking;
    }
    *copy.GetProcessParamPtr() = params;
}

bool ExportRoad::AcceptLinearNotPossible() {
    return MessageBoxService::Current().Show(LoadTranslatedString(IDS_LINEAR_NOT_POSSIBLE),
                                             LoadTranslatedString(IDS_APP_TITLE),
                                             MessageBoxService::kOkCancel) == MessageBoxService::kAnswerOk;
}

std::string ExportRoad::OverwriteQuestionText(const FilePathSpec& target) {
    int text = IDS_ALREADY_EXISTS_REPLACE;
    {
        // The inner scope drops this reference before the function returns, because WeighTarget
        // next asks the ImagePool whether it holds the same target.
        ImageRef existing;
        try {
            if (ImageWerks().OpenImage(target, existing) == 0 && existing &&
                existing->GetFileType() == kExtendedRangeJPEG)
                text = IDS_ALREADY_EXISTS_METADATA_LOST;
        } catch (...) {
            // A target that cannot be opened as an image gets the plain warning.
        }
    }
    return TranslatedText(text, {target.GetPath()});
}

void ExportRoad::CheckReplaceable(const FilePathSpec& target, const char* operation) {
    // An image that the pool holds is refused first, before the file system is asked anything.
    if (ImagePool::Instance()->Contains(target)) YLM_THROW(operation, NbErrFileDeleteFailed);
    const std::string path = target.GetPath();
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link to a folder is not taken for a folder
    // here.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        YLM_THROW_ERRNO(operation, NbErrFileDeleteFailed, EISDIR);
    // The folder's refusal keeps the system's reason: the message says it.
    const std::string folder = target.GetFolder().GetPath();
    // Replacing a file needs write and search rights on its folder, not on the file. An empty
    // folder path means the current directory.
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
        YLM_THROW_ERRNO(operation, NbErrFileDeleteFailed, errno);
}

void ExportRoad::CheckNotASource(const FilePathSpec& target, const std::vector<std::string>& sources,
                                 const char* operation) {
    // Sources are compared by FileIdentity rather than by path text, so another spelling of the
    // same path does not get past. A target that does not exist cannot be a source.
    const FileIdentity existing = FileIdentity::Of(target.GetPath());
    if (!existing.exists) return;
    for (const std::string& source : sources)
        if (FileIdentity::Of(source).SameFile(existing)) YLM_THROW(operation, NbErrFileDeleteFailed);
}

ExportRoad::Weighed ExportRoad::WeighTarget(const FilePathSpec& target, const std::vector<std::string>& sources,
                                            const char* operation) {
    // The lambda owns copies of everything, this string included, because Ask can come back
    // without an answer and the work must not depend on the caller's arguments after that.
    const std::string op = operation;
    std::optional<Weighed> weighed = FileDoor::Ask([target, sources, op] {
        Weighed w;
        w.exists = target.Exists();
        if (!w.exists) return w;
        // A clash with a source is not held back like the check below: it throws at once, and no
        // question is made.
        CheckNotASource(target, sources, op.c_str());
        w.question = OverwriteQuestionText(target);
        try {
            CheckReplaceable(target, op.c_str());
        } catch (...) {
            // Told only once the user has chosen to replace it.
            w.notReplaceable = std::current_exception();
        }
        return w;
    });
    // No answer is reported as a timeout, not as a missing target, which would let the caller
    // write without asking.
    if (!weighed) YLM_THROW_ERRNO(operation, NbErrFileOpenFailed, ETIMEDOUT);
    return std::move(*weighed);
}

int ExportRoad::AskReplace(SendImageUI::Question* dialog, const Weighed& weighed) {
    // Returns -1 without a dialog to ask, 2 when the user declines and 1 to go ahead. It throws
    // when the user agrees but the target was found not replaceable.
    if (!dialog) return -1;
    if (dialog->Ask(weighed.question) == 2) return 2;
    CheckReplaceable(weighed);
    return 1;
}

int ExportRoad::PromptReplace(const Weighed& weighed) {
    const int answer = MessageBoxService::Current().ShowWithIcon(weighed.question, LoadTranslatedString(IDS_APP_TITLE),
                                                                 MessageBoxService::kYesNo, MessageBoxService::kNoIcon);
    // Any answer other than Yes counts as No, so the target is replaced only on an explicit yes.
    if (answer != MessageBoxService::kAnswerYes) return MessageBoxService::kAnswerNo;
    CheckReplaceable(weighed);
    return MessageBoxService::kAnswerYes;
}

void ExportRoad::CheckReplaceable(const Weighed& weighed) {
    if (weighed.notReplaceable) std::rethrow_exception(weighed.notReplaceable);
}

std::string ExportRoad::WeighedFolder(const std::string& folder) {
    if (folder.empty()) return folder;
    const std::optional<bool> isFolder = FileDoor::Ask([folder] {
        std::error_code ec;
        // The error_code form returns false instead of throwing, so a missing folder, an error and
        // a timeout all end as an empty string.
        return std::filesystem::is_directory(folder, ec);
    });
    return isFolder && *isFolder ? folder : std::string();
}

void ExportRoad::Export(ImageRendering& copy, const FilePathSpec& target, ExportImageArray& array, Format format,
                        const Settings& settings, ProgressCB* progress) {
    ExportSizeOptions size;
    ProfileItemManager().GetExportSizeSettings(size);
    // The export reads the image's file and writes the target, either of
    // which may lie on a place that stopped answering: on the door's side,
    // its progress window going meanwhile, whose Cancel is heard between the
    // strips however long the source holds.
    DoorWork::RunWithProgress(
        [&](ProgressCB* told) {
            Image* image = copy.GetImage()->Get();
            // Two bytes need both the setting and an image that supports them; otherwise a TIFF
            // gets one. The array is set up before the exporter receives it.
            if (format == kTIFF) array.SetBytesPerSample(settings.sixteenBits && image->Supports16BitOutput() ? 2 : 1);
            std::unique_ptr<ExportImage> exporter(image->CreateExportImage(int(format), &copy, target, &array, 0));
            if (!exporter) YLM_THROW(kExport, NbErrNotSupported);
            if (format == kJPEG) {
                // An exporter of another type simply goes without the quality code.
                if (auto* jpeg = dynamic_cast<ExportJPEGImage*>(exporter.get()))
                    jpeg->SetQualityCode(settings.jpegQuality);
            }
            exporter->SetSizeOptions(size);
            exporter->SetEmbedProfile(settings.embedProfile);
            if (format == kTIFF) exporter->SetRenderGPSText(settings.renderGPS);
            // The exporter reports to the callback handed to this lambda, not to the caller's
            // progress.
            exporter->SetProgressCB(told);
            // A failed export takes away what it wrote at the target, and
            // only that: a file that was there before stays.
            const FileIdentity before = FileIdentity::Of(target.GetPath());
            // Runs only when the scope is left by an exception. If the target did not exist
            // before, or is now a different file, it is removed; if it is still the same file, it
            // stays.
            const lumora::ScopeFail removeWritten([&] {
                const FileIdentity after = FileIdentity::Of(target.GetPath());
                if (after.exists && !after.SameFile(before)) ::unlink(target.GetPath().c_str());
            });
            exporter->SaveFile();
            return true;
        },
        progress);
}

void ExportRoad::CopyFile(const std::string& source, const FilePathSpec& target) {
    ExportOutputFile output(target);
    output.CheckWritable(kCopyFile);
    // The copy goes to a temporary file, and Commit comes last, so a copy that throws never
    // reaches it.
    const FilePathSpec temporary = output.Create(kCopyFile);
    File(FilePathSpec(source)).Copy(temporary, false);
    // A copy may carry the source's read-only state, and CopyWithChanges still has to write
    // metadata into the file.
    File(temporary).MakeWritable();
    output.Commit(kCopyFile);
}

void ExportRoad::CopyWithChanges(const std::string& source, const FilePathSpec& target, Image& image,
                                 const ImageProcessParam& params, bool changed, const char* op) {
    CopyFile(source, target);
    ImageRef copy;
    // The copy is opened even when nothing changed, so one that does not open as an image is
    // reported as an error here.
    const int opened = ImageWerks().OpenImage(target, copy);
    if (opened != 0) YLM_THROW(op, opened);
    if (!copy) YLM_THROW(op, NbErrNotSupported);
    if (!changed) return;
    // The settings come from params, while the tag, annotation and IPTC record come from the image
    // in memory. The write must follow all four, as it puts them into the file.
    copy->SetProcessParams(params);
    copy->SetTagged(image.IsTagged());
    copy->SetAnnotation(image.GetAnnotation());
    copy->SetIPTCRecord(*image.GetIPTCRecord());
    copy->WriteAllMetaDataToFile();
}

bool ExportRoad::OpenWith(const std::string& path, const std::string& application) {
    ProgramLauncher& launcher = ProgramLauncher::Current();
    // An empty application name means the program associated with the file; otherwise the path is
    // passed as a single argument.
    return application.empty() ? launcher.OpenWithAssociatedProgram(path) : launcher.StartProgram(application, {path});
}
