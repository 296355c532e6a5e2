#pragma once
// What a run without a window says: journal lines on standard output,
// messages on standard error, each written whole and flushed at once.

#include <string>

namespace kalvo {

// A journal line on standard output, flushed at once; any thread.
void PrintJournalLine(const std::string& line);
// A message on standard error, flushed at once.
void PrintMessage(const std::string& text);

} // namespace kalvo
