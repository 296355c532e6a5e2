#pragma once
// Reading an event log file back as the viewer's lines. Main thread; the file
// may be growing meanwhile (the writer appends to today's file).

#include "eventlog/LogRecord.h"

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

// Reads the file in large blocks, handing each deciphered record's line to
// onLine in file order; memory stays flat whatever the file's size. A trailing
// piece under 20 bytes is ignored. Only regular files are read. progress,
// when given, is called between blocks (to keep a window responsive). The
// result's Lines stay empty.
LogReadResult ScanLogFile(const std::string& path, const LogKeys& keys,
                          const std::function<void(std::string&& line)>& onLine,
                          const std::function<void()>& progress = nullptr);
// The same, handing over each deciphered record itself.
LogReadResult ScanLogRecords(const std::string& path, const LogKeys& keys,
                             const std::function<void(const LogRecord& record)>& onRecord,
                             const std::function<void()>& progress = nullptr);
// The same, with the lines collected.
LogReadResult ReadLogFile(const std::string& path, const LogKeys& keys,
                          const std::function<void()>& progress = nullptr);

// The folder the log dialog keeps: without a trailing separator, except the root.
std::string LogDialogFolder(const std::string& folder);

} // namespace kalvo
