// A WAV input's header as it may come, from a file and from a pipe (read
// through the program's own stream reader): served, or refused with a reason.
#include "capture/SourceCaptureService.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

void ReadThrough(const std::string& path)
{
    kalvo::WavFileCaptureService wav(path, kalvo::SourcePace::Fast);
    if (!wav.Ok() && wav.Error().empty())
        std::abort(); // a refusal always says why
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReadThrough(kalvo::fuzz::WriteFile("in.wav", data, size));
    int pipe[2];
    if (size > (1 << 16) || ::pipe(pipe) != 0)
        return 0;
    ::fcntl(pipe[1], F_SETPIPE_SZ, 1 << 17);
    if (::write(pipe[1], data, size) == static_cast<ssize_t>(size)) {
        ::close(pipe[1]);
        ReadThrough("/proc/self/fd/" + std::to_string(pipe[0]));
    } else {
        ::close(pipe[1]);
    }
    ::close(pipe[0]);
    return 0;
}
