#pragma once
// The stored settings: their names, encodings, defaults and ranges, loaded
// from and saved to the settings store, and what the pipeline reads of them.

#include "recording/RecorderSettings.h"
#include "settings/SettingsStore.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kalvo {

inline constexpr std::array<std::string_view, 14> BitRateItems = {"32",  "40",  "48",  "56",  "64",  "80",  "96",
                                                                  "112", "128", "160", "192", "224", "256", "320"};
inline constexpr std::array<std::string_view, 4> ModeItems = {"Stereo", "JStereo", "DualChannel", "Mono"};

bool IsSettingName(std::string_view name);
// The bitrate at a list position, kbit/s; 0 for none (-1) or outside the list.
std::uint32_t BitRateAt(int index);
// Whether a bitrate is one of the list's.
bool IsListedBitRate(std::uint32_t kbps);

// The stored values as the program holds them; their defaults and ranges are
// those of SettingFields().
struct Parametrs {
    int FormTop = 0;
    int FormLeft = 0;
    int MP3_Mode = 0;    // index into ModeItems; -1 none selected
    int MP3_BitRate = 0; // index into BitRateItems; -1 none selected
    bool ChkBoxSaveMP3 = false;
    bool ChkAutoStart = false;
    bool Chk1H = false;
    bool ChkDelRotation = false;
    int CountDelRotation = 0; // 1 to 1000
    std::string PathWav;      // with a trailing separator
    std::string TimeLength;
    std::string PathReadLog;
    std::string RecDevice;
    // D141: the sound card's channels a station records, counted from 1: "3"
    // (a mono station, on both channels of its files) or "3,4"; empty: the first two.
    std::string Channels;
    // D141: how many channels the device is opened with when it takes several
    // counts (a sound server's plugin); 0: its fewest that hold the channels picked.
    int DeviceChannels = 0;
    std::string RecLine;
    int RecLevel = 0; // 0 to 100
    bool ChkMute = false;
    bool ChkSignalLowDetect = false;
    int TimeDetect = 0;  // 1 to 1000 ms
    int LevelDetect = 0; // -96 to 0 dB
    std::string LogKeys; // hex; empty for the built-in keys
    std::string LogMarker;
    // Station settings, written by hand: the event hooks' commands and when a
    // running silence raises OnSilenceStart.
    std::string OnFileClosed;
    std::string OnSilenceStart;
    std::string OnSilenceEnd;
    std::string OnCaptureLost;
    std::string OnCaptureBack;
    int SilenceAlarmSeconds = 0;
    int SilenceAlarmRepeatSeconds = 0; // D73: 0: the alarm comes once
    // D71: how long a hook may run before it is killed, 0 for no bound: all
    // hooks, and each on its own (-1: as HookTimeoutSeconds).
    int HookTimeoutSeconds = 60;
    int OnFileClosedTimeoutSeconds = -1;
    int OnSilenceStartTimeoutSeconds = -1;
    int OnSilenceEndTimeoutSeconds = -1;
    int OnCaptureLostTimeoutSeconds = -1;
    int OnCaptureBackTimeoutSeconds = -1;
    // D97: loudness limits, each off while empty, and how many seconds on end
    // a limit must be passed before OnLoudnessAlarm (and kept to before
    // OnLoudnessNormal).
    std::string LoudnessMaxLUFS;
    int LoudnessMaxSeconds = 10;
    std::string LoudnessMinLUFS;
    int LoudnessMinSeconds = 30;
    std::string TruePeakMaxDBTP;
    int TruePeakMaxSeconds = 1;
    std::string OnLoudnessAlarm;
    std::string OnLoudnessNormal;
    int OnLoudnessAlarmTimeoutSeconds = -1;
    int OnLoudnessNormalTimeoutSeconds = -1;
    // The archive server: where the recorder serves it (empty: not at all), and
    // the token every request then needs (empty: loopback only, no token).
    std::string HttpListen;
    std::string HttpToken;
    // D80: host names the archive answers to besides addresses and this machine's name, comma-separated.
    std::string HttpHostNames;
    // D62: the station's name for hooks, metrics, pages and tags; by default
    // the settings file's base name ("radio1" for radio1.ini).
    std::string StationName;
    // D70: megabytes to keep free in the output folder (0: no floor).
    int KeepFreeMB = 0;
    // Whether the file held a level and a mute state at all (not the defaults).
    bool RecLevelStored = false;
    bool ChkMuteStored = false;
};

// How a stored text becomes a field's value and back.
enum class SettingKind {
    Number, // any decimal integer; anything else gives the default
    Ranged, // a decimal integer brought into Low..High
    Index,  // a list position 0..High; outside the list selects nothing (-1)
    Box,  // yes/true/on/1 tick, no/false/off/0 do not, in any case (D63); anything else gives the default; stored "No"
          // then "Yes"
    Text, // as stored; absent or empty gives the default text
    Folder, // as Text, with the program's folder as the default
};

// One stored value: its name, the field it fills, how, its default and range.
struct SettingField {
    std::string_view Name = {};
    SettingKind Kind;
    int Parametrs::*Number = nullptr;
    bool Parametrs::*Box = nullptr;
    std::string Parametrs::*Text = nullptr;
    int Default = 0;
    int Low = 0;
    int High = 0;
    std::string_view DefaultText = {};
    bool Saved = true; // false: read only, written by hand when wanted
    bool Raw = false;  // D74: read as written, quotes and all (a hook's command quotes its words)
};

// Every setting, in the order SaveParametrs writes them.
std::span<const SettingField> SettingFields();

// D37: what the settings file holds that the program ignores (no section of
// this executable but others, names it does not know), as one line for
// standard error; empty when nothing is ignored.
std::string IgnoredSettingsText(const SettingsStore& store, const std::string& section);

// D63: the stored values that cannot be read (a box neither yes nor no, a
// number that is none), as one line for standard error; empty when all read.
std::string UnreadableSettingsText(SettingsStore& store, const std::string& prefix);

// D111: the names the section gives more than once, as one line for standard
// error; empty when each is given once.
std::string RepeatedSettingsText(const SettingsStore& store, const std::string& section);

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
