#pragma once
// A capture source named by an address (a network stream, an SDP file) rather
// than a device: how it is told from an ALSA name, and how it is shown.

#include <string>

namespace kalvo {

// http://, https://, srt://, rtp://, udp:// or a path ending in .sdp.
bool IsStreamAddress(const std::string& source);

// The address with the password of its user part replaced by "***", for a
// window, a journal line or a log: a password in an address stays in the settings.
std::string ShownAddress(const std::string& address);

} // namespace kalvo
