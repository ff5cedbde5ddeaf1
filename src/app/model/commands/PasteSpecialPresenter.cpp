/*
 * Keeps the images in step with the ticked boxes while Preview is on. One table ties each box to
 * its parameter group and stored setting, and loading, saving and collecting loop over it. Changes
 * to the images go through RunBusy to the document, as a paste of all ticked groups or as a
 * revert. The groups list is filled for the length of a preview paste and finally by OnOK, after
 * which the caller can read it.
 */
#include "PasteSpecialPresenter.h"

#include "BusyScope.h"
#include "ProfileItemManager.h"

const std::vector<PasteSpecialPresenter::GroupBox>& PasteSpecialPresenter::GroupBoxes() {
    // Row order decides the order of collected groups, not the ids: balance, lens and look ticked
    // together give 4, 10, 5.
    static const std::vector<GroupBox> boxes = {
        {kPasteCrop, 0, PI_PASTE_SPECIAL_CROP},
        {kPasteRotation, 1, PI_PASTE_SPECIAL_ROTATE},
        {kPasteExposureComp, 2, PI_PASTE_SPECIAL_EXPOSURE_COMP},
        {kPasteTone, 3, PI_PASTE_SPECIAL_TONE},
        {kPasteBalance, 4, PI_PASTE_SPECIAL_BALANCE},
        {kPasteLens, 10, PI_PASTE_SPECIAL_LENS},
        {kPasteLook, 5, PI_PASTE_SPECIAL_LOOK},
        {kPasteNoise, 6, PI_PASTE_SPECIAL_NOISE},
        {kPasteSharpening, 7, PI_PASTE_SPECIAL_SHARPENING},
        {kPasteIPTC, 8, PI_PASTE_SPECIAL_IPTC},
        {kPasteTagging, 9, PI_PASTE_SPECIAL_TAGGING},
    };
    return boxes;
}

template <class Call> void PasteSpecialPresenter::RunBusy(Call call) {
    if (!document_) return;
    BusyScope busy(dialog_);
    call(*document_);
}

void PasteSpecialPresenter::InitDialog() {
    // The Preview choice is stored but never offered again: opening never
    // changes the images by itself.
    view_.SetCheck(kPastePreview, 0);
    ProfileItemManager settings;
    for (const GroupBox& box : GroupBoxes()) {
        // Starts at 0 for each box, so no value carries over from the box before.
        int value = 0;
        settings.GetInt(box.settingsItem, value);
        view_.SetCheck(box.boxId, value != 0 ? 1 : 0);
    }
}

void PasteSpecialPresenter::CollectSelectedGroups() {
    // Appends without clearing, so the list must be empty beforehand or groups would appear twice.
    for (const GroupBox& box : GroupBoxes())
        if (view_.GetCheck(box.boxId)) groups.push_back(box.group);
}

void PasteSpecialPresenter::PreviewSelectedGroups() {
    groups.clear();
    CollectSelectedGroups();
    // Emptied also when the paste throws: the list is only OK's answer.
    struct Clear {
        std::vector<int>& list;
        ~Clear() { list.clear(); }
    } clear{groups};
    RunBusy([this](SettingsDocument& document) { document.PasteSettings(groups); });
}

void PasteSpecialPresenter::OnSelectAll() {
    for (const GroupBox& box : GroupBoxes()) view_.SetCheck(box.boxId, 1);
    if (PreviewTicked()) PreviewSelectedGroups();
}

void PasteSpecialPresenter::OnSelectNone() {
    for (const GroupBox& box : GroupBoxes()) view_.SetCheck(box.boxId, 0);
    if (PreviewTicked()) RunBusy([](SettingsDocument& document) { document.RevertLastUndo(false); });
}

void PasteSpecialPresenter::OnGroupClicked(int boxId) {
    if (!PreviewTicked()) return;
    for (const GroupBox& box : GroupBoxes()) {
        if (box.boxId != boxId) continue;
        // Ticking pastes the whole ticked set again, while clearing takes back one group and
        // leaves the others pasted: with crop and tone ticked, clearing tone reverts group 3
        // alone.
        if (view_.GetCheck(boxId)) {
            PreviewSelectedGroups();
        } else {
            revertGroups.assign(1, box.group);
            RunBusy([this](SettingsDocument& document) { document.RevertGroupsOfLastUndo(revertGroups); });
        }
        return;
    }
}

void PasteSpecialPresenter::OnPreviewClicked() {
    if (PreviewTicked())
        PreviewSelectedGroups();
    else
        RunBusy([](SettingsDocument& document) { document.RevertLastUndo(false); });
}

void PasteSpecialPresenter::OnOK() {
    ProfileItemManager settings;
    settings.SetInt(PI_PASTE_SPECIAL_PREVIEW, PreviewTicked() ? 1 : 0);
    for (const GroupBox& box : GroupBoxes()) settings.SetInt(box.settingsItem, view_.GetCheck(box.boxId) ? 1 : 0);
    // Each preview empties the list when it ends, so this collects each ticked group once.
    CollectSelectedGroups();
}
