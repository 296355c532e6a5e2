// The built program run as a station or a script would run it.
#include "common/Clock.h"
#include "common/DateTime.h"
#include "eventlog/LevelsFile.h"
#include "tests/EnglishTexts.h"
#include "tests/TestSupport.h"
#include "tests/program/ProgramFixture.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <numbers>
#include <sstream>
#include <sys/stat.h>
#include <fstream>
#include <thread>

namespace kalvo {
namespace {

std::size_t DecodedFrames(const std::filesystem::path& file)
{
    return test::DecodeMp3Gapless(test::ReadBytes(file)).size() / 2; // as a gapless player plays it
}

TEST_F(ProgramTest, ReplayAcrossTheHourSplitsIntoTwoFilesHoldingTheWholeInput)
{
    const RunResult r = Replay(Wav(20.5), "12.12.2026 10:59:50", {"ChkSignalLowDetect=No"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Each file's name as it opens, its loudness as it closes (D96).
    EXPECT_EQ(r.Out, "12.12.2026 10_59_51.mp3\n"
                     "12.12.2026 11:00:00  12.12.2026 10_59_51.mp3: громкость -12.2 LUFS, истинный пик -12.2 dBTP, "
                     "диапазон громкости 0.0 LU\n"
                     "12.12.2026 11_00_00.mp3\n"
                     "12.12.2026 11:00:10  12.12.2026 11_00_00.mp3: громкость -12.2 LUFS, истинный пик -12.2 dBTP, "
                     "диапазон громкости 0.0 LU\n");
    const auto files = test::FileNames(Out());
    ASSERT_EQ(files, (std::vector<std::string>{"12.12.2026 10_59_51.mp3", "12.12.2026 11_00_00.mp3"}));
    // D96: and in the file's own tag, as ffprobe reads it.
    EXPECT_EQ(test::FfprobeTag(std::filesystem::path(Out()) / files[0], "KALVO_LOUDNESS"),
              "I=-12.2 LUFS; TP=-12.2 dBTP; LRA=0.0 LU");
    for (const auto& f : files)
        EXPECT_TRUE(test::ScanMp3(test::ReadBytes(std::filesystem::path(Out()) / f)).WholeFramesOnly) << f;
    // Nine buffers before the hour, the other eleven and a half after it, to
    // the sample (D58: each file its own stream, its Info tag naming the encoder's delay and padding).
    const std::size_t first = DecodedFrames(std::filesystem::path(Out()) / files[0]);
    const std::size_t second = DecodedFrames(std::filesystem::path(Out()) / files[1]);
    EXPECT_EQ(first, 9u * 44100);
    EXPECT_EQ(first + second, static_cast<std::size_t>(20.5 * 44100));

    const auto log = ReadLog(LogFile("12.12.2026"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "12.12.2026  10:59:50  Запуск программы");
    EXPECT_EQ(log[1], "12.12.2026  11:00:10  Выход из программы");
}

// D57, D61: a replay runs on real time in the local zone, as a live recording
// does: across the autumn change it splits, and each file's tag says when its
// first sample was heard on the wall clock of then (a replay once read every
// moment at offset 0: no split, and tags an hour off in any zone but UTC).
TEST_F(ProgramTest, ReplayAcrossTheAutumnChangeSplitsAndTagsEachFileWithItsOffset)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "Europe/Berlin");
    const RunResult r = Exec(
        QStringList{"--replay", QString::fromStdString(Wav(20)), "--start", "25.10.2026 02:59:50"} +
            Common({"ChkSignalLowDetect=No"}),
        env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "25.10.2026 02_59_51.mp3\n"
                     "25.10.2026 02:00:00  25.10.2026 02_59_51.mp3: громкость -12.2 LUFS, истинный пик -12.2 dBTP, "
                     "диапазон громкости 0.0 LU\n"
                     "25.10.2026 02_00_00.mp3\n"
                     "25.10.2026 02:00:10  25.10.2026 02_00_00.mp3: громкость -12.2 LUFS, истинный пик -12.2 dBTP, "
                     "диапазон громкости 0.0 LU\n");
    const std::filesystem::path out = Out();
    // The second file's first second is summer time's last.
    EXPECT_EQ(test::FfprobeTag(out / "25.10.2026 02_59_51.mp3", "KALVO_START"), "2026-10-25T02:59:50.000+02:00");
    EXPECT_EQ(test::FfprobeTag(out / "25.10.2026 02_00_00.mp3", "KALVO_START"), "2026-10-25T02:59:59.000+02:00");
    EXPECT_EQ(DecodedFrames(out / "25.10.2026 02_59_51.mp3") + DecodedFrames(out / "25.10.2026 02_00_00.mp3"),
              20u * 44100);
}

// The input was once opened three times: a pipe failed with "Format not
// recognised", and a FIFO hung for ever once its writer was gone.
TEST_F(ProgramTest, ReplayReadsAPipeAndAFifoToTheirEnd)
{
    const auto bytes = test::ReadBytes(Wav(3));
    const QByteArray wav(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    const std::string fifo = Folder("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string input;
        std::string out;
    } cases[] = {{"standard input", "/dev/stdin", Folder("piped")}, {"fifo", fifo, Folder("fifo")}};
    for (const auto& c : cases) {
        QProcess p;
        Start(p, QStringList{"--replay", QString::fromStdString(c.input), "--start", "12.12.2026 10:00:00"} +
                     CommonIn(c.out, Folder("logs")));
        if (c.input == fifo) {
            std::ofstream(fifo, std::ios::binary).write(wav.constData(), wav.size());
        } else {
            p.write(wav);
            p.closeWriteChannel();
        }
        const RunResult r = Finish(p, 30000);
        EXPECT_EQ(r.Status, 0) << c.name << ": " << r.Err;
        const auto files = test::FileNames(c.out);
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_GE(DecodedFrames(std::filesystem::path(c.out) / files[0]), 3u * 44100) << c.name;
    }
}

// D75: SIGTERM while the capture thread waited on a FIFO that stalled took
// 52 s (until its writer went on); the run now ends at once, its file whole.
TEST_F(ProgramTest, AStopWhileTheInputStallsEndsAtOnceWithTheFileWhole)
{
    const auto bytes = test::ReadBytes(Wav(10));
    const std::string fifo = Folder("stalls.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    QProcess p;
    Start(p, QStringList{"--headless", "--input", QString::fromStdString("file:" + fifo)} +
                 Common(test::OneFileInRealTime));
    std::ofstream writer(fifo, std::ios::binary); // held open: the input stalls, it does not end
    writer.write(reinterpret_cast<const char*>(bytes.data()), 44 + 2 * 176400).flush();
    ASSERT_TRUE(FirstFileWithin(std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // the two seconds are taken; then nothing comes
    p.terminate();
    // The writer still holds the FIFO and sends nothing: a stop that waited for it would never end.
    ASSERT_TRUE(p.waitForFinished(20000)) << "the stop waited for the stalled input";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ExpectOneCompleteFile(44100); // whole frames, and at least the first buffer (a loaded machine may take less)
}

// A replay into a folder that takes no file once said the open error and
// ended with status 0.
TEST_F(ProgramTest, ARunThatLostAudioOrWroteNothingEndsWithStatusOne)
{
    // /proc exists, and not even root may make a file in it.
    const RunResult r = Exec(QStringList{"--replay", QString::fromStdString(Wav(3)), "--start", "12.12.2026 10:00:00",
                                         "--config", QString::fromStdString(Ini()), "--log-dir",
                                         QString::fromStdString(Folder("logs")), "--set", "PathWav=/proc/"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Out.find("Ошибка открытия файла /proc/"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("мс звука: записать их некуда до остановки"), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find("за этот запуск потеряно"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("за этот запуск звук не записан ни в один файл"), std::string::npos) << r.Err;
}

// D67: `systemctl stop` after a run that lost audio once left the unit
// failed. A stop on request ends with 0 and still says the loss; a run that
// ends by itself with one fails.
TEST_F(ProgramTest, AStopOnRequestEndsCleanlyAfterALossThatARunEndingByItselfFailsFor)
{
    const std::string wav = Wav(2);
    const struct {
        const char* name;
        QString input;
        bool terminate;
        int status;
    } cases[] = {
        {"stopped by SIGTERM", "tone", true, 0},
        {"its input ended", QString::fromStdString("file:" + wav), false, 1},
    };
    for (const auto& c : cases) {
        QProcess p;
        Start(p, QStringList{"--headless", "--input", c.input} + Common({"PathWav=/proc/"}));
        if (c.terminate) {
            // Two buffers that no file takes, then the stop.
            ASSERT_TRUE(test::PumpUntil([&] { return p.readAllStandardOutput().contains("Ошибка открытия файла"); },
                                        std::chrono::seconds(20)))
                << c.name;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            p.terminate();
        }
        const RunResult r = Finish(p, 30000);
        EXPECT_EQ(r.Status, c.status) << c.name << r.Err;
        EXPECT_NE(r.Err.find("за этот запуск звук не записан ни в один файл"), std::string::npos) << c.name << r.Err;
    }
}

// D74: a hook's command in the settings file runs as it does with --set: its
// quotes, commas and semicolons are its own.
TEST_F(ProgramTest, AHookCommandInTheSettingsFileRunsAsWritten)
{
    const std::string hooks = Folder("my hooks");
    std::filesystem::create_directories(hooks);
    std::ofstream(hooks + "/args.sh") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"$0.out\"\n";
    std::filesystem::permissions(hooks + "/args.sh", std::filesystem::perms::owner_all);
    std::ofstream(Ini()) << "[kalvorec]\nOnFileClosed=\"" << hooks << "/args.sh\" one 'two, three' radio;1\n";
    const RunResult r = Replay(Wav(2), "12.12.2026 09:00:00", {"ChkSignalLowDetect=No"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    std::ifstream in(hooks + "/args.sh.out");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one|two, three|radio;1|") << r.Out;
}

TEST_F(ProgramTest, ReplayIsDeterministic)
{
    const std::string wav = Wav(4.3, 1, 2.5);
    std::vector<std::vector<std::uint8_t>> files, logs, levels;
    std::vector<std::string> journals;
    for (const char* run : {"a", "b"}) {
        const std::string out = Folder(run);
        const RunResult r = Exec(
            QStringList{"--replay", QString::fromStdString(wav), "--start", "31.12.2026 23:59:58"} +
            CommonIn(out, out));
        ASSERT_EQ(r.Status, 0) << r.Err;
        journals.push_back(r.Out);
        for (const auto& name : test::FileNames(out)) {
            auto bytes = test::ReadBytes(std::filesystem::path(out) / name);
            (name.ends_with(".log") ? logs : name.ends_with(".levels") ? levels : files).push_back(std::move(bytes));
        }
    }
    EXPECT_EQ(journals[0], journals[1]);
    ASSERT_EQ(files.size(), 4u) << "a file before midnight and one after it, twice";
    EXPECT_EQ(files[0], files[2]);
    EXPECT_EQ(files[1], files[3]);
    ASSERT_EQ(logs.size(), 4u) << "the log of each day, twice";
    EXPECT_EQ(logs[0], logs[2]);
    EXPECT_EQ(logs[1], logs[3]);
    ASSERT_EQ(levels.size(), 4u) << "the levels of each day, twice";
    EXPECT_EQ(levels[0], levels[2]);
    EXPECT_EQ(levels[1], levels[3]);
}

TEST_F(ProgramTest, SilencesAreJournaledAndFoundAgainInTheLog)
{
    const RunResult r = Replay(Wav(10, 3, 5.5), "12.12.2026 08:00:00");
    ASSERT_EQ(r.Status, 0) << r.Err;
    std::vector<std::string> silences;
    std::istringstream out(r.Out);
    for (std::string line; std::getline(out, line);)
        if (line.find("Сигнал меньше -60 dB") != std::string::npos)
            silences.push_back(line);
    ASSERT_EQ(silences.size(), 1u) << r.Out;
    // 2.5 s less the last three frames of the two buffers it spans, plus the
    // tone's own zero sample where it resumes.
    EXPECT_NE(silences[0].find("длина пауза 2.499"), std::string::npos) << silences[0];

    const auto log = ReadLog(LogFile("12.12.2026"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].substr(0, 12), "12.12.2026  ");
    EXPECT_NE(log[1].find("Сигнал меньше -60 dB, длина промежутка 2.499  "), std::string::npos) << log[1];
}

// D70: every day N or more back goes, and each deleted day is said in the
// journal and written to the day's log, which --read-log lists.
TEST_F(ProgramTest, DeletesTheRecordingsOfNOrMoreDaysBackAndSaysSo)
{
    std::filesystem::create_directories(Out());
    const std::vector<std::string> doomed = {"02.12.2026 10_00_00.mp3", "02.12.2026 23_00_00 (2).mp3",
                                             "01.12.2026 10_00_00.mp3"};
    const std::vector<std::string> decoys = {"03.12.2026 10_00_00.mp3", "02.12.2026 notes.txt",
                                             "x02.12.2026 10_00_00.mp3"};
    for (const auto& name : doomed)
        std::ofstream(Out() + "/" + name) << "old";
    for (const auto& name : decoys)
        std::ofstream(Out() + "/" + name) << "keep";
    std::filesystem::create_directories(Out() + "/02.12.2026 folder.mp3");
    // D96: a day's levels go with its recordings; a kept day's stay.
    std::filesystem::create_directories(Folder("logs"));
    for (const char* day : {"01.12.2026", "03.12.2026"})
        std::ofstream(Folder("logs") + "/kalvorec " + day + ".levels") << "levels";

    const RunResult r = Replay(Wav(2), "12.12.2026 09:00:00", {"CountDelRotation=10", "ChkSignalLowDetect=No"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(Folder("logs") + "/kalvorec 01.12.2026.levels"));
    EXPECT_TRUE(std::filesystem::exists(Folder("logs") + "/kalvorec 03.12.2026.levels"));
    for (const auto& name : doomed)
        EXPECT_FALSE(std::filesystem::exists(Out() + "/" + name)) << name;
    for (const auto& name : decoys)
        EXPECT_TRUE(std::filesystem::exists(Out() + "/" + name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(Out() + "/02.12.2026 folder.mp3"));
    EXPECT_NE(r.Out.find("  Удалены записи за 01.12.2026: файлов 1, 0 МБ"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("  Удалены записи за 02.12.2026: файлов 2, 0 МБ"), std::string::npos) << r.Out;
    const auto log = ReadLog(LogFile("12.12.2026"));
    EXPECT_NE(std::find(log.begin(), log.end(), "12.12.2026  09:00:01  Удалены записи за 02.12.2026, файлов 2"),
              log.end())
        << ::testing::PrintToString(log);
}

TEST_F(ProgramTest, StoredSettingsAreReadByTheirRulesAndNeverWritten)
{
    const struct {
        const char* name;
        const char* ini;
        int silences;
        int bitrate;
        const char* said; // on standard error; empty: nothing
    } cases[] = {
        // D63: "yes" once turned the detector, and "ChkBoxSaveMP3=yes" the recording, off without a word.
        {"\"yes\" is yes", "ChkSignalLowDetect=yes\nChkBoxSaveMP3=yes\n", 1, 128, ""},
        {"\"sure\" is said, the default kept", "ChkSignalLowDetect=sure\n", 1, 128, "ChkSignalLowDetect=sure"},
        {"TimeDetect 5000 is 1000", "TimeDetect=5000\n", 1, 128, ""},
        {"MP3_BitRate 13 is 320", "MP3_BitRate=13\nChkSignalLowDetect=off\n", 0, 320, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(Out());
        const std::string ini = std::string("[kalvorec]\n") + c.ini;
        std::ofstream(Ini()) << ini;
        const RunResult r = Replay(Wav(6, 2, 3.5), "12.12.2026 12:00:00");
        ASSERT_EQ(r.Status, 0) << c.name << r.Err;
        EXPECT_EQ(r.Err.find("которые не прочитать") != std::string::npos, *c.said != '\0') << c.name << r.Err;
        EXPECT_NE(r.Err.find(c.said), std::string::npos) << c.name << r.Err;
        int silences = 0;
        for (std::size_t at = 0; (at = r.Out.find("Сигнал меньше", at)) != std::string::npos; ++at)
            ++silences;
        EXPECT_EQ(silences, c.silences) << c.name << "\n" << r.Out;
        const auto files = test::FileNames(Out());
        ASSERT_EQ(files.size(), 1u) << c.name;
        const auto scan = test::ScanMp3(test::ReadBytes(std::filesystem::path(Out()) / files[0]));
        ASSERT_FALSE(scan.Bitrates.empty());
        EXPECT_EQ(scan.Bitrates.front(), c.bitrate) << c.name;
        std::ifstream in(Ini());
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), ini) << c.name << ": the store was written";
    }
}

TEST_F(ProgramTest, RefusalsSayWhyAndExitWithTheirStatus)
{
    const std::string wav = Wav(1);
    const std::string mono = test::WriteWav(dir.Path() / "mono.wav", std::vector<std::int16_t>(44100, 5), 1, 22050);
    ASSERT_EQ(::mkfifo(Folder("fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        QStringList args;
        std::string said;
        int status;
    } cases[] = {
        {"wrong folder", QStringList{"--replay", QString::fromStdString(wav)} + Common({"PathWav=/nonexistent/x/y"}),
         "Ошибочно задан путь записи файлов:/nonexistent/x/y/ !", 1},
        {"foreign wav", QStringList{"--replay", QString::fromStdString(mono)} + Common(), "22050", 1},
        {"missing log", {"--read-log", QString::fromStdString(Folder("none.log"))}, "none.log", 1},
        {"bad start", QStringList{"--replay", QString::fromStdString(wav), "--start", "31.02.2026 10:00:00"} + Common(),
         "--start", 2},
        {"unknown setting", {"--headless", "--set", "Volume=3"}, "Volume", 2},
        // Refused by the settings: EX_CONFIG, which the service does not restart.
        {"mode outside its list", QStringList{"--headless", "--input", "tone"} + Common({"MP3_Mode=7"}), "MP3_Mode",
         78},
        {"a bitrate, not an index", QStringList{"--headless", "--input", "tone"} + Common({"MP3_BitRate=320"}),
         "MP3_BitRate", 78},
        {"wrong folder, headless", QStringList{"--headless", "--input", "tone"} + Common({"PathWav=/nonexistent/x/y"}),
         "Ошибочно задан путь записи файлов:/nonexistent/x/y/ !\nнет папки /nonexistent/x", 78},
        // D65: a folder aborted the program; a FIFO or a device hung it at start.
        {"settings in a folder",
         {"--headless", "--input", "tone", "--config", QString::fromStdString(Folder(""))},
         "не обычный файл (папка)",
         78},
        {"settings from a FIFO",
         {"--headless", "--input", "tone", "--config", QString::fromStdString(Folder("fifo"))},
         "не обычный файл (FIFO)",
         78},
        {"settings from a device",
         {"--replay", QString::fromStdString(wav), "--config", "/dev/zero"},
         "не обычный файл (устройство)",
         78},
        {"unknown option", {"--loud"}, "--loud", 2},
        // D103: another station's settings only to serve, and only from a file that is there.
        {"a station to record",
         {"--headless", "--station", QString::fromStdString(Folder("b.ini"))},
         "--station — только вместе с --serve",
         2},
        {"a station that is not there",
         QStringList{"--serve", "--listen", QString("127.0.0.1:%1").arg(test::FreeTcpPort()), "--station",
                     QString::fromStdString(Folder("b.ini"))} +
             Common(),
         "b.ini нет", 78},
        // D111: a mistyped settings file recorded with the defaults, unsaid.
        {"a settings file that is not there",
         {"--headless", "--input", "tone", "--config", QString::fromStdString(Folder("typo/deeper/y.ini"))},
         "typo/deeper/y.ini нет (",
         78},
    };
    for (const auto& c : cases) {
        const RunResult r = Exec(c.args);
        EXPECT_EQ(r.Status, c.status) << c.name;
        EXPECT_NE(r.Err.find(c.said), std::string::npos) << c.name << ": " << r.Err;
    }
    EXPECT_TRUE(!std::filesystem::exists(Out()) || test::FileNames(Out()).empty())
        << "nothing recorded by a refused run";
    EXPECT_FALSE(std::filesystem::exists(Folder("typo"))) << "no folders made for a mistyped file's lock";
}

// --read-log once reserved a string per record of the file's size up front: a
// 20 GB log ended in bad_alloc. Now it streams in flat memory: under a 1 GiB
// address-space limit it is still reading when the time given runs out.
TEST_F(ProgramTest, ReadingAHugeLogStreamsInFlatMemory)
{
#ifdef KALVO_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#endif
    const std::string huge = Folder("huge.log");
    {
        std::ofstream(huge).close();
        std::filesystem::resize_file(huge, 20ull << 30); // sparse: no disk used
    }
    QProcess p;
    p.setProgram("bash");
    p.setArguments({"-c", "ulimit -v 1048576; exec timeout 3 \"$0\" --read-log \"$1\" > /dev/null", KALVO_PROGRAM,
                    QString::fromStdString(huge)});
    p.start();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 124) << "killed by the time limit, not by a failed allocation: "
                                 << p.readAllStandardError().toStdString();
}

// An empty output folder once sent the recordings to the program's folder without a word.
// D95: the program speaks Russian unless the locale asks for English, on the
// command line as in what it records and reads back.
TEST_F(ProgramTest, ItSpeaksTheLanguageTheLocaleAsksFor)
{
    const RunResult replay = Replay(Wav(4, 1, 2.5), "12.12.2026 12:00:00");
    ASSERT_EQ(replay.Status, 0) << replay.Err;
    const struct {
        const char* variable;
        const char* value;
        const char* usage;   // --help
        const char* refusal; // an unknown option
        const char* line;    // a line of --read-log
    } cases[] = {
        {"LC_ALL", "C.UTF-8", "Запуск:\n", "неизвестный аргумент \"--loud\"", "  Запуск программы"},
        {"LANG", "ru_RU.UTF-8", "Запуск:\n", "неизвестный аргумент \"--loud\"", "  Запуск программы"},
        {"LANG", "en_US.UTF-8", "Usage:\n", "unknown argument \"--loud\"", "  Program started"},
        {"LC_MESSAGES", "en_GB.UTF-8", "Usage:\n", "unknown argument \"--loud\"", "  Program started"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            env.remove(name);
        env.insert(c.variable, c.value);
        const RunResult help = Exec({"--help"}, env);
        EXPECT_EQ(help.Out.rfind(c.usage, 0), 0u) << c.value << ": " << help.Out;
        const RunResult refused = Exec({"--loud"}, env);
        EXPECT_EQ(refused.Status, 2);
        EXPECT_NE(refused.Err.find(c.refusal), std::string::npos) << c.value << ": " << refused.Err;
        const RunResult read = Exec(QStringList{"--read-log", QString::fromStdString(LogFile("12.12.2026"))} + Common(),
                                    env);
        EXPECT_NE(read.Out.find(c.line), std::string::npos) << c.value << ": " << read.Out;
        // Every word of it in the one language: no Russian is left in English, and the log's lines with it.
        if (std::string(c.usage) == "Usage:\n") {
            for (const std::string& text : {help.Out, refused.Err, read.Out})
                EXPECT_FALSE(test::HasCyrillic(text)) << c.value << ": " << text;
        }
    }
}

// A stereo sine at a level in dBFS (its peak), optionally started at a phase.
std::vector<std::int16_t> Sine(double seconds, double hz, double dbfs, double phase = 0)
{
    const auto frames = static_cast<std::int64_t>(seconds * 44100);
    const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t i = 0; i < frames; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / 44100 + phase)));
    return pcm;
}

std::vector<std::int16_t> Joined(std::initializer_list<std::vector<std::int16_t>> parts)
{
    std::vector<std::int16_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A CSV text whose rows after the head have `columns` fields, every one after
// the first a number with a point ("-inf" for no level).
void ExpectCsvOfNumbers(const std::string& csv, std::size_t columns)
{
    std::istringstream rows(csv);
    std::string row;
    std::getline(rows, row);
    ASSERT_EQ(std::count(row.begin(), row.end(), ','), static_cast<std::ptrdiff_t>(columns - 1)) << row;
    std::size_t count = 0;
    while (std::getline(rows, row)) {
        std::vector<std::string> fields;
        std::istringstream cells(row);
        for (std::string cell; std::getline(cells, cell, ',');)
            fields.push_back(cell);
        ASSERT_EQ(fields.size(), columns) << row;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            double value = 0;
            const auto [end, ec] = std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), value);
            EXPECT_TRUE(ec == std::errc() && end == fields[i].data() + fields[i].size()) << fields[i] << " in " << row;
        }
        ++count;
    }
    EXPECT_GT(count, 0u);
}

// The loudness of every second, kept beside the day's log, agrees with the
// reference measurement: ffmpeg's ebur128 filter with true peaks, on the same
// input, for signals after EBU Tech 3341's.
TEST_F(ProgramTest, LevelsAgreeWithFfmpegsLoudnessMeasurement)
{
    const struct {
        const char* name;
        std::vector<std::int16_t> pcm;
    } cases[] = {
        {"1 kHz at -23 dBFS", Sine(20, 1000, -23)},
        {"1 kHz at -33 dBFS", Sine(20, 1000, -33)},
        {"-36, -23, -36 dBFS", Joined({Sine(10, 1000, -36), Sine(60, 1000, -23), Sine(10, 1000, -36)})},
        // A twelfth of the sample rate at 15 degrees: the peaks lie between the samples, 0.3 dB above them.
        {"inter-sample peaks", Sine(10, 3675, -6, std::numbers::pi / 12)},
    };
    QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
    english.insert("LC_ALL", "en_GB.UTF-8");
    const std::string levels = Folder("logs") + "/kalvorec 12.12.2026.levels";
    for (const auto& c : cases) {
        std::filesystem::remove(levels);
        const std::string wav = test::WriteWav(dir.Path() / "in.wav", c.pcm);
        const RunResult replay = Replay(wav, "12.12.2026 12:00:00", {"ChkSignalLowDetect=No"});
        ASSERT_EQ(replay.Status, 0) << c.name << replay.Err;
        EXPECT_NE(replay.Out.find("LUFS, истинный пик"), std::string::npos) << "the file's line: " << replay.Out;

        const RunResult read = Exec({"--read-levels", QString::fromStdString(levels)}, english);
        ASSERT_EQ(read.Status, 0) << c.name << read.Err;
        EXPECT_EQ(read.Out.rfind("time,momentary_lufs,shortterm_lufs,", 0), 0u) << read.Out.substr(0, 200);
        ExpectCsvOfNumbers(read.Out, 7);
        const double integrated = test::NumberAfter(read.Err, "integrated ");
        const double truePeak = test::NumberAfter(read.Err, "true peak ");

        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostats", "-hide_banner", "-i", QString::fromStdString(wav), "-af",
                                "ebur128=peak=true", "-f", "null", "-"});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        const std::string summary = ffmpeg.readAllStandardError().toStdString();
        const auto from = summary.rfind("Summary:");
        ASSERT_NE(from, std::string::npos) << summary;
        EXPECT_NEAR(integrated, test::NumberAfter(summary.substr(from), "I:"), 0.1) << c.name << ": " << read.Err;
        EXPECT_NEAR(truePeak, test::NumberAfter(summary.substr(from), "Peak:"), 0.2) << c.name << ": " << read.Err;
    }

    // A quarter of the sample rate at 45 degrees: every sample 3 dB below the
    // peaks between them. ffmpeg reads its true peak 0.6 dB high (-5.4 for
    // -6.0), so here the signal's own peak is the reference, within Tech
    // 3341's +0.2/-0.4 dB.
    std::filesystem::remove(levels);
    const std::string wav = test::WriteWav(dir.Path() / "in.wav", Sine(10, 11025, -6, std::numbers::pi / 4));
    ASSERT_EQ(Replay(wav, "12.12.2026 12:00:00", {"ChkSignalLowDetect=No"}).Status, 0);
    const RunResult read = Exec({"--read-levels", QString::fromStdString(levels)}, english);
    const double truePeak = test::NumberAfter(read.Err, "true peak ");
    EXPECT_GE(truePeak, -6.02 - 0.4) << read.Err;
    EXPECT_LE(truePeak, -6.02 + 0.2) << read.Err;
    EXPECT_NE(read.Out.find(",-9.0"), std::string::npos) << "the samples' own peak, 3 dB lower";
}

// Killed mid-run, the recorder leaves a levels file that reads to its last
// whole second; the next run appends after it.
TEST_F(ProgramTest, AKilledRecorderLeavesLevelsThatReadToTheLastWholeSecond)
{
    const std::string levels = Folder("logs") + "/kalvorec " + FormatDateText(SystemClock().Now()) + ".levels";
    // Whole records on disk now, as another program would count them.
    auto records = [&] {
        std::error_code ec;
        const auto size = std::filesystem::file_size(levels, ec);
        return ec || size < LevelsHeaderSize ? 0 : (size - LevelsHeaderSize) / LevelsRecordSize;
    };
    QProcess p;
    Start(p, QStringList{"--headless", "--input", "tone"} + Common());
    ASSERT_TRUE(test::PumpUntil([&] { return records() >= 4; }, std::chrono::seconds(30)));
    const auto written = records();
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished(10000);

    // Everything that was on disk reads back, seconds exactly one apart by the audio.
    const RunResult read = Exec({"--read-levels", QString::fromStdString(levels)});
    ASSERT_EQ(read.Status, 0) << read.Err;
    EXPECT_EQ(read.Out.rfind("time,momentary_lufs,", 0), 0u) << read.Out;
    ExpectCsvOfNumbers(read.Out, 7); // in the suite's locale, whose decimal comma it must not pick up
    const LevelsReadResult file = ReadLevelsFile(levels);
    ASSERT_TRUE(file.Ok) << file.Error;
    EXPECT_GE(file.Seconds.size(), written);
    EXPECT_LE(file.Skipped, 1u) << "at most a record torn by the kill";
    for (std::size_t i = 1; i < file.Seconds.size(); ++i)
        EXPECT_EQ(file.Seconds[i].EndUniversalMs - file.Seconds[i - 1].EndUniversalMs, 1000);

    // The next run appends after whatever the kill left, readable to its end.
    QProcess again;
    Start(again, QStringList{"--headless", "--input", "tone"} + Common());
    ASSERT_TRUE(
        test::PumpUntil([&] { return records() >= file.Seconds.size() + file.Skipped + 2; }, std::chrono::seconds(30)));
    ::kill(static_cast<pid_t>(again.processId()), SIGTERM);
    ASSERT_TRUE(again.waitForFinished(10000));
    const LevelsReadResult after = ReadLevelsFile(levels);
    ASSERT_TRUE(after.Ok) << after.Error;
    EXPECT_GE(after.Seconds.size(), file.Seconds.size() + 2) << "the next run's seconds follow";
    EXPECT_EQ(after.Skipped, file.Skipped) << "nothing torn but what the kill tore";
}

TEST_F(ProgramTest, AnEmptyOutputFolderSaysWhichFolderIsUsed)
{
    const RunResult r = Exec({"--read-log", QString::fromStdString(Folder("none.log")), "--config",
                              QString::fromStdString(Ini()), "--set", "PathWav="});
    EXPECT_NE(r.Err.find("PathWav пуст; записи идут в /"), std::string::npos) << r.Err;
}

// D66: run as root without PathWav, the installed program once recorded into
// /usr/bin; and --serve without --log-dir showed a station's archive without
// its log. A station's own files go to its data folder, which --serve finds.
TEST_F(ProgramTest, AStationWithoutFoldersKeepsItsFilesInItsDataFolderWhereTheArchiveFindsThem)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const std::string home = Folder("home");
    env.insert("HOME", QString::fromStdString(home));
    env.remove("XDG_DATA_HOME");
    env.remove("XDG_CONFIG_HOME");
    std::filesystem::create_directories(home + "/.config/KalvoRec");
    const std::string config = home + "/.config/KalvoRec/radio1.ini";
    std::ofstream(config) << "[kalvorec]\nChkSignalLowDetect=No\n";
    const RunResult r = Exec({"--replay", QString::fromStdString(Wav(2)), "--start", "12.12.2026 09:00:00", "--config",
                              QString::fromStdString(config)},
                             env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string data = home + "/.local/share/KalvoRec/radio1";
    EXPECT_EQ(test::FileNames(data), (std::vector<std::string>{"12.12.2026 09_00_01.mp3", "kalvorec 12.12.2026.levels",
                                                               "kalvorec 12.12.2026.log"}));

    QProcess serve;
    serve.setProcessEnvironment(env);
    const int port = test::FreeTcpPort();
    serve.start(KALVO_PROGRAM,
                {"--serve", "--listen", QString("127.0.0.1:%1").arg(port), "--config", QString::fromStdString(config)});
    ASSERT_TRUE(serve.waitForStarted());
    httplib::Client client("127.0.0.1", port);
    std::string page;
    EXPECT_TRUE(test::PumpUntil(
        [&] {
            const auto res = client.Get("/day/2026-12-12");
            page = res && res->status == 200 ? res->body : std::string();
            return !page.empty();
        },
        std::chrono::seconds(10)));
    EXPECT_NE(page.find("Запуск программы"), std::string::npos) << page;
    EXPECT_NE(page.find("12.12.2026 09_00_01.mp3"), std::string::npos);
    EXPECT_NE(page.find(" — radio1</title>"), std::string::npos);
    serve.terminate();
    EXPECT_TRUE(serve.waitForFinished(10000));
}

TEST_F(ProgramTest, WithoutADisplayTheWindowSaysSoAndNamesHeadless)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    const RunResult r = Exec(Common(), env);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_NE(r.Err.find("--headless"), std::string::npos) << r.Err;
    EXPECT_EQ(std::filesystem::file_size(Ini()), 0u) << "nothing was written";
}

// A logout or `systemctl stop` sends SIGTERM: the window closes as by its close box.
TEST_F(ProgramTest, WindowRecordingClosedBySigtermKeepsTheTailAndWritesTheExitRecord)
{
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(offscreen);
    Start(p, QStringList{"--input", "tone"} + Common(test::OneFileInRealTime));
    // Autostart records after its nine-second countdown.
    ASSERT_TRUE(FirstFileWithin(std::chrono::seconds(25)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    const RunResult r = Finish(p, 30000);
    EXPECT_EQ(r.Status, 0) << r.Err;
    ExpectOneCompleteFile(2 * 44100);
    ExpectStartAndExitRecords();
}

// A hang-up once ended the run without its exit record (status 129), and a
// closed journal reader killed it with SIGPIPE at the next line (status 141).
TEST_F(ProgramTest, HeadlessEndsCleanlyOnAHangUpAndOutlivesAClosedJournalReader)
{
    const struct {
        const char* name;
        bool closeJournal;
        int signal;
    } cases[] = {{"SIGHUP", false, SIGHUP}, {"closed journal reader", true, SIGTERM}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(Out());
        std::filesystem::remove_all(Folder("logs"));
        QProcess p;
        Start(p, QStringList{"--headless", "--input", "tone"} + Common(test::OneFileInRealTime));
        ASSERT_TRUE(FirstFileWithin(std::chrono::seconds(20))) << c.name;
        if (c.closeJournal) {
            p.closeReadChannel(QProcess::StandardOutput);
            // The tone's silence at 8 s ends at 10 s: a journal line into the closed pipe.
            std::this_thread::sleep_for(std::chrono::milliseconds(12500));
            ASSERT_EQ(p.state(), QProcess::Running) << c.name << ": the recorder died";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        ::kill(static_cast<pid_t>(p.processId()), c.signal);
        const RunResult r = Finish(p, 30000);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(r.Status, 0) << c.name << ": " << r.Err;
        ExpectOneCompleteFile(44100);
        ExpectStartAndExitRecords();
    }
}

// D111: a deletion count from the command line that deletes more than the
// stored one is said before it applies; the stored one, or a larger one, is not.
TEST_F(ProgramTest, ADeletionCountFromTheCommandLineThatDeletesMoreIsSaidFirst)
{
    std::ofstream(Ini()) << "[kalvorec]\nCountDelRotation=30\n";
    const std::string wav = Wav(1);
    const struct {
        const char* set;
        bool said;
    } cases[] = {{"CountDelRotation=2", true}, {"CountDelRotation=30", false}, {"CountDelRotation=60", false}};
    for (const auto& c : cases) {
        const RunResult r = Replay(wav, "12.12.2026 09:00:00", {c.set});
        EXPECT_EQ(r.Status, 0) << r.Err;
        const bool said = r.Err.find("CountDelRotation=2 из командной строки удаляет записи") != std::string::npos;
        EXPECT_EQ(said, c.said) << c.set << ": " << r.Err;
    }
}

// D112: a kill -9 left the open file with an empty head (mp3val failed it)
// and handed on to no one, then or ever, and the time nothing was recorded
// was in no log. The next start finishes the file, hands it on once, and logs
// the gap from the last audio to its own first, and how the last run ended.
TEST_F(ProgramTest, AKilledRunsFileIsFinishedAndHandedOnOnceAndTheTimeBetweenRunsIsLogged)
{
    const std::string handed = Folder("handed"), hook = Folder("hook.sh");
    std::ofstream(hook) << "#!/bin/sh\necho \"$KALVO_FILE\" >> '" << handed << "'\n";
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    std::vector<std::string> sets = test::OneFileInRealTime;
    sets.push_back("OnFileClosed=" + hook);
    const QStringList args = QStringList{"--headless", "--input", "tone"} + Common(sets);
    auto lines = [](const std::string& file) {
        std::vector<std::string> read;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            read.push_back(line);
        return read;
    };
    auto files = [&] {
        std::vector<std::string> paths;
        for (const auto& name : test::FileNames(Out()))
            paths.push_back(Out() + "/" + name);
        return paths;
    };

    QProcess killed;
    Start(killed, args);
    ASSERT_TRUE(test::PumpUntil(
        [&] { return FirstFileWithin(std::chrono::seconds(0)) && std::filesystem::file_size(files()[0]) > 40000; },
        std::chrono::seconds(20)));
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    const std::string cut = files().at(0);
    EXPECT_NE(test::Mp3valProblems(cut), "") << "a killed run's file, as the kill left it";
    EXPECT_TRUE(lines(handed).empty());

    // The next run: the file made whole and handed on before its own.
    QProcess next;
    Start(next, args);
    ASSERT_TRUE(test::PumpUntil([&] { return files().size() == 2; }, std::chrono::seconds(20)));
    ASSERT_TRUE(test::PumpUntil([&] { return !lines(handed).empty(); }, std::chrono::seconds(20)));
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    const RunResult r = Finish(next, 30000);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(
        r.Out.find("Прошлый запуск прервался, не закрыв файл " + cut.substr(Out().size() + 1) + "; файл закончен"),
        std::string::npos)
        << r.Out;
    EXPECT_EQ(lines(handed), files()) << "each file once: the killed run's, then this run's";
    EXPECT_EQ(test::Mp3valProblems(cut), "");
    const double seconds = test::FfprobeSeconds(cut);
    EXPECT_GT(seconds, 1.0);
    EXPECT_NEAR(test::DecodeWithProgram("mpg123", cut).size() / 2 / 44100.0, seconds, 0.03);

    // A run that ends cleanly says so at the next start.
    QProcess third;
    Start(third, args);
    ASSERT_TRUE(test::PumpUntil([&] { return files().size() == 3; }, std::chrono::seconds(20)));
    ::kill(static_cast<pid_t>(third.processId()), SIGTERM);
    EXPECT_EQ(Finish(third, 30000).Status, 0);

    std::string logFile;
    for (const auto& f : std::filesystem::directory_iterator(Folder("logs")))
        if (f.path().extension() == ".log")
            logFile = f.path().string();
    std::vector<double> cutOff, clean;
    for (const std::string& line : ReadLog(logFile)) {
        const auto at = line.find("Пропуск записи между запусками, длина промежутка ");
        if (at == std::string::npos)
            continue;
        const double length = test::NumberAfter(line, "длина промежутка ");
        (line.find("(прошлый запуск прервался)") != std::string::npos ? cutOff : clean).push_back(length);
    }
    ASSERT_EQ(cutOff.size(), 1u);
    ASSERT_EQ(clean.size(), 1u);
    // From the last audio to the next run's first: the start of a run, a second or so.
    EXPECT_GT(cutOff[0], 0.2);
    EXPECT_LT(cutOff[0], 20.0);
    EXPECT_GT(clean[0], 0.2);
    EXPECT_LT(clean[0], 20.0);
}

// D112: a kill after the note named the next file but before the file was
// made: nothing to finish, and the time since the last audio noted is a gap.
TEST_F(ProgramTest, AFileNotedButNeverMadeLeavesTheGapFromTheAudioBeforeIt)
{
    std::filesystem::create_directories(Folder("logs"));
    const auto lastAudio = UnixEpochUniversalMs +
                           std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch() - std::chrono::seconds(30))
                               .count();
    const std::string unmade = Out() + "/never made.mp3";
    std::ofstream(Folder("logs") + "/kalvorec run") << "open-after\t" << lastAudio << "\t" << unmade << "\n";
    QProcess p;
    Start(p, QStringList{"--headless", "--input", "tone"} + Common(test::OneFileInRealTime));
    ASSERT_TRUE(test::PumpUntil([&] { return FirstFileWithin(std::chrono::seconds(0)); }, std::chrono::seconds(20)));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    const RunResult r = Finish(p, 30000);
    EXPECT_NE(r.Out.find("не закрыв файл " + unmade + "; файла больше нет"), std::string::npos) << r.Out;
    std::vector<double> gaps;
    for (const auto& entry : std::filesystem::directory_iterator(Folder("logs")))
        if (entry.path().extension() == ".log")
            for (const std::string& line : ReadLog(entry.path().string()))
                if (line.find("Пропуск записи между запусками") != std::string::npos &&
                    line.find("(прошлый запуск прервался)") != std::string::npos)
                    gaps.push_back(test::NumberAfter(line, "длина промежутка "));
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_GT(gaps[0], 30.0);
    EXPECT_LT(gaps[0], 50.0);
}

// D121: what a hook started (an upload, and the programs it starts) ends with
// the recorder, even one killed, so it never runs beside the next run's.
TEST_F(ProgramTest, AHooksProcessesEndWithAKilledRecorder)
{
    const std::string pids = Folder("pids"), hook = Folder("upload.sh");
    std::ofstream(hook) << "#!/bin/sh\nsleep 300 &\necho $! >> '" << pids << "'\nwait\n";
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    auto started = [&] {
        std::ifstream in(pids);
        pid_t pid = 0;
        return in >> pid ? pid : 0;
    };
    // Gone, or a zombie that nobody waits for any more.
    auto ended = [](pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        const auto close = line.rfind(')');
        return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
    };
    QProcess recorder;
    Start(recorder, QStringList{"--headless", "--input", "tone"} +
                        Common({"Chk1H=No", "TimeLength=00:00:01", "OnFileClosed=" + hook}));
    ASSERT_TRUE(test::PumpUntil([&] { return started() != 0; }, std::chrono::seconds(20)));
    const pid_t upload = started();
    ASSERT_FALSE(ended(upload));
    ::kill(static_cast<pid_t>(recorder.processId()), SIGKILL);
    ASSERT_TRUE(recorder.waitForFinished(10000));
    const bool gone = test::PumpUntil([&] { return ended(upload); }, std::chrono::seconds(10));
    ::kill(upload, SIGKILL);
    EXPECT_TRUE(gone) << "the hook's child outlived the recorder";
}

TEST_F(ProgramTest, HeadlessToneStoppedBySigtermLeavesACompleteFileAndTheExitRecord)
{
    QProcess p;
    Start(p, QStringList{"--headless", "--input", "tone"} + Common(test::OneFileInRealTime));
    ASSERT_TRUE(FirstFileWithin(std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // A second recorder on the same settings file, with or without a window, is refused.
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QStringList& second : {QStringList{"--headless", "--input", "tone"} + Common(), Common()}) {
        const RunResult refused = Exec(second, offscreen);
        EXPECT_EQ(refused.Status, 1) << refused.Err;
        EXPECT_NE(refused.Err.find("с файлом настроек " + Ini() + " уже работает другая запись"), std::string::npos)
            << refused.Err;
    }

    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    const RunResult r = Finish(p, 30000);
    EXPECT_EQ(r.Status, 0) << r.Err;
    ExpectOneCompleteFile(44100);

    ExpectStartAndExitRecords();
    // D123: the clock's state at the start, as the kernel tells it to any
    // program (asked here through Python's ctypes, not our code).
    QProcess python;
    python.start("python3", {"-c", "import ctypes\n"
                                   "buf = ctypes.create_string_buffer(512)\n"
                                   "state = ctypes.CDLL(None).adjtimex(buf)\n"
                                   "status = int.from_bytes(buf.raw[40:44], 'little')\n"
                                   "print('yes' if state not in (-1, 5) and not status & 0x40 else 'no')\n"});
    ASSERT_TRUE(python.waitForFinished(30000));
    const bool synchronised = python.readAllStandardOutput().trimmed() == "yes";
    std::string logFile;
    for (const auto& f : std::filesystem::directory_iterator(Folder("logs")))
        if (f.path().extension() == ".log")
            logFile = f.path().string();
    const auto log = ReadLog(logFile);
    const auto clock = std::find_if(log.begin(), log.end(),
                                    [](const std::string& line) { return line.find("  Часы ") != std::string::npos; });
    ASSERT_NE(clock, log.end()) << "the clock's state is in the log";
    EXPECT_NE(clock->find(synchronised ? "Часы синхронизированы, оценка погрешности " : "Часы не синхронизированы"),
              std::string::npos)
        << *clock;
}

} // namespace
} // namespace kalvo
