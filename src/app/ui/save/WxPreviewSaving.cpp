/*
 * Connects a preview document's save commands to saver_ and answers what the saver asks of its
 * host. Menu events on the document go to the saver, which calls back here for the rendering, the
 * modified flag, the title and the Save As dialog.
 */
#include "WxPreviewSaving.h"

#include "CPreviewDoc.h"
#include "CPreviewFileSaveDialog.h"
#include "WxCommandId.h"
#include "MenuCommandIds.h"

#include <wx/utils.h>

namespace {

enum PreviewSaveCommand : int { kCommandFileSave = ID_FILE_SAVE, kCommandFileSaveAs = ID_FILE_SAVE_AS };

} // namespace

WxPreviewSaving::WxPreviewSaving(CPreviewDoc& document, std::function<wxWindow*()> parent)
    : document_(document), parent_(std::move(parent)), saver_(*this, ui_) {
    // These handlers capture this object, so it must exist for as long as the document can deliver
    // the events.
    document_.Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // Shows the busy cursor until Save returns.
            wxBusyCursor wait;
            saver_.Save();
        },
        ToWxId(kCommandFileSave));
    document_.Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            // Without a rendering the item is left as it is.
            if (Rendering()) event.Enable(saver_.CanSave());
        },
        ToWxId(kCommandFileSave));
    document_.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { saver_.SaveAs(); }, ToWxId(kCommandFileSaveAs));
    document_.Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(Rendering() != nullptr); },
        ToWxId(kCommandFileSaveAs));
}

NimbalCore::ImageRendering* WxPreviewSaving::Rendering() { return document_.GetCurrentRendering(); }

bool WxPreviewSaving::IsModified() { return document_.IsModified(); }

void WxPreviewSaving::SetModified(bool modified) { document_.Modify(modified); }

std::string WxPreviewSaving::Title() { return document_.GetTitle().utf8_string(); }

// type carries the initial filter in and the chosen one out, and is left unchanged on cancel. An
// empty path counts as a cancel.
bool WxPreviewSaving::RunSaveAsDialog(const std::string& folder, const std::string& proposedName, int& type,
                                      std::string& path) {
    // The parent is looked up at each call; without a function the dialog has none.
    CPreviewFileSaveDialog dialog(parent_ ? parent_() : nullptr, folder, proposedName, type);
    if (dialog.ShowModal() != wxID_OK) return false;
    type = dialog.GetFilterIndex();
    path = dialog.GetPath();
    return !path.empty();
}

void WxPreviewSaving::DiscardChanges() { document_.DiscardChanges(); }
