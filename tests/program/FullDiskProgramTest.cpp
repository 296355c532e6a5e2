// The recorder on a real full disk: a small tmpfs filled by a ballast file,
// then given back less room than the audio waiting for it.
#include "tests/TestSupport.h"
#include "tests/program/ProgramFixture.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace kalvo {
namespace {

using namespace std::chrono_literals;

// A tmpfs of its own for the test's life (mounting needs root, as the test command runs).
class SmallDisk {
public:
    SmallDisk(const std::string& path, const char* size) : path_(path)
    {
        std::filesystem::create_directories(path);
        mounted_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=") + size, "tmpfs",
                                               QString::fromStdString(path)}) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            QProcess::execute("umount", {"-l", QString::fromStdString(path_)});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

// Writes until the disk takes no more; answers what it took.
std::uintmax_t Fill(const std::string& path)
{
    const std::vector<char> block(4096, 'x');
    std::ofstream out(path, std::ios::binary);
    while (out.write(block.data(), block.size()) && out.flush()) {}
    out.close();
    return std::filesystem::file_size(path);
}

std::uintmax_t BytesIn(const std::string& folder)
{
    std::uintmax_t bytes = 0;
    for (const auto& name : test::FileNames(folder))
        bytes += std::filesystem::file_size(folder + "/" + name);
    return bytes;
}

// D118, D132: with less room freed than the audio waiting, the recorder wrote
// nothing for over a minute, then files without heads. What fits goes to disk at once, the oldest audio
// first, it says that writing is back, and when the room comes every second is
// in whole files, splits that fell inside the outage included.
TEST_F(ProgramTest, OnARealFullDiskWhatFitsIsWrittenAtOnceAndNothingIsLost)
{
    const std::string disk = Folder("disk"), out = disk + "/out", ballast = disk + "/ballast";
    const SmallDisk small(disk, "4m");
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs could be mounted (the test command runs as root)";
    // A file every 4 s: splits fall while the disk is full. 128 kbit/s: 16 KB a second.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const auto started = std::chrono::steady_clock::now();
    Start(p, QStringList{"--headless", "--input", "tone"} +
                 CommonIn(out, Folder("logs"), {"Chk1H=No", "TimeLength=00:00:04", "ChkSignalLowDetect=No"}));
    ASSERT_TRUE(test::PumpUntil([&] { return std::filesystem::is_directory(out) && BytesIn(out) > 20000; }, 20s));

    const std::uintmax_t room = Fill(ballast);
    ASSERT_GT(room, 1000000u);
    std::string said;
    auto read = [&] {
        said += p.readAllStandardOutput().toStdString();
        return said;
    };
    ASSERT_TRUE(test::PumpUntil([&] { return read().find("Ошибка записи") != std::string::npos; }, 10s)) << said;
    std::this_thread::sleep_for(10s); // about 160 KB waits
    const std::uintmax_t whileFull = BytesIn(out);

    // 64 KB back: less than what waits.
    std::filesystem::resize_file(ballast, room - 65536);
    const std::size_t before = said.size();
    ASSERT_TRUE(
        test::PumpUntil([&] { return read().find("Запись в файлы снова идёт: ", before) != std::string::npos; }, 10s))
        << said;
    EXPECT_TRUE(test::PumpUntil([&] { return BytesIn(out) > whileFull + 40000; }, 5s))
        << "what fit was written within a buffer or two: " << BytesIn(out) - whileFull << " bytes";

    std::filesystem::remove(ballast);
    std::this_thread::sleep_for(5s);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    const RunResult r = Finish(p, 30000);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(r.Status, 0) << r.Err;

    double seconds = 0;
    for (const auto& name : test::FileNames(out)) {
        SCOPED_TRACE(name);
        const std::string path = out + "/" + name;
        EXPECT_EQ(test::FinishedMp3Problems(path), "");
        const double decoded = test::DecodeWithProgram("mpg123", path).size() / 2 / 44100.0;
        seconds += decoded;
    }
    // All the audio from the start of recording (within its first second or
    // two of the program's start) to the stop.
    EXPECT_GT(seconds, ran - 2.5);
    EXPECT_LT(seconds, ran + 0.5);
}

} // namespace
} // namespace kalvo
