// Record, stop and autostart; the detector, encoder, deletion and output
// folder handlers. Each keeps the widgets' side and calls the recording core.

#include "settings/Folders.h"
#include "window/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace kalvo {

void TForm1::ShowRecordingState(bool recording)
{
    // The stop button lies under the record button: hiding one shows the other.
    RecordBtn->setVisible(!recording);
}

void TForm1::RecordBtnClick()
{
    if (closed_ || Recording())
        return;
    ChkBoxSaveMP3->setEnabled(false);
    Timer1->stop();
    DirectoryEdit1->SetText(QString::fromStdString(AddBackslash(DirectoryEdit1->Text().toStdString())));
    Session.Control.RecDevice = Selected(CBoxADevice);
    const auto outcome = Session.Control.RecordBtnClick();
    // A refused start leaves the save box disabled and the countdown stopped
    // until a later stop; a device failure still switches to recording.
    if (outcome != RecordingControl::StartOutcome::Started && outcome != RecordingControl::StartOutcome::DeviceFailed)
        return;
    CBox1H->setEnabled(false);
    ShowRecordingState(true);
}

void TForm1::StopBtnClick()
{
    ChkBoxSaveMP3->setEnabled(true);
    Session.Control.StopBtnClick(); // capture, encoder tail, meters, settings
    CBox1H->setEnabled(true);
    ShowRecordingState(false);
}

void TForm1::Timer1Timer()
{
    if (!CBoxAutoStart->isChecked() || !CBoxAutoStart->isEnabled())
        return;
    --CBoxAutoStartTag;
    CBoxAutoStart->setText("Автостарт " + QString::number(CBoxAutoStartTag));
    if (CBoxAutoStartTag == 0) {
        CBoxAutoStart->setEnabled(false);
        Timer1->stop();
        RecordBtnClick();
    }
}

void TForm1::CBoxAutoStartClick()
{
    // Any change of the box ends the countdown for the rest of the run.
    Timer1->stop();
}

void TForm1::CBox1HClick()
{
    if (CBox1H->isChecked()) {
        MaskEdit1->setEnabled(false);
        MaskEdit1->setText("01:00:00");
    } else {
        MaskEdit1->setEnabled(true);
    }
}

void TForm1::ChkSignalLowDetectClick()
{
    const bool on = ChkSignalLowDetect->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4),
                       static_cast<QWidget*>(SEdTimeDetect), static_cast<QWidget*>(SEdLevelDetect)})
        w->setEnabled(on);
}

void TForm1::SEdLevelDetectChange()
{
    Session.Settings.SEdLevelDetect = SEdLevelDetect->value();
    Session.Pipeline.SEdLevelDetectChange();
}

void TForm1::SEdTimeDetectChange()
{
    Session.Settings.SEdTimeDetect = SEdTimeDetect->value();
    Session.Pipeline.SEdTimeDetectChange();
}

void TForm1::CBoxModeChange()
{
    Session.Settings.CBoxBitRate = Selected(CBoxBitRate);
    Session.Settings.CBoxMode = CBoxMode->currentIndex();
    Session.Pipeline.CBoxModeChange();
}

void TForm1::PostRotateRequest()
{
    // Before the log writer runs (the settings load) nothing is posted. The
    // request carries its own copy of the folder and the count (D10).
    if (Session.Log.Channel.ThreadId() != 0 && ChkDelRotation->isChecked())
        Session.Log.Channel.PostRotate(RotateRequest{Session.Pipeline.OutputFolder(), SEDelRotation->value()});
}

void TForm1::ChkDelRotationClick()
{
    PostRotateRequest();
}

void TForm1::SEDelRotationChange()
{
    // The spin edit reports committed values only (D10), each within 1 to 1000.
    Session.Settings.SEDelRotation = SEDelRotation->value();
    PostRotateRequest();
}

void TForm1::DirectoryEdit1AfterDialog(TDirectoryEdit*, QString& Name, bool&)
{
    DirectoryEdit1->SetText(QString::fromStdString(Session.Pipeline.SetOutputFolder(Name.toStdString())));
}

} // namespace kalvo
