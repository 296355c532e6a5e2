/*
 * Plays a mixer service from data that a test fills in and can inspect afterwards. Open hands out
 * a FakeMixerHandle, which holds only the service and an index, so reads and writes go straight to
 * the scripted Devices and the service must outlive its handles. Sinks are kept by device index:
 * Open stores one, Notify calls it and the handle's destructor removes it. The Fail flags and
 * OpenFailures turn chosen calls into errors.
 */
#include "mixer/FakeMixerService.h"

#include <algorithm>

namespace kalvo {
namespace {

class FakeMixerHandle final : public MixerDevice {
public:
    FakeMixerHandle(FakeMixerService& service, int index) : service_(service), index_(index) {}
    ~FakeMixerHandle() override { service_.Sinks.erase(index_); }

    // Must match the handle number that Notify passes to the sink.
    std::int32_t Handle() const override { return 1000 + index_; }

    MixerResult GetLineInfoDestination(std::uint32_t d, MixerLine& line) override
    {
        auto& dev = Dev();
        if (d >= dev.Destinations.size() || dev.Destinations[d].Line.FailQuery)
            return MixerResult::InvalidLine;
        line = dev.Destinations[d].Line.Info;
        return MixerResult::Ok;
    }

    MixerResult GetLineInfoSource(std::uint32_t d, std::uint32_t s, MixerLine& line) override
    {
        auto& dev = Dev();
        if (d >= dev.Destinations.size() || s >= dev.Destinations[d].Sources.size() ||
            dev.Destinations[d].Sources[s].FailQuery)
            return MixerResult::InvalidLine;
        line = dev.Destinations[d].Sources[s].Info;
        return MixerResult::Ok;
    }

    MixerResult GetLineControlsAll(std::uint32_t lineId, std::uint32_t count,
                                   std::vector<MixerControl>& controls) override
    {
        const FakeLine* line = FindLine(lineId);
        // The count is checked against the scripted controls, not Info.cControls, so a test must
        // keep the two equal for the query to succeed.
        if (!line || line->FailControlsQuery || count != line->Controls.size())
            return MixerResult::InvalidParameter;
        controls.clear();
        for (const auto& c : line->Controls)
            controls.push_back(c.Info);
        return MixerResult::Ok;
    }

    MixerResult GetLineControlByType(std::uint32_t lineId, std::uint32_t type, MixerControl& control) override
    {
        const FakeLine* line = FindLine(lineId);
        if (!line)
            return MixerResult::InvalidLine;
        // The first control of the type wins, in scripted order. FailControlsQuery has no effect
        // here.
        for (const auto& c : line->Controls)
            if (c.Info.dwControlType == type) {
                control = c.Info;
                return MixerResult::Ok;
            }
        return MixerResult::InvalidControl;
    }

    MixerResult GetControlValues(const MixerControlDetails& r, std::uint32_t* values) override
    {
        FakeControl* c = service_.Control(index_, r.dwControlID);
        if (!c || c->FailRead)
            return MixerResult::InvalidControl;
        // A control without items still has one value per channel: 2 channels and 0 items give 2
        // values, 2 channels and 3 items give 6.
        const std::size_t n = std::size_t{r.cChannels} * std::max<std::uint32_t>(r.cMultipleItems, 1);
        // Values the script left out read as 0, so the caller's whole buffer is filled.
        for (std::size_t i = 0; i < n; ++i)
            values[i] = i < c->Values.size() ? c->Values[i] : 0;
        return MixerResult::Ok;
    }

    MixerResult GetControlListText(const MixerControlDetails& r, MixerListText* texts) override
    {
        FakeControl* c = service_.Control(index_, r.dwControlID);
        if (!c || c->FailText)
            return MixerResult::InvalidControl;
        // Unlike the value calls, 0 items means 0 texts here, and nothing is written.
        const std::size_t n = std::size_t{r.cChannels} * r.cMultipleItems;
        for (std::size_t i = 0; i < n; ++i)
            texts[i] = i < c->Texts.size() ? c->Texts[i] : MixerListText{};
        return MixerResult::Ok;
    }

    MixerResult SetControlValues(const MixerControlDetails& r, const std::uint32_t* values) override
    {
        FakeControl* c = service_.Control(index_, r.dwControlID);
        if (!c || c->FailWrite)
            return MixerResult::InvalidControl;
        const std::size_t n = std::size_t{r.cChannels} * std::max<std::uint32_t>(r.cMultipleItems, 1);
        // Replaces the whole vector, so the request sets the new size. A write refused above
        // leaves the held values alone.
        c->Values.assign(values, values + n);
        // Logs the request without its values, and only for writes that succeeded; the values are
        // found in the control itself.
        Dev().Writes.push_back(r);
        return MixerResult::Ok;
    }

private:
    // The index is not checked again: Open did that, so Devices must not shrink while a handle is
    // open.
    FakeMixerDevice& Dev() { return service_.Devices[static_cast<std::size_t>(index_)]; }
    const FakeLine* FindLine(std::uint32_t lineId)
    {
        // Looks at a destination before its sources, so with duplicate line ids the first in that
        // order is found. The pointer is good only until the scripted vectors change.
        for (const auto& d : Dev().Destinations) {
            if (d.Line.Info.dwLineID == lineId)
                return &d.Line;
            for (const auto& s : d.Sources)
                if (s.Info.dwLineID == lineId)
                    return &s;
        }
        return nullptr;
    }

    FakeMixerService& service_;
    int index_;
};

} // namespace

FakeControl MakeFakeControl(std::uint32_t id, std::uint32_t type, std::uint32_t flags,
                            std::vector<std::uint32_t> values, std::uint32_t items)
{
    FakeControl c;
    c.Info.dwControlID = id;
    c.Info.dwControlType = type;
    // The flag follows from the item count: flags 1 with 3 items gives 3, with 0 items stays 1.
    c.Info.fdwControl = flags | (items ? MIXERCONTROL_CONTROLF_MULTIPLE : 0);
    c.Info.cMultipleItems = items;
    c.Values = std::move(values);
    return c;
}

MixerResult FakeMixerService::GetDevCaps(int index, MixerCaps& caps)
{
    if (index < 0 || index >= GetNumDevs())
        return MixerResult::BadDeviceId;
    caps = Devices[static_cast<std::size_t>(index)].Caps;
    return MixerResult::Ok;
}

MixerResult FakeMixerService::Open(int index, MixerSink sink, std::unique_ptr<MixerDevice>& device)
{
    // Recorded before the checks, so refused opens are listed too.
    Opens.emplace_back(index, static_cast<bool>(sink));
    if (index < 0 || index >= GetNumDevs())
        return MixerResult::BadDeviceId;
    auto& dev = Devices[static_cast<std::size_t>(index)];
    // With OpenFailures at 2, TAudioMixer fails twice with its sink and succeeds on the third try
    // without one, which leaves true, true, false in Opens.
    if (dev.OpenFailures > 0) {
        --dev.OpenFailures;
        return MixerResult::NoDriver;
    }
    // This assignment destroys a handle the caller still held, and that destructor erases the sink
    // of its index. Storing the new sink first would lose it when the same device is reopened.
    device = std::make_unique<FakeMixerHandle>(*this, index);
    if (sink)
        Sinks[index] = std::move(sink);
    return MixerResult::Ok;
}

void FakeMixerService::Notify(int index, std::uint32_t message, std::int32_t id)
{
    auto it = Sinks.find(index);
    // A device opened without a sink, or already closed, has no entry, and the notification is
    // dropped. Otherwise the sink runs inside this call.
    if (it != Sinks.end())
        it->second(message, 1000 + index, id);
}

FakeControl* FakeMixerService::Control(int device, std::uint32_t controlId)
{
    // Searches the whole device, so control ids must be unique across its lines for each to be
    // reachable. The pointer is into Devices, which lets a test change values and Fail flags in
    // place.
    for (auto& d : Devices[static_cast<std::size_t>(device)].Destinations) {
        for (auto& c : d.Line.Controls)
            if (c.Info.dwControlID == controlId)
                return &c;
        for (auto& s : d.Sources)
            for (auto& c : s.Controls)
                if (c.Info.dwControlID == controlId)
                    return &c;
    }
    return nullptr;
}

} // namespace kalvo
