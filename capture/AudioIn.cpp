/*
 * Runs a ring of capture buffers on the main thread: OpenDevice opens and prepares, StartCapture
 * starts the device and queues the ring, and the device's messages are posted to a queue that
 * hands them to Notify. A filled buffer goes through DataNotification to the handler and, if
 * accepted, back to the device. QueuedCount tracks the buffers the device holds; when it falls to
 * zero, capture closes itself. Delivering decides whether returned audio still reaches the
 * handler. Format, buffer count and buffer size belong before OpenDevice, which passes them on.
 */
#include "capture/AudioIn.h"

#include "common/Translation.h"

#include <new>

namespace kalvo {

TAudioIO::TAudioIO()
{
    WaveFormat.FormatTag = WAVE_FORMAT_PCM;
    WaveFormat.BitsPerSample = 16;
    WaveFormat.Channels = 1;
    WaveFormat.SamplesPerSec = 22050;
    FormatUpdate();
    AllocateBuffers();
}

TAudioIO::~TAudioIO() = default;

// Derives the dependent fields from the basic ones, so a setter that changes the format calls it
// afterwards. RequestedSize is kept unrounded: 8190 bytes gives 8188 in 16-bit stereo (frames of
// 4), and 8190 again after a return to mono.
void TAudioIO::FormatUpdate()
{
    WaveFormat.BlockAlign = static_cast<std::uint16_t>(WaveFormat.BitsPerSample / 8 * WaveFormat.Channels);
    WaveFormat.AvgBytesPerSec = WaveFormat.BlockAlign * WaveFormat.SamplesPerSec;
    // The 1 replaces a zero BlockAlign, so the remainder never divides by zero.
    bufferSize_ = RequestedSize - RequestedSize % (WaveFormat.BlockAlign ? WaveFormat.BlockAlign : 1);
}

// Frees before allocating, because AllocateBuffers keeps a buffer that is already long enough and
// would not shrink it. For use between captures, since queued headers point into this memory. If
// the allocation fails, OpenDevice tries again.
void TAudioIO::SetBufferSize(std::int32_t bytes)
{
    RequestedSize = bytes < 512 ? 512 : bytes;
    FormatUpdate();
    FreeBuffers();
    AllocateBuffers();
}

// Changes only the count; OpenDevice allocates the slots added.
void TAudioIO::SetNumBuffers(std::int32_t count)
{
    numBuffers_ = count < 2 ? 2 : count > MaxBuffers ? MaxBuffers : count;
}

void TAudioIO::SetFrameRate(std::int32_t rate)
{
    WaveFormat.SamplesPerSec = static_cast<std::uint32_t>(rate > 0 ? rate : 0);
    FormatUpdate();
}

void TAudioIO::SetStereo(bool stereo)
{
    WaveFormat.Channels = stereo ? 2 : 1;
    FormatUpdate();
}

void TAudioIO::SetQuantization(std::uint16_t bits)
{
    WaveFormat.BitsPerSample = bits <= 8 ? 8 : 16;
    FormatUpdate();
}

// All or nothing: one failed slot releases the whole ring, so a partial set is never left for a
// device to use.
bool TAudioIO::AllocateBuffers()
{
    for (int slot = 0; slot < numBuffers_; ++slot) {
        if (Buffers[slot] && BufferBytes[slot] >= bufferSize_)
            continue;
        Buffers[slot].reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bufferSize_)]);
        BufferBytes[slot] = Buffers[slot] ? bufferSize_ : 0;
        if (!Buffers[slot]) {
            FreeBuffers();
            ErrorMessage = TrEn("TAudioIn", "Error allocating wave buffer memory");
            BuffersMissing = true;
            return false;
        }
        Headers[slot].Data = Buffers[slot].get();
    }
    BuffersMissing = false;
    return true;
}

void TAudioIO::FreeBuffers()
{
    for (int slot = 0; slot < MaxBuffers; ++slot) {
        Buffers[slot].reset();
        BufferBytes[slot] = 0;
        Headers[slot].Data = nullptr;
    }
}

// Starts from blank headers, so no flags or byte counts survive from an earlier capture.
// BufferLength is the current size, which may be less than the memory the slot kept.
void TAudioIO::SetupHeaders()
{
    FormatUpdate();
    for (int slot = 0; slot < numBuffers_; ++slot) {
        Headers[slot] = TWaveHeader{};
        Headers[slot].Data = Buffers[slot].get();
        Headers[slot].BufferLength = static_cast<std::uint32_t>(bufferSize_);
    }
}

void TAudioIO::StopNow()
{
    Capturing = false;
    Delivering = false;
}

void TAudioIO::StopWhenDrained()
{
    Delivering = false;
}

TAudioIn::TAudioIn(CaptureService& service) : service_(service) {}

TAudioIn::TAudioIn(CaptureService& service, TInBufferEvent onBufferFilled)
    : OnBufferFilled(std::move(onBufferFilled)), service_(service)
{
}

TAudioIn::~TAudioIn()
{
    // The device's threads end before the window that their notifications reach.
    if (device_)
        device_->Close();
    device_.reset();
    notifications_.reset();
}

std::string TAudioIn::WaveInErrorText(CaptureResult code)
{
    std::string text = service_.ErrorText(code);
    if (text.size() > 255)
        text.resize(255);
    return text;
}

bool TAudioIn::StartRecording()
{
    return OpenDevice() && StartCapture();
}

// Leaves the device open and prepared but without buffers; StartCapture does the rest. On failure
// IsOpen is false and ErrorMessage says why.
bool TAudioIn::OpenDevice()
{
    if (IsOpen) {
        ErrorMessage = TrEn("TAudioIn", "Wave Input device is already open");
        return false;
    }
    // Memory missing since an allocation failure, or slots added since: never
    // open without every buffer in place.
    if (!AllocateBuffers())
        return false;
    NextBuffer = 0;
    if (!notifications_)
        notifications_ = std::make_unique<MainThreadQueue>();
    // Each attempt takes a new number, which its sink carries into the messages. Closing does not
    // advance it, so the closing device's last message can still reach OnStop unless another open
    // comes first.
    const std::uint64_t session = ++session_;
    // The sink holds a bare pointer, so the queue must outlive the device; it is kept from one
    // capture to the next.
    const MainThreadQueue* queue = notifications_.get();
    CaptureSink sink = [this, queue, session](const CaptureMessage& message) {
        queue->Post([this, session, message] { Notify(session, message); });
    };
    const int id = WaveDevice;
    const CaptureResult opened = service_.Open(id, WaveFormat, sink, device_);
    if (opened != CaptureOk) {
        device_.reset();
        ErrorMessage = WaveInErrorText(opened);
        return false;
    }
    // Set before preparing, so that the failure path below goes through CloseDevice and clears it
    // again.
    IsOpen = true;
    SetupHeaders();
    for (int slot = 0; slot < NumBuffers(); ++slot) {
        const CaptureResult prepared = device_->Prepare(Headers[slot]);
        if (prepared != CaptureOk) {
            ErrorMessage = WaveInErrorText(prepared);
            CloseDevice();
            return false;
        }
    }
    QueuedCount = 0;
    Delivering = true;
    Capturing = true;
    return true;
}

// Without a device it fails as not prepared. The ring is queued after the start, in slot order
// from NextBuffer; with four buffers QueuedCount reaches 4 and NextBuffer wraps to 0. One refused
// buffer closes the device, with the message QueueSlot set.
bool TAudioIn::StartCapture()
{
    const CaptureResult started = device_ ? device_->Start() : CaptureNotPrepared;
    if (started != CaptureOk) {
        CloseDevice();
        ErrorMessage = Fill(TrEn("TAudioIn", "Error starting wave record: %1"), {WaveInErrorText(started)});
        return false;
    }
    Capturing = true;
    for (int i = 0; i < NumBuffers(); ++i) {
        if (!QueueBuffer()) {
            CloseDevice();
            return false;
        }
    }
    return true;
}

bool TAudioIn::QueueBuffer()
{
    return QueueSlot(NextBuffer);
}

// Hands one slot to the device, clearing what its last use left in the header. A refusal ends
// delivery but does not close: buffers still queued come back first, and the last of them closes
// the device.
bool TAudioIn::QueueSlot(int slot)
{
    if (!device_)
        return false;
    Headers[slot].Flags = HeaderPrepared;
    Headers[slot].BytesRecorded = 0;
    const CaptureResult queued = device_->AddBuffer(Headers[slot]);
    if (queued != CaptureOk) {
        ErrorMessage = WaveInErrorText(queued);
        StopWhenDrained();
        return false;
    }
    NextBuffer = (slot + 1) % NumBuffers();
    ++QueuedCount;
    return true;
}

bool TAudioIn::DeliverBuffer(void* buffer, std::int32_t size)
{
    if (!Delivering)
        return false;
    // With no handler the buffer counts as accepted, so the ring keeps turning and the audio is
    // dropped.
    if (!OnBufferFilled)
        return true;
    std::int32_t copy = size; // a change the handler makes is not kept
    return OnBufferFilled(buffer, copy);
}

void TAudioIn::Notify(std::uint64_t session, const CaptureMessage& message)
{
    // A message posted by an earlier device may still be waiting when a new one opens; its header
    // pointer would otherwise be taken for the new ring's.
    if (session != session_)
        return;
    switch (message.Event) {
    case CaptureEvent::Open:
        if (OnStart)
            OnStart();
        break;
    case CaptureEvent::Close:
        if (OnStop)
            OnStop();
        break;
    case CaptureEvent::Data:
        // Set before delivery, so the handler can read the delay of the buffer it is given.
        LatencyFrames = message.LatencyFrames + WaitedFrames(message.HandedAt);
        DataNotification(message);
        break;
    case CaptureEvent::Lost: // D12: counted and said by the owner
        if (OnDataLost)
            OnDataLost(message.Frames);
        break;
    case CaptureEvent::Stalled:
        if (OnDataStalled)
            OnDataStalled(message.Frames);
        break;
    case CaptureEvent::Gone:
        ErrorMessage = WaveInErrorText(message.Error);
        Delivering = false;
        // Closed before the owner is told, so OnDeviceLost finds the component closed and may open
        // again.
        CloseDevice();
        if (OnDeviceLost)
            OnDeviceLost(ErrorMessage);
        break;
    case CaptureEvent::End:
        if (OnEndOfData)
            OnEndOfData();
        break;
    case CaptureEvent::Moved:
        if (OnDeviceMoved)
            OnDeviceMoved(message.Text);
        break;
    case CaptureEvent::Title:
        if (OnNowPlaying)
            OnNowPlaying(message.Text, message.LatencyFrames + WaitedFrames(message.HandedAt));
        break;
    }
}

// A message without a time counts as no wait. Otherwise microseconds become frames, rounded down:
// 50000 at 22050 Hz gives 1102.
std::uint64_t TAudioIn::WaitedFrames(std::chrono::steady_clock::time_point handedAt) const
{
    if (handedAt == std::chrono::steady_clock::time_point{})
        return 0;
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                              handedAt);
    return waited.count() > 0 ? static_cast<std::uint64_t>(waited.count()) * WaveFormat.SamplesPerSec / 1000000 : 0;
}

// Takes back one buffer, offers its audio to the handler and queues it again if accepted. A
// handler that refuses all of four buffers brings QueuedCount from 4 to 0, and the fourth return
// closes the device.
void TAudioIn::DataNotification(const CaptureMessage& message)
{
    if (QueuedCount > 0)
        --QueuedCount;
    // Decided before the handler runs, so the return of the last queued buffer ends capture once
    // its audio has been offered, whatever the answer.
    Capturing = QueuedCount > 0;
    // The buffer that came back is the one the message names: after a handler
    // has refused a buffer, the ring no longer advances one slot per buffer.
    int slot = NextBuffer;
    for (int s = 0; s < NumBuffers(); ++s)
        if (&Headers[s] == message.Header)
            slot = s;
    TWaveHeader& header = Headers[slot];
    // A buffer is full but for a source's last one, which holds what was left,
    // and the one a stop cut short; a reset gives the others back unfilled.
    std::int32_t size = BufferSize();
    // With 8192-byte buffers, 3000 recorded bytes are delivered as 3000; a count of 8192 or more
    // is delivered as 8192.
    if (header.BytesRecorded > 0 && header.BytesRecorded < static_cast<std::uint32_t>(size))
        size = static_cast<std::int32_t>(header.BytesRecorded);
    // Empty buffers are neither delivered nor queued again. If the handler itself closed the
    // device, QueueSlot finds none and returns false.
    if (header.BytesRecorded > 0 && DeliverBuffer(header.Data, size))
        QueueSlot(slot);
    if (!Capturing) {
        Delivering = false;
        CloseDevice();
    }
}

// Can be called again at no cost, as the device part is skipped once it is gone. The order
// matters: reset takes the buffers back, then they are unprepared, then the device closes. The
// buffer memory stays for the next open.
void TAudioIn::CloseDevice()
{
    Capturing = false;
    if (device_) {
        device_->Reset(); // a service may keep queued buffers until they are reset
        for (int slot = 0; slot < NumBuffers(); ++slot)
            device_->Unprepare(Headers[slot]);
        device_->Close();
        device_.reset();
    }
    IsOpen = false;
}

void TAudioIn::StopNow()
{
    if (!IsOpen)
        return;
    // D113: the reset gives back the buffer being filled with what came before
    // the stop; the buffers that came back before it, then that one, are
    // handled here, while still capturing, in the order they came.
    if (device_)
        device_->Reset();
    // Runs the waiting messages now, with Delivering still set, so the handler gets this audio
    // before StopNow returns. Messages here may already close the device, and buffers accepted
    // again are taken back by the CloseDevice below.
    if (notifications_)
        notifications_->Drain();
    Capturing = false;
    Delivering = false;
    CloseDevice();
}

// Only stops delivery: audio still to come back is dropped, its buffers are not queued again, and
// DataNotification closes the device after the last one.
void TAudioIn::StopWhenDrained()
{
    if (IsOpen)
        Delivering = false;
}

} // namespace kalvo
