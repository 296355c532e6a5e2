#pragma once
// A hook's command started under a guard (D121): the guard leads a process
// group of its own, runs the command in it and ends with the command's status;
// when the recorder is gone, even killed, the kernel tells the guard, which
// ends the whole group, so no upload outlives the recorder that started it.

#include <string>
#include <sys/types.h>
#include <vector>

namespace kalvo {

struct GuardedCommand {
    std::vector<std::string> Args; // the program (searched in PATH without a slash) and its words
    std::vector<std::string> Environment;
    int Output = -1; // its standard output and error
    int Lock = -1;   // its descriptor 3 when not -1
};

// The guard's process id, which is also the group's; or -1 with the error of
// the start (a program not found, not executable).
pid_t SpawnGuarded(const GuardedCommand& command, int& error);

} // namespace kalvo
