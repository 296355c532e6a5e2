#pragma once
// Deletion of the recordings of the day N days back. Runs on the log writer thread.

#include "common/DateTime.h"
#include "common/LogChannel.h"

#include <string>

namespace kalvo {

// "dd.mm.yyyy" of the day count days before now.
std::string DeletionDayPrefix(TDateTime now, int count);

// Deletes the entries of the request's folder (never a subfolder, never through
// a link: a link is removed itself) whose names match "dd.mm.yyyy*.mp3" for the
// day Count days back. A count outside 1 to 1000 deletes nothing. Answers how
// many entries were deleted.
int DeleteOldRecordings(const RotateRequest& request, TDateTime now);

} // namespace kalvo
