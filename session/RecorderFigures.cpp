/*
 * Holds the latest recorder snapshot behind a mutex and renders it in the Prometheus text format.
 * Update replaces the snapshot whole, and Snapshot and MetricsText work from a copy, so a reader
 * on another thread keeps no reference into shared state. The station name is read without the
 * lock and so must be set before other threads ask for the text.
 */
#include "session/RecorderFigures.h"

#include "common/Decimal.h"
#include "common/MetricsText.h"

#include <cmath>

namespace kalvo {
namespace {

// Prometheus spells digital silence's loudness -Inf.
std::string Level(double value)
{
    // A NaN is not finite and compares false with 0, so it comes out as -Inf too.
    return std::isfinite(value) ? DecibelText(value, 2) : value > 0 ? "+Inf" : "-Inf";
}

} // namespace

void RecorderFigures::Update(const RecorderSnapshot& snapshot)
{
    std::lock_guard lock(mutex_);
    snapshot_ = snapshot;
}

RecorderSnapshot RecorderFigures::Snapshot() const
{
    std::lock_guard lock(mutex_);
    return snapshot_;
}

std::string RecorderFigures::MetricsText() const
{
    // One copy serves the whole text: its figures belong to the same update, and the lock is free
    // again before the formatting begins, so Update does not wait for it.
    const RecorderSnapshot s = Snapshot();
    kalvo::MetricsText m(station_);
    m.Family("kalvorec_recording", "gauge", "1 while recording.");
    m.Sample("kalvorec_recording", std::to_string(s.Recording ? 1 : 0));
    m.Family("kalvorec_current_file_info", "gauge", "The file being written.");
    // The path is a label and the value is a constant 1; with no file open the family is declared
    // but has no sample.
    if (!s.CurrentFile.empty())
        m.Sample("kalvorec_current_file_info", "1", "file=\"" + kalvo::MetricsText::LabelValue(s.CurrentFile) + "\"");
    m.Family("kalvorec_files_written_total", "counter", "Recording files finished in this run.");
    m.Sample("kalvorec_files_written_total", std::to_string(s.FilesWritten));
    m.Family("kalvorec_bytes_written_total", "counter", "MP3 bytes written in this run.");
    m.Sample("kalvorec_bytes_written_total", std::to_string(s.BytesWritten));
    m.Family("kalvorec_silences_total", "counter", "Silences the detector reported in this run.");
    m.Sample("kalvorec_silences_total", std::to_string(s.Silences));
    // D87: in base units, as Prometheus wants them.
    m.Family("kalvorec_audio_lost_seconds_total", "counter", "Audio lost in this run.");
    // Divided as a double, since an integer division would drop the fraction: 1,234 ms becomes
    // 1.234 s, and three decimals keep every millisecond.
    m.Sample("kalvorec_audio_lost_seconds_total", DecimalText(static_cast<double>(s.AudioLostMs) / 1000.0, 3));
    m.Family("kalvorec_peak_dbfs", "gauge", "The last buffer's peak level.");
    m.Sample("kalvorec_peak_dbfs", std::to_string(s.PeakLeftDb), "channel=\"left\"");
    m.Sample("kalvorec_peak_dbfs", std::to_string(s.PeakRightDb), "channel=\"right\"");
    m.Family("kalvorec_silence_in_progress", "gauge", "1 while the detector sees a silence longer than its length.");
    m.Sample("kalvorec_silence_in_progress", s.SilenceMs > 0 ? "1" : "0");
    m.Family("kalvorec_silence_seconds", "gauge", "How long the silence running now has lasted.");
    m.Sample("kalvorec_silence_seconds", DecimalText(static_cast<double>(s.SilenceMs) / 1000.0, 3));
    // Left out until a whole second has been measured, so that a missing reading is not taken for
    // silence.
    if (s.Levels) {
        m.Family("kalvorec_loudness_momentary_lufs", "gauge", "Momentary loudness (400 ms) at the last whole second.");
        m.Sample("kalvorec_loudness_momentary_lufs", Level(s.Levels->Momentary));
        m.Family("kalvorec_loudness_shortterm_lufs", "gauge", "Short-term loudness (3 s) at the last whole second.");
        m.Sample("kalvorec_loudness_shortterm_lufs", Level(s.Levels->ShortTerm));
        m.Family("kalvorec_true_peak_dbtp", "gauge", "The last whole second's true peak.");
        m.Sample("kalvorec_true_peak_dbtp", Level(s.Levels->TruePeak[0]), "channel=\"left\"");
        m.Sample("kalvorec_true_peak_dbtp", Level(s.Levels->TruePeak[1]), "channel=\"right\"");
    }
    // An unknown figure is left out, because a 0 would read as a full disk.
    if (s.FreeBytesKnown) {
        m.Family("kalvorec_output_free_bytes", "gauge", "Bytes free to the recorder in the output folder.");
        m.Sample("kalvorec_output_free_bytes", std::to_string(s.FreeBytes));
    }
    return m.Text();
}

} // namespace kalvo
