// D141: several stations on one multi-channel card, each its own recorder
// with its own channels: a private sound server with an 8-channel sink,
// each channel a tone of its own, and four recorders of its monitor through
// ALSA. Each file must hold its station's tones and nothing of the others',
// as ffmpeg decodes it.
#include "tests/program/PrivateSoundServer.h"
#include "tests/program/ProgramFixture.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

namespace kalvo {
namespace {

using namespace std::chrono_literals;

constexpr int Rate = 44100;
constexpr int CardChannels = 8;
// ALSA's order of eight channels, which its sound-server plugin asks for:
// the sink in the same order, so that the server passes them through unmixed.
constexpr const char* CardChannelMap =
    "front-left,front-right,rear-left,rear-right,front-center,lfe,side-left,side-right";
// Channel k's tone; far enough apart that no two are taken for each other.
constexpr double ToneHz(int channel) // counted from 1
{
    return 200.0 + 150.0 * channel;
}

// A tone's frequency in the second in the middle of a recording.
double Frequency(const std::vector<std::int16_t>& stereo, int channel)
{
    const std::size_t frames = stereo.size() / 2;
    return frames < 3 * Rate ? 0 : test::ToneHzAt(stereo, frames / 2 - Rate / 2, channel);
}

class ChannelsTest : public ProgramTest {
protected:
    ChannelsTest() { std::signal(SIGPIPE, SIG_IGN); }
    ~ChannelsTest() override
    {
        player.kill();
        player.waitForFinished(5000);
    }

    QProcessEnvironment Env() const { return server.Env(); }

    // Plays each channel's tone into the sink for as long as the test runs,
    // from a file: the server takes it at its own pace.
    void Play()
    {
        std::vector<std::int16_t> second(static_cast<std::size_t>(Rate) * CardChannels);
        for (int f = 0; f < Rate; ++f)
            for (int c = 0; c < CardChannels; ++c)
                second[static_cast<std::size_t>(f * CardChannels + c)] = static_cast<std::int16_t>(
                    8000 * std::sin(2 * M_PI * ToneHz(c + 1) * f / Rate));
        const auto tones = dir.Path() / "tones.raw";
        {
            std::ofstream out(tones, std::ios::binary);
            for (int s = 0; s < 40; ++s) // well past the recordings
                out.write(reinterpret_cast<const char*>(second.data()),
                          static_cast<std::streamsize>(second.size() * sizeof(std::int16_t)));
        }
        player.setProcessEnvironment(Env());
        player.start("pacat",
                     {"--playback", "--raw", "--device=vsink", "--format=s16le", "--rate=44100",
                      QString("--channels=%1").arg(CardChannels), QString("--channel-map=%1").arg(CardChannelMap),
                      QString::fromStdString(tones.string())});
        ASSERT_TRUE(player.waitForStarted());
    }

    QStringList Station(int n, const std::string& channels) const
    {
        const std::string folder = Folder("st") + std::to_string(n);
        std::filesystem::create_directories(folder);
        return QStringList{"--headless", "--input", "pulse"} +
               CommonIn(folder + "/out", folder + "/logs",
                        {"Channels=" + channels, "DeviceChannels=" + std::to_string(CardChannels),
                         "ChkSignalLowDetect=No", "Chk1H=No", "TimeLength=99:00:00"});
    }

    test::PrivateSoundServer server{
        dir.Path() / "pulse", {{"SINK_CHANNELS", QString::number(CardChannels)}, {"SINK_CHANNEL_MAP", CardChannelMap}}};
    QProcess player;
};

TEST_F(ChannelsTest, FourStationsShareAnEightChannelCardEachWithItsOwnChannels)
{
    ASSERT_TRUE(server.Start());
    Play();
    const struct {
        std::string Channels;
        int Left, Right;
    } stations[] = {{"1,2", 1, 2}, {"3,4", 3, 4}, {"6,5", 6, 5}, {"7", 7, 7}};
    std::array<QProcess, 4> recorders;
    for (std::size_t i = 0; i < recorders.size(); ++i) {
        std::ofstream(Folder("st") + std::to_string(i) + ".ini").close();
        QStringList args = Station(static_cast<int>(i), stations[i].Channels);
        args[args.indexOf("--config") + 1] = QString::fromStdString(Folder("st") + std::to_string(i) + ".ini");
        recorders[i].setProcessEnvironment(Env());
        Start(recorders[i], args);
    }
    const auto out = [&](std::size_t i) { return std::filesystem::path(Folder("st") + std::to_string(i)) / "out"; };
    for (std::size_t i = 0; i < recorders.size(); ++i)
        ASSERT_TRUE(test::PumpUntil(
            [&] { return std::filesystem::is_directory(out(i)) && !test::FileNames(out(i)).empty(); }, 30s))
            << recorders[i].readAllStandardError().toStdString();
    std::this_thread::sleep_for(5s);
    for (auto& r : recorders) {
        ::kill(static_cast<pid_t>(r.processId()), SIGTERM);
        ASSERT_TRUE(r.waitForFinished(30000));
        EXPECT_EQ(r.exitCode(), 0) << r.readAllStandardError().toStdString();
    }
    for (std::size_t i = 0; i < recorders.size(); ++i) {
        const auto names = test::FileNames(out(i));
        ASSERT_EQ(names.size(), 1u);
        const auto pcm = test::DecodeWithProgram("ffmpeg", out(i) / names[0]);
        EXPECT_NEAR(Frequency(pcm, 0), ToneHz(stations[i].Left), 10) << "Channels=" << stations[i].Channels;
        EXPECT_NEAR(Frequency(pcm, 1), ToneHz(stations[i].Right), 10) << "Channels=" << stations[i].Channels;
    }
}

// Channels that are no channel, or more than the device has, or of a source
// that is no sound card, are refused at start with EX_CONFIG, naming them.
TEST_F(ChannelsTest, ChannelsThatCannotBeRecordedAreRefusedAtStart)
{
    ASSERT_TRUE(server.Start());
    const struct {
        std::string Input, Channels;
        const char* Says;
    } cases[] = {
        {"pulse", "0", "Channels=0"}, {"pulse", "1,2,3", "Channels=1,2,3"},
        {"pulse", "x", "Channels=x"}, {"pulse", "3;4", "Channels=3;4"},
        {"pulse", "64", "64"},        {"tone", "3", "Channels"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.setProcessEnvironment(Env());
        QStringList args = Station(0, c.Channels);
        args[args.indexOf("--input") + 1] = QString::fromStdString(c.Input);
        Start(p, args);
        const RunResult r = Finish(p, 30000);
        EXPECT_EQ(r.Status, 78) << c.Channels << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    }
}

} // namespace
} // namespace kalvo
