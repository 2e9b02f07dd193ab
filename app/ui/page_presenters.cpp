/*
 * Prepares the security and log pages for QML. Properties written from QML raise a change signal,
 * and the constructors pass it on to textsChanged, which a language change raises too. The getters
 * cache nothing and work out rows, texts and page buttons from the current members on each read,
 * so a view is up to date once it has read again after the signal.
 */
#include "app/ui/page_presenters.h"

#include <QVariantMap>

#include "app/client/language_change.h"
#include "app/ui/pagination.h"
#include "app/ui/security_rows.h"

namespace vantrel::app {

SecurityPagePresenter::SecurityPagePresenter(QObject* parent) : QObject(parent) {
    connect(this, &SecurityPagePresenter::connectedChanged, this,
            &SecurityPagePresenter::textsChanged);
    onLanguageChange(this, [this] { emit textsChanged(); });
}

LogPagePresenter::LogPagePresenter(QObject* parent) : QObject(parent) {
    connect(this, &LogPagePresenter::inputChanged, this, &LogPagePresenter::textsChanged);
    onLanguageChange(this, [this] { emit textsChanged(); });
}

QVariantList SecurityPagePresenter::rows() const {
    QVariantList list;
    for (const SecurityRow& row : securityRows(connected)) {
        // The keys are what QML looks up by name, so renaming one here needs the same change in
        // the delegates.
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
    // %n is replaced by filteredCount, which also selects the plural form in languages that have
    // several.
    return tr("共 %n 条", nullptr, filteredCount);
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
        // For page index 4 of 10 the labels are 1, 2, 3, "..." and 10, with none selected.
        list.append(QVariantMap{
            {"label", ellipsis ? QStringLiteral("...") : QString::number(item.pageIndex + 1)},
            {"pageIndex", item.pageIndex},
            {"selected", item.selected},
            {"ellipsis", ellipsis}});
    }
    return list;
}

}  // namespace vantrel::app
