/*
 * Plays a capture device without hardware or a thread: the sink is called directly from inside the
 * device's own methods. Open checks the scripted failures, then builds a device that the caller
 * owns and the service points at through Current. Queued headers wait in a deque of borrowed
 * pointers; FillNext takes the oldest and Reset takes them all, both through the sink. The device
 * reads the service's settings at each call, so the service must outlive it.
 */
#include "capture/FakeCaptureService.h"

#include <cstring>

namespace kalvo {

std::string FakeCaptureService::DeviceName(int id)
{
    if (id == -1)
        return DefaultName;
    return id >= 0 && id < DeviceCount() ? Names[static_cast<std::size_t>(id)] : std::string();
}

CaptureResult FakeCaptureService::Open(int id, const TWaveFormat&, CaptureSink sink,
                                       std::unique_ptr<CaptureDevice>& device)
{
    // Noted before the checks, so a refused open leaves its id here too.
    OpenedId = id;
    if (OpenResult != CaptureOk)
        return OpenResult;
    if (id < -1 || id >= DeviceCount())
        return CaptureBadDeviceId;
    auto fake = std::make_unique<FakeCaptureDevice>(*this, std::move(sink));
    // A borrowed pointer; the device's destructor clears it.
    Current = fake.get();
    device = std::move(fake);
    return CaptureOk;
}

std::string FakeCaptureService::ErrorText(CaptureResult code)
{
    if (code >= 100)
        return "Fake failure " + std::to_string(code);
    return CommonCaptureErrorText(code);
}

FakeCaptureDevice::FakeCaptureDevice(FakeCaptureService& service, CaptureSink sink)
    : service_(service), sink_(std::move(sink))
{
    // This runs inside the constructor, so the Open message arrives before Current and the
    // caller's device pointer are set.
    sink_({CaptureEvent::Open, nullptr, 0, 0});
}

FakeCaptureDevice::~FakeCaptureDevice()
{
    // After a second open Current points at the newer device, and destroying the older one must
    // not clear it.
    if (service_.Current == this)
        service_.Current = nullptr;
}

CaptureResult FakeCaptureDevice::Prepare(TWaveHeader& header)
{
    if (service_.PrepareResult != CaptureOk)
        return service_.PrepareResult;
    header.Flags |= HeaderPrepared;
    return CaptureOk;
}

CaptureResult FakeCaptureDevice::AddBuffer(TWaveHeader& header)
{
    // Failed calls count as well. With AddBufferFailsAt at 1 the first buffer is queued, the
    // second fails and the third is queued again.
    const int call = AddBufferCalls++;
    if (call == service_.AddBufferFailsAt)
        return service_.AddBufferResult;
    if (!(header.Flags & HeaderPrepared))
        return CaptureNotPrepared;
    header.Flags |= HeaderInQueue;
    queue_.push_back(&header);
    return CaptureOk;
}

CaptureResult FakeCaptureDevice::Start()
{
    if (service_.StartResult != CaptureOk)
        return service_.StartResult;
    Started = true;
    return CaptureOk;
}

CaptureResult FakeCaptureDevice::Reset()
{
    Started = false;
    while (!queue_.empty()) {
        TWaveHeader* header = queue_.front();
        queue_.pop_front();
        // BytesRecorded is left alone, so a returned buffer keeps whatever count it had.
        header->Flags = (header->Flags & ~HeaderInQueue) | HeaderDone;
        sink_({CaptureEvent::Data, header, 0, 0});
    }
    return CaptureOk;
}

CaptureResult FakeCaptureDevice::Unprepare(TWaveHeader& header)
{
    header.Flags &= ~HeaderPrepared;
    return CaptureOk;
}

CaptureResult FakeCaptureDevice::Close()
{
    // Repeated calls succeed, but the Close message is sent once.
    if (!closed_)
        sink_({CaptureEvent::Close, nullptr, 0, 0});
    closed_ = true;
    return CaptureOk;
}

bool FakeCaptureDevice::FillNext(std::uint8_t value, std::uint32_t bytes)
{
    if (queue_.empty() || !Started)
        return false;
    TWaveHeader* header = queue_.front();
    queue_.pop_front();
    // Zero bytes means the whole buffer. A caller's own count must not exceed BufferLength, since
    // memset writes that many.
    const std::uint32_t n = bytes ? bytes : header->BufferLength;
    std::memset(header->Data, value, n);
    header->BytesRecorded = n;
    header->Flags = (header->Flags & ~HeaderInQueue) | HeaderDone;
    sink_({CaptureEvent::Data, header, 0, 0, LatencyFrames, {}});
    return true;
}

} // namespace kalvo
