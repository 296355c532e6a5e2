/*
 * Builds the line tree from the top down, each constructor asking the device for its own level
 * while the object above it is being made: destinations, then their sources, and the controls of
 * each line. A line the device fails to describe is left out, so an index into these lists can
 * differ from the device's own number. Without a mixer or a device the lists stay empty.
 */
#include "mixer/MixerTree.h"

#include "mixer/AudioMixer.h"

#include <stdexcept>

namespace kalvo {

TPointerList::~TPointerList()
{
    Clear();
}

std::int32_t TPointerList::Add(void* item)
{
    Items.push_back(item);
    return Count() - 1;
}

void* TPointerList::Get(std::int32_t index) const
{
    if (index < 0)
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return index < Count() ? Items[static_cast<std::size_t>(index)] : nullptr;
}

void TPointerList::Clear()
{
    // With no OnFreeItem set, the pointers are forgotten and their targets left alone.
    if (OnFreeItem)
        for (void* item : Items)
            OnFreeItem(item);
    Items.clear();
}

TMixerControls::TMixerControls(TAudioMixer* mixer, const MixerLine& line)
{
    if (!mixer || !mixer->Device() || line.cControls == 0)
        return;
    if (mixer->Device()->GetLineControlsAll(line.dwLineID, line.cControls, ControlBlock) != MixerResult::Ok)
        return;
    // Items points into ControlBlock and has no OnFreeItem, so the vector must not be resized from
    // here on.
    for (auto& control : ControlBlock)
        Items.Add(&control);
}

TMixerConnection::TMixerConnection(TAudioMixer* mixer, const MixerLine& line)
    : AudioMixer(mixer), LineInfo(line), Controls(mixer, LineInfo)
{
}

TMixerConnections::TMixerConnections(TAudioMixer* mixer, const MixerLine& destination) : AudioMixer(mixer)
{
    // The cast gives delete the real type, so the connection's own members are destroyed too.
    Items.OnFreeItem = [](void* item) { delete static_cast<TMixerConnection*>(item); };
    if (!mixer || !mixer->Device())
        return;
    MixerLine query;
    for (std::uint32_t s = 0; s < destination.cConnections; ++s) {
        if (mixer->Device()->GetLineInfoSource(destination.dwDestination, s, query) == MixerResult::Ok)
            Items.Add(new TMixerConnection(mixer, query));
    }
}

TMixerDestination::TMixerDestination(TAudioMixer* mixer, const MixerLine& line)
    : AudioMixer(mixer), LineInfo(line), Connections(mixer, LineInfo), Controls(mixer, LineInfo)
{
}

TMixerDestinations::TMixerDestinations(TAudioMixer* mixer)
{
    Items.OnFreeItem = [](void* item) { delete static_cast<TMixerDestination*>(item); };
    if (!mixer || !mixer->Device())
        return;
    for (std::uint32_t d = 0; d < mixer->Caps().cDestinations; ++d) {
        MixerLine line;
        if (mixer->Device()->GetLineInfoDestination(d, line) == MixerResult::Ok)
            Items.Add(new TMixerDestination(mixer, line));
    }
}

} // namespace kalvo
