#include "session/RecorderFigures.h"

namespace kalvo {
namespace {

std::string LabelValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

void Metric(std::string& text, const char* name, const char* type, const char* help, const std::string& samples)
{
    text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + samples;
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
    const RecorderSnapshot s = Snapshot();
    std::string t;
    Metric(t, "kalvorec_recording", "gauge", "1 while recording.",
           "kalvorec_recording " + std::to_string(s.Recording ? 1 : 0) + "\n");
    Metric(t, "kalvorec_current_file_info", "gauge", "The file being written.",
           s.CurrentFile.empty() ? std::string()
                                 : "kalvorec_current_file_info{file=\"" + LabelValue(s.CurrentFile) + "\"} 1\n");
    Metric(t, "kalvorec_files_written_total", "counter", "Recording files finished in this run.",
           "kalvorec_files_written_total " + std::to_string(s.FilesWritten) + "\n");
    Metric(t, "kalvorec_bytes_written_total", "counter", "MP3 bytes written in this run.",
           "kalvorec_bytes_written_total " + std::to_string(s.BytesWritten) + "\n");
    Metric(t, "kalvorec_silences_total", "counter", "Silences the detector reported in this run.",
           "kalvorec_silences_total " + std::to_string(s.Silences) + "\n");
    Metric(t, "kalvorec_audio_lost_milliseconds_total", "counter", "Audio lost in this run.",
           "kalvorec_audio_lost_milliseconds_total " + std::to_string(s.AudioLostMs) + "\n");
    Metric(t, "kalvorec_peak_dbfs", "gauge", "The last buffer's peak level.",
           "kalvorec_peak_dbfs{channel=\"left\"} " + std::to_string(s.PeakLeftDb) +
               "\nkalvorec_peak_dbfs{channel=\"right\"} " + std::to_string(s.PeakRightDb) + "\n");
    return t;
}

} // namespace kalvo
