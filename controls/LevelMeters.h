#pragma once
// The two peak meters WaveL and WaveR on their panel Panel3, fed from the
// pipeline's meter readings. Main thread only: the buffer handler writes the
// arrays and the TimerPLevel ticks read them on the same thread.
// Levels are 16-bit amplitudes (0 to 32768) shown on a 96 dB scale.

#include "common/MeterReadings.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>

namespace kalvo {

// dB below full scale as a whole number, 0 to 96; 96 for anything under 1.
std::int32_t AmplitudeToDb(std::int32_t Amplitude);
// Row of a level in a box H rows high: 0 dB on row 0, 96 dB on row H.
int LevelRow(std::int32_t Amplitude, int H);

// A box that keeps what was last painted into it, as a paint box on screen does
// between ticks; Qt's paint event copies that picture out.
class TMeterBox : public QWidget {
public:
    explicit TMeterBox(QWidget* parent);
    // Fills columns 1 to W - 2 of rows a to b - 1 (b to a - 1 when b < a).
    void Band(int a, int b, const QColor& colour);
    void Clear(); // the whole box in the window colour
    const QImage& Picture();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void EnsurePicture();

    QImage picture_;
};

class TLevelMeters : public QFrame {
public:
    TLevelMeters(const MeterReadings& readings, QWidget* parent = nullptr);

    TMeterBox* WaveL;
    TMeterBox* WaveR;
    QTimer* TimerPLevel;
    std::int32_t MeterPosition = 0; // the buffer's segment shown next, the meters' own (D110)

    // What the pipeline calls after each buffer: its segments are shown from
    // the first; enabling a running timer keeps its rhythm.
    void EnableTimer();
    void TimerPLevelTimer();
    // At start and stop of recording.
    void Stop();
    void Clear();

private:
    void PaintBox(TMeterBox* box, int channel, int position);

    const MeterReadings& readings_;
};

} // namespace kalvo
