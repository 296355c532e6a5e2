// Start-up, first activation, close, and the settings as the controls hold them.

#include "window/MainWindow.h"
#include "window/Words.h"
#include "window/LogListing.h"

#include "common/LastNamed.h"
#include "common/StreamAddress.h"
#include "settings/Folders.h"
#include "window/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>
#include <QSignalBlocker>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

namespace kalvo {
namespace {

// The last item equal to text is selected; with none the selection stays. No
// change event follows, as for any choice by code.
void SelectLastEqual(QComboBox* box, const std::string& text)
{
    if (const auto i = LastNamed(0, box->count(), text, [box](int k) { return box->itemText(k).toStdString(); }))
        box->setCurrentIndex(*i);
}

} // namespace

std::string Selected(const QComboBox* box)
{
    return box->currentIndex() >= 0 ? box->currentText().toStdString() : std::string();
}

TForm1::TForm1(FormServices services)
    : services_(std::move(services)),
      stored_(LoadParametrs(services_.Store, services_.Prefix, services_.ProgramFolder)),
      Station(stored_, services_.clock, StationListeners::HookLines::ToSession,
              StationListeners::HookOptions(services_.Session.LogBasePath)),
      Session(stored_, services_.clock, services_.Capture, services_.Session),
      Mixer(services_.Mixers)
{
    SessionEvents& e = Session.Events;
    sessionTexts_.push_back(
        e.Message.Add([this](const std::string& text) { ShowMessage(QString::fromStdString(text)); }));
    sessionTexts_.push_back(e.JournalLine.Add([this](const std::string& line) { AddJournalLine(line); }));
    sessionEvents_.push_back(e.SaveRequested.Add([this] { SaveParametrs(); }));
    sessionEvents_.push_back(e.MeterStart.Add([this] { Panel3->EnableTimer(); }));
    sessionEvents_.push_back(e.MetersClear.Add([this] { Panel3->Clear(); }));
    sessionEvents_.push_back(e.MetersStop.Add([this] { Panel3->TimerPLevel->stop(); }));
    sessionEvents_.push_back(e.DisplayChanged.Add([this] {
        Panel1->setText(QString::fromStdString(Session.Panel1Text()));
        Panel_DC->setText(QString::fromStdString(Session.PanelDcText()));
    }));
    Station.Attach(Session);
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    AskQuestion = [this](const QString& text) {
        return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    OpenDialog1 = [](QWidget* owner, const QString& folder) {
        return QFileDialog::getOpenFileName(owner, QTr("TForm1", "Читать лог"), folder, "Log File (*.log)");
    };
    BuildLayout();
    ConnectHandlers();
    FormCreate();
}

TForm1::~TForm1()
{
    // Closing may never have been asked for (a test, an exception): the same
    // finish, so no recording loses its tail and the writer ends.
    if (!closed_)
        FormClose();
}

void TForm1::ConnectHandlers()
{
    RecorderSession& s = Session;
    // The check boxes run their click handlers whenever their state changes,
    // by the operator or by code.
    connect(ChkMute, &QCheckBox::toggled, this, [this] { ChkMuteClick(); });
    connect(ChkDel_DC_Offset, &QCheckBox::toggled, this, [&s](bool on) { s.SetDcRemoval(on); });
    connect(ChkSignalLowDetect, &QCheckBox::toggled, this, [this, &s](bool on) {
        s.SetDetector(on);
        ChkSignalLowDetectClick();
    });
    connect(CBoxAutoStart, &QCheckBox::toggled, this, [this] { CBoxAutoStartClick(); });
    connect(CBox1H, &QCheckBox::toggled, this, [this, &s](bool on) {
        s.SetEvenHour(on);
        CBox1HClick();
    });
    connect(ChkDelRotation, &QCheckBox::toggled, this, [this, &s](bool on) {
        s.SetDeletion(on);
        ChkDelRotationClick();
    });
    connect(ChkBoxSaveMP3, &QCheckBox::toggled, this, [&s](bool on) { s.SetSaveMp3(on); });

    connect(SEdTimeDetect, &QSpinBox::valueChanged, this, [this] { SEdTimeDetectChange(); });
    connect(SEdLevelDetect, &QSpinBox::valueChanged, this, [this] { SEdLevelDetectChange(); });
    connect(SEDelRotation, &QSpinBox::valueChanged, this, [this] { SEDelRotationChange(); });
    connect(LogSearch, &QLineEdit::returnPressed, this, [this] { LogSearchNext(); });
    auto* findAgain = new QShortcut(QKeySequence::FindNext, fmReadLog, nullptr, nullptr,
                                    Qt::WidgetWithChildrenShortcut);
    connect(findAgain, &QShortcut::activated, this, [this] { LogSearchNext(); });
    // D93: what a long log held is given back when the viewer closes.
    fmReadLog->OnHide = [this](QWidget*) { Memo2->Clear(); };
    DeletionSettle = new QTimer(this);
    DeletionSettle->setSingleShot(true);
    DeletionSettle->setInterval(1500);
    connect(DeletionSettle, &QTimer::timeout, this, [this] { DeletionCountSettled(); });
    connect(SEDelRotation, &QSpinBox::editingFinished, this, [this] { DeletionCountSettled(); });
    connect(MaskEdit1, &QLineEdit::textChanged, this, [&s](const QString& text) { s.SetInterval(text.toStdString()); });
    DirectoryEdit1->OnAfterDialog = [this](TDirectoryEdit* sender, QString& name, bool& action) {
        DirectoryEdit1AfterDialog(sender, name, action);
    };

    // Combo boxes: only the operator's choice is a change event.
    connect(CBoxBitRate, &QComboBox::activated, this, [this] { CBoxModeChange(); });
    connect(CBoxMode, &QComboBox::activated, this, [this] { CBoxModeChange(); });
    connect(CBoxADevice, &QComboBox::activated, this, [this] { CBoxADeviceChange(); });
    connect(CBoxInOut, &QComboBox::activated, this, [this] { CBoxInOutChange(); });
    connect(CBoxInputLine, &QComboBox::activated, this, [this] { CBoxInputLineChange(); });
    GaugeLevel->OnPercentCharge = [this](double percent) { GaugeLevelPercentCharge(percent); };
    Mixer.OnLineChange = [this](TAudioMixer* sender, std::int32_t h, std::int32_t id) {
        MixerLineChange(sender, h, id);
    };
    Mixer.OnControlChange = [this](TAudioMixer* sender, std::int32_t h, std::int32_t id) {
        MixerControlChange(sender, h, id);
    };

    connect(RecordBtn, &QPushButton::clicked, this, [this] { RecordBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TForm1::FormCreate()
{
    setWindowTitle(FormTitle);
    Memo1->clear();
    ApplyStoredParametrs(stored_);
    if (CBoxAutoStart->isChecked())
        Timer1->start();
}

void TForm1::ApplyStoredParametrs(const Parametrs& p)
{
    ShowStoredPosition(p.FormLeft, p.FormTop);
    CBoxMode->setCurrentIndex(p.MP3_Mode);
    CBoxBitRate->setCurrentIndex(p.MP3_BitRate);
    Session.SetEncoder(BitRateAt(CBoxBitRate->currentIndex()), static_cast<Mp3Mode>(CBoxMode->currentIndex()));
    MaskEdit1->setText(QString::fromStdString(p.TimeLength));
    // The session has the folder from the same settings; the box shows it as stored.
    DirectoryEdit1->SetText(QString::fromStdString(p.PathWav));
    LogReadFolder = p.PathReadLog;
    ChkBoxSaveMP3->setChecked(p.ChkBoxSaveMP3);
    CBoxAutoStart->setChecked(p.ChkAutoStart);
    CBox1H->setChecked(p.Chk1H);
    ChkDelRotation->setChecked(p.ChkDelRotation);
    {
        // The stored count is no change by the operator: applied as it is.
        const QSignalBlocker quiet(SEDelRotation);
        SEDelRotation->setValue(p.CountDelRotation);
        AppliedDeletionCount = SEDelRotation->value();
        Session.SetDeletionDays(AppliedDeletionCount);
    }
    ChkSignalLowDetect->setChecked(p.ChkSignalLowDetect);
    SEdLevelDetect->setValue(p.LevelDetect);
    SEdTimeDetect->setValue(p.TimeDetect);

    // The mixer panel, restored through its own handlers.
    CBoxADevice->clear();
    for (std::int32_t i = 0; i < Mixer.DeviceCount; ++i) {
        Mixer.SetMixerId(i);
        CBoxADevice->addItem(QString::fromStdString(Mixer.ProductName));
    }
    CBoxADevice->setCurrentIndex(CBoxADevice->count() > 0 ? 0 : -1);
    SelectLastEqual(CBoxADevice, p.RecDevice);
    CBoxADeviceChange();
    SelectLastEqual(CBoxInputLine, p.RecLine);
    // D90: only what the store holds is written; a first start shows the
    // card's own level and mute (read by the line's handler) and leaves them.
    if (p.ChkMuteStored) {
        ChkMute->setChecked(p.ChkMute);
        ChkMuteClick();
    }
    if (p.RecLevelStored) {
        GaugeLevel->SetProgress(p.RecLevel);
        GaugeLevelPercentCharge(GaugeLevel->Progress() / 100.0);
    }
}

void TForm1::ShowStoredPosition(int left, int top)
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    move(PlaceOnScreens(QRect(QPoint(left, top), frameGeometry().size()), screens,
                        primary ? primary->availableGeometry() : QRect()));
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A display without a window manager may never activate the window: the
    // first show stands for the first activation then.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TForm1::FormActivate()
{
    // Returning from a modal window is no new activation: this runs once.
    if (activated_ || closed_)
        return;
    activated_ = true;
    if (CBox1H->isChecked())
        MaskEdit1->setText(EvenHourInterval);
    Session.StartLog();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!closed_)
        FormClose();
    event->accept();
}

void TForm1::FormClose()
{
    closed_ = true;
    Timer1->stop();
    // D7: the encoder's tail goes into the file as Stop puts it there.
    if (Recording())
        StopBtnClick();
    else
        Session.StopCapture();
    SaveParametrs();
    Session.CloseLog(); // the exit record; the wait is bounded
}

Parametrs TForm1::ControlsParametrs()
{
    Parametrs p;
    p.FormTop = y();
    p.FormLeft = x();
    p.MP3_Mode = CBoxMode->currentIndex();
    p.MP3_BitRate = CBoxBitRate->currentIndex();
    p.ChkBoxSaveMP3 = ChkBoxSaveMP3->isChecked();
    p.ChkAutoStart = CBoxAutoStart->isChecked();
    p.Chk1H = CBox1H->isChecked();
    p.ChkDelRotation = ChkDelRotation->isChecked();
    p.CountDelRotation = SEDelRotation->value();
    p.PathWav = Session.OutputFolder();
    p.TimeLength = MaskEdit1->text().toStdString();
    p.PathReadLog = LogReadFolder;
    // D139: a stream's address is no mixer's name, so the mixer's box cannot hold it.
    p.RecDevice = IsStreamAddress(stored_.RecDevice) ? stored_.RecDevice : Selected(CBoxADevice);
    p.RecLine = Selected(CBoxInputLine);
    p.RecLevel = GaugeLevel->Progress();
    p.ChkMute = ChkMute->isChecked();
    p.ChkSignalLowDetect = ChkSignalLowDetect->isChecked();
    p.TimeDetect = SEdTimeDetect->value();
    p.LevelDetect = SEdLevelDetect->value();
    return p;
}

void TForm1::SaveParametrs()
{
    // What the operator typed into the folder box becomes the output folder at every save.
    UseFolderBox();
    kalvo::SaveParametrs(services_.Store, services_.Prefix, ControlsParametrs());
}

void TForm1::UseFolderBox()
{
    UseOutputFolder(DirectoryEdit1->Text().toStdString());
}

void TForm1::UseOutputFolder(const std::string& text)
{
    // The session holds the folder in use and makes it a folder path; the box shows what it made.
    DirectoryEdit1->SetText(QString::fromStdString(Session.SetOutputFolder(text)));
}

void TForm1::AddJournalLine(const std::string& line)
{
    Memo1->appendPlainText(QString::fromStdString(line));
}

} // namespace kalvo
