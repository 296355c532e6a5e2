// A day's log as it may come from a damaged disk or another program: read by
// the log reader, placed on the day by the archive, drawn on its day page.
#include "archive/ArchiveFiles.h"
#include "archive/ArchiveJson.h"
#include "archive/ArchivePages.h"
#include "eventlog/LogReader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string logs = [] {
        std::filesystem::create_directories(kalvo::fuzz::Scratch() + "logs");
        return kalvo::fuzz::Scratch() + "logs/";
    }();
    const std::string path = kalvo::fuzz::WriteFile("logs/kalvorec 12.12.2026.log", data, size);
    (void)kalvo::ReadLogFile(path, kalvo::LogKeys::Defaults());
    const kalvo::ArchiveFiles files(kalvo::fuzz::Scratch() + "none/", logs, "kalvorec", kalvo::LogKeys::Defaults());
    const auto day = *kalvo::DayOf(2026, 12, 12);
    (void)kalvo::DayPage(day, kalvo::DayData(day, {}, kalvo::DayLogData(day, files.LogOf(day)), {}, false, false));
    return 0;
}
