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

// The same question with every URL at once, for a quick verdict: yes at the first 204, no once
// every one has failed, so a dead path costs one step's bound instead of one per URL.
QCoro::Task<bool> probeTunnelHealthAtOnce(QList<QUrl> urls, std::chrono::milliseconds stepTimeout);

// Time to the first response from `url` in whole milliseconds, -1 on any failure. Redirects are
// followed and timed up to the final response. The connection and each wait without progress
// are bounded by `connectTimeout`.
QCoro::Task<int> measureLatencyMs(QUrl url, std::chrono::milliseconds connectTimeout);

}  // namespace vantrel::app
