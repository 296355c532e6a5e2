/*
 * Draws two peak meters by playing back a buffer's readings, one segment per timer tick.
 * EnableTimer rewinds to the first segment, each tick paints one segment into both boxes through
 * LevelRow, and the timer stops itself after the last. The boxes keep their pixels in an image, so
 * Band and Clear draw there and paintEvent copies the exposed part to the screen.
 */
#include "controls/LevelMeters.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace kalvo {
namespace {
const QColor Black(0x00, 0x00, 0x00);
const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Lime(0x00, 0xFF, 0x00);
const QColor Red(0xFF, 0x00, 0x00);
} // namespace

std::int32_t AmplitudeToDb(std::int32_t Amplitude)
{
    if (Amplitude < 1)
        return 96;
    const long double db = std::fabs(AmplitudeDb(Amplitude));
    return static_cast<std::int32_t>(db);
}

int LevelRow(std::int32_t Amplitude, int H)
{
    // The bar height is cut to whole rows before it is taken from H, so a level between two rows
    // lands on the lower one. In a box 385 rows high, 6 dB gives 90 / 96 * 385 = 360.9, cut to
    // 360, so row 25.
    return H - static_cast<int>(std::trunc((96.0 - AmplitudeToDb(Amplitude)) / 96.0 * H));
}

TMeterBox::TMeterBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMeterBox::resizeEvent(QResizeEvent*)
{
    EnsurePicture();
}

void TMeterBox::EnsurePicture()
{
    // Hidden widgets get their resize event only when shown; the picture must
    // follow the geometry before that.
    if (picture_.size() == size())
        return;
    // A new size drops what was painted, so the box stays blank until something is drawn again.
    picture_ = QImage(size(), QImage::Format_RGB32);
    picture_.fill(palette().color(QPalette::Window));
}

const QImage& TMeterBox::Picture()
{
    EnsurePicture();
    return picture_;
}

void TMeterBox::Clear()
{
    EnsurePicture();
    picture_.fill(palette().color(QPalette::Window));
    update();
}

void TMeterBox::Band(int a, int b, const QColor& colour)
{
    EnsurePicture();
    if (a == b || picture_.isNull())
        return;
    const int top = std::min(a, b), bottom = std::max(a, b); // bottom excluded
    const QRect band = QRect(1, top, width() - 2, bottom - top).intersected(picture_.rect());
    if (band.isEmpty())
        return;
    QPainter p(&picture_);
    p.fillRect(band, colour);
    update(band);
}

void TMeterBox::paintEvent(QPaintEvent* event)
{
    EnsurePicture();
    QPainter p(this);
    const QRect r = event->rect();
    p.drawImage(r.topLeft(), picture_, r);
}

// The readings are held by reference and must outlive the panel.
TLevelMeters::TLevelMeters(const MeterReadings& readings, QWidget* parent) : QFrame(parent), readings_(readings)
{
    setObjectName("Panel3");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFixedSize(45, 395);
    WaveL = new TMeterBox(this);
    WaveL->setObjectName("WaveL");
    WaveL->setGeometry(4, 4, 16, 385);
    WaveR = new TMeterBox(this);
    WaveR->setObjectName("WaveR");
    WaveR->setGeometry(24, 4, 16, 385);
    TimerPLevel = new QTimer(this);
    TimerPLevel->setObjectName("TimerPLevel");
    TimerPLevel->setInterval(190);
    connect(TimerPLevel, &QTimer::timeout, this, &TLevelMeters::TimerPLevelTimer);
}

void TLevelMeters::EnableTimer()
{
    MeterPosition = 0;
    if (!TimerPLevel->isActive())
        TimerPLevel->start();
}

void TLevelMeters::PaintBox(TMeterBox* box, int channel, int position)
{
    const int H = box->height();
    // A peak of 0 dB is moved down one row, which leaves row 0 black above the yellow mark.
    int h = LevelRow(readings_.PeakHold[channel][position], H);
    if (h == 0)
        h = 1;
    int b = LevelRow(readings_.SegmentPeaks[channel][position], H);
    // The green may not start inside the two-row yellow mark: with h = 25 it starts at row 27 at
    // the earliest.
    if (b < h + 2)
        b = h + 2;
    box->Band(0, h, Black);
    box->Band(h, h + 2, Yellow);
    box->Band(h + 2, b, Black);
    box->Band(b, H - 1, Lime);
}

void TLevelMeters::TimerPLevelTimer()
{
    const int p = MeterPosition;
    if (p < 0 || p >= MeterSegments) {
        // Nothing left to show of this buffer.
        TimerPLevel->stop();
        return;
    }
    PaintBox(WaveL, 0, p);
    PaintBox(WaveR, 1, p);
    // Both marks sit at the left box's row so that they line up.
    const int t = LevelRow(readings_.SilenceThreshold, WaveL->height());
    // Drawn after the boxes, since PaintBox would fill over the marks.
    WaveL->Band(t, t + 2, Red);
    WaveR->Band(t, t + 2, Red);
    MeterPosition = p + 1;
    if (MeterPosition == MeterSegments)
        TimerPLevel->stop();
}

void TLevelMeters::Stop()
{
    TimerPLevel->stop();
    Clear();
}

void TLevelMeters::Clear()
{
    WaveL->Clear();
    WaveR->Clear();
}

} // namespace kalvo
