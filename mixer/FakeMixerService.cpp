#include "FakeMixerService.h"

#include <algorithm>

namespace kalvo {
namespace {

class FakeMixerHandle final : public MixerDevice {
public:
    FakeMixerHandle(FakeMixerService& service, int index) : service_(service), index_(index) {}
    ~FakeMixerHandle() override { service_.Sinks.erase(index_); }

    std::int32_t Handle() const override { return 1000 + index_; }

    MMRESULT GetLineInfoDestination(std::uint32_t d, MixerLine& line) override
    {
        auto& dev = Dev();
        if (d >= dev.Destinations.size() || dev.Destinations[d].Line.FailQuery)
            return MIXERR_INVALLINE;
        line = dev.Destinations[d].Line.Info;
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetLineInfoSource(std::uint32_t d, std::uint32_t s, MixerLine& line) override
    {
        auto& dev = Dev();
        if (d >= dev.Destinations.size() || s >= dev.Destinations[d].Sources.size() ||
            dev.Destinations[d].Sources[s].FailQuery)
            return MIXERR_INVALLINE;
        line = dev.Destinations[d].Sources[s].Info;
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetLineControlsAll(std::uint32_t lineId, std::uint32_t count,
                                std::vector<MixerControl>& controls) override
    {
        const FakeLine* line = FindLine(lineId);
        if (!line || line->FailControlsQuery || count != line->Controls.size())
            return MMSYSERR_INVALPARAM;
        controls.clear();
        for (const auto& c : line->Controls)
            controls.push_back(c.Info);
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetLineControlByType(std::uint32_t lineId, std::uint32_t type, MixerControl& control) override
    {
        const FakeLine* line = FindLine(lineId);
        if (!line)
            return MIXERR_INVALLINE;
        for (const auto& c : line->Controls)
            if (c.Info.dwControlType == type) {
                control = c.Info;
                return MMSYSERR_NOERROR;
            }
        return MIXERR_INVALCONTROL;
    }

    MMRESULT GetControlValues(const MixerControlDetails& r, std::uint32_t* values) override
    {
        FakeControl* c = service_.Control(index_, r.dwControlID);
        if (!c || c->FailRead)
            return MIXERR_INVALCONTROL;
        const std::size_t n = std::size_t{r.cChannels} * std::max<std::uint32_t>(r.cMultipleItems, 1);
        for (std::size_t i = 0; i < n; ++i)
            values[i] = i < c->Values.size() ? c->Values[i] : 0;
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetControlListText(const MixerControlDetails& r, MixerListText* texts) override
    {
        FakeControl* c = service_.Control(index_, r.dwControlID);
        if (!c || c->FailText)
            return MIXERR_INVALCONTROL;
        const std::size_t n = std::size_t{r.cChannels} * r.cMultipleItems;
        for (std::size_t i = 0; i < n; ++i)
            texts[i] = i < c->Texts.size() ? c->Texts[i] : MixerListText{};
        return MMSYSERR_NOERROR;
    }

    MMRESULT SetControlValues(const MixerControlDetails& r, const std::uint32_t* values) override
    {
        FakeControl* c = service_.Control(index_, r.dwControlID);
        if (!c || c->FailWrite)
            return MIXERR_INVALCONTROL;
        const std::size_t n = std::size_t{r.cChannels} * std::max<std::uint32_t>(r.cMultipleItems, 1);
        c->Values.assign(values, values + n);
        Dev().Writes.push_back(r);
        return MMSYSERR_NOERROR;
    }

private:
    FakeMixerDevice& Dev() { return service_.Devices[static_cast<std::size_t>(index_)]; }
    const FakeLine* FindLine(std::uint32_t lineId)
    {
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
    c.Info.fdwControl = flags | (items ? MIXERCONTROL_CONTROLF_MULTIPLE : 0);
    c.Info.cMultipleItems = items;
    c.Values = std::move(values);
    return c;
}

MMRESULT FakeMixerService::GetDevCaps(int index, MixerCaps& caps)
{
    if (index < 0 || index >= GetNumDevs())
        return MMSYSERR_BADDEVICEID;
    caps = Devices[static_cast<std::size_t>(index)].Caps;
    return MMSYSERR_NOERROR;
}

MMRESULT FakeMixerService::Open(int index, MixerSink sink, std::unique_ptr<MixerDevice>& device)
{
    Opens.emplace_back(index, static_cast<bool>(sink));
    if (index < 0 || index >= GetNumDevs())
        return MMSYSERR_BADDEVICEID;
    auto& dev = Devices[static_cast<std::size_t>(index)];
    if (dev.OpenFailures > 0) {
        --dev.OpenFailures;
        return MMSYSERR_NODRIVER;
    }
    device = std::make_unique<FakeMixerHandle>(*this, index);
    if (sink)
        Sinks[index] = std::move(sink);
    return MMSYSERR_NOERROR;
}

void FakeMixerService::Notify(int index, std::uint32_t message, std::int32_t id)
{
    auto it = Sinks.find(index);
    if (it != Sinks.end())
        it->second(message, 1000 + index, id);
}

FakeControl* FakeMixerService::Control(int device, std::uint32_t controlId)
{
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
