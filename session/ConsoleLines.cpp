#include "session/ConsoleLines.h"

#include <cstdio>

namespace kalvo {

void PrintJournalLine(const std::string& line)
{
    // D28: a closed reader (a pipe, a journald restart) drops the line quietly;
    // recording goes on. SIGPIPE is ignored by the program.
    // One write a line, so lines from the hook threads never interleave.
    const std::string whole = line + '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    if (std::fflush(stdout) != 0)
        std::clearerr(stdout);
}

void PrintMessage(const std::string& text)
{
    std::fprintf(stderr, "kalvorec: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace kalvo
