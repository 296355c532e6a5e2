#pragma once
// The plain settings model: what the pipeline reads at run time. The window's
// controls and the headless runner fill it; fields are named after the controls
// that show them. Main thread only.

#include <string>

namespace kalvo {

struct RecorderSettings {
    bool ChkDel_DC_Offset = true;       // remove the DC offset
    bool ChkSignalLowDetect = true;     // silence detector on
    int SEdLevelDetect = -60;           // detector level, dB, -96 to 0
    int SEdTimeDetect = 800;            // detector length, ms, 1 to 1000
    bool ChkBoxSaveMP3 = true;          // write MP3 files
    bool CBox1H = true;                 // even-hour files; interval files when false
    std::string MaskEdit1 = "01:00:00"; // the interval
    bool ChkDelRotation = true;         // delete the recordings of the day N back
    int SEDelRotation = 30;             // N, days, 1 to 1000
    std::string CBoxBitRate = "128";    // the bitrate text, kbit/s
    int CBoxMode = 0;                   // 0 Stereo, 1 JStereo, 2 DualChannel, 3 Mono; -1 none
    std::string DirectoryEdit1;         // the output folder as typed
    int SilenceAlarmSeconds = 30;       // a running silence is announced after this long
};

} // namespace kalvo
