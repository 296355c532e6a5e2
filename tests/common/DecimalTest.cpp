// Numbers that machines read are written and read with a point in every
// locale; a Russian one (the program's first language) writes commas through
// printf and reads them through strtod.
#include "common/Decimal.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <optional>
#include <string>

namespace kalvo {
namespace {

// Puts the whole process under a locale with a decimal comma for one test and restores the former
// one afterwards.
class RussianNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null argument just asks for the current locale. The answer is copied because a later
        // setlocale may overwrite the string it points to.
        kept_ = std::setlocale(LC_ALL, nullptr);
        // When this fails the test body is skipped, but TearDown still runs and restores kept_.
        ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "localedef -i ru_RU -f UTF-8 ru_RU.UTF-8";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_EQ(std::string(probe), "1,5") << "the locale writes a comma, as the program meets it";
    }
    void TearDown() override { std::setlocale(LC_ALL, kept_.c_str()); }

private:
    std::string kept_;
};

TEST_F(RussianNumbers, AreWrittenWithAPoint)
{
    // Rounding may leave a zero with its sign: -0.04 to one decimal is "-0.0". 1e22 has an exact
    // double, so its digits are written out without an exponent.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {-10.5, 1, "-10.5"},  {86400, 3, "86400.000"}, {-23.456, 2, "-23.46"},
        {0.25, 0, "0"},       {-0.04, 1, "-0.0"},      {1e22, 1, "10000000000000000000000.0"},
        {INFINITY, 1, "inf"}, {-INFINITY, 2, "-inf"},  {NAN, 1, "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecimalText(c.value, c.decimals), c.text) << c.text;
}

TEST_F(RussianNumbers, AreReadWithAPointAndNothingElse)
{
    // The whole text must be a number, with at most one sign. "1,5" would pass through strtod
    // here, and 1e999 is too large for a double and gives no value instead of infinity.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"-10.5", -10.5},        {"+3", 3.0},
        {"2e1", 20.0},           {"0", 0.0},
        {"1,5", std::nullopt},   {"", std::nullopt},
        {" 1", std::nullopt},    {"1 ", std::nullopt},
        {"+", std::nullopt},     {"+-1", std::nullopt},
        {"--1", std::nullopt},   {"inf", std::nullopt},
        {"nan", std::nullopt},   {"0x10", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDecimalNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ParseDecimal("42"), 42);
    // ParseDecimal reads whole numbers, so a fraction is refused and not cut to 4.
    EXPECT_EQ(ParseDecimal("4.2"), std::nullopt);
}

} // namespace
} // namespace kalvo
