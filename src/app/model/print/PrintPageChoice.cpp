#include "PrintPageChoice.h"

#include <algorithm>

int PagesChosen(const std::vector<PageSpan>& spans, int firstPage, int lastPage) {
    std::vector<PageSpan> inside;
    for (PageSpan span : spans) {
        span.last = std::max(span.first, span.last);
        span.first = std::max(span.first, firstPage);
        span.last = std::min(span.last, lastPage);
        if (span.first <= span.last) inside.push_back(span);
    }
    std::sort(inside.begin(), inside.end(), [](const PageSpan& a, const PageSpan& b) { return a.first < b.first; });
    int count = 0;
    int counted = firstPage - 1; // the last page counted so far
    for (const PageSpan& span : inside) {
        const int from = std::max(span.first, counted + 1);
        if (from <= span.last) count += span.last - from + 1;
        counted = std::max(counted, span.last);
    }
    return count;
}
