#pragma once
// The program's face with a window: the main window over the sound card (or
// the source --input names), until the operator closes it or SIGINT/SIGTERM
// close it the same way. Answers the exit status.

#include "program/Runners.h"
#include "settings/SettingsStore.h"

namespace kalvo {

// programFolder: the default of the output and log-reading folders (D66).
int RunWindow(const RunContext& context, SettingsStore& store, const std::string& prefix,
              const std::string& programFolder);

} // namespace kalvo
