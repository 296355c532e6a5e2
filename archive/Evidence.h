#pragma once
// A clip's evidence (D83): what the clip holds and where it came from, the
// stretches of the span it covers and the gaps, every log line whose stretch
// overlaps the span, and the clip's SHA-256.

#include "archive/ArchiveFiles.h"
#include "archive/Clip.h"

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

} // namespace kalvo
