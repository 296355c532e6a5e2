#pragma once
// The program's command line.

#include <string>
#include <utility>
#include <vector>

namespace kalvo {

enum class RunMode {
    Window,
    Headless,
    Replay,
    ReadLog,
    ReadLevels,
    ListDevices,
    Serve,
    Verify,
    EvidenceKey,
    Help,
    Version
};

struct CommandLine {
    RunMode Mode = RunMode::Window;
    std::string Input;                 // --input SOURCE
    std::string File;                  // the WAV of --replay, the file of --read-log or --read-levels
    std::string Evidence;              // --verify CLIP EVIDENCE: the evidence (the clip is File)
    std::string Key;                   // --key HEX: the archive's public key that --verify trusts
    std::string Start;                 // --start "dd.mm.yyyy hh:nn:ss"
    std::string ConfigFile;            // --config FILE
    std::string LogDir;                // --log-dir DIR
    std::string Listen;                // --listen ADDRESS:PORT
    std::vector<std::string> Stations; // --station FILE, repeatable: more stations' settings to serve (D103)
    // --figures-on-stdin: D81, the server a recorder runs reads the recorder's
    // figures from its standard input, and ends when that closes.
    bool FiguresOnStdin = false;
    std::string Error; // a usage error, empty when the line is good

    // --set NAME=VALUE, in order
    std::vector<std::pair<std::string, std::string>> Sets;
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();

} // namespace kalvo
