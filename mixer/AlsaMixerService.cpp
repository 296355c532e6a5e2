/*
 * Lists the sound server's control device and the ALSA cards as mixer devices, and describes or
 * opens one by its index. The list is built on first use and kept until Refresh, so an index is a
 * position in the current list. GetDevCaps and Open check the index through GetNumDevs, which
 * fills the list, before they read entries_ directly.
 */
#include "mixer/AlsaMixerService.h"

#include "alsa/AlsaCards.h"
#include "mixer/AlsaMixerDevice.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <fstream>

namespace kalvo {
namespace {

std::uint32_t ReadHex(const std::string& file)
{
    std::ifstream in(file);
    std::string text;
    in >> text;
    // stoul throws on empty text, so an absent or unreadable file ends as 0. In base 16 it also
    // accepts a leading 0x.
    try {
        return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
    } catch (...) {
        return 0;
    }
}

// Vendor and product numbers of a card: PCI ids, or a USB card's usbid.
void CardIds(int card, std::uint16_t& vendor, std::uint16_t& product)
{
    const std::string sys = "/sys/class/sound/card" + std::to_string(card) + "/device/";
    vendor = static_cast<std::uint16_t>(ReadHex(sys + "vendor"));
    product = static_cast<std::uint16_t>(ReadHex(sys + "device"));
    if (vendor)
        return;
    std::ifstream usb("/proc/asound/card" + std::to_string(card) + "/usbid");
    std::string id;
    // Nine characters with a colon at position 4: 1234:abcd gives vendor 0x1234 and product
    // 0xabcd.
    if (usb >> id && id.size() == 9 && id[4] == ':') {
        try {
            vendor = static_cast<std::uint16_t>(std::stoul(id.substr(0, 4), nullptr, 16));
            product = static_cast<std::uint16_t>(std::stoul(id.substr(5, 4), nullptr, 16));
        } catch (...) {
            // Clears both, since the vendor may already be set when the product fails to parse.
            vendor = product = 0;
        }
    }
}

} // namespace

AlsaMixerService::AlsaMixerService()
{
    SilenceAlsaErrors();
}

void AlsaMixerService::Refresh()
{
    entries_.clear();
    // A sound server's control device (pulse, PipeWire) comes first: it is what
    // the desktop records through; D78: bound to this process's source.
    if (const std::string server = AlsaServerDeviceName(); !server.empty())
        entries_.push_back({AlsaServerControlName(), server, -1});
    for (const auto& card : AlsaCards())
        entries_.push_back({"hw:" + std::to_string(card.Number), card.Name, card.Number});
    listed_ = true;
}

const std::vector<AlsaMixerService::Entry>& AlsaMixerService::Entries()
{
    if (!listed_)
        Refresh();
    return entries_;
}

int AlsaMixerService::GetNumDevs()
{
    return static_cast<int>(Entries().size());
}

MixerResult AlsaMixerService::GetDevCaps(int index, MixerCaps& caps)
{
    if (index < 0 || index >= GetNumDevs())
        return MixerResult::BadDeviceId;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    caps = {};
    if (e.Card >= 0)
        CardIds(e.Card, caps.wMid, caps.wPid);
    unsigned major = 0, minor = 0;
    std::sscanf(snd_asoundlib_version(), "%u.%u", &major, &minor);
    // Library version 1.2.9 scans as 1 and 2 and packs to 0x102; the third number is not read.
    caps.vDriverVersion = major << 8 | minor;
    caps.szPname = e.Name;
    caps.cDestinations = AlsaMixerDevice::DestinationCount(e.Ctl);
    return MixerResult::Ok;
}

MixerResult AlsaMixerService::Open(int index, MixerSink sink, std::unique_ptr<MixerDevice>& device)
{
    if (index < 0 || index >= GetNumDevs())
        return MixerResult::BadDeviceId;
    auto opened = AlsaMixerDevice::Open(entries_[static_cast<std::size_t>(index)].Ctl, index, std::move(sink));
    if (!opened)
        return MixerResult::NoDriver;
    // Assigned only on success, so a failed open leaves the caller's device as it was.
    device = std::move(opened);
    return MixerResult::Ok;
}

} // namespace kalvo
