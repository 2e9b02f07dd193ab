// Which controls the log page's pagination bar shows. The numbered buttons never slide with
// the current page: 1..3, then "..." and the last page once there are more than four pages.
#pragma once

#include <QList>

namespace vantrel::app {

struct PageBarItem {
    enum class Kind { Number, Ellipsis };
    Kind kind = Kind::Number;
    int pageIndex = -1;  // Number only: the page it selects, from 0; the label is pageIndex + 1
    bool selected = false;

    friend bool operator==(const PageBarItem&, const PageBarItem&) = default;
};

struct PageBar {
    bool previousEnabled = false;
    QList<PageBarItem> items;  // between the two arrows, left to right
    bool nextEnabled = false;
};

// totalPages below 1 counts as 1.
PageBar pageBarFor(int totalPages, int pageIndex);

}  // namespace vantrel::app
