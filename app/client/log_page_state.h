// The log page's view state: level filter and page index over the activity log, exposed as a
// model of the rows on the current page (newest first, ten to a page).
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

#include "app/client/log_model.h"

namespace vantrel::app {

class LogPageState : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(int pageIndex READ pageIndex WRITE setPageIndex NOTIFY pageIndexChanged)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY totalPagesChanged)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY filteredCountChanged)
    Q_PROPERTY(QStringList filterOptions READ filterOptions CONSTANT)
  public:
    static constexpr int kPageSize = 10;
    static const QString kAllLogs;

    explicit LogPageState(const LogModel& log, QObject* parent = nullptr);

    QString filter() const { return filter_; }
    // Choosing a filter starts again on the first page.
    void setFilter(const QString& filter);
    int pageIndex() const { return pageIndex_; }
    // Kept within the pages that exist.
    void setPageIndex(int index);
    int totalPages() const { return totalPages_; }
    int filteredCount() const { return static_cast<int>(filtered_.size()); }
    static QStringList filterOptions();

    // Back to all levels on the first page, as when the page is shown anew.
    void reset();

    // The entries the filter lets through, newest first.
    QList<LogEntry> filteredEntries() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void filterChanged();
    void pageIndexChanged();
    void totalPagesChanged();
    void filteredCountChanged();

  private:
    void refresh();
    void showRows(QList<LogEntry> rows);

    const LogModel& log_;
    QString filter_ = kAllLogs;
    int pageIndex_ = 0;
    int totalPages_ = 1;
    QList<qsizetype> filtered_;  // positions in the log, newest first
    QList<LogEntry> rows_;
};

}  // namespace vantrel::app
