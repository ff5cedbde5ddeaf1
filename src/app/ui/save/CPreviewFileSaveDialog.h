#pragma once
// The preview's Save As dialog: the file's folder and name, its type
// (TIFF, JPEG or as is), Open With and the export options.
#include "FileTreeDialog.h"
#include "PreviewSaveDialogPresenter.h"
#include "WxDialogView.h"

class CPreviewFileSaveDialog : public FileTreeDialog {
public:
    CPreviewFileSaveDialog(wxWindow* parent, const std::string& initialFolder, const std::string& proposedName,
                           int type);

private:
    void TypeChanged(int index) override { presenter_.TypeChanged(index); }

    WxDialogView view_;
    PreviewSaveDialogPresenter presenter_;
};
