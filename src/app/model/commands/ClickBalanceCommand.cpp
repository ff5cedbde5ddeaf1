#include "ClickBalanceCommand.h"

#include "Image.h"
#include "ImageCommandIds.h"
#include "ImageCommandRun.h"
#include "ImageRendering.h"
#include "StringIds.h"
#include "NbErrorCodes.h"
#include "YlmErrp.h"

namespace {

// A click balance starts from no colour balance: the fine tuning of the
// balance light goes back to neutral in the same step.
void ZeroColorBalance(NimbalCore::ImageProcessParam& p) {
    if (p.lightingIndex >= 0 && p.lightingIndex < NimbalCore::ImageProcessParam::kLightingTriples)
        for (uint16_t& part : p.fineTuneBalance[p.lightingIndex]) part = 0;
}

} // namespace

void ClickBalanceCommand::Run(ImageCommandDocument& document, const uint16_t triple[3],
                              const std::string& balanceName) {
    const bool sheet = document.CommandKind() == ImageCommandDocument::Kind::kSheet;
    document.BeginCommand();
    struct EndCommand {
        ImageCommandDocument& document;
        ~EndCommand() { document.EndCommand(); }
    } end{document};
    if (document.GetSelectedImages().empty()) return;
    std::vector<NimbalCore::ImageRendering*> failed;
    ImageCommandScope scope(document, IDS_UNDO_CLICK_BALANCE, IDS_REDO_CLICK_BALANCE, true, false, false, true, false);
    try {
        for (NimbalCore::ImageRendering* rendering : document.GetSelectedImages()) {
            if (!rendering) continue;
            NimbalCore::ImageProcessParam p = rendering->GetProcessParam();
            ZeroColorBalance(p);
            p.SetClickBalance(triple[0], triple[1], triple[2]);
            p.lighting = NimbalCore::ImageProcessParam::LightingOfTriple(p.lightingIndex);
            p.balanceType = NimbalCore::ImageProcessParam::BalanceClick;
            p.SetBalanceName(balanceName);
            if (!document.ApplyProcessParams(p, rendering) && sheet) failed.push_back(rendering);
        }
        if (sheet) ImageCommandRun::ReportFailures(failed);
    } catch (const YlmErrp& error) {
        // The images changed so far keep their new balance.
        ShowFailure(error.GetCode());
    } catch (...) {
        // Any other failure is a click-balance failure without a code.
        ShowFailure(0);
    }
}

void ClickBalanceCommand::ShowFailure(int code) {
    ImageCommandRun::ShowMessage(code == NimbalCore::NbErrClickPointSaturated ? IDS_CLICK_SATURATED
                                 : code == NimbalCore::NbErrClickPointTooDark ? IDS_CLICK_TOO_DARK
                                                                              : IDS_CLICK_FAILED);
}

void ClickBalanceCommand::RunAtPoint(ImageCommandDocument& document, int x, int y) {
    NimbalCore::ImageRendering* rendering = nullptr;
    if (!document.GetFocusedImage(&rendering) || !rendering) return;
    ImageCommandScope scope(document, IDS_UNDO_CLICK_BALANCE, IDS_REDO_CLICK_BALANCE, true, false, false, true, false);
    try {
        const NimbalCore::ImageRef image = *rendering->GetImage();
        if (!image) return;
        NimbalCore::ImageProcessParam p = rendering->GetProcessParam();
        ZeroColorBalance(p);
        uint16_t triple[3] = {0, 0, 0};
        image->CalculateClickBalance(x, y, &triple[0], &triple[1], &triple[2]);
        p.SetClickBalance(triple[0], triple[1], triple[2]);
        p.balanceType = NimbalCore::ImageProcessParam::BalanceClick;
        p.lighting = NimbalCore::ImageProcessParam::LightingOfTriple(p.lightingIndex);
        uint16_t low = 0, standard = 0, high = 0;
        image->GetBalanceKelvinRange(NimbalCore::ImageProcessParam::BalanceClick, &low, &standard, &high);
        p.whitePoint = standard;
        document.ApplyProcessParams(p, rendering);
    } catch (const YlmErrp& error) {
        ShowFailure(error.GetCode());
    } catch (...) {
        // Any other failure is a click-balance failure without a code.
        ShowFailure(0);
    }
}
