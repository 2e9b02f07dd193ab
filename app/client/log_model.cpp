/*
 * Keeps the newest entries in a bounded list and reports each change to views as row removals and
 * insertions. An addition first works out how many entries are too many, drops old rows, then
 * inserts the new ones, and sends entriesChanged last, so listeners to it read the finished list.
 * The static role functions need no model instance, which lets another model show the same entries
 * in the same way.
 */
#include "log_model.h"

#include "app/client/readable_text.h"

namespace vantrel::app {

LogModel::LogModel(QObject* parent) : QAbstractListModel(parent) {}

void LogModel::append(QList<LogEntry> entries) {
    if (entries.isEmpty()) return;
    // With 295 entries kept and 10 added, excess is 5 and five old rows go. With 300 kept and 320
    // added, excess is 320: the first 20 new entries are discarded, all 300 old rows go, and 300
    // are inserted.
    const qsizetype excess = entries_.size() + entries.size() - kMaxEntries;
    // Entries that would be trimmed at once never become rows.
    if (excess > entries_.size()) entries.remove(0, excess - entries_.size());
    const qsizetype oldToDrop = std::clamp<qsizetype>(excess, 0, entries_.size());
    if (oldToDrop > 0) {
        // Qt takes the last row as inclusive, and the list may change only between the begin and
        // end calls, or views lose track of their rows.
        beginRemoveRows({}, 0, static_cast<int>(oldToDrop - 1));
        entries_.remove(0, oldToDrop);
        endRemoveRows();
    }
    const int first = static_cast<int>(entries_.size());
    beginInsertRows({}, first, first + static_cast<int>(entries.size()) - 1);
    entries_.append(std::move(entries));
    endInsertRows();
    // The size minus `first` is the number of rows inserted; `entries` has been moved from and can
    // no longer tell. A full log that drops 10 and gains 10 keeps its count, so no signal is sent.
    if (oldToDrop != static_cast<qsizetype>(entries_.size()) - first) emit countChanged();
    emit entriesChanged();
}

void LogModel::clear() {
    if (!entries_.isEmpty()) {
        beginRemoveRows({}, 0, count() - 1);
        entries_.clear();
        endRemoveRows();
        emit countChanged();
    }
    // Sent even when the log was already empty, unlike countChanged.
    emit entriesChanged();
}

int LogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    // Rejects an invalid index, one from another model and a row out of range, so at() below stays
    // within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return entryData(entries_.at(index.row()), role);
}

QHash<int, QByteArray> LogModel::roleNames() const {
    return entryRoleNames();
}

QVariant LogModel::entryData(const LogEntry& entry, int role) {
    switch (role) {
        case TimeRole:
            return entry.time;
        case TimeTextRole:
            return formatLogTime(entry.time);
        case LevelRole:
            return entry.level;
        // As the exported file writes it: a core's escape sequences and direction marks show
        // as text instead of boxes or a line turned around.
        case Qt::DisplayRole:
        case MessageRole:
            return readableText(entry.message);
        default:
            return {};
    }
}

QHash<int, QByteArray> LogModel::entryRoleNames() {
    return {{TimeRole, "time"},
            {TimeTextRole, "timeText"},
            {LevelRole, "level"},
            {MessageRole, "message"}};
}

}  // namespace vantrel::app
