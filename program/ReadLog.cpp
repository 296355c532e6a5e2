/*
 * Merges two sources into one listing: the titles are loaded and sorted first, then the log is
 * streamed and each record lets out the titles due before it. The index told is shared by the
 * callback and the loop after the scan, so no title is printed twice.
 */
#include "eventlog/NowPlayingFile.h"
#include "eventlog/LogReader.h"
#include "common/Translation.h"
#include "session/RecorderSession.h"
#include "program/Runners.h"

#include <algorithm>
#include <cstdio>

namespace kalvo {

int RunReadLog(const RunContext& context)
{
    const auto print = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    };
    // D140: what was on air, from the file beside the log, among the events in time order.
    std::vector<NowPlaying> titles = ReadNowPlaying(NowPlayingFileOfLog(context.Line.File));
    // Stable, so titles of the same moment keep the order they were read in.
    std::stable_sort(titles.begin(), titles.end(),
                     [](const NowPlaying& a, const NowPlaying& b) { return a.At.UniversalMs() < b.At.UniversalMs(); });
    std::size_t told = 0;
    // Streamed: a log of any size is printed in flat memory.
    const LogReadResult result = ScanLogRecords(
        context.Line.File, LogKeysFrom(context.Params), [&](const LogRecord& record) {
            // With titles at 10:00 and 10:05, a record of 10:03 prints the first and leaves the
            // second waiting. A title of the record's own time goes before it.
            for (; told < titles.size() && titles[told].At.Local <= record.Time; ++told)
                print(NowPlayingLine(titles[told]));
            print(LogLine(record));
        });
    // Titles later than the last record, or all of them when the log has none.
    for (; result.Ok && told < titles.size(); ++told)
        print(NowPlayingLine(titles[told]));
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
