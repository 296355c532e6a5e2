#pragma once
// What every recording run has besides its face, as listeners to its session:
// the event hooks (D50), the service manager's notify protocol and the figures
// that /metrics tells. Made before the session and attached to it, so that
// they outlive it: a file closed as the session ends still reaches its hook,
// and the hooks still running are waited for after it. Main thread only.

#include "session/ArchiveServerProcess.h"
#include "session/EventHooks.h"
#include "session/RecorderFigures.h"
#include "session/RecorderSession.h"
#include "session/ServiceNotifier.h"
#include "settings/Parametrs.h"

#include "common/MainThreadQueue.h"
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kalvo {

class StationListeners {
    // D107: before the hooks, so that they outlive the hooks' threads, which date
    // their lines by the clock and queue them to the main thread.
    const Clock& clock_;
    MainThreadQueue mainThread_;

public:
    // Where the hooks' lines go from their threads: onto standard output at
    // once (a run without a window: lines said as the program ends are not
    // left in an event queue that no longer runs), or to the main thread as
    // the session's journal lines (the window's journal).
    enum class HookLines { Printed, ToSession };

    // The clock dates the hooks' lines and outlives this.
    StationListeners(const Parametrs& params, const Clock& clock, HookLines lines, HookRunner::Options hooks = {});
    StationListeners(const StationListeners&) = delete;
    StationListeners& operator=(const StationListeners&) = delete;

    // The hooks' options of a run whose day logs are logBasePath's: the spool beside them.
    static HookRunner::Options HookOptions(const std::string& logBasePath);

    // Subscribes to the session's events; once.
    void Attach(RecorderSession& session);
    // D81: runs the archive server as a process of its own beside the
    // recording, told the figures once a second, whether recording or not;
    // after Attach. Its lines go where the hooks' go.
    void ServeArchive(std::string program, std::vector<std::string> arguments, std::vector<std::string> environment);

    HookRunner Hooks;
    ServiceNotifier Notifier;
    // For /metrics: refreshed on the main thread, read by the archive server's.
    RecorderFigures Figures;

private:
    void FileClosed(const std::string& path);
    void Silence(HookEvent event, std::uint64_t ms);
    void CaptureLost(const CaptureLoss& loss);
    void CaptureBack(std::uint64_t ms);
    void LoudnessChanged(const LoudnessChange& change);
    std::string ServiceStatus() const;
    void UpdateFigures();
    std::map<std::string, std::string> HookVariables() const;

    HookRunner::Journal HookJournal(HookLines lines);
    void TellArchive();
    // Attached to a session that is still there.
    bool Attached() const { return fileClosed_.Active(); }

    const std::string station_;
    const HookLines lines_;
    std::unique_ptr<ArchiveServerProcess> archive_;
    QTimer archiveTicks_;
    RecorderSession* session_ = nullptr;
    std::uint64_t filesWritten_ = 0;
    std::chrono::steady_clock::time_point freeCheckedAt_{};
    std::uint64_t freeBytes_ = 0;
    bool freeKnown_ = false;
    std::vector<Listeners<>::Subscription> plain_;
    std::vector<Listeners<std::uint64_t>::Subscription> lengths_;
    Listeners<const std::string&>::Subscription fileClosed_;
    Listeners<const CaptureLoss&>::Subscription captureLost_;
    Listeners<const LoudnessChange&>::Subscription loudness_;
};

} // namespace kalvo
