#pragma once
// The stored settings: their names, encodings, defaults and ranges, loaded
// from and saved to the settings store, and what the pipeline reads of them.

#include "RecorderSettings.h"
#include "SettingsStore.h"

#include <array>
#include <string>
#include <string_view>

namespace kalvo {

inline constexpr std::array<std::string_view, 14> BitRateItems = {
    "32", "40", "48", "56", "64", "80", "96", "112", "128", "160", "192", "224", "256", "320"};
inline constexpr std::array<std::string_view, 4> ModeItems = {"Stereo", "JStereo", "DualChannel", "Mono"};

// The nineteen values in the order SaveParametrs writes them, then the two
// log cipher settings (read only: they are written by hand when wanted).
inline constexpr std::array<std::string_view, 21> SettingNames = {
    "FormTop", "FormLeft", "MP3_Mode", "MP3_BitRate", "ChkBoxSaveMP3", "ChkAutoStart", "Chk1H",
    "ChkDelRotation", "CountDelRotation", "PathWav", "TimeLength", "PathReadLog", "RecDevice", "RecLine",
    "RecLevel", "ChkMute", "ChkSignalLowDetect", "TimeDetect", "LevelDetect", "LogKeys", "LogMarker"};

bool IsSettingName(std::string_view name);

struct Parametrs {
    int FormTop = 0;
    int FormLeft = 0;
    int MP3_Mode = 0;     // index into ModeItems; -1 none selected
    int MP3_BitRate = 8;  // index into BitRateItems; -1 none selected
    bool ChkBoxSaveMP3 = true;
    bool ChkAutoStart = true;
    bool Chk1H = true;
    bool ChkDelRotation = true;
    int CountDelRotation = 30; // 1 to 1000
    std::string PathWav;       // with a trailing separator
    std::string TimeLength = "01:00:00";
    std::string PathReadLog;
    std::string RecDevice;
    std::string RecLine;
    int RecLevel = 100; // 0 to 100
    bool ChkMute = false;
    bool ChkSignalLowDetect = true;
    int TimeDetect = 800;  // 1 to 1000 ms
    int LevelDetect = -60; // -96 to 0 dB
    std::string LogKeys;   // hex; empty for the built-in keys
    std::string LogMarker;
    // Whether the file held a level and a mute state at all (not the defaults).
    bool RecLevelStored = false;
    bool ChkMuteStored = false;
};

// D37: what the settings file holds that the program ignores (no section of
// this executable but others, names it does not know), as one line for
// standard error; empty when nothing is ignored.
std::string IgnoredSettingsText(const SettingsStore& store, const std::string& section);

// "kalvorec\" for an executable named kalvorec.
std::string SettingsPrefix(const std::string& executableFileName);

// Reads every value; absent, empty or malformed ones give the defaults, numbers
// are brought into their controls' ranges, an index outside its list selects
// nothing. programFolder is the default of both folders.
Parametrs LoadParametrs(SettingsStore& store, const std::string& prefix, const std::string& programFolder);
// Writes the nineteen values in order; check boxes as "No" then "Yes" when ticked.
void SaveParametrs(SettingsStore& store, const std::string& prefix, const Parametrs& values);

// What the pipeline reads, filled from the stored values.
RecorderSettings ToRecorderSettings(const Parametrs& values);

} // namespace kalvo
