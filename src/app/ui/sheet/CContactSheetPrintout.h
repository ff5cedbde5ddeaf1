#pragma once
// A contact sheet on paper: as many printed cells as a page holds, each
// with the slide's picture, number and name, and a footer with the page
// number, the folder's name and the date of the print.
#include "PrintSetup.h"

#include <wx/weakref.h>

#include <string>

class CContactSheetViewCanvas;

class CContactSheetPrintout : public ProgramPrintout {
public:
    explicit CContactSheetPrintout(CContactSheetViewCanvas& canvas);

    int SlidesPerPage() const { return rows_ * columns_; }
    // The slides the last printed page held (first and last index).
    int LastFirst() const { return lastFirst_; }
    int LastLast() const { return lastLast_; }

protected:
    void PreparePages() override;
    void PageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool Holds(int page) override { return page >= 1 && page <= pages_; }
    bool PrintPage(int page) override;
    // The sheet is painted again: the print's dialog may have left its
    // picture there.
    void EndPrinting() override;

private:
    // The toolkit's print runs its own event loop between the pages: the
    // sheet may close meanwhile.
    wxWeakRef<CContactSheetViewCanvas> canvas_;
    int rows_ = 1;
    int columns_ = 1;
    int pages_ = 1;
    int lastFirst_ = 0;
    int lastLast_ = -1;
    std::string date_;
};
