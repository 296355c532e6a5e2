#pragma once
// Reading an event log file back as the viewer's lines. Main thread; the file
// may be growing meanwhile (the writer appends to today's file).

#include "LogRecord.h"

#include <functional>
#include <string>
#include <vector>

namespace kalvo {

// The viewer's line for one deciphered record:
// "dd.mm.yyyy  hh:nn:ss  " and the event's text.
std::string LogLine(const LogRecord& record);

struct LogReadResult {
    bool Ok = false;
    std::string Error;              // why the file could not be read
    std::vector<std::string> Lines; // one per deciphered record, in file order
    std::size_t Skipped = 0;        // records no key deciphered
};

// Reads the file in large blocks; a trailing piece under 20 bytes is ignored.
// progress, when given, is called between blocks (to keep a window responsive).
LogReadResult ReadLogFile(const std::string& path, const LogKeys& keys,
                          const std::function<void()>& progress = nullptr);

// The folder the log dialog keeps: without a trailing separator, except the root.
std::string LogDialogFolder(const std::string& folder);

} // namespace kalvo
