/*
 * Builds the card that the mixer tests read back and alter. MakeLine fills in one line's
 * description; MakeCard hangs controls and source lines on two destinations and returns the device
 * by value, so a test can change its own copy. The counts in the descriptions are written by hand,
 * not taken from the vectors, so an added line or control needs its count raised too. Tests
 * compare these ids and values literally.
 */
#pragma once
// A two-destination card for the mixer tests:
//   0 Playback (stereo): VOLUME 1 non-uniform {30000, 20000}, MUTE 2 {0}
//       Wave: VOLUME 3 uniform {1000}; CD: no controls
//   1 Recording (stereo): MUX 10 over Mic, Line, CD In, selected Line
//       Mic: VOLUME 11 {5000, 6000}; Line: VOLUME 13 uniform, MUTE 14 {1};
//       Aux: not in the MUX, a MULTIPLE MUTE 12 {1, 1}

#include "mixer/FakeMixerService.h"

namespace kalvo::test {

// A source number counts within its destination and is passed as 0 for the destination's own line.
// Connections stays 0 for a source line, which has no sources under it.
inline MixerLine MakeLine(std::uint32_t dest, std::uint32_t source, std::uint32_t id, const char* name,
                          std::uint32_t channels, std::uint32_t controls, std::uint32_t connections = 0)
{
    MixerLine l;
    l.dwDestination = dest;
    l.dwSource = source;
    l.dwLineID = id;
    l.szName = name;
    l.cChannels = channels;
    l.cControls = controls;
    l.cConnections = connections;
    return l;
}

inline FakeMixerDevice MakeCard(const char* name = "Card A", std::uint16_t mid = 1)
{
    FakeMixerDevice dev;
    dev.Caps.wMid = mid;
    dev.Caps.wPid = 7;
    dev.Caps.vDriverVersion = 0x0102;
    dev.Caps.szPname = name;
    dev.Caps.cDestinations = 2;

    FakeDestination play;
    play.Line.Info = MakeLine(0, 0, 0x0, "Playback", 2, 2, 2);
    play.Line.Controls = {MakeFakeControl(1, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, {30000, 20000}),
                          MakeFakeControl(2, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, {0})};
    FakeLine wave;
    wave.Info = MakeLine(0, 0, 0x1, "Wave", 2, 1);
    wave.Controls = {MakeFakeControl(3, MIXERCONTROL_CONTROLTYPE_VOLUME, MIXERCONTROL_CONTROLF_UNIFORM, {1000})};
    FakeLine cd;
    cd.Info = MakeLine(0, 1, 0x2, "CD", 2, 0);
    play.Sources = {wave, cd};

    FakeDestination rec;
    rec.Line.Info = MakeLine(1, 0, 0x10000, "Recording", 2, 1, 3);
    auto mux = MakeFakeControl(10, MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLF_UNIFORM, {0, 1, 0}, 3);
    // Entry i names the source that value i selects, and its first number is that source's line
    // id: 0x10002 is Line, selected by the 1 in {0, 1, 0}. 0x10099 belongs to no line of this
    // card.
    mux.Texts = {{0x10001, 0, "Mic"}, {0x10002, 0, "Line"}, {0x10099, 0, "CD In"}};
    rec.Line.Controls = {mux};
    FakeLine mic;
    mic.Info = MakeLine(1, 0, 0x10001, "Mic", 2, 1);
    mic.Controls = {MakeFakeControl(11, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, {5000, 6000})};
    FakeLine line;
    line.Info = MakeLine(1, 1, 0x10002, "Line", 2, 2);
    // 40000 does not fit a signed 16-bit number, so a volume narrowed to one would not read back
    // as written.
    line.Controls = {MakeFakeControl(13, MIXERCONTROL_CONTROLTYPE_VOLUME, MIXERCONTROL_CONTROLF_UNIFORM, {40000}),
                     MakeFakeControl(14, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, {1})};
    FakeLine aux;
    aux.Info = MakeLine(1, 2, 0x10003, "Aux", 2, 1);
    aux.Controls = {MakeFakeControl(12, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, {1, 1}, 2)};
    rec.Sources = {mic, line, aux};
    dev.Destinations = {play, rec};
    return dev;
}

} // namespace kalvo::test
