/*
 * Derives one page of rows from the log in two steps: refresh lists the positions that match the
 * filter, newest first, then cuts out the current page and passes it to showRows. Every change of
 * log, filter or page ends in refresh, which recomputes everything from the log instead of
 * following single changes. The log is held by reference and must outlive this object.
 */
#include "log_page_state.h"

namespace vantrel::app {

const QString LogPageState::kAllLogs = QStringLiteral(QT_TRANSLATE_NOOP("LogLevel", "全部日志"));

LogPageState::LogPageState(const LogModel& log, QObject* parent)
    : QAbstractListModel(parent), log_(log) {
    // entriesChanged comes once per addition or clear, after the log's rows are final, so a trim
    // followed by an insertion costs one refresh.
    connect(&log_, &LogModel::entriesChanged, this, &LogPageState::refresh);
    refresh();
}

QStringList LogPageState::filterOptions() {
    return {kAllLogs, log_level::kInfo, log_level::kDebug, log_level::kWarning};
}

void LogPageState::setFilter(const QString& filter) {
    const bool filterMoved = filter != filter_;
    const bool pageMoved = pageIndex_ != 0;
    // Both fields are set before either signal goes out, so a listener never sees the new filter
    // with the old page. refresh runs even when neither value moved.
    filter_ = filter;
    pageIndex_ = 0;
    if (filterMoved) emit filterChanged();
    if (pageMoved) emit pageIndexChanged();
    refresh();
}

void LogPageState::setPageIndex(int index) {
    // totalPages_ is never below 1, so the upper bound is at least 0, as std::clamp needs.
    const int clamped = std::clamp(index, 0, totalPages_ - 1);
    if (clamped == pageIndex_) return;
    pageIndex_ = clamped;
    emit pageIndexChanged();
    refresh();
}

void LogPageState::reset() {
    setFilter(kAllLogs);
}

QList<LogEntry> LogPageState::filteredEntries() const {
    QList<LogEntry> entries;
    entries.reserve(filtered_.size());
    // The positions count from the front of the log, so a trim shifts them; they hold only until
    // the log next changes and refresh rebuilds them.
    for (qsizetype position : filtered_)
        entries.append(log_.entries().at(position));
    return entries;
}

void LogPageState::refresh() {
    const QList<LogEntry>& all = log_.entries();
    const qsizetype before = filtered_.size();
    filtered_.clear();
    for (qsizetype position = all.size() - 1; position >= 0; --position) {
        if (filter_ == kAllLogs || all.at(position).level == filter_) filtered_.append(position);
    }
    const qsizetype n = filtered_.size();
    // Rounds up: 21 matches give (21 + 9) / 10 = 3 pages. No matches still give one page, which is
    // then empty.
    const int pages = std::max<int>(1, static_cast<int>((n + kPageSize - 1) / kPageSize));
    if (pages != totalPages_) {
        totalPages_ = pages;
        emit totalPagesChanged();
    }
    // The page count can shrink under the reader, for example when the log is cleared while page
    // index 2 is shown; the last page that exists takes over.
    if (pageIndex_ >= totalPages_) {
        pageIndex_ = totalPages_ - 1;
        emit pageIndexChanged();
    }
    // This signal and the two above go out before showRows, so their listeners still find the
    // previous page's rows in the model.
    if (n != before) emit filteredCountChanged();

    QList<LogEntry> rows;
    // With 25 matches and page index 2 this takes 20 up to 25, so the last page has five rows.
    const qsizetype first = std::min<qsizetype>(qsizetype{pageIndex_} * kPageSize, n);
    const qsizetype last = std::min<qsizetype>(first + kPageSize, n);
    for (qsizetype i = first; i < last; ++i)
        rows.append(all.at(filtered_.at(i)));
    showRows(std::move(rows));
}

// Adjusts the row count at the end, then marks every shown row as changed: a page holds at most
// ten rows, so finding the exact differences would cost more than it saves.
void LogPageState::showRows(QList<LogEntry> rows) {
    // From 10 rows to 4, rows 4 to 9 are removed; from 4 to 10, rows 4 to 9 are inserted with
    // their final content. The rows both pages have are overwritten afterwards.
    const int oldCount = static_cast<int>(rows_.size());
    const int newCount = static_cast<int>(rows.size());
    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        rows_.resize(newCount);
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        rows_.append(rows.mid(oldCount));
        endInsertRows();
    }
    const int common = std::min(oldCount, newCount);
    for (int row = 0; row < common; ++row)
        rows_[row] = rows.at(row);
    // No roles are named, which tells views that all of them may have changed.
    if (common > 0) emit dataChanged(index(0), index(common - 1));
}

int LogPageState::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LogPageState::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return LogModel::entryData(rows_.at(index.row()), role);
}

QHash<int, QByteArray> LogPageState::roleNames() const {
    return LogModel::entryRoleNames();
}

}  // namespace vantrel::app
