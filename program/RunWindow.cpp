#include "program/RunWindow.h"

#include "mixer/AlsaMixerService.h"
#include "common/Translation.h"
#include "program/CaptureSource.h"
#include "settings/Folders.h"
#include "window/MainWindow.h"
#include "window/QtTranslations.h"
#include "program/Serve.h"
#include "program/SignalWatch.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace kalvo {

int RunWindow(const RunContext& context, SettingsStore& store, const std::string& prefix,
              const std::string& programFolder)
{
    CaptureChoice choice = CaptureFor(context);
    if (!choice.Service) {
        std::fprintf(stderr, "kalvorec: %s\n", choice.Error.c_str());
        return choice.Refused ? ExitConfig : 1;
    }
    std::unique_ptr<CaptureService> capture = std::move(choice.Service);
    // D94: Qt's dialogs and buttons speak the window's language; in English they do already.
    if (const std::string language = ProgramLanguage();
        language != "en" && !LoadQtTranslations(*qApp, QString::fromStdString(language)))
        std::fprintf(stderr, "kalvorec: %s\n",
                     TrEn("RunWindow", "Qt's own translations are not installed (qt6-translations-l10n); its dialogs "
                                       "speak English")
                         .c_str());
    AlsaMixerService mixers;
    SystemClock clock;
    TForm1 Form1(
        FormServices{store, prefix, programFolder, clock, *capture, mixers,
                     SessionOptions{context.LogBasePath, std::chrono::milliseconds(1000), false, choice.Source.empty(),
                                    nullptr, RunNotePathFor(context.LogBasePath), true}});
    // A logout or `systemctl stop` closes the window as the operator would;
    // an open dialog is dismissed first so that the close is not held up.
    SignalWatch watch([&Form1] {
        for (int i = 0; i < 8 && QApplication::activeModalWidget(); ++i)
            QApplication::activeModalWidget()->close();
        QTimer::singleShot(0, &Form1, [&Form1] { Form1.close(); });
    });
    // D81: the window serves the archive as --headless does.
    ServeArchiveBeside(context, Form1.Station);
    Form1.show();
    return QApplication::exec();
}

} // namespace kalvo
