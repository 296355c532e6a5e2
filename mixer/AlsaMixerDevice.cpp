/*
 * Presents the simple mixer elements of an ALSA card as a tree of destinations, source lines and
 * controls in the style of the Windows mixer API. Open loads the elements and Build turns them
 * into Dests once; later calls look up a line or control by its id, then find the ALSA element
 * again by name and index. ALSA callbacks only collect changed ids in the dirty sets, and Emit
 * passes them to the sink after the events are handled. Once the device has died, queries and
 * writes answer NoDriver. Loading must stay true until Build is done, so that the first load
 * reports no changes.
 */
#include "mixer/AlsaMixerDevice.h"

#include "alsa/AlsaCards.h"

#include <alsa/asoundlib.h>

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kalvo {
namespace {

// The destination numbers are also indexes into Dests: playback is put in first, recording second
// if the card has it.
constexpr std::uint32_t Playback = 0, Recording = 1;
constexpr std::uint32_t TypeVolume = 1, TypeMute = 2, TypeMux = 3, TypeMixer = 4;

// Slot 0 is the destination itself and sources count from 1, so the third recording source has the
// id 0x10003.
std::uint32_t LineId(std::uint32_t dest, std::uint32_t slot)
{
    return dest << 16 | slot;
}

// Packs destination, slot and type into one number, so an id is the same after every Build that
// meets the same elements in the same order. The mute of recording slot 2 is 0x01000202. The slot
// has 16 bits between the type and the destination.
std::uint32_t ControlId(std::uint32_t dest, std::uint32_t slot, std::uint32_t type)
{
    return dest << 24 | slot << 8 | type;
}

// Names an element without holding its pointer. An element can vanish while the tree still
// mentions it; a lookup by key then gives null instead of a dangling pointer.
struct ElemKey {
    std::string Name;
    unsigned Index = 0;
    bool operator<(const ElemKey& o) const { return std::tie(Name, Index) < std::tie(o.Name, o.Index); }
    bool operator==(const ElemKey& o) const { return Name == o.Name && Index == o.Index; }
};

// Tells which ALSA calls read and write a control. The last three are lists with one value per
// item, the others have one value per channel.
enum class Part { PlaybackVolume, PlaybackMute, CaptureVolume, CaptureMute, ExclusiveMux, EnumMux, SwitchMixer };

struct Control {
    MixerControl Info;
    Part What = Part::PlaybackVolume;
    ElemKey Elem;                   // the element behind a volume, mute or enum MUX
    std::vector<ElemKey> ItemElems; // the elements behind the items of an exclusive MUX or a MIXER
    // Parallel to ItemNames, and to ItemElems where that is filled: index i means the same item in
    // each. Its size is the item count that callers must pass, and it is empty for volumes and
    // mutes.
    std::vector<std::uint32_t> ItemLines;
    std::vector<std::string> ItemNames;
    // The last volume written per channel and the raw value it mapped to: read
    // back while the hardware still holds that raw value, so coarse ranges do
    // not make a slider snap.
    std::vector<std::pair<long, std::uint32_t>> Cache;
};

struct Line {
    MixerLine Info;
    std::vector<Control> Controls;
};

struct Destination {
    Line Self;
    std::vector<Line> Sources;
};

// Volumes are read from the front pair only; every channel number above 0 gives the right one.
snd_mixer_selem_channel_id_t ChannelOf(std::uint32_t ch)
{
    return ch == 0 ? SND_MIXER_SCHN_FRONT_LEFT : SND_MIXER_SCHN_FRONT_RIGHT;
}

// Maps 0 to 65535 onto the raw range, rounding to the nearest step and capping larger input. With
// a range of 0 to 87, 32768 gives 43.5007 and so raw 44.
long ToRaw(std::uint32_t v, long min, long max)
{
    return min + std::lround(double(std::min<std::uint32_t>(v, 65535)) * double(max - min) / 65535.0);
}

// The way back is not exact: raw 44 in a range of 0 to 87 gives 33144, not the 32768 that was
// written. Control::Cache exists to hide this difference. An empty range gives 0, which also
// avoids a division by zero.
std::uint32_t FromRaw(long raw, long min, long max)
{
    if (max <= min)
        return 0;
    return static_cast<std::uint32_t>(std::lround(double(raw - min) * 65535.0 / double(max - min)));
}

} // namespace

// Owns the mixer handle and the tree built from it. ALSA keeps a raw pointer to this object for
// its callbacks, so it has to stay at one address while the mixer is open; moving the unique_ptr
// that holds it does not change that.
struct AlsaMixerDevice::Data {
    snd_mixer_t* Mixer = nullptr;
    std::vector<Destination> Dests;
    // Leads from an element to the ids a change in it affects. One element can stand behind
    // several controls, for example a mute on its own line and an item in the selection list.
    std::map<ElemKey, std::set<std::uint32_t>> ControlsOfElem;
    std::map<ElemKey, std::set<std::uint32_t>> LinesOfElem;
    // Sets, so that several events for one element before the next Emit give one notification per
    // id.
    std::set<std::uint32_t> DirtyControls, DirtyLines;
    bool Loading = true;

    ~Data()
    {
        if (Mixer)
            snd_mixer_close(Mixer);
    }

    // Returns null when the element is no longer there, so callers have to check before each use.
    snd_mixer_elem_t* Find(const ElemKey& key) const
    {
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_name(id, key.Name.c_str());
        snd_mixer_selem_id_set_index(id, key.Index);
        return snd_mixer_find_selem(Mixer, id);
    }

    // The pointer leads into Dests and holds until the next Build. Ids are unique over the whole
    // tree, so the first match is the only one.
    Control* FindControl(std::uint32_t id)
    {
        for (auto& d : Dests) {
            for (auto& c : d.Self.Controls)
                if (c.Info.dwControlID == id)
                    return &c;
            for (auto& s : d.Sources)
                for (auto& c : s.Controls)
                    if (c.Info.dwControlID == id)
                        return &c;
        }
        return nullptr;
    }

    Line* FindLine(std::uint32_t id)
    {
        for (auto& d : Dests) {
            if (d.Self.Info.dwLineID == id)
                return &d.Self;
            for (auto& s : d.Sources)
                if (s.Info.dwLineID == id)
                    return &s;
        }
        return nullptr;
    }

    void Build();
    void AddVolumeAndMute(Line& line, std::uint32_t dest, std::uint32_t slot, snd_mixer_elem_t* e, bool playback);
};

namespace {

ElemKey KeyOf(snd_mixer_elem_t* e)
{
    return {snd_mixer_selem_get_name(e), snd_mixer_selem_get_index(e)};
}

// Index 0 is left out of the name, so two elements called "Mic" become "Mic" and "Mic 1". The
// result is cut to 63 bytes, which leaves room for a terminator in a 64-byte name.
std::string LineName(const ElemKey& key)
{
    std::string name = key.Index ? key.Name + " " + std::to_string(key.Index) : key.Name;
    return name.substr(0, 63);
}

// Runs inside snd_mixer_handle_events and only records ids; the sink is not called from here, so
// it cannot re-enter ALSA in the middle of event handling. A value change marks controls, an info
// change marks lines and controls, a removal marks lines.
int ElemCallback(snd_mixer_elem_t* e, unsigned int mask)
{
    auto* d = static_cast<AlsaMixerDevice::Data*>(snd_mixer_elem_get_callback_private(e));
    if (!d || d->Loading)
        return 0;
    const ElemKey key = KeyOf(e);
    // The REMOVE mask has all bits set, so it is compared as a whole; testing single bits would
    // take a removal for a change of value, info and everything else.
    if (mask == SND_CTL_EVENT_MASK_REMOVE || (mask & SND_CTL_EVENT_MASK_INFO)) {
        for (auto id : d->LinesOfElem[key])
            d->DirtyLines.insert(id);
        if (mask == SND_CTL_EVENT_MASK_REMOVE)
            return 0;
    }
    if (mask & (SND_CTL_EVENT_MASK_VALUE | SND_CTL_EVENT_MASK_INFO))
        for (auto id : d->ControlsOfElem[key])
            d->DirtyControls.insert(id);
    return 0;
}

// Hooks up each element as it is added, including those that appear after the load. The tree is
// not rebuilt here: a late element marks the destination lines as changed but gets no line of its
// own.
int MixerCallback(snd_mixer_t* mixer, unsigned int mask, snd_mixer_elem_t* e)
{
    auto* d = static_cast<AlsaMixerDevice::Data*>(snd_mixer_get_callback_private(mixer));
    if (mask & SND_CTL_EVENT_MASK_ADD) {
        snd_mixer_elem_set_callback(e, ElemCallback);
        snd_mixer_elem_set_callback_private(e, d);
        if (d && !d->Loading)
            for (const auto& dest : d->Dests)
                d->DirtyLines.insert(dest.Self.Info.dwLineID); // a new element: the tree is stale
    }
    return 0;
}

} // namespace

// Fills a line from the playback or the capture side of one element and registers its ids in
// ControlsOfElem and LinesOfElem. The line's dwLineID must be set before the call, since it is
// stored here, and cControls has to be counted by the caller afterwards.
void AlsaMixerDevice::Data::AddVolumeAndMute(Line& line, std::uint32_t dest, std::uint32_t slot, snd_mixer_elem_t* e,
                                             bool playback)
{
    const ElemKey key = KeyOf(e);
    const bool mono = playback ? snd_mixer_selem_is_playback_mono(e) : snd_mixer_selem_is_capture_mono(e);
    line.Info.cChannels = mono ? 1 : 2;
    const std::uint32_t disabled = snd_mixer_selem_is_active(e) ? 0 : MIXERCONTROL_CONTROLF_DISABLED;
    long min = 0, max = 0;
    const bool hasVolume = playback ? snd_mixer_selem_has_playback_volume(e) : snd_mixer_selem_has_capture_volume(e);
    if (hasVolume) {
        if (playback)
            snd_mixer_selem_get_playback_volume_range(e, &min, &max);
        else
            snd_mixer_selem_get_capture_volume_range(e, &min, &max);
    }
    // A range with no width offers nothing to set and would make the scaling meaningless, so such
    // an element gets no volume control.
    if (hasVolume && max > min) {
        Control c;
        c.Info.dwControlID = ControlId(dest, slot, TypeVolume);
        c.Info.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
        const bool joined = playback ? snd_mixer_selem_has_playback_volume_joined(e)
                                     : snd_mixer_selem_has_capture_volume_joined(e);
        // UNIFORM tells the caller that the channels cannot be set apart, either because there is
        // just one or because the hardware joins them.
        c.Info.fdwControl = (mono || joined ? MIXERCONTROL_CONTROLF_UNIFORM : 0) | disabled;
        c.Info.szName = "Volume";
        c.What = playback ? Part::PlaybackVolume : Part::CaptureVolume;
        c.Elem = key;
        line.Controls.push_back(c);
    }
    // A capture switch counts as a mute only beside a capture volume and outside an exclusive
    // group. Otherwise it chooses what is recorded, and Build makes it an item of the MUX or MIXER
    // instead.
    const bool hasSwitch = playback ? snd_mixer_selem_has_playback_switch(e)
                                    : snd_mixer_selem_has_capture_switch(e) && hasVolume &&
                                          !snd_mixer_selem_has_capture_switch_exclusive(e);
    if (hasSwitch) {
        Control c;
        c.Info.dwControlID = ControlId(dest, slot, TypeMute);
        c.Info.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
        c.Info.fdwControl = MIXERCONTROL_CONTROLF_UNIFORM | disabled;
        c.Info.szName = "Mute";
        c.What = playback ? Part::PlaybackMute : Part::CaptureMute;
        c.Elem = key;
        line.Controls.push_back(c);
    }
    for (const auto& c : line.Controls)
        ControlsOfElem[key].insert(c.Info.dwControlID);
    LinesOfElem[key].insert(line.Info.dwLineID);
}

// Sorts the elements into roles in one pass, then builds the playback destination and, if anything
// can record, the recording one. Both the order of the elements and the order of the lines decide
// the slots, and with them the ids.
void AlsaMixerDevice::Data::Build()
{
    Dests.clear();
    ControlsOfElem.clear();
    LinesOfElem.clear();
    snd_mixer_elem_t* master = nullptr;
    std::vector<snd_mixer_elem_t*> playbackSources, captureFirst, captureOthers, exclusive, mixerSwitches;
    snd_mixer_elem_t* enumMux = nullptr;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(Mixer); e; e = snd_mixer_elem_next(e)) {
        const ElemKey key = KeyOf(e);
        const bool isEnum = snd_mixer_selem_is_enumerated(e);
        // An enumeration is never a line itself. The first capture enumeration is taken, unless
        // one named "Input Source" with index 0 turns up later and replaces it.
        if (isEnum) {
            // The capture source enumeration ("Input Source"); other enums are not lines.
            if (snd_mixer_selem_is_enum_capture(e) && (!enumMux || (key.Name == "Input Source" && key.Index == 0)))
                enumMux = e;
            continue;
        }
        const bool pVol = snd_mixer_selem_has_playback_volume(e), pSw = snd_mixer_selem_has_playback_switch(e);
        const bool cVol = snd_mixer_selem_has_capture_volume(e), cSw = snd_mixer_selem_has_capture_switch(e);
        if (pVol || pSw) {
            if (key.Name == "Master" && key.Index == 0)
                master = e;
            else
                playbackSources.push_back(e);
        }
        // Exclusive switches allow one choice and lead to a MUX; plain switches without a volume
        // can be combined and lead to a MIXER. These lists are separate from the line lists below,
        // so the same element can be both an item and a line.
        if (cSw && snd_mixer_selem_has_capture_switch_exclusive(e))
            exclusive.push_back(e);
        else if (cSw && !cVol)
            mixerSwitches.push_back(e);
        if (cVol || cSw)
            (key.Name == "Capture" ? captureFirst : captureOthers).push_back(e);
    }

    // Added even when the card plays nothing, so that recording, if present, keeps index 1.
    Destination play;
    play.Self.Info.dwDestination = Playback;
    play.Self.Info.dwLineID = LineId(Playback, 0);
    play.Self.Info.szName = "Playback";
    play.Self.Info.cChannels = 2;
    if (master)
        AddVolumeAndMute(play.Self, Playback, 0, master, true);
    if (playbackSources.empty() && master)
        playbackSources.push_back(master); // the destination's own element stands as its one source
    // Slot 0 belongs to the destination, so dwSource, which counts from 0, is one less than the
    // slot: the first source has slot 1 and dwSource 0.
    std::uint32_t slot = 1;
    for (auto* e : playbackSources) {
        Line line;
        line.Info.dwDestination = Playback;
        line.Info.dwSource = slot - 1;
        line.Info.dwLineID = LineId(Playback, slot);
        line.Info.szName = LineName(KeyOf(e));
        AddVolumeAndMute(line, Playback, slot, e, true);
        line.Info.cControls = static_cast<std::uint32_t>(line.Controls.size());
        play.Sources.push_back(std::move(line));
        ++slot;
    }
    // Counted only now, when the controls and sources are complete and before the move empties
    // them.
    play.Self.Info.cControls = static_cast<std::uint32_t>(play.Self.Controls.size());
    play.Self.Info.cConnections = static_cast<std::uint32_t>(play.Sources.size());
    Dests.push_back(std::move(play));

    if (captureFirst.empty() && captureOthers.empty() && !enumMux)
        return; // a card that records nothing has no recording destination
    // Elements named "Capture" come before the other inputs, in index order, whatever order ALSA
    // lists them in.
    std::sort(captureFirst.begin(), captureFirst.end(),
              [](auto* a, auto* b) { return snd_mixer_selem_get_index(a) < snd_mixer_selem_get_index(b); });
    Destination rec;
    rec.Self.Info.dwDestination = Recording;
    rec.Self.Info.dwLineID = LineId(Recording, 0);
    rec.Self.Info.szName = "Recording";
    rec.Self.Info.cChannels = 2;
    slot = 1;
    // Keyed by the bare name without the index. emplace keeps the first entry, so with several
    // elements of one name the lowest slot wins.
    std::map<std::string, std::uint32_t> lineByName;
    for (auto* list : {&captureFirst, &captureOthers})
        for (auto* e : *list) {
            Line line;
            line.Info.dwDestination = Recording;
            line.Info.dwSource = slot - 1;
            line.Info.dwLineID = LineId(Recording, slot);
            line.Info.szName = LineName(KeyOf(e));
            AddVolumeAndMute(line, Recording, slot, e, false);
            line.Info.cControls = static_cast<std::uint32_t>(line.Controls.size());
            lineByName.emplace(snd_mixer_selem_get_name(e), line.Info.dwLineID);
            rec.Sources.push_back(std::move(line));
            ++slot;
        }
    // Finds the line a selection item points to, or adds one. Each new name takes the next slot
    // and is remembered, so a repeated name gets the same line again.
    auto lineFor = [&](const std::string& name) {
        auto it = lineByName.find(name);
        if (it != lineByName.end())
            return it->second;
        // An input that only the selection knows: a line of its own, without controls.
        Line line;
        line.Info.dwDestination = Recording;
        line.Info.dwSource = slot - 1;
        line.Info.dwLineID = LineId(Recording, slot);
        line.Info.szName = name.substr(0, 63);
        line.Info.cChannels = 2;
        rec.Sources.push_back(line);
        lineByName.emplace(name, line.Info.dwLineID);
        ++slot;
        return line.Info.dwLineID;
    };
    // The recording destination has at most one selection control. Its type stays 0 if the card
    // offers no choice, and it is then left out below.
    Control select;
    select.Info.fdwControl = MIXERCONTROL_CONTROLF_MULTIPLE | MIXERCONTROL_CONTROLF_UNIFORM;
    if (!exclusive.empty() || enumMux) {
        select.Info.dwControlID = ControlId(Recording, 0, TypeMux);
        select.Info.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
        select.Info.szName = "Input Source";
        // The enumeration has priority: when one exists, exclusive switches do not become items.
        if (enumMux) {
            select.What = Part::EnumMux;
            select.Elem = KeyOf(enumMux);
            const int items = snd_mixer_selem_get_enum_items(enumMux);
            for (int i = 0; i < items; ++i) {
                // Zero-filled and passed with one byte less than its size, so the text is
                // terminated even when the name is cut or the call fails.
                char name[64] = {};
                snd_mixer_selem_get_enum_item_name(enumMux, static_cast<unsigned>(i), sizeof name - 1, name);
                select.ItemNames.push_back(name);
                select.ItemLines.push_back(lineFor(name));
            }
            if (!snd_mixer_selem_is_active(enumMux))
                select.Info.fdwControl |= MIXERCONTROL_CONTROLF_DISABLED;
            ControlsOfElem[select.Elem].insert(select.Info.dwControlID);
        } else {
            select.What = Part::ExclusiveMux;
        }
    } else if (!mixerSwitches.empty()) {
        select.Info.dwControlID = ControlId(Recording, 0, TypeMixer);
        select.Info.dwControlType = MIXERCONTROL_CONTROLTYPE_MIXER;
        select.Info.szName = "Recording Source";
        select.What = Part::SwitchMixer;
    }
    if (select.Info.dwControlType != 0) {
        // The items of an enumeration were added above. For switches, each element is one item,
        // and registering the selection under its key makes a change of that switch report the
        // selection as well.
        if (select.What != Part::EnumMux)
            for (auto* e : select.What == Part::ExclusiveMux ? exclusive : mixerSwitches) {
                const ElemKey key = KeyOf(e);
                select.ItemElems.push_back(key);
                select.ItemNames.push_back(LineName(key));
                select.ItemLines.push_back(lineFor(snd_mixer_selem_get_name(e)));
                ControlsOfElem[key].insert(select.Info.dwControlID);
            }
        select.Info.cMultipleItems = static_cast<std::uint32_t>(select.ItemLines.size());
        rec.Self.Controls.push_back(select);
    }
    // Has to follow the item loops, because lineFor may still have added sources there.
    rec.Self.Info.cControls = static_cast<std::uint32_t>(rec.Self.Controls.size());
    rec.Self.Info.cConnections = static_cast<std::uint32_t>(rec.Sources.size());
    Dests.push_back(std::move(rec));
}

namespace {

// Returns a loaded mixer or null; each failure after the open closes the handle first. With a null
// d no callbacks are set, which suits a caller that only looks at the elements once.
snd_mixer_t* OpenMixer(const std::string& ctl, AlsaMixerDevice::Data* d)
{
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0)
        return nullptr;
    if (snd_mixer_attach(mixer, ctl.c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    if (d) {
        // Before the load, so that every element gets its callback as it is added.
        snd_mixer_set_callback(mixer, MixerCallback);
        snd_mixer_set_callback_private(mixer, d);
    }
    if (snd_mixer_load(mixer) < 0) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    return mixer;
}

} // namespace

// Builds the whole tree just to count it, giving 1 for a card that cannot record, 2 for one that
// can and 0 if it cannot be opened. The local Data closes the mixer on return.
std::uint32_t AlsaMixerDevice::DestinationCount(const std::string& ctl)
{
    SilenceAlsaErrors();
    Data d;
    d.Mixer = OpenMixer(ctl, nullptr);
    if (!d.Mixer)
        return 0;
    d.Build();
    return static_cast<std::uint32_t>(d.Dests.size());
}

std::unique_ptr<AlsaMixerDevice> AlsaMixerDevice::Open(const std::string& ctl, int index, MixerSink sink)
{
    SilenceAlsaErrors();
    auto d = std::make_unique<Data>();
    d->Mixer = OpenMixer(ctl, d.get());
    if (!d->Mixer)
        return nullptr;
    d->Build();
    // From here on callbacks mark changes. Earlier, the elements added by the load itself would
    // have been recorded as news.
    d->Loading = false;
    return std::unique_ptr<AlsaMixerDevice>(new AlsaMixerDevice(std::move(d), index, std::move(sink)));
}

// With a sink, changes arrive through socket notifiers and a timer, which need a running Qt event
// loop on this thread. Without one, nothing is watched and GetControlValues fetches pending events
// itself. The handle is 0x4D00 plus the index, so index 2 gives 0x4D02.
AlsaMixerDevice::AlsaMixerDevice(std::unique_ptr<Data> data, int index, MixerSink sink)
    : d_(std::move(data)), handle_(0x4D00 + index), sink_(std::move(sink))
{
    if (!sink_)
        return;
    const int count = snd_mixer_poll_descriptors_count(d_->Mixer);
    std::vector<pollfd> fds(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0)
        snd_mixer_poll_descriptors(d_->Mixer, fds.data(), static_cast<unsigned>(count));
    for (const auto& fd : fds) {
        auto notifier = std::make_unique<QSocketNotifier>(fd.fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { HandleEvents(); });
        notifiers_.push_back(std::move(notifier));
    }
    // A card pulled out or a sound server gone may never wake a notifier.
    watchdog_ = std::make_unique<QTimer>();
    // The same handler serves the timer, so a failure is noticed within about 1.5 seconds even if
    // no descriptor becomes readable.
    watchdog_->setInterval(1500);
    QObject::connect(watchdog_.get(), &QTimer::timeout, [this] { HandleEvents(); });
    watchdog_->start();
}

AlsaMixerDevice::~AlsaMixerDevice()
{
    // The notifiers go before d_ closes the mixer, so none is left watching a closed descriptor,
    // and no lambda can fire on a half-destroyed object.
    notifiers_.clear();
    watchdog_.reset();
}

// Processing the events runs the callbacks that fill the dirty sets, so Emit comes after it. An
// error here ends the device for good.
void AlsaMixerDevice::HandleEvents()
{
    if (dead_)
        return;
    if (snd_mixer_handle_events(d_->Mixer) < 0) {
        Died();
        return;
    }
    Emit();
}

void AlsaMixerDevice::Emit()
{
    // Callbacks only noted what changed; tell it now, once per id.
    const auto lines = std::exchange(d_->DirtyLines, {});
    // Both sets are emptied before the first sink call, so ids marked while the sink runs are kept
    // for the next Emit and the loops do not walk a changing set.
    const auto controls = std::exchange(d_->DirtyControls, {});
    if (!sink_)
        return;
    for (auto id : lines)
        sink_(MM_MIXM_LINE_CHANGE, handle_, static_cast<std::int32_t>(id));
    for (auto id : controls)
        sink_(MM_MIXM_CONTROL_CHANGE, handle_, static_cast<std::int32_t>(id));
}

// Final: dead_ is not cleared again. It is set first, so a sink that queries the device in
// response already gets NoDriver. One line change per destination tells the listener to look
// again.
void AlsaMixerDevice::Died()
{
    dead_ = true;
    // Disabled rather than destroyed, because this can run inside the activated signal of one of
    // them. Left enabled, a failed descriptor could keep firing.
    for (auto& n : notifiers_)
        n->setEnabled(false);
    if (watchdog_)
        watchdog_->stop();
    if (sink_)
        for (const auto& dest : d_->Dests)
            sink_(MM_MIXM_LINE_CHANGE, handle_, static_cast<std::int32_t>(dest.Self.Info.dwLineID));
}

MixerResult AlsaMixerDevice::GetLineInfoDestination(std::uint32_t destination, MixerLine& line)
{
    if (dead_)
        return MixerResult::NoDriver;
    // On a card without recording Dests has one entry, so destination 1 is refused here.
    if (destination >= d_->Dests.size())
        return MixerResult::InvalidLine;
    line = d_->Dests[destination].Self.Info;
    return MixerResult::Ok;
}

MixerResult AlsaMixerDevice::GetLineInfoSource(std::uint32_t destination, std::uint32_t source, MixerLine& line)
{
    if (dead_)
        return MixerResult::NoDriver;
    if (destination >= d_->Dests.size() || source >= d_->Dests[destination].Sources.size())
        return MixerResult::InvalidLine;
    line = d_->Dests[destination].Sources[source].Info;
    return MixerResult::Ok;
}

MixerResult AlsaMixerDevice::GetLineControlsAll(std::uint32_t lineId, std::uint32_t count,
                                                std::vector<MixerControl>& controls)
{
    if (dead_)
        return MixerResult::NoDriver;
    const Line* line = d_->FindLine(lineId);
    if (!line)
        return MixerResult::InvalidLine;
    // The caller must pass the cControls it got with the line information; any other number is
    // refused and the output vector stays as it was.
    if (count != line->Controls.size())
        return MixerResult::InvalidParameter;
    controls.clear();
    for (const auto& c : line->Controls)
        controls.push_back(c.Info);
    return MixerResult::Ok;
}

// Gives the first control of that type. Build puts at most one of each type on a line, so there is
// no second to miss.
MixerResult AlsaMixerDevice::GetLineControlByType(std::uint32_t lineId, std::uint32_t type, MixerControl& control)
{
    if (dead_)
        return MixerResult::NoDriver;
    const Line* line = d_->FindLine(lineId);
    if (!line)
        return MixerResult::InvalidLine;
    for (const auto& c : line->Controls)
        if (c.Info.dwControlType == type) {
            control = c.Info;
            return MixerResult::Ok;
        }
    return MixerResult::InvalidControl;
}

// Reads volumes as 0 to 65535, mutes as 1 for muted and list items as 1 for selected. The values
// array must hold cChannels entries, or cMultipleItems times cChannels for a list. If an element
// fails partway through, entries already written stay.
MixerResult AlsaMixerDevice::GetControlValues(const MixerControlDetails& r, std::uint32_t* values)
{
    if (dead_)
        return MixerResult::NoDriver;
    Control* c = d_->FindControl(r.dwControlID);
    if (!c || r.cChannels == 0)
        return MixerResult::InvalidControl;
    if (!sink_ && snd_mixer_handle_events(d_->Mixer) < 0) // without notifications the cache is not kept fresh
        return MixerResult::NoDriver;
    if (c->What == Part::EnumMux || c->What == Part::ExclusiveMux || c->What == Part::SwitchMixer) {
        if (r.cMultipleItems != c->ItemLines.size())
            return MixerResult::InvalidParameter;
        for (std::uint32_t i = 0; i < r.cMultipleItems; ++i) {
            std::uint32_t v = 0;
            if (c->What == Part::EnumMux) {
                snd_mixer_elem_t* e = d_->Find(c->Elem);
                unsigned item = 0;
                if (!e || snd_mixer_selem_get_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, &item) < 0)
                    return MixerResult::InvalidControl;
                v = item == i ? 1 : 0;
            } else {
                snd_mixer_elem_t* e = d_->Find(c->ItemElems[i]);
                int on = 0;
                if (!e || snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
                    return MixerResult::InvalidControl;
                v = on ? 1 : 0;
            }
            // Items are laid out one after another with their channels side by side. With 2
            // channels, item 2 fills entries 4 and 5, both with the same value.
            for (std::uint32_t ch = 0; ch < r.cChannels; ++ch)
                values[i * r.cChannels + ch] = v;
        }
        return MixerResult::Ok;
    }
    snd_mixer_elem_t* e = d_->Find(c->Elem);
    if (!e)
        return MixerResult::InvalidControl;
    const bool playback = c->What == Part::PlaybackVolume || c->What == Part::PlaybackMute;
    if (c->What == Part::PlaybackMute || c->What == Part::CaptureMute) {
        // Muted means no channel is switched on.
        int anyOn = 0;
        for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
            const auto id = static_cast<snd_mixer_selem_channel_id_t>(ch);
            int on = 0;
            // Channels the element lacks are skipped, so they cannot influence the result. One
            // open channel among the rest is enough to report the control as not muted.
            if (playback ? !snd_mixer_selem_has_playback_channel(e, id) : !snd_mixer_selem_has_capture_channel(e, id))
                continue;
            if ((playback ? snd_mixer_selem_get_playback_switch(e, id, &on)
                          : snd_mixer_selem_get_capture_switch(e, id, &on)) == 0 &&
                on)
                anyOn = 1;
        }
        for (std::uint32_t ch = 0; ch < r.cChannels; ++ch)
            values[ch] = anyOn ? 0 : 1;
        return MixerResult::Ok;
    }
    long min = 0, max = 0;
    if (playback)
        snd_mixer_selem_get_playback_volume_range(e, &min, &max);
    else
        snd_mixer_selem_get_capture_volume_range(e, &min, &max);
    // Grows the cache if needed and keeps existing pairs. LONG_MIN marks an entry that has no
    // written value yet.
    c->Cache.resize(std::max<std::size_t>(c->Cache.size(), r.cChannels), {LONG_MIN, 0});
    for (std::uint32_t ch = 0; ch < r.cChannels; ++ch) {
        long raw = 0;
        const auto id = ChannelOf(ch);
        if ((playback ? snd_mixer_selem_get_playback_volume(e, id, &raw)
                      : snd_mixer_selem_get_capture_volume(e, id, &raw)) < 0)
            return MixerResult::InvalidControl;
        // If the hardware still holds the raw value of the last write, the written number is
        // returned: 32768 stays 32768 where recalculating from raw 44 of 87 would give 33144. A
        // change from elsewhere gives another raw value and is converted afresh.
        values[ch] = c->Cache[ch].first == raw ? c->Cache[ch].second : FromRaw(raw, min, max);
    }
    return MixerResult::Ok;
}

// Gives each item's name with the id of the line it selects, repeated for each channel in the same
// layout as GetControlValues. The item order matches too, so index i means the same item in both.
MixerResult AlsaMixerDevice::GetControlListText(const MixerControlDetails& r, MixerListText* texts)
{
    if (dead_)
        return MixerResult::NoDriver;
    Control* c = d_->FindControl(r.dwControlID);
    if (!c || r.cMultipleItems != c->ItemLines.size())
        return MixerResult::InvalidControl;
    for (std::uint32_t i = 0; i < r.cMultipleItems; ++i)
        for (std::uint32_t ch = 0; ch < r.cChannels; ++ch)
            texts[i * r.cChannels + ch] = {c->ItemLines[i], 0, c->ItemNames[i]};
    return MixerResult::Ok;
}

// Writes one control and reports the change to the sink. Lists are read from the first channel of
// each item, mutes from the first value, volumes from the first two.
MixerResult AlsaMixerDevice::SetControlValues(const MixerControlDetails& r, const std::uint32_t* values)
{
    if (dead_)
        return MixerResult::NoDriver;
    Control* c = d_->FindControl(r.dwControlID);
    if (!c || r.cChannels == 0)
        return MixerResult::InvalidControl;
    int rc = 0;
    if (c->What == Part::EnumMux || c->What == Part::ExclusiveMux || c->What == Part::SwitchMixer) {
        if (r.cMultipleItems != c->ItemLines.size())
            return MixerResult::InvalidParameter;
        std::vector<std::uint32_t> chosen;
        for (std::uint32_t i = 0; i < r.cMultipleItems; ++i)
            if (values[i * r.cChannels])
                chosen.push_back(i);
        if (c->What != Part::SwitchMixer) {
            if (chosen.size() != 1)
                return MixerResult::InvalidValue; // a MUX selects exactly one source
            if (c->What == Part::EnumMux) {
                snd_mixer_elem_t* e = d_->Find(c->Elem);
                if (!e)
                    return MixerResult::InvalidControl;
                // Starts as a failure and turns to success once one channel accepts the item. The
                // first refusal ends the loop, so a refusal on channel 0 is an error while one on
                // a later channel just means there are no more.
                rc = -EINVAL;
                for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
                    const int set = snd_mixer_selem_set_enum_item(e, static_cast<snd_mixer_selem_channel_id_t>(ch),
                                                                  chosen[0]);
                    if (set < 0)
                        break;
                    rc = 0;
                }
            } else {
                // Only the chosen switch is turned on; releasing the previous one is left to the
                // exclusive group.
                snd_mixer_elem_t* e = d_->Find(c->ItemElems[chosen[0]]);
                rc = e ? snd_mixer_selem_set_capture_switch_all(e, 1) : -ENOENT;
            }
        } else {
            // Every item is written, on or off, and the first failure stops the loop. Switches set
            // before that keep their new state.
            for (std::uint32_t i = 0; i < r.cMultipleItems && rc >= 0; ++i) {
                snd_mixer_elem_t* e = d_->Find(c->ItemElems[i]);
                rc = e ? snd_mixer_selem_set_capture_switch_all(e, values[i * r.cChannels] ? 1 : 0) : -ENOENT;
            }
        }
    } else {
        snd_mixer_elem_t* e = d_->Find(c->Elem);
        if (!e)
            return MixerResult::InvalidControl;
        const bool playback = c->What == Part::PlaybackVolume || c->What == Part::PlaybackMute;
        if (c->What == Part::PlaybackMute || c->What == Part::CaptureMute) {
            // The senses are opposite: a mute of 1 means the ALSA switch is 0. All channels get
            // the same state.
            const int on = values[0] ? 0 : 1;
            rc = playback ? snd_mixer_selem_set_playback_switch_all(e, on)
                          : snd_mixer_selem_set_capture_switch_all(e, on);
        } else {
            long min = 0, max = 0;
            if (playback)
                snd_mixer_selem_get_playback_volume_range(e, &min, &max);
            else
                snd_mixer_selem_get_capture_volume_range(e, &min, &max);
            const std::uint32_t left = values[0];
            // A caller with one channel sets both sides alike.
            const std::uint32_t right = r.cChannels > 1 ? values[1] : values[0];
            // Remembers both numbers with the raw values they map to. If a write fails or the
            // driver settles on another step, the raw values differ on the next read and the entry
            // is ignored.
            c->Cache.assign(2, {LONG_MIN, 0});
            c->Cache[0] = {ToRaw(left, min, max), left};
            c->Cache[1] = {ToRaw(right, min, max), right};
            // Channels beyond the front pair follow it: rears and sides by side,
            // centre and LFE the louder of the two.
            for (int ch = 0; ch <= SND_MIXER_SCHN_LAST && rc >= 0; ++ch) {
                const auto id = static_cast<snd_mixer_selem_channel_id_t>(ch);
                if (playback ? !snd_mixer_selem_has_playback_channel(e, id)
                             : !snd_mixer_selem_has_capture_channel(e, id))
                    continue;
                // With left 20000 and right 50000, rear left gets 20000, side right 50000 and the
                // centre 50000.
                std::uint32_t v = std::max(left, right);
                if (id == SND_MIXER_SCHN_FRONT_LEFT || id == SND_MIXER_SCHN_REAR_LEFT || id == SND_MIXER_SCHN_SIDE_LEFT)
                    v = left;
                else if (id == SND_MIXER_SCHN_FRONT_RIGHT || id == SND_MIXER_SCHN_REAR_RIGHT ||
                         id == SND_MIXER_SCHN_SIDE_RIGHT)
                    v = right;
                const long raw = ToRaw(v, min, max);
                rc = playback ? snd_mixer_selem_set_playback_volume(e, id, raw)
                              : snd_mixer_selem_set_capture_volume(e, id, raw);
            }
        }
    }
    if (rc < 0) {
        // These codes mean the card or its connection is gone, so the device is given up. After
        // other errors it stays in use and only this write is reported as failed.
        if (rc == -ENODEV || rc == -EIO || rc == -EBADFD)
            Died();
        return MixerResult::Error;
    }
    // The writer's own cache already holds the value, so ALSA raises no event
    // for it here: say it ourselves.
    if (sink_)
        sink_(MM_MIXM_CONTROL_CHANGE, handle_, static_cast<std::int32_t>(c->Info.dwControlID));
    return MixerResult::Ok;
}

} // namespace kalvo
