#pragma once
// A preview document's Save, Save As and close question: the document's
// side of the preview's saving (its rendering, modified flag and title) and
// the Save As dialog, with the commands bound on the document.
#include "PreviewSaver.h"
#include "WxSendImageUI.h"

#include <functional>

class CPreviewDoc;
class wxWindow;

class WxPreviewSaving : public PreviewSaveHost {
public:
    // parent: the window the dialogs belong to.
    WxPreviewSaving(CPreviewDoc& document, std::function<wxWindow*()> parent);

    // The question before the document closes: true lets it close.
    bool SaveModified() { return saver_.SaveModified(); }
    PreviewSaver& Saver() { return saver_; }

    NimbalCore::ImageRendering* Rendering() override;
    bool IsModified() override;
    void SetModified(bool modified) override;
    std::string Title() override;
    bool RunSaveAsDialog(const std::string& folder, const std::string& proposedName, int& type,
                         std::string& path) override;
    void DiscardChanges() override;

private:
    CPreviewDoc& document_;
    std::function<wxWindow*()> parent_;
    WxSendImageUI ui_;
    PreviewSaver saver_;
};
