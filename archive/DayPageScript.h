#pragma once
// The day page's script, kept in DayPage.js and built into the program.

namespace kalvo {

extern const char* const DayPageScript;

} // namespace kalvo
