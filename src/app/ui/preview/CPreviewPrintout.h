#pragma once
// The preview's one printed page: the image as large as the page takes it,
// centred; a cropped image prints its crop area alone, filling the page.
// Printing renders a picture of its own (full size, sRGB, without the
// window's output settings), so the window keeps its picture and colours.
#include "CPictureView.h"
#include "PrintSetup.h"

#include <wx/weakref.h>

class CPreviewDoc;

class CPreviewPrintout : public PageCheckedPrintout {
public:
    // cropped: the window shows a crop frame.
    CPreviewPrintout(CPreviewDoc* doc, bool cropped, const wxString& title);

    bool HasPage(int page) override { return page == 1; }
    void GetPageInfo(int* minPage, int* maxPage, int* selectedFrom, int* selectedTo) override;
    bool OnPrintPage(int page) override;

private:
    // A failed render shows a message box, whose loop may close the
    // document: it is looked up again afterwards.
    wxWeakRef<CPreviewDoc> doc_;
    bool cropped_;
    CPictureView printed_;
};
