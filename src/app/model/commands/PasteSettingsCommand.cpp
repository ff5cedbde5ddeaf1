#include "PasteSettingsCommand.h"

#include "ApplyParamGroupsToImages.h"
#include "Image.h"
#include "ImageCommandRun.h"
#include "ImageRendering.h"

#include <algorithm>

namespace {

using NimbalCore::ImageProcessParam;

// The copied set as one target takes it: an empty crop is the target's own
// whole frame.
ImageProcessParam SetForTarget(const ImageProcessParam& copied, NimbalCore::Image& target) {
    ImageProcessParam params = copied;
    if (params.crop.IsNull()) params.crop = target.GetNativeImageRect();
    return params;
}

bool Lists(const std::vector<int>& groups, int group) {
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

} // namespace

void PasteSettingsCommand::Run(ImageCommandDocument& document, MainFrameState* frame) {
    if (!frame || !frame->settingsCopied) return;
    const bool sheet = document.CommandKind() == ImageCommandDocument::Kind::kSheet;
    std::vector<NimbalCore::ImageRendering*> failed;
    ImageCommandScope scope(document, 0, 0, false, false, false, false, sheet);
    for (NimbalCore::ImageRendering* rendering : document.GetSelectedImages()) {
        if (!rendering) continue;
        const NimbalCore::ImageRef image = *rendering->GetImage();
        if (!image) continue;
        ImageProcessParam params = SetForTarget(frame->copiedSettings, *image);
        ImageProcessParam::ConvertCustomBalanceToClickBalance(params);
        if (!document.ApplyProcessParams(params, rendering)) {
            failed.push_back(rendering);
            continue;
        }
        try {
            image->SetTagged(frame->copiedTagged);
            image->SetIPTCRecord(frame->copiedIPTC);
        } catch (...) {
            // Any failure of one image is listed among the failures; the rest go on.
            failed.push_back(rendering);
        }
    }
    if (sheet) ImageCommandRun::ReportFailures(failed);
}

bool PasteSettingsCommand::PasteGroups(SettingsDocument& document, const MainFrameState* frame,
                                       const std::vector<int>& groups) {
    if (!frame || !frame->settingsCopied) return false;
    // The parameter groups go through the core one image at a time, each
    // with its own reading of an empty crop; the record and the tag only
    // where the parameters were taken.
    std::vector<int> parameterGroups;
    for (int group : groups)
        if (group != ImageProcessParam::GroupIPTC && group != ImageProcessParam::GroupTagging)
            parameterGroups.push_back(group);
    const bool pasteRecord = Lists(groups, ImageProcessParam::GroupIPTC);
    const bool pasteTag = Lists(groups, ImageProcessParam::GroupTagging);
    std::vector<NimbalCore::ImageRendering*> failed;
    for (NimbalCore::ImageRendering* rendering : document.GetSelectedImages()) {
        if (!rendering) continue;
        const NimbalCore::ImageRef image = *rendering->GetImage();
        if (!image) continue;
        std::vector<NimbalCore::ImageRendering*> refused;
        NimbalCore::ApplyParamGroupsToImages({rendering}, SetForTarget(frame->copiedSettings, *image), parameterGroups,
                                             frame->copiedTagged, frame->copiedIPTC, refused);
        rendering->SetProcessParam(*image->GetProcessParams());
        if (!refused.empty()) {
            failed.push_back(rendering);
            continue;
        }
        if (pasteRecord) image->SetIPTCRecord(frame->copiedIPTC);
        if (pasteTag) image->SetTagged(frame->copiedTagged);
    }
    ImageCommandRun::ReportFailures(failed);
    return failed.empty();
}
