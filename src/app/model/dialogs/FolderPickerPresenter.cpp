/*
 * Connects a folder dialog's events to the state its kind shares: each selection updates the
 * tracked folder and the button, and a click on the button makes that folder the result. The state
 * outlives the presenter, so the result can be read once the dialog has closed.
 */
#include "FolderPickerPresenter.h"

#include "LocalizedText.h"
#include "StringIds.h"

FolderPickerPresenter::FolderPickerPresenter(FolderPickerKind kind, DialogView& view) : kind_(kind), view_(view) {
    FolderPickerState& f = FolderPickerState::Of(kind_);
    f.folderPath.clear();
    f.folderChosen = 0;
}

void FolderPickerPresenter::InitDialog() {
    if (kind_ != FolderPickerKind::Browse) return;
    view_.ShowItem(kPickerFileNameLabel, false);
    view_.ShowItem(kPickerFileNameEdit, false);
    view_.ShowItem(kPickerOk, false);
    view_.SetItemText(kPickerFileTypeLabel, LoadTranslatedString(IDS_FORMAT_LABEL));
}

void FolderPickerPresenter::SelectionChanged(const std::string& selection, bool folder) {
    FolderPickerState& f = FolderPickerState::Of(kind_);
    f.folderPath = TrackedFolder(selection, folder);
    const FolderButtonState button = FolderButtonFor(kind_, f.folderPath);
    const int id = kind_ == FolderPickerKind::Open ? kPickerOpenFolderButton : kPickerSaveFolderButton;
    view_.SetItemText(id, button.text);
    view_.EnableItem(id, button.enabled);
}

void FolderPickerPresenter::FolderButtonClicked() {
    FolderPickerState& f = FolderPickerState::Of(kind_);
    f.folderPath = AcceptedFolder(kind_, f.folderPath);
    // The dialog ends as a cancel, so this flag is what tells a chosen folder from a real cancel.
    f.folderChosen = 1;
    view_.EndAsCancel();
}
