/*
 * Checks the text rules for recordings: which characters a file name may hold, how an opening time
 * becomes a name, and which interval texts are accepted.
 */
#include "recording/FileNames.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

TEST(FileNames, EachForbiddenCharacterBecomesAnUnderscoreAndABackquoteAnApostrophe)
{
    for (const char* bad : {"*", "|", "\\", "<", ">", ":", "?", "/", "\""})
        EXPECT_TRUE(IsBadFileChar(bad)) << bad;
    for (const char* good : {".", " ", "a", "`", "'", "_", "ж"})
        EXPECT_FALSE(IsBadFileChar(good)) << good;
    // The backquote is replaced although IsBadFileChar accepts it, so SafeFileName does more than
    // apply that check.
    EXPECT_EQ(SafeFileName("a*b|c\\d<e>f:g?h/i\"j`k.l m.mp3"), "a_b_c_d_e_f_g_h_i_j'k.l m.mp3");
    EXPECT_EQ(SafeFileName("Запись 1.mp3"), "Запись 1.mp3");
}

TEST(FileNames, ARecordingIsNamedAfterItsOpeningTime)
{
    EXPECT_EQ(RecordingFileName(EncodeDateTime(2006, 3, 14, 10, 0, 0)), "14.03.2006 10_00_00.mp3");
}

TEST(FileNames, IntervalTextIsADurationUpTo99Hours)
{
    // A blank or underscore in the leading place counts as zero, but "01:0_:00" is refused.
    // Minutes and seconds stop at 59.
    const struct {
        const char* text;
        double seconds; // < 0: refused
    } cases[] = {{"01:00:00", 3600}, {"00:30:00", 1800}, {"00:00:00", 0},   {"99:59:59", 359999},
                 {" 1:00:00", 3600}, {"_1:00:00", 3600}, {"1:00:00", 3600}, {"24:00:00", 86400},
                 {"00:60:00", -1},   {"00:00:60", -1},   {"__:__:__", -1},  {"01:0_:00", -1},
                 {"", -1},           {"01:00", -1},      {"a1:00:00", -1},  {"01:00:00:00", -1}};
    for (const auto& c : cases) {
        const auto parsed = ParseIntervalText(c.text);
        if (c.seconds < 0) {
            EXPECT_FALSE(parsed) << c.text;
        } else {
            ASSERT_TRUE(parsed) << c.text;
            // The parsed value is a fraction of a day, so 01:00:00 is 1/24 and times 86400 gives
            // 3600.
            EXPECT_NEAR(*parsed * 86400.0, c.seconds, 1e-6) << c.text;
        }
    }
}

} // namespace
} // namespace kalvo
