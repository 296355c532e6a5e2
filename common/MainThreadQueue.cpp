#include "common/MainThreadQueue.h"

#include <QMetaObject>
#include <QObject>

namespace kalvo {

MainThreadQueue::MainThreadQueue() : target_(std::make_unique<QObject>()) {}

MainThreadQueue::~MainThreadQueue() = default;

void MainThreadQueue::Post(std::function<void()> call) const
{
    QMetaObject::invokeMethod(target_.get(), std::move(call), Qt::QueuedConnection);
}

} // namespace kalvo
