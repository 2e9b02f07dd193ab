#include "app/ui/page_presenters.h"

#include <QVariantMap>

#include "app/ui/pagination.h"
#include "app/ui/security_rows.h"

namespace vantrel::app {

QVariantList SecurityPagePresenter::rows() const {
    QVariantList list;
    for (const SecurityRow& row : securityRows(connected)) {
        list.append(QVariantMap{{"glyph", row.glyph},
                                {"color", row.colorName},
                                {"title", row.title},
                                {"description", row.description},
                                {"status", row.status},
                                {"active", row.active}});
    }
    return list;
}

QString LogPagePresenter::countText() const {
    return QStringLiteral("共 ") + QString::number(filteredCount) + QStringLiteral(" 条");
}

bool LogPagePresenter::previousEnabled() const {
    return pageBarFor(totalPages, pageIndex).previousEnabled;
}

bool LogPagePresenter::nextEnabled() const {
    return pageBarFor(totalPages, pageIndex).nextEnabled;
}

QVariantList LogPagePresenter::pageItems() const {
    QVariantList list;
    for (const PageBarItem& item : pageBarFor(totalPages, pageIndex).items) {
        const bool ellipsis = item.kind == PageBarItem::Kind::Ellipsis;
        list.append(QVariantMap{
            {"label", ellipsis ? QStringLiteral("...") : QString::number(item.pageIndex + 1)},
            {"pageIndex", item.pageIndex},
            {"selected", item.selected},
            {"ellipsis", ellipsis}});
    }
    return list;
}

}  // namespace vantrel::app
