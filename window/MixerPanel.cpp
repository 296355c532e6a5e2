// The mixer panel: device → destination → source line cascade, the line's
// level on the gauge and its mute (or selection) on the check box, following
// changes that other programs make to the mixer.
//
// With no destination selected (no mixer device, a device that would not open,
// one without destinations) the handlers do nothing, and MixerBusy is only
// ever set around a write that is actually made, so it is never left set.

#include "window/Words.h"
#include "window/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>

#include <cmath>

namespace kalvo {
namespace {

QString LevelText(int percent)
{
    return QTr("TForm1", "Уровень %1 %").arg(percent);
}

} // namespace

std::int32_t TForm1::DestIndex() const
{
    return CBoxInOut->currentIndex();
}

std::int32_t TForm1::ConnIndex() const
{
    return CBoxInputLine->currentIndex();
}

void TForm1::CBoxADeviceChange()
{
    if (Mixer.DeviceCount <= 0)
        return;
    Mixer.SetMixerId(CBoxADevice->currentIndex());
    if (Mixer.MixerId() == -1)
        return;
    TMixerDestinations& destinations = Mixer.Destinations();
    if (destinations.Count() > 0) {
        CBoxInOut->clear();
        for (std::int32_t i = 0; i < destinations.Count(); ++i)
            CBoxInOut->addItem(QString::fromStdString(destinations.GetDestination(i)->LineInfo.szName));
        CBoxInOut->setCurrentIndex(CBoxInOut->count() - 1);
    }
    CBoxInOutChange();
}

void TForm1::CBoxInOutChange()
{
    if (Mixer.DeviceCount <= 0 || DestIndex() < 0)
        return;
    TMixerDestinations& destinations = Mixer.Destinations();
    // A device that would not open has an empty tree: the boxes keep their
    // items and the re-read below finds nothing.
    if (DestIndex() < destinations.Count()) {
        CBoxInputLine->clear();
        const TMixerConnections& connections = destinations.GetDestination(DestIndex())->Connections;
        for (std::int32_t i = 0; i < connections.Count(); ++i)
            CBoxInputLine->addItem(QString::fromStdString(connections.GetConnection(i)->LineInfo.szName));
        if (CBoxInputLine->count() > 0)
            CBoxInputLine->setCurrentIndex(0);
    }
    CBoxInputLineChange();
}

void TForm1::CBoxInputLineChange()
{
    if (MixerBusy || DestIndex() < 0)
        return;
    LineVolume line;
    Mixer.GetLineVolume(DestIndex(), ConnIndex(), line);
    GaugeLevel->SetProgress(VolumeToPercent(line.LeftVolume)); // D89
    GaugeLevel->SetText(LevelText(GaugeLevel->Progress()));
    ChkMute->setText(line.MuteFromSelect ? QTr("TForm1", "Выбран") : QTr("TForm1", "Выключен"));
    // A change of state runs ChkMuteClick, which writes the state just read back.
    ChkMute->setChecked(line.MuteValue != 0);
}

void TForm1::ChkMuteClick()
{
    if (DestIndex() < 0)
        return;
    MixerBusy = true; // D11: cleared on every path out
    Mixer.SetLineMute(DestIndex(), ConnIndex(), ChkMute->isChecked());
    QCoreApplication::processEvents();
    MixerBusy = false;
}

void TForm1::GaugeLevelPercentCharge(double Percent)
{
    if (DestIndex() < 0)
        return;
    MixerBusy = true;
    // D89: the text, the bar and the stored level are the one rounded percent.
    const int percent = static_cast<int>(std::lround(std::clamp(Percent, 0.0, 1.0) * 100));
    const std::uint16_t level = PercentToVolume(percent);
    Mixer.SetLineVolume(DestIndex(), ConnIndex(), level, level, -1);
    GaugeLevel->SetText(LevelText(percent));
    QCoreApplication::processEvents();
    MixerBusy = false;
}

void TForm1::MixerLineChange(TAudioMixer*, std::int32_t, std::int32_t) {}

void TForm1::MixerControlChange(TAudioMixer*, std::int32_t, std::int32_t)
{
    // Any control of the open device, changed by the panel or another program.
    CBoxInputLineChange();
}

} // namespace kalvo
