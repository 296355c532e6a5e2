/*
 * Feeds a watch one second of levels at a time and checks the changes each call hands back. One
 * test runs tables of seconds against a single limit and compares a written trace of when it
 * alarmed and cleared. The other gives one watch two limits and checks what each change carries.
 */
#include "recording/LoudnessWatch.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvo {
namespace {

// The default peaks of -30 lie well under the -1 peak limit used here, so a case about loudness
// can leave them out.
LevelSecond Second(double shortTerm, double peakLeft = -30, double peakRight = -30)
{
    LevelSecond s;
    s.ShortTerm = shortTerm;
    s.TruePeak = {peakLeft, peakRight};
    return s;
}

// Each limit raises its alarm once it is passed for its seconds on end, and
// clears once it is kept to for as many; a second on the other side starts
// the count again. The changes are written as "a@i" (alarm) and "n@i" (normal).
TEST(LoudnessWatch, ALimitPassedForItsSecondsAlarmsAndKeptToForAsManyClears)
{
    constexpr double Silence = NoLoudness;
    const struct {
        const char* name;
        LoudnessLimit limit;
        // In the first case seconds 1 to 3 pass -20, so the alarm comes at 3. Seconds 5 and 6 are
        // quiet but the loud 7 restarts the count, so it clears only after 8, 9 and 10. The second
        // case ends on exactly -20, which does not count as passed.
        std::vector<LevelSecond> seconds;
        std::string changes;
    } cases[] = {
        {"too loud for 3 s",
         {LoudnessLimitKind::TooLoud, -20, 3},
         {Second(-25), Second(-18), Second(-18), Second(-18), Second(-18), Second(-25), Second(-25), Second(-18),
          Second(-25), Second(-25), Second(-25)},
         "a@3 n@10 "},
        {"a loud second too few is no alarm",
         {LoudnessLimitKind::TooLoud, -20, 3},
         {Second(-18), Second(-18), Second(-25), Second(-18), Second(-18), Second(-20)},
         ""},
        {"too quiet, and silence is the quietest",
         {LoudnessLimitKind::TooQuiet, -40, 2},
         {Second(-30), Second(-45), Second(Silence), Second(-30), Second(-30)},
         "a@2 n@4 "},
        {"a true peak on either channel",
         {LoudnessLimitKind::TruePeak, -1, 1},
         {Second(-20, -3, -0.5), Second(-20, -2, -2), Second(-20, -0.9, -5)},
         "a@0 n@1 a@2 "},
    };
    for (const auto& c : cases) {
        // A new watch for each case, so no count or alarm carries over from the one before.
        LoudnessWatch watch({c.limit});
        std::string changes;
        for (std::size_t i = 0; i < c.seconds.size(); ++i)
            for (const LoudnessChange& change : watch.Second(c.seconds[i]))
                changes += (change.Alarm ? "a@" : "n@") + std::to_string(i) + " ";
        EXPECT_EQ(changes, c.changes) << c.name;
    }
}

TEST(LoudnessWatch, AChangeCarriesItsLimitAndTheValueThatDecided)
{
    // With one second needed for each limit, a single call decides both.
    LoudnessWatch watch({{LoudnessLimitKind::TooLoud, -20, 1}, {LoudnessLimitKind::TruePeak, -1, 1}});
    const auto changes = watch.Second(Second(-12.5, -0.3, -0.7));
    ASSERT_EQ(changes.size(), 2u) << "both limits, each on its own";
    EXPECT_EQ(changes[0].Limit.Kind, LoudnessLimitKind::TooLoud);
    EXPECT_DOUBLE_EQ(changes[0].Value, -12.5);
    EXPECT_EQ(changes[1].Limit.Kind, LoudnessLimitKind::TruePeak);
    // The louder channel decides: -0.3 on the left, not -0.7 on the right.
    EXPECT_DOUBLE_EQ(changes[1].Value, -0.3);
    EXPECT_STREQ(LoudnessLimitName(changes[1].Limit.Kind), "peak");
}

} // namespace
} // namespace kalvo
