// Record, stop and autostart; the detector, encoder, deletion and output
// folder handlers. Each keeps the widgets' side and calls the recording core.

#include "settings/Folders.h"
#include "window/Words.h"
#include "window/MainWindow.h"
#include <QStringList>
#include <QSignalBlocker>
#include "eventlog/OldRecordings.h"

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
    // D92: the focus goes with it; left to Qt it moved on to the folder box,
    // text selected, where the next keystroke replaced the output folder.
    const QWidget* focus = focusWidget();
    const bool follow = focus == RecordBtn || focus == StopBtn || focus == nullptr;
    RecordBtn->setVisible(!recording);
    if (follow)
        (recording ? StopBtn : RecordBtn)->setFocus(Qt::OtherFocusReason);
}

void TForm1::RecordBtnClick()
{
    if (closed_ || Recording())
        return;
    ChkBoxSaveMP3->setEnabled(false);
    Timer1->stop();
    UseFolderBox();
    Session.SetRecDevice(Selected(CBoxADevice));
    const auto outcome = Session.Record();
    // A refused start leaves the save box disabled and the countdown stopped
    // until a later stop; a device failure still switches to recording.
    if (outcome != RecorderSession::StartOutcome::Started && outcome != RecorderSession::StartOutcome::DeviceFailed)
        return;
    CBox1H->setEnabled(false);
    ShowRecordingState(true);
}

void TForm1::StopBtnClick()
{
    ChkBoxSaveMP3->setEnabled(true);
    Session.Stop(); // capture, encoder tail, meters, settings
    CBox1H->setEnabled(true);
    ShowRecordingState(false);
}

void TForm1::Timer1Timer()
{
    if (!CBoxAutoStart->isChecked() || !CBoxAutoStart->isEnabled())
        return;
    --CBoxAutoStartTag;
    CBoxAutoStart->setText(QTr("TForm1", "Автостарт %1").arg(CBoxAutoStartTag));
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
        MaskEdit1->setText(EvenHourInterval);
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
    Session.SetDetectorLevel(SEdLevelDetect->value());
}

void TForm1::SEdTimeDetectChange()
{
    Session.SetDetectorTime(SEdTimeDetect->value());
}

void TForm1::CBoxModeChange()
{
    Session.SetEncoder(BitRateAt(CBoxBitRate->currentIndex()), static_cast<Mp3Mode>(CBoxMode->currentIndex()));
}

void TForm1::PostRotateRequest()
{
    Session.RequestDeletion();
}

void TForm1::ChkDelRotationClick()
{
    PostRotateRequest();
}

void TForm1::SEDelRotationChange()
{
    // D91: each wheel notch or arrow step is a value the operator passes
    // through; the count acts once they have settled (a pause, Enter, focus away).
    DeletionSettle->start();
}

void TForm1::DeletionCountSettled()
{
    DeletionSettle->stop();
    const int count = SEDelRotation->value();
    if (count == AppliedDeletionCount)
        return;
    // A count that would delete recordings asks first, saying what would go.
    if (ChkDelRotation->isChecked()) {
        const auto days = RecordingsDueForDeletion(Session.OutputFolder(), Session.Now(), count);
        if (!days.empty()) {
            int files = 0;
            QStringList names;
            for (const DeletedDay& d : days) {
                files += d.Files;
                names << QString::fromStdString(FormatDateText(d.Day));
            }
            const QString which =
                names.size() <= 6
                    ? names.join(", ")
                    : QTr("TForm1", "%1 … %2 (%3 дн.)").arg(names.front(), names.back()).arg(names.size());
            if (!AskQuestion(QTr("TForm1", "Хранить записи %1 дн.? Будут удалены файлы: %2, за %3.")
                                 .arg(count)
                                 .arg(files)
                                 .arg(which))) {
                const QSignalBlocker quiet(SEDelRotation);
                SEDelRotation->setValue(AppliedDeletionCount);
                return;
            }
        }
    }
    AppliedDeletionCount = count;
    // D10: the request carries this count, within 1 to 1000.
    Session.SetDeletionDays(count);
    PostRotateRequest();
}

void TForm1::DirectoryEdit1AfterDialog(TDirectoryEdit*, QString& Name, bool&)
{
    UseOutputFolder(Name.toStdString());
}

} // namespace kalvo
