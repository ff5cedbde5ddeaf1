#pragma once
// The preview's one printed page: the image as large as the page takes it,
// centred; a cropped image prints its crop area alone, filling the page.
// Printing renders a picture of its own (full size, sRGB, without the
// window's output settings), so the window keeps its picture and colours.
#include "CPictureView.h"
#include "PrintSetup.h"

#include <wx/weakref.h>

class CPreviewDoc;

class CPreviewPrintout : public ProgramPrintout {
public:
    // cropped: the window shows a crop frame.
    CPreviewPrintout(CPreviewDoc* doc, bool cropped, const wxString& title);

protected:
    bool Holds(int page) override { return page == 1; }
    void PageInfo(int* minPage, int* maxPage, int* selectedFrom, int* selectedTo) override;
    // The print's picture, rendered before the toolkit's print begins; it
    // shows no progress window, and a failure is told after the print.
    void RenderBeforePrint() override;
    bool PrintPage(int page) override;
    void EndPrinting() override;

private:
    // The toolkit's print runs its own event loop, in which the document
    // may close: it is looked up for each page.
    wxWeakRef<CPreviewDoc> doc_;
    bool cropped_;
    CPictureView printed_;
    bool rendered_ = false;
};
