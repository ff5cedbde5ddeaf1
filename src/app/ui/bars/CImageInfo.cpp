/*
 * Shows an image's sounds, annotation and camera settings, and sends edits of the annotation to
 * the document as a command. Update fills the controls from a state computed by the presenter, and
 * Clear empties and disables them. The frame's state holds the annotation last shown or committed,
 * and CommitAnnotation compares the edit with it to decide whether there is anything to send. The
 * sound buttons are added separately by CreateSoundBar.
 */
#include "CImageInfo.h"

#include "CMainFrame.h"
#include "CSoundBar.h"
#include "StringIds.h"
#include "Image.h"
#include "ImageInfoPresenter.h"
#include "StringResources.h"
#include "TranslateWindow.h"
#include "WxCommandId.h"
#include "ImageCommandIds.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
constexpr int kAnnotationCommand = 1047;
constexpr int kIptcCommand = kCmdIptc;

// A free function because the size is needed for the base class, before any member exists. The
// initial values stand wherever ReadStoredSize does not overwrite them.
wxSize StoredSize() {
    int height = 533, width = ImageInfoPresenter::kMinimumWidth;
    ImageInfoPresenter::ReadStoredSize(width, height);
    return {width, height};
}
} // namespace

CImageInfo::CImageInfo(CMainFrame* frame)
    : CResizableDialogBar(frame, 153, LoadResourceString(IDS_IMAGE_INFO_TITLE), StoredSize()), frame_(frame) {
    Geometry().minSize = {ImageInfoPresenter::kMinimumWidth, ImageInfoPresenter::kMinimumHeight};
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxButton(this, ToWxId(kIptcCommand), "IPTC / &Job Tracker..."), 0, wxALL, 4);
    column->Add(new wxStaticText(this, wxID_ANY, "Sound"), 0, wxLEFT | wxTOP, 4);
    // Kept as a member so that CreateSoundBar can add the buttons beside the list later.
    soundRow_ = new wxBoxSizer(wxHORIZONTAL);
    sounds_ = new wxComboBox(this, 1051, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
    soundRow_->Add(sounds_, 1, wxALIGN_CENTER_VERTICAL);
    column->Add(soundRow_, 0, wxEXPAND | wxALL, 4);
    column->Add(new wxStaticText(this, wxID_ANY, "Annotation"), 0, wxLEFT | wxTOP, 4);
    annotation_ = new wxTextCtrl(this, 1047, wxEmptyString, wxDefaultPosition, wxSize(-1, 60), wxTE_MULTILINE);
    column->Add(annotation_, 0, wxEXPAND | wxALL, 4);
    column->Add(new wxStaticText(this, wxID_ANY, "Camera Settings"), 0, wxLEFT | wxTOP, 4);
    cameraSettings_ = new wxListBox(this, 1054);
    column->Add(cameraSettings_, 1, wxEXPAND | wxALL, 4);
    SetSizer(column);
    annotation_->Bind(wxEVT_KILL_FOCUS, &CImageInfo::OnAnnotationKillFocus, this);
    annotation_->Bind(wxEVT_KEY_DOWN, &CImageInfo::OnAnnotationKey, this);
    Bind(wxEVT_SIZE, &CImageInfo::OnSize, this);
    BindCommandButton(kIptcCommand);
}

bool CImageInfo::InitBar() {
    TranslateWindowText(this, false);
    return true;
}

// Meant to be called once after construction; a second call would add another bar to the row.
// Until then soundBar_ is null, which Clear and Update check for. Layout is needed because the row
// gains a window after the sizer was set.
void CImageInfo::CreateSoundBar() {
    soundBar_ = new CSoundBar(this);
    soundRow_->Add(soundBar_, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
    Layout();
}

void CImageInfo::Clear() {
    sounds_->Clear();
    EnableControl(*sounds_, false);
    // ChangeValue, unlike SetValue, sends no text event, so emptying the edit does not look like
    // typing.
    annotation_->ChangeValue(wxEmptyString);
    EnableControl(*annotation_, false);
    cameraSettings_->Clear();
    EnableControl(*cameraSettings_, false);
    if (soundBar_) soundBar_->SetButtonStates(16, 16);
    frame_->State().annotation.clear();
}

void CImageInfo::Update(NimbalCore::Image& image, const NimbalCore::ImageProcessParam* params) {
    if (!params) return;
    const ImageInfoPresenter::State state = ImageInfoPresenter::Update(image);
    sounds_->Clear();
    for (const std::string& sound : state.sounds) sounds_->Append(wxString::FromUTF8(sound));
    // A negative selection means none, and the list is left without a chosen entry.
    if (state.soundSelection >= 0) sounds_->SetSelection(state.soundSelection);
    EnableControl(*sounds_, state.soundsEnabled);
    if (soundBar_) soundBar_->SetButtonStates(state.playState, state.stopState);
    cameraSettings_->Clear();
    for (const std::string& line : state.cameraLines) cameraSettings_->Append(wxString::FromUTF8(line));
    EnableControl(*cameraSettings_, true);
    // The frame's copy and the edit receive the same text, so an annotation that was merely shown
    // is not taken for an edit later.
    frame_->State().annotation = state.annotation;
    annotation_->ChangeValue(wxString::FromUTF8(state.annotation));
    EnableControl(*annotation_, state.annotationEnabled);
}

// Gives -1 both when there is no list and when nothing is chosen in it.
int CImageInfo::GetSelectedSoundIndex() const { return sounds_ ? sounds_->GetSelection() : -1; }

// Does nothing while the edit is disabled, as after Clear. The new text is stored before the
// command is sent, so that the frame's copy is already current when the command is handled. After
// "Dawn" is committed by pressing Ctrl, losing the focus compares "Dawn" with "Dawn".
void CImageInfo::CommitAnnotation() {
    if (!annotation_->IsEnabled()) return;
    std::string text = annotation_->GetValue().utf8_string();
    if (!ImageInfoPresenter::ShouldCommit(text, frame_->State().annotation)) return;
    frame_->State().annotation = text;
    SendCommand(kAnnotationCommand);
}

void CImageInfo::OnAnnotationKillFocus(wxFocusEvent& event) {
    CommitAnnotation();
    // Skipping lets the native text control finish its own focus handling.
    event.Skip();
}

// Reacts to the press of Ctrl itself, which comes before the letter of a shortcut. Both key codes
// are tested because on macOS WXK_CONTROL is the Command key and WXK_RAW_CONTROL the real Ctrl.
void CImageInfo::OnAnnotationKey(wxKeyEvent& event) {
    // Before a shortcut such as Ctrl+Z acts on the document.
    if (event.GetKeyCode() == WXK_CONTROL || event.GetKeyCode() == WXK_RAW_CONTROL) CommitAnnotation();
    event.Skip();
}

// Stores the size only while the bar floats; docked, its top-level parent is the main frame and
// the size follows the dock. The event is skipped first so that the normal layout still happens on
// every path.
void CImageInfo::OnSize(wxSizeEvent& event) {
    event.Skip();
    // Floating, the bar's own frame holds it: the size the user gave it is
    // found again at the next start.
    if (wxGetTopLevelParent(this) == frame_) return;
    const wxSize size = event.GetSize();
    // Empty sizes are not stored, as they would replace the one the user chose.
    if (size.x <= 0 || size.y <= 0) return;
    ImageInfoPresenter::StoreSize(size.x, size.y);
}
