/*
 * Reads the arguments in one pass, where each option sets the mode, stores the value after it or
 * raises a flag, and the first argument that leaves an error ends the pass. Options tied to a mode
 * are checked only afterwards, because the mode may come later on the line than they do. Fields
 * filled before an error keep their contents, so callers must look at Error before using the rest.
 * The usage text is kept by hand beside the parser, and a new option has to be added to both.
 */
#include "program/CommandLine.h"

#include "common/Translation.h"

#include "settings/Parametrs.h"

namespace kalvo {

std::string UsageText()
{
    // The whole text is one translation key, so changing a single line of it changes the key for
    // every language.
    return TrEn("CommandLine",
                "Usage:\n"
                "  kalvorec [--input SOURCE] [common options]   the recorder's window\n"
                "  kalvorec --headless [--input SOURCE] [common options]\n"
                "  kalvorec --replay FILE.wav [--start \"dd.mm.yyyy hh:nn:ss\"] [common options]\n"
                "  kalvorec --read-log FILE.log [common options]\n"
                "  kalvorec --read-levels FILE.levels   a day's levels as CSV\n"
                "  kalvorec --serve [--listen ADDRESS:PORT] [--station FILE ...] [common options]\n"
                "    the archive in a browser; each --station adds the recordings of another\n"
                "    settings file, found where a recorder with those settings puts them\n"
                "    (with --figures-on-stdin it also tells the figures a recorder writes to its input)\n"
                "  kalvorec --verify CLIP EVIDENCE [--key HEX] [common options]\n"
                "    checks a clip's evidence: its signature (by the archive's key, or HEX), the\n"
                "    clip's SHA-256 and the source files' that are at hand\n"
                "  kalvorec --evidence-key [common options]   the archive's public key\n"
                "  kalvorec --list-devices\n"
                "  kalvorec --help | --version\n"
                "Common options:\n"
                "  --config FILE      the settings file (default ~/.config/KalvoRec/KalvoRec.ini)\n"
                "  --log-dir DIR      where the daily event logs go\n"
                "  --set NAME=VALUE   a setting, as if the settings file held it (repeatable)\n"
                "SOURCE: an ALSA PCM name (default, hw:1, plughw:CARD=PCH, ...), file:PATH.wav, tone,\n"
                "  pulse:SOURCE (a sound server's source, by its name), jack:PORT[,PORT] (JACK's ports),\n"
                "  or a stream: http:// or https://\n"
                "  (Icecast, Shoutcast, an HLS playlist), srt://, rtp://, or a .sdp file (RTP, AES67);\n"
                "  RecDevice may name a stream too\n");
}

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine cl;
    bool modeSeen = false;
    // Allows one mode option in all, so even the same one given twice is an error. The later mode
    // is still stored, but the error ends the loop.
    auto setMode = [&](RunMode mode) {
        if (modeSeen)
            cl.Error = TrEn("CommandLine", "only one of --headless, --replay, --read-log, --read-levels, --serve, "
                                           "--verify, --evidence-key, --list-devices, --help, --version");
        modeSeen = true;
        cl.Mode = mode;
    };
    // Starts at 1 because args[0] is the program's name.
    for (std::size_t i = 1; i < args.size() && cl.Error.empty(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument by moving i on, so the loop does not read it again as an option.
        // It is taken as it stands: "--input --headless" makes "--headless" the input. When
        // nothing follows, out is left alone and the error names the option, which a still refers
        // to.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                cl.Error = Fill(TrEn("CommandLine", "%1 needs a value"), {a});
                return;
            }
            out = args[++i];
        };
        if (a == "--headless") {
            setMode(RunMode::Headless);
        } else if (a == "--replay") {
            setMode(RunMode::Replay);
            value(cl.File);
        } else if (a == "--read-log") {
            setMode(RunMode::ReadLog);
            value(cl.File);
        } else if (a == "--read-levels") {
            setMode(RunMode::ReadLevels);
            value(cl.File);
        } else if (a == "--verify") {
            setMode(RunMode::Verify);
            value(cl.File);
            // The clip and its evidence must follow the option in that order. The second is taken
            // only if the first was there and no other mode came before.
            if (cl.Error.empty())
                value(cl.Evidence);
        } else if (a == "--key") {
            value(cl.Key);
        } else if (a == "--evidence-key") {
            setMode(RunMode::EvidenceKey);
        } else if (a == "--serve") {
            setMode(RunMode::Serve);
        } else if (a == "--listen") {
            value(cl.Listen);
        } else if (a == "--station") {
            std::string file;
            value(file);
            // With no value an empty name is added, but Error is set by then and the line is
            // rejected.
            cl.Stations.push_back(file);
        } else if (a == "--figures-on-stdin") {
            cl.FiguresOnStdin = true;
        } else if (a == "--list-devices") {
            setMode(RunMode::ListDevices);
        } else if (a == "--help" || a == "-h") {
            setMode(RunMode::Help);
        } else if (a == "--version") {
            setMode(RunMode::Version);
        } else if (a == "--input") {
            value(cl.Input);
        } else if (a == "--start") {
            value(cl.Start);
        } else if (a == "--config") {
            value(cl.ConfigFile);
        } else if (a == "--log-dir") {
            value(cl.LogDir);
        } else if (a == "--set") {
            std::string assignment;
            value(assignment);
            // Splits at the first equals sign, so "A=b=c" would give the name A and the value
            // "b=c", and "A=" an empty value. Each branch below asks for an empty Error first, to
            // keep the message about a missing value.
            const auto eq = assignment.find('=');
            if (cl.Error.empty() && eq == std::string::npos)
                cl.Error = Fill(TrEn("CommandLine", "--set needs NAME=VALUE, got \"%1\""), {assignment});
            else if (cl.Error.empty() && !IsSettingName(assignment.substr(0, eq)))
                cl.Error = Fill(TrEn("CommandLine", "--set: no setting is named \"%1\""), {assignment.substr(0, eq)});
            else if (cl.Error.empty())
                cl.Sets.emplace_back(assignment.substr(0, eq), assignment.substr(eq + 1));
        } else {
            cl.Error = Fill(TrEn("CommandLine", "unknown argument \"%1\""), {a});
        }
    }
    // Window is the mode when no mode option is given, so --input alone is accepted. An empty
    // value counts as not given in this and the other text checks.
    if (cl.Error.empty() && !cl.Input.empty() && cl.Mode != RunMode::Headless && cl.Mode != RunMode::Window)
        cl.Error = TrEn("CommandLine", "--input goes with the window or --headless only");
    // Each check is skipped once an error is set, so the user sees the first problem only.
    if (cl.Error.empty() && !cl.Listen.empty() && cl.Mode != RunMode::Serve)
        cl.Error = TrEn("CommandLine",
                        "--listen goes with --serve only (the recorder's own server is set by HttpListen)");
    if (cl.Error.empty() && !cl.Stations.empty() && cl.Mode != RunMode::Serve)
        cl.Error = TrEn("CommandLine", "--station goes with --serve only");
    if (cl.Error.empty() && cl.FiguresOnStdin && cl.Mode != RunMode::Serve)
        cl.Error = TrEn("CommandLine", "--figures-on-stdin goes with --serve only");
    if (cl.Error.empty() && !cl.Key.empty() && cl.Mode != RunMode::Verify)
        cl.Error = TrEn("CommandLine", "--key goes with --verify only");
    if (cl.Error.empty() && !cl.Start.empty() && cl.Mode != RunMode::Replay)
        cl.Error = TrEn("CommandLine", "--start goes with --replay only");
    return cl;
}

} // namespace kalvo
