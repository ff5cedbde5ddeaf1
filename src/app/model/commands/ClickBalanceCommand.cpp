/*
 * Sets a click balance either from a ready triple on all selected images (Run) or from a point
 * measured in the focused image (RunAtPoint). Both edit a copy of the rendering's parameters and
 * hand it back through ApplyProcessParams inside an ImageCommandScope. Measure does the image work
 * through FileDoor and reports its own failures, so a caller only has to stop when it returns
 * false.
 */
#include "ClickBalanceCommand.h"

#include "FileDoor.h"
#include "Image.h"
#include "ImageCommandIds.h"
#include "ImageCommandRun.h"
#include "ImageRendering.h"
#include "LocalizedText.h"
#include "MessageBoxService.h"
#include "NbErrorCodes.h"
#include "StringIds.h"
#include "TextSubstitution.h"
#include "YlmErrp.h"

#include <array>
#include <optional>

namespace {

// A click balance starts from no colour balance: the fine tuning of the
// balance light goes back to neutral in the same step.
void ZeroColorBalance(NimbalCore::ImageProcessParam& p) {
    // An index outside the lighting triples leaves the fine tuning as it is; the check keeps the
    // array access in bounds.
    if (p.lightingIndex >= 0 && p.lightingIndex < NimbalCore::ImageProcessParam::kLightingTriples)
        for (uint16_t& part : p.fineTuneBalance[p.lightingIndex]) part = 0;
}

} // namespace

void ClickBalanceCommand::Run(ImageCommandDocument& document, const uint16_t triple[3],
                              const std::string& balanceName) {
    const bool sheet = document.CommandKind() == ImageCommandDocument::Kind::kSheet;
    document.BeginCommand();
    // Pairs BeginCommand with EndCommand on every way out, including the return for an empty
    // selection. Being declared before the undo scope, it is destroyed after it, so EndCommand
    // runs once the scope has closed.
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
            // The fine tuning is cleared for the lighting index held before SetClickBalance, while
            // the lighting below is taken from the index as it stands after that call.
            ZeroColorBalance(p);
            p.SetClickBalance(triple[0], triple[1], triple[2]);
            p.lighting = NimbalCore::ImageProcessParam::LightingOfTriple(p.lightingIndex);
            p.balanceType = NimbalCore::ImageProcessParam::BalanceClick;
            p.SetBalanceName(balanceName);
            // Refused images are collected only for a contact sheet; in a preview a refusal passes
            // without a message.
            if (!document.ApplyProcessParams(p, rendering) && sheet) failed.push_back(rendering);
        }
        // Reached only when the loop ran through. An exception skips this report and shows a
        // single failure message instead.
        if (sheet) ImageCommandRun::ReportFailures(failed);
    } catch (const YlmErrp& error) {
        // The images changed so far keep their new balance.
        ShowFailure(error.GetCode());
    } catch (...) {
        // Any other failure is a click-balance failure without a code.
        ShowFailure(0);
    }
}

// Saturated and too dark points get their own texts; other codes get the general one.
void ClickBalanceCommand::ShowFailure(int code) {
    ImageCommandRun::ShowMessage(code == NimbalCore::NbErrClickPointSaturated ? IDS_CLICK_SATURATED
                                 : code == NimbalCore::NbErrClickPointTooDark ? IDS_CLICK_TOO_DARK
                                                                              : IDS_CLICK_FAILED);
}

// Writes triple and whitePoint only on success, so after false they hold what the caller put
// there. A null whitePoint means the caller does not want that value.
bool ClickBalanceCommand::Measure(const NimbalCore::ImageRef& image, int x, int y, uint16_t triple[3],
                                  uint16_t* whitePoint) {
    struct Measured {
        std::array<uint16_t, 3> triple{};
        uint16_t whitePoint = 0;
    };
    std::optional<Measured> measured;
    try {
        // The task captures copies and returns its numbers by value, so it holds no pointer to the
        // caller's variables. Whether a white point is wanted travels along as a plain bool.
        measured = FileDoor::Ask([image, x, y, withWhitePoint = whitePoint != nullptr] {
            Measured m;
            image->CalculateClickBalance(x, y, &m.triple[0], &m.triple[1], &m.triple[2]);
            uint16_t low = 0, high = 0;
            // The middle value of the range, the standard white point for click balance, is the
            // one kept.
            if (withWhitePoint)
                image->GetBalanceKelvinRange(NimbalCore::ImageProcessParam::BalanceClick, &low, &m.whitePoint, &high);
            return m;
        });
    } catch (const YlmErrp& error) {
        ShowFailure(error.GetCode());
        return false;
    } catch (...) {
        // Any other failure is a click-balance failure without a code.
        ShowFailure(0);
        return false;
    }
    // An empty result is no exception but a missing answer, so the message also names the image's
    // path.
    if (!measured) {
        MessageBoxService::Current().Show(LoadTranslatedString(IDS_CLICK_FAILED) + "\n" +
                                              TranslatedText(IDS_PATH_NO_ANSWER, {image->GetFilePathSpec().GetPath()}),
                                          LoadTranslatedString(IDS_APP_TITLE), MessageBoxService::kOk);
        return false;
    }
    for (int i = 0; i < 3; ++i) triple[i] = measured->triple[size_t(i)];
    if (whitePoint) *whitePoint = measured->whitePoint;
    return true;
}

void ClickBalanceCommand::RunAtPoint(ImageCommandDocument& document, int x, int y) {
    NimbalCore::ImageRendering* rendering = nullptr;
    if (!document.GetFocusedImage(&rendering) || !rendering) return;
    const NimbalCore::ImageRef image = *rendering->GetImage();
    if (!image) return;
    uint16_t triple[3] = {0, 0, 0};
    uint16_t whitePoint = 0;
    // Measuring comes before the undo scope is opened, so a failed measurement leaves without
    // starting one.
    if (!Measure(image, x, y, triple, &whitePoint)) return;
    ImageCommandScope scope(document, IDS_UNDO_CLICK_BALANCE, IDS_REDO_CLICK_BALANCE, true, false, false, true, false);
    try {
        NimbalCore::ImageProcessParam p = rendering->GetProcessParam();
        ZeroColorBalance(p);
        p.SetClickBalance(triple[0], triple[1], triple[2]);
        p.balanceType = NimbalCore::ImageProcessParam::BalanceClick;
        p.lighting = NimbalCore::ImageProcessParam::LightingOfTriple(p.lightingIndex);
        // The white point is the click type's standard value from Measure, replacing the one the
        // image had.
        p.whitePoint = whitePoint;
        document.ApplyProcessParams(p, rendering);
    } catch (const YlmErrp& error) {
        ShowFailure(error.GetCode());
    } catch (...) {
        // Any other failure is a click-balance failure without a code.
        ShowFailure(0);
    }
}
