/*
 * Builds the preferences controls, ties their events to the presenter and shows the dialog. The
 * constructor only creates and binds; the first ShowModal has the presenter set the controls up,
 * then translates and sizes the dialog. That gap is where a caller can still set the initial
 * format. After that each event goes to one presenter method, and OK closes the dialog only when
 * the presenter agrees.
 */
#include "COutputOptionsDlg.h"

#include "CFileBrowseDialog.h"
#include "FitAndCentre.h"
#include "TranslateWindow.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// The presenter is built on view_, so view_ must stay declared before presenter_ in the class.
// Build also needs view_, to register the hidden radio button.
COutputOptionsDlg::COutputOptionsDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Preferences"), view_(this), presenter_(view_) {
    Build();
    presenter_.SetFolderChooser([this](const std::string& start, std::string& chosen) {
        CFileBrowseDialog picker(this, start);
        // The result of ShowModal says nothing here: the folder button ends the picker as Cancel
        // does. Only folderChosen tells the two apart, and on false chosen is left as it was.
        picker.ShowModal();
        if (!CFileBrowseDialog::folderChosen()) return false;
        chosen = CFileBrowseDialog::folderPath();
        return true;
    });
}

int COutputOptionsDlg::ShowModal() {
    // Done once per object: a second ShowModal shows the controls as they were left and does not
    // set them up again.
    if (!initialised_) {
        initialised_ = true;
        presenter_.InitDialog();
        TranslateWindowText(this, false);
        // Wrapped after translation: wrapping changes the text.
        if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(kOptSendToText))) text->Wrap(420);
        // Comes last, as translating and wrapping both change how much room the texts need.
        FitAndCentre(*this);
    }
    return wxDialog::ShowModal();
}

// Creates the controls in an order that matters: wx puts each radio button in the group of the one
// made before it, until one carries wxRB_GROUP, and the Tab key follows the same order. The left
// column holds working space, folder and size; the right one the buttons, TIFF and JPEG.
void COutputOptionsDlg::Build() {
    auto label = [](wxWindow* parent, int id, const char* text) { return new wxStaticText(parent, id, text); };
    auto edit = [](wxWindow* parent, int id, int width, long style = 0) {
        return new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(width, -1), style);
    };
    auto* left = new wxBoxSizer(wxVERTICAL);

    auto* space = new wxBoxSizer(wxHORIZONTAL);
    space->Add(label(this, wxID_ANY, "RGB Working Space:"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 6);
    space->Add(new wxChoice(this, kOptWorkingSpaceList, wxDefaultPosition, wxSize(260, -1)), 1);
    left->Add(space, 0, wxEXPAND | wxBOTTOM, 6);

    auto* sendTo = new wxStaticBoxSizer(wxVERTICAL, this, "Send to Folder");
    wxStaticBox* sendBox = sendTo->GetStaticBox();
    // The sizer makes its box without a chosen id, so the id is set afterwards for the box to be
    // found by it.
    sendBox->SetId(kOptSendToGroup);
    auto* sendText = label(sendBox, kOptSendToText,
                           "When converting files to be sent to your image editor, save them in this folder:");
    sendTo->Add(sendText, 0, wxALL, 4);
    auto* sendRow = new wxBoxSizer(wxHORIZONTAL);
    // Read-only to the user, so a new folder comes in through the Choose button.
    sendRow->Add(edit(sendBox, kOptSendToFolder, 300, wxTE_READONLY), 1, wxRIGHT, 6);
    sendRow->Add(new wxButton(sendBox, kOptChooseFolder, "&Choose..."), 0);
    sendTo->Add(sendRow, 0, wxEXPAND | wxALL, 4);
    left->Add(sendTo, 0, wxEXPAND | wxBOTTOM, 6);

    auto* size = new wxStaticBoxSizer(wxVERTICAL, this, "Export Size");
    wxStaticBox* sizeBox = size->GetStaticBox();
    size->Add(new wxCheckBox(sizeBox, kOptResizeEnable, "Resize image(s)"), 0, wxALL, 4);
    size->Add(label(sizeBox, kOptScaleStyleLabel, "Scale Style:"), 0, wxLEFT, 4);
    auto* percentRow = new wxBoxSizer(wxHORIZONTAL);
    // Starts the scale group; its text is empty because the percent field and its label stand
    // beside it. The three frame choices below join the group by being made next.
    percentRow->Add(
        new wxRadioButton(sizeBox, kOptModePercent, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0,
        wxALIGN_CENTRE_VERTICAL);
    percentRow->Add(edit(sizeBox, kOptPercent, 60), 0, wxLEFT | wxRIGHT, 4);
    percentRow->Add(label(sizeBox, kOptPercentLabel, "percent"), 0, wxALIGN_CENTRE_VERTICAL);
    size->Add(percentRow, 0, wxALL, 4);
    size->Add(new wxRadioButton(sizeBox, kOptModeFill, "Fill frame"), 0, wxLEFT, 4);
    size->Add(new wxRadioButton(sizeBox, kOptModeFitTrim, "Fit to frame, trim extra space"), 0, wxLEFT, 4);
    size->Add(new wxRadioButton(sizeBox, kOptModeFitFill, "Fit to frame, fill extra space"), 0, wxLEFT, 4);
    // Five columns: row label, pixels, unit, print size, unit. The cells fill row by row, so each
    // row must add exactly five items or all later ones shift.
    auto* grid = new wxFlexGridSizer(5, 4, 6);
    // The empty spacers hold columns 0, 2 and 4 of the heading row, which puts the headings over
    // the fields in columns 1 and 3.
    grid->AddSpacer(0);
    grid->Add(label(sizeBox, kOptPixelsColumn, "Pixels"));
    grid->AddSpacer(0);
    grid->Add(label(sizeBox, kOptPrintSizeColumn, "Print Size"));
    grid->AddSpacer(0);
    grid->Add(label(sizeBox, kOptWidthRow, "Width:"), 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(edit(sizeBox, kOptPixelWidth, 70));
    grid->Add(label(sizeBox, kOptWidthPixelsLabel, "pixels"), 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(edit(sizeBox, kOptPrintWidth, 70));
    // Both unit labels share one cell, so the grid keeps its five columns whichever is shown; a
    // sizer gives no room to a hidden one.
    auto* widthUnits = new wxBoxSizer(wxHORIZONTAL);
    widthUnits->Add(label(sizeBox, kOptInchLabelWidth, "in"));
    widthUnits->Add(label(sizeBox, kOptCmLabelWidth, "cm"));
    grid->Add(widthUnits, 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(label(sizeBox, kOptHeightRow, "Height:"), 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(edit(sizeBox, kOptPixelHeight, 70));
    grid->Add(label(sizeBox, kOptHeightPixelsLabel, "pixels"), 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(edit(sizeBox, kOptPrintHeight, 70));
    auto* heightUnits = new wxBoxSizer(wxHORIZONTAL);
    heightUnits->Add(label(sizeBox, kOptInchLabelHeight, "in"));
    heightUnits->Add(label(sizeBox, kOptCmLabelHeight, "cm"));
    grid->Add(heightUnits, 0, wxALIGN_CENTRE_VERTICAL);
    size->Add(grid, 0, wxALL, 4);
    size->Add(new wxCheckBox(sizeBox, kOptMaintainProportions, "Maintain Proportions"), 0, wxALL, 4);
    auto* resolution = new wxBoxSizer(wxHORIZONTAL);
    resolution->Add(label(sizeBox, wxID_ANY, "Resolution:"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 4);
    resolution->Add(edit(sizeBox, kOptResolution, 60), 0, wxRIGHT, 4);
    resolution->Add(new wxChoice(sizeBox, kOptUnits), 0);
    size->Add(resolution, 0, wxALL, 4);
    left->Add(size, 0, wxEXPAND);

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* tiff = new wxStaticBoxSizer(wxVERTICAL, this, "TIFF Options");
    wxStaticBox* tiffBox = tiff->GetStaticBox();
    tiffBox->SetId(kOptTiffGroup);
    tiff->Add(label(tiffBox, kOptImageDataLabel, "Image Data:"), 0, wxALL, 4);
    tiff->Add(new wxRadioButton(tiffBox, kOptLinearMode, "Linear Mode", wxDefaultPosition, wxDefaultSize, wxRB_GROUP),
              0, wxLEFT, 8);
    tiff->Add(new wxRadioButton(tiffBox, kOptRenderToWorkingSpace, "Render To RGB Working Space"), 0, wxLEFT, 8);
    // Selected when neither mode is: a radio group always has a choice.
    auto* noMode = new wxRadioButton(tiffBox, wxID_ANY, wxString());
    // Made right after the two modes without wxRB_GROUP, so it belongs to their group and
    // selecting it clears both. It must stay ahead of the bit depth buttons, which start a group
    // of their own.
    noMode->Hide();
    view_.SetRadioNone(kOptLinearMode, noMode);
    view_.SetRadioNone(kOptRenderToWorkingSpace, noMode);
    tiff->Add(label(tiffBox, kOptBitsLabel, "Bits per channel:"), 0, wxALL, 4);
    // Without wxRB_GROUP here, choosing a bit depth would clear the image data mode.
    tiff->Add(new wxRadioButton(tiffBox, kOpt8Bit, "8 bit", wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0, wxLEFT,
              8);
    tiff->Add(new wxRadioButton(tiffBox, kOpt16Bit, "16 bit"), 0, wxLEFT, 8);
    tiff->Add(new wxCheckBox(tiffBox, kOptRenderGps, "Render GPS Information In TIFF Files"), 0, wxALL, 4);
    tiff->Add(new wxCheckBox(tiffBox, kOptEmbedTiff, "Embed RGB Working Space Profile in TIFF Files"), 0, wxALL, 4);
    right->Add(tiff, 0, wxEXPAND | wxBOTTOM, 6);

    auto* jpeg = new wxStaticBoxSizer(wxVERTICAL, this, "JPEG Options");
    wxStaticBox* jpegBox = jpeg->GetStaticBox();
    jpegBox->SetId(kOptJpegGroup);
    jpeg->Add(label(jpegBox, kOptJpegQualityLabel, "Image Quality:"), 0, wxALL, 4);
    // Starts a third group on this side, so the quality is chosen apart from the TIFF options.
    jpeg->Add(new wxRadioButton(jpegBox, kOptJpegBest, "Best", wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0, wxLEFT,
              8);
    jpeg->Add(new wxRadioButton(jpegBox, kOptJpegBetter, "Better"), 0, wxLEFT, 8);
    jpeg->Add(new wxRadioButton(jpegBox, kOptJpegGood, "Good"), 0, wxLEFT, 8);
    jpeg->Add(new wxCheckBox(jpegBox, kOptEmbedJpeg, "Embed RGB Working Space Profile in JPEG Files"), 0, wxALL, 4);
    right->Add(jpeg, 0, wxEXPAND | wxBOTTOM, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    // Inserted at 0 to stand above the TIFF group, though made last; the Tab key therefore reaches
    // OK and Cancel after all the options.
    right->Insert(0, buttons, 0, wxALIGN_RIGHT | wxBOTTOM, 8);

    auto* all = new wxBoxSizer(wxHORIZONTAL);
    all->Add(left, 0, wxALL, 8);
    all->Add(right, 0, wxALL, 8);
    SetSizerAndFit(all);

    // Ties a field's text event to a presenter method given as a member pointer. wx sends
    // wxEVT_TEXT for SetValue too, not just for typing, so a handler can also run when code writes
    // to its field; ChangeValue sends none.
    auto onText = [this](int id, void (OutputOptionsPresenter::*handler)()) {
        Bind(
            wxEVT_TEXT, [this, handler](wxCommandEvent&) { (presenter_.*handler)(); }, id);
    };
    onText(kOptPixelHeight, &OutputOptionsPresenter::PixelHeightChanged);
    onText(kOptPixelWidth, &OutputOptionsPresenter::PixelWidthChanged);
    onText(kOptPrintHeight, &OutputOptionsPresenter::PrintHeightChanged);
    onText(kOptPrintWidth, &OutputOptionsPresenter::PrintWidthChanged);
    onText(kOptResolution, &OutputOptionsPresenter::ResolutionChanged);
    // Unlike the text event, this one comes only from the user's choice, not from SetSelection.
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { presenter_.UnitsChanged(); }, kOptUnits);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { presenter_.ResizeClicked(); }, kOptResizeEnable);
    // The four scale styles share the checkbox's handler. It gets no id, so the presenter has to
    // look up which button is on.
    for (int id : {kOptModePercent, kOptModeFill, kOptModeFitTrim, kOptModeFitFill})
        Bind(
            wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { presenter_.ResizeClicked(); }, id);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { presenter_.MaintainProportionsClicked(); }, kOptMaintainProportions);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { presenter_.ChooseClicked(); }, kOptChooseFolder);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The event is not skipped, so wxDialog's own handling of OK does not run: when OnOK
            // answers false the dialog stays open with its entries. Cancel has no handler here and
            // is closed by wxDialog without calling OnOK.
            if (presenter_.OnOK()) EndModal(wxID_OK);
        },
        wxID_OK);
}
