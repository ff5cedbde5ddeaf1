/*
 * Runs the IPTC dialog inside an undo step and decides afterwards whether the document counts as
 * modified. A preview compares its image's record before and after; otherwise the selected images
 * are asked whether they are modified. MarkModified comes while the step is still open, as the
 * step closes when its scope object goes.
 */
#include "IptcCommand.h"

#include "IPTCNAARecord2.h"
#include "Image.h"
#include "ImageCommandDocument.h"
#include "ImageRef.h"
#include "ImageRendering.h"
#include "StringIds.h"

#include <optional>
#include <vector>

namespace {

// The document's lock (the sheet's) is released however the dialog ends.
struct CommandScope {
    explicit CommandScope(ImageCommandDocument& document) : document(document) { document.BeginCommand(); }
    ~CommandScope() { document.EndCommand(); }
    ImageCommandDocument& document;
};

// The step closes however the dialog ends; a step that changed nothing is
// dropped by the history.
struct IptcStepScope {
    explicit IptcStepScope(ImageCommandDocument& document) : document(document) {
        document.BeginUndo(IDS_UNDO_IPTC, IDS_REDO_IPTC, false, true, false, false, false);
    }
    ~IptcStepScope() { document.EndUndo(); }
    ImageCommandDocument& document;
};

} // namespace

void IptcCommand::Run(ImageCommandDocument& document, const std::function<void()>& runDialog) {
    if (document.CommandKind() == ImageCommandDocument::Kind::kPreview) {
        const std::vector<NimbalCore::ImageRendering*> renderings = document.GetSelectedImages();
        if (renderings.empty() || !renderings.front() || !*renderings.front()->GetImage()) return;
        const NimbalCore::ImageRef image = *renderings.front()->GetImage();
        // Copied ahead of the dialog, since the image's own record may have changed by the time it
        // is compared.
        const NimbalCore::IPTCNAARecord2 before(*image->GetIPTCRecord());
        IptcStepScope step(document);
        runDialog();
        if (!image->GetIPTCRecord()->IsEqual(before)) document.MarkModified();
        return;
    }
    // Declared before the undo step and so destroyed after it: the step closes while the command
    // scope is still held.
    CommandScope scope(document);
    // Collected before the dialog opens, so the check afterwards covers the images selected at the
    // start.
    std::vector<NimbalCore::ImageRef> images;
    for (NimbalCore::ImageRendering* rendering : document.GetSelectedImages())
        if (rendering && *rendering->GetImage()) images.push_back(*rendering->GetImage());
    IptcStepScope step(document);
    runDialog();
    for (const NimbalCore::ImageRef& image : images)
        if (image->IsModified()) {
            document.MarkModified();
            break;
        }
}
