// GoogleTest main for widget suites: a QApplication on the offscreen platform
// unless the environment names another one.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own language, whatever the caller's locale; a test that
    // wants English asks for it (D95).
    qputenv("LC_ALL", "C.UTF-8");
    QApplication app(argc, argv);
    QApplication::setApplicationName("KalvoRec");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
