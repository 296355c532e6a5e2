#pragma once
// The per-user settings store: an INI file with one section per executable
// file name, every value a string. A name "kalvorec\FormTop" is the value
// FormTop of section [kalvorec]. Main thread only.
//
// The file is written whole through a temporary file and a rename, so a crash
// never leaves it torn, and it is readable by its user only (it may hold the
// log keys). A file that cannot be read gives empty values (the defaults); one
// that cannot be written loses the write; each trouble is said once on
// standard error.

#include <map>
#include <memory>
#include <string>
#include <vector>

class QSettings;

namespace kalvo {

class SettingsStore {
public:
    explicit SettingsStore(std::string path);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    const std::string& Path() const { return path_; }
    // Empty when absent (or when the file is unreadable).
    std::string Read(const std::string& name);
    // Stores value unless the stored text equals it ignoring letter case; false
    // when the file cannot take writes.
    bool Write(const std::string& name, const std::string& value);
    // Puts what was written onto the disk; false (said once) when it failed.
    bool Flush();

    // What the file holds: its sections, and the value names of one section.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Names(const std::string& section) const;

    // A value that reads as if the store held it, and is written like any other.
    void Override(const std::string& name, const std::string& value);
    // No write reaches the file (headless and replay runs).
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

private:
    void SayOnce(const std::string& text);

    std::string path_;
    std::unique_ptr<QSettings> settings_;
    std::map<std::string, std::string> overrides_;
    bool readable_ = true;
    bool readOnly_ = false;
    bool dirty_ = false;
    bool said_ = false;
};

// The two helpers the program speaks through; Key names the store's root, which
// here is the file itself.
std::string RegReadString(SettingsStore& Key, const std::string& Name);
bool RegWriteString(SettingsStore& Key, const std::string& Name, const std::string& Value);

} // namespace kalvo
