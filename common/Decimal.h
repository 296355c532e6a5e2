#pragma once
// D104: numbers in the texts machines read and files keep (settings, JSON, CSV,
// metrics, tags, queries): written and read the same in every locale.
// std::to_chars and std::from_chars never look at LC_NUMERIC, which Qt's
// application takes from the environment (a Russian locale writes "1,5").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo {

// A whole int, and the whole text must be it.
std::optional<int> ParseDecimal(std::string_view text);
// Exactly count digits 0 to 9 at `at` of text (no sign), as a number: the
// fields of a name such as "dd.mm.yyyy hh_nn_ss.mp3".
std::optional<int> DigitsAt(std::string_view text, std::size_t at, std::size_t count);
// One to 18 digits 0 to 9, the whole text, as a number (so never past 2^63).
std::optional<std::uint64_t> WholeDigits(std::string_view text);
// A finite decimal number ("-10.5", "+3", "2e1"), and the whole text must be it.
std::optional<double> ParseDecimalNumber(std::string_view text);
// value with a point and exactly that many decimals ("-23.40"); "inf", "-inf"
// or "nan" for no finite value.
std::string DecimalText(double value, int decimals);

} // namespace kalvo
