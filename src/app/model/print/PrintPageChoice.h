#pragma once
// The pages a print dialog's choice of page ranges holds of a printout:
// a choice that holds none of them prints nothing, and is told as such.
#include <vector>

struct PageSpan {
    // Page numbers from 1, both included; a span given backwards holds
    // its first page alone.
    int first = 1;
    int last = 1;
};

// How many of the pages firstPage to lastPage the spans hold, each page
// counted once however many spans hold it.
int PagesChosen(const std::vector<PageSpan>& spans, int firstPage, int lastPage);
