#pragma once
// TForm1, the operator's main window: every control of the recorder, its
// start-up (FormCreate), first activation (FormActivate, which starts the log
// writer) and close (FormClose). The handlers are methods named control +
// event; they live in one file per concern:
//   MainWindowLayout.cpp   the controls at their designed places
//   MainWindow.cpp         start-up, activation, close, settings load and save
//   RecordingHandlers.cpp  record, stop, autostart, detector, deletion, folder
//   MixerPanel.cpp         the mixer panel's cascade
//   LogViewer.cpp          reading a log into the viewer
// Qt signals stand for the click and change events; a check box or spin edit
// changed by code runs its handler as one changed by the operator does.
// Main thread only.

#include "mixer/AudioMixer.h"
#include "common/Clock.h"
#include "controls/DirectoryEdit.h"
#include "controls/LevelMeters.h"
#include "settings/Parametrs.h"
#include "session/RecorderSession.h"
#include "session/StationListeners.h"
#include "settings/SettingsStore.h"
#include "controls/SpeedForm.h"
#include "controls/TextGauge.h"

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

namespace kalvo {
class TLogListing;
}

namespace kalvo {

inline constexpr const char* FormTitle = "Kalvo Ridozeda - build 1.16";
// D15: the journal keeps its last lines only, so months of them cannot grow
// the window's memory without end.
inline constexpr int JournalLineCap = 10000;

// The text of a combo box's selected item; empty when none is selected.
std::string Selected(const QComboBox* box);

// What the window runs on: the settings file, the capture and mixer services
// and the clock (real ones in the program, fakes and a manual clock in tests).
struct FormServices {
    SettingsStore& Store;
    std::string Prefix;        // the settings section, "kalvorec\"
    std::string ProgramFolder; // default of the output and log-reading folders
    const Clock& clock;
    CaptureService& Capture;
    MixerService& Mixers;
    SessionOptions Session; // log base path, writer period, device by name
};

class TForm1 : public QWidget {
    // First: the session is made from what they hold.
    FormServices services_;
    Parametrs stored_; // read once before the components are made (the log keys need it)

public:
    // Builds every control and component, then runs FormCreate.
    explicit TForm1(FormServices services);
    ~TForm1() override;

    // Start-up, activation and close.
    void FormCreate();
    void FormActivate();
    void FormClose();

    // Settings: the nineteen values as the controls hold them, and their save.
    Parametrs ControlsParametrs();
    void SaveParametrs();
    // The one way the window changes the output folder: through the session,
    // from the folder box's text or a folder chosen in the dialog.
    void UseFolderBox();
    void UseOutputFolder(const std::string& text);

    // Recording control.
    void RecordBtnClick();
    void StopBtnClick();
    void Timer1Timer();
    void CBoxAutoStartClick();
    void CBox1HClick();
    bool Recording() const { return Session.Recording(); }

    // Detector, encoder, deletion and output folder.
    void ChkSignalLowDetectClick();
    void SEdLevelDetectChange();
    void SEdTimeDetectChange();
    void CBoxModeChange();
    void ChkDelRotationClick();
    void SEDelRotationChange();
    // The viewer's search: the next line holding LogSearch's text.
    void LogSearchNext();
    void DeletionCountSettled();
    void DirectoryEdit1AfterDialog(TDirectoryEdit* Sender, QString& Name, bool& Action);

    // The mixer panel.
    void CBoxADeviceChange();
    void CBoxInOutChange();
    void CBoxInputLineChange();
    void ChkMuteClick();
    void GaugeLevelPercentCharge(double Percent);
    void MixerLineChange(TAudioMixer* Sender, std::int32_t MixerH, std::int32_t ID);
    void MixerControlChange(TAudioMixer* Sender, std::int32_t MixerH, std::int32_t ID);

    // The log viewer.
    void BitBtn1Click();
    // Lists a log file into Memo2; false with error set when it cannot be read.
    bool ListLog(const std::string& path, std::string& error);

    // A journal line into Memo1.
    void AddJournalLine(const std::string& line);

    // The controls, named as the layout names them.
    QComboBox* CBoxADevice = nullptr;
    QComboBox* CBoxInOut = nullptr;
    QComboBox* CBoxInputLine = nullptr;
    QCheckBox* ChkMute = nullptr;
    TTextGauge* GaugeLevel = nullptr;
    QCheckBox* ChkDel_DC_Offset = nullptr;
    QLabel* Panel_DC = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* CBoxBitRate = nullptr;
    QComboBox* CBoxMode = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* ChkSignalLowDetect = nullptr;
    QLabel* Label3 = nullptr;
    QSpinBox* SEdTimeDetect = nullptr;
    QLabel* Label4 = nullptr;
    QSpinBox* SEdLevelDetect = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* CBoxAutoStart = nullptr;
    QCheckBox* CBox1H = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QCheckBox* ChkDelRotation = nullptr;
    QSpinBox* SEDelRotation = nullptr;
    QLabel* Label5 = nullptr;
    QCheckBox* ChkBoxSaveMP3 = nullptr;
    QPushButton* RecordBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QLabel* Panel1 = nullptr;
    TDirectoryEdit* DirectoryEdit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    TLevelMeters* Panel3 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TSpeedForm* fmReadLog = nullptr;
    TLogListing* Memo2 = nullptr;
    QLineEdit* LogSearch = nullptr;
    QTimer* Timer1 = nullptr;
    // D91: the deletion count acts once the operator has settled on it.
    QTimer* DeletionSettle = nullptr;
    int AppliedDeletionCount = 0;
    int CBoxAutoStartTag = 9; // the countdown's ticks left

    // The window's module-level state. The hooks, the service notifier and the
    // figures are made first and go last, after the session's last file.
    StationListeners Station;
    RecorderSession Session; // the log writer, pipeline, AudioIn1 and recording control
    TAudioMixer Mixer;
    bool MixerBusy = false;
    std::string LogReadFolder;

    // A message box on the window; replaceable so that a test can answer it.
    std::function<void(const QString& text)> ShowMessage;
    // A yes-or-no question on the window; replaceable so that a test can answer it.
    std::function<bool(const QString& text)> AskQuestion;
    // The log file dialog at a folder; empty when cancelled. Replaceable likewise.
    std::function<QString(QWidget* owner, const QString& folder)> OpenDialog1;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    void ConnectHandlers();
    void ApplyStoredParametrs(const Parametrs& stored);
    void ShowStoredPosition(int left, int top);
    void ShowRecordingState(bool recording);
    void PostRotateRequest();
    std::int32_t DestIndex() const;
    std::int32_t ConnIndex() const;

    bool activated_ = false;
    bool listing_ = false; // a log is being listed: the viewer's button waits
    bool closed_ = false;
    std::vector<Listeners<>::Subscription> sessionEvents_;
    std::vector<Listeners<const std::string&>::Subscription> sessionTexts_;
};

} // namespace kalvo
