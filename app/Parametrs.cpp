/*
 * Moves the settings between the store and Parametrs, and from there to the RecorderSettings that
 * the pipeline reads. Loading goes through Reader, which settles absent, malformed and
 * out-of-range values, so the later steps can rely on the ranges. Saving writes the values under
 * the same prefix and flushes once at the end. IgnoredSettingsText looks at the same store for
 * content that loading would pass over without a word.
 */
#include "Parametrs.h"

#include "Decimal.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace kalvo {
namespace {

class Reader {
public:
    Reader(SettingsStore& store, const std::string& prefix) : store_(store), prefix_(prefix) {}

    std::string Text(const char* name, const std::string& fallback)
    {
        const std::string text = RegReadString(store_, prefix_ + name);
        return text.empty() ? fallback : text;
    }
    std::string Raw(const char* name) { return RegReadString(store_, prefix_ + name); }
    // Text that ParseDecimal refuses counts as absent and gives the fallback.
    int Number(const char* name, int fallback) { return ParseDecimal(Raw(name)).value_or(fallback); }
    int Ranged(const char* name, int fallback, int low, int high)
    {
        // The clamp comes after the fallback: for CountDelRotation a stored 5000 becomes 1000,
        // while an empty value becomes 30.
        return std::clamp(Number(name, fallback), low, high);
    }
    int Index(const char* name, int fallback, int count)
    {
        const int index = Number(name, fallback);
        // An index is not clamped, since the nearest entry would be a choice nobody made. For
        // MP3_BitRate with its 14 items, a stored 14 gives -1, while an absent value gives 8, the
        // item "128".
        return index >= 0 && index < count ? index : -1;
    }
    // Absent or empty checks the box; otherwise only "Yes", exactly.
    bool Box(const char* name)
    {
        const std::string text = Raw(name);
        return text.empty() || text == "Yes";
    }

private:
    SettingsStore& store_;
    // Held by reference, so the prefix must outlive the Reader; LoadParametrs keeps its Reader
    // local for the length of one call.
    const std::string& prefix_;
};

} // namespace

bool IsSettingName(std::string_view name)
{
    return std::find(SettingNames.begin(), SettingNames.end(), name) != SettingNames.end();
}

std::string IgnoredSettingsText(const SettingsStore& store, const std::string& section)
{
    const auto sections = store.Sections();
    // No sections can mean a blank file or one that is not in INI form. The raw text tells them
    // apart: a file that is missing or holds only white space gives no message.
    if (sections.empty()) {
        std::ifstream file(store.Path());
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        if (text.find_first_not_of(" \t\r\n") == std::string::npos)
            return {};
        return "the settings file " + store.Path() + " holds no settings it can read (not an INI file?); "
               "the defaults are used";
    }
    // The comma goes in only once there is text before it: "a" and "b" with brackets give "[a],
    // [b]".
    auto joined = [](const std::vector<std::string>& items, const char* before, const char* after) {
        std::string text;
        for (const auto& item : items)
            text += (text.empty() ? "" : ", ") + std::string(before) + item + after;
        return text;
    };
    // The section is the executable's file name, so a renamed program finds none of its settings.
    // The message lists the sections that are there, to make this visible.
    if (std::find(sections.begin(), sections.end(), section) == sections.end())
        return "the settings file " + store.Path() + " has no [" + section + "] section (only " +
               joined(sections, "[", "]") + "); the defaults are used";
    std::vector<std::string> unknown;
    for (const auto& name : store.Names(section))
        if (!IsSettingName(name))
            unknown.push_back(name);
    if (unknown.empty())
        return {};
    return "the settings file " + store.Path() + " holds names that no setting has, ignored: " +
           joined(unknown, "", "");
}

std::string SettingsPrefix(const std::string& executableFileName)
{
    return executableFileName + "\\";
}

Parametrs LoadParametrs(SettingsStore& store, const std::string& prefix, const std::string& programFolder)
{
    Reader r(store, prefix);
    Parametrs p;
    p.FormTop = r.Number("FormTop", 0);
    p.FormLeft = r.Number("FormLeft", 0);
    p.MP3_Mode = r.Index("MP3_Mode", 0, static_cast<int>(ModeItems.size()));
    p.MP3_BitRate = r.Index("MP3_BitRate", 8, static_cast<int>(BitRateItems.size()));
    p.TimeLength = r.Text("TimeLength", "01:00:00");
    p.PathWav = r.Text("PathWav", programFolder);
    p.PathReadLog = r.Text("PathReadLog", programFolder);
    p.ChkBoxSaveMP3 = r.Box("ChkBoxSaveMP3");
    p.ChkAutoStart = r.Box("ChkAutoStart");
    p.Chk1H = r.Box("Chk1H");
    p.ChkDelRotation = r.Box("ChkDelRotation");
    p.CountDelRotation = r.Ranged("CountDelRotation", 30, 1, 1000);
    p.ChkSignalLowDetect = r.Box("ChkSignalLowDetect");
    p.LevelDetect = r.Ranged("LevelDetect", -60, -96, 0);
    p.TimeDetect = r.Ranged("TimeDetect", 800, 1, 1000);
    p.RecDevice = r.Raw("RecDevice");
    p.RecLine = r.Raw("RecLine");
    // Not read through Box, because an absent mute state must mean not muted, while Box would tick
    // it.
    p.ChkMute = r.Raw("ChkMute") == "Yes";
    p.RecLevel = r.Ranged("RecLevel", 100, 0, 100);
    // True only for a level that parses: a malformed one loads as 100 but does not count as
    // stored.
    p.RecLevelStored = ParseDecimal(r.Raw("RecLevel")).has_value();
    // Tells a stored "No" from no entry at all, which ChkMute alone cannot, as both load as false.
    p.ChkMuteStored = !r.Raw("ChkMute").empty();
    p.LogKeys = r.Raw("LogKeys");
    p.LogMarker = r.Raw("LogMarker");
    return p;
}

void SaveParametrs(SettingsStore& store, const std::string& prefix, const Parametrs& v)
{
    auto text = [&](const char* name, const std::string& value) { RegWriteString(store, prefix + name, value); };
    auto number = [&](const char* name, int value) { text(name, std::to_string(value)); };
    // Written "No" first, so a ticked box also replaces a "Yes" stored in other letter case.
    auto box = [&](const char* name, bool ticked) {
        text(name, "No");
        if (ticked)
            text(name, "Yes");
    };
    number("FormTop", v.FormTop);
    number("FormLeft", v.FormLeft);
    number("MP3_Mode", v.MP3_Mode);
    number("MP3_BitRate", v.MP3_BitRate);
    box("ChkBoxSaveMP3", v.ChkBoxSaveMP3);
    box("ChkAutoStart", v.ChkAutoStart);
    box("Chk1H", v.Chk1H);
    box("ChkDelRotation", v.ChkDelRotation);
    number("CountDelRotation", v.CountDelRotation);
    text("PathWav", v.PathWav);
    text("TimeLength", v.TimeLength);
    text("PathReadLog", v.PathReadLog);
    text("RecDevice", v.RecDevice);
    text("RecLine", v.RecLine);
    number("RecLevel", v.RecLevel);
    box("ChkMute", v.ChkMute);
    box("ChkSignalLowDetect", v.ChkSignalLowDetect);
    number("TimeDetect", v.TimeDetect);
    number("LevelDetect", v.LevelDetect);
    store.Flush();
}

RecorderSettings ToRecorderSettings(const Parametrs& v)
{
    RecorderSettings s;
    s.ChkSignalLowDetect = v.ChkSignalLowDetect;
    s.SEdLevelDetect = v.LevelDetect;
    s.SEdTimeDetect = v.TimeDetect;
    s.ChkBoxSaveMP3 = v.ChkBoxSaveMP3;
    s.CBox1H = v.Chk1H;
    // The hourly box overrides the stored length: with Chk1H ticked, a TimeLength of "00:10:00"
    // still gives "01:00:00".
    s.MaskEdit1 = v.Chk1H ? "01:00:00" : v.TimeLength;
    s.ChkDelRotation = v.ChkDelRotation;
    s.SEDelRotation = v.CountDelRotation;
    // With no bit rate selected the index is -1, which must not reach the array, so the text stays
    // empty. The upper end is not tested here: the index must be below 14, as LoadParametrs
    // ensures.
    s.CBoxBitRate = v.MP3_BitRate >= 0 ? std::string(BitRateItems[v.MP3_BitRate]) : std::string();
    s.CBoxMode = v.MP3_Mode;
    s.DirectoryEdit1 = v.PathWav;
    return s;
}

} // namespace kalvo
