#pragma once
// Sound cards as ALSA lists them, and the product name by which both the
// capture and the mixer services name a card's device.

#include <string>
#include <vector>

namespace kalvo {

struct AlsaCard {
    int Number = -1;
    std::string Id;   // unique, survives renumbering after a replug
    std::string Name; // the product name, at most 31 characters, unique among the cards
};

// Every card, numbered as ALSA numbers them; names shortened to fit " [<id>]"
// where two cards share a product name.
std::vector<AlsaCard> AlsaCards();

// The product name of a card's control device: at most 31 characters.
std::string AlsaProductName(const std::string& name);

// The name of the sound server behind ALSA's default device, "Default
// (PulseAudio)" for instance, the same for the capture and the mixer lists;
// empty when the default device is a plain card.
std::string AlsaServerDeviceName();
// D78: the control device of that sound server for the source this process
// records from: with PULSE_SOURCE set and the server reached through the
// PulseAudio plugin, the plugin bound to that source (its level and mute are
// that source's), else "default" (the server's default source).
std::string AlsaServerControlName();

// Silences alsa-lib's own messages on standard error; errors come back as codes.
void SilenceAlsaErrors();

} // namespace kalvo
