#pragma once
// The program's printer and page settings, one set for every print and
// preview, the Print Setup command over them, and the print commands.
#include <wx/cmndata.h>
#include <wx/print.h>

#include <functional>
#include <string>
#include <utility>

class wxWindow;

wxPrintDialogData& ProgramPrintDialogData();

// The page set-up dialog over the program's settings; OK keeps what the
// user chose, Cancel changes nothing. Answers the dialog's result.
int RunPrintSetup(wxWindow* parent);

// A printout of the program's. The toolkit's print calls it back from its
// own loop (a print's dialog and pages) or from a paint or idle pass (the
// print preview's pages): each callback is marked for the nested-loop guard
// here, and runs the printout's own work (the protected calls below). No
// callback shows anything: what a page must tell (a picture that could not
// be rendered) waits until the print is over, and is told once.
//
// As the print begins it looks at what the photographer chose in the
// toolkit's dialog: a choice of pages that holds none of the printout's ends
// the print before its first page (the toolkit is never handed a print of
// no pages), and so does a file to print to that is there and is not a
// regular file (the toolkit would open a pipe and hold the window there
// until another program read it); such a file is never opened. The print
// commands say why.
//
// A print to a file that the toolkit could not write (a full disk, a disk
// that reports an error) leaves no file behind, and a file it was to
// replace is kept as it was: that file stands aside, beside it, while the
// toolkit writes, and is put back unless the print was done.
class ProgramPrintout : public wxPrintout {
public:
    using wxPrintout::wxPrintout;

    void OnPreparePrinting() final;
    void OnBeginPrinting() final;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) final;
    bool HasPage(int page) final;
    bool OnPrintPage(int page) final;
    void OnEndPrinting() final;

    // The last print began with a choice of pages that holds none.
    bool NoPageChosen() const { return noPageChosen_; }
    // The file the last print was refused, when it was, and the message
    // that says why.
    const std::string& RefusedTarget() const { return refusedTarget_; }
    int RefusedWhy() const { return refusedWhy_; }
    // The message for a print to a file that could not be written (the
    // file and the system's cause); empty when none failed.
    const std::string& PrintFileFailure() const { return printFileFailure_; }
    // Whether a picture failed to render since the last call; clears it.
    bool TakeRenderFailure() { return std::exchange(renderFailed_, false); }

protected:
    // Before the toolkit's print begins (not for a print preview's pages):
    // the page's callbacks cannot run the window's loop, so a picture that
    // reads its file is rendered here, where the wait for it keeps the
    // window answering.
    virtual void RenderBeforePrint() {}
    virtual void PreparePages() {}
    virtual void PageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) = 0;
    virtual bool Holds(int page) = 0;
    virtual bool PrintPage(int page) = 0;
    virtual void EndPrinting() {}
    // A picture of the page could not be rendered: told after the print
    // (in a print preview, once the paint is over, once for the preview).
    void NoteRenderFailure() { renderFailed_ = true; }

private:
    friend bool ToolkitPrint(ProgramPrintout& printout, const std::function<bool()>& print);
    // Once the toolkit's print is over: the file it was to write is
    // removed and the one set aside put back, unless the print was done.
    void EndPrintFile();
    // What the toolkit's print said as it ended (GtkPrintOperationResult,
    // or -1 before), and why it failed.
    void NotePrintDone(int result, int systemError, const std::string& systemWords);

    bool noPageChosen_ = false;
    std::string printFile_;
    std::string printFileAside_;
    bool printFileOurs_ = false;
    int printResult_ = -1;
    int printFileSystemError_ = 0;
    std::string printFileFailure_;
    std::string refusedTarget_;
    int refusedWhy_ = 0;
    bool renderFailed_ = false;
    bool failureToldInPreview_ = false;
};

// Runs the toolkit's print of the printout (print: a printer's Print or a
// print preview's), ending a print to a file as the printout says; the
// toolkit's own box for a file it could not write is held back, the print
// commands say it (TellAfterPrint). Whether it printed.
bool ToolkitPrint(ProgramPrintout& printout, const std::function<bool()>& print);

// Prints through the toolkit's dialog (prompt) or straight away, then tells
// the photographer what the print could not do (TellAfterPrint). False when
// nothing was printed.
bool RunPrint(wxWindow* parent, ProgramPrintout& printout, bool prompt);

// Once a print is over: the pages chosen held none of the print's, or the
// file chosen was refused or could not be written, or a picture could not
// be rendered.
void TellAfterPrint(ProgramPrintout& printout);

// Prints without asking: to the named printer, or to the program's
// printer when the name is empty. False when nothing was printed (no such
// printer, a failing job, a file refused); the reason goes to the standard
// error. A picture that could not be rendered is told as RunPrint tells it.
bool PrintWithoutDialog(wxWindow* parent, ProgramPrintout& printout, const std::string& printerName);
