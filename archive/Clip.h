#pragma once
// A clip of the archive: the whole frames that cover a span, taken from the
// files as they lie, never re-encoded, with an Info tag of its own (D60).

#include "archive/ArchiveFiles.h"

#include <string>
#include <vector>

namespace kalvo {

inline constexpr std::int64_t ClipLimitMs = 3 * MsPerHour;

struct ClipPiece {
    std::string Path;
    std::uint64_t Begin = 0; // bytes [Begin, End) of the file
    std::uint64_t End = 0;
    // D83: the audio of the span these frames hold, universal milliseconds.
    std::int64_t FromMs = 0;
    std::int64_t ToMs = 0;
};

struct ClipPlan {
    // D60: an Info tag's frame first, so that gapless players skip the lead-in
    // and play from the first requested sample to the last; empty for files
    // recorded before (which have no tag to take it from).
    std::string Head;
    std::vector<ClipPiece> Pieces;
    std::uint64_t Bytes = 0;
    std::uint64_t Frames = 0;
    std::string FileName; // after the span: "2026-12-13 14_05_00 - 2026-12-13 14_10_00.mp3"
    // D83: whether the span runs past the newest recording's last whole frame.
    bool EndsAtLastFrame = false;
};

// When frame k of a recording begins to be heard, universal milliseconds.
std::int64_t FrameTimeMs(const Recording& r, std::uint64_t frame);

// The frame of a recording that holds a moment (universal milliseconds, as
// ClockReading::UniversalMs): its index, clamped to the file.
std::uint64_t FrameAt(const Recording& r, std::int64_t universalMs);

// Empty Pieces, with error set, when the span is empty, reversed, longer than
// ClipLimitMs, or no recording covers it.
ClipPlan PlanClip(const ArchiveFiles& files, const ClockReading& from, const ClockReading& to, std::string& error);

} // namespace kalvo
