#pragma once
// D107: the one way from another thread to the main thread: calls posted from any
// thread run on the thread that made the queue, through its event loop, in the
// order they were posted. Calls still waiting when the queue goes are dropped,
// never run, so an owner that holds its queue among its first members is never
// called back half destroyed.

#include <functional>
#include <memory>

class QObject;

namespace kalvo {

class MainThreadQueue {
public:
    MainThreadQueue();
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // From any thread.
    void Post(std::function<void()> call) const;
    // On the main thread: the calls posted so far are made now, in order.
    void Drain() const;

private:
    std::unique_ptr<QObject> target_; // the calls are queued to it and go with it
};

} // namespace kalvo
