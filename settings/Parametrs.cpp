/*
 * Turns stored text into typed settings and back, driven by one table whose rows give each
 * setting's name, target member, kind, default and range. LoadParametrs walks the table and hands
 * each text to Load; SaveParametrs walks it in the same order and writes just the rows marked
 * Saved. The message functions read the same table and parsers, so what they report as replaced by
 * a default matches what loading does. ToRecorderSettings then turns the loaded values, list
 * positions included, into what the pipeline takes.
 */
#include "settings/Parametrs.h"

#include "common/Translation.h"

#include "common/Decimal.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace kalvo {
namespace {

using enum SettingKind;

// One setting a line, as a table reads.
// clang-format off
const std::array<SettingField, 51> Fields = {{
    {.Name = "FormTop",             .Kind = Number, .Number = &Parametrs::FormTop},
    {.Name = "FormLeft",            .Kind = Number, .Number = &Parametrs::FormLeft},
    {.Name = "MP3_Mode",            .Kind = Index,  .Number = &Parametrs::MP3_Mode,            .Default = 0, .High = int(ModeItems.size()) - 1},
    {.Name = "MP3_BitRate",         .Kind = Index,  .Number = &Parametrs::MP3_BitRate,         .Default = 8, .High = int(BitRateItems.size()) - 1},
    {.Name = "ChkBoxSaveMP3",       .Kind = Box,    .Box = &Parametrs::ChkBoxSaveMP3,          .Default = 1},
    {.Name = "ChkAutoStart",        .Kind = Box,    .Box = &Parametrs::ChkAutoStart,           .Default = 1},
    {.Name = "Chk1H",               .Kind = Box,    .Box = &Parametrs::Chk1H,                  .Default = 1},
    {.Name = "ChkDelRotation",      .Kind = Box,    .Box = &Parametrs::ChkDelRotation,         .Default = 1},
    {.Name = "CountDelRotation",    .Kind = Ranged, .Number = &Parametrs::CountDelRotation,    .Default = 30, .Low = 1, .High = 1000},
    {.Name = "PathWav",             .Kind = Folder, .Text = &Parametrs::PathWav},
    {.Name = "TimeLength",          .Kind = Text,   .Text = &Parametrs::TimeLength,            .DefaultText = EvenHourInterval},
    {.Name = "PathReadLog",         .Kind = Folder, .Text = &Parametrs::PathReadLog},
    {.Name = "RecDevice",           .Kind = Text,   .Text = &Parametrs::RecDevice},
    {.Name = "Channels",            .Kind = Text,   .Text = &Parametrs::Channels,              .Saved = false},
    {.Name = "DeviceChannels",      .Kind = Ranged, .Number = &Parametrs::DeviceChannels,      .Default = 0, .Low = 0, .High = 256, .Saved = false},
    {.Name = "RecLine",             .Kind = Text,   .Text = &Parametrs::RecLine},
    {.Name = "RecLevel",            .Kind = Ranged, .Number = &Parametrs::RecLevel,            .Default = 100, .Low = 0, .High = 100},
    {.Name = "ChkMute",             .Kind = Box,    .Box = &Parametrs::ChkMute,                .Default = 0},
    {.Name = "ChkSignalLowDetect",  .Kind = Box,    .Box = &Parametrs::ChkSignalLowDetect,     .Default = 1},
    {.Name = "TimeDetect",          .Kind = Ranged, .Number = &Parametrs::TimeDetect,          .Default = 800, .Low = 1, .High = 1000},
    {.Name = "LevelDetect",         .Kind = Ranged, .Number = &Parametrs::LevelDetect,         .Default = -60, .Low = -96, .High = 0},
    {.Name = "LogKeys",             .Kind = Text,   .Text = &Parametrs::LogKeys,               .Saved = false},
    {.Name = "LogMarker",           .Kind = Text,   .Text = &Parametrs::LogMarker,             .Saved = false},
    {.Name = "OnFileClosed",        .Kind = Text,   .Text = &Parametrs::OnFileClosed,          .Saved = false, .Raw = true},
    {.Name = "OnSilenceStart",      .Kind = Text,   .Text = &Parametrs::OnSilenceStart,        .Saved = false, .Raw = true},
    {.Name = "OnSilenceEnd",        .Kind = Text,   .Text = &Parametrs::OnSilenceEnd,          .Saved = false, .Raw = true},
    {.Name = "OnCaptureLost",       .Kind = Text,   .Text = &Parametrs::OnCaptureLost,         .Saved = false, .Raw = true},
    {.Name = "OnCaptureBack",       .Kind = Text,   .Text = &Parametrs::OnCaptureBack,         .Saved = false, .Raw = true},
    {.Name = "HttpListen",          .Kind = Text,   .Text = &Parametrs::HttpListen,            .Saved = false},
    {.Name = "HttpToken",           .Kind = Text,   .Text = &Parametrs::HttpToken,             .Saved = false},
    {.Name = "HttpHostNames",       .Kind = Text,   .Text = &Parametrs::HttpHostNames,         .Saved = false},
    {.Name = "StationName",         .Kind = Text,   .Text = &Parametrs::StationName,           .Saved = false},
    {.Name = "KeepFreeMB",          .Kind = Ranged, .Number = &Parametrs::KeepFreeMB,          .Default = 0, .Low = 0, .High = 100000000, .Saved = false},
    {.Name = "SilenceAlarmRepeatSeconds", .Kind = Ranged, .Number = &Parametrs::SilenceAlarmRepeatSeconds, .Default = 0, .Low = 0, .High = 86400, .Saved = false},
    {.Name = "HookTimeoutSeconds",  .Kind = Ranged, .Number = &Parametrs::HookTimeoutSeconds,  .Default = 60, .Low = 0, .High = 86400, .Saved = false},
    {.Name = "OnFileClosedTimeoutSeconds",   .Kind = Ranged, .Number = &Parametrs::OnFileClosedTimeoutSeconds,   .Default = -1, .Low = -1, .High = 86400, .Saved = false},
    {.Name = "OnSilenceStartTimeoutSeconds", .Kind = Ranged, .Number = &Parametrs::OnSilenceStartTimeoutSeconds, .Default = -1, .Low = -1, .High = 86400, .Saved = false},
    {.Name = "OnSilenceEndTimeoutSeconds",   .Kind = Ranged, .Number = &Parametrs::OnSilenceEndTimeoutSeconds,   .Default = -1, .Low = -1, .High = 86400, .Saved = false},
    {.Name = "OnCaptureLostTimeoutSeconds",  .Kind = Ranged, .Number = &Parametrs::OnCaptureLostTimeoutSeconds,  .Default = -1, .Low = -1, .High = 86400, .Saved = false},
    {.Name = "OnCaptureBackTimeoutSeconds",  .Kind = Ranged, .Number = &Parametrs::OnCaptureBackTimeoutSeconds,  .Default = -1, .Low = -1, .High = 86400, .Saved = false},
    {.Name = "SilenceAlarmSeconds", .Kind = Ranged, .Number = &Parametrs::SilenceAlarmSeconds, .Default = 30, .Low = 1, .High = 86400, .Saved = false},
    {.Name = "LoudnessMaxLUFS",     .Kind = Text,   .Text = &Parametrs::LoudnessMaxLUFS,       .Saved = false},
    {.Name = "LoudnessMaxSeconds",  .Kind = Ranged, .Number = &Parametrs::LoudnessMaxSeconds,  .Default = 10, .Low = 1, .High = 86400, .Saved = false},
    {.Name = "LoudnessMinLUFS",     .Kind = Text,   .Text = &Parametrs::LoudnessMinLUFS,       .Saved = false},
    {.Name = "LoudnessMinSeconds",  .Kind = Ranged, .Number = &Parametrs::LoudnessMinSeconds,  .Default = 30, .Low = 1, .High = 86400, .Saved = false},
    {.Name = "TruePeakMaxDBTP",     .Kind = Text,   .Text = &Parametrs::TruePeakMaxDBTP,       .Saved = false},
    {.Name = "TruePeakMaxSeconds",  .Kind = Ranged, .Number = &Parametrs::TruePeakMaxSeconds,  .Default = 1, .Low = 1, .High = 86400, .Saved = false},
    {.Name = "OnLoudnessAlarm",     .Kind = Text,   .Text = &Parametrs::OnLoudnessAlarm,       .Saved = false, .Raw = true},
    {.Name = "OnLoudnessNormal",    .Kind = Text,   .Text = &Parametrs::OnLoudnessNormal,      .Saved = false, .Raw = true},
    {.Name = "OnLoudnessAlarmTimeoutSeconds",  .Kind = Ranged, .Number = &Parametrs::OnLoudnessAlarmTimeoutSeconds,  .Default = -1, .Low = -1, .High = 86400, .Saved = false},
    {.Name = "OnLoudnessNormalTimeoutSeconds", .Kind = Ranged, .Number = &Parametrs::OnLoudnessNormalTimeoutSeconds, .Default = -1, .Low = -1, .High = 86400, .Saved = false},
}};
// clang-format on

// D63: a check box reads as people write it; anything else is no answer.
std::optional<bool> ParseYesNo(const std::string& text)
{
    std::string lower;
    // Lowered by hand for ASCII letters alone, so the result doesn't depend on the locale: "YES"
    // becomes "yes" and bytes of other alphabets pass unchanged.
    for (const char c : text)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* yes : {"yes", "true", "on", "1"})
        if (lower == yes)
            return true;
    for (const char* no : {"no", "false", "off", "0"})
        if (lower == no)
            return false;
    // Empty text ends here too, as do "y" and "2": whole words alone count. Load then takes the
    // row's default, while UnreadableSettingsText reports the text if it isn't empty.
    return std::nullopt;
}

// D111: a number outside its setting's range.
bool OutOfRange(const SettingField& f, const std::optional<int>& number)
{
    // False when no number was parsed, so that case stays separate: Load falls through to
    // value_or, and UnreadableSettingsText lists it as unreadable rather than outside. Both ends
    // belong to the range, so RecLevel accepts 0 and 100. Other kinds give false whatever their
    // Low and High hold.
    return f.Kind == SettingKind::Ranged && number && (*number < f.Low || *number > f.High);
}

// Fills the one member that the row points at. The text may be empty, which is how an absent
// setting arrives, and each kind has its own fallback for it. programFolder matters to Folder rows
// alone.
void Load(const SettingField& f, const std::string& stored, const std::string& programFolder, Parametrs& p)
{
    const auto number = ParseDecimal(stored);
    // The kind decides which member pointer is followed, and the row's other two are null. A new
    // row must therefore set the pointer that its kind uses, or this writes through a null one.
    switch (f.Kind) {
    case SettingKind::Number: p.*f.Number = number.value_or(f.Default); break;
    // D111: out of range is no value (CountDelRotation=0 made 1 deleted every day before today).
    case SettingKind::Ranged: p.*f.Number = OutOfRange(f, number) ? f.Default : number.value_or(f.Default); break;
    // Two different fallbacks: text that is no number takes the default position, but a number
    // outside the list selects nothing. For MP3_BitRate, "abc" gives 8, which is 128 kbit/s, while
    // "14" is one past the last position, 13, and gives -1.
    case SettingKind::Index: {
        const int index = number.value_or(f.Default);
        p.*f.Number = index >= 0 && index <= f.High ? index : -1;
        break;
    }
    // The default is kept as an int in the table, hence the comparison. ChkAutoStart has 1, so an
    // absent or unreadable value ticks it and just a clear "no" word unticks it.
    case SettingKind::Box: p.*f.Box = ParseYesNo(stored).value_or(f.Default != 0); break;
    case SettingKind::Text: p.*f.Text = stored.empty() ? std::string(f.DefaultText) : stored; break;
    case SettingKind::Folder: p.*f.Text = stored.empty() ? programFolder : stored; break;
    }
}

// The reverse of Load for one row; name already carries the section prefix. It writes the value
// held now, so a stored text that Load replaced by a default is itself overwritten by that
// default.
void Save(const SettingField& f, SettingsStore& store, const std::string& name, const Parametrs& p)
{
    switch (f.Kind) {
    case SettingKind::Number:
    case SettingKind::Ranged:
    // An index is written as its position, not as the item's text: 128 kbit/s is stored as 8.
    // Reordering or inserting list items would change what existing settings files mean.
    case SettingKind::Index: RegWriteString(store, name, std::to_string(p.*f.Number)); break;
    case SettingKind::Box:
        // "No" first, so a ticked box also replaces a "Yes" stored in other letter case.
        RegWriteString(store, name, "No");
        if (p.*f.Box)
            RegWriteString(store, name, "Yes");
        break;
    case SettingKind::Text:
    case SettingKind::Folder: RegWriteString(store, name, p.*f.Text); break;
    }
}

} // namespace

std::uint32_t BitRateAt(int index)
{
    // Checked before the cast to an unsigned index, where -1 would become a huge position.
    if (index < 0 || index >= static_cast<int>(BitRateItems.size()))
        return 0;
    return static_cast<std::uint32_t>(
        ParseDecimal(std::string(BitRateItems[static_cast<std::size_t>(index)])).value_or(0));
}

bool IsListedBitRate(std::uint32_t kbps)
{
    // Goes through BitRateAt, so the list's texts are parsed in one place. Zero is excluded
    // because it is BitRateAt's answer for no bitrate, and must not count as a listed one.
    for (int i = 0; i < static_cast<int>(BitRateItems.size()); ++i)
        if (kbps != 0 && BitRateAt(i) == kbps)
            return true;
    return false;
}

bool IsSettingName(std::string_view name)
{
    // Compares the bare name, without section prefix and with exact letter case, so "recdevice" is
    // not RecDevice.
    return std::any_of(Fields.begin(), Fields.end(), [&](const SettingField& f) { return f.Name == name; });
}

std::span<const SettingField> SettingFields()
{
    return Fields;
}

// D37: what the file holds that the program ignores, said once at start.
std::string IgnoredSettingsText(const SettingsStore& store, const std::string& section)
{
    const auto sections = store.Sections();
    // No section at all has two meanings, told apart by reading the file itself: a missing,
    // unopenable or blank file is nothing to report, while other content means that the text was
    // not understood as settings.
    if (sections.empty()) {
        std::ifstream file(store.Path());
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        if (text.find_first_not_of(" \t\r\n") == std::string::npos)
            return {};
        return Fill(TrEn("Parametrs", "the settings file %1 holds no settings it can read (not an INI file?); the "
                                      "defaults are used"),
                    {store.Path()});
    }
    // Puts a comma between items and wraps each one: sections a and b with brackets give "[a],
    // [b]". Names are joined with empty wrappers.
    auto joined = [](const std::vector<std::string>& items, const char* before, const char* after) {
        std::string text;
        for (const auto& item : items)
            text += (text.empty() ? "" : ", ") + std::string(before) + item + after;
        return text;
    };
    // The section is the bare executable name, without the backslash that SettingsPrefix adds.
    // Renaming the executable therefore makes it look for another section, and this message lists
    // those that the file does have.
    if (std::find(sections.begin(), sections.end(), section) == sections.end())
        return Fill(TrEn("Parametrs", "the settings file %1 has no [%2] section (only %3); the defaults are used"),
                    {store.Path(), section, joined(sections, "[", "]")});
    std::vector<std::string> unknown;
    for (const auto& name : store.Names(section))
        if (!IsSettingName(name))
            unknown.push_back(name);
    if (unknown.empty())
        return {};
    return Fill(TrEn("Parametrs", "the settings file %1 holds names that no setting has, ignored: %2"),
                {store.Path(), joined(unknown, "", "")});
}

// D63: values that the program cannot read, said once at start: the default
// holds; D111: so with a number outside its range.
std::string UnreadableSettingsText(SettingsStore& store, const std::string& prefix)
{
    // Kept apart because the two messages differ: listed holds texts that don't parse, outside
    // holds numbers that parse but break their range. A setting lands in one of them at most.
    std::string listed, outside;
    for (const SettingField& f : Fields) {
        const std::string stored = RegReadString(store, prefix + std::string(f.Name));
        // Empty and absent values take their defaults silently, as nothing was written that could
        // be wrong.
        if (stored.empty())
            continue;
        // Text and Folder rows are never reported, since any text is valid for them. An index that
        // parses but lies outside its list is not reported either; Load turns it into -1. As an
        // example, TimeDetect=fast goes to listed, while TimeDetect=5000 goes to outside as
        // "TimeDetect=5000 (1 to 1000; 800 is used)".
        const bool number = f.Kind == SettingKind::Number || f.Kind == SettingKind::Ranged ||
                            f.Kind == SettingKind::Index;
        if ((f.Kind == SettingKind::Box && !ParseYesNo(stored)) || (number && !ParseDecimal(stored)))
            listed += (listed.empty() ? "" : ", ") + std::string(f.Name) + "=" + stored;
        else if (OutOfRange(f, ParseDecimal(stored)))
            outside += (outside.empty() ? "" : ", ") + Fill(TrEn("Parametrs", "%1=%2 (%3 to %4; %5 is used)"),
                                                            {std::string(f.Name), stored, std::to_string(f.Low),
                                                             std::to_string(f.High), std::to_string(f.Default)});
    }
    std::string said;
    if (!listed.empty())
        said = Fill(TrEn("Parametrs", "settings that cannot be read, their defaults are used: %1 in %2 (a box is Yes "
                                      "or No, a number is digits)"),
                    {listed, store.Path()});
    // When both messages are needed, the second starts on a new line with the program's name in
    // front, so the result can hold two lines.
    if (!outside.empty())
        said += (said.empty() ? "" : "\nkalvorec: ") +
                Fill(TrEn("Parametrs", "settings outside their range, their defaults are used: %1 in %2"),
                     {outside, store.Path()});
    return said;
}

std::string RepeatedSettingsText(const SettingsStore& store, const std::string& section)
{
    std::string listed;
    // Unlike the checks above, this needs no table: the store itself reports the repeated names,
    // known settings or not.
    for (const std::string& name : store.Repeated(section))
        listed += (listed.empty() ? "" : ", ") + name;
    if (listed.empty())
        return {};
    return Fill(TrEn("Parametrs", "the settings file %1 gives %2 more than once; the last one is used"),
                {store.Path(), listed});
}

std::string SettingsPrefix(const std::string& executableFileName)
{
    // Joined directly to a setting's name to form the store's key, such as kalvorec\RecLevel.
    return executableFileName + "\\";
}

Parametrs LoadParametrs(SettingsStore& store, const std::string& prefix, const std::string& programFolder)
{
    // The initial values in the struct don't survive for any field that has a row:
    // SilenceAlarmSeconds starts as 0 here and becomes 30 when the file has none. A default must
    // be changed in the table to take effect.
    Parametrs p;
    for (const SettingField& f : Fields) {
        const std::string name = prefix + std::string(f.Name);
        // Hook commands are read raw because their quotes are part of the command; everything else
        // takes the ordinary read.
        const std::string stored = f.Raw ? store.ReadRaw(name) : RegReadString(store, name);
        Load(f, stored, programFolder, p);
        // Rows are recognised by their member pointer, which is null in rows of other kinds and so
        // never matches. The flag separates a level that was written from the default:
        // RecLevel=100 sets it, while an absent level also gives 100 but leaves it false.
        if (f.Number == &Parametrs::RecLevel)
            p.RecLevelStored = ParseDecimal(stored).has_value();
        if (f.Box == &Parametrs::ChkMute)
            p.ChkMuteStored = !stored.empty();
    }
    // Done after the loop, so a name given in the file wins. StationName is not a saved row, so
    // this derived name is never written back, and renaming the settings file renames the station.
    if (p.StationName.empty())
        p.StationName = std::filesystem::path(store.Path()).stem().string();
    return p;
}

void SaveParametrs(SettingsStore& store, const std::string& prefix, const Parametrs& values)
{
    // Rows that aren't Saved are skipped, so SaveParametrs doesn't write the hand-written station
    // settings, whatever values they hold in memory. Flush comes once, after the last write.
    for (const SettingField& f : Fields)
        if (f.Saved)
            Save(f, store, prefix + std::string(f.Name), values);
    store.Flush();
}

RecorderSettings ToRecorderSettings(const Parametrs& v)
{
    RecorderSettings s;
    s.DetectSilence = v.ChkSignalLowDetect;
    s.SilenceLevelDb = v.LevelDetect;
    s.SilenceMinMs = v.TimeDetect;
    s.SaveFiles = v.ChkBoxSaveMP3;
    s.EvenHours = v.Chk1H;
    // A ticked Chk1H overrides TimeLength, whose own text stays in Parametrs and applies again
    // once the box is unticked.
    s.Interval = v.Chk1H ? EvenHourInterval : v.TimeLength;
    s.DeleteOld = v.ChkDelRotation;
    s.DeleteAfterDays = v.CountDelRotation;
    // From list position to kbit/s: 8 becomes 128, and -1, nothing selected, becomes 0.
    s.BitRate = BitRateAt(v.MP3_BitRate);
    s.Mode = static_cast<Mp3Mode>(v.MP3_Mode);
    s.SilenceAlarmSeconds = v.SilenceAlarmSeconds;
    s.SilenceAlarmRepeatSeconds = v.SilenceAlarmRepeatSeconds;
    s.StationName = v.StationName;
    // The table's range keeps a loaded value at 0 or more. A negative one set by other code would
    // turn into an enormous number of megabytes here.
    s.KeepFreeMB = static_cast<std::uint64_t>(v.KeepFreeMB);
    return s;
}

} // namespace kalvo
