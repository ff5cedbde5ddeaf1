/*
 * Keeps the Open With box and the Options button in step with the chosen file type. The
 * constructor loads the settings, InitDialog then settles whether a program can open the file, and
 * TypeChanged sets the controls from both, at the start and again at each change of type.
 */
#include "PreviewSaveDialogPresenter.h"

#include "ProfileItemManager.h"
#include "ProgramLauncher.h"
#include "SaveSelectedPresenter.h"

int PreviewSaveDialogPresenter::openWith = 0;
std::string PreviewSaveDialogPresenter::openWithApp;
int PreviewSaveDialogPresenter::currentType = kFileTypeTIFF;

PreviewSaveDialogPresenter::PreviewSaveDialogPresenter(DialogView& view) : view_(view) {
    ProfileItemManager pm;
    pm.GetInt(PI_TIFF_OPEN_WITH, openWith);
    pm.GetString(PI_SEND_FILES_TO_PATH, openWithApp);
}

void PreviewSaveDialogPresenter::InitDialog(int type) {
    view_.SetCheck(kSaveOpenWithBox, openWith ? 1 : 0);
    // Without an application of its own the file opens with the desktop's
    // program for TIFF files, asked for by type: no file is made for it.
    std::string program = openWithApp;
    if (program.empty()) program = ProgramLauncher::Current().DefaultApplicationFor("image/tiff");
    available_ = !program.empty();
    if (available_) {
        view_.SetItemText(kSaveOpenWithBox, SaveSelectedPresenter::OpenWithCaption(program));
    } else {
        openWith = 0;
        view_.SetCheck(kSaveOpenWithBox, 0);
        view_.EnableItem(kSaveOpenWithBox, false);
    }
    // available_ has to be settled by now, since TypeChanged enables the box from it.
    TypeChanged(type);
}

void PreviewSaveDialogPresenter::TypeChanged(int type) {
    currentType = type;
    // Only the view's tick is cleared for a copy as is. openWith keeps its value, so a ticked box
    // comes back ticked when the user returns to TIFF or JPEG.
    if (type == kFileTypeAsIs) {
        view_.SetCheck(kSaveOpenWithBox, 0);
        view_.EnableItem(kSaveOpenWithBox, false);
        view_.EnableItem(kSaveOptionsButton, false);
    } else {
        view_.SetCheck(kSaveOpenWithBox, openWith ? 1 : 0);
        view_.EnableItem(kSaveOpenWithBox, available_);
        view_.EnableItem(kSaveOptionsButton, true);
    }
}

// The choice goes into the settings at once, whether or not the dialog is confirmed afterwards;
// PreviewSaver::SaveRendered reads it from there.
void PreviewSaveDialogPresenter::OpenWithClicked() {
    openWith = view_.GetCheck(kSaveOpenWithBox) ? 1 : 0;
    ProfileItemManager().SetInt(PI_TIFF_OPEN_WITH, openWith);
}

void PreviewSaveDialogPresenter::OptionsClicked(const std::function<void(int)>& showOptions) {
    if (showOptions) showOptions(currentType);
}
