// The two probes run while the tunnel is up. Both bypass every proxy, so the request takes the
// machine's normal route, which runs through the tunnel.
#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QUrl>
#include <chrono>

namespace vantrel::app {

// Yes when one of the URLs, tried in order, answers 204. Each attempt bounds its connection,
// its response headers and its body by `stepTimeout` each.
QCoro::Task<bool> probeTunnelHealth(QList<QUrl> urls, std::chrono::milliseconds stepTimeout);

// Time to the first response from `url` in whole milliseconds, -1 on any failure. Redirects are
// followed and timed up to the final response. The connection and each wait without progress
// are bounded by `connectTimeout`.
QCoro::Task<int> measureLatencyMs(QUrl url, std::chrono::milliseconds connectTimeout);

}  // namespace vantrel::app
