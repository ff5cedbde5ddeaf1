/*
 * Wraps the Paste Special dialog and the final paste in one undo step. The step must be open
 * before the dialog runs, since previews revert to it; afterwards it is closed on OK, or taken
 * back on Cancel or an exception.
 */
#include "PasteSpecialCommand.h"

#include "PasteSpecialPresenter.h"
#include "ScopeGuard.h"
#include "StringIds.h"

namespace {

// Clears the document's dialog flag however the dialog ends.
struct PasteDialogActive {
    explicit PasteDialogActive(SettingsDocument& document) : document(document) { document.SetDialogActive(true); }
    ~PasteDialogActive() { document.SetDialogActive(false); }
    PasteDialogActive(const PasteDialogActive&) = delete;
    PasteDialogActive& operator=(const PasteDialogActive&) = delete;
    SettingsDocument& document;
};

} // namespace

void PasteSpecialCommand::Run(SettingsDocument& document, const Dialog& dialog) {
    NimbalCore::ImageRendering* focused = nullptr;
    if (!document.GetFocusedImage(&focused) || !focused || document.GetSelectedImages().empty()) return;
    document.BeginUndo(IDS_UNDO_PASTE_SPECIAL, IDS_REDO_PASTE_SPECIAL, true, true, true, false, false);
    std::optional<std::vector<int>> groups;
    {
        // Nothing half-pasted stays.
        const lumora::ScopeFail revert([&document] { document.RevertLastUndo(true); });
        {
            // This scope ends before the paste, so the dialog flag is already off when
            // PasteSettings runs.
            PasteDialogActive active(document);
            groups = dialog(document);
        }
        if (groups) document.PasteSettings(*groups);
    }
    // Tests for an answer, not for ticked groups: OK with no box ticked still ends the step
    // normally.
    if (groups)
        document.EndUndo();
    else
        document.RevertLastUndo(true);
}
