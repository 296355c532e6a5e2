#include "eventlog/LogReader.h"
#include "common/Translation.h"
#include "session/RecorderSession.h"
#include "program/Runners.h"

#include <cstdio>

namespace kalvo {

int RunReadLog(const RunContext& context)
{
    // Streamed: a log of any size is printed in flat memory.
    const LogReadResult result = ScanLogFile(context.Line.File, LogKeysFrom(context.Params), [](std::string&& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    });
    std::fflush(stdout);
    if (!result.Ok) {
        std::fprintf(stderr, "kalvorec: %s\n", result.Error.c_str());
        return 1;
    }
    if (result.Skipped > 0)
        std::fprintf(stderr, "kalvorec: %s\n",
                     Fill(TrEn("ReadLog", "%1 records in %2 could not be deciphered with these keys"),
                          {std::to_string(result.Skipped), context.Line.File})
                         .c_str());
    return 0;
}

} // namespace kalvo
