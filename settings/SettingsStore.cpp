/*
 * Keeps an INI file in memory as its lines, with maps from names to those lines, so that a change
 * rewrites one line and leaves the rest alone. The constructor reads the file and Index builds the
 * maps; Write edits the lines, indexes them again and marks the store dirty, and Flush, called at
 * the latest by the destructor, puts the lines on disk. Overrides sit in front of the file's
 * values on reading and are not saved themselves. When an existing file cannot be read, the store
 * answers empty values and refuses writes.
 */
#include "settings/SettingsStore.h"

#include "common/Translation.h"

#include "common/Trimmed.h"

#include "common/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kalvo {
namespace {

// A value that is one double-quoted text, as this store (and the INI library
// before it) writes a text with blanks at its ends: its inside, unescaped.
bool Unquoted(const std::string& value, std::string& out)
{
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return false;
    out.clear();
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        char c = value[i];
        if (c == '"')
            return false; // a quote inside: not one quoted text
        // The character after a backslash is taken only if it lies before the closing quote, so in
        // "a\" the backslash stays a plain character. Other escaped characters, such as \" and \\,
        // stand for themselves.
        if (c == '\\' && i + 2 < value.size()) {
            c = value[++i];
            if (c == 'n')
                c = '\n';
            else if (c == 't')
                c = '\t';
        }
        out += c;
    }
    return true;
}

std::string Encoded(const std::string& value)
{
    // A backslash alone needs no quotes, since only quoted texts are unescaped: C:\new is written
    // as it is. A leading quote does need them, or Read could strip quotes that belong to the
    // value.
    const bool plain = value.empty() || (Trimmed(value) == value && value.front() != '"' &&
                                         value.find_first_of("\n") == std::string::npos);
    if (plain)
        return value;
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// "kalvorec\FormTop": section kalvorec, key FormTop; a name without a section is General's.
std::pair<std::string, std::string> SectionAndKey(const std::string& name)
{
    // Only the first backslash divides: a\b\c is key b\c of section a.
    const auto slash = name.find('\\');
    if (slash == std::string::npos)
        return {"General", name};
    return {name.substr(0, slash), name.substr(slash + 1)};
}

} // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path))
{
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // A file that does not exist is no trouble: the store stays readable and empty, and a
        // flush after a write creates it.
        if (std::filesystem::exists(path_, ec)) {
            readable_ = false;
            SayOnce(Fill(TrEn("SettingsStore", "cannot read settings file %1: %2; using defaults and leaving it "
                                               "untouched"),
                         {path_, std::strerror(errno)}));
        }
        return;
    }
    for (std::string line; std::getline(in, line);)
        lines_.push_back(line);
    // A failure partway drops the lines already read, so that half a file is not taken for the
    // whole and written back.
    if (in.bad()) {
        readable_ = false;
        lines_.clear();
        SayOnce(Fill(TrEn("SettingsStore", "cannot read settings file %1; using defaults and leaving it untouched"),
                     {path_}));
        return;
    }
    Index();
}

SettingsStore::~SettingsStore()
{
    Flush();
}

// Rebuilds the maps from lines_, and must run after each change to it, since entries and section
// ends are held as line numbers that an insertion shifts.
void SettingsStore::Index()
{
    entries_.clear();
    repeated_.clear();
    sectionEnds_.clear();
    sectionOrder_.clear();
    std::string section = "General";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string line = Trimmed(lines_[i]);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Trimmed(line.substr(1, line.size() - 2));
            if (!sectionEnds_.count(section))
                sectionOrder_.push_back(section);
            sectionEnds_[section] = i + 1;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (!sectionEnds_.count(section))
            sectionOrder_.push_back(section);
        // D74: the value as written, to its line's end: no list, comment or quote rules of its own.
        const std::string name = Trimmed(line.substr(0, eq));
        auto& names = entries_[section];
        auto& repeated = repeated_[section];
        if (names.count(name) && std::find(repeated.begin(), repeated.end(), name) == repeated.end())
            repeated.push_back(name);
        // A later line replaces an earlier one of the same name, so Read answers the last and
        // Write changes that one.
        names[name] = Entry{i, Trimmed(line.substr(eq + 1))};
        sectionEnds_[section] = i + 1;
    }
}

void SettingsStore::SayOnce(const std::string& text)
{
    if (said_)
        return;
    said_ = true;
    std::fprintf(stderr, "kalvorec: %s\n", text.c_str());
}

std::string SettingsStore::ReadRaw(const std::string& name)
{
    if (auto it = overrides_.find(name); it != overrides_.end())
        return it->second;
    if (!readable_)
        return {};
    const auto [section, key] = SectionAndKey(name);
    const auto s = entries_.find(section);
    if (s == entries_.end())
        return {};
    const auto e = s->second.find(key);
    return e == s->second.end() ? std::string() : e->second.Raw;
}

std::string SettingsStore::Read(const std::string& name)
{
    // Overrides are answered here, before ReadRaw, because they are plain values: quotes in them
    // are not taken off.
    if (auto it = overrides_.find(name); it != overrides_.end())
        return it->second;
    const std::string raw = ReadRaw(name);
    std::string inside;
    return Unquoted(raw, inside) ? inside : raw;
}

bool SettingsStore::Write(const std::string& name, const std::string& value)
{
    // A file we could not read is never overwritten: it may hold what the
    // operator wants back.
    if (!readable_)
        return false;
    if (readOnly_)
        return true;
    // The override goes first, so that the comparison below is with the file's own value. An
    // absent name reads as empty, so writing an empty value to it adds no line.
    overrides_.erase(name);
    // D88: exactly, as paths compare here: /srv/REC4/ and /srv/rec4/ are two folders.
    if (Read(name) == value)
        return true;
    const auto [section, key] = SectionAndKey(name);
    const std::string line = key + "=" + Encoded(value);
    // D74: only this value's line changes; every other line stays as written.
    if (const auto s = entries_.find(section); s != entries_.end() && s->second.count(key)) {
        lines_[s->second[key].Line] = line;
    } else if (const auto end = sectionEnds_.find(section); end != sectionEnds_.end()) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(end->second), line);
    } else {
        if (!lines_.empty() && !Trimmed(lines_.back()).empty())
            lines_.emplace_back();
        lines_.push_back("[" + section + "]");
        lines_.push_back(line);
    }
    Index();
    dirty_ = true;
    return true;
}

bool SettingsStore::Flush()
{
    if (!dirty_ || readOnly_ || !readable_)
        return true;
    // Cleared before the attempt: after a failure the destructor does not try again, only a flush
    // after a further change does.
    dirty_ = false;
    std::string text;
    for (const std::string& line : lines_)
        text += line + "\n";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    // Whole through a rename; private, as it may hold the log keys.
    std::string error;
    if (!WriteWholeFile(path_, text, error)) {
        SayOnce(Fill(TrEn("SettingsStore", "cannot write settings file %1: %2; settings not saved"), {path_, error}));
        return false;
    }
    return true;
}

std::vector<std::string> SettingsStore::Sections() const
{
    std::vector<std::string> sections;
    if (!readable_)
        return sections;
    // A section with a header but no values is left out.
    for (const auto& section : sectionOrder_)
        if (entries_.count(section))
            sections.push_back(section);
    std::sort(sections.begin(), sections.end());
    return sections;
}

std::vector<std::string> SettingsStore::Names(const std::string& section) const
{
    std::vector<std::string> names;
    if (!readable_)
        return names;
    if (const auto s = entries_.find(section); s != entries_.end())
        for (const auto& [key, entry] : s->second)
            names.push_back(key);
    return names;
}

std::vector<std::string> SettingsStore::Repeated(const std::string& section) const
{
    const auto s = repeated_.find(section);
    return readable_ && s != repeated_.end() ? s->second : std::vector<std::string>{};
}

void SettingsStore::Override(const std::string& name, const std::string& value)
{
    overrides_[name] = value;
}

std::string RegReadString(SettingsStore& Key, const std::string& Name)
{
    return Key.Read(Name);
}

bool RegWriteString(SettingsStore& Key, const std::string& Name, const std::string& Value)
{
    return Key.Write(Name, Value);
}

} // namespace kalvo
