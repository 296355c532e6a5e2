#pragma once
// The program's faces without a window. Each answers the exit status:
// 0 done, 1 refused or failed, ExitConfig (78, EX_CONFIG) when --headless was
// refused by its settings.

#include "program/CommandLine.h"
#include "settings/Parametrs.h"

#include <string>

namespace kalvo {

inline constexpr int ExitConfig = 78;

struct RunContext {
    CommandLine Line;
    Parametrs Params;
    std::string LogBasePath; // log folder + executable name without extension
    std::string ConfigFile;  // the settings file in use
};

int RunHeadless(const RunContext& context);
int RunReplay(const RunContext& context);
int RunReadLog(const RunContext& context);
int RunReadLevels(const RunContext& context);
int RunListDevices();
int RunServe(const RunContext& context);
// D123: a clip's evidence checked; 0 only when every check holds.
int RunVerify(const RunContext& context);
int RunEvidenceKey(const RunContext& context);

} // namespace kalvo
