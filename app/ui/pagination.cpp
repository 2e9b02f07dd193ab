/*
 * Works out the pagination bar from the page count and current page alone: five pages give 1, 2,
 * 3, "..." and 5.
 */
#include "app/ui/pagination.h"

#include <algorithm>

namespace vantrel::app {
namespace {

PageBarItem numberItem(int index, int pageIndex) {
    return {PageBarItem::Kind::Number, index, index == pageIndex};
}

}  // namespace

PageBar pageBarFor(int totalPages, int pageIndex) {
    const int total = std::max(totalPages, 1);
    PageBar bar;
    bar.previousEnabled = pageIndex > 0;
    bar.nextEnabled = pageIndex < total - 1;
    for (int index = 0; index < std::min(3, total); ++index)
        bar.items.append(numberItem(index, pageIndex));
    // With exactly four pages the last follows 3 directly, so no gap is marked.
    if (total > 4) bar.items.append({PageBarItem::Kind::Ellipsis, -1, false});
    // Up to three pages, the loop has already added the last one.
    if (total > 3) bar.items.append(numberItem(total - 1, pageIndex));
    return bar;
}

}  // namespace vantrel::app
