#pragma once
// A clip's evidence (D83): what the clip holds and where it came from, the
// stretches of the span it covers and the gaps, every log line whose stretch
// overlaps the span, and the clip's SHA-256.

#include "archive/ArchiveFiles.h"
#include "archive/Clip.h"
#include "common/ClockState.h"

#include <string>
#include <vector>

namespace kalvo {

// The log lines whose stretch overlaps [from, to]: a silence or a gap is
// logged when it ends, with its length, and counts from where it began.
std::vector<LogEntry> EvidenceLines(const ArchiveFiles& files, const ClockReading& from, const ClockReading& to);

// The span's stretches of at least this length without audio are gaps; less
// is the frame grid.
inline constexpr std::int64_t EvidenceGapMs = 60;

std::string ClipEvidence(const ClipPlan& plan, const ClockReading& from, const ClockReading& to,
                         const std::vector<LogEntry>& lines, const std::string& sha256);

// D123: the SHA-256 of each source file whole, as it is when asked, in
// sha256sum's own lines ("HEX  NAME"), so that `sha256sum -c` checks them too.
std::string EvidenceSources(const ClipPlan& plan);
// D123: the clock's state as the day's log recorded it last before the span
// (its records within the span are among the log lines), and the archive's
// clock when the evidence was made.
std::string EvidenceClock(const ArchiveFiles& files, const ClockReading& from, const ClockState& now);

} // namespace kalvo
