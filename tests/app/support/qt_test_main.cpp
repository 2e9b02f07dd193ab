// Test entry point: the services need a running Qt application for their event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Preferences land under this name; tests point QSettings at a temporary folder.
    QCoreApplication::setOrganizationName("VantrelTests");
    QCoreApplication::setApplicationName("VantrelTests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
