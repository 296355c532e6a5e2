#pragma once
// D112: what a recorder's run leaves beside its day logs so that the next run
// knows how it ended: the file it is writing ("open PATH", noted before the
// file's first frame), the moment of its last audio once no file is open
// ("between MS"), or that it ended cleanly ("stopped MS"). A file noted with
// the last audio before it is "open-after MS PATH". Anything but the
// last means the run was cut off. MS: the last sample's capture time on the
// clock's UTC scale. Written whole or not at all. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

namespace kalvo {

struct LastRun {
    std::optional<std::string> OpenFile;     // a file the run never closed
    std::optional<std::int64_t> LastAudioMs; // when none was open
    bool Clean = false;                      // it ended as a run should
};

// "<log base> run", beside the day logs.
inline std::string RunNotePathFor(const std::string& logBasePath)
{
    return logBasePath + " run";
}

class RunNote {
public:
    explicit RunNote(std::string path) : path_(std::move(path)) {}

    // Nothing known when there is no note (a first run) or it cannot be read.
    std::optional<LastRun> Read() const;
    // False, with the reason, when the note could not be written.
    // lastAudioMs: the last audio before the file, for a file the kill left unmade.
    bool FileOpen(const std::string& file, std::optional<std::int64_t> lastAudioMs, std::string& error);
    bool Between(std::int64_t lastAudioMs, std::string& error);
    bool Stopped(std::int64_t lastAudioMs, std::string& error);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace kalvo
