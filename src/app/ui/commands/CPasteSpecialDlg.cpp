/*
 * Builds a dialog of check boxes and passes each click to the presenter, which holds the chosen
 * groups. The constructor only lays out controls and binds events; the first ShowModal fills them
 * in. Clicks on the boxes and the two Select buttons go through Run, which turns an exception into
 * a Cancel, and ShowModal throws it again once the modal loop is over.
 */
#include "CPasteSpecialDlg.h"

#include "CDocumentBase.h"
#include "FitAndCentre.h"
#include "TranslateWindow.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>

namespace {

// An id outside the list gives an empty text, so a group added to the presenter needs a case here
// or its box has no label.
const char* BoxText(int id) {
    switch (id) {
    case kPasteCrop: return "Crop";
    case kPasteRotation: return "Rotation";
    case kPasteExposureComp: return "Exposure Compensation";
    case kPasteTone: return "Tone";
    case kPasteBalance: return "Balance and Lighting";
    case kPasteLens: return "Lens Optimization";
    case kPasteLook: return "Look";
    case kPasteNoise: return "Noise Reduction";
    case kPasteSharpening: return "Sharpening";
    case kPasteIPTC: return "IPTC/Job Tracker";
    case kPasteTagging: return "Tagging";
    default: return "";
    }
}

} // namespace

// The view and enable target are members declared before the presenter, so they exist when it
// receives them. The controls do not exist yet at that point; they are made in the body.
CPasteSpecialDlg::CPasteSpecialDlg(CDocumentBase* document, int unused, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Paste Special"), view_(this), self_(this), presenter_(view_, self_, document) {
    (void)unused;
    auto* boxes = new wxBoxSizer(wxVERTICAL);
    for (const PasteSpecialPresenter::GroupBox& box : PasteSpecialPresenter::GroupBoxes()) {
        boxes->Add(new wxCheckBox(this, box.boxId, BoxText(box.boxId)), 0, wxBOTTOM, 4);
        // The id is captured by value because the handler outlives the loop.
        Bind(
            wxEVT_CHECKBOX,
            [this, id = box.boxId](wxCommandEvent&) { Run([this, id] { presenter_.OnGroupClicked(id); }); }, box.boxId);
    }

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 12);
    buttons->Add(new wxButton(this, kPasteSelectAll, "Select All"), 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, kPasteSelectNone, "Select None"), 0, wxEXPAND | wxBOTTOM, 12);
    buttons->Add(new wxCheckBox(this, kPastePreview, "Preview"), 0);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(boxes, 1, wxALL, 10);
    row->Add(buttons, 0, wxALL, 10);
    SetSizer(row);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Run([this] { presenter_.OnSelectAll(); }); }, kPasteSelectAll);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Run([this] { presenter_.OnSelectNone(); }); }, kPasteSelectNone);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { Run([this] { presenter_.OnPreviewClicked(); }); }, kPastePreview);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            presenter_.OnOK();
            EndModal(wxID_OK);
        },
        wxID_OK);
}

// The exception is kept in failure_ instead of passing through the toolkit's event loop. EndModal
// is only valid while the dialog is modal, hence the test.
template <class Handler> void CPasteSpecialDlg::Run(Handler handler) {
    failure_.Run(handler, [this] {
        if (IsModal()) EndModal(wxID_CANCEL);
    });
}

int CPasteSpecialDlg::ShowModal() {
    // Done once, so showing the same dialog again keeps the user's choices. The fit comes last
    // because translated texts can change the width of the controls.
    if (!initialised_) {
        initialised_ = true;
        presenter_.InitDialog();
        TranslateWindowText(this, false);
        FitAndCentre(*this);
    }
    const int answer = wxDialog::ShowModal();
    failure_.RethrowIfFailed();
    return answer;
}
