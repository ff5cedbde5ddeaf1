/*
 * Lets the user type the two parts of a ratio and checks them at each change. Both the text events
 * and the OK button go through Exchange, which reads the two edits with ReadPart, shows the first
 * problem in the note, switches OK and stores the parts only when both are good. The getters thus
 * follow each valid edit even before OK, so they count as an answer only after wxID_OK.
 */
#include "CCropAspectRatioDlg.h"

#include "LocalizedText.h"
#include "TranslateWindow.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// %g drops trailing zeros and keeps six significant digits: 2 shows as "2" and 8.5 as "8.5",
// before the decimal point is adapted.
std::string FormatPart(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return ToLocaleDecimalPoint(text);
}
} // namespace

CCropAspectRatioDlg::CCropAspectRatioDlg(float heightPart, float widthPart, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Crop Aspect Ratio"), height_(heightPart), width_(widthPart) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Constrain to:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // Height part first, as the ratio reads in the menus ("2 X 3 Landscape").
    heightEdit_ = new wxTextCtrl(this, kHeightEdit, wxString::FromUTF8(FormatPart(heightPart)));
    widthEdit_ = new wxTextCtrl(this, kWidthEdit, wxString::FromUTF8(FormatPart(widthPart)));
    row->Add(heightEdit_, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(new wxStaticText(this, wxID_ANY, "X"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    row->Add(widthEdit_, 0, wxALIGN_CENTER_VERTICAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 0, wxALL, 10);
    note_ = new wxStaticText(this, 1177, wxEmptyString);
    column->Add(note_, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    auto* buttons = new wxStdDialogButtonSizer;
    ok_ = new wxButton(this, wxID_OK);
    // Enter in either part presses OK (a toolkit default, not only the
    // dialog's default item).
    ok_->SetDefault();
    buttons->AddButton(ok_);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    column->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(column);
    TranslateWindowText(this, false);
    // Bound after the whole layout is built, because OnChange uses note_ and ok_.
    heightEdit_->Bind(wxEVT_TEXT, &CCropAspectRatioDlg::OnChange, this);
    widthEdit_->Bind(wxEVT_TEXT, &CCropAspectRatioDlg::OnChange, this);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The starting texts may not have caused a change event, so the parts are checked
            // again before the dialog closes.
            if (Exchange()) EndModal(wxID_OK);
        },
        wxID_OK);
}

// Leaves value untouched on failure. Spaces around the number are allowed, so " 2.5 " reads as
// 2.5.
bool CCropAspectRatioDlg::ReadPart(const std::string& text, float& value, std::string& message) {
    const std::string plain = FromLocaleDecimalPoint(text);
    const char* begin = plain.c_str();
    while (*begin == ' ') ++begin;
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it on success, so an old error would make a
    // good number fail.
    errno = 0;
    const double read = std::strtod(begin, &end);
    while (end && *end == ' ') ++end;
    // Refuses empty text, text with no number, and leftovers: "2x" stops at the x. The errno test
    // catches "1e400", and isfinite catches "nan" and "inf", which strtod accepts.
    if (*begin == '\0' || !end || end == begin || *end != '\0' || errno != 0 || !std::isfinite(read)) {
        message = TranslateString("Please enter a number.");
        return false;
    }
    if (read < 0.0 || read > 9999.99) {
        message = TranslateString("Please enter a number between 0 and 9999.99.");
        return false;
    }
    // A part of 0 makes no ratio.
    if (read <= 0.0) {
        message = TranslateString("Please enter a number greater than 0.");
        return false;
    }
    value = static_cast<float>(read);
    return true;
}

bool CCropAspectRatioDlg::Exchange() {
    float height = 0, width = 0;
    std::string message;
    // The width is read only when the height is good, so the message concerns the first bad part.
    const bool ok = ReadPart(heightEdit_->GetValue().utf8_string(), height, message) &&
                    ReadPart(widthEdit_->GetValue().utf8_string(), width, message);
    note_->SetLabel(ok ? wxString() : wxString::FromUTF8(message));
    ok_->Enable(ok);
    if (ok) {
        height_ = height;
        width_ = width;
    }
    return ok;
}

void CCropAspectRatioDlg::OnChange(wxCommandEvent&) { Exchange(); }
