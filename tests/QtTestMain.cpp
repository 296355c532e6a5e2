// GoogleTest main for suites that need a Qt event loop on the main thread.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // The program's own language, whatever the caller's locale; a test that
    // wants English asks for it (D95). D104: KALVO_TEST_LOCALE runs a suite, and the
    // programs it starts, under another locale: ru_RU.UTF-8 writes decimal
    // commas, which no number a machine reads may pick up.
    const char* locale = std::getenv("KALVO_TEST_LOCALE");
    locale = locale && *locale ? locale : "C.UTF-8";
    qputenv("LC_ALL", locale);
    if (!std::setlocale(LC_ALL, locale)) {
        std::fprintf(stderr, "the locale %s is not on this machine (localedef -i ru_RU -f UTF-8 ru_RU.UTF-8)\n",
                     locale);
        return 1;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("KalvoRec");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
