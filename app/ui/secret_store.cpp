/*
 * Reads, writes and deletes one keychain entry as coroutines. Each operation builds a QtKeychain
 * job, gives it the key, waits for it in runJob() and then judges the result by the job's error
 * code. The job is owned by the operation's coroutine frame, so it outlives the wait, and no
 * member of the store is used after that wait.
 */
#include "app/ui/secret_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#include <QDebug>
#include <memory>

namespace vantrel::app {
namespace {

// Starts the job and waits for its end; the job may also finish inside start().
QCoro::Task<> runJob(QKeychain::Job& job) {
    bool finished = false;
    // Connected before start(): the signal of a job that finishes inside it would otherwise go
    // unseen, and the co_await below would wait for one that does not come again.
    QObject::connect(&job, &QKeychain::Job::finished, &job, [&finished] { finished = true; });
    // QtKeychain jobs delete themselves after finishing by default. Here the caller's unique_ptr
    // owns the job and reads its error afterwards, so self-deletion would leave a dangling
    // pointer.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.start();
    if (!finished) co_await qCoro(&job, &QKeychain::Job::finished);
}

// The store's own error text names the backend's failure, never the secret.
void logFailure(const char* what, const QKeychain::Job& job) {
    qWarning().noquote() << "secret store:" << what << "failed:" << job.errorString();
}

}  // namespace

SecretStore::SecretStore(QString service, QString key)
    : service_(std::move(service)), key_(std::move(key)) {}

SecretStore SecretStore::rememberedPassword() {
    return SecretStore(QStringLiteral("Vantrel Connect"), QStringLiteral("remembered-password"));
}

QCoro::Task<SecretStore::ReadResult> SecretStore::read() const {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
    job->setKey(key_);
    co_await runJob(*job);
    switch (job->error()) {
        case QKeychain::NoError:
            co_return ReadResult{ReadResult::Status::Found, job->textData()};
        case QKeychain::EntryNotFound:
            co_return ReadResult{ReadResult::Status::Missing, {}};
        // Kept apart from Missing, so a caller can tell an unreachable store from an empty one.
        default:
            co_return ReadResult{ReadResult::Status::Failed, {}};
    }
}

QCoro::Task<bool> SecretStore::write(QString text) const {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setKey(key_);
    job->setTextData(text);
    co_await runJob(*job);
    if (job->error() != QKeychain::NoError) logFailure("storing the entry", *job);
    co_return job->error() == QKeychain::NoError;
}

QCoro::Task<bool> SecretStore::remove() const {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
    job->setKey(key_);
    co_await runJob(*job);
    const bool gone =
        job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    if (!gone) logFailure("deleting the entry", *job);
    co_return gone;
}

}  // namespace vantrel::app
