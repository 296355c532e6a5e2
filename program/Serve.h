#pragma once
// The archive server as the program runs it: over the folders the settings
// name, on the address given (loopback unless a token is set).

#include "archive/ArchiveServer.h"
#include "program/Runners.h"
#include "session/StationListeners.h"

namespace kalvo {

ArchiveFiles ArchiveOf(const RunContext& context);
// Answers 0 when serving, ExitConfig when the address or its lack of a token
// is refused, 1 when it cannot be bound; says why on standard error.
int StartArchiveServer(ArchiveServer& server, const std::string& listen);
// D81: a recorder with HttpListen runs the archive as `kalvorec --serve
// --figures-on-stdin` beside it, with its settings and folders.
void ServeArchiveBeside(const RunContext& context, StationListeners& station);

} // namespace kalvo
