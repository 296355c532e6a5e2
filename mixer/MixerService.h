#pragma once
// The mixer service: what the mixer model needs of a platform's mixer. A
// service counts devices and opens one; an open device answers line and
// control queries and reads and writes control values. Every call answers 0 on
// success.
//
// Threads: main thread only. Notifications reach the sink on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kalvo {

// What a mixer call answers; the numbers are the codes messages print.
enum class MixerResult : std::uint32_t {
    Ok = 0,
    Error = 1,
    BadDeviceId = 2,
    InvalidHandle = 5,
    NoDriver = 6,
    InvalidParameter = 11,
    InvalidLine = 1024,
    InvalidControl = 1025,
    InvalidValue = 1026,
};

inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_MASK = 0xF0000000;
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_LIST = 0x70000000;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 0x00000001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 0x00000002;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLF_DISABLED = 0x80000000;

inline constexpr std::uint32_t MM_MIXM_LINE_CHANGE = 0x3D0;
inline constexpr std::uint32_t MM_MIXM_CONTROL_CHANGE = 0x3D1;

struct MixerCaps {
    std::uint16_t wMid = 0;           // manufacturer number
    std::uint16_t wPid = 0;           // product number
    std::uint32_t vDriverVersion = 0; // major << 8 | minor
    std::string szPname;              // at most 31 characters
    std::uint32_t cDestinations = 0;
};

struct MixerLine {
    std::uint32_t dwDestination = 0;
    std::uint32_t dwSource = 0;
    std::uint32_t dwLineID = 0;
    std::uint32_t cChannels = 0;
    std::uint32_t cConnections = 0; // sources of a destination
    std::uint32_t cControls = 0;
    std::string szName; // at most 63 characters
};

struct MixerControl {
    std::uint32_t dwControlID = 0;
    std::uint32_t dwControlType = 0;
    std::uint32_t fdwControl = 0;
    std::uint32_t cMultipleItems = 0;
    std::string szName;
};

// A value request: values holds channels x max(items, 1) entries of 4 bytes,
// channel-major within each item.
struct MixerControlDetails {
    std::uint32_t dwControlID = 0;
    std::uint32_t cChannels = 0;
    std::uint32_t cMultipleItems = 0;
};

struct MixerListText {
    std::uint32_t dwParam1 = 0; // the line id of the item
    std::uint32_t dwParam2 = 0;
    std::string szName;
};

// (message, device handle, id): MM_MIXM_LINE_CHANGE with a line id or
// MM_MIXM_CONTROL_CHANGE with a control id.
using MixerSink = std::function<void(std::uint32_t message, std::int32_t handle, std::int32_t id)>;

class MixerDevice {
public:
    virtual ~MixerDevice() = default;
    virtual std::int32_t Handle() const = 0;
    virtual MixerResult GetLineInfoDestination(std::uint32_t destination, MixerLine& line) = 0;
    virtual MixerResult GetLineInfoSource(std::uint32_t destination, std::uint32_t source, MixerLine& line) = 0;
    // Every control of a line, in the device's order; count is the line's cControls.
    virtual MixerResult GetLineControlsAll(std::uint32_t lineId, std::uint32_t count,
                                           std::vector<MixerControl>& controls) = 0;
    virtual MixerResult GetLineControlByType(std::uint32_t lineId, std::uint32_t type, MixerControl& control) = 0;
    // values must hold channels x max(items, 1) entries.
    virtual MixerResult GetControlValues(const MixerControlDetails& details, std::uint32_t* values) = 0;
    // texts must hold channels x items entries.
    virtual MixerResult GetControlListText(const MixerControlDetails& details, MixerListText* texts) = 0;
    virtual MixerResult SetControlValues(const MixerControlDetails& details, const std::uint32_t* values) = 0;
};

class MixerService {
public:
    virtual ~MixerService() = default;
    virtual int GetNumDevs() = 0;
    virtual MixerResult GetDevCaps(int index, MixerCaps& caps) = 0;
    // With a sink, the device's changes reach it; without one, no notifications.
    virtual MixerResult Open(int index, MixerSink sink, std::unique_ptr<MixerDevice>& device) = 0;
};

} // namespace kalvo
