#include "CSaveMsgDlg.h"

#include "FitAndCentre.h"
#include "LocalizedText.h"
#include "StringIds.h"
#include "TranslateWindow.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/arrstr.h>

namespace {

// The width the question's text is wrapped to.
constexpr int kTextWidth = 380;

// The text in lines no wider than width as the label measures them: broken
// at spaces, and a word wider than a line on its own (a file's path) broken
// inside, after a '/' in the later half of what fits, else after the last
// character that fits. The toolkit wraps a wider line once more on its own,
// into lines the label was not sized for: the last of them, the question,
// would be cut off.
wxString WrappedToWidth(const wxWindow& label, const wxString& text, int width) {
    const auto fits = [&label, width](const wxString& line) { return label.GetTextExtent(line).x <= width; };
    const auto join = [](const wxString& line, const wxString& word) {
        return line.empty() ? word : line + ' ' + word;
    };
    wxString wrapped;
    const auto emit = [&wrapped](const wxString& line) {
        if (!wrapped.empty()) wrapped += '\n';
        wrapped += line;
    };
    for (const wxString& paragraph : wxSplit(text, '\n', '\0')) {
        wxString line;
        for (wxString word : wxSplit(paragraph, ' ', '\0')) {
            if (!fits(join(line, word)) && fits(word)) {
                emit(line);
                line.clear();
            }
            while (!fits(join(line, word))) {
                size_t cut = 0;
                while (cut < word.length() && fits(join(line, word.Left(cut + 1)))) ++cut;
                if (cut == 0 && !line.empty()) {
                    emit(line);
                    line.clear();
                    continue;
                }
                // One character wider than the line goes on a line of its own.
                if (cut == 0) cut = 1;
                const size_t slash = word.Left(cut).find_last_of('/');
                if (slash != wxString::npos && 2 * (slash + 1) >= cut) cut = slash + 1;
                emit(join(line, word.Left(cut)));
                line.clear();
                word = word.Mid(cut);
            }
            line = join(line, word);
        }
        emit(line);
    }
    return wrapped;
}

} // namespace

CSaveMsgDlg::CSaveMsgDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString()), noButtonText(LoadTranslatedString(IDS_NO)) {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)), 0, wxALL,
             10);
    text_ = new wxStaticText(this, kSaveMsgText, wxString(), wxDefaultPosition, wxSize(kTextWidth, -1),
                             wxALIGN_CENTRE_HORIZONTAL);
    top->Add(text_, 1, wxALL | wxALIGN_CENTRE_VERTICAL, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, kSaveQuestionYes, "&Yes"), 0, wxALL, 5);
    buttons->Add(new wxButton(this, kSaveQuestionYesToAll, "Yes to &All"), 0, wxALL, 5);
    no_ = new wxButton(this, kSaveQuestionNo, "&No");
    buttons->Add(no_, 0, wxALL, 5);
    no_->SetDefault();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND);
    sizer->Add(buttons, 0, wxALIGN_CENTRE | wxBOTTOM, 5);
    SetSizer(sizer);
    for (int id : {int(kSaveQuestionYes), int(kSaveQuestionYesToAll), int(kSaveQuestionNo)})
        Bind(
            wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnButton(id); }, id);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnButton(kSaveQuestionNo); });
    SetEscapeId(kSaveQuestionNo);
}

int CSaveMsgDlg::DoModal() {
    TranslateWindowText(this, false);
    SetTitle(wxString::FromUTF8(LoadTranslatedString(IDS_APP_TITLE)));
    no_->SetLabel(wxString::FromUTF8(noButtonText));
    // A path is shown as it is: an '&' in it marks no key.
    text_->SetLabelText(WrappedToWidth(*text_, wxString::FromUTF8(message), kTextWidth));
    no_->SetFocus();
    FitAndCentre(*this);
    return ShowModal();
}

void CSaveMsgDlg::OnButton(int button) {
    if (IsModal()) EndModal(SaveQuestionAnswer(button, yesToAll));
}
