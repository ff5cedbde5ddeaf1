/*
 * Sets the focused image's annotation within one undo step, and does nothing without a main window
 * or a focused image.
 */
#include "DescriptionCommand.h"

#include "Image.h"
#include "ImageCommandRun.h"
#include "ImageRendering.h"
#include "StringIds.h"

void DescriptionCommand::Run(ImageCommandDocument& document, const std::string& text) {
    if (!document.HasMainWindow()) return;
    NimbalCore::ImageRendering* rendering = nullptr;
    if (!document.GetFocusedImage(&rendering) || !rendering) return;
    const NimbalCore::ImageRef image = *rendering->GetImage();
    if (!image) return;
    // Must come before the change, so the step opens on the old text. It keeps annotations only
    // and takes no command lock.
    ImageCommandScope scope(document, IDS_UNDO_ANNOTATION, IDS_REDO_ANNOTATION, false, false, true, true, false);
    image->SetAnnotation(text);
    document.MarkModified();
}
