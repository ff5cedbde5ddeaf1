/*
 * Fills the frame's copied settings from the focused image and sets settingsCopied last, after the
 * parameters, tag and IPTC record are in place.
 */
#include "CopySettingsCommand.h"

#include "Image.h"
#include "ImageRendering.h"

void CopySettingsCommand::Run(SettingsDocument& document, MainFrameState* frame) {
    if (!frame) return;
    NimbalCore::ImageRendering* rendering = nullptr;
    if (!document.GetFocusedImage(&rendering) || !rendering) return;
    const NimbalCore::ImageRef image = *rendering->GetImage();
    if (!image) return;
    NimbalCore::ImageProcessParam params = rendering->GetProcessParam();
    // Only the local copy loses its crop; the image keeps its own.
    if (params.crop == image->GetNativeImageRect()) params.crop = NimbalCore::NbRect();
    frame->copiedSettings = params;
    frame->copiedTagged = image->IsTagged();
    frame->copiedIPTC = *image->GetIPTCRecord();
    frame->settingsCopied = 1;
}
