#pragma once
// The program's printer and page settings, one set for every print and
// preview, the Print Setup command over them, and the print commands.
#include <wx/cmndata.h>
#include <wx/print.h>

#include <string>

class wxWindow;

wxPrintDialogData& ProgramPrintDialogData();

// The page set-up dialog over the program's settings; OK keeps what the
// user chose, Cancel changes nothing. Answers the dialog's result.
int RunPrintSetup(wxWindow* parent);

// Prints without asking: to the named printer, or to the program's
// printer when the name is empty. False when nothing was printed (no such
// printer, a failing job); the reason goes to the standard error.
bool PrintWithoutDialog(wxWindow* parent, wxPrintout& printout, const std::string& printerName);

// A printout that looks, as the toolkit's print begins, at the pages the
// photographer chose in its dialog: a choice that holds none of the
// printout's pages ends the print before its first page (the toolkit is
// never handed a print of no pages), and the print commands say so.
class PageCheckedPrintout : public wxPrintout {
public:
    using wxPrintout::wxPrintout;
    void OnBeginPrinting() override;
    // The last print began with a choice of pages that holds none.
    bool NoPageChosen() const { return noPageChosen_; }

private:
    bool noPageChosen_ = false;
};

// Prints through the toolkit's dialog (prompt) or straight away. Tells the
// photographer when the pages chosen hold none of the printout's; false
// then, and when nothing was printed otherwise.
bool RunPrint(wxWindow* parent, PageCheckedPrintout& printout, bool prompt);

// The message that the pages chosen hold none of the print's.
void TellNoPageChosen();
