// The main window driven as the operator drives it, offscreen, over the fake
// capture and mixer services and a manual clock; the settings file, encoder,
// log writer and files are the real ones.
#include "capture/FakeCaptureService.h"
#include "tests/LogFiles.h"
#include "window/LogListing.h"
#include "eventlog/LogReader.h"
#include "window/MainWindow.h"
#include "window/QtTranslations.h"
#include "tests/EnglishTexts.h"
#include "tests/TestSupport.h"
#include "window/SpreadLabel.h"
#include "window/WindowPlacement.h"
#include "tests/mixer/FakeMixerTree.h"

#include <QCheckBox>
#include <QClipboard>
#include <QTest>
#include <QWheelEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace kalvo {
namespace {

using test::MakeCard;
using test::PumpUntil;
using test::TempDir;

constexpr const char* Prefix = "kalvorec\\";

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : clock(EncodeDateTime(2026, 12, 12, 10, 15, 0)) { mixers.Devices = {MakeCard("Card A")}; }

    std::string Ini() const { return (dir.Path() / "KalvoRec.ini").string(); }
    std::string Out() const { return dir.Folder() + "out/"; }
    std::string LogFile() const { return dir.Folder() + "kalvorec 12.12.2026.log"; }

    // The store as the program would find it, with these values already in it.
    void Store(const std::vector<std::pair<std::string, std::string>>& values)
    {
        SettingsStore file(Ini());
        for (const auto& [name, value] : values)
            file.Write(Prefix + name, value);
    }

    TForm1& Open(const std::vector<std::pair<std::string, std::string>>& overrides = {})
    {
        form.reset();
        store = std::make_unique<SettingsStore>(Ini());
        for (const auto& [name, value] : overrides)
            store->Override(Prefix + name, value);
        form = std::make_unique<TForm1>(
            FormServices{*store, Prefix, dir.Folder(), clock, capture, mixers,
                         SessionOptions{dir.Folder() + "kalvorec", std::chrono::milliseconds(10), false, true}});
        form->ShowMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
        form->AskQuestion = [this](const QString& text) {
            questions.push_back(text.toStdString());
            return answer;
        };
        form->show();
        EXPECT_TRUE(PumpUntil([this] { return form->Session.LogRunning(); }));
        return *form;
    }

    // One second of audio from the card, as the driver hands it over.
    void Buffer(std::uint8_t value = 0)
    {
        ASSERT_NE(capture.Current, nullptr);
        const auto queued = capture.Current->Queued();
        clock.AdvanceMs(1000);
        ASSERT_TRUE(capture.Current->FillNext(value));
        // Handled once the component has queued the buffer again.
        ASSERT_TRUE(PumpUntil([&] { return capture.Current->Queued() == queued; }));
    }

    std::uint32_t MixerValue(std::uint32_t control, std::size_t index = 0)
    {
        return mixers.Control(0, control)->Values.at(index);
    }

    std::string Stored(const std::string& name)
    {
        SettingsStore fresh(Ini());
        return fresh.Read(Prefix + name);
    }

    TempDir dir;
    ManualClock clock;
    FakeCaptureService capture;
    FakeMixerService mixers;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<TForm1> form;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer = false; // to every question the window asks
};

TEST_F(MainWindowTest, EmptyStoreStartsWithTheDefaultsAndRecordsAfterTheCountdown)
{
    TForm1& f = Open({{"PathWav", Out()}});
    EXPECT_EQ(f.windowTitle().toStdString(), FormTitle);
    for (const char* name : {"CBoxADevice", "GaugeLevel", "RecordBtn", "StopBtn", "Memo1", "WaveL", "DirectoryEdit1"})
        EXPECT_EQ(f.findChild<QWidget*>(name)->accessibleName().toStdString(), name) << "screen readers find it";
    EXPECT_EQ(f.pos(), QPoint(0, 0));
    EXPECT_EQ(f.CBoxMode->currentText(), "Stereo");
    EXPECT_EQ(f.CBoxBitRate->currentText(), "128");
    EXPECT_EQ(f.MaskEdit1->text(), "01:00:00");
    EXPECT_FALSE(f.MaskEdit1->isEnabled()) << "even hour on: the interval is not edited";
    EXPECT_EQ(f.LogReadFolder, dir.Folder());
    for (const QCheckBox* box : {f.ChkBoxSaveMP3, f.CBoxAutoStart, f.CBox1H, f.ChkDelRotation, f.ChkSignalLowDetect})
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(f.SEDelRotation->value(), 30);
    EXPECT_EQ(f.SEdTimeDetect->value(), 800);
    EXPECT_EQ(f.SEdLevelDetect->value(), -60);
    EXPECT_EQ(f.Session.Settings().SilenceMinMs, 800);

    // The mixer: the device's last destination, its first source. D90: a first
    // start shows the card's own level and mute and leaves them as they are
    // (it once set 100 % and unmuted).
    EXPECT_EQ(f.CBoxADevice->currentText(), "Card A");
    EXPECT_EQ(f.CBoxInOut->currentText(), "Recording");
    EXPECT_EQ(f.CBoxInputLine->count(), 3);
    EXPECT_EQ(f.CBoxInputLine->currentText(), "Mic");
    EXPECT_EQ(f.GaugeLevel->Progress(), 8) << "5000 of 65535, rounded";
    EXPECT_EQ(f.GaugeLevel->Text(), "Уровень 8 %");
    EXPECT_EQ(MixerValue(11, 0), 5000u);
    EXPECT_EQ(MixerValue(11, 1), 6000u);
    EXPECT_FALSE(f.ChkMute->isChecked());
    EXPECT_EQ(f.ChkMute->text(), "Выбран") << "Mic is chosen through the recording MUX";
    EXPECT_FALSE(f.MixerBusy);

    // Автостарт 8 ... Автостарт 0, one per tick, then the recording starts.
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 1000);
    for (int left = 8; left >= 0; --left) {
        EXPECT_FALSE(f.Recording());
        f.Timer1Timer();
        EXPECT_EQ(f.CBoxAutoStart->text().toStdString(), "Автостарт " + std::to_string(left));
    }
    EXPECT_TRUE(f.Recording());
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_FALSE(f.CBoxAutoStart->isEnabled());
    EXPECT_TRUE(f.RecordBtn->isHidden());
    EXPECT_TRUE(f.StopBtn->isVisible());
    EXPECT_FALSE(f.ChkBoxSaveMP3->isEnabled());
    EXPECT_FALSE(f.CBox1H->isEnabled());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Stored("ChkAutoStart"), "Yes") << "the start saves the settings";
}

TEST_F(MainWindowTest, StoredValuesGoThroughTheControlsAndTheirHandlers)
{
    Store({{"ChkSignalLowDetect", "No"},
           {"Chk1H", "No"},
           {"RecLevel", "150"},
           {"TimeDetect", "5000"},
           {"MP3_BitRate", "320"},
           {"ChkAutoStart", "off"},
           {"TimeLength", "00:30:00"}});
    TForm1& f = Open();
    for (QWidget* w : {static_cast<QWidget*>(f.Label3), static_cast<QWidget*>(f.Label4),
                       static_cast<QWidget*>(f.SEdTimeDetect), static_cast<QWidget*>(f.SEdLevelDetect)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(f.MaskEdit1->isEnabled());
    EXPECT_EQ(f.MaskEdit1->text(), "00:30:00");
    EXPECT_EQ(f.GaugeLevel->Progress(), 100) << "150 is out of range: the default, 100 (D111)";
    EXPECT_EQ(MixerValue(11, 0), 65535u);
    EXPECT_EQ(f.SEdTimeDetect->value(), 800) << "5000 is out of range: the default (D111)";
    EXPECT_EQ(f.CBoxBitRate->currentIndex(), -1) << "320 is a bitrate, not an index";
    EXPECT_FALSE(f.CBoxAutoStart->isChecked()) << "\"off\" is No (D63)";
    EXPECT_FALSE(f.Timer1->isActive());

    f.SaveParametrs();
    EXPECT_EQ(Stored("TimeDetect"), "800");
    EXPECT_EQ(Stored("ChkAutoStart"), "No");
    EXPECT_EQ(Stored("RecLevel"), "100");
}

TEST_F(MainWindowTest, TheCountdownEndsByAClickOrAManualStart)
{
    {
        TForm1& f = Open({{"PathWav", Out()}});
        f.Timer1Timer();
        f.CBoxAutoStart->click(); // the operator unticks it
        EXPECT_FALSE(f.Timer1->isActive());
        f.CBoxAutoStart->click(); // and ticks it again: still no countdown
        EXPECT_FALSE(f.Timer1->isActive());
        EXPECT_FALSE(f.Recording());
    }
    form.reset();
    TForm1& f = Open({{"PathWav", Out()}});
    f.Timer1Timer();
    f.Timer1Timer();
    f.RecordBtn->click();
    EXPECT_TRUE(f.Recording());
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_EQ(f.CBoxAutoStart->text(), "Автостарт 7") << "the caption keeps its last number";
}

TEST_F(MainWindowTest, ARefusedStartShowsItsMessageAndLeavesTheWindowIdle)
{
    const struct {
        const char* name;
        std::string folder;
        std::string interval;
        std::string message;
    } cases[] = {
        {"no parent", dir.Folder() + "missing/deeper", "01:00:00",
         "Ошибочно задан путь записи файлов:" + dir.Folder() + "missing/deeper/ !\nнет папки " + dir.Folder() +
             "missing"},
        {"empty folder", "", "01:00:00", "Ошибочно задан путь записи файлов: !\nпуть не задан"},
        {"bad interval", Out(), "00:75:00",
         "Ошибочно задан интервал записи: 00:75:00 (нужно чч:мм:сс, часы до 99, минуты и секунды до 59) !"},
    };
    for (const auto& c : cases) {
        messages.clear();
        TForm1& f = Open({{"PathWav", c.folder}, {"Chk1H", "No"}, {"TimeLength", c.interval}});
        f.DirectoryEdit1->SetText(QString::fromStdString(c.folder));
        f.RecordBtn->click();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0], c.message) << c.name;
        EXPECT_FALSE(f.Recording()) << c.name;
        EXPECT_FALSE(f.RecordBtn->isHidden()) << c.name;
        EXPECT_TRUE(f.CBox1H->isEnabled()) << c.name;
        EXPECT_FALSE(f.ChkBoxSaveMP3->isEnabled()) << c.name << ": disabled until a later stop";
        EXPECT_FALSE(f.Timer1->isActive()) << c.name;
        EXPECT_EQ(capture.OpenedId, -99) << c.name << ": no device was opened";
        form.reset();
    }
}

TEST_F(MainWindowTest, ADeviceFailureShowsTheMessageAndStopEndsTheRecordingState)
{
    capture.OpenResult = CaptureBadDeviceId;
    TForm1& f = Open({{"PathWav", Out()}});
    f.RecordBtn->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], f.Session.DeviceError());
    EXPECT_TRUE(f.RecordBtn->isHidden()) << "the window switches to recording all the same";
    f.StopBtn->click();
    EXPECT_FALSE(f.RecordBtn->isHidden());
    EXPECT_TRUE(f.ChkBoxSaveMP3->isEnabled());
    EXPECT_TRUE(f.CBox1H->isEnabled());
}

TEST_F(MainWindowTest, StopLeavesTheFileCompleteAndTheWindowShowsWhatHappened)
{
    TForm1& f = Open({{"PathWav", Out()}});
    f.RecordBtn->click();
    ASSERT_TRUE(f.Recording());
    for (int i = 0; i < 3; ++i)
        Buffer(static_cast<std::uint8_t>(i * 10));
    EXPECT_EQ(f.Panel1->text(), "0:00:02") << "the length counted up to the buffer before the file opened";
    EXPECT_EQ(f.Panel_DC->text().toStdString(), "L= 2570    R= 2570");
    EXPECT_TRUE(f.Memo1->toPlainText().contains("12.12.2026 10_15_01.mp3"));
    f.StopBtn->click();
    EXPECT_FALSE(f.Recording());
    EXPECT_FALSE(f.Panel3->TimerPLevel->isActive());

    const auto files = test::FileNames(Out());
    ASSERT_EQ(files.size(), 1u);
    const auto bytes = test::ReadBytes(Out() + files[0]);
    EXPECT_TRUE(test::ScanMp3(bytes).WholeFramesOnly);
    // Three seconds went in; the encoder's tail is in the file, so nearly all come out.
    EXPECT_GE(test::DecodeMp3(bytes).size() / 2, 3u * 44100 - 1152);
}

TEST_F(MainWindowTest, TheDeletionBoxAndCountDeleteOnlyWhileTheBoxIsTicked)
{
    // Recordings of the days 12 and 13 before the clock's 12.12.2026.
    std::filesystem::create_directories(Out());
    const std::string day12 = Out() + "30.11.2026 09_00_00.mp3", day13 = Out() + "29.11.2026 09_00_00.mp3";
    for (const auto& file : {day12, day13})
        std::ofstream(file) << "x";
    TForm1& f = Open({{"PathWav", Out()}, {"ChkDelRotation", "No"}, {"CountDelRotation", "30"}});
    f.SEDelRotation->setValue(12); // unticked: nothing is posted, nothing asked
    f.SEDelRotation->setValue(13);
    f.DeletionCountSettled();
    EXPECT_TRUE(questions.empty());
    f.ChkDelRotation->setChecked(true); // the count in force, 13
    ASSERT_TRUE(PumpUntil([&] { return !std::filesystem::exists(day13); }));
    // The writer takes requests in order: had the unticked 12 been posted, it would be done by now.
    EXPECT_TRUE(std::filesystem::exists(day12));
}

// D91: five wheel notches once deleted five days without a word. Now a wheel
// over the box does nothing unless it has focus, and a count that would
// delete recordings asks once, for the value settled on, saying what would go.
TEST_F(MainWindowTest, ACountThatWouldDeleteAsksOnceForTheValueSettledOn)
{
    std::filesystem::create_directories(Out());
    std::vector<std::string> files;
    for (const char* day : {"27.11.2026", "28.11.2026", "29.11.2026", "30.11.2026", "01.12.2026"})
        for (const char* hour : {"09_00_00", "10_00_00"}) {
            files.push_back(Out() + day + " " + hour + ".mp3");
            std::ofstream(files.back()) << "x";
        }
    TForm1& f = Open({{"PathWav", Out()}, {"CountDelRotation", "30"}, {"ChkAutoStart", "No"}});
    auto allThere = [&] {
        return std::all_of(files.begin(), files.end(), [](const std::string& p) { return std::filesystem::exists(p); });
    };

    // A wheel over the box the operator is not in: nothing changes.
    QWheelEvent wheel(QPointF(5, 5), f.SEDelRotation->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120 * 5), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.SEDelRotation, &wheel);
    EXPECT_EQ(f.SEDelRotation->value(), 30);

    // Steps down to 12 with the box in focus: one question, for 12, naming the files and days; "no" keeps them all.
    f.SEDelRotation->setFocus();
    for (int i = 0; i < 18; ++i)
        f.SEDelRotation->stepDown();
    EXPECT_TRUE(questions.empty()) << "nothing is asked or done while the value moves";
    ASSERT_TRUE(PumpUntil([&] { return !questions.empty(); }, std::chrono::seconds(5)));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Хранить записи 12 дн.? Будут удалены файлы: 8, за 27.11.2026, 28.11.2026, 29.11.2026, "
                            "30.11.2026.");
    EXPECT_EQ(f.SEDelRotation->value(), 30) << "declined: the count goes back";
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(allThere());

    // Yes: the days 12 or more back go, once.
    answer = true;
    f.SEDelRotation->setValue(13);
    f.DeletionCountSettled();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[1].find("файлы: 6, за 27.11.2026, 28.11.2026, 29.11.2026."), std::string::npos) << questions[1];
    ASSERT_TRUE(PumpUntil([&] { return !std::filesystem::exists(files[5]); }));
    EXPECT_TRUE(std::filesystem::exists(files[6])) << "30.11 is 12 days back: it stays";
    f.close();
    EXPECT_EQ(Stored("CountDelRotation"), "13");
}

TEST_F(MainWindowTest, ClosingWhileRecordingKeepsTheTailSavesAndWritesTheExitRecord)
{
    TForm1& f = Open({{"PathWav", Out()}, {"LevelDetect", "-42"}});
    f.RecordBtn->click();
    Buffer();
    Buffer();
    f.SEDelRotation->setValue(12);
    f.close();
    form.reset();

    const auto files = test::FileNames(Out());
    ASSERT_EQ(files.size(), 1u);
    const auto bytes = test::ReadBytes(Out() + files[0]);
    EXPECT_TRUE(test::ScanMp3(bytes).WholeFramesOnly);
    EXPECT_GE(test::DecodeMp3(bytes).size() / 2, 2u * 44100 - 1152) << "the encoder's tail was flushed";
    EXPECT_EQ(Stored("LevelDetect"), "-42") << "a --set value is saved like the operator's own";
    EXPECT_EQ(Stored("CountDelRotation"), "12");
    const LogReadResult log = ReadLogFile(LogFile(), LogKeys::Defaults());
    ASSERT_TRUE(log.Ok) << log.Error;
    ASSERT_GE(log.Lines.size(), 2u);
    EXPECT_NE(log.Lines.front().find("Запуск программы"), std::string::npos);
    EXPECT_NE(log.Lines.back().find("Выход из программы"), std::string::npos);
}

TEST_F(MainWindowTest, MixerPanelCascadesAndFollowsOtherPrograms)
{
    mixers.Devices = {MakeCard("Card A"), MakeCard("Card B")};
    Store({{"RecDevice", "Card B"}, {"RecLine", "Line"}, {"ChkMute", "Yes"}, {"RecLevel", "50"}});
    TForm1& f = Open();
    EXPECT_EQ(f.CBoxADevice->currentIndex(), 1);
    EXPECT_EQ(f.CBoxInputLine->currentText(), "Line");
    auto value = [&](std::uint32_t control, std::size_t i = 0) { return mixers.Control(1, control)->Values.at(i); };
    EXPECT_EQ(value(14), 1u) << "the stored mute reaches the restored line";
    EXPECT_EQ(value(13), 32768u) << "D89: 50 % rounded, so it reads back as 50";
    EXPECT_EQ(f.GaugeLevel->Text(), "Уровень 50 %");

    // Choosing a source re-reads it: Mic has no mute control but is a MUX item.
    f.CBoxInputLine->setCurrentIndex(0);
    f.CBoxInputLineChange();
    EXPECT_EQ(f.ChkMute->text(), "Выбран");
    EXPECT_EQ(f.GaugeLevel->Progress(), 8) << "5000 of 65535";

    // Choosing the other destination refills the sources with the first selected.
    f.CBoxInOut->setCurrentIndex(0);
    f.CBoxInOutChange();
    EXPECT_EQ(f.CBoxInputLine->count(), 2);
    EXPECT_EQ(f.CBoxInputLine->currentText(), "Wave");
    EXPECT_EQ(f.GaugeLevel->Progress(), 2) << "1000 of 65535";
    EXPECT_EQ(f.ChkMute->text(), "Выключен");

    // Another program turns Wave up: the panel follows.
    mixers.Control(1, 3)->Values = {65535};
    mixers.Notify(1, MM_MIXM_CONTROL_CHANGE, 3);
    EXPECT_TRUE(PumpUntil([&] { return f.GaugeLevel->Progress() == 100; }));

    // While a writing handler runs, a notification re-reads nothing.
    f.MixerBusy = true;
    mixers.Control(1, 3)->Values = {0};
    mixers.Notify(1, MM_MIXM_CONTROL_CHANGE, 3);
    QCoreApplication::sendPostedEvents(); // the notification is posted at once
    EXPECT_EQ(f.GaugeLevel->Progress(), 100);
    f.MixerBusy = false;

    f.GaugeLevelPercentCharge(0.5);
    EXPECT_EQ(value(3), 32768u);
    EXPECT_EQ(f.GaugeLevel->Text(), "Уровень 50 %");
    EXPECT_FALSE(f.MixerBusy);
    f.ChkMute->click();
    EXPECT_FALSE(f.MixerBusy);
}

// D139: a stream's address in RecDevice is no mixer's name, so the mixer's
// box cannot hold it: saving the window's settings keeps it as it was.
TEST_F(MainWindowTest, AStreamsAddressInRecDeviceOutlivesASave)
{
    mixers.Devices = {MakeCard("Card A")};
    Store({{"RecDevice", "http://listener:secret@radio.example:8000/live.mp3"}});
    TForm1& f = Open();
    EXPECT_EQ(f.CBoxADevice->currentText(), "Card A");
    f.SaveParametrs();
    EXPECT_EQ(Stored("RecDevice"), "http://listener:secret@radio.example:8000/live.mp3");
}

// D89: a stored level comes back as it was however often the window is
// opened and closed (truncating both ways lost a point each time), and plain
// clicks on the gauge leave the text, the bar and the saved value agreeing.
TEST_F(MainWindowTest, ALevelSurvivesEveryRoundTripAndAPlainClickChangesNothing)
{
    for (const int level : {29, 57, 58, 50, 33, 1, 99}) {
        Store({{"RecLevel", std::to_string(level)}, {"ChkAutoStart", "No"}});
        for (int run = 0; run < 4; ++run) {
            TForm1& f = Open();
            EXPECT_EQ(f.GaugeLevel->Progress(), level) << level << " run " << run;
            EXPECT_EQ(f.GaugeLevel->Text().toStdString(), "Уровень " + std::to_string(level) + " %");
            f.close();
            EXPECT_EQ(Stored("RecLevel"), std::to_string(level)) << level << " run " << run;
        }
    }
    Store({{"RecLevel", "33"}, {"ChkAutoStart", "No"}});
    TForm1& f = Open();
    const QPoint inside(f.GaugeLevel->width() / 2, f.GaugeLevel->height() / 2);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(f.GaugeLevel, Qt::LeftButton, {}, inside);
    EXPECT_EQ(f.GaugeLevel->Progress(), 33);
    EXPECT_EQ(f.GaugeLevel->Text(), "Уровень 33 %");
    EXPECT_EQ(MixerValue(11, 0), PercentToVolume(33));
    f.close();
    EXPECT_EQ(Stored("RecLevel"), "33");
}

// D89, D92: the level is set from the keyboard, and the focus goes from
// Record to Stop and back (it fell into the folder box, text selected).
TEST_F(MainWindowTest, TheKeyboardSetsTheLevelAndTheFocusFollowsRecordAndStop)
{
    Store({{"RecLevel", "50"}, {"ChkAutoStart", "No"}});
    TForm1& f = Open({{"PathWav", Out()}});
    EXPECT_EQ(f.GaugeLevel->focusPolicy(), Qt::StrongFocus);
    f.GaugeLevel->setFocus();
    struct Step {
        Qt::Key key;
        int level;
    };
    for (const Step step : {Step{Qt::Key_Right, 51}, Step{Qt::Key_PageDown, 41}, Step{Qt::Key_Down, 40},
                            Step{Qt::Key_End, 100}, Step{Qt::Key_Home, 0}, Step{Qt::Key_PageUp, 10}}) {
        QTest::keyClick(f.GaugeLevel, step.key);
        EXPECT_EQ(f.GaugeLevel->Progress(), step.level);
        EXPECT_EQ(f.GaugeLevel->Text().toStdString(), "Уровень " + std::to_string(step.level) + " %");
        EXPECT_EQ(MixerValue(11, 0), PercentToVolume(step.level));
    }

    f.RecordBtn->setFocus();
    QTest::mouseClick(f.RecordBtn, Qt::LeftButton);
    ASSERT_TRUE(f.Recording());
    EXPECT_EQ(f.focusWidget(), f.StopBtn);
    QTest::keyClick(f.StopBtn, Qt::Key_Space);
    ASSERT_TRUE(PumpUntil([&] { return !f.Recording(); }));
    EXPECT_EQ(f.focusWidget(), f.RecordBtn);
    EXPECT_EQ(f.DirectoryEdit1->Text().toStdString(), Out()) << "the folder is as it was";
    f.close();
    EXPECT_EQ(Stored("RecLevel"), "10");
}

TEST_F(MainWindowTest, WithoutAMixerDeviceThePanelDoesNothingAndNeverStaysBusy)
{
    mixers.Devices.clear();
    TForm1& f = Open();
    EXPECT_EQ(f.CBoxADevice->count(), 0);
    EXPECT_EQ(f.CBoxInOut->currentIndex(), -1);
    EXPECT_EQ(f.CBoxInOut->placeholderText(), "Контроль Входов/Выходов");
    f.CBoxADeviceChange();
    f.CBoxInOutChange();
    f.CBoxInputLineChange();
    f.ChkMute->click();
    f.GaugeLevelPercentCharge(0.3);
    f.MixerControlChange(&f.Mixer, 0, 0);
    EXPECT_FALSE(f.MixerBusy);
    EXPECT_EQ(Stored("RecDevice"), "");
    f.SaveParametrs();
    EXPECT_EQ(Stored("RecDevice"), "") << "no device selected is saved as an empty text";
}

TEST_F(MainWindowTest, TheViewerListsALogWithADamagedRecordTwiceInARow)
{
    const std::string path = dir.Folder() + "logs/kalvorec 03.02.2024.log";
    std::filesystem::create_directories(dir.Path() / "logs");
    const TDateTime t = EncodeDateTime(2024, 2, 3, 14, 5, 9);
    test::WriteLogFile(path,
                       {test::MakeLogRecord(EventStart, t), test::MakeLogRecord(EventSilence, t, 60, 5.25 / 86400),
                        test::MakeLogRecord(EventExit, t)});
    { // The middle record's marker word is damaged.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(20);
        file.put('\x5a');
    }
    TForm1& f = Open({{"PathReadLog", dir.Folder() + "logs/"}});
    std::vector<QString> dialogFolders;
    f.OpenDialog1 = [&](QWidget*, const QString& folder) {
        dialogFolders.push_back(folder);
        return QString::fromStdString(path);
    };
    std::vector<QString> captions;
    std::vector<QString> listings;
    QString copied;
    int foundRow = -1;
    bool notFoundMarked = false;
    for (int round = 0; round < 2; ++round) {
        // The viewer is modal: once it shows, note what it shows and close it
        // as the operator would.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!f.fmReadLog->TempForm || !f.fmReadLog->TempForm->isVisible())
                return;
            watch.stop();
            captions.push_back(f.fmReadLog->Caption());
            listings.push_back(f.Memo2->Text());
            // The operator copies the listing out, and finds a line by its text.
            f.Memo2->selectAll();
            QTest::keyClick(f.Memo2, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
            f.Memo2->setCurrentIndex({});
            f.LogSearch->setText("выход");
            QTest::keyClick(f.LogSearch, Qt::Key_Return);
            foundRow = f.Memo2->currentIndex().row();
            f.LogSearch->setText("нет такого");
            QTest::keyClick(f.LogSearch, Qt::Key_Return);
            notFoundMarked = !f.LogSearch->styleSheet().isEmpty() && f.Memo2->currentIndex().row() == foundRow;
            f.fmReadLog->TempForm->reject();
        });
        watch.start(5);
        f.BitBtn1->click();
    }
    ASSERT_EQ(listings.size(), 2u);
    const QString expected = "03.02.2024  14:05:09  Запуск программы\n03.02.2024  14:05:09  Выход из программы";
    EXPECT_EQ(listings[0].toStdString(), expected.toStdString());
    EXPECT_EQ(listings[1].toStdString(), expected.toStdString()) << "the second listing replaces the first";
    EXPECT_EQ(captions[0].toStdString(), path);
    EXPECT_EQ(dialogFolders[0].toStdString(), dir.Folder() + "logs");
    EXPECT_EQ(f.LogReadFolder, dir.Folder() + "logs");

    EXPECT_EQ(copied.toStdString(), expected.toStdString());
    EXPECT_EQ(foundRow, 1) << "D93: the next line holding the text, in any letter case";
    EXPECT_TRUE(notFoundMarked) << "a text no line holds is marked, and the listing stays where it was";
    EXPECT_EQ(f.Memo2->LineCount(), 0) << "D93: what the viewer held is given back when it closes";
}

// D94: the window's questions have Russian buttons, Qt's own words translated.
TEST(WindowLanguage, QtsOwnWordsSpeakTheWindowsLanguage)
{
    ASSERT_TRUE(LoadQtTranslations(*QCoreApplication::instance(), "ru")) << "qt6-translations-l10n is missing";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes").toStdString(), "&Да");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Отмена");
    EXPECT_FALSE(LoadQtTranslations(*QCoreApplication::instance(), "xx"));
}

TEST_F(MainWindowTest, TheJournalKeepsItsLastLines)
{
    TForm1& f = Open();
    for (int i = 0; i < JournalLineCap + 50; ++i)
        f.AddJournalLine("line " + std::to_string(i));
    EXPECT_EQ(f.Memo1->blockCount(), JournalLineCap);
    EXPECT_TRUE(f.Memo1->toPlainText().startsWith("line 50\n"));
}

// Each caption in the room its box leaves it, in the font the window uses.
void ExpectEveryCaptionFits(TForm1& f)
{
    for (QWidget* w : f.findChildren<QWidget*>()) {
        const std::string name = w->objectName().toStdString();
        const QFontMetrics m(w->font());
        int room = 0;
        QString text;
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
            text = box->text();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            room = button->width() - 8 - (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
            text = button->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            room = group->width();
            text = group->title();
        } else if (auto* spread = dynamic_cast<TSpreadLabel*>(w)) {
            // Its two ends are drawn apart, with the spin edit between them.
            EXPECT_LE(spread->minimumSizeHint().width(), spread->contentsRect().width()) << name;
            continue;
        } else if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            room = label->contentsRect().width();
            text = label->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            room = combo->style()
                       ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                       .width();
            text = combo->currentIndex() >= 0 ? combo->currentText() : combo->placeholderText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit == f.MaskEdit1) {
            room = edit->width() - 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
            text = edit->displayText();
        } else {
            continue;
        }
        EXPECT_LE(m.horizontalAdvance(text), room) << name << ": \"" << text.toStdString() << "\"";
    }
    // The DC check box's caption ends before the panel beside it begins.
    QStyleOptionButton option;
    option.initFrom(f.ChkDel_DC_Offset);
    const QRect text = f.ChkDel_DC_Offset->style()->subElementRect(QStyle::SE_CheckBoxContents, &option,
                                                                   f.ChkDel_DC_Offset);
    EXPECT_LE(f.ChkDel_DC_Offset->x() + text.x() +
                  QFontMetrics(f.ChkDel_DC_Offset->font()).horizontalAdvance(f.ChkDel_DC_Offset->text()),
              f.Panel_DC->x());
}

TEST_F(MainWindowTest, EveryCaptionFitsItsBox)
{
    TForm1& f = Open();
    f.CBoxAutoStart->setText("Автостарт 8");
    ExpectEveryCaptionFits(f);
}

// D95: with the English words loaded, as LANG=en_* has it, no Russian word is
// left in the window, and the English captions fit as the Russian ones do.
TEST_F(MainWindowTest, InEnglishNoRussianWordIsLeftAndEveryCaptionFits)
{
    test::EnglishTexts english;
    ASSERT_TRUE(english.Loaded());
    TForm1& f = Open({{"PathWav", Out()}, {"CountDelRotation", "30"}});
    f.Timer1Timer(); // a tick of the countdown
    EXPECT_EQ(f.CBoxAutoStart->text().toStdString(), "Autostart 8");
    EXPECT_EQ(f.RecordBtn->text().toStdString(), "Record");
    EXPECT_EQ(f.GaugeLevel->Text().toStdString().rfind("Level ", 0), 0u) << f.GaugeLevel->Text().toStdString();
    ExpectEveryCaptionFits(f);
    for (QWidget* w : f.findChildren<QWidget*>()) {
        QString words;
        if (auto* box = qobject_cast<QAbstractButton*>(w))
            words = box->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            words = group->title();
        else if (auto* label = qobject_cast<QLabel*>(w))
            words = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            words = edit->placeholderText();
        EXPECT_FALSE(test::HasCyrillic(words.toStdString()))
            << w->objectName().toStdString() << ": " << words.toStdString();
    }

    // A question the operator is asked, in English too.
    const std::string old = Out() + "10.12.2026 08_00_00.mp3";
    std::filesystem::create_directories(Out());
    std::ofstream(old).put('x');
    answer = false;
    f.SEDelRotation->setValue(2);
    f.DeletionCountSettled();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_FALSE(test::HasCyrillic(questions[0])) << questions[0];
    EXPECT_NE(questions[0].find("Keep recordings for 2 days?"), std::string::npos) << questions[0];
}

TEST_F(MainWindowTest, AStoredPositionOffEveryScreenComesBackOntoThePrimary)
{
    const QRect primary(0, 0, 1920, 1080);
    const QList<QRect> two{primary, QRect(1920, 0, 1280, 1024)};
    const struct {
        QPoint stored;
        QPoint placed;
    } cases[] = {
        {{539, 112}, {539, 112}},   // on the primary
        {{2000, 300}, {2000, 300}}, // on the second screen
        {{5000, 300}, {0, 0}},      // a screen since removed
        {{-500, 200}, {0, 0}},      // left of everything
        {{100, 2000}, {0, 0}},      // below everything
        {{1880, 500}, {1880, 500}}, // across the seam
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceOnScreens(QRect(c.stored, QSize(413, 449)), two, primary), c.placed)
            << c.stored.x() << "," << c.stored.y();

    Store({{"FormLeft", "30000"}, {"FormTop", "20"}});
    TForm1& f = Open();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(f.pos()));
}

} // namespace
} // namespace kalvo
