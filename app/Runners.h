#pragma once
// The program's faces without a window. Each answers the exit status:
// 0 done, 1 refused or failed.

#include "CommandLine.h"
#include "Parametrs.h"

#include <string>

namespace kalvo {

struct RunContext {
    CommandLine Line;
    Parametrs Params;
    std::string LogBasePath; // log folder + executable name without extension
};

int RunHeadless(const RunContext& context);
int RunReplay(const RunContext& context);
int RunReadLog(const RunContext& context);
int RunListDevices();

} // namespace kalvo
