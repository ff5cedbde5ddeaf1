#pragma once
// A contact sheet on paper: as many printed cells as a page holds, each
// with the slide's picture, number and name, and a footer with the page
// number, the folder's name and the date of the print.
#include "PrintSetup.h"

#include <wx/weakref.h>

#include <string>

class CContactSheetViewCanvas;

class CContactSheetPrintout : public PageCheckedPrintout {
public:
    explicit CContactSheetPrintout(CContactSheetViewCanvas& canvas);

    void OnPreparePrinting() override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool HasPage(int page) override { return page >= 1 && page <= pages_; }
    bool OnPrintPage(int page) override;
    // The sheet is painted again: a message box raised while a slide
    // printed may have left its picture there.
    void OnEndPrinting() override;

    int SlidesPerPage() const { return rows_ * columns_; }
    // The slides the last printed page held (first and last index).
    int LastFirst() const { return lastFirst_; }
    int LastLast() const { return lastLast_; }

private:
    // The toolkit's print runs its own event loop, and a slide that fails
    // shows a message box: the sheet may close meanwhile.
    wxWeakRef<CContactSheetViewCanvas> canvas_;
    int rows_ = 1;
    int columns_ = 1;
    int pages_ = 1;
    int lastFirst_ = 0;
    int lastLast_ = -1;
    std::string date_;
};
