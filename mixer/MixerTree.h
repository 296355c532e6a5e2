#pragma once
// The line tree of an open mixer device, built once at opening: destinations,
// the source lines connected to each (connections), and the controls of every
// line. Main thread only.

#include "mixer/MixerService.h"

#include <functional>
#include <vector>

namespace kalvo {

class TAudioMixer;

// An owning list of untyped pointers: Clear hands each item to OnFreeItem.
class TPointerList {
public:
    TPointerList() = default;
    ~TPointerList();
    TPointerList(const TPointerList&) = delete;
    TPointerList& operator=(const TPointerList&) = delete;

    std::function<void(void*)> OnFreeItem;
    std::int32_t Add(void* item);
    // The item, or null at or past the end; a negative index throws
    // std::out_of_range "List index out of bounds (%d)".
    void* Get(std::int32_t index) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(Items.size()); }
    void Clear();

private:
    std::vector<void*> Items;
};

class TMixerControls {
public:
    TMixerControls(TAudioMixer* mixer, const MixerLine& line);
    const MixerControl* GetControl(std::int32_t index) const
    {
        return static_cast<const MixerControl*>(Items.Get(index));
    }
    std::int32_t Count() const { return Items.Count(); }

private:
    std::vector<MixerControl> ControlBlock;
    TPointerList Items;
};

class TMixerConnection {
public:
    TMixerConnection(TAudioMixer* mixer, const MixerLine& line);
    TAudioMixer* AudioMixer;
    MixerLine LineInfo;
    TMixerControls Controls;
};

class TMixerConnections {
public:
    TMixerConnections(TAudioMixer* mixer, const MixerLine& destination);
    TMixerConnection* GetConnection(std::int32_t index) const
    {
        return static_cast<TMixerConnection*>(Items.Get(index));
    }
    std::int32_t Count() const { return Items.Count(); }

private:
    TAudioMixer* AudioMixer;
    TPointerList Items;
};

class TMixerDestination {
public:
    TMixerDestination(TAudioMixer* mixer, const MixerLine& line);
    TAudioMixer* AudioMixer;
    MixerLine LineInfo;
    TMixerConnections Connections; // built before the controls, as the device is asked
    TMixerControls Controls;
};

class TMixerDestinations {
public:
    // With no mixer the list is empty.
    explicit TMixerDestinations(TAudioMixer* mixer);
    TMixerDestination* GetDestination(std::int32_t index) const
    {
        return static_cast<TMixerDestination*>(Items.Get(index));
    }
    std::int32_t Count() const { return Items.Count(); }

private:
    TPointerList Items;
};

} // namespace kalvo
