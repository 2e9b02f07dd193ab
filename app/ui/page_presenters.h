// Presenters of the security and log pages: QML sets the controller's values, reads what to
// draw.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

#include "app/client/log_page_state.h"
#include "app/ui/security_rows.h"

namespace vantrel::app {

class SecurityPagePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool connected MEMBER connected NOTIFY connectedChanged)
    // Maps with glyph, color, title, description, status, active.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY textsChanged)
    Q_PROPERTY(QString statementFirstLine READ statementFirstLine NOTIFY textsChanged)
    Q_PROPERTY(QString statementSecondLine READ statementSecondLine NOTIFY textsChanged)
    Q_PROPERTY(bool statementActive READ statementActive NOTIFY connectedChanged)

  public:
    explicit SecurityPagePresenter(QObject* parent = nullptr);
    QVariantList rows() const;
    QString statementFirstLine() const { return securityStatement(connected).firstLine; }
    QString statementSecondLine() const { return securityStatement(connected).secondLine; }
    bool statementActive() const { return securityStatement(connected).active; }

  signals:
    void connectedChanged();
    // The state or the program's language changed.
    void textsChanged();

  private:
    bool connected = false;
};

class LogPagePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int totalEntries MEMBER totalEntries NOTIFY inputChanged)
    Q_PROPERTY(int filteredCount MEMBER filteredCount NOTIFY inputChanged)
    Q_PROPERTY(int totalPages MEMBER totalPages NOTIFY inputChanged)
    Q_PROPERTY(int pageIndex MEMBER pageIndex NOTIFY inputChanged)

    Q_PROPERTY(bool clearEnabled READ clearEnabled NOTIFY inputChanged)
    Q_PROPERTY(bool emptyVisible READ emptyVisible NOTIFY inputChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY textsChanged)
    Q_PROPERTY(bool previousEnabled READ previousEnabled NOTIFY inputChanged)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY inputChanged)
    // Maps with label, pageIndex (-1 for "..."), selected, ellipsis.
    Q_PROPERTY(QVariantList pageItems READ pageItems NOTIFY inputChanged)
    // Rows the table keeps room for: a full page once there is more than one, so that the
    // pagination bar stays where it is while paging to a short last page.
    Q_PROPERTY(int reservedRows READ reservedRows NOTIFY inputChanged)

  public:
    explicit LogPagePresenter(QObject* parent = nullptr);

    bool clearEnabled() const { return totalEntries > 0; }
    // The current page has no rows: a filter that matches nothing, or an empty log.
    bool emptyVisible() const { return pageIndex * 10 >= filteredCount; }
    QString countText() const;
    bool previousEnabled() const;
    bool nextEnabled() const;
    QVariantList pageItems() const;
    int reservedRows() const { return totalPages > 1 ? LogPageState::kPageSize : 0; }

  signals:
    void inputChanged();
    // The figures or the program's language changed.
    void textsChanged();

  private:
    int totalEntries = 0;
    int filteredCount = 0;
    int totalPages = 1;
    int pageIndex = 0;
};

}  // namespace vantrel::app
