/*
 * Builds the panel of controls for one image's processing settings, fills it with the states and
 * texts the presenter computes, and turns the user's choices into commands or crop calls on the
 * frame. The constructor makes and places the controls, InitBar gives the sliders and lists their
 * first contents, and CreateToolbars adds the toolbars to rows left empty for them. After that,
 * Update and Clear switch the bar between an image's settings and none. Controls whose text or
 * state changes later are found by id through one shared map, so an id must be registered there
 * before anything looks it up.
 */
#include "CImageSettings.h"

#include "AdjustmentCommands.h"
#include "BarSliderCommand.h"
#include "CAutoAtCaptureBar.h"
#include "CAutoExposureBar.h"
#include "CDisabledItemComboBox.h"
#include "CMainFrame.h"
#include "CToolsBar.h"
#include "Image.h"
#include "LocalizedText.h"
#include "ProgramLauncher.h"
#include "StringIds.h"
#include "StringResources.h"
#include "TranslateWindow.h"
#include "WxCommandId.h"

#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

// The controls of the bar's layout.
enum SettingsControl : int {
    // The two slider ids are the slider commands themselves, so OnSlider can send a slider's id as
    // the command for its change.
    kExposureSlider = BarSliderCommand::kExposureSlider,
    kWhitePointSlider = BarSliderCommand::kWhitePointSlider,
    kExposureValue = 1038,
    kWhitePointValue = 1041,
    kExposureMin = 1098,
    kExposureMax = 1099,
    kWhitePointMin = 1100,
    kWhitePointMax = 1101,
    kCropList = 1172,
    kBalanceList = 1173,
    kLightingList = 1174,
    kLookList = 1175,
    kRowBLabel = 1191,
    kRowALabel = 1192,
    kSharpenAmount = 1204,
    kSharpenRadius = 1205,
    kSharpenThreshold = 1206,
    kRed = 1207,
    kRowBValue = 1208,
    kRowAValue = 1209,
    kGreen = 1210,
    kBlue = 1211,
    kShadow = 1212,
    kMidtone = 1213,
    kHighlight = 1214,
    kLens = 1215,
    kNoiseName = 1226,
    kLogo = 1237,
    kRedLabel = 1332,
    kGreenLabel = 1333,
    kBlueLabel = 1334,
};
// The "Set..." buttons' commands: Exposure and Tone, Color Balance, Noise
// Reduction, Sharpening, Lens Optimization.
constexpr int kSetButtons[] = {AdjustmentCommands::kExposureAndTone, AdjustmentCommands::kColorBalance,
                               AdjustmentCommands::kNoiseReduction, AdjustmentCommands::kSharpening,
                               AdjustmentCommands::kLensOptimization};

// A fixed caption: it has no id of its own and is not entered in the control map, so later updates
// cannot reach it.
wxStaticText* Label(wxWindow* parent, const char* text) { return new wxStaticText(parent, wxID_ANY, text); }

// The texts are UTF-8. Converting them explicitly keeps accented and non-Latin characters whole
// whatever the current locale is.
wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

} // namespace

CImageSettings::CImageSettings(CMainFrame* frame)
    : CResizableDialogBar(frame, 103, LoadResourceString(IDS_IMAGE_CONTROLS_TITLE), wxSize(250, 440)), frame_(frame) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    toolsRow_ = new wxBoxSizer(wxHORIZONTAL);
    column->Add(toolsRow_, 0, wxALL, 3);

    // The crop choice has a row of its own, as wide as the bar, so that a
    // custom ratio's label shows whole.
    auto* cropRow = new wxBoxSizer(wxHORIZONTAL);
    cropRow->Add(Label(this, "Crop:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    crop_ = new wxOwnerDrawnComboBox(this, kCropList, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                     wxCB_READONLY);
    cropRow->Add(crop_, 1, wxEXPAND);
    column->Add(cropRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);

    auto* grid = new wxFlexGridSizer(2, 2, 6);
    // Only the second column grows, so the captions keep their natural width and the sliders and
    // lists take the rest.
    grid->AddGrowableCol(1);
    // Fills two grid rows for one slider: the caption beside the value text, then the slider
    // between its low and high texts. The three texts start empty and are set by ApplySlider.
    auto sliderRow = [&](int sliderId, int value, int low, int high, int lowId, int highId, int valueId,
                         const char* label) {
        auto* header = new wxBoxSizer(wxHORIZONTAL);
        header->Add(Text(valueId), 1, wxALIGN_CENTER_VERTICAL);
        grid->Add(Label(this, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(header, 1, wxEXPAND);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(Text(lowId), 0, wxALIGN_CENTER_VERTICAL);
        auto* slider = new wxSlider(this, sliderId, value, low, high, wxDefaultPosition, wxSize(120, -1),
                                    wxSL_HORIZONTAL | (sliderId == kExposureSlider ? wxSL_AUTOTICKS : 0));
        controls_[sliderId] = slider;
        row->Add(slider, 1, wxEXPAND);
        row->Add(Text(highId), 0, wxALIGN_CENTER_VERTICAL);
        // Takes the caption's cell of the second row. Without it the slider would land in the
        // caption column and every later pair would shift by one cell.
        grid->AddSpacer(0);
        grid->Add(row, 1, wxEXPAND);
        return slider;
    };
    // Puts a settings group's values beside its button. The button's id comes from the same
    // ToWxId(command) that BindCommandButton listens for; with another id, neither its clicks nor
    // its enabled state would be handled.
    auto setRow = [&](int command, wxSizer* values) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(values, 1, wxALIGN_CENTER_VERTICAL);
        row->Add(new wxButton(this, ToWxId(command), "Set...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0);
        return row;
    };
    // Adds a captioned list, still without items: InitBar fills the balance and lighting lists,
    // and ApplyList replaces the contents of all three with the image's own.
    auto list = [&](int id, const char* label) {
        auto* combo = new CDisabledItemComboBox(this, id);
        controls_[id] = combo;
        grid->Add(Label(this, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(combo, 1, wxEXPAND);
        return combo;
    };

    exposure_ = sliderRow(kExposureSlider, 0, -20, 20, kExposureMin, kExposureMax, kExposureValue, "Exposure:");
    auto* tone = new wxBoxSizer(wxHORIZONTAL);
    for (int id : {kShadow, kMidtone, kHighlight}) tone->Add(Text(id), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    grid->Add(Label(this, "Tone:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(setRow(AdjustmentCommands::kExposureAndTone, tone), 1, wxEXPAND);
    balance_ = list(kBalanceList, "Balance:");
    // The slider counts in hundreds of kelvin: 20 to 75 stands for 2000 to 7500 K, as
    // GetWhitePointSliderKelvin multiplies the position by 100.
    whitePoint_ =
        sliderRow(kWhitePointSlider, 20, 20, 75, kWhitePointMin, kWhitePointMax, kWhitePointValue, "White Point:");
    lighting_ = list(kLightingList, "Lighting:");
    auto* colours = new wxBoxSizer(wxHORIZONTAL);
    // The first entry names its type and the braced entries after it are built as the same tuple,
    // so a new colour needs the same four parts in the same order.
    for (auto [labelId, valueId, text, colour] : {std::tuple{kRedLabel, kRed, "R:", wxColour(230, 0, 0)},
                                                  {kGreenLabel, kGreen, "G:", wxColour(0, 128, 0)},
                                                  {kBlueLabel, kBlue, "B:", wxColour(0, 0, 255)}}) {
        wxStaticText* label = Text(labelId, text);
        wxStaticText* value = Text(valueId);
        label->SetForegroundColour(colour);
        value->SetForegroundColour(colour);
        colours->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
        colours->Add(value, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    }
    grid->Add(Label(this, "Color:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(setRow(AdjustmentCommands::kColorBalance, colours), 1, wxEXPAND);
    look_ = list(kLookList, "Look:");

    // The noise type's name stands alone in the first row, with a spacer filling the second cell,
    // so that rows A and B below each keep a label and its value side by side.
    auto* noise = new wxFlexGridSizer(2, 2, 4);
    noise->Add(Text(kNoiseName), 0, wxALIGN_CENTER_VERTICAL);
    noise->AddSpacer(0);
    noise->Add(Text(kRowALabel), 0, wxALIGN_CENTER_VERTICAL);
    noise->Add(Text(kRowAValue), 0, wxALIGN_CENTER_VERTICAL);
    noise->Add(Text(kRowBLabel), 0, wxALIGN_CENTER_VERTICAL);
    noise->Add(Text(kRowBValue), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(Label(this, "Noise:"), 0, wxALIGN_TOP);
    grid->Add(setRow(AdjustmentCommands::kNoiseReduction, noise), 1, wxEXPAND);
    auto* sharpen = new wxBoxSizer(wxHORIZONTAL);
    for (int id : {kSharpenAmount, kSharpenRadius, kSharpenThreshold})
        sharpen->Add(Text(id), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    grid->Add(Label(this, "Sharpening:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(setRow(AdjustmentCommands::kSharpening, sharpen), 1, wxEXPAND);
    auto* lens = new wxBoxSizer(wxHORIZONTAL);
    lens->Add(Text(kLens), 1, wxALIGN_CENTER_VERTICAL);
    grid->Add(Label(this, "Lens:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(setRow(AdjustmentCommands::kLensOptimization, lens), 1, wxEXPAND);
    column->Add(grid, 0, wxEXPAND | wxALL, 4);

    // Only the place is reserved here, between the grid and the logo; CreateToolbars puts the bars
    // into it later.
    autoRow_ = new wxBoxSizer(wxHORIZONTAL);
    column->Add(autoRow_, 0, wxALL, 3);
    logo_ = Text(kLogo, "Lumora");
    logo_->SetCursor(wxCursor(wxCURSOR_HAND));
    column->Add(logo_, 0, wxALL, 4);
    SetSizer(column);

    crop_->Bind(wxEVT_COMBOBOX, &CImageSettings::OnCropSelChange, this);
    for (CDisabledItemComboBox* combo : {balance_, lighting_, look_})
        combo->Bind(wxEVT_COMBOBOX, &CImageSettings::OnListChoice, this);
    // Each of these events refreshes the value text while the slider moves, but OnSlider sends a
    // command for wxEVT_SCROLL_CHANGED alone. Dropping that type would leave the slider moving
    // without any effect on the image.
    for (const wxEventTypeTag<wxScrollEvent>& type :
         {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_CHANGED, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
          wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM})
        for (wxSlider* slider : {exposure_, whitePoint_}) slider->Bind(type, &CImageSettings::OnSlider, this);
    for (int command : kSetButtons) BindCommandButton(command);
    logo_->Bind(wxEVT_LEFT_UP, &CImageSettings::OnLogo, this);
}

// Makes a text control and enters it in the map under its id. A second control with the same id
// would replace the first in the map, and later updates would miss the first one. The bar, as
// parent window, owns the control.
wxStaticText* CImageSettings::Text(int id, const char* text) {
    auto* control = new wxStaticText(this, id, text);
    controls_[id] = control;
    return control;
}

// Gives null for an id that was never registered. The bar's own methods use the result unchecked,
// so each id they pass must be one the constructor has registered.
wxWindow* CImageSettings::GetControl(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

// Call this once, after construction: it appends to the lists without emptying them, so a second
// call would double their items.
bool CImageSettings::InitBar() {
    exposure_->SetRange(-20, 20);
    exposure_->SetTickFreq(5);
    exposure_->SetPageSize(1);
    exposure_->SetValue(0);
    whitePoint_->SetRange(20, 75);
    whitePoint_->SetPageSize(1);
    whitePoint_->SetValue(20);
    for (const std::string& item : ImageSettingsPresenter::CropItems()) crop_->Append(Wx(item));
    // The index of the custom ratio's item. UpdateCropChoice rewrites that item's label and
    // OnCropSelChange opens the ratio dialog for it, so it must match the item's place in
    // CropItems.
    lastCropItem_ = ImageSettingsPresenter::kOtherCropItem;
    crop_->SetSelection(0);
    // The balance and lighting lists show their first item, disabled, until
    // an image is focused.
    for (auto [combo, first] :
         {std::pair{balance_, int{IDS_BALANCE_PRESET}}, {lighting_, int{IDS_LIGHTING_DAYLIGHT}}}) {
        // Loads four strings with consecutive ids starting at the first one, so the four string
        // ids of each list must stay adjacent and in the order of its items.
        for (int id = first; id < first + 4; ++id) combo->AppendItem(Wx(LoadTranslatedString(id)), true);
        combo->SetSelection(0);
    }
    for (CDisabledItemComboBox* combo : {balance_, lighting_, look_}) combo->Disable();
    // Only a starting text: ApplyNoise overwrites it at the next Update or Clear.
    static_cast<wxStaticText*>(GetControl(kRowALabel))->SetLabel(Wx(LoadTranslatedString(IDS_STRENGTH_LABEL)));
    TranslateWindowText(this, false);
    return true;
}

// Until this runs the three toolbar pointers are null, which Clear and Update test for. Call it
// once, since each call makes new toolbars. The tools bar keeps the address of the frame's current
// tool rather than a copy, so it follows later changes of the tool.
void CImageSettings::CreateToolbars() {
    toolsBar_ = new CToolsBar(this, &frame_->State().currentTool);
    toolsRow_->Add(toolsBar_, 0);
    autoExposure_ = new CAutoExposureBar(this);
    autoAtCapture_ = new CAutoAtCaptureBar(this);
    autoRow_->Add(autoExposure_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    autoRow_->Add(autoAtCapture_, 0, wxALIGN_CENTER_VERTICAL);
    Layout();
    // The bar grows downwards to hold the automatic-settings buttons below
    // the other controls; it keeps its width.
    const int need = GetSizer()->GetMinSize().y;
    ResizableBarGeometry& geometry = Geometry();
    if (need > geometry.sizeFloat.cy) geometry.SetDialogSize(geometry.sizeFloat.cx, need);
}

void CImageSettings::RebuildToolTips() { logo_->SetToolTip(Wx(LoadTranslatedString(IDS_LOGO_TIP))); }

void CImageSettings::Clear() {
    RebuildToolTips();
    // The sliders keep their positions and texts.
    EnableControl(*exposure_, false);
    EnableControl(*whitePoint_, false);
    if (toolsBar_) toolsBar_->Clear();
    if (autoExposure_) autoExposure_->SetIndeterminate();
    if (autoAtCapture_) autoAtCapture_->SetIndeterminate();
    for (CDisabledItemComboBox* combo : {balance_, lighting_, look_}) {
        combo->Clear();
        // Emptying the items leaves a read-only list showing its last
        // choice: it is taken away as well.
        combo->SetSelection(wxNOT_FOUND);
        EnableControl(*combo, false);
    }
    look_->UnsetToolTip();
    // The settings' value texts go with the image: left up, they would be
    // read as the settings of whatever the active window shows now.
    ApplyTexts(ImageSettingsPresenter::Texts{});
    ApplyNoise(ImageSettingsPresenter::NoiseState{});
    Layout();
}

// Null parameters leave the bar showing what it showed before; emptying it is the work of Clear.
// Otherwise the presenter computes the whole state first, and the Apply methods then copy it into
// the controls.
void CImageSettings::Update(NimbalCore::Image& image, const NimbalCore::ImageProcessParam* params) {
    if (!params) return;
    RebuildToolTips();
    if (toolsBar_) toolsBar_->UpdateFromImage(image);
    if (autoExposure_) autoExposure_->UpdateFromImage(image);
    if (autoAtCapture_) autoAtCapture_->UpdateFromImage(image);
    // The presenter works from the slider's present range and position, so they are read before
    // ApplySlider changes them.
    ImageSettingsPresenter::WhitePointSlider slider{whitePoint_->GetMin(), whitePoint_->GetMax(),
                                                    whitePoint_->GetValue()};
    ImageSettingsPresenter::BalanceItemState items[4];
    ImageSettingsPresenter::BalanceItems(*params, items);
    const ImageSettingsPresenter::State state = ImageSettingsPresenter::Update(image, *params, slider, &items);
    auto text = [this](int id) { return static_cast<wxStaticText*>(GetControl(id)); };
    ApplySlider(exposure_, text(kExposureValue), text(kExposureMin), text(kExposureMax), state.exposure);
    ApplySlider(whitePoint_, text(kWhitePointValue), text(kWhitePointMin), text(kWhitePointMax), state.whitePoint);
    ApplyList(balance_, state.balance);
    ApplyList(lighting_, state.lighting);
    ApplyList(look_, state.look);
    if (state.look.tooltip.empty())
        look_->UnsetToolTip();
    else
        look_->SetToolTip(Wx(state.look.tooltip));
    ApplyNoise(state.noise);
    ApplyTexts(state.texts);
    // The new texts may be wider or narrower and the noise rows may have appeared or gone, so the
    // controls are placed again once everything is set.
    Layout();
}

// Sets the range before the position: a position of 90 would not hold on a slider still ranging
// from 20 to 75. Optional parts that are absent keep what the slider had. Setting the value from
// code raises no scroll event, so showing an image's settings sends no command back.
void CImageSettings::ApplySlider(wxSlider* slider, wxStaticText* value, wxStaticText* low, wxStaticText* high,
                                 const ImageSettingsPresenter::SliderState& state) {
    // The range changes only when both ends are given; a single end is not enough.
    if (state.minimum && state.maximum) slider->SetRange(*state.minimum, *state.maximum);
    if (slider == exposure_ && state.tickFrequency > 0) slider->SetTickFreq(state.tickFrequency);
    if (slider == whitePoint_ && state.minimum) slider->ClearTicks();
    if (state.minimumText) low->SetLabel(Wx(*state.minimumText));
    if (state.maximumText) high->SetLabel(Wx(*state.maximumText));
    // A passing value only: the position set right after it is where the slider comes to rest.
    if (state.nudge) slider->SetValue(*state.nudge);
    slider->SetValue(state.position);
    EnableControl(*slider, state.enabled);
    value->SetLabel(Wx(state.valueText));
}

// Rebuilds the list from nothing, so no item of the previous image survives. The state's selection
// is an index into its items and is used only when there are some; an empty list selects nothing.
void CImageSettings::ApplyList(CDisabledItemComboBox* list, const ImageSettingsPresenter::ListState& state) {
    list->Clear();
    for (const ImageSettingsPresenter::ListItem& item : state.items) list->AppendItem(Wx(item.text), item.enabled);
    list->SetSelection(state.items.empty() ? wxNOT_FOUND : state.selection);
    EnableControl(*list, state.enabled);
    list->Refresh();
}

void CImageSettings::ApplyNoise(const ImageSettingsPresenter::NoiseState& noise) {
    auto set = [this](int id, const std::string& text) {
        static_cast<wxStaticText*>(GetControl(id))->SetLabel(Wx(text));
    };
    set(kNoiseName, noise.typeName);
    set(kRowALabel, noise.rowALabel);
    set(kRowAValue, noise.rowAValue);
    set(kRowBLabel, noise.rowBLabel);
    set(kRowBValue, noise.rowBValue);
    // A hidden row has its texts set all the same. Hidden controls take no room in the sizer, but
    // only after a new layout, so the caller must call Layout afterwards, as Clear and Update do.
    for (int id : {kRowALabel, kRowAValue}) GetControl(id)->Show(noise.rowAShown);
    for (int id : {kRowBLabel, kRowBValue}) GetControl(id)->Show(noise.rowBShown);
}

void CImageSettings::ApplyTexts(const ImageSettingsPresenter::Texts& t) {
    // The pairs hold pointers to the strings, which avoids copying them. They stay valid through
    // the loop because the caller's Texts, even the temporary one Clear passes, lives until this
    // method returns.
    for (auto [id, text] : {std::pair{kSharpenAmount, &t.sharpenAmount},
                            {kSharpenRadius, &t.sharpenRadius},
                            {kSharpenThreshold, &t.sharpenThreshold},
                            {kRed, &t.red},
                            {kGreen, &t.green},
                            {kBlue, &t.blue},
                            {kShadow, &t.shadow},
                            {kMidtone, &t.midtone},
                            {kHighlight, &t.highlight},
                            {kLens, &t.lens}})
        static_cast<wxStaticText*>(GetControl(id))->SetLabel(Wx(*text));
}

int CImageSettings::GetExposureSliderPos() const { return exposure_ ? exposure_->GetValue() : 0; }

// Position 55 gives 5500 K. Zero, which lies below the slider's range, means there is no slider.
int CImageSettings::GetWhitePointSliderKelvin() const { return whitePoint_ ? whitePoint_->GetValue() * 100 : 0; }

// Needs the items InitBar adds, since the label is written to an existing index. The label is
// changed before the selection, so the box shows the new ratio if that item is chosen. Selecting
// from code raises no combo box event, so OnCropSelChange is not run and the frame's mode is not
// set again.
void CImageSettings::UpdateCropChoice() {
    crop_->SetString(lastCropItem_, Wx(frame_->GetCustomCropLabel(IDS_CROP_OTHER_COMBO)));
    crop_->SetSelection(ImageSettingsPresenter::CropSelection(frame_->GetEffectiveCropMode()));
}

// The item's index is itself the crop mode. The frame gets the mode before the ratio dialog opens,
// so the custom mode is already set while the user edits the ratio.
void CImageSettings::OnCropSelChange(wxCommandEvent&) {
    int mode = crop_->GetSelection();
    // No selection, which is -1, or an index past the custom item falls back to the first item's
    // mode.
    if (mode < 0 || mode > lastCropItem_) mode = 0;
    frame_->SetCropMode(mode);
    if (mode == lastCropItem_) frame_->OnCropAspectRatioDialog();
}

// Serves both sliders and tells them apart by the event's object. The value text is written here
// at once, without waiting for the document to answer with an Update.
void CImageSettings::OnSlider(wxScrollEvent& event) {
    const bool isExposure = event.GetEventObject() == exposure_;
    wxSlider* slider = isExposure ? exposure_ : whitePoint_;
    auto* value = static_cast<wxStaticText*>(GetControl(isExposure ? kExposureValue : kWhitePointValue));
    const int position = slider->GetValue();
    value->SetLabel(Wx(isExposure ? ImageSettingsPresenter::ExposurePositionText(position)
                                  : ImageSettingsPresenter::WhitePointPositionText(position)));
    // The end of a change (a drag released, a key) goes to the document.
    if (event.GetEventType() == wxEVT_SCROLL_CHANGED) {
        const int command = isExposure ? kExposureSlider : kWhitePointSlider;
        // Sent only after the slider has finished with its own event, because the command can lead
        // back to an Update that changes this slider. The command is captured by value, as the
        // local is gone by then. It carries no position, so a handler has to read that from the
        // slider.
        CallAfter([this, command] { SendCommand(command); });
    }
}

void CImageSettings::OnListChoice(wxCommandEvent& event) {
    const int item = event.GetSelection();
    int command = 0;
    if (event.GetEventObject() == balance_)
        command = ImageSettingsPresenter::BalanceCommand(item);
    else if (event.GetEventObject() == lighting_)
        command = ImageSettingsPresenter::LightingCommand(item);
    else
        command = ImageSettingsPresenter::LookCommand(item);
    // Zero means the chosen item stands for no command, and nothing is sent.
    if (command) SendCommand(command);
}

void CImageSettings::OnLogo(wxMouseEvent& event) {
    ProgramLauncher::Current().OpenWithAssociatedProgram(LoadUntranslatedString(IDS_LOGO_ADDRESS));
    // Lets the toolkit's own handling of the mouse release go on.
    event.Skip();
}
