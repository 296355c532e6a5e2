/*
 * Turns each call into a Qt event addressed to a private object, whose thread is the one that runs
 * it.
 */
#include "common/MainThreadQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

namespace kalvo {

MainThreadQueue::MainThreadQueue() : target_(std::make_unique<QObject>()) {}

MainThreadQueue::~MainThreadQueue() = default;

void MainThreadQueue::Post(std::function<void()> call) const
{
    QMetaObject::invokeMethod(target_.get(), std::move(call), Qt::QueuedConnection);
}

void MainThreadQueue::Drain() const
{
    // Limited to this object's queued calls; other pending events wait for the event loop.
    QCoreApplication::sendPostedEvents(target_.get(), QEvent::MetaCall);
}

} // namespace kalvo
