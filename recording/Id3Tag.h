#pragma once
// The ID3v2.4 tag at the start of a recording (D59): when its first sample
// was captured, as players and tools read it (TDRC, to the second) and to the
// millisecond with the offset from UTC (TXXX "KALVO_START"), so the archive
// places the file exactly, also the second of two 02:00 hours of an autumn
// night, and also a file whose audio is older than its name.

#include "common/Clock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvo {

inline constexpr const char* StartTagName = "KALVO_START";
// D96: the file's loudness, written into the tag's padding when the file is
// finished: "I=-23.0 LUFS; TP=-1.2 dBTP; LRA=4.5 LU".
inline constexpr const char* LoudnessTagName = "KALVO_LOUDNESS";
inline constexpr std::size_t LoudnessTagRoom = 96;

// D62: with the station's name (TRSN, the standard frame for it) unless empty;
// then LoudnessTagRoom bytes of padding, for the loudness at the end.
std::vector<std::uint8_t> RecordingId3Tag(const ClockReading& firstSample, const std::string& station = {});

// Writes TXXX KALVO_LOUDNESS into the padding of a finished recording's tag;
// false, with the reason, when the file has no such tag or no room left.
bool WriteLoudnessTag(const std::string& path, const std::string& value, std::string& error);

// The size of an ID3v2 tag at the start of bytes (header, frames, footer), 0
// when there is none. Needs the first 10 bytes.
std::size_t Id3TagSize(const std::uint8_t* bytes, std::size_t size);

// The first sample's time from a tag this program wrote; none from any other.
std::optional<ClockReading> ReadRecordingStart(const std::uint8_t* tag, std::size_t size);

} // namespace kalvo
