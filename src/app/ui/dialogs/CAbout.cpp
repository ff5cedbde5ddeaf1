/*
 * Builds the About box from top to bottom: name, version, credits and an OK button, whose closing
 * is left to wxDialog. The library versions come from the headers the program is compiled with.
 */
#include "CAbout.h"

#include "TranslateWindow.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/version.h>

#include <jpeglib.h>
#include <lcms2.h>

wxString CAbout::Credits() {
    wxString lines;
    lines << wxVERSION_STRING << " (wxWidgets licence)\n";
    // Little CMS packs its version in one number: 2160 gives 2160 / 1000 = 2 and 216 % 100 = 16,
    // shown as 2.16.
    lines << wxString::Format("Little CMS %d.%d (MIT licence)\n", LCMS_VERSION / 1000, (LCMS_VERSION / 10) % 100);
    lines << wxString::Format("libjpeg version %d (Independent JPEG Group)\n", JPEG_LIB_VERSION);
    lines << "GTK 3, GLib and GIO (LGPL)";
    return lines;
}

CAbout::CAbout(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Zyn Lumora") {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, "Zyn Lumora"), 0, wxALL, 10);
    column->Add(new wxStaticText(this, wxID_ANY, "Version 4.3.0.13"), 0, wxLEFT | wxRIGHT, 10);
    column->Add(new wxStaticText(this, wxID_ANY, Credits()), 0, wxALL, 10);
    // Without a label of its own the button takes wx's stock text for wxID_OK.
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    column->Add(ok, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(column);
    TranslateWindowText(this, false);
    CentreOnParent();
}
