// Pictures of the main window for review: idle during the countdown, recording
// the built-in test tone (meters moving, the file name in the journal), and the
// log viewer over the day's log. The mixer is a scripted one, so that the panel
// shows a typical card on a machine without one. In the locale's language, as
// the program speaks it; English pictures are named *-en.png.
//   window_screens OUTPUT_DIR

#include "common/Translation.h"
#include "mixer/FakeMixerService.h"
#include "settings/Folders.h"
#include "window/MainWindow.h"
#include "window/SettingsFileQuestion.h"
#include "capture/SourceCaptureService.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace kalvo;

namespace {

// A card whose driver names its lines in the language of the pictures, as a
// Russian or an English system would.
FakeMixerDevice UsbCard(bool english)
{
    FakeMixerDevice card;
    card.Caps.szPname = "USB Audio CODEC";
    card.Caps.cDestinations = 1;
    FakeDestination capture;
    capture.Line.Info.szName = english ? "Capture" : "Запись";
    capture.Line.Info.cChannels = 2;
    capture.Line.Info.cConnections = 2;
    const char* names[] = {english ? "Line In" : "Линейный вход", english ? "Microphone" : "Микрофон"};
    for (std::uint32_t i = 0; i < 2; ++i) {
        FakeLine line;
        line.Info.dwSource = i;
        line.Info.dwLineID = 0x100 + i;
        line.Info.szName = names[i];
        line.Info.cChannels = 2;
        line.Info.cControls = 2;
        line.Controls = {
            MakeFakeControl(10 + 2 * i, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, {52000, 52000}),
            MakeFakeControl(11 + 2 * i, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, {0})};
        capture.Sources.push_back(line);
    }
    card.Destinations = {capture};
    return card;
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Save(QWidget* widget, const QString& file)
{
    const bool saved = widget->grab().save(file, "PNG");
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "cannot save", qPrintable(file));
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_screens OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const std::string language = ProgramLanguage();
    if (!LoadTranslations(app, language)) {
        std::fprintf(stderr, "window_screens: no %s translations in this build\n", language.c_str());
        return 1;
    }
    const QString suffix = language == "ru" ? QString() : QString::fromStdString("-" + language);
    QDir().mkpath(out);
    QTemporaryDir work;
    const std::string folder = AddBackslash(work.path().toStdString());

    SettingsStore store(folder + "KalvoRec.ini");
    const std::string prefix = "kalvorec\\";
    store.Override(prefix + "PathWav", folder + (language == "en" ? "Recordings/" : "Записи/"));
    store.Override(prefix + "PathReadLog", folder);
    store.Override(prefix + "RecLevel", "80");
    ToneCaptureService tone(SourcePace::RealTime);
    FakeMixerService mixers;
    mixers.Devices = {UsbCard(language == "en")};
    SystemClock clock;
    TForm1 form(FormServices{store, prefix, folder, clock, tone, mixers,
                             // The tone named outright, as `--input tone` does: no device is chosen by RecDevice.
                             SessionOptions{folder + "kalvorec", std::chrono::milliseconds(100), false, false}});
    form.show();

    bool ok = true;
    Wait(1300); // one tick of the countdown
    ok &= Save(&form, out + "/main-idle" + suffix + ".png");

    form.RecordBtnClick();
    Wait(12500); // past the tone's first two silent seconds, so the journal has a silence line
    ok &= Save(&form, out + "/main-recording" + suffix + ".png");
    form.StopBtnClick();
    Wait(300);

    QString logFile;
    for (const QString& name : QDir(work.path()).entryList({"*.log"}))
        logFile = work.path() + "/" + name;
    form.OpenDialog1 = [&](QWidget*, const QString&) { return logFile; };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!form.fmReadLog->TempForm || !form.fmReadLog->TempForm->isVisible())
            return;
        watch.stop();
        Wait(200);
        ok &= Save(form.fmReadLog->TempForm, out + "/log-viewer" + suffix + ".png");
        form.fmReadLog->TempForm->reject();
    });
    watch.start(20);
    form.BitBtn1Click();
    form.close();

    // D111: the question about a settings file named with --config that is not there.
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        ask.stop();
        Wait(200);
        ok &= Save(box, out + "/settings-question" + suffix + ".png");
        box->reject();
    });
    ask.start(20);
    std::string error;
    OfferToCreateSettingsFile("/home/operator/radio/typo/KalvoRec.ini", error);
    return ok ? 0 : 1;
}
