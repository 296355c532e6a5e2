// Reading and writing one line's volume and mute or selection state. Every
// request's buffers are sized from the request itself, and a write never
// works on values the device did not supply.

#include "mixer/AudioMixer.h"

#include <algorithm>

namespace kalvo {
namespace {

bool Has(const MixerControl& c, std::uint32_t flag)
{
    return (c.fdwControl & flag) != 0;
}

bool IsSelection(const MixerControl& c)
{
    return c.dwControlType == MIXERCONTROL_CONTROLTYPE_MIXER || c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX;
}

// D11: every buffer is sized from the request itself.
std::size_t Entries(const MixerControlDetails& r)
{
    // No items counts as one: 2 channels with 0 items need 2 entries, 2 channels with 3 items need
    // 6.
    return std::size_t{r.cChannels} * std::max<std::uint32_t>(r.cMultipleItems, 1);
}

} // namespace

// Resolves a pair of tree indexes to a line and its controls. A connIndex of -1 means the
// destination itself; line.Connection is then not set, and the callers test it to know whether a
// selection control can stand in for a missing mute.
bool TAudioMixer::LookUp(std::int32_t destIndex, std::int32_t connIndex, Line& line)
{
    // Negative indexes are turned away here because the lists throw on them, while an index past
    // the end comes back as null and is tested below.
    if (!destinations_ || !device_ || destIndex < 0 || connIndex < -1)
        return false;
    line.Destination = destinations_->GetDestination(destIndex);
    if (!line.Destination)
        return false;
    if (connIndex == -1) {
        line.Info = &line.Destination->LineInfo;
        line.Controls = &line.Destination->Controls;
        return true;
    }
    line.Connection = line.Destination->Connections.GetConnection(connIndex);
    if (!line.Connection)
        return false;
    line.Info = &line.Connection->LineInfo;
    line.Controls = &line.Connection->Controls;
    return true;
}

// Fills in the channel and item counts from which Entries sizes the buffers. A uniform control has
// one value for all channels, so a stereo line still asks for 1; otherwise it asks for 2.
MixerControlDetails TAudioMixer::Request(const MixerControl& control, const MixerLine& line) const
{
    MixerControlDetails r;
    r.dwControlID = control.dwControlID;
    // A line that reports no channels is still asked for one value.
    r.cChannels = Has(control, MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : std::max<std::uint32_t>(line.cChannels, 1);
    r.cMultipleItems = Has(control, MIXERCONTROL_CONTROLF_MULTIPLE) ? control.cMultipleItems : 0;
    return r;
}

// Finds the source line among a list control's items by comparing the line ID each item carries in
// dwParam1. The result indexes the values buffer of the same request, so callers pass the request
// they read the values with. It is -1 when the control has no items, the texts cannot be read or
// the line is not listed.
std::int32_t TAudioMixer::FindItem(const MixerControlDetails& request, const TMixerConnection& connection)
{
    if (request.cMultipleItems == 0)
        return -1;
    std::vector<MixerListText> texts(Entries(request));
    if (device_->GetControlListText(request, texts.data()) != MixerResult::Ok)
        return -1;
    for (std::size_t k = request.cChannels - 1; k < request.cMultipleItems; k += request.cChannels)
        if (texts[k].dwParam1 == connection.LineInfo.dwLineID)
            return static_cast<std::int32_t>(k);
    return -1;
}

// Takes the first readable volume and mute of the line, then looks for a selection item if no mute
// was found. True means only that the line exists: a value still at -1 was not found.
bool TAudioMixer::GetLineVolume(std::int32_t destIndex, std::int32_t connIndex, LineVolume& out)
{
    out = LineVolume{};
    Line line;
    if (!LookUp(destIndex, connIndex, line))
        return false;
    for (std::int32_t i = 0; i < line.Controls->Count() && (out.LeftVolume == -1 || out.MuteValue == -1); ++i) {
        const MixerControl& c = *line.Controls->GetControl(i);
        const bool volume = c.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME;
        const bool mute = c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE;
        if ((!volume && !mute) || Has(c, MIXERCONTROL_CONTROLF_MULTIPLE))
            continue;
        MixerControlDetails r = Request(c, *line.Info);
        r.cMultipleItems = 0;
        std::vector<std::uint32_t> values(Entries(r));
        // A failed read leaves the value at -1, so a later control of the same type can still
        // supply it.
        if (device_->GetControlValues(r, values.data()) != MixerResult::Ok)
            continue;
        if (volume && out.LeftVolume == -1) {
            out.VolumeDisabled = Has(c, MIXERCONTROL_CONTROLF_DISABLED);
            out.LeftVolume = static_cast<std::int32_t>(values[0]);
            if (r.cChannels > 1) {
                out.RightVolume = static_cast<std::int32_t>(values[1]);
                out.StereoVolume = true;
            } else {
                // One channel reading 30000 is reported as 30000 on both sides, with StereoVolume
                // left unset.
                out.RightVolume = out.LeftVolume;
            }
        } else if (mute && out.MuteValue == -1) {
            out.MuteDisabled = Has(c, MIXERCONTROL_CONTROLF_DISABLED);
            out.MuteValue = values[0] != 0 ? 1 : 0;
        }
    }
    if (out.MuteValue != -1 || !line.Connection)
        return true;
    const TMixerControls& destControls = line.Destination->Controls;
    for (std::int32_t i = 0; i < destControls.Count(); ++i) {
        const MixerControl& c = *destControls.GetControl(i);
        // The class test lets in any list control, a wider choice than IsSelection makes for the
        // writing methods.
        if ((c.dwControlType & MIXERCONTROL_CT_CLASS_MASK) != MIXERCONTROL_CT_CLASS_LIST)
            continue;
        const MixerControlDetails r = Request(c, line.Destination->LineInfo);
        std::vector<std::uint32_t> values(Entries(r));
        if (device_->GetControlValues(r, values.data()) != MixerResult::Ok)
            continue;
        const std::int32_t k = FindItem(r, *line.Connection);
        if (k < 0)
            continue;
        // This is the item's selection state and not a mute switch; MuteFromSelect lets the caller
        // tell them apart.
        out.MuteValue = static_cast<std::int32_t>(values[static_cast<std::size_t>(k)]);
        out.MuteDisabled = Has(c, MIXERCONTROL_CONTROLF_DISABLED);
        out.MuteFromSelect = true;
        break;
    }
    return true;
}

// Writes to the first volume and the first mute control of the line, with -1 leaving that part
// alone. The result says whether the line was found, not whether the device took the values.
bool TAudioMixer::SetLineVolume(std::int32_t destIndex, std::int32_t connIndex, std::int32_t leftVolume,
                                std::int32_t rightVolume, std::int32_t muteValue)
{
    Line line;
    if (!LookUp(destIndex, connIndex, line))
        return false;
    // A leftVolume of -1 skips the volume altogether, whatever rightVolume holds; a rightVolume of
    // -1 copies the left.
    bool volumeDone = leftVolume == -1;
    bool muteDone = muteValue == -1;
    const std::uint32_t right = static_cast<std::uint32_t>(rightVolume == -1 ? leftVolume : rightVolume);
    for (std::int32_t i = 0; i < line.Controls->Count() && (!volumeDone || !muteDone); ++i) {
        const MixerControl& c = *line.Controls->GetControl(i);
        if (Has(c, MIXERCONTROL_CONTROLF_MULTIPLE))
            continue;
        const bool volume = c.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME && !volumeDone;
        const bool mute = c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE && !muteDone;
        if (!volume && !mute)
            continue;
        MixerControlDetails r = Request(c, *line.Info);
        r.cMultipleItems = 0;
        std::vector<std::uint32_t> values(Entries(r));
        // Left 100 and right 200 on four channels give 100, 200, 100, 200; a single channel gets
        // the left value.
        if (volume) {
            // Channels past the second follow the first two, left and right in turn.
            for (std::size_t ch = 0; ch < values.size(); ++ch)
                values[ch] = ch % 2 == 0 ? static_cast<std::uint32_t>(leftVolume) : right;
            // Marked done before the write, so a write that fails does not move on to another
            // volume control.
            volumeDone = true;
        } else {
            std::fill(values.begin(), values.end(), static_cast<std::uint32_t>(muteValue));
            muteDone = true;
        }
        device_->SetControlValues(r, values.data());
    }
    // Only a source line can fall back on the destination's selection control, and only when a
    // mute was asked for and the line has none of its own.
    if (muteDone || !line.Connection)
        return true;
    const TMixerControls& destControls = line.Destination->Controls;
    for (std::int32_t i = 0; i < destControls.Count(); ++i) {
        const MixerControl& c = *destControls.GetControl(i);
        if (!IsSelection(c))
            continue;
        const MixerControlDetails r = Request(c, line.Destination->LineInfo);
        std::vector<std::uint32_t> values(Entries(r));
        // Values or item texts the device did not supply are never written back.
        if (device_->GetControlValues(r, values.data()) != MixerResult::Ok)
            break;
        // A MUX holds one choice, so the old one is cleared first: with one channel, 1,0,0 and
        // item 2 chosen becomes 0,0,1. A MIXER keeps its other items as read. The smaller of the
        // two sizes keeps the fill inside the buffer when the control is not flagged as multiple.
        if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX)
            std::fill(values.begin(), values.begin() + std::min<std::size_t>(c.cMultipleItems, values.size()), 0u);
        const std::int32_t k = FindItem(r, *line.Connection);
        // If the line is not listed, the cleared buffer is dropped and the device keeps its
        // selection.
        if (k >= 0) {
            values[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(muteValue);
            device_->SetControlValues(r, values.data());
        }
        break; // only the first selection control
    }
    return true;
}

// Uses the line's own mute control if the device has one, else the destination's selection
// controls. Unlike SetLineVolume, it returns true only when the device accepted a write.
bool TAudioMixer::SetLineMute(std::int32_t destIndex, std::int32_t connIndex, bool mute)
{
    Line line;
    if (!LookUp(destIndex, connIndex, line))
        return false;
    MixerControl own;
    if (device_->GetLineControlByType(line.Info->dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, own) == MixerResult::Ok) {
        MixerControlDetails r;
        r.dwControlID = own.dwControlID;
        // One channel makes the single value stand for the whole line, so one integer is buffer
        // enough.
        r.cChannels = 1;
        const std::uint32_t value = mute ? 1 : 0;
        return device_->SetControlValues(r, &value) == MixerResult::Ok;
    }
    // A destination has no item in a selection control, so without its own mute there is nothing
    // to set.
    if (!line.Connection)
        return false;
    const TMixerControls& destControls = line.Destination->Controls;
    for (std::int32_t i = 0; i < destControls.Count(); ++i) {
        const MixerControl& c = *destControls.GetControl(i);
        if (!IsSelection(c))
            continue;
        const MixerControlDetails r = Request(c, line.Destination->LineInfo);
        std::vector<std::uint32_t> values(Entries(r));
        // An unreadable control is passed over and the next one tried, where SetLineVolume stops
        // at the first.
        if (device_->GetControlValues(r, values.data()) != MixerResult::Ok)
            continue;
        const bool mux = c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX;
        // Clearing comes before the item is set, or it would wipe the new choice. With one channel
        // and three items, mute false sends 0,0,0 to a MUX.
        if (mux)
            std::fill(values.begin(), values.begin() + std::min<std::size_t>(c.cMultipleItems, values.size()), 0u);
        // A control that does not list the line is left alone: clearing it would
        // cut off whatever source the recording runs from.
        const std::int32_t k = FindItem(r, *line.Connection);
        if (k < 0)
            continue;
        values[static_cast<std::size_t>(k)] = mute ? 1 : 0; // false takes the line out of a MIXER too
        // A refused write also moves on to the next selection control; false is returned once none
        // is left.
        if (device_->SetControlValues(r, values.data()) == MixerResult::Ok)
            return true;
    }
    return false;
}

} // namespace kalvo
