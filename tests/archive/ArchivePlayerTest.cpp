// What the archive gives its player and its listeners (D100 to D103): a day's
// data as it goes on, frames to start from, the stream of what is recorded,
// each day's health, and several stations that never mix.
#include "archive/ArchiveServer.h"
#include "archive/FrameSeek.h"
#include "archive/LiveStream.h"
#include "tests/LogFiles.h"
#include "tests/archive/ReplayedArchive.h"
#include "common/Clock.h"
#include "tests/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

namespace kalvo {
namespace {

using test::TempDir;

// The replayed archive across the hour, and an empty folder for a second station.
class ArchivePlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        archive = new TempDir;
        test::ReplayAcrossTheHour(archive->Path());
        std::filesystem::create_directories(Folder("other"));
    }
    static void TearDownTestSuite()
    {
        delete archive;
        archive = nullptr;
    }
    static std::string Folder(const std::string& name) { return (archive->Path() / name).string(); }
    static ArchiveFiles Files(const std::string& out = "out")
    {
        return ArchiveFiles(Folder(out) + "/", Folder("logs") + "/", "kalvorec", LogKeys::Defaults());
    }
    void Serve(bool twoStations = false, const Clock* clock = nullptr)
    {
        server = std::make_unique<ArchiveServer>(Files(), "");
        server->SetStationName("Радио 1");
        if (clock)
            server->SetClock(*clock);
        if (twoStations) {
            server->SetStationKey("one");
            server->AddStation("two", "Радио 2", Files("other"));
        }
        std::string error;
        ASSERT_TRUE(server->Start(ListenAddress{"127.0.0.1", 0}, error)) << error;
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    }

    static TempDir* archive;
    std::unique_ptr<ArchiveServer> server;
    std::unique_ptr<httplib::Client> client;
};

TempDir* ArchivePlayerTest::archive = nullptr;

// D100: the page's data and /day/DATE.json are one: where each file's audio
// frames begin, the samples of its lead, its bytes; a past day does not refresh.
TEST_F(ArchivePlayerTest, TheDaysDataTellsThePlayerHowToLayTheFilesEndToEnd)
{
    Serve();
    const auto json = client->Get("/day/2026-12-12.json");
    const auto page = client->Get("/day/2026-12-12");
    ASSERT_TRUE(json && page);
    ASSERT_EQ(json->status, 200);
    EXPECT_NE(page->body.find("let data = " + json->body + ";"), std::string::npos);
    QJsonParseError error;
    const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(json->body), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << json->body;
    EXPECT_EQ(data["dayLength"].toDouble(), 86400.0);
    EXPECT_FALSE(data["today"].toBool());
    const QJsonArray files = data["files"].toArray();
    ASSERT_EQ(files.size(), 2);
    for (const auto& value : files) {
        const QJsonObject f = value.toObject();
        const std::string path = Folder("out") + "/" + f["name"].toString().toStdString();
        EXPECT_EQ(f["bytes"].toInteger(), static_cast<qint64>(std::filesystem::file_size(path)));
        EXPECT_EQ(f["lead"].toInt(), 576 + 529) << "the encoder's delay and the decoder's";
        EXPECT_FALSE(f["grows"].toBool());
        // Past the ID3 tag and the Info tag's frame: the first audio frame's header, by ffprobe.
        QProcess probe;
        probe.start("ffprobe",
                    {"-v", "error", "-show_entries", "packet=pos", "-of", "csv=p=0", QString::fromStdString(path)});
        ASSERT_TRUE(probe.waitForFinished(20000));
        EXPECT_EQ(f["audio"].toInteger(),
                  probe.readAllStandardOutput().split('\n').front().split(',').front().toLongLong());
    }
    EXPECT_EQ(client->Get("/day/2026-13-01.json")->status, 404);
}

// The server's own clock tells what today is: the recording's day is today
// (its page keeps itself current) and "yesterday" is the day before it.
TEST_F(ArchivePlayerTest, TodayIsTheServersClocksToday)
{
    const ManualClock clock(EncodeDateTime(2026, 12, 12, 12, 0, 0));
    Serve(false, &clock);
    const auto json = client->Get("/day/2026-12-12.json");
    ASSERT_TRUE(json);
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(json->body)).object()["today"].toBool());
    const auto go = client->Get("/go?at=yesterday%2014:00");
    ASSERT_TRUE(go);
    EXPECT_EQ(go->status, 303);
    EXPECT_EQ(go->get_header_value("Location"), "/day/2026-12-11#t=14:00:00");
}

// D100: the frame a player starts from is one ffprobe finds, three frames
// before the one that holds the moment, and its time is that frame's.
TEST_F(ArchivePlayerTest, APlayerStartsFromAWholeFrameThreeBeforeTheMoment)
{
    const std::string name = "12.12.2026 11_00_00.mp3";
    const auto r = Files().Named(name);
    ASSERT_TRUE(r);
    QProcess probe;
    probe.start("ffprobe",
                {"-v", "error", "-show_entries", "packet=pos", "-of", "csv=p=0", QString::fromStdString(r->Path)});
    ASSERT_TRUE(probe.waitForFinished(20000));
    std::vector<std::uint64_t> frames;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            frames.push_back(line.split(',').front().toULongLong());
    ASSERT_GT(frames.size(), 400u);
    const double lead = 576 + 529;
    for (const double t : {0.0, 0.01, 0.5, 1.0, 5.0, 7.777, 10.5}) {
        SCOPED_TRACE(t);
        const auto start = FrameToStartFrom(Files(), *r, t);
        ASSERT_TRUE(start);
        const auto k = static_cast<std::size_t>(std::max(0.0, std::floor((t * 44100 + lead) / 1152) - 3));
        ASSERT_LT(k, frames.size());
        EXPECT_EQ(start->Offset, frames[k]);
        EXPECT_NEAR(start->Seconds, (static_cast<double>(k) * 1152 - lead) / 44100, 1e-9);
        EXPECT_LE(start->Seconds, t);
    }
    Serve();
    // 5 s is in frame 192, 10.5 s in frame 402: a fraction is written with a point, in every locale.
    for (const auto& [t, frame] : {std::pair{"5", 189}, std::pair{"10.5", 399}}) {
        const auto seek = client->Get(std::string("/seek?file=12.12.2026%2011_00_00.mp3&t=") + t);
        ASSERT_TRUE(seek);
        ASSERT_EQ(seek->status, 200) << t << ": " << seek->body;
        QJsonParseError error;
        const QJsonObject at = QJsonDocument::fromJson(QByteArray::fromStdString(seek->body), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << seek->body;
        EXPECT_EQ(at["offset"].toInteger(), static_cast<qint64>(frames[static_cast<std::size_t>(frame)])) << t;
        EXPECT_NEAR(at["seconds"].toDouble(), (frame * 1152 - lead) / 44100, 1e-6) << t;
    }
    for (const char* bad : {"/seek?file=12.12.2026%2011_00_00.mp3&t=x", "/seek?file=12.12.2026%2011_00_00.mp3",
                            "/seek?file=..%2Fsecret.mp3&t=1", "/seek?file=12.12.2026%2011_00_00.mp3&t=-1",
                            "/seek?file=12.12.2026%2011_00_00.mp3&t=1,5"})
        EXPECT_GE(client->Get(bad)->status, 400) << bad;
}

// D101: a listener gets whole frames only, as soon as they are written, from
// near the newest; when the recorder opens the next file, the rest of the old
// one and then the new one's audio frames, past the frame it keeps for its tag.
TEST_F(ArchivePlayerTest, TheLiveStreamFollowsTheFramesAsTheyAreWrittenIntoTheNextFile)
{
    const auto source = test::ReadBytes(Folder("out") + "/12.12.2026 11_00_00.mp3");
    const auto r = Files().Named("12.12.2026 11_00_00.mp3");
    ASSERT_TRUE(r);
    // The source's audio frames and their lengths (its frames are 417 or 418 bytes).
    const std::vector<std::uint8_t> audio(source.begin() + static_cast<std::ptrdiff_t>(r->AudioOffset), source.end());
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0; at + 4 <= audio.size();) {
        const std::size_t length = 417 + ((audio[at + 2] >> 1) & 1);
        lengths.push_back(length);
        at += length;
    }
    auto bytesOf = [&](std::size_t from, std::size_t to) {
        std::size_t begin = 0;
        for (std::size_t i = 0; i < from; ++i)
            begin += lengths[i];
        std::size_t end = begin;
        for (std::size_t i = from; i < to; ++i)
            end += lengths[i];
        return std::string(audio.begin() + static_cast<std::ptrdiff_t>(begin),
                           audio.begin() + static_cast<std::ptrdiff_t>(end));
    };
    TempDir live;
    const std::string a = live.Folder() + "13.12.2026 10_00_00.mp3", b = live.Folder() + "13.12.2026 11_00_00.mp3";
    std::ofstream(a, std::ios::binary) << bytesOf(0, 100) << bytesOf(100, 101).substr(0, 200);
    LiveStream stream(ArchiveFiles(live.Folder(), live.Folder(), "kalvorec", LogKeys::Defaults()));
    ASSERT_TRUE(stream.Open());
    auto readAll = [&] {
        std::string got;
        char buffer[4096];
        for (long long n; (n = stream.Read(0, buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        return got;
    };
    // From near the end, on a frame's first byte, to the last whole frame.
    const std::string first = readAll();
    ASSERT_FALSE(first.empty());
    const std::string written = bytesOf(0, 100);
    EXPECT_EQ(written.substr(written.size() - first.size()), first);
    EXPECT_LE(first.size(), 12000u) << "a listener starts near what is newest";
    EXPECT_EQ(stream.Read(0, nullptr, 0), ByteSource::NothingYet);

    // The torn frame once it is whole, with the one after it.
    std::ofstream(a, std::ios::binary | std::ios::app) << bytesOf(100, 101).substr(200) << bytesOf(101, 102);
    EXPECT_EQ(readAll(), bytesOf(100, 102));
    // The next file: an ID3 tag, the frame kept for its Info tag (a header and zeros), then audio.
    std::string reserved = bytesOf(0, 1);
    std::fill(reserved.begin() + 4, reserved.end(), '\0');
    std::ofstream(a, std::ios::binary | std::ios::app) << bytesOf(102, 104);
    // An ID3 tag's size is in its header; a copy of the source's keeps it whole.
    const std::size_t id3 = 10 + ((source[6] << 21) | (source[7] << 14) | (source[8] << 7) | source[9]);
    std::ofstream(b, std::ios::binary | std::ios::trunc)
        << std::string(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(id3)) << reserved
        << bytesOf(200, 210);
    EXPECT_EQ(readAll(), bytesOf(102, 104) + bytesOf(200, 210));

    // A recording that ended a while ago is nothing to follow.
    std::filesystem::last_write_time(b, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_FALSE(LiveStream(ArchiveFiles(live.Folder(), live.Folder(), "kalvorec", LogKeys::Defaults())).Open());
}

// D102: a day's health: its recorded hours of its own length, and the silences
// and capture gaps of its log, counted again once the log has changed.
TEST_F(ArchivePlayerTest, EachDayShowsItsRecordedHoursAndItsTroubles)
{
    Serve();
    const auto days = client->Get("/");
    ASSERT_TRUE(days);
    EXPECT_NE(days->body.find("записано &lt;0,1 из 24,0 ч · <span class=\"trouble\">тишина: 1</span> · <span>пропуски "
                              "записи: 0</span>"),
              std::string::npos)
        << days->body;
    const DayHealth health = Files().HealthOf(EncodeDateTime(2026, 12, 12));
    EXPECT_EQ(health.Files, 2);
    EXPECT_NEAR(health.RecordedSeconds, 20.0, 0.05);
    EXPECT_EQ(health.DaySeconds, 86400);

    TempDir logs;
    const std::string log = logs.Folder() + "kalvorec 05.12.2026.log";
    const TDateTime day = EncodeDateTime(2026, 12, 5);
    std::vector<LogRecord> records{test::MakeLogRecord(EventSilence, day + 0.1, 0, 0.0001),
                                   test::MakeLogRecord(EventCaptureLost, day + 0.2, 0, 0.00002),
                                   test::MakeLogRecord(EventSilence, day + 0.3, 0, 0.0001)};
    test::WriteLogFile(log, records);
    const ArchiveFiles files(Folder("other") + "/", logs.Folder(), "kalvorec", LogKeys::Defaults());
    DayHealth found = files.HealthOf(day);
    EXPECT_EQ(found.Silences, 2);
    EXPECT_EQ(found.Gaps, 1);
    EXPECT_EQ(found.Files, 0);
    records.push_back(test::MakeLogRecord(EventCaptureLost, day + 0.4, 0, 0.00002));
    test::WriteLogFile(log, records);
    found = files.HealthOf(day);
    EXPECT_EQ(found.Gaps, 2);

    // D134: a day whose files are all closed is kept as of the folder's
    // listing, and made again once a file of it comes or goes.
    TempDir out;
    const auto recording = std::filesystem::path(Folder("out")) / test::FileNames(Folder("out")).front();
    std::filesystem::copy_file(recording, out.Path() / "05.12.2026 08_00_00.mp3");
    std::filesystem::copy_file(recording, out.Path() / "06.12.2026 08_00_00.mp3"); // the newest: may grow
    const ArchiveFiles kept(out.Folder(), logs.Folder(), "kalvorec", LogKeys::Defaults());
    const double one = kept.HealthOf(day).RecordedSeconds;
    EXPECT_GT(one, 1.0);
    for (const auto& [change, count, seconds] : std::vector<std::tuple<std::string, int, double>>{
             {"", 1, one}, {"+05.12.2026 09_00_00.mp3", 2, 2 * one}, {"-05.12.2026 08_00_00.mp3", 1, one}}) {
        SCOPED_TRACE(change);
        // A folder's time is kept to the nanosecond, but some file systems keep less.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!change.empty() && change[0] == '+')
            std::filesystem::copy_file(recording, out.Path() / change.substr(1));
        else if (!change.empty())
            std::filesystem::remove(out.Path() / change.substr(1));
        const DayHealth h = kept.HealthOf(day);
        EXPECT_EQ(h.Files, count);
        EXPECT_NEAR(h.RecordedSeconds, seconds, 0.001);
    }
}

// D137: a closed day's summary outlives the server in a file beside the logs,
// so a restart reads it instead of the files' heads and the log; each part holds
// only while what it was made from stays. The summary is altered on disk before
// each restart, so a part that holds shows the altered figures.
TEST_F(ArchivePlayerTest, AClosedDaysSummaryOutlivesTheServerWhileItsFilesAndLogStay)
{
    const TDateTime day = EncodeDateTime(2026, 12, 5);
    const auto recording = std::filesystem::path(Folder("out")) / test::FileNames(Folder("out")).front();
    const std::vector<LogRecord> records{test::MakeLogRecord(EventSilence, day + 0.1, 0, 0.0001),
                                         test::MakeLogRecord(EventCaptureLost, day + 0.2, 0, 0.00002),
                                         test::MakeLogRecord(EventSilence, day + 0.3, 0, 0.0001)};
    struct Case {
        std::string Change;
        int Files;
        bool FilesAltered; // else their true figures: a file of `one` seconds each
        int Silences;
        int Gaps;
    };
    for (const Case& c : std::vector<Case>{{"nothing", 7, true, 9, 8},
                                           {"a file added", 2, false, 9, 8},
                                           {"a file replaced", 1, false, 9, 8},
                                           {"the log written on", 7, true, 3, 1},
                                           {"a foreign summary", 1, false, 2, 1},
                                           {"a torn summary", 1, false, 2, 1}}) {
        SCOPED_TRACE(c.Change);
        TempDir out, logs;
        std::filesystem::copy_file(recording, out.Path() / "05.12.2026 08_00_00.mp3");
        std::filesystem::copy_file(recording, out.Path() / "06.12.2026 08_00_00.mp3"); // the newest: may grow
        const std::string log = logs.Folder() + "kalvorec 05.12.2026.log";
        test::WriteLogFile(log, records);
        double one = 0;
        {
            const ArchiveFiles first(out.Folder(), logs.Folder(), "kalvorec", LogKeys::Defaults());
            one = first.HealthOf(day).RecordedSeconds;
            first.HealthOf(EncodeDateTime(2026, 12, 6));
        }
        const std::string kept = logs.Folder() + "kalvorec days.tsv";
        const auto bytes = test::ReadBytes(kept);
        const std::string text(bytes.begin(), bytes.end());
        ASSERT_NE(text.find("\n2026-12-05\t1\t"), std::string::npos) << text;
        EXPECT_EQ(text.find("2026-12-06"), std::string::npos) << "the newest file's day is never kept";
        // The figures altered, the prints kept.
        const std::size_t line = text.find("\n2026-12-05\t") + 1;
        std::vector<std::string> fields;
        std::istringstream in(text.substr(line, text.find('\n', line) - line));
        for (std::string f; std::getline(in, f, '\t');)
            fields.push_back(f);
        ASSERT_EQ(fields.size(), 8u);
        fields[1] = "7", fields[3] = "123456", fields[5] = "9", fields[6] = "8";
        std::string altered = text.substr(0, line);
        for (std::size_t i = 0; i < fields.size(); ++i)
            altered += fields[i] + (i + 1 < fields.size() ? "\t" : "\n");
        std::ofstream(kept, std::ios::binary | std::ios::trunc) << altered;

        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a file's time may be coarse
        if (c.Change == "a file added") {
            std::filesystem::copy_file(recording, out.Path() / "05.12.2026 09_00_00.mp3");
        } else if (c.Change == "a file replaced") {
            std::filesystem::remove(out.Path() / "05.12.2026 08_00_00.mp3");
            std::filesystem::copy_file(recording, out.Path() / "05.12.2026 08_00_00.mp3");
        } else if (c.Change == "the log written on") {
            auto more = records;
            more.push_back(test::MakeLogRecord(EventSilence, day + 0.4, 0, 0.0001));
            test::WriteLogFile(log, more);
        } else if (c.Change == "a foreign summary") {
            std::ofstream(kept, std::ios::binary | std::ios::trunc) << "kalvorec day summaries 1\n2026-12-05\t7\n";
        } else if (c.Change == "a torn summary") {
            std::filesystem::resize_file(kept, altered.size() - 3);
        }
        const ArchiveFiles restarted(out.Folder(), logs.Folder(), "kalvorec", LogKeys::Defaults());
        const DayHealth h = restarted.HealthOf(day);
        EXPECT_EQ(h.Files, c.Files);
        EXPECT_NEAR(h.RecordedSeconds, c.FilesAltered ? 123.456 : c.Files * one, 0.001);
        EXPECT_EQ(h.Silences, c.Silences);
        EXPECT_EQ(h.Gaps, c.Gaps);
        // A day before with a log and no files has nothing recorded (it once read -1 ms).
        test::WriteLogFile(logs.Folder() + "kalvorec 04.12.2026.log", {records.front()});
        const DayHealth logOnly = restarted.HealthOf(EncodeDateTime(2026, 12, 4));
        EXPECT_EQ(logOnly.Files, 0);
        EXPECT_EQ(logOnly.RecordedSeconds, 0.0);
        EXPECT_EQ(logOnly.Silences, 1);
    }
}

// D103: several stations: a page of them, each one's pages and files under its
// own path and nowhere else, and one metrics page that labels each.
TEST_F(ArchivePlayerTest, StationsHaveTheirOwnPathsAndNeverMix)
{
    Serve(true);
    const auto root = client->Get("/");
    ASSERT_TRUE(root);
    EXPECT_NE(root->body.find("<a href=\"/s/one/\">Радио 1</a>"), std::string::npos) << root->body;
    EXPECT_NE(root->body.find("<a href=\"/s/two/\">Радио 2</a>"), std::string::npos);
    const auto days = client->Get("/s/one/");
    ASSERT_TRUE(days);
    EXPECT_NE(days->body.find("href=\"/s/one/day/2026-12-12\""), std::string::npos);
    EXPECT_NE(days->body.find("<a href=\"/s/one/\" aria-current=\"page\">Радио 1</a>"), std::string::npos);
    EXPECT_NE(days->body.find("action=\"/s/one/go\""), std::string::npos);
    const auto day = client->Get("/s/one/day/2026-12-12");
    ASSERT_TRUE(day);
    EXPECT_NE(day->body.find("const base = \"/s/one\";"), std::string::npos);
    const struct {
        const char* Path;
        int Status;
    } cases[] = {
        {"/s/one/audio/12.12.2026%2010_59_51.mp3", 200},
        {"/s/two/audio/12.12.2026%2010_59_51.mp3", 404}, // not in that station's folder
        {"/s/two/day/2026-12-12.json", 200},
        {"/day/2026-12-12", 404}, // a station's page only under its path
        {"/s/three/", 404},
        {"/s/one", 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client->Get(c.Path)->status, c.Status) << c.Path;
    EXPECT_EQ(client->Get("/s/two/day/2026-12-12.json")->body.find("10_59_51"), std::string::npos);
    const auto go = client->Get("/s/one/go?at=12.12.2026%2011:00");
    ASSERT_TRUE(go);
    EXPECT_EQ(go->status, 303);
    EXPECT_EQ(go->get_header_value("Location"), "/s/one/day/2026-12-12#t=11:00:00");

    const auto metrics = client->Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("kalvorec_archive_recordings{station=\"Радио 1\"} 2\n"), std::string::npos)
        << metrics->body;
    EXPECT_NE(metrics->body.find("kalvorec_archive_recordings{station=\"Радио 2\"} 0\n"), std::string::npos);
    QProcess promtool;
    promtool.start("promtool", {"check", "metrics"});
    ASSERT_TRUE(promtool.waitForStarted()) << "promtool (Debian's prometheus) is missing";
    promtool.write(QByteArray::fromStdString(metrics->body));
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(20000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAll().toStdString() << metrics->body;
}

} // namespace
} // namespace kalvo
