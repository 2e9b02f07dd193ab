// The activity log of a signed-in client: the entries the log page shows, the engine's output
// polled into them, and entries held back while nobody can see the window.
#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/client/connection_generation.h"
#include "app/client/log_model.h"
#include "app/client/log_page_state.h"
#include "app/services/vpn_service.h"

namespace vantrel::app {

class ActivityLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(vantrel::app::LogModel* model READ model CONSTANT)
    Q_PROPERTY(vantrel::app::LogPageState* page READ page CONSTANT)
  public:
    struct PollPeriods {
        std::chrono::milliseconds active;  // a tunnel is up or the window is shown
        std::chrono::milliseconds idle;    // neither: no core writes, the engine keeps its own
    };

    ActivityLog(VpnService& vpn, const ConnectionGeneration& generation, PollPeriods periods,
                QObject* parent = nullptr);

    LogModel* model() { return &model_; }
    LogPageState* page() { return &page_; }

    void add(const QString& level, const QString& message);
    Q_INVOKABLE void clear();

    // Starts polling the engine's output.
    void startPolling();
    // While a connect waits for its answer, polls wait too: a poll queued behind the connect
    // would take the engine's explanation of a refusal before the connect's caller reads it.
    void setPollPaused(bool paused) { pollPaused_ = paused; }
    // The engine's log buffer is bounded: while a core runs it is read at the full pace.
    void setTunnelUp(bool up);
    // Shown again, the held entries join the log at once.
    void setViewShown(bool shown);

  private:
    void append(QList<LogEntry> entries);
    void adjustPollPeriod();
    QCoro::Task<> pollEngine();

    VpnService& vpn_;
    const ConnectionGeneration& generation_;
    const PollPeriods periods_;
    LogModel model_;
    LogPageState page_{model_};
    QList<LogEntry> held_;  // entries of a hidden window, at most the model's limit
    bool viewShown_ = true;
    bool tunnelUp_ = false;
    bool pollPaused_ = false;
    std::unique_ptr<QTimer> pollTimer_;
};

}  // namespace vantrel::app
