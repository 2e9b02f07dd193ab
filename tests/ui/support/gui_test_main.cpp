// Test entry point for QML tests: an application on the platform the environment names
// (offscreen under ctest), with widgets as the program has them (the save dialog is one).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Never a real display, also when ctest lists the cases.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
