// The display controls side by side with Cyrillic captions, for a look at them.
//   controls_demo                    opens the window
//   controls_demo --screenshot F.png saves the window as a picture and exits

#include "controls/DirectoryEdit.h"
#include "controls/LevelMeters.h"
#include "controls/SpeedForm.h"
#include "controls/TextGauge.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace kalvo;

// Exit codes: 2 when --screenshot has no file name after it, 1 when the picture cannot be saved, 0
// when it was. Without the option the code is what the event loop returns.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString screenshot;
    const QStringList args = app.arguments();
    const int at = args.indexOf("--screenshot");
    if (at >= 0) {
        // The word after the option is taken as the file name whatever it looks like; only its
        // absence is refused, before args[at + 1] would read past the end.
        if (at + 1 >= args.size()) {
            std::fprintf(stderr, "controls_demo: --screenshot needs a file name\n");
            return 2;
        }
        screenshot = args[at + 1];
    }

    // Declared after app, so it is destroyed before it: widgets must not outlive the QApplication.
    // The controls below are made with new and never deleted here, because their parent deletes
    // them.
    QWidget window;
    window.setWindowTitle("KalvoRec — элементы управления");
    window.resize(560, 420);

    auto* label = new QLabel("Уровень записи:", &window);
    label->setGeometry(8, 8, 200, 18);
    auto* gauge = new TTextGauge(&window);
    gauge->setGeometry(8, 28, 273, 24);
    gauge->SetText("Линейный вход — 65%");
    gauge->SetForeColor(QColor(0x00, 0x80, 0xFF));
    gauge->SetProgress(65);
    gauge->TrackBar = true;
    // No handler is attached to the gauge's events, so nothing here rewrites the 65% typed into
    // the caption.
    gauge->ProgressChanging = true;

    auto* percent = new TTextGauge(&window);
    percent->setGeometry(8, 58, 273, 24);
    percent->SetShowText(false);
    percent->SetForeColor(QColor(0x00, 0xC0, 0x00));
    percent->SetProgress(33);

    auto* folderLabel = new QLabel("Папка для записи:", &window);
    folderLabel->setGeometry(8, 92, 200, 18);
    auto* folder = new TDirectoryEdit(&window);
    folder->move(8, 112);
    folder->resize(273, folder->height());
    folder->SetText("/home/оператор/Записи/");

    auto* panel = new TSpeedForm(&window, "fmReadLog");
    panel->SetCaption("Журнал событий");
    panel->SetBounds(8, 150, 300, 200);
    auto* memo = new QPlainTextEdit(panel->Content());
    memo->setPlainText("12.12.2026  08:00:00  Старт программы  \n"
                       "12.12.2026  09:14:03  Тишина 00:00:05.000  \n"
                       "12.12.2026  18:00:00  Выход из программы  ");
    auto* memoLayout = new QVBoxLayout(panel->Content());
    memoLayout->setContentsMargins(0, 0, 0, 0);
    memoLayout->addWidget(memo);
    panel->SetVisible(true);

    MeterReadings state;
    // Linear peaks on a scale where 32768 is 0 dB: 16384 is about -6 dB and 3277 about -20 dB. The
    // halves put in row 1 lie 6 dB lower.
    const std::int32_t peaks[MeterSegments] = {16384, 3277, 23000, 9000, 1200};
    for (int s = 0; s < MeterSegments; ++s) {
        state.SegmentPeaks[0][s] = peaks[s];
        state.SegmentPeaks[1][s] = peaks[s] / 2;
        state.PeakHold[0][s] = 26000;
        state.PeakHold[1][s] = 13000;
    }
    state.SilenceThreshold = 32; // -60 dB
    auto* meters = new TLevelMeters(state, &window);
    meters->move(500, 8);
    meters->TimerPLevelTimer();

    window.show();
    if (screenshot.isEmpty())
        return app.exec();

    // The wait gives the event loop time to show and lay out the window before it is grabbed.
    // Capturing by reference holds because main stays in app.exec() until the lambda calls
    // app.exit.
    QTimer::singleShot(200, &window, [&] {
        const bool saved = window.grab().save(screenshot, "PNG");
        if (!saved)
            std::fprintf(stderr, "controls_demo: cannot save %s\n", qPrintable(screenshot));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
