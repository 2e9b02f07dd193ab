#include "app/ui/secret_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#include <memory>

namespace vantrel::app {
namespace {

// Starts the job and waits for its end; the job may also finish inside start().
QCoro::Task<> runJob(QKeychain::Job& job) {
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &job, [&finished] { finished = true; });
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.start();
    if (!finished) co_await qCoro(&job, &QKeychain::Job::finished);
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
        default:
            co_return ReadResult{ReadResult::Status::Failed, {}};
    }
}

QCoro::Task<bool> SecretStore::write(QString text) const {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setKey(key_);
    job->setTextData(text);
    co_await runJob(*job);
    co_return job->error() == QKeychain::NoError;
}

QCoro::Task<bool> SecretStore::remove() const {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
    job->setKey(key_);
    co_await runJob(*job);
    // Without any secret store on the machine nothing can be remembered, so nothing is left to
    // forget: signing in without "记住密码" must not fail for want of a keyring.
    co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound ||
        job->error() == QKeychain::NoBackendAvailable;
}

}  // namespace vantrel::app
