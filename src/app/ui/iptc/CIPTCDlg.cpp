/*
 * Runs a modal dialog for a picture's IPTC fields, leaving the field logic to a presenter and
 * keeping the windows, dates, file prompts and thumbnail here. The constructor builds the controls
 * and ties the buttons to presenter methods; the first ShowModal then translates, fills and sizes
 * them, and OnDone calls the presenter before it ends the modal loop. The nested View does for the
 * presenter what needs real windows. The thumbnail goes its own way: a paint that finds no bitmap
 * asks for a render, the reader renders a copy, and the result is kept only if the same rendering
 * is still current.
 */
#include "CIPTCDlg.h"

#include "FitAndCentre.h"
#include "Image.h"
#include "ImageCommandDocument.h"
#include "ImageRendering.h"
#include "LocalizedText.h"
#include "ScopeGuard.h"
#include "TranslateWindow.h"
#include "WindowReader.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uilocale.h>
#include <wx/utils.h>

#include <algorithm>
#include <optional>

namespace {

// The thumbnail's render is the reader's only kind of work.
constexpr int kThumbnailRead = 1;

constexpr int kThumbnailSide = 160;

// The control id does double duty: it becomes the id of the edit window and is the key by which
// MaxChars finds the field's length limit.
struct FieldLabel {
    int control;
    const char* label;
};

// The fields as the dialog lists them, left column then right.
const FieldLabel kLeftColumn[] = {
    {kIptcObjectName, "Object Name:"},
    {kIptcCity, "City:"},
    {kIptcProvinceState, "Province-State:"},
    {kIptcCountryName, "Country Name:"},
    {kIptcDateCreated, "Date Created:"},
    {kIptcCategory, "Category:"},
    {kIptcUrgency, "Urgency:"},
    {kIptcSupplementalCategory, "Supplemental Category*:"},
    {kIptcHeadline, "Headline:"},
    {kIptcCaption, "Caption:"},
};
const FieldLabel kRightColumn[] = {
    {kIptcKeywords, "Keywords*:"},
    {kIptcCopyrightNotice, "Copyright Notice:"},
    {kIptcSpecialInstructions, "Special Instructions:"},
    {kIptcByline, "Byline:"},
    {kIptcBylineTitle, "Byline Title:"},
    {kIptcCredit, "Credit:"},
    {kIptcTransmissionReference, "Original Transmission Reference:"},
    {kIptcSource, "Source:"},
    {kIptcCaptionWriter, "Caption Writer:"},
};

// The limits come from the presenter's own field table, so the dialog keeps no second list of
// them.
int MaxChars(int control) {
    for (const auto& field : IptcDialogPresenter::Fields())
        if (field.control == control) return field.maxChars;
    // The callers treat 0 differently: SetMaxLength(0) means no limit, while the multi-line
    // handler would cut the text to nothing, so the caption must have an entry in the table.
    return 0;
}

// "Name|pattern|Name|pattern||" as the file dialogs take it.
wxString Wildcard(const std::string& filter) {
    // The toolkit wants plain pairs with no closing bars: "A|*.a|B|*.b||" becomes "A|*.a|B|*.b".
    std::string text = filter;
    while (!text.empty() && text.back() == '|') text.pop_back();
    return wxString::FromUTF8(text);
}

} // namespace

// The document is dereferenced here, so it must not be null. The presenter works through controls_
// and view_, which therefore have to be constructed before it.
CIPTCDlg::CIPTCDlg(ImageCommandDocument* document, const std::string& documentPath, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "IPTC", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE), controls_(this),
      view_(this, controls_), presenter_(controls_, view_, *document) {
    presenter_.SetDocumentPath(documentPath);
    BuildControls();
    // Escape ends the dialog without applying; closing the window applies as
    // Done does.
    SetEscapeId(wxID_NONE);
    // The hook gets a key before the focused control does. Whatever is not handled here must be
    // skipped on, or typing and Tab would stop working in the fields.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && IsModal())
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
    // The event is not skipped, so the toolkit's own close handling does not run; OnDone ends the
    // modal loop, and the dialog object stays with its owner.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnDone(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDone(); }, wxID_OK);
    // The same eight ids appear with their labels in BuildControls; a new button needs an entry in
    // both tables.
    const std::pair<int, void (IptcDialogPresenter::*)()> buttons[] = {
        {kIptcLoad, &IptcDialogPresenter::OnLoad},   {kIptcSaveAs, &IptcDialogPresenter::OnSaveAs},
        {kIptcClear, &IptcDialogPresenter::OnClear}, {kIptcPrev, &IptcDialogPresenter::OnPrev},
        {kIptcNext, &IptcDialogPresenter::OnNext},   {kIptcGetLast, &IptcDialogPresenter::OnGetLast},
        {kIptcSave, &IptcDialogPresenter::OnSave},   {kIptcApplyToAll, &IptcDialogPresenter::OnApplyToAll}};
    for (const auto& [id, handler] : buttons)
        Bind(
            wxEVT_BUTTON,
            [this, id = id, handler = handler](wxCommandEvent&) {
                // Stepping to another image reads its record: the wait cursor.
                std::optional<wxBusyCursor> wait;
                // The cursor object lives in the handler's scope, so the wait cursor lasts until
                // the presenter's method has returned, also when that method throws.
                if (id == kIptcNext || id == kIptcPrev) wait.emplace();
                (presenter_.*handler)();
            },
            id);
}

CIPTCDlg::~CIPTCDlg() {
    // No thumbnail comes after the dialog: a render still held by its file
    // is let go at once, not waited for.
    reads_.reset();
    // Pairs with InitDialog, which runs in the first ShowModal: a dialog that was built but never
    // shown has nothing to end.
    if (initialised_) presenter_.OnDestroy();
}

// Sets date_, longDate_ and thumbnail_, which the view and the paint code use unchecked, so it has
// to run before the presenter is initialised. Every control is a direct child of the dialog, and
// GetFocusedItem counts on that.
void CIPTCDlg::BuildControls() {
    const auto addColumn = [this](const FieldLabel* begin, const FieldLabel* end) {
        auto* grid = new wxFlexGridSizer(2, 4, 6);
        // Column 1 holds the edits: they take up spare width while the labels keep theirs.
        grid->AddGrowableCol(1);
        for (const FieldLabel* row = begin; row != end; ++row) {
            grid->Add(new wxStaticText(this, wxID_ANY, row->label), 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
            if (row->control == kIptcDateCreated) {
                auto* dateRow = new wxBoxSizer(wxHORIZONTAL);
                date_ = new wxDatePickerCtrl(this, kIptcDateCreated, wxDateTime::Today(), wxDefaultPosition,
                                             wxDefaultSize, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
                longDate_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
                dateRow->Add(date_, 0, wxALIGN_CENTER_VERTICAL);
                dateRow->Add(longDate_, 1, wxLEFT | wxALIGN_CENTER_VERTICAL, 8);
                grid->Add(dateRow, 1, wxEXPAND);
                // Fires for the user's changes only. SetValue sends no such event, which is why
                // View::SetDate refreshes the long form itself.
                date_->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) { ShowLongDate(); });
            } else if (row->control == kIptcUrgency) {
                grid->Add(new wxChoice(this, kIptcUrgency), 0);
            } else {
                const bool tall = row->control == kIptcCaption;
                auto* edit = new wxTextCtrl(this, row->control, wxEmptyString, wxDefaultPosition,
                                            tall ? wxSize(280, 90) : wxSize(280, -1), tall ? wxTE_MULTILINE : 0);
                const int most = MaxChars(row->control);
                if (!tall) {
                    edit->SetMaxLength(unsigned(most));
                } else {
                    // A multi-line field has no length limit of its own.
                    edit->Bind(wxEVT_TEXT, [edit, most](wxCommandEvent& event) {
                        if (int(edit->GetValue().length()) > most) {
                            // ChangeValue sends no text event, so the handler does not call itself
                            // again. With a limit of 5, "abcdefg" is cut to "abcde"; the cursor is
                            // then put at the end, since replacing the text moves it.
                            edit->ChangeValue(edit->GetValue().Left(size_t(most)));
                            edit->SetInsertionPointEnd();
                        }
                        event.Skip();
                    });
                }
                grid->Add(edit, 1, wxEXPAND);
            }
        }
        return grid;
    };

    // Created in reading order, which is the order Tab follows.
    auto* left = addColumn(std::begin(kLeftColumn), std::end(kLeftColumn));
    auto* right = addColumn(std::begin(kRightColumn), std::end(kRightColumn));
    auto* rightColumn = new wxBoxSizer(wxVERTICAL);
    rightColumn->Add(right, 0, wxEXPAND);
    rightColumn->Add(new wxStaticText(this, wxID_ANY, "*Use a semicolon to separate items in these fields."), 0, wxTOP,
                     8);

    auto* side = new wxBoxSizer(wxVERTICAL);
    thumbnail_ =
        new wxPanel(this, kIptcThumbnail, wxDefaultPosition, wxSize(kThumbnailSide, kThumbnailSide), wxBORDER_SUNKEN);
    // Keeps the toolkit from erasing the panel before a paint, as the buffered paint DC requires;
    // PaintThumbnail clears the whole area itself.
    thumbnail_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    thumbnail_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintThumbnail(); });
    side->Add(thumbnail_, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 4);
    // The text only reserves room: the label is measured with it, and wxST_NO_AUTORESIZE keeps
    // that width when a shorter position is set.
    side->Add(new wxStaticText(this, kIptcPosition, "999 of 999", wxDefaultPosition, wxDefaultSize,
                               wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE),
              0, wxEXPAND | wxBOTTOM, 8);
    const std::pair<int, const char*> buttons[] = {{kIptcLoad, "L&oad..."}, {kIptcSaveAs, "&Save As..."},
                                                   {kIptcClear, "&Clear"},  {kIptcPrev, "< &Prev"},
                                                   {kIptcNext, "&Next >"},  {kIptcGetLast, "&Get Last"},
                                                   {kIptcSave, "Sa&ve"},    {kIptcApplyToAll, "&Apply To All"}};
    for (const auto& [id, label] : buttons) side->Add(new wxButton(this, id, label), 0, wxEXPAND | wxBOTTOM, 4);
    side->AddStretchSpacer();
    // Done carries the toolkit's wxID_OK rather than kIptcDone; the view's getters translate it
    // back for the presenter.
    side->Add(new wxButton(this, wxID_OK, "&Done"), 0, wxEXPAND | wxTOP, 8);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxALL | wxEXPAND, 10);
    row->Add(rightColumn, 1, wxALL | wxEXPAND, 10);
    row->Add(side, 0, wxALL | wxEXPAND, 10);
    SetSizer(row);
}

// The set-up runs once, at the first call. Its order matters: the texts are translated and the
// fields filled before FitAndCentre measures the dialog, as both can change the sizes.
int CIPTCDlg::ShowModal() {
    if (!initialised_) {
        initialised_ = true;
        TranslateWindowText(this, false);
        presenter_.InitDialog();
        view_.SetDefaultButton(kIptcDone);
        FitAndCentre(*this);
    }
    return wxDialog::ShowModal();
}

void CIPTCDlg::OnDone() {
    presenter_.OnDone();
    // The Done button and the window's close both come here. EndModal is valid only inside a modal
    // loop, hence the test.
    if (IsModal()) EndModal(wxID_OK);
}

void CIPTCDlg::ShowLongDate() {
    // The picker shows the locale's short form; the long form beside it.
    const wxString format = wxUILocale::GetCurrent().GetInfo(wxLOCALE_LONG_DATE_FMT);
    // The fallback format gives, in English, "Monday, March 04, 2024".
    longDate_->SetLabel(date_->GetValue().Format(format.empty() ? wxString("%A, %B %d, %Y") : format));
}

void CIPTCDlg::PaintThumbnail() {
    wxAutoBufferedPaintDC dc(thumbnail_);
    dc.SetBackground(wxBrush(thumbnail_->GetBackgroundColour()));
    dc.Clear();
    NimbalCore::ImageRendering* rendering = presenter_.CurrentRendering();
    if (!rendering || !*rendering->GetImage()) return;
    // Renderings are told apart by address. After a failed render pictureOf_ matches but there are
    // no bits, so this branch is taken again; thumbnailAsked_ still matches too, so the panel
    // stays empty instead of asking at each paint.
    if (pictureOf_ != rendering || !picture_.HasBits()) {
        // The thumbnail reads the picture's file, which may lie on a share
        // that stopped answering: a paint may not wait for it. It renders
        // after the paint, once for each image shown, and is painted then.
        if (thumbnailAsked_ != rendering) {
            thumbnailAsked_ = rendering;
            CallAfter([this] { RenderThumbnail(); });
        }
        return;
    }
    const wxSize size = picture_.GetDimensions();
    if (size.x <= 0 || size.y <= 0) return;
    // The thumbnail at its own size, or smaller to fit, centred.
    const wxSize area = thumbnail_->GetClientSize();
    // The 1.0 keeps small pictures from being enlarged. A 312x208 picture in a 156x156 area gets
    // min(1, 0.5, 0.75) = 0.5, so it is drawn 156x104 at (0, 26). The max below keeps a very
    // narrow picture at least one pixel wide.
    const double scale = std::min({1.0, double(area.x) / size.x, double(area.y) / size.y});
    const wxSize shown(std::max(1, int(size.x * scale)), std::max(1, int(size.y * scale)));
    const wxRect destination((area.x - shown.x) / 2, (area.y - shown.y) / 2, shown.x, shown.y);
    picture_.Draw(dc, &destination);
}

// Runs from the event loop after the paint that asked for it, so the current image may have
// changed since; the request is then dropped, and the paint of the new image makes its own.
void CIPTCDlg::RenderThumbnail() {
    NimbalCore::ImageRendering* rendering = presenter_.CurrentRendering();
    if (!rendering || !*rendering->GetImage() || rendering != thumbnailAsked_) return;
    if (!reads_) reads_ = MakeWindowReader();
    // On the dialog's reader: the window's thread never waits for the file.
    // The picture is taken when it comes, unless the dialog moved on to
    // another image meanwhile (whose own ask replaced this one).
    reads_->Ask(kThumbnailRead,
                [this, asked = static_cast<const void*>(rendering),
                 copy = NimbalCore::ImageRendering(*rendering)]() -> std::function<void()> {
                    // Up to the returned function, only the copied rendering and this new bitmap
                    // are used; the dialog's members are left to the returned step. The bitmap is
                    // shared because a std::function must be copyable.
                    auto pixels = std::make_shared<PictureBitmap>();
                    pixels->DeferFailureReport(true);
                    bool rendered = false;
                    try {
                        rendered = pixels->Render(&copy, PictureBitmap::kThumbnail, PictureBitmap::kNoProgress, 1);
                    } catch (...) {
                        // As a failed render: the dialog shows no thumbnail.
                    }
                    const bool tell = !rendered && pixels->TakeUnreportedFailure();
                    return [this, asked, pixels, rendered, tell] {
                        // The address is only compared, never followed, so it does no harm if that
                        // rendering is gone by now.
                        if (presenter_.CurrentRendering() != asked) return;
                        pictureOf_ = asked;
                        if (rendered)
                            picture_.CopyPixelsFrom(*pixels);
                        else
                            picture_.ReleaseBits();
                        // Put off until this step has returned, so the thumbnail's state is
                        // settled and its repaint requested before the failure is shown.
                        if (tell) CallAfter([] { PictureBitmap::ShowRenderFailure(); });
                        thumbnail_->Refresh();
                    };
                });
}

// The toolkit counts months from 0 and IptcDate from 1, so March goes from 2 to 3 here and back in
// SetDate. An invalid date gives a default IptcDate.
IptcDate CIPTCDlg::View::GetDate() {
    const wxDateTime date = owner_->date_->GetValue();
    if (!date.IsValid()) return {};
    return IptcDate{date.GetYear(), int(date.GetMonth()) + 1, date.GetDay()};
}

// Expects a real calendar date with the month from 1 to 12, as the parts are converted without a
// check.
void CIPTCDlg::View::SetDate(const IptcDate& date) {
    owner_->date_->SetValue(
        wxDateTime(wxDateTime::wxDateTime_t(date.day), wxDateTime::Month(date.month - 1), date.year));
    owner_->ShowLongDate();
}

void CIPTCDlg::View::SetDefaultButton(int id) {
    // An id that belongs to no button leaves the default as it is.
    if (auto* button = dynamic_cast<wxButton*>(controls_.Item(id))) button->SetDefault();
}

int CIPTCDlg::View::GetDefaultButton() {
    wxWindow* item = owner_->GetDefaultItem();
    if (!item) return 0;
    return item->GetId() == wxID_OK ? kIptcDone : item->GetId();
}

// The focus may lie in an inner window of a compound control such as the date picker, so the
// search climbs to the dialog's direct child, whose id the presenter knows. The result is 0 when
// nothing has the focus, the dialog itself has it, or it lies outside the dialog.
int CIPTCDlg::View::GetFocusedItem() {
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent()) {
        if (w->GetParent() == owner_) return w->GetId() == wxID_OK ? kIptcDone : w->GetId();
        if (w == owner_) break;
    }
    return 0;
}

void CIPTCDlg::View::RepaintThumbnail() {
    owner_->thumbnail_->Refresh();
    // Refresh only marks the panel as out of date; Update paints it before returning. For an image
    // not yet rendered that paint is empty and starts the request.
    owner_->thumbnail_->Update();
}

// An empty result means the user cancelled.
std::string CIPTCDlg::View::AskSavePath(const std::string& filter, const std::string& folder,
                                        const std::string& fileName) {
    wxFileDialog dialog(owner_, wxFileSelectorPromptStr, wxString::FromUTF8(folder), wxString::FromUTF8(fileName),
                        Wildcard(filter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return {};
    std::string path = dialog.GetPath().utf8_string();
    // The default extension, as the file type list offers it.
    const size_t slash = path.rfind('/');
    // Looking from the last slash keeps a dot in a folder name from counting: "/a.b/photo" becomes
    // "/a.b/photo.ipt", while "/a.b/photo.txt" stays as typed.
    if (path.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) path += ".ipt";
    return path;
}

// As with saving, an empty result means cancelled; otherwise the dialog accepts only a file that
// exists.
std::string CIPTCDlg::View::AskOpenPath(const std::string& filter) {
    wxFileDialog dialog(owner_, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString, Wildcard(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return {};
    return dialog.GetPath().utf8_string();
}
