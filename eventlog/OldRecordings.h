#pragma once
// Deletion of old recordings. Runs on the log writer thread.

#include "common/DateTime.h"
#include "common/LogChannel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kalvo {

// "dd.mm.yyyy" of the day count days before now.
std::string DeletionDayPrefix(TDateTime now, int count);

struct DeletedDay {
    TDateTime Day = 0;
    int Files = 0;
    std::uint64_t Bytes = 0;
    bool ForSpace = false; // deleted to keep KeepFreeMB free, not for its age
};

struct DeletionReport {
    std::vector<DeletedDay> Days; // oldest first
    // KeepFreeMB was asked for and is still not free: nothing but today's files is left.
    bool SpaceShort = false;
    std::uint64_t FreeBytes = 0; // after the pass, when KeepFreeMB was asked for
    int Files() const;
};

// D91: what a pass with this count would delete by age, deleting nothing:
// so that the window can ask before a change of the count deletes recordings.
std::vector<DeletedDay> RecordingsDueForDeletion(const std::string& folder, TDateTime now, int count);

// The bytes free to the user on the folder's file system (an open folder).
using FreeSpaceProbe = std::function<std::uint64_t(int folderFd)>;
std::uint64_t FreeBytesOf(int folderFd);

// D10, D70: deletes the recordings of the request's folder (never a
// subfolder, never through a link: a link is removed itself) whose names are
// "dd.mm.yyyy*.mp3" of a day Count or more days back (a count outside 1 to
// 1000 deletes none by age), then, while less than KeepFreeMB is free, the
// oldest recordings left, a day at a time, never one of today's.
DeletionReport DeleteOldRecordings(const RotateRequest& request, TDateTime now,
                                   const FreeSpaceProbe& freeBytes = FreeBytesOf);

} // namespace kalvo
