/*
 * Turns the name of a source into a capture service that is ready to be handed to the run. The
 * channel list is parsed first, then the name is matched against the known prefixes in turn, and
 * whatever matches none is taken as an ALSA name. Most kinds are checked before ownership moves
 * into the result, so a failed check leaves Service empty and Error filled. Refused then separates
 * a source that cannot be recorded from one that may turn up later.
 */
#include "program/CaptureSource.h"

#include "capture/AlsaCaptureService.h"
#include "capture/JackCaptureService.h"
#include "capture/PulseCaptureService.h"
#include "capture/SourceCaptureService.h"
#include "capture/StreamCaptureService.h"
#include "common/StreamAddress.h"
#include "common/Translation.h"
#include "program/Runners.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace kalvo {
namespace {

// How long a stream may take at start to answer and send its first audio.
constexpr auto StreamCheckTimeout = std::chrono::seconds(15);

// D141: "3" or "3,4", channels counted from 1; none for an empty text.
std::optional<std::vector<unsigned>> ParseChannels(const std::string& text)
{
    std::vector<unsigned> channels;
    if (text.empty())
        return channels;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        // For "3,4" the first pass takes "3" and moves to index 2; the second finds no comma and
        // takes the rest, "4".
        const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // Digits only, and three at most, so stoul can neither throw nor overflow. An empty part
        // also catches "3," and ",4".
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const unsigned channel = static_cast<unsigned>(std::stoul(part));
        if (channel < 1 || channel > 256)
            return std::nullopt;
        channels.push_back(channel);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    // Counted after the loop, so "1,2,3" is read in full and then turned down; "3,3" passes.
    if (channels.size() > 2)
        return std::nullopt;
    return channels;
}

} // namespace

CaptureChoice CaptureFor(const RunContext& context)
{
    CaptureChoice choice;
    const auto channels = ParseChannels(context.Params.Channels);
    // An empty list means no choice was made and goes on; only a malformed text stops here, before
    // Source is filled in.
    if (!channels) {
        choice.Error = Fill(TrEn("CaptureSource", "Channels=%1 is not one channel or two of the sound card, such as 3 "
                                                  "or 3,4"),
                            {context.Params.Channels});
        choice.Refused = true;
        return choice;
    }
    const std::string& input = context.Line.Input;
    // The command line wins. With no input, RecDevice counts only if it is a stream address:
    // "hw:1" there leaves Source empty, and ALSA's default device is opened below.
    choice.Source = !input.empty() || !IsStreamAddress(context.Params.RecDevice) ? input : context.Params.RecDevice;
    const std::string& source = choice.Source;
    // These tests repeat the branches below that are not sound cards, so a new kind of source has
    // to be added in both places. Searching with rfind from position 0 matches a prefix only.
    if (!channels->empty() && (source == "tone" || source.rfind("file:", 0) == 0 || source.rfind("pulse:", 0) == 0 ||
                               source.rfind("jack:", 0) == 0 || IsStreamAddress(source))) {
        choice.Error = TrEn("CaptureSource", "Channels picks channels of a sound card; this source is not one");
        choice.Refused = true;
        return choice;
    }
    if (source == "tone") {
        choice.Service = std::make_unique<ToneCaptureService>(SourcePace::RealTime);
    } else if (source.rfind("file:", 0) == 0) {
        auto file = std::make_unique<WavFileCaptureService>(source.substr(5), SourcePace::RealTime);
        // A WAV file that fails sets Error but not Refused, unlike the other named sources.
        if (file->Ok())
            choice.Service = std::move(file);
        else
            choice.Error = file->Error();
    } else if (source.rfind("pulse:", 0) == 0) {
        // D142: a sound server's source named outright; a server or source
        // that is not there is refused at start.
        auto pulse = std::make_unique<PulseCaptureService>(source.substr(6));
        if (pulse->Check())
            choice.Service = std::move(pulse);
        else {
            choice.Error = pulse->Error();
            choice.Refused = true;
        }
    } else if (source.rfind("jack:", 0) == 0) {
        // D144: JACK's ports named outright; a server that is not running or
        // a port it does not have is refused at start.
        const auto ports = JackCaptureService::PortsOf(source);
        auto jack = std::make_unique<JackCaptureService>(ports);
        // Tested ahead of Check, so a name that yields no ports gets the message about the format
        // and JACK is not asked.
        if (ports.empty()) {
            choice.Error = Fill(
                TrEn("CaptureSource", "%1 names no JACK port, or more than two: jack:CLIENT:PORT[,CLIENT:PORT]"),
                {source});
            choice.Refused = true;
        } else if (jack->Check()) {
            // Printed before the move, because the description is read through the pointer that is
            // about to be given away.
            std::fprintf(
                stderr, "kalvorec: %s\n",
                Fill(TrEn("CaptureSource", "recording JACK's ports %1: %2"), {source.substr(5), jack->Description()})
                    .c_str());
            choice.Service = std::move(jack);
        } else {
            choice.Error = jack->Error();
            choice.Refused = true;
        }
    } else if (IsStreamAddress(source)) {
        // D139: an address that does not answer with audio the libraries decode
        // is refused at start; once recording, a stream that fails is a device gone.
        auto stream = std::make_unique<StreamCaptureService>(source);
        // The start of the run can wait here for the whole timeout of 15 seconds.
        if (stream->Check(StreamCheckTimeout)) {
            std::fprintf(stderr, "kalvorec: %s\n",
                         Fill(TrEn("CaptureSource", "recording the stream %1: %2"),
                              {ShownAddress(source), stream->Description()})
                             .c_str());
            choice.Service = std::move(stream);
        } else {
            choice.Error = stream->Error();
            choice.Refused = true;
        }
    } else {
        // Set before the channels are checked, so it holds for a refused card as well.
        choice.SoundCard = true;
        auto alsa = std::make_unique<AlsaCaptureService>(source.empty() ? "default" : source);
        // The channels must be picked before HasPickedChannels can judge them. An empty list is
        // passed on too, so the check runs even when no channels were named.
        alsa->PickChannels(*channels, static_cast<unsigned>(context.Params.DeviceChannels));
        if (alsa->HasPickedChannels(choice.Error))
            choice.Service = std::move(alsa);
        else
            choice.Refused = true;
        return choice;
    }
    return choice;
}

} // namespace kalvo
