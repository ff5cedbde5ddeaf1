/*
 * Runs each adjustment dialog modally for a document. The overloads of Run choose the dialog class
 * from the presenter's type and pass it to the Show template, which finds the parent window,
 * builds the dialog on the stack and turns its result into a bool. While a dialog is open, window_
 * points at it for users of DialogWindow. Install registers one shared instance.
 */
#include "WxAdjustmentDialogs.h"

#include "CDocumentBase.h"
#include "CExpLevelsControlDlg.h"
#include "CExposureCompDlg.h"
#include "CFineTuneBalanceDlg.h"
#include "CLensOptimizationDlg.h"
#include "CLumoraApp.h"
#include "CMoireThresholdDlg.h"
#include "CNoiseReduxDlg.h"
#include "CNoiseReduxNoRadiusDlg.h"
#include "CSharpenDlg.h"
#include "CWhitePointDlg.h"

#include <wx/docview.h>

void WxAdjustmentDialogs::Install() {
    // The static object is built on the first call and lives until the program ends, so the
    // registered pointer stays valid. A set of dialogs registered earlier is left in place.
    static WxAdjustmentDialogs dialogs;
    if (!AdjustmentDialogs::Current()) AdjustmentDialogs::SetCurrent(&dialogs);
}

// Returns true only when the dialog ends with wxID_OK; every other result counts as cancelled.
template <class Dialog, class Presenter>
bool WxAdjustmentDialogs::Show(ImageCommandDocument& document, Presenter& presenter) {
    wxWindow* parent = nullptr;
    wxEvtHandler* cursorTarget = nullptr;
    // A document of another kind, or one without a view, leaves both pointers null, and the dialog
    // is still run, without a parent or cursor target.
    if (auto* base = dynamic_cast<CDocumentBase*>(&document)) {
        if (wxView* view = base->GetFirstView()) {
            cursorTarget = view;
            // Centred on and owned by the main window, not the tab.
            parent = view->GetFrame() ? wxGetTopLevelParent(view->GetFrame()) : nullptr;
        }
    }
    Dialog dialog(presenter, parent, cursorTarget);
    // Clears window_ on every way out, exceptions included. It is declared after the dialog and so
    // destroyed before it, which means window_ never points at a destroyed dialog. Keep that
    // order.
    struct Pointing {
        WxEnableTarget& target;
        ~Pointing() { target.Set(nullptr); }
    } pointing{window_};
    window_.Set(&dialog);
    return dialog.ShowModal() == wxID_OK;
}

bool WxAdjustmentDialogs::Run(ImageCommandDocument& document, ExposureCompPresenter& presenter) {
    // Set before Show, so that the application already holds the flag while the dialog is being
    // built. Without an application object the step is left out.
    if (CLumoraApp* app = TheLumoraApp()) app->SetAutoParamsAvailable(presenter.autoEnabled ? 1 : 0);
    return Show<CExposureCompDlg>(document, presenter);
}

bool WxAdjustmentDialogs::Run(ImageCommandDocument& document, ExposureTonePresenter& presenter) {
    if (CLumoraApp* app = TheLumoraApp()) app->SetAutoParamsAvailable(presenter.autoEnabled ? 1 : 0);
    return Show<CExpLevelsControlDlg>(document, presenter);
}

bool WxAdjustmentDialogs::Run(ImageCommandDocument& document, WhitePointPresenter& presenter) {
    return Show<CWhitePointDlg>(document, presenter);
}

bool WxAdjustmentDialogs::Run(ImageCommandDocument& document, ColorBalancePresenter& presenter) {
    return Show<CFineTuneBalanceDlg>(document, presenter);
}

bool WxAdjustmentDialogs::Run(ImageCommandDocument& document, LensOptimizationPresenter& presenter) {
    return Show<CLensOptimizationDlg>(document, presenter);
}

bool WxAdjustmentDialogs::Run(ImageCommandDocument& document, MoireThresholdPresenter& presenter) {
    return Show<CMoireThresholdDlg>(document, presenter);
}

bool WxAdjustmentDialogs::Run(ImageCommandDocument& document, SharpenPresenter& presenter) {
    return Show<CSharpenDlg>(document, presenter);
}

bool WxAdjustmentDialogs::Run(ImageCommandDocument& document, NoiseReductionPresenter& presenter) {
    return Show<CNoiseReduxDlg>(document, presenter);
}

bool WxAdjustmentDialogs::Run(ImageCommandDocument& document, NoiseThresholdPresenter& presenter) {
    return Show<CNoiseReduxNoRadiusDlg>(document, presenter);
}
