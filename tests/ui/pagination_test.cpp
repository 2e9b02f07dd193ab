// The log page's pagination bar: numbered buttons, "...", last page, arrows.
#include <gtest/gtest.h>

#include <string>

#include "app/ui/pagination.h"

namespace vantrel::app {
namespace {

// "<" or "(<)" for a disabled arrow, numbers with "*" when selected, "..." for the ellipsis.
std::string describe(const PageBar& bar) {
    std::string text = bar.previousEnabled ? "<" : "(<)";
    for (const PageBarItem& item : bar.items) {
        text += " ";
        if (item.kind == PageBarItem::Kind::Ellipsis) {
            text += "...";
            continue;
        }
        // The index is zero-based and the label one-based: pageIndex 11 is printed as "12".
        text += std::to_string(item.pageIndex + 1);
        if (item.selected) text += "*";
    }
    return text + (bar.nextEnabled ? " >" : " (>)");
}

// Up to four pages are all listed. From five on, the bar is pages 1 to 3, the ellipsis and the
// last page, wherever the user is. With 12 pages and index 4 the current page 5 has no button, so
// no item carries "*", yet both arrows stay enabled.
TEST(PageBar, ShowsFixedButtonsWhateverThePage) {
    const struct {
        // Zero pages expects the same bar as one page: button 1 selected, both arrows disabled.
        int total;
        int page;
        const char* bar;
    } cases[] = {
        {1, 0, "(<) 1* (>)"},
        {0, 0, "(<) 1* (>)"},
        {2, 0, "(<) 1* 2 >"},
        {2, 1, "< 1 2* (>)"},
        {3, 2, "< 1 2 3* (>)"},
        {4, 1, "< 1 2* 3 4 >"},
        {4, 3, "< 1 2 3 4* (>)"},
        {5, 0, "(<) 1* 2 3 ... 5 >"},
        {5, 3, "< 1 2 3 ... 5 >"},
        {12, 4, "< 1 2 3 ... 12 >"},
        {12, 11, "< 1 2 3 ... 12* (>)"},
        {30, 2, "< 1 2 3* ... 30 >"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(pageBarFor(c.total, c.page)), c.bar) << c.total << "/" << c.page;
}

}  // namespace
}  // namespace vantrel::app
