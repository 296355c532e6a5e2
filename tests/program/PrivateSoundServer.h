#pragma once
// A sound server of a test's own, in a folder of the test's (the shared one
// serves the suites that only listen), and what its tones are heard as.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kalvo::test {

class PrivateSoundServer {
public:
    // extra: the script's settings (SINK_CHANNELS, SINK_CHANNEL_MAP).
    explicit PrivateSoundServer(const std::filesystem::path& runtime,
                                std::vector<std::pair<QString, QString>> extra = {})
        : runtime_(QString::fromStdString(runtime.string())), extra_(std::move(extra))
    {
    }
    ~PrivateSoundServer() { Script({"stop", runtime_}); }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool Start() const { return Script({"start", runtime_}); }

    // What a program needs to find this server.
    QProcessEnvironment Env() const
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_);
        for (const auto& [name, value] : extra_)
            env.insert(name, value);
        return env;
    }

    // pactl's answer, trimmed.
    std::string Pactl(const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(Env());
        p.start("pactl", args);
        p.waitForFinished(10000);
        return p.readAllStandardOutput().trimmed().toStdString();
    }

private:
    bool Script(const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(Env());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start("bash", QStringList{KALVO_SOUND_SERVER} + args);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

    QString runtime_;
    std::vector<std::pair<QString, QString>> extra_;
};

// A tone's frequency from its zero crossings over the second from `from` in
// one channel of 44100 Hz stereo, or 0 where that second is silent.
inline double ToneHzAt(const std::vector<std::int16_t>& stereo, std::size_t from, int channel)
{
    int crossings = 0;
    bool sound = false;
    for (std::size_t f = from + 1; f < from + 44100 && 2 * f + 1 < stereo.size(); ++f) {
        crossings += (stereo[2 * (f - 1) + channel] < 0) != (stereo[2 * f + channel] < 0);
        sound = sound || std::abs(stereo[2 * f + channel]) > 1000;
    }
    return sound ? crossings / 2.0 : 0;
}

} // namespace kalvo::test
