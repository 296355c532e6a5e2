/*
 * Checks how a 20-byte log record is enciphered by XOR with one of six keys and recovered without
 * being told which. EnCryptRecord picks the key from the clock's seconds, and DeCryptRecord tries
 * the keys until the first two bytes equal the marker. That search needs keys that differ in their
 * first two bytes, which LogKeys::Parse enforces.
 */
#include "eventlog/LogRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kalvo {
namespace {

LogRecord PlainRecord(const LogKeys& keys)
{
    LogRecord r;
    r.Marker = keys.RecordMarker;
    r.Code = EventSilence;
    r.Level = 60;
    r.Time = EncodeDateTime(2024, 2, 3, 14, 5, 9);
    r.Duration = 5250 / MsPerDay;
    return r;
}

// The key that turns the enciphered record's first word into the marker.
int KeyThatFits(const LogRecord& enciphered, const LogKeys& keys)
{
    for (int k = 0; k < 6; ++k) {
        // XorBuffer works in place, so each key needs a fresh copy; otherwise the keys tried
        // before would remain mixed in.
        LogRecord copy = enciphered;
        XorBuffer(reinterpret_cast<std::uint8_t*>(&copy), keys.Key[k].data(), 20, 20);
        if (copy.Marker == keys.RecordMarker)
            return k;
    }
    return -1;
}

TEST(LogRecord, TheKeyIsChosenByTheSecondsOfTheClock)
{
    const auto keys = LogKeys::Defaults();
    // Each key covers ten seconds: 9 / 10 gives key 0, 10 / 10 gives key 1 and 59 / 10 gives key
    // 5. The clock adds 999 ms to show that a second is not rounded up into the next key.
    const struct {
        int second;
        int key;
    } cases[] = {{9, 0}, {10, 1}, {29, 2}, {30, 3}, {49, 4}, {59, 5}};
    for (const auto& c : cases) {
        ManualClock clock(EncodeDateTime(2024, 2, 3, 12, 0, c.second, 999));
        LogRecord r = PlainRecord(keys);
        EnCryptRecord(&r, 20, keys, clock);
        EXPECT_EQ(KeyThatFits(r, keys), c.key) << "second " << c.second;
    }
}

TEST(LogRecord, TheSixthKeyIsFoundOnTheSixthTryWithNoTraceOfTheOthers)
{
    const auto keys = LogKeys::Defaults();
    const LogRecord plain = PlainRecord(keys);
    // Second 55 selects the last key, so five tries fail first, and each must be undone before the
    // next.
    ManualClock clock(EncodeDateTime(2024, 2, 3, 12, 0, 55));
    LogRecord r = plain;
    EnCryptRecord(&r, 20, keys, clock);
    // Without this check, a cipher that did nothing would pass the round trip too.
    EXPECT_NE(std::memcmp(&r, &plain, 20), 0);
    ASSERT_TRUE(DeCryptRecord(&r, 20, keys));
    EXPECT_EQ(std::memcmp(&r, &plain, 20), 0);
}

TEST(LogRecord, ARecordNoKeyFitsComesBackUnchanged)
{
    const auto keys = LogKeys::Defaults();
    std::uint8_t bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 1);
    std::uint8_t copy[20];
    std::memcpy(copy, bytes, 20);
    // Make sure no key happens to fit these bytes.
    for (const auto& key : keys.Key)
        ASSERT_NE((bytes[0] ^ key[0]) | (bytes[1] ^ key[1]) << 8, keys.RecordMarker);
    // A failed search must restore the caller's bytes, as the function works in the buffer it is
    // given.
    EXPECT_FALSE(DeCryptRecord(bytes, 20, keys));
    EXPECT_EQ(std::memcmp(bytes, copy, 20), 0);
}

TEST(LogRecord, XorBufferIgnoresLengthsBelowOne)
{
    std::uint8_t bytes[4] = {1, 2, 3, 4}, key[2] = {0xFF, 0xFF};
    XorBuffer(bytes, key, 0, 2);
    XorBuffer(bytes, key, -1, 2);
    // A key length of 0 has no byte to XOR with, so it too must leave the buffer alone.
    XorBuffer(bytes, key, 4, 0);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    // The length is 3 and the key has 2 bytes, so the key starts over at the third byte. The
    // fourth is beyond the length and stays 4.
    XorBuffer(bytes, key, 3, 2);
    EXPECT_EQ(bytes[2], 3 ^ 0xFF);
    EXPECT_EQ(bytes[3], 4);
}

TEST(LogRecord, KeySettingsAreCheckedBeforeUse)
{
    const auto defaults = LogKeys::Defaults();
    LogKeys parsed;
    std::string error;
    ASSERT_TRUE(LogKeys::Parse(defaults.KeysHex(), defaults.MarkerHex(), parsed, error)) << error;
    EXPECT_EQ(parsed.Key, defaults.Key);
    EXPECT_EQ(parsed.RecordMarker, defaults.RecordMarker);

    std::string alike = defaults.KeysHex();
    // Each key is 20 bytes or 40 digits, so key 5 starts at digit 160. If two keys began alike,
    // the marker would fit both, and the search could stop at the wrong one.
    alike.replace(40 * 4, 4, alike.substr(0, 4)); // key 5 starts like key 1
    std::string notHex = defaults.KeysHex();
    notHex[17] = 'g';
    const struct {
        std::string keys, marker, reason;
    } bad[] = {{defaults.KeysHex().substr(2), "4B52", "240 hexadecimal digits"},
               {notHex, "4B52", "240 hexadecimal digits"},
               {defaults.KeysHex(), "4B5", "4 hexadecimal digits"},
               {defaults.KeysHex(), "ZZZZ", "4 hexadecimal digits"},
               {alike, "4B52", "keys 1 and 5 begin with the same two bytes"}};
    for (const auto& c : bad) {
        // The output starts with valid keys, so the last check can tell whether a failed parse
        // wrote anything into them.
        LogKeys out = defaults;
        error.clear();
        EXPECT_FALSE(LogKeys::Parse(c.keys, c.marker, out, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(out.Key, defaults.Key) << "left alone";
    }
}

} // namespace
} // namespace kalvo
