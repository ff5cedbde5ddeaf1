/*
 * Gives a rendering and its image a new parameter set after the image has validated it. The result
 * tells whether the set is in force, while changed becomes true only once both have taken it; an
 * equal set therefore returns true with changed false.
 */
#include "PreviewParamsApply.h"

#include "Image.h"
#include "ImageCommandRun.h"
#include "ImageRendering.h"
#include "StringIds.h"

bool PreviewParamsApply::Apply(const NimbalCore::ImageProcessParam& params, NimbalCore::ImageRendering* rendering,
                               bool* changed) {
    if (changed) *changed = false;
    if (!rendering) return false;
    // Held as a copy because the handler needs the old values after the rendering has been
    // overwritten.
    const NimbalCore::ImageProcessParam before = rendering->GetProcessParam();
    if (params == before) return true;
    try {
        const NimbalCore::ImageRef image = *rendering->GetImage();
        if (!image) return false;
        if (image->ValidateProcessParams(params) != 0) {
            ImageCommandRun::ShowMessage(IDS_INVALID_PROCESS_PARAMS);
            return false;
        }
        rendering->SetProcessParam(params);
        image->SetProcessParams(params);
        if (changed) *changed = true;
        return true;
    } catch (...) {
        // Any failure to apply the settings puts the old ones back.
        rendering->SetProcessParam(before);
        ImageCommandRun::ShowMessage(IDS_UNABLE_TO_RENDER_IMAGE);
        return false;
    }
}
