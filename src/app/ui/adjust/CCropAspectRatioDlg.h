#pragma once
// Asks for the two parts of a custom crop ratio (height part X width part,
// the order the ratio is stored and labelled in), each a number above 0 and
// at most 9999.99; OK is enabled only while both are.
#include <wx/dialog.h>

class wxButton;
class wxStaticText;
class wxTextCtrl;

class CCropAspectRatioDlg : public wxDialog {
public:
    // The two parts' edits.
    static constexpr int kHeightEdit = 1175;
    static constexpr int kWidthEdit = 1176;

    CCropAspectRatioDlg(float heightPart, float widthPart, wxWindow* parent);
    float GetHeightPart() const { return height_; }
    float GetWidthPart() const { return width_; }

    // A part as typed: true with the value when it reads as a number above 0
    // and at most 9999.99 in the user's notation; else false and the message.
    static bool ReadPart(const std::string& text, float& value, std::string& message);

private:
    void OnChange(wxCommandEvent& event);
    bool Exchange();

    wxTextCtrl* heightEdit_ = nullptr;
    wxTextCtrl* widthEdit_ = nullptr;
    wxStaticText* note_ = nullptr;
    wxButton* ok_ = nullptr;
    float height_;
    float width_;
};
