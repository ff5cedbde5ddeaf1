#pragma once
// Send To: hands images to the image editor the user chose. Images that
// need developing are first written out as TIFF into the send-to folder;
// the editor then opens those files, or an image's own file when it needs no
// developing. With no editor set, the desktop's default program for the file
// opens it. Lives on the stack for the length of one document command.
#include "FilePathSpec.h"
#include "ImageProcessParam.h"
#include "SendImageUI.h"

#include <exception>
#include <string>
#include <vector>

namespace NimbalCore {
class ImageRendering;
}

class CSendImageHandler {
public:
    explicit CSendImageHandler(SendImageUI& ui);
    CSendImageHandler(const CSendImageHandler&) = delete;
    CSendImageHandler& operator=(const CSendImageHandler&) = delete;

    // The contact sheet's selection in selection order; a null entry is an
    // empty one. A null list does nothing.
    void SendImages(const std::vector<NimbalCore::ImageRendering*>* selection);
    // The preview's rendering; null does nothing.
    void SendImage(NimbalCore::ImageRendering* rendering);

    // Reads the send-to folder; false, after telling the user, when it is
    // not set or is not a folder.
    bool CheckSendToFolder();
    // The batch of the selection and the preview's single image.
    void RenderAndSendAll();
    void RenderOne();
    // Opens the file to launch with the editor (or the associated program);
    // a program that cannot be started is reported.
    void OpenWithEditor();

    // 0 after a cancel or a failure that ended the work, 1 after a run.
    int Succeeded() const { return succeeded_; }
    const std::string& LaunchPath() const { return launchPath_; }

    // The file an image is written to: the folder, "/", the file's name cut
    // before its last "." and ".tif", composed literally.
    static std::string TargetPath(const std::string& folder, const std::string& fileName);

private:
    void ShowMessage(int stringId, const std::vector<std::string>& args);
    void ShowSendFailure(const std::exception_ptr& failure, const std::string& sourceName,
                         const std::string& targetPath);
    // The warning that Linear Mode cannot be kept; false when cancelled.
    bool AcceptLinearNotPossible();

    int succeeded_ = 1;
    std::string editorPath_;
    std::string sendToFolder_;
    std::string launchPath_;
    NimbalCore::ImageRendering* rendering_ = nullptr;
    const std::vector<NimbalCore::ImageRendering*>* selection_ = nullptr;
    SendImageUI& ui_;
};
