#include "PrintPageChoice.h"

#include <algorithm>

int PagesChosen(const std::vector<PageSpan>& spans, int firstPage, int lastPage) {
    // A printout's pages are few: each is simply asked whether a span holds it.
    const auto holds = [](const PageSpan& span, int page) {
        return page >= span.first && page <= std::max(span.first, span.last);
    };
    int count = 0;
    for (int page = firstPage; page <= lastPage; ++page)
        if (std::any_of(spans.begin(), spans.end(), [&](const PageSpan& span) { return holds(span, page); })) ++count;
    return count;
}
