// GoogleTest main for tests that drive real widgets: one QApplication on the offscreen
// platform unless a display is asked for.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    // Qt's calls rather than setenv(), which Windows lacks.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
