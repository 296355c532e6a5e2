#pragma once
// The per-user settings store: an INI file with one section per executable
// file name, every value a string. A name "kalvorec\FormTop" is the value
// FormTop of section [kalvorec]. Main thread only.
//
// D74: a value is the text after "=" to the end of its line, blanks at its
// ends left out: commas, semicolons and quotes in it are its own (a hook's
// command is read as written). A value that is one double-quoted text is
// read as its inside (the store writes a text with blanks at its ends so).
// A write changes its own line only; every other line, comments included,
// stays as written.
//
// The file is written whole through a temporary file and a rename, so a crash
// never leaves it torn, and it is readable by its user only (it may hold the
// log keys). A file that cannot be read gives empty values (the defaults); one
// that cannot be written loses the write; each trouble is said once on
// standard error.

#include <map>
#include <string>
#include <vector>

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
    // As written, a quoted text with its quotes: a command's own quoting.
    std::string ReadRaw(const std::string& name);
    // Stores value unless the stored text equals it ignoring letter case; false
    // when the file cannot take writes.
    bool Write(const std::string& name, const std::string& value);
    // Puts what was written onto the disk; false (said once) when it failed.
    bool Flush();

    // What the file holds: its sections, and the value names of one section.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Names(const std::string& section) const;
    // D111: the names a section gives more than once (the last one holds).
    std::vector<std::string> Repeated(const std::string& section) const;

    // A value that reads as if the store held it, and is written like any other.
    void Override(const std::string& name, const std::string& value);
    // No write reaches the file (headless and replay runs).
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

private:
    struct Entry {
        std::size_t Line = 0;
        std::string Raw;
    };
    void SayOnce(const std::string& text);
    void Index();

    std::string path_;
    std::vector<std::string> lines_; // the file as read, and as it will be written
    std::map<std::string, std::map<std::string, Entry>> entries_;
    std::map<std::string, std::vector<std::string>> repeated_;
    std::map<std::string, std::size_t> sectionEnds_; // where a section's next value goes
    std::vector<std::string> sectionOrder_;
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
