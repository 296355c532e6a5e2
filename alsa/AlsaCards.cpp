/*
 * Asks alsa-lib about the default device and about each card, and turns the answers into names cut
 * to 31 bytes. The queries silence the library's messages, open a control handle, read the card
 * info into stack memory and close the handle before they return. A device that cannot be opened
 * gives an empty name, the plain "default" or a card left out of the list, not an error.
 */
#include "alsa/AlsaCards.h"

#include <cstdlib>
#include <alsa/asoundlib.h>

#include <map>

namespace kalvo {
namespace {

void QuietHandler(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void SilenceAlsaErrors()
{
    snd_lib_error_set_handler(QuietHandler);
}

std::string AlsaProductName(const std::string& name)
{
    return name.substr(0, 31);
}

// D34: capture and mixer call the sound server's default device by this one name.
std::string AlsaServerDeviceName()
{
    SilenceAlsaErrors();
    std::string name;
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, "default", 0) != 0)
        return name;
    // A control of the EXT type is served by a plugin, not by a card's driver. A plain card leaves
    // the name empty.
    if (snd_ctl_type(ctl) == SND_CTL_TYPE_EXT) {
        snd_ctl_card_info_t* info = nullptr;
        snd_ctl_card_info_alloca(&info);
        name = AlsaProductName(
            "Default (" +
            std::string(snd_ctl_card_info(ctl, info) == 0 ? snd_ctl_card_info_get_name(info) : "sound server") + ")");
    }
    snd_ctl_close(ctl);
    return name;
}

std::string AlsaServerControlName()
{
    const char* source = std::getenv("PULSE_SOURCE");
    // A quote or backslash would end or alter the quoted argument in the device string built
    // below, so such a source falls back to "default".
    if (!source || !*source || std::string(source).find_first_of("\"\\") != std::string::npos)
        return "default";
    SilenceAlsaErrors();
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, "default", 0) != 0)
        return "default";
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_alloca(&info);
    const bool pulse = snd_ctl_type(ctl) == SND_CTL_TYPE_EXT && snd_ctl_card_info(ctl, info) == 0 &&
                       std::string(snd_ctl_card_info_get_driver(info)).rfind("PulseAudio", 0) == 0; // "PulseAudio plug"
    snd_ctl_close(ctl);
    return pulse ? "pulse:DEVICE=\"" + std::string(source) + "\"" : "default";
}

std::vector<AlsaCard> AlsaCards()
{
    SilenceAlsaErrors();
    std::vector<AlsaCard> cards;
    int number = -1;
    // Starting from -1 asks for the first card; alsa-lib sets the number back to -1 after the last
    // one.
    while (snd_card_next(&number) == 0 && number >= 0) {
        snd_ctl_t* ctl = nullptr;
        const std::string hw = "hw:" + std::to_string(number);
        if (snd_ctl_open(&ctl, hw.c_str(), 0) < 0)
            continue;
        snd_ctl_card_info_t* info = nullptr;
        snd_ctl_card_info_alloca(&info);
        if (snd_ctl_card_info(ctl, info) == 0)
            cards.push_back(
                {number, snd_ctl_card_info_get_id(info), AlsaProductName(snd_ctl_card_info_get_name(info))});
        snd_ctl_close(ctl);
    }
    std::map<std::string, int> uses;
    for (const auto& c : cards)
        ++uses[c.Name];
    // The counts date from before the renaming, so each card that shares a name gets its id, the
    // first one included.
    for (auto& c : cards)
        if (uses[c.Name] > 1) {
            const std::string suffix = " [" + c.Id + "]";
            // The name gives way to the suffix: the id "PCH" makes " [PCH]", 6 bytes, so 25 bytes
            // of the name stay.
            c.Name = c.Name.substr(0, suffix.size() < 31 ? 31 - suffix.size() : 0) + suffix;
            c.Name = c.Name.substr(0, 31);
        }
    return cards;
}

} // namespace kalvo
