// A small HTTP/1.1 server on a free loopback port for the service tests. It records every
// request exactly as it arrived (header order included) and answers each path with a scripted
// response, or never answers when told to stall.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace vantrel::app::testing {

struct RecordedRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const;
    QByteArray query() const;
    QList<QByteArray> headerNames() const;
    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
};

struct ScriptedResponse {
    // How the body ends: whole, or cut in half and then never continued or the connection closed.
    enum class BodyEnd { Whole, StallsHalfway, ClosesHalfway };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool stall = false;      // accept the request and never answer
    bool held = false;       // answer only when the test releases the path
    bool keepAlive = false;  // leave the connection open for further requests
    BodyEnd bodyEnd = BodyEnd::Whole;
    int delayMs = 0;  // answer only after this long

    static ScriptedResponse json(int status, const QByteArray& body);
    static ScriptedResponse stalled();
    static ScriptedResponse heldBack();
    static ScriptedResponse redirect(int status, const QUrl& location);
};

class ScriptedHttpServer : public QObject {
  public:
    ScriptedHttpServer();

    // Base address such as "http://127.0.0.1:41234".
    QUrl baseUrl() const;
    QUrl url(const QString& path) const;

    // Answers requests for `path` (query ignored); other paths get 404.
    void respond(const QByteArray& path, ScriptedResponse response);
    // Answers every request held for `path` so far with `response`.
    void release(const QByteArray& path, const ScriptedResponse& response);
    qsizetype heldCount(const QByteArray& path) const { return held_.count(path); }

    const QList<RecordedRequest>& requests() const { return requests_; }
    qsizetype requestCount(const QByteArray& path) const;
    int connectionCount() const { return connections_; }

  private:
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const RecordedRequest& request);
    void write(QTcpSocket* socket, const ScriptedResponse& response);

    QTcpServer server_;
    QMap<QByteArray, ScriptedResponse> responses_;
    QMultiMap<QByteArray, QPointer<QTcpSocket>> held_;
    QList<RecordedRequest> requests_;
    int connections_ = 0;
};

}  // namespace vantrel::app::testing
