#pragma once

#include "common/DateTime.h"

#include <optional>
#include <string>

namespace kalvo {

// True for * | \ < > : ? / and the double quote. Takes one UTF-8 character.
bool IsBadFileChar(const std::string& ch);
// Each bad character becomes "_", then each backquote an apostrophe.
std::string SafeFileName(const std::string& name);
// "dd.mm.yyyy hh_nn_ss.mp3" for a file opened at t.
std::string RecordingFileName(TDateTime t);

// The interval text "hh:mm:ss" (hours 0 to 99, a single hour digit allowed,
// minutes and seconds 0 to 59) as a day fraction; nothing when it is not valid.
std::optional<TDateTime> ParseIntervalText(const std::string& text);

} // namespace kalvo
