#pragma once
// D81: the recorder's figures as its pipe brings them to the archive server it
// runs, frame by frame ("KALVO-FIGURES <bytes>" on a line, then the text); the
// latest is kept. The pipe's end is the recorder's end, and the server's.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kalvo {

class FiguresReader {
public:
    // Reads standard input on a thread of its own; ended runs there once the
    // pipe has closed or brought something else than frames.
    explicit FiguresReader(std::function<void()> ended);
    ~FiguresReader();
    FiguresReader(const FiguresReader&) = delete;
    FiguresReader& operator=(const FiguresReader&) = delete;
    std::string Latest() const;

private:
    void Run();

    std::function<void()> ended_;
    mutable std::mutex mutex_;
    std::string latest_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kalvo
