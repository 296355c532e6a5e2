// GoogleTest main for suites that need a Qt event loop on the main thread.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The program's own language, whatever the caller's locale; a test that
    // wants English asks for it (D95).
    qputenv("LC_ALL", "C.UTF-8");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("KalvoRec");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
