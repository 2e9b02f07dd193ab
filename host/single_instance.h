// One program per user. The first start holds a lock file and listens on a local socket; a later
// start asks it to bring its window to the front and ends before it creates anything else. A
// lock left behind by a killed program is taken over (the lock names its process, which is
// gone). Both live in a folder no other user can reach, and on Linux each side of the socket
// checks that the other runs as the same user, so another local user can neither take the
// channel nor be asked to show itself.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>

namespace vantrel::host {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Role {
        First,    // this process is the program; it holds the lock until it ends
        Handed,   // another process is the program and has been asked to show itself
        Unknown,  // neither could be settled in time
    };

    // `lockPath` and `serverName` must be the same for every start of one user.
    SingleInstance(QString lockPath, QString serverName);
    // The current user's lock file and socket; empty when no private folder can be had for them
    // (the program then starts without the one-instance claim).
    static QString userLockPath();
    static QString userServerName();
    // The random server name kept in the file `namePath`, made and kept there on first use;
    // every later call gets the same. Empty when it can be neither read nor kept.
    static QString keptServerName(const QString& namePath);

    // Settles this process's role, waiting up to `patience` for a program that holds the lock
    // but does not answer yet (it may still be starting, or be ending).
    Role claim(std::chrono::milliseconds patience = std::chrono::seconds(30));
    // The program is ending: later starts are no longer answered and wait for the lock instead,
    // which they get as this process ends.
    void stopAnswering();

  signals:
    // A later start asked for the window.
    void showRequested();

  private:
    bool becomeFirst();
    bool askFirstToShow();
    void answer();

    QLockFile lock_;
    QString serverName_;
    QLocalServer server_;
};

}  // namespace vantrel::host
