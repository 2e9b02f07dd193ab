// The activity log as a list model: entries oldest first, at most 300. Additions insert rows
// and trimming removes them, so views update row by row instead of rebuilding. Entries keep the
// text as it came; the message role gives it as a person reads it (readableText).
#pragma once

#include <QAbstractListModel>
#include <QList>

#include "app/client/log_entry.h"

namespace vantrel::app {

class LogModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
  public:
    static constexpr qsizetype kMaxEntries = 300;

    enum Role { TimeRole = Qt::UserRole + 1, TimeTextRole, LevelRole, MessageRole };

    explicit LogModel(QObject* parent = nullptr);

    // Appends in order, then drops the oldest entries beyond the limit.
    void append(QList<LogEntry> entries);
    void clear();

    const QList<LogEntry>& entries() const { return entries_; }
    int count() const { return static_cast<int>(entries_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Shared by every model that shows entries.
    static QVariant entryData(const LogEntry& entry, int role);
    static QHash<int, QByteArray> entryRoleNames();

  signals:
    void countChanged();
    // Once per addition or clear, after the rows have changed.
    void entriesChanged();

  private:
    QList<LogEntry> entries_;
};

}  // namespace vantrel::app
