#include "CContactSheetPrintout.h"

#include "CContactSheetDoc.h"
#include "CContactSheetViewCanvas.h"
#include "CSlideMountView.h"
#include "Image.h"
#include "LocalizedText.h"
#include "ProfileItem.h"
#include "ProfileItemManager.h"
#include "SheetPrintLayout.h"
#include "SlideGeometry.h"
#include "StringIds.h"
#include "TextSubstitution.h"

#include <wx/dc.h>

#include <ctime>
#include <mutex>

namespace {

int PrintSize() {
    int size = SheetPrintLayout::kSameAsView;
    ProfileItemManager items;
    items.GetInt(PI_CONTACT_SHEET_PRINT_SIZE, size);
    return size;
}

} // namespace

CContactSheetPrintout::CContactSheetPrintout(CContactSheetViewCanvas& canvas)
    : ProgramPrintout(wxString::FromUTF8(TranslateString("Contact Sheet"))), canvas_(&canvas) {}

void CContactSheetPrintout::PreparePages() {
    if (!canvas_) return;
    int pageWidth = 0, pageHeight = 0, dpiX = 0, dpiY = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    GetPPIPrinter(&dpiX, &dpiY);
    const SheetLayout& layout = canvas_->GetSheetLayout();
    SheetPrintLayout::CellsPerPage(layout.SlideWidth(), layout.SlideHeight(), PrintSize(), pageWidth, pageHeight,
                                   dpiX > 0 ? dpiX : 72, dpiY > 0 ? dpiY : 72, rows_, columns_);
    pages_ = SheetPrintLayout::PageCount(int(canvas_->Slides().size()), SlidesPerPage());
    // Every page of one job shows the same moment.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    date_ = SheetPrintLayout::FooterDate(local);
}

void CContactSheetPrintout::PageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
    *minPage = 1;
    *maxPage = pages_;
    *pageFrom = 1;
    *pageTo = pages_;
}

bool CContactSheetPrintout::PrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc || !canvas_) return false;
    CContactSheetDoc* doc = canvas_->Document();
    if (!doc) return false;
    // The sheet's logic and the slides are held for the page, which the
    // toolkit's print runs between turns of its own loop. The sheet's lock
    // is held only while they are taken: a slide's render pumps its
    // progress window.
    const std::shared_ptr<SheetDocument> sheet = doc->SheetPtr();
    const std::vector<std::shared_ptr<CSlideMountView>> slides = [&] {
        std::lock_guard<SheetLock> guard(sheet->DocumentLock());
        return canvas_->HeldSlides();
    }();
    SheetPrintLayout::PageSlides(page, SlidesPerPage(), int(slides.size()), lastFirst_, lastLast_);

    int pageWidth = 0, pageHeight = 0, dpiX = 72, dpiY = 72;
    dc->GetSize(&pageWidth, &pageHeight);
    GetPPIPrinter(&dpiX, &dpiY);
    if (dpiX <= 0) dpiX = 72;
    if (dpiY <= 0) dpiY = 72;
    // The printed cell, the gaps and the footer's line, in device pixels
    // scaled to the page the context shows (a preview's page is smaller).
    int paperWidth = 0, paperHeight = 0;
    GetPageSizePixels(&paperWidth, &paperHeight);
    const double fit = paperWidth > 0 ? double(pageWidth) / paperWidth : 1.0;
    const SheetLayout& layout = canvas_->GetSheetLayout();
    const int side = SheetPrintLayout::CellSide(layout.SlideWidth(), layout.SlideHeight(), PrintSize());
    const int zoom = layout.GetZoom();
    // Whole printer pixels first, then scaled to the page shown.
    // NOLINTNEXTLINE(bugprone-integer-division): whole pixels on purpose
    const int cell = int(side * dpiX / 100 * fit);
    // NOLINTNEXTLINE(bugprone-integer-division): whole pixels on purpose
    const int gapX = int(21 * dpiX / 100 * fit), gapY = int(48 * dpiY / 100 * fit);
    const int gridWidth = columns_ * cell + (columns_ - 1) * gapX;
    const int gridHeight = rows_ * (cell + gapY);
    const int x0 = std::max(0, (pageWidth - gridWidth) / 2), y0 = std::max(0, (pageHeight - gridHeight) / 2);
    wxFont font(wxFontInfo(std::max(6, int(12 * fit * dpiY / 72.0 / 4))));
    dc->SetFont(font);
    dc->SetTextForeground(*wxBLACK);
    std::string folder;
    for (int i = lastFirst_; i <= lastLast_; ++i) {
        const int k = i - lastFirst_;
        const wxRect at(x0 + (k % columns_) * (cell + gapX), y0 + (k / columns_) * (cell + gapY), cell, cell);
        try {
            if (slides[size_t(i)]->Print(*dc, at, i + 1, zoom).failed) NoteRenderFailure();
            folder = slides[size_t(i)]->FolderName();
        } catch (...) {
            // A slide that cannot print leaves its cell empty; the page goes on.
        }
    }
    // The footer's text numbers with "%i".
    std::string pageText = LoadTranslatedString(IDS_PAGE_FOOTER);
    for (size_t at = pageText.find("%i"); at != std::string::npos; at = pageText.find("%i", at)) pageText[at + 1] = 'd';
    const wxString footer = wxString::FromUTF8(SubstituteNumbers(pageText, {page, pages_}));
    const int footerY = pageHeight - dc->GetCharHeight() * 2;
    dc->DrawText(footer, (pageWidth - dc->GetTextExtent(footer).x) / 2, footerY);
    dc->DrawText(wxString::FromUTF8(folder), dc->GetCharHeight(), footerY);
    const wxString date = wxString::FromUTF8(date_);
    dc->DrawText(date, pageWidth - dc->GetTextExtent(date).x - dc->GetCharHeight(), footerY);
    return true;
}

void CContactSheetPrintout::EndPrinting() {
    if (canvas_) canvas_->Refresh();
}
