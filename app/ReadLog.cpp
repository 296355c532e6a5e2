/*
 * Deciphers one log file with the configured keys, printing its lines to standard output and any
 * complaint to standard error.
 */
#include "LogReader.h"
#include "RecorderSession.h"
#include "Runners.h"

#include <cstdio>

namespace kalvo {

int RunReadLog(const RunContext& context)
{
    const LogReadResult result = ReadLogFile(context.Line.File, LogKeysFrom(context.Params));
    if (!result.Ok) {
        std::fprintf(stderr, "kalvorec: %s\n", result.Error.c_str());
        return 1;
    }
    for (const std::string& line : result.Lines)
        std::fprintf(stdout, "%s\n", line.c_str());
    // Flushed first, so the note on skipped records follows the lines when both streams share a
    // terminal. Skipped records leave the status at 0.
    std::fflush(stdout);
    if (result.Skipped > 0)
        std::fprintf(stderr, "kalvorec: %zu records in %s could not be deciphered with these keys\n",
                     result.Skipped, context.Line.File.c_str());
    return 0;
}

} // namespace kalvo
