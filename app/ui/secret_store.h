// The remembered password in the operating system's protected storage (Credential Manager on
// Windows, the Secret Service on Linux) through QtKeychain. Nothing here falls back to a
// clear-text file.
#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

namespace vantrel::app {

class SecretStore {
  public:
    struct ReadResult {
        enum class Status { Found, Missing, Failed };
        Status status = Status::Failed;
        QString text;
    };

    // service names the entry's owner in the store; key names the entry.
    SecretStore(QString service, QString key);

    // The store of the client's remembered password.
    static SecretStore rememberedPassword();

    QCoro::Task<ReadResult> read() const;
    // Writes and removals log their failures.
    QCoro::Task<bool> write(QString text) const;
    // True also when there was no entry to delete; false when the store cannot be reached.
    QCoro::Task<bool> remove() const;

  private:
    QString service_;
    QString key_;
};

}  // namespace vantrel::app
