#pragma once
// The 20-byte record of the daily event log and its cipher: each record is
// XORed with one of six 20-byte keys, picked by the seconds of the clock when
// it is written; a reader finds the key by trying all six until the first
// 16-bit word reads as the marker.

#include "common/Clock.h"
#include "common/LogChannel.h"

#include <array>
#include <cstdint>
#include <string>

namespace kalvo {

// Laid out as in the file, little-endian; the same layout as LogEvent.
using LogRecord = LogEvent;
inline constexpr std::int32_t LogRecordSize = 20;

struct LogKeys {
    std::array<std::array<std::uint8_t, 20>, 6> Key{};
    std::uint16_t RecordMarker = 0;

    // The built-in keys and marker, the defaults of the LogKeys and LogMarker settings.
    static LogKeys Defaults();
    // The settings' texts: 240 hex digits (six keys of 20 bytes, in order) and 4
    // hex digits (the marker as a 16-bit number). False with a reason when a
    // text is not valid or two keys share their first two bytes; out is then
    // left alone.
    static bool Parse(const std::string& keysHex, const std::string& markerHex, LogKeys& out, std::string& error);
    std::string KeysHex() const;
    std::string MarkerHex() const;
};

// Buffer[i] ^= Key[i mod keyLength]; nothing for a length or key length below 1.
void XorBuffer(std::uint8_t* buffer, const std::uint8_t* key, std::int32_t length, std::int32_t keyLength);

// The key index for a moment: its seconds div 10.
int KeyIndexAt(TDateTime t);
void EnCryptRecord(void* record, std::int32_t length, const LogKeys& keys, const Clock& clock);
// True, with the record deciphered, when a key turns the first word into the
// marker; false, with the bytes exactly as they were, when none does.
bool DeCryptRecord(void* record, std::int32_t length, const LogKeys& keys);

} // namespace kalvo
