// D123: `--verify CLIP EVIDENCE` and `--evidence-key`.
#include "archive/EvidenceSignature.h"
#include "archive/Sha256.h"
#include "common/Translation.h"
#include "program/Runners.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kalvo {
namespace {

// Findings go to stdout, while the errors that end a command early go to stderr, so a script can
// capture a report or a key on its own.
void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
}

// Accepts lowercase digits only, so a line with an uppercase digest is not taken as a source. An
// empty text passes too; the caller hands in exactly 64 characters.
bool IsHex(const std::string& text)
{
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The value after "SHA-256: " on a line of its own: the clip's.
std::string ClipSha(const std::string& evidence)
{
    std::istringstream in(evidence);
    // The first line with the prefix at its very start wins, and everything after those 9
    // characters is returned untrimmed. With no such line the result is empty, which RunVerify
    // counts as a mismatch.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SHA-256: ", 0) == 0)
            return line.substr(9);
    return {};
}

// sha256sum's lines: "HEX  NAME".
std::vector<std::pair<std::string, std::string>> Sources(const std::string& evidence)
{
    std::vector<std::pair<std::string, std::string>> sources;
    std::istringstream in(evidence);
    // 64 digits and two spaces put the name at offset 66, so a longer line has at least one
    // character of name. The size test has to come first: compare(64, ...) throws on a line
    // shorter than 64.
    for (std::string line; std::getline(in, line);)
        if (line.size() > 66 && line.compare(64, 2, "  ") == 0 && IsHex(line.substr(0, 64)))
            sources.emplace_back(line.substr(0, 64), line.substr(66));
    return sources;
}

} // namespace

// Prints the same PublicHex that RunVerify compares with --key, so this output can be given there.
// LogBasePath must be filled in before the call, since the key's path derives from it.
int RunEvidenceKey(const RunContext& context)
{
    std::string error;
    const std::string path = EvidenceKeyPathFor(context.LogBasePath);
    const auto key = EvidenceKey::LoadOrCreate(path, error);
    if (!key) {
        std::fprintf(stderr, "kalvorec: %s\n",
                     Fill(TrEn("Verify", "the evidence key %1 cannot be used: %2"), {path, error}).c_str());
        return 1;
    }
    Say(key->PublicHex());
    return 0;
}

int RunVerify(const RunContext& context)
{
    std::ifstream in(context.Line.Evidence, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    // An empty file opens without an error, so the stream's state alone would let it through; the
    // text is tested as well.
    if (!in || read.str().empty()) {
        std::fprintf(stderr, "kalvorec: %s\n",
                     Fill(TrEn("Verify", "the evidence %1 cannot be read"), {context.Line.Evidence}).c_str());
        return 1;
    }
    // A failed check only clears this and nothing sets it again, so the later checks still run and
    // the report is complete.
    bool good = true;
    const SignatureCheck signature = CheckEvidenceSignature(read.str());
    if (!signature.Found) {
        Say(TrEn("Verify", "signature: none (the evidence is not signed)"));
        good = false;
    } else if (!signature.Valid) {
        Say(TrEn("Verify", "signature: WRONG (the evidence was changed after it was signed)"));
        good = false;
    } else {
        Say(Fill(TrEn("Verify", "signature: good, by the key %1"), {signature.PublicHex}));
    }

    // Whose key: the one given, or this archive's own.
    if (signature.Found) {
        // The check above sees only the evidence text, so a good signature does not yet tell whose
        // key made it. Without --key the archive's own key is loaded; if that fails, trusted stays
        // empty and the verdict is negative. The comparison is of exact text, letter case
        // included.
        const bool given = !context.Line.Key.empty();
        std::string trusted = context.Line.Key, error;
        if (!given)
            if (const auto own = EvidenceKey::Load(EvidenceKeyPathFor(context.LogBasePath), error))
                trusted = own->PublicHex();
        if (trusted.empty()) {
            Say(TrEn("Verify", "key: not compared (no key of this archive here; give the archive's with --key HEX)"));
            good = false;
        } else if (trusted != signature.PublicHex) {
            Say(Fill(given ? TrEn("Verify", "key: NOT the one given (%1)")
                           : TrEn("Verify", "key: NOT this archive's (%1)"),
                     {trusted}));
            good = false;
        } else {
            Say(given ? TrEn("Verify", "key: the one given") : TrEn("Verify", "key: this archive's"));
        }
    }

    // What is checked below is what the signature covers.
    const std::string covered = signature.Found ? signature.Signed : read.str();
    const std::string expected = ClipSha(covered);
    const auto actual = Sha256OfFile(context.Line.File);
    if (!actual) {
        Say(Fill(TrEn("Verify", "clip: %1 cannot be read"), {context.Line.File}));
        good = false;
    } else if (expected.empty() || *actual != expected) {
        // Evidence that has no clip line ends up here as well, with the second value blank.
        Say(Fill(TrEn("Verify", "clip: SHA-256 DIFFERS (%1, the evidence says %2)"), {*actual, expected}));
        good = false;
    } else {
        Say(TrEn("Verify", "clip: SHA-256 matches"));
    }

    // The sources, where they are at hand: beside the clip, or where this station records.
    const std::filesystem::path beside = std::filesystem::path(context.Line.File).parent_path();
    for (const auto& [sha, name] : Sources(covered)) {
        // The first folder that yields a digest decides: a differing file beside the clip is not
        // outweighed by a matching one in PathWav. For a clip given as a bare name, beside is
        // empty and the lookup is relative to the working directory.
        std::optional<std::string> found;
        for (const std::filesystem::path& folder : {beside, std::filesystem::path(context.Params.PathWav)})
            if (!found && std::filesystem::is_regular_file(folder / name))
                found = Sha256OfFile((folder / name).string());
        if (!found) {
            // An absent source leaves the verdict alone, so a clip can still pass where the
            // recordings are not kept.
            Say(Fill(TrEn("Verify", "source %1: not at hand"), {name}));
        } else if (*found != sha) {
            Say(Fill(TrEn("Verify", "source %1: SHA-256 DIFFERS (it changed since; a file still being recorded "
                                    "then has changed by its close)"),
                     {name}));
            good = false;
        } else {
            Say(Fill(TrEn("Verify", "source %1: SHA-256 matches"), {name}));
        }
    }
    Say(good ? TrEn("Verify", "the clip and its evidence hold")
             : TrEn("Verify", "the clip and its evidence do NOT hold"));
    // Status 1 stands for a failed check as well as for evidence that could not be read; only the
    // printed lines tell them apart.
    return good ? 0 : 1;
}

} // namespace kalvo
