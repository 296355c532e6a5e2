/*
 * Enciphers and deciphers log records with a repeating-key XOR and converts the key set to and
 * from its hex settings. EnCryptRecord picks a key by the clock and stores no index, so
 * DeCryptRecord has to recover the choice from the first word. This works because Parse refuses
 * sets in which two keys begin alike: at most one key can then turn a given word into the marker.
 * Writer and reader need the same LogKeys.
 */
#include "eventlog/LogRecord.h"

#include "common/Translation.h"

#include <cstring>

namespace kalvo {
namespace {

// Chosen for this program; any six keys whose first two bytes differ serve.
constexpr std::uint8_t DefaultKeyBytes[6][20] = {
    {0x3B, 0xC1, 0x7E, 0x52, 0x9A, 0x04, 0xD8, 0x6F, 0x21, 0xB3,
     0x45, 0xEE, 0x17, 0x8C, 0x60, 0xF9, 0x2D, 0xA7, 0x93, 0x0B},
    {0x8E, 0x14, 0xC6, 0xA9, 0x37, 0x5D, 0xF2, 0x08, 0x7B, 0xE4,
     0x91, 0x26, 0xBC, 0x4F, 0x03, 0xD5, 0x68, 0x1A, 0xCF, 0x72},
    {0xD4, 0x69, 0x0F, 0xB8, 0x23, 0xE7, 0x5A, 0x96, 0xC2, 0x31,
     0x7D, 0x0A, 0xF5, 0x88, 0x4C, 0xA1, 0x16, 0xEB, 0x3E, 0x59},
    {0x57, 0xAE, 0x92, 0x1D, 0xF0, 0x6B, 0x34, 0xC9, 0x05, 0x7F,
     0xDA, 0x43, 0x98, 0x2E, 0xB6, 0x71, 0xE3, 0x0C, 0x85, 0xBF},
    {0xA2, 0x3F, 0xE9, 0x74, 0x06, 0xCB, 0x81, 0x5E, 0x1B, 0xD0,
     0x67, 0xAC, 0x39, 0xF4, 0x8B, 0x12, 0x5C, 0xC7, 0x20, 0x9D},
    {0x19, 0xF6, 0x4A, 0xDD, 0x8F, 0x30, 0xB5, 0x62, 0xEC, 0x07,
     0xA8, 0x53, 0x2A, 0x9E, 0x75, 0xC0, 0x0E, 0x47, 0xFB, 0x66},
};
constexpr std::uint16_t DefaultMarker = 0x4B52; // "RK" little-endian

// Takes both letter cases; -1 lets ParseHexBytes tell a bad character from the digit 0.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The exact length check comes first, so the loop stays inside text. A bad digit can leave out
// partly filled, so pass a scratch buffer, as Parse does.
bool ParseHexBytes(const std::string& text, std::uint8_t* out, std::size_t count)
{
    if (text.size() != count * 2)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return true;
}

std::string HexOf(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 15];
    }
    return text;
}

// Copied rather than read through a cast pointer, since record may be unaligned.
std::uint16_t FirstWord(const void* record)
{
    std::uint16_t word;
    std::memcpy(&word, record, 2);
    return word;
}

} // namespace

// D8: the built-in keys and marker are the defaults of the LogKeys and LogMarker settings.
LogKeys LogKeys::Defaults()
{
    LogKeys keys;
    for (int k = 0; k < 6; ++k)
        std::memcpy(keys.Key[k].data(), DefaultKeyBytes[k], 20);
    keys.RecordMarker = DefaultMarker;
    return keys;
}

bool LogKeys::Parse(const std::string& keysHex, const std::string& markerHex, LogKeys& out, std::string& error)
{
    LogKeys parsed;
    std::uint8_t all[120];
    if (!ParseHexBytes(keysHex, all, sizeof all)) {
        error = Fill(TrEn("LogKeys", "LogKeys must be 240 hexadecimal digits (six keys of 20 bytes); found %1 "
                                     "characters"),
                     {std::to_string(keysHex.size())});
        return false;
    }
    std::uint8_t marker[2];
    if (!ParseHexBytes(markerHex, marker, 2)) {
        error = TrEn("LogKeys", "LogMarker must be 4 hexadecimal digits");
        return false;
    }
    for (int k = 0; k < 6; ++k)
        std::memcpy(parsed.Key[k].data(), all + 20 * k, 20);
    // A key fits when its first word equals the stored word XOR the marker. Two keys with the same
    // start would both fit, and DeCryptRecord would take the earlier one and could garble the rest
    // of the record.
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
            if (parsed.Key[a][0] == parsed.Key[b][0] && parsed.Key[a][1] == parsed.Key[b][1]) {
                error = Fill(TrEn("LogKeys", "LogKeys: keys %1 and %2 begin with the same two bytes, so a reader "
                                             "could not tell them apart"),
                             {std::to_string(a + 1), std::to_string(b + 1)});
                return false;
            }
    // High byte first, as the number is written: "4B52" becomes 0x4B52, and MarkerHex splits it
    // the same way.
    parsed.RecordMarker = static_cast<std::uint16_t>(marker[0] << 8 | marker[1]);
    out = parsed;
    return true;
}

std::string LogKeys::KeysHex() const
{
    std::string text;
    for (const auto& key : Key)
        text += HexOf(key.data(), key.size());
    return text;
}

std::string LogKeys::MarkerHex() const
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(RecordMarker >> 8),
                                   static_cast<std::uint8_t>(RecordMarker & 0xFF)};
    return HexOf(bytes, 2);
}

// The same call enciphers and deciphers, because XORing twice with one key restores the bytes. The
// early return also keeps a zero keyLength away from the modulo.
void XorBuffer(std::uint8_t* buffer, const std::uint8_t* key, std::int32_t length, std::int32_t keyLength)
{
    if (length <= 0 || keyLength <= 0)
        return;
    for (std::int32_t i = 0; i < length; ++i)
        buffer[i] ^= key[i % keyLength];
}

// Seconds 0 to 59 give 0 to 5, inside the six keys; 37 seconds gives 3.
int KeyIndexAt(TDateTime t)
{
    return DecodeDateTime(t).Second / 10;
}

void EnCryptRecord(void* record, std::int32_t length, const LogKeys& keys, const Clock& clock)
{
    // The clock at the moment of enciphering decides, not the record's Time field, which may point
    // to a different key.
    const int index = KeyIndexAt(clock.Now());
    XorBuffer(static_cast<std::uint8_t*>(record), keys.Key[index].data(), length, 20);
}

bool DeCryptRecord(void* record, std::int32_t length, const LogKeys& keys)
{
    auto* bytes = static_cast<std::uint8_t*>(record);
    if (length < 2)
        return false;
    // Trying a key touches only the first word: a key that does not fit would
    // be XORed away again, leaving the bytes as they were.
    const std::uint16_t word = FirstWord(bytes);
    for (const auto& key : keys.Key) {
        const std::uint16_t keyWord = static_cast<std::uint16_t>(key[0] | key[1] << 8);
        // With marker 0x4B52 and key word 0x1234 the stored word is 0x5966, and 0x5966 ^ 0x1234
        // gives 0x4B52 again.
        if (static_cast<std::uint16_t>(word ^ keyWord) == keys.RecordMarker) {
            XorBuffer(bytes, key.data(), length, 20);
            return true;
        }
    }
    return false;
}

} // namespace kalvo
