#pragma once
// The program's printer and page settings, one set for every print and
// preview, and the Print Setup command over them.
#include <wx/cmndata.h>

#include <string>

class wxPrintout;
class wxWindow;

wxPrintDialogData& ProgramPrintDialogData();

// The page set-up dialog over the program's settings; OK keeps what the
// user chose, Cancel changes nothing. Answers the dialog's result.
int RunPrintSetup(wxWindow* parent);

// Prints without asking: to the named printer, or to the program's
// printer when the name is empty. False when nothing was printed (no such
// printer, a failing job); the reason goes to the standard error.
bool PrintWithoutDialog(wxWindow* parent, wxPrintout& printout, const std::string& printerName);
