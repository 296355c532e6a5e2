/*
 * Checks how texts are filled with values, how the program's language is chosen from the
 * environment, and how log records become lines in that language. The language cases set LC_ALL,
 * LC_MESSAGES and LANG for the whole process and put a neutral state back at the end. The log
 * cases turn records into text through LogLine, with the English translations present while an
 * EnglishTexts object lives. Without one the same call gives Russian.
 */
#include "common/Translation.h"
#include "eventlog/LogReader.h"
#include "tests/EnglishTexts.h"
#include "tests/LogFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace kalvo {
namespace {

TEST(Fill, PutsTheValuesInOrderAndLeavesTheRestAlone)
{
    // %1 stands for the first value wherever it is in the text, so "%2 и %1" with a and b gives "b
    // и a". Inserted values are not searched again, and a percent sign without a number is plain
    // text.
    const struct {
        const char* text;
        std::initializer_list<std::string_view> values;
        const char* filled;
    } cases[] = {
        {"Потеряно %1 мс звука", {"250"}, "Потеряно 250 мс звука"},
        {"%2 и %1", {"a", "b"}, "b и a"},
        {"Уровень %1 %", {"50"}, "Уровень 50 %"},
        {"%1", {"%2"}, "%2"},         // a value's own %2 stays as it is
        {"%1 и %3", {"a"}, "a и %3"}, // a value not given
        {"100% и %", {}, "100% и %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fill(c.text, c.values), c.filled) << c.text;
}

// The locale's messages choose, as the C library reads them: LC_ALL, then
// LC_MESSAGES, then LANG; Russian unless they ask for English.
TEST(ProgramLanguage, EnglishWhereTheLocaleAsksForItRussianOtherwise)
{
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
    } cases[] = {
        {nullptr, nullptr, nullptr, "ru"},
        {nullptr, nullptr, "C.UTF-8", "ru"},
        {nullptr, nullptr, "ru_RU.UTF-8", "ru"},
        {nullptr, nullptr, "en_US.UTF-8", "en"},
        {nullptr, nullptr, "en_GB", "en"},
        {nullptr, nullptr, "de_DE.UTF-8", "ru"},
        {nullptr, "en_GB.UTF-8", "ru_RU.UTF-8", "en"},
        {"ru_RU.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", "ru"},
        {"", "", "en_US.UTF-8", "en"}, // empty ones are not set
    };
    // Null removes the variable and an empty string sets it to nothing; the cases need both, as
    // both must be passed over.
    auto set = [](const char* name, const char* value) { value ? ::setenv(name, value, 1) : ::unsetenv(name); };
    for (const auto& c : cases) {
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        // Asked anew for each case in the same process, so the answer has to follow the
        // environment and cannot be remembered from the first call.
        EXPECT_EQ(ProgramLanguage(), c.language)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
    set("LC_MESSAGES", nullptr);
    set("LANG", nullptr);
    set("LC_ALL", "C.UTF-8");
}

// The log holds codes; the reader's lines are in the reader's language.
TEST(LogLineInEnglish, EachCodeHasItsEnglishLine)
{
    // The lines are English for as long as this object lives, so it has to outlast the loop below.
    test::EnglishTexts english;
    ASSERT_TRUE(english.Loaded());
    const TDateTime t = EncodeDateTime(2024, 2, 3, 14, 5, 9);
    // Lengths are fractions of a day: 5250 ms divided by MsPerDay is shown as 5.250 seconds. In
    // the record of deleted files 3 is their number and 30 an age in days, and 30 days before
    // 03.02.2024 is 04.01.2024.
    const struct {
        LogRecord record;
        const char* line;
    } cases[] = {
        {test::MakeLogRecord(0, t), "03.02.2024  14:05:09  Program started"},
        {test::MakeLogRecord(1, t), "03.02.2024  14:05:09  Program exited"},
        {test::MakeLogRecord(2, t, 60, 5250 / MsPerDay), "03.02.2024  14:05:09  Signal below -60 dB, length 5.250  "},
        {test::MakeLogRecord(3, t, 0, 12100 / MsPerDay), "03.02.2024  14:05:09  Capture gap, length 12.100  "},
        {test::MakeLogRecord(4, t), "03.02.2024  14:05:09  The capture device works again"},
        {test::MakeLogRecord(5, t, 3, 30), "03.02.2024  14:05:09  Recordings of 04.01.2024 deleted, files: 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogLine(c.record), c.line);
}

TEST(LogLineInEnglish, WithoutTheTranslationsTheLinesAreRussianAgain)
{
    {
        // Created and destroyed at once: its end must take the translations away again, or later
        // tests would read English lines.
        test::EnglishTexts english;
    }
    EXPECT_EQ(LogLine(test::MakeLogRecord(0, EncodeDateTime(2024, 2, 3, 14, 5, 9))),
              "03.02.2024  14:05:09  Запуск программы");
}

} // namespace
} // namespace kalvo
