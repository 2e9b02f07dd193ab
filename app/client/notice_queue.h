// Transient notices for the main window's message bar: each message is shown for a fixed time,
// one after another, never replacing the one on screen.
#pragma once

#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <chrono>

namespace vantrel::app {

class NoticeQueue : public QObject {
    Q_OBJECT
  public:
    explicit NoticeQueue(std::chrono::milliseconds duration, QObject* parent = nullptr);

    void show(const QString& message);
    // The message on screen, or an empty text.
    const QString& current() const { return current_; }

  signals:
    void currentChanged();

  private:
    void showNext();

    QQueue<QString> waiting_;
    QString current_;
    QTimer timer_;
};

}  // namespace vantrel::app
