// One program per user: later starts (real child processes) against a first one in this
// process or in another, and a first one that was killed.
#include <gtest/gtest.h>

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "host/app_messenger.h"
#include "host/engine_host.h"
#include "host/host_window.h"
#include "host/single_instance.h"

#ifdef __linux__
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

namespace vantrel::host {
namespace {

class SingleInstanceTest : public ::testing::Test {
  protected:
    QString lockPath() const { return dir_.filePath("instance.lock"); }
    QString serverName() const { return dir_.filePath("instance.socket"); }

    // Starts a later start; the event loop of this process runs while it waits.
    void startProbe(QProcess& probe, bool hold = false) {
        QStringList arguments{lockPath(), serverName()};
        if (hold) arguments << "hold";
        probe.start(VANTREL_INSTANCE_PROBE, arguments);
        ASSERT_TRUE(probe.waitForStarted());
    }
    int exitCodeOf(QProcess& probe) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 20000));
        return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    }
    void waitForFirstLine(QProcess& probe) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return probe.canReadLine(); }, 20000));
        ASSERT_EQ(probe.readLine(), "first\n");
    }

    QTemporaryDir dir_;
};

TEST_F(SingleInstanceTest, ALaterStartBringsTheHiddenWindowBackAndEnds) {
    EngineHost engine;
    HostWindow window(engine, QIcon());
    SingleInstance first(lockPath(), serverName());
    ASSERT_EQ(first.claim(), SingleInstance::Role::First);
    QObject::connect(&first, &SingleInstance::showRequested, &window, &HostWindow::bringToFront);
    window.show();
    window.hide();  // as minimising into the tray does

    for (int start = 1; start <= 2; ++start) {
        QProcess later;
        startProbe(later);
        EXPECT_EQ(exitCodeOf(later), 0) << "start " << start;
        EXPECT_TRUE(window.isVisible()) << "start " << start;
        window.hide();
    }
}

TEST_F(SingleInstanceTest, AKilledFirstStartNeverBlocksTheNext) {
    QProcess first;
    startProbe(first, true);
    waitForFirstLine(first);
    {
        QProcess later;
        startProbe(later);
        EXPECT_EQ(exitCodeOf(later), 0) << "the live first start answers";
    }
    first.kill();  // SIGKILL: the lock file and the socket file stay behind
    ASSERT_TRUE(first.waitForFinished());
    ASSERT_TRUE(QFile::exists(lockPath()));

    SingleInstance next(lockPath(), serverName());
    EXPECT_EQ(next.claim(std::chrono::seconds(5)), SingleInstance::Role::First);
    QProcess later;
    startProbe(later);
    EXPECT_EQ(exitCodeOf(later), 0) << "the new first start answers on the same name";
}

TEST_F(SingleInstanceTest, AStartWhileTheProgramEndsWaitsAndThenBecomesFirst) {
    auto ending = std::make_unique<SingleInstance>(lockPath(), serverName());
    ASSERT_EQ(ending->claim(), SingleInstance::Role::First);
    int shown = 0;
    QObject::connect(ending.get(), &SingleInstance::showRequested, [&] { ++shown; });
    ending->stopAnswering();

    QProcess later;
    startProbe(later);
    // The program ends while the later start waits for it.
    QTest::qWait(700);
    EXPECT_EQ(later.state(), QProcess::Running);
    ending.reset();
    EXPECT_EQ(exitCodeOf(later), 3) << "it became the first start itself";
    EXPECT_EQ(shown, 0);
}

TEST_F(SingleInstanceTest, StartsAtOnceSettleOnOneFirst) {
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 4; ++i) {
        starts.push_back(std::make_unique<QProcess>());
        startProbe(*starts.back(), true);
    }
    // Exactly one holds the claim and says so; the others were handed over to it and ended.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(starts.begin(), starts.end(), [](const auto& p) {
                       return p->state() == QProcess::NotRunning;
                   }) == 3;
        },
        20000));
    for (auto& start : starts) {
        if (start->state() == QProcess::NotRunning) {
            EXPECT_EQ(start->exitCode(), 0);
            EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
        } else {
            waitForFirstLine(*start);
            start->kill();
            start->waitForFinished();
        }
    }
}

#ifdef __linux__

constexpr uid_t kOtherUser = 65534;  // nobody

// Another local user who got to the shared places first: the folder Qt falls back to when the
// runtime folder is unset, and a socket in the shared temporary folder that answers "shown" to
// anyone and reports every request it gets.
class Squatter {
  public:
    Squatter(const QString& runtimeFolder, const QString& socketPath) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return;
        const QByteArray folder = runtimeFolder.toLocal8Bit();
        const QByteArray socket = socketPath.toLocal8Bit();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipeEnds[0]);
            serve(folder.constData(), socket.constData(), pipeEnds[1]);
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        reports_ = pipeEnds[0];
        char ready = 0;
        ready_ = ::read(reports_, &ready, 1) == 1 && ready == 'r';
    }
    ~Squatter() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (reports_ >= 0) ::close(reports_);
    }
    bool ready() const { return ready_; }
    // Whether anyone sent the squatter's socket a request so far.
    bool contacted() {
        pollfd report{reports_, POLLIN, 0};
        char what = 0;
        while (!contacted_ && ::poll(&report, 1, 0) > 0 && ::read(reports_, &what, 1) == 1)
            contacted_ = what == 'c';
        return contacted_;
    }

  private:
    // In the forked child: only system calls from here on.
    static void serve(const char* folder, const char* socketPath, int reports) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            return;
        ::mkdir(folder, 0700);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath, sizeof address.sun_path - 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(socketPath, 0777) != 0 || ::listen(listener, 8) != 0)
            return;
        if (::write(reports, "r", 1) != 1) return;
        for (;;) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            char request[16];
            if (::read(client, request, sizeof request) > 0 && ::write(reports, "c", 1) != 1)
                return;
            ::send(client, "shown\n", 6, MSG_NOSIGNAL);
            ::close(client);
        }
    }

    pid_t pid_ = -1;
    int reports_ = -1;
    bool ready_ = false;
    bool contacted_ = false;
};

ino_t inodeOf(const QString& path) {
    struct stat status {};
    return ::lstat(path.toLocal8Bit().constData(), &status) == 0 ? status.st_ino : 0;
}

// Whether a probe can run in mount and user namespaces of its own (see startAsUser).
bool namespacesAvailable() {
    QProcess check;
    check.start("unshare", {"--mount", "--map-root-user", "true"});
    return check.waitForFinished(10000) && check.exitStatus() == QProcess::NormalExit &&
           check.exitCode() == 0;
}

// Starts the instance probe as a start of this user with `environment`, in a mount namespace
// where the account's home folder is `home`: the test never touches the real one.
void startAsUser(QProcess& probe, const QString& home, const QProcessEnvironment& environment,
                 const QStringList& arguments) {
    probe.setProcessEnvironment(environment);
    probe.start("unshare",
                QStringList{"--mount", "--map-root-user", "--", "sh", "-c",
                            "mount --bind \"$0\" \"$(getent passwd \"$(id -u)\" | cut -d: -f6)\" "
                            "&& exec \"$@\"",
                            home, VANTREL_INSTANCE_PROBE, "--user"} +
                    arguments);
    ASSERT_TRUE(probe.waitForStarted());
}

// su, sudo -u, cron and services start the user's program with other runtime and data
// folders, or none: each start still finds the one program and hands over to it.
TEST(SingleInstanceUserTest, OneProgramPerUserWhateverTheEnvironmentSays) {
    if (!namespacesAvailable()) GTEST_SKIP() << "needs unprivileged user namespaces";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* folder : {"home", "run1", "run2", "data1", "data2", "other-home"}) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(folder)));
        ::chmod(dir.filePath(folder).toLocal8Bit().constData(), 0700);
    }
    const auto environmentWith = [&](std::initializer_list<std::pair<const char*, QString>> set) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "VANTREL_DATA_FOLDER"})
            environment.remove(name);
        for (const auto& [name, value] : set)
            environment.insert(name, value);
        return environment;
    };
    QProcess first;
    startAsUser(first, dir.filePath("home"),
                environmentWith({{"XDG_RUNTIME_DIR", dir.filePath("run1")},
                                 {"XDG_DATA_HOME", dir.filePath("data1")},
                                 {"HOME", dir.filePath("home")}}),
                {"hold"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.canReadLine(); }, 20000))
        << first.readAllStandardError().toStdString();
    ASSERT_EQ(first.readLine(), "first\n");

    const std::pair<const char*, QProcessEnvironment> laterStarts[] = {
        {"another runtime folder", environmentWith({{"XDG_RUNTIME_DIR", dir.filePath("run2")},
                                                    {"XDG_DATA_HOME", dir.filePath("data1")},
                                                    {"HOME", dir.filePath("home")}})},
        {"no runtime folder", environmentWith({{"XDG_DATA_HOME", dir.filePath("data1")},
                                               {"HOME", dir.filePath("home")}})},
        {"other data folder and HOME", environmentWith({{"XDG_DATA_HOME", dir.filePath("data2")},
                                                        {"HOME", dir.filePath("other-home")}})},
    };
    for (const auto& [name, environment] : laterStarts) {
        QProcess later;
        startAsUser(later, dir.filePath("home"), environment, {});
        ASSERT_TRUE(later.waitForFinished(20000)) << name;
        EXPECT_EQ(later.exitCode(), 0) << name << ": handed to the first start, not a second "
                                       << "program\n"
                                       << later.readAllStandardError().toStdString();
    }
    first.kill();
    first.waitForFinished();
}

TEST(SingleInstanceUserTest, AnotherUserWhoSquatsTheSharedPlacesNeitherTakesNorSplitsTheChannel) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    if (!namespacesAvailable()) GTEST_SKIP() << "needs unprivileged user namespaces";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The other user reaches the shared temporary folder, as on any machine.
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    const QString tmp = dir.filePath("tmp");
    for (const QString& folder :
         {tmp, dir.filePath("home"), dir.filePath("work1"), dir.filePath("work2")}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    ::chmod(tmp.toLocal8Bit().constData(), 01777);
    const QString userName = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const QString squattedSocket = QDir(tmp).filePath("vantrel-connect.socket");
    Squatter squatter(QDir(tmp).filePath("runtime-" + userName), squattedSocket);
    ASSERT_TRUE(squatter.ready());
    const ino_t squatted = inodeOf(squattedSocket);

    // No runtime folder: the user's starts run from two working folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "VANTREL_DATA_FOLDER"})
        environment.remove(name);
    environment.insert("TMPDIR", tmp);
    environment.insert("HOME", dir.filePath("home"));
    const auto start = [&](QProcess& probe, const QString& workFolder, QStringList arguments) {
        probe.setWorkingDirectory(workFolder);
        startAsUser(probe, dir.filePath("home"), environment, arguments);
    };
    QProcess first;
    start(first, dir.filePath("work1"), {"hold"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.canReadLine(); }, 20000))
        << first.readAllStandardError().toStdString();
    ASSERT_EQ(first.readLine(), "first\n");

    QProcess later;
    start(later, dir.filePath("work2"), {});
    ASSERT_TRUE(later.waitForFinished(20000));
    EXPECT_EQ(later.exitCode(), 0) << "handed to the first start, not a second program\n"
                                   << later.readAllStandardError().toStdString();
    EXPECT_FALSE(squatter.contacted());
    EXPECT_EQ(inodeOf(squattedSocket), squatted) << "the other user's socket is left alone";
    first.kill();
    first.waitForFinished();
}

TEST(SingleInstanceUserTest, ASocketOfAnotherUserIsNeverAskedToShow) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(shared.toLocal8Bit().constData(), 01777);
    const QString socket = QDir(shared).filePath("instance.socket");
    Squatter squatter(QDir(shared).filePath("runtime"), socket);
    ASSERT_TRUE(squatter.ready());
    // The user's program holds the lock, so a start asks whoever listens on the socket.
    QLockFile held(dir.filePath("instance.lock"));
    ASSERT_TRUE(held.tryLock(0));

    SingleInstance later(dir.filePath("instance.lock"), socket);
    EXPECT_EQ(later.claim(std::chrono::milliseconds(1500)), SingleInstance::Role::Unknown);
    EXPECT_FALSE(squatter.contacted());
}

#endif

}  // namespace
}  // namespace vantrel::host
