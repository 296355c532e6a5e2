/*
 * Reads the levels file whole, prints a CSV row for each second it holds, then sums up those same
 * seconds in one line. Because reading comes first, a file that cannot be read leaves standard
 * output empty, without even the header.
 */
#include "common/Clock.h"
#include "common/Translation.h"
#include "eventlog/LevelsFile.h"
#include "program/Runners.h"
#include "recording/Id3Tag.h"
#include "recording/Loudness.h"

#include <cstdio>

namespace kalvo {

// D96: a levels file as CSV, its whole on standard error.
int RunReadLevels(const RunContext& context)
{
    const LevelsReadResult result = ReadLevelsFile(context.Line.File);
    if (!result.Ok) {
        std::fprintf(stderr, "kalvorec: %s\n", result.Error.c_str());
        return 1;
    }
    // Not passed through TrEn, so the column names are the same in every language. The rows below
    // must keep this order; in the peak arrays 0 is left and 1 is right.
    std::fputs("time,momentary_lufs,shortterm_lufs,sample_peak_left_dbfs,sample_peak_right_dbfs,"
               "true_peak_left_dbtp,true_peak_right_dbtp\n",
               stdout);
    for (const LevelSecond& s : result.Seconds)
        std::printf("%s,%s,%s,%s,%s,%s,%s\n", StartText(ReadingAtUniversalMs(s.EndUniversalMs)).c_str(),
                    DecibelText(s.Momentary, 2).c_str(), DecibelText(s.ShortTerm, 2).c_str(),
                    DecibelText(s.SamplePeak[0], 2).c_str(), DecibelText(s.SamplePeak[1], 2).c_str(),
                    DecibelText(s.TruePeak[0], 2).c_str(), DecibelText(s.TruePeak[1], 2).c_str());
    // Standard output may be buffered: flushed here, the rows come before the summary when both go
    // to one terminal.
    std::fflush(stdout);
    // The file's whole on standard error, so that standard output stays plain CSV.
    const LoudnessSummary sum = Summarize(result.Seconds);
    std::fprintf(stderr, "kalvorec: %s\n",
                 Fill(TrEn("ReadLevels", "%1 s: integrated %2 LUFS, loudness range %3 LU, true peak %4 dBTP"),
                      {std::to_string(sum.Seconds), DecibelText(sum.Integrated), DecibelText(sum.Range),
                       DecibelText(sum.TruePeak)})
                     .c_str());
    // Skipped records are reported but leave the status at 0, unlike a file that could not be
    // read.
    if (result.Skipped > 0)
        std::fprintf(stderr, "kalvorec: %s\n",
                     Fill(TrEn("ReadLevels", "%1 records of %2 were torn or damaged and left out"),
                          {std::to_string(result.Skipped), context.Line.File})
                         .c_str());
    return 0;
}

} // namespace kalvo
