// A later (or first) start of the program, reduced to the one-instance claim, for the tests.
// Usage: instance_probe LOCK_PATH SERVER_NAME [hold], or instance_probe --user [hold] for the
// current user's own lock and socket.
// Exits 0 when the running program took the request to show its window, 1 when nothing could
// be settled, 3 when it became the first itself; with "hold" it then prints "first" and keeps
// the claim (answering later starts) until it is killed.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "host/single_instance.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    using vantrel::host::SingleInstance;
    const bool user = argc >= 2 && std::strcmp(argv[1], "--user") == 0;
    if (!user && argc < 3) return 2;
    SingleInstance instance(
        user ? SingleInstance::userLockPath() : QString::fromLocal8Bit(argv[1]),
        user ? SingleInstance::userServerName() : QString::fromLocal8Bit(argv[2]));
    const int holdAt = user ? 2 : 3;
    switch (instance.claim(std::chrono::seconds(5))) {
        case SingleInstance::Role::Handed:
            return 0;
        case SingleInstance::Role::Unknown:
            return 1;
        case SingleInstance::Role::First:
            break;
    }
    if (argc <= holdAt) return 3;
    std::printf("first\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
