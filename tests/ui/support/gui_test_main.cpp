// Test entry point for QML tests: a GUI application on the platform the environment names
// (offscreen under ctest).
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
    // Never a real display, also when ctest lists the cases.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
