// The archive server over HTTP, on an archive the real program recorded: a
// replay across the hour with a silence, plus files of other days.
#include "archive/ArchiveServer.h"
#include "eventlog/NowPlayingFile.h"
#include "archive/Clip.h"
#include "archive/Evidence.h"
#include "archive/EvidenceSignature.h"
#include "archive/GoTo.h"
#include "eventlog/LevelsFile.h"
#include "recording/Id3Tag.h"
#include "recording/Mp3Frames.h"
#include "tests/LogFiles.h"
#include "tests/archive/ReplayedArchive.h"
#include "tests/TestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <mutex>
#include <sstream>
#include <thread>

namespace kalvo {
namespace {

using test::TempDir;

class ArchiveServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        archive = new TempDir;
        test::ReplayAcrossTheHour(archive->Path());
        // Days whose names do not sort by date: 01.12 is newer than 30.11.
        const auto first = Folder("out") + "/12.12.2026 10_59_51.mp3";
        std::filesystem::copy_file(first, Folder("out") + "/01.12.2026 08_00_00.mp3");
        std::filesystem::copy_file(first, Folder("out") + "/30.11.2026 08_00_00.mp3");
        // Things that must never be served.
        std::ofstream(Folder("secret.txt")) << "not for the web";
        std::filesystem::create_symlink(Folder("secret.txt"), Folder("out") + "/12.12.2026 12_00_00.mp3");
        std::ofstream(Folder("out") + "/notes.txt") << "not a recording";
    }
    static void TearDownTestSuite()
    {
        delete archive;
        archive = nullptr;
    }
    static std::string Folder(const std::string& name) { return (archive->Path() / name).string(); }

    static ArchiveFiles Files()
    {
        return ArchiveFiles(Folder("out") + "/", Folder("logs") + "/", "kalvorec", LogKeys::Defaults());
    }

    void Serve(const std::string& token = {}, const std::string& station = {})
    {
        server = std::make_unique<ArchiveServer>(Files(), token);
        server->SetStationName(station);
        std::string error;
        ASSERT_TRUE(server->Start(ListenAddress{"127.0.0.1", 0}, error)) << error;
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    }

    static std::string Bytes(const std::string& path, std::uint64_t begin, std::uint64_t end)
    {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(begin));
        std::string s(end - begin, '\0');
        in.read(s.data(), static_cast<std::streamsize>(s.size()));
        return s;
    }

    static TempDir* archive;
    std::unique_ptr<ArchiveServer> server;
    std::unique_ptr<httplib::Client> client;
};

TempDir* ArchiveServerTest::archive = nullptr;

// D134: the names of recordings and logs, read by hand, as their patterns have them.
TEST(ArchiveNamesTest, RecordingsAndLogsAreKnownByTheirNamesAlone)
{
    const struct {
        const char* Name;
        std::optional<TDateTime> Start;
    } recordings[] = {
        {"12.12.2026 10_59_51.mp3", EncodeDateTime(2026, 12, 12, 10, 59, 51)},
        {"12.12.2026 10_59_51 (2).mp3", EncodeDateTime(2026, 12, 12, 10, 59, 51)},
        {"29.02.2028 23_59_59 (12345).mp3", EncodeDateTime(2028, 2, 29, 23, 59, 59)},
        {"29.02.2027 10_00_00.mp3", std::nullopt},
        {"12.12.2026 24_00_00.mp3", std::nullopt},
        {"12.12.2026 10_60_00.mp3", std::nullopt},
        {"12.12.2026 10_59_51 (123456).mp3", std::nullopt},
        {"12.12.2026 10_59_51 ().mp3", std::nullopt},
        {"12.12.2026 10_59_51 (2.mp3", std::nullopt},
        {"12.12.2026 10_59_51.mp3.part", std::nullopt},
        {"12.12.2026 10-59-51.mp3", std::nullopt},
        {"1a.12.2026 10_59_51.mp3", std::nullopt},
        {"12.12.2026 10_59_51.MP3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& r : recordings) {
        SCOPED_TRACE(r.Name);
        const auto start = RecordingStart(r.Name);
        ASSERT_EQ(start.has_value(), r.Start.has_value());
        if (start) {
            EXPECT_EQ(ToMs(*start), ToMs(*r.Start));
        }
    }
    EXPECT_EQ(ToMs(*LogDay("kalvorec 05.12.2026.log", "kalvorec")), ToMs(EncodeDateTime(2026, 12, 5)));
    for (const char* name : {"kalvorec 05.12.2026.levels", "kalvorec 32.12.2026.log", "other 05.12.2026.log",
                             "kalvorec 05.12.2026.log~", "kalvorec 5.12.2026.log"})
        EXPECT_FALSE(LogDay(name, "kalvorec")) << name;
}

// D134: a month at a time, the newest first, linked to the months beside it.
TEST_F(ArchiveServerTest, TheDaysComeAMonthAtATimeNewestFirstByDateNotByName)
{
    Serve();
    const struct {
        const char* Target;
        int Status;
        std::vector<const char*> Days; // in this order
        std::vector<const char*> Absent;
    } cases[] = {
        {"/", 200, {"/day/2026-12-12", "/day/2026-12-01", "href=\"/?month=2026-11\">← 11.2026</a>"}, {"2026-11-30"}},
        {"/?month=2026-12", 200, {"/day/2026-12-12", "/day/2026-12-01"}, {"2026-11-30", "01.2027"}},
        {"/?month=2026-11",
         200,
         {"/day/2026-11-30", "<b>11.2026</b>", "href=\"/?month=2026-12\">12.2026 →</a>"},
         {"2026-12-01", "← "}},
        {"/?month=2026-10", 200, {"Записей пока нет.", "11.2026 →"}, {"/day/2026", "?month=2026-12"}},
        {"/?month=2026-13", 404, {}, {}},
        {"/?month=12.2026", 404, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        const auto res = client->Get(c.Target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.Status);
        std::size_t at = 0;
        for (const char* day : c.Days) {
            const auto found = res->body.find(day, at);
            EXPECT_NE(found, std::string::npos) << day << " after " << at;
            at = found == std::string::npos ? at : found;
        }
        for (const char* absent : c.Absent)
            EXPECT_EQ(res->body.find(absent), std::string::npos) << absent;
    }
    EXPECT_NE(client->Get("/")->body.find(">12.12.2026<"), std::string::npos);
}

TEST_F(ArchiveServerTest, ADayHasItsFilesWithTheirLengthsItsSilenceAndItsLog)
{
    Serve();
    const auto res = client->Get("/day/2026-12-12");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const std::string& page = res->body;
    const auto json = client->Get("/day/2026-12-12.json");
    ASSERT_TRUE(json);
    EXPECT_NE(page.find("let data = " + json->body + ";"), std::string::npos) << "the page holds the same data";
    QJsonParseError parsed;
    const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(json->body), &parsed).object();
    ASSERT_EQ(parsed.error, QJsonParseError::NoError) << parsed.errorString().toStdString() << "\n" << json->body;
    std::vector<std::pair<std::string, double>> starts;
    for (const auto& f : data["files"].toArray()) {
        starts.emplace_back(f.toObject()["name"].toString().toStdString(), f.toObject()["start"].toDouble());
        EXPECT_GT(f.toObject()["seconds"].toDouble(), 0.0);
    }
    EXPECT_EQ(starts, (std::vector<std::pair<std::string, double>>{{"12.12.2026 10_59_51.mp3", 39590.0},
                                                                   {"12.12.2026 11_00_00.mp3", 39599.0}}))
        << "a link is no recording";
    // D84: the silence is logged where it ended, 10:59:59.000 (the first sample
    // of the buffer that arrived at 11:00:00), with its 5.999 s; no start or
    // exit record is a stretch.
    const QJsonArray marks = data["marks"].toArray();
    ASSERT_EQ(marks.size(), 1) << json->body;
    EXPECT_EQ(marks[0].toObject()["from"].toDouble(), 39593.001);
    EXPECT_EQ(marks[0].toObject()["to"].toDouble(), 39599.0);
    EXPECT_EQ(marks[0].toObject()["kind"].toString(), "silence");
    EXPECT_NE(page.find("Запуск программы"), std::string::npos);
    EXPECT_NE(page.find("Сигнал меньше -60 dB"), std::string::npos);

    for (const char* bad : {"/day/2026-02-30", "/day/12.12.2026", "/day/2026-12-12x"})
        EXPECT_EQ(client->Get(bad)->status, 404) << bad;
}

TEST_F(ArchiveServerTest, ARecordingIsServedWholeOrByRange)
{
    Serve();
    const std::string path = Folder("out") + "/12.12.2026 11_00_00.mp3";
    const auto size = std::filesystem::file_size(path);
    const auto whole = client->Get("/audio/12.12.2026%2011_00_00.mp3");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, Bytes(path, 0, size));
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");

    const auto part = client->Get("/audio/12.12.2026%2011_00_00.mp3", {{"Range", "bytes=1000-1999"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 1000-1999/" + std::to_string(size));
    EXPECT_EQ(part->body, Bytes(path, 1000, 2000));
}

TEST_F(ArchiveServerTest, AClipAcrossTheSplitIsExactlyTheWholeFramesOfTheSpan)
{
    Serve();
    const auto res = client->Get("/clip?from=2026-12-12T10:59:58&to=2026-12-12T11:00:03");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Disposition"),
              "attachment; filename=\"2026-12-12 10_59_58 - 2026-12-12 11_00_03.mp3\"");

    // Worked out here from the files themselves. A file's audio starts a buffer
    // (1 s) before its name, and each file is its own stream: its first frame
    // is its Info tag, and its audio frames run LAME's delay (576 samples) and
    // the decoder's (529) ahead of the audio. The frame that holds 10:59:58
    // (8 s into the first file) to its end, then the second file's frames up
    // to the one that holds 11:00:03 (4 s into it).
    const auto one = Folder("out") + "/12.12.2026 10_59_51.mp3", two = Folder("out") + "/12.12.2026 11_00_00.mp3";
    auto offsets = [](const std::string& path) {
        const auto bytes = test::ReadBytes(path);
        const std::size_t id3 = test::ScanMp3(bytes).Id3Bytes;
        std::vector<std::size_t> at;
        for (std::size_t i = id3; i + 4 <= bytes.size();) {
            Mp3FrameHeader h;
            if (!ParseMp3FrameHeader(bytes.data() + i, bytes.size() - i, h))
                break;
            if (i > id3 || std::string(bytes.begin() + static_cast<std::ptrdiff_t>(id3) + 36,
                                       bytes.begin() + static_cast<std::ptrdiff_t>(id3) + 40) != "Info")
                at.push_back(i);
            i += h.Length;
        }
        at.push_back(bytes.size());
        return at;
    };
    const auto a = offsets(one), b = offsets(two);
    const std::size_t lead = 576 + 529;
    const std::size_t firstFrame = (8 * 44100 + lead) / 1152;        // 307.2: frame 307 holds 8.000 s
    const std::size_t lastFrames = (4 * 44100 + lead + 1151) / 1152; // frames 0..153 cover up to 4.000 s
    // D60: first an Info tag's frame, then three lead-in frames before the one
    // that holds the start (its data reaches back into them).
    const std::size_t leadIn = 3;
    const std::string expected = Bytes(one, a[firstFrame - leadIn], a.back()) + Bytes(two, b[0], b[lastFrames]);
    const std::vector<std::uint8_t> body(res->body.begin(), res->body.end());
    const auto scan = test::ScanMp3(body);
    ASSERT_TRUE(scan.InfoTag);
    const std::size_t head = body.size() - expected.size();
    EXPECT_EQ(res->body.substr(head), expected) << "then exactly those frames";
    const std::size_t frames = (a.size() - 1 - firstFrame) + lastFrames + leadIn;
    EXPECT_EQ(scan.Bitrates.size(), frames);
    EXPECT_EQ(test::DecodeMp3(body).size() / 2, frames * 1152) << "whole frames, no gap and nothing more";
    // A gapless player skips the lead-in and plays the 5 s asked for, with the
    // encoder's silence where the two files' streams meet (some 50 ms).
    EXPECT_NEAR(test::DecodeMp3Gapless(body).size() / 2 / 44100.0, 5.0 + 0.04, 0.04);

    // Its evidence: the span's log lines and the clip's own SHA-256.
    const auto evidence = client->Get("/clip.txt?from=2026-12-12T10:59:58&to=2026-12-12T11:00:03");
    ASSERT_TRUE(evidence);
    ASSERT_EQ(evidence->status, 200);
    const std::string sha = QCryptographicHash::hash(QByteArray::fromStdString(res->body), QCryptographicHash::Sha256)
                                .toHex()
                                .toStdString();
    EXPECT_NE(evidence->body.find("SHA-256: " + sha), std::string::npos) << evidence->body;
    EXPECT_NE(evidence->body.find("Сигнал меньше -60 dB"), std::string::npos) << evidence->body;
}

TEST_F(ArchiveServerTest, WhatIsNotARecordingOrASaneSpanIsRefused)
{
    Serve();
    struct Case {
        std::string target;
        int status;
    };
    const Case cases[] = {
        {"/audio/..%2Fsecret.txt", 404},
        {"/audio/../secret.txt", 404},
        {"/audio/%2Fetc%2Fpasswd", 404},
        {"/audio//etc/passwd", 404},
        {"/audio/notes.txt", 404},
        {"/audio/12.12.2026%2012_00_00.mp3", 404}, // a link to a file outside
        {"/audio/12.12.2026%2010_59_51.mp3%00.txt", 404},
        {"/secret.txt", 404},
        {"/../secret.txt", 404},
        {"/clip?from=2026-12-12T10:00:00&to=2026-12-12T13:00:01", 413},
        {"/clip?from=2026-12-12T11:00:03&to=2026-12-12T10:59:58", 400},
        {"/clip?from=2026-12-12T10:59:58", 400},
        {"/clip?from=12.12.2026%2010:59:58&to=2026-12-12T11:00:03", 400},
        {"/clip?from=2026-12-12T10:59:58%2B24:00&to=2026-12-12T11:00:03", 400},
        {"/clip?from=2026-12-12T10:59:58+01&to=2026-12-12T11:00:03", 400},
        {"/clip?from=2026-12-12T03:00:00&to=2026-12-12T03:00:05", 404},
        {"/clip.txt?from=2026-12-12T10:00:00&to=2026-12-12T14:00:00", 413},
    };
    for (const auto& c : cases) {
        const auto res = client->Get(c.target);
        ASSERT_TRUE(res) << c.target;
        EXPECT_EQ(res->status, c.status) << c.target;
        EXPECT_EQ(res->body.find("not for the web"), std::string::npos) << c.target;
    }
    EXPECT_EQ(client->Post("/clip", "x", "text/plain")->status, 405);
    EXPECT_EQ(client->Delete("/audio/12.12.2026%2010_59_51.mp3")->status, 405);
    EXPECT_TRUE(std::filesystem::exists(Folder("out") + "/12.12.2026 10_59_51.mp3"));
}

TEST_F(ArchiveServerTest, WithATokenEveryRequestNeedsIt)
{
    const std::string token = "k7Q2vX9pLm4wRt8zYb3N";
    Serve(token);
    struct Case {
        httplib::Headers headers;
        int status;
    };
    auto basic = [](const std::string& pair) { return QByteArray::fromStdString(pair).toBase64().toStdString(); };
    // Four wrong tokens: one fewer than locks the client out.
    const Case cases[] = {
        {{}, 401},
        {{{"Authorization", "Bearer wrong"}}, 401},
        {{{"Authorization", "Bearer " + token + "-and-more"}}, 401},
        {{{"Authorization", "Bearer "}}, 401},
        {{{"Authorization", "Basic " + basic("anyone:" + token.substr(0, 19) + "n")}}, 401},
        {{{"Authorization", "Bearer " + token}}, 200},
        {{{"Authorization", "Basic " + basic("anyone:" + token)}}, 200},
        // RFC 9110 section 11.1: a scheme's name in any letter case.
        {{{"Authorization", "bearer " + token}}, 200},
        {{{"Authorization", "BASIC " + basic("anyone:" + token)}}, 200},
    };
    for (const auto& c : cases) {
        const auto res = client->Get("/", c.headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (c.status == 401) {
            EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Basic realm=\"KalvoRec\"");
            EXPECT_EQ(res->body.find(token.substr(0, 8)), std::string::npos) << "the token is never shown";
        }
    }
    for (const char* target : {"/metrics", "/audio/12.12.2026%2010_59_51.mp3"}) {
        EXPECT_EQ(client->Get(target)->status, 401) << target;
        EXPECT_EQ(client->Get(target, {{"Authorization", "Bearer " + token}})->status, 200) << target;
    }
}

// D80: a fifth wrong token locks its client out for a minute, the right token
// too; refusals are counted and each request is logged, never with the token.
TEST_F(ArchiveServerTest, GuessingTheTokenLocksTheGuesserOut)
{
    const std::string token = "k7Q2vX9pLm4wRt8zYb3N";
    server = std::make_unique<ArchiveServer>(Files(), token);
    std::mutex mutex;
    std::vector<std::string> log;
    server->SetAccessLog([&](const std::string& line) {
        std::lock_guard lock(mutex);
        log.push_back(line);
    });
    std::string error;
    ASSERT_TRUE(server->Start(ListenAddress{"127.0.0.1", 0}, error)) << error;
    httplib::Client c("127.0.0.1", server->Port());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.Get("/", {{"Authorization", "Bearer guess" + std::to_string(i)}})->status, 401);
    const auto locked = c.Get("/", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->status, 429);
    EXPECT_EQ(locked->get_header_value("Retry-After"), "60");
    server->Stop();
    std::lock_guard lock(mutex);
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "127.0.0.1 \"GET /\" 401 18");
    EXPECT_NE(log[5].find("\" 429 "), std::string::npos) << log[5];
    for (const auto& line : log)
        EXPECT_EQ(line.find("guess"), std::string::npos) << line;
}

TEST(ArchiveAddress, OnlyLoopbackWithoutAToken)
{
    struct Case {
        std::string text;
        bool ok;
        std::string host;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {":9000", true, "127.0.0.1", 9000},
        {"[::1]:8080", true, "::1", 8080},
        {"0.0.0.0:80", true, "0.0.0.0", 80},
        {"localhost:8081", true, "localhost", 8081},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:70000", false, "", 0},
        {"host name:80", false, "", 0},
    };
    for (const auto& c : cases) {
        ListenAddress a;
        std::string error;
        EXPECT_EQ(ParseListenAddress(c.text, a, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a.Host, c.host) << c.text;
            EXPECT_EQ(a.Port, c.port) << c.text;
        }
    }
    for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
        EXPECT_TRUE(IsLoopback(host)) << host;
    for (const char* host : {"0.0.0.0", "192.168.1.5", "::", "example.org"})
        EXPECT_FALSE(IsLoopback(host)) << host;

    ArchiveServer open(ArchiveFiles("/nonexistent/", "/nonexistent/", "kalvorec", LogKeys::Defaults()), "");
    std::string error;
    EXPECT_FALSE(open.Start(ListenAddress{"0.0.0.0", 0}, error));
    EXPECT_NE(error.find("HttpToken"), std::string::npos) << error;
    // D80: a token must be worth having: 20 characters, 10 of them different.
    for (const char* weak : {"x", "s3cret-token", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "0101010101010101010101"}) {
        ArchiveServer guarded(ArchiveFiles("/nonexistent/", "/nonexistent/", "kalvorec", LogKeys::Defaults()), weak);
        error.clear();
        EXPECT_FALSE(guarded.Start(ListenAddress{"127.0.0.1", 0}, error)) << weak;
        EXPECT_NE(error.find("too easy to guess"), std::string::npos) << error;
    }

    EXPECT_TRUE(SameSecret("abc", "abc"));
    EXPECT_FALSE(SameSecret("abc", "abd"));
    EXPECT_FALSE(SameSecret("abc", "abcd"));
    EXPECT_FALSE(SameSecret("", "a"));
}

// D62: the figures and the pages say which station they are of, its name
// escaped for each (a label value, HTML).
// D82: range requests as RFC 9110 has them, through a real client.
TEST_F(ArchiveServerTest, RangesAreAnsweredAsTheRfcSays)
{
    Serve();
    const std::string target = "/audio/12.12.2026%2011_00_00.mp3";
    const std::string path = Folder("out") + "/12.12.2026 11_00_00.mp3";
    const auto size = std::filesystem::file_size(path);
    const std::string total = std::to_string(size);

    const auto whole = client->Get(target);
    ASSERT_TRUE(whole);
    const std::string etag = whole->get_header_value("ETag");
    const std::string modified = whole->get_header_value("Last-Modified");
    EXPECT_EQ(etag.front(), '"');
    EXPECT_NE(modified.find(" GMT"), std::string::npos) << modified;

    struct Case {
        httplib::Headers headers;
        int status;
        std::string contentRange; // of a single part; "" for none
        std::string body;         // for 200 and 206 of one part
    };
    const Case cases[] = {
        {{{"Range", "bytes=" + total + "-"}}, 416, "bytes */" + total, ""},
        {{{"Range", "bytes=-0"}}, 416, "bytes */" + total, ""},
        {{{"Range", "bytes=" + std::to_string(size - 10) + "-" + std::to_string(size + 5000)}},
         206,
         "bytes " + std::to_string(size - 10) + "-" + std::to_string(size - 1) + "/" + total,
         Bytes(path, size - 10, size)},
        {{{"Range", "bytes=0-,0-"}}, 206, "bytes 0-" + std::to_string(size - 1) + "/" + total, Bytes(path, 0, size)},
        {{{"Range", "items=0-5"}}, 200, "", Bytes(path, 0, size)},
        {{{"Range", "bytes=5-2"}}, 200, "", Bytes(path, 0, size)},
        {{{"Range", "bytes=100-199"}, {"If-Range", etag}}, 206, "bytes 100-199/" + total, Bytes(path, 100, 200)},
        {{{"Range", "bytes=100-199"}, {"If-Range", modified}}, 206, "bytes 100-199/" + total, Bytes(path, 100, 200)},
        {{{"Range", "bytes=100-199"}, {"If-Range", "\"stale\""}}, 200, "", Bytes(path, 0, size)},
        {{{"If-None-Match", etag}}, 304, "", ""},
    };
    for (const auto& c : cases) {
        const auto res = client->Get(target, c.headers);
        ASSERT_TRUE(res);
        const std::string what = c.headers.begin()->second;
        EXPECT_EQ(res->status, c.status) << what;
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange) << what;
        EXPECT_EQ(res->body, c.body) << what;
    }

    // Two ranges apart: multipart/byteranges, each part with its own range and total.
    const auto two = client->Get(target, {{"Range", "bytes=0-9,-10"}});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->status, 206);
    const std::string type = two->get_header_value("Content-Type");
    ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u) << type;
    const std::string boundary = type.substr(type.find('=') + 1);
    const std::string expected = "\r\n--" + boundary + "\r\nContent-Type: audio/mpeg\r\nContent-Range: bytes 0-9/" +
                                 total + "\r\n\r\n" + Bytes(path, 0, 10) + "\r\n--" + boundary +
                                 "\r\nContent-Type: audio/mpeg\r\nContent-Range: bytes " + std::to_string(size - 10) +
                                 "-" + std::to_string(size - 1) + "/" + total + "\r\n\r\n" +
                                 Bytes(path, size - 10, size) + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(two->body, expected);

    // An attack's 735 ranges announce nothing: the whole file, once.
    std::string many = "bytes=";
    for (int i = 0; i < 735; ++i)
        many += (i ? "," : "") + std::string("0-");
    const auto flood = client->Get(target, {{"Range", many}});
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->status, 200);
    EXPECT_EQ(flood->body.size(), size);

    const auto head = client->Head(target);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->get_header_value("Content-Length"), total);
    EXPECT_TRUE(head->body.empty());
}

// D80: answered only under this machine's names, and never inside another site's page.
TEST_F(ArchiveServerTest, PagesAnswerOnlyToTheirOwnHostNamesAndRunOnlyTheirOwnScript)
{
    server = std::make_unique<ArchiveServer>(Files(), "");
    server->SetHostNames({"archive.radio.example"});
    std::string error;
    ASSERT_TRUE(server->Start(ListenAddress{"127.0.0.1", 0}, error)) << error;
    httplib::Client c("127.0.0.1", server->Port());
    const std::string port = std::to_string(server->Port());
    struct Case {
        std::string host;
        int status;
    };
    const Case cases[] = {
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LOCALHOST", 200},
        {"[::1]:" + port, 200},
        {"archive.radio.example", 200},
        {"evil.example", 421},
        {"evil.example:" + port, 421},
        {"archive.radio.example.evil.example", 421},
    };
    for (const auto& k : cases) {
        const auto res = c.Get("/", {{"Host", k.host}});
        ASSERT_TRUE(res) << k.host;
        EXPECT_EQ(res->status, k.status) << k.host;
    }
    const auto day = c.Get("/day/2026-12-12");
    ASSERT_TRUE(day);
    EXPECT_EQ(day->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ(day->get_header_value("X-Content-Type-Options"), "nosniff");
    const std::string policy = day->get_header_value("Content-Security-Policy");
    const auto nonce = policy.find("script-src 'nonce-");
    ASSERT_NE(nonce, std::string::npos) << policy;
    const std::string value = policy.substr(nonce + 18, policy.find('\'', nonce + 18) - nonce - 18);
    EXPECT_NE(day->body.find("<script nonce=\"" + value + "\">"), std::string::npos);
    EXPECT_EQ(day->body.find("<script>"), std::string::npos) << "no script without the nonce";
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
    EXPECT_NE(c.Get("/day/2026-12-12")->get_header_value("Content-Security-Policy"), policy) << "a nonce a page";
    // D86: laid out at a phone's own width.
    EXPECT_NE(day->body.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
              std::string::npos);
}

// Runs a program; its exit status and standard output.
std::pair<int, std::string> RunProgram(const QString& program, const QStringList& args, const QString& folder = {})
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString()};
}

// D123: the evidence is signed with the archive's Ed25519 key and lists each
// source file's SHA-256; openssl and sha256sum check them with no code of ours,
// `kalvorec --verify` checks the clip with it, and a flipped byte fails.
TEST_F(ArchiveServerTest, TheEvidenceIsSignedAndItsClipAndSourcesCheckWithoutUs)
{
    const TempDir keys;
    const std::string keyFile = (keys.Path() / "kalvorec evidence.key").string();
    std::string error;
    const auto key = EvidenceKey::LoadOrCreate(keyFile, error);
    ASSERT_TRUE(key) << error;
    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a secret only its owner reads";
    EXPECT_EQ(EvidenceKey::LoadOrCreate(keyFile, error)->PublicHex(), key->PublicHex()) << "made once, then kept";

    server = std::make_unique<ArchiveServer>(Files(), std::string());
    server->SetEvidenceKey(key);
    ASSERT_TRUE(server->Start(ListenAddress{"127.0.0.1", 0}, error)) << error;
    client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    EXPECT_NE(client->Get("/")->body.find(key->PublicHex()), std::string::npos) << "the public key on the pages";
    const std::string span = "from=2026-12-12T10:59:58&to=2026-12-12T11:00:03";
    const auto clip = client->Get("/clip?" + span);
    const auto evidence = client->Get("/clip.txt?" + span);
    ASSERT_TRUE(clip && evidence);
    const std::string clipFile = (keys.Path() / "clip.mp3").string(),
                      evidenceFile = (keys.Path() / "clip.txt").string();
    std::ofstream(clipFile, std::ios::binary) << clip->body;
    std::ofstream(evidenceFile, std::ios::binary) << evidence->body;
    EXPECT_NE(evidence->body.find("Часы архива при выдаче: "), std::string::npos) << evidence->body;

    // openssl alone: the public key in the evidence is the key file's, and the signature holds.
    const QString folder = QString::fromStdString(keys.Path().string());
    ASSERT_EQ(
        RunProgram("openssl", {"pkey", "-in", QString::fromStdString(keyFile), "-pubout", "-out", "pub.pem"}, folder)
            .first,
        0);
    const auto der = RunProgram("openssl", {"pkey", "-pubin", "-in", "pub.pem", "-outform", "DER"}, folder).second;
    ASSERT_GE(der.size(), 32u);
    EXPECT_EQ(QByteArray::fromStdString(der.substr(der.size() - 32)).toHex().toStdString(), key->PublicHex());
    const std::string mark = "\ned25519-signature ";
    const auto at = evidence->body.rfind(mark);
    ASSERT_NE(at, std::string::npos) << evidence->body;
    const std::string message = evidence->body.substr(0, at + 1);
    EXPECT_NE(message.find("\ned25519-key " + key->PublicHex() + "\n"), std::string::npos);
    std::ofstream((keys.Path() / "signature").string(), std::ios::binary)
        << QByteArray::fromBase64(QByteArray::fromStdString(evidence->body.substr(at + mark.size()))).toStdString();
    auto opensslVerifies = [&](const std::string& text) {
        std::ofstream((keys.Path() / "message").string(), std::ios::binary) << text;
        return RunProgram("openssl",
                          {"pkeyutl", "-verify", "-pubin", "-inkey", "pub.pem", "-rawin", "-in", "message", "-sigfile",
                           "signature"},
                          folder)
                   .first == 0;
    };
    EXPECT_TRUE(opensslVerifies(message));
    std::string changed = message;
    changed[changed.find("SHA-256: ") + 9] ^= 1;
    EXPECT_FALSE(opensslVerifies(changed)) << "one bit changed";

    // sha256sum alone: the source files' lines.
    std::string sums;
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 66 && line.compare(64, 2, "  ") == 0)
            sums += line + "\n";
    EXPECT_EQ(std::count(sums.begin(), sums.end(), '\n'), 2) << message;
    std::ofstream((keys.Path() / "sources.sha256").string()) << sums;
    EXPECT_EQ(RunProgram("sha256sum", {"-c", QString::fromStdString((keys.Path() / "sources.sha256").string())},
                         QString::fromStdString(Folder("out")))
                  .first,
              0);

    // kalvorec --verify, with the key given as the pages show it.
    std::ofstream((keys.Path() / "empty.ini").string()).close();
    auto verify = [&](const std::string& clipPath, const std::string& evidencePath, const std::string& hex) {
        return RunProgram(KALVO_PROGRAM, {"--verify", QString::fromStdString(clipPath),
                                          QString::fromStdString(evidencePath), "--key", QString::fromStdString(hex),
                                          "--config", QString::fromStdString((keys.Path() / "empty.ini").string()),
                                          "--set", QString::fromStdString("PathWav=" + Folder("out"))});
    };
    const auto good = verify(clipFile, evidenceFile, key->PublicHex());
    EXPECT_EQ(good.first, 0) << good.second;
    for (const char* line :
         {"подпись: верна", "ключ: тот, что указан", "фрагмент: SHA-256 совпадает",
          "исходный файл 12.12.2026 10_59_51.mp3: SHA-256 совпадает", "фрагмент и доказательство верны"})
        EXPECT_NE(good.second.find(line), std::string::npos) << line << "\n" << good.second;

    std::string flipped = clip->body;
    flipped[flipped.size() / 2] ^= 1;
    const std::string flippedClip = (keys.Path() / "flipped.mp3").string();
    std::ofstream(flippedClip, std::ios::binary) << flipped;
    const std::string changedEvidence = (keys.Path() / "changed.txt").string();
    std::ofstream(changedEvidence, std::ios::binary) << changed + evidence->body.substr(at + 1);
    struct Case {
        std::string clip, evidence, key, says;
    };
    const std::string otherKey(64, 'a');
    for (const Case& c : {Case{flippedClip, evidenceFile, key->PublicHex(), "фрагмент: SHA-256 НЕ СОВПАДАЕТ"},
                          Case{clipFile, changedEvidence, key->PublicHex(), "подпись: НЕВЕРНА"},
                          Case{clipFile, evidenceFile, otherKey, "ключ: НЕ тот, что указан"}}) {
        const auto bad = verify(c.clip, c.evidence, c.key);
        EXPECT_EQ(bad.first, 1) << bad.second;
        EXPECT_NE(bad.second.find(c.says), std::string::npos) << c.says << "\n" << bad.second;
        EXPECT_NE(bad.second.find("фрагмент и доказательство НЕ верны"), std::string::npos) << bad.second;
    }
}

// D123: the evidence tells the clock's state the log recorded last before the
// span (the day before's, when the day has none yet), and the archive's now.
TEST(EvidenceClockTest, TheClockIsAsTheLogRecordedItLastBeforeTheSpan)
{
    const test::ScopedTimeZone utc("UTC");
    const TempDir folder;
    const std::string logs = folder.Folder();
    test::WriteLogFile(logs + "kalvorec 11.12.2026.log",
                       {test::MakeLogRecord(EventClock, EncodeDateTime(2026, 12, 11, 23, 0, 0), 1, 0.002 / 86400)});
    test::WriteLogFile(logs + "kalvorec 12.12.2026.log",
                       {test::MakeLogRecord(EventClock, EncodeDateTime(2026, 12, 12, 10, 0, 0), 0, 0),
                        test::MakeLogRecord(EventClock, EncodeDateTime(2026, 12, 12, 12, 0, 0), 1, 0.0005 / 86400)});
    const ArchiveFiles files(logs, logs, "kalvorec", LogKeys::Defaults());
    struct Case {
        TDateTime from;
        const char* says;
    };
    for (const Case& c :
         {Case{EncodeDateTime(2026, 12, 12, 9, 0, 0), "Часы синхронизированы, оценка погрешности 2.000 мс"},
          Case{EncodeDateTime(2026, 12, 12, 11, 0, 0), "Часы не синхронизированы"},
          Case{EncodeDateTime(2026, 12, 12, 12, 0, 0), "Часы синхронизированы, оценка погрешности 0.500 мс"}}) {
        const std::string text = EvidenceClock(files, ClockReading{c.from, 0}, ClockState{true, 1500, 0});
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("Часы архива при выдаче: синхронизированы, оценка погрешности 1.500 мс"), std::string::npos)
            << text;
    }
    EXPECT_NE(EvidenceClock(files, ClockReading{EncodeDateTime(2026, 12, 11, 1, 0, 0), 0}, ClockState{})
                  .find("(в журнале нет записи о часах)"),
              std::string::npos);
}

// D83: the evidence lists what overlaps the span and says what the clip lacks.
TEST_F(ArchiveServerTest, TheEvidenceNamesWhatItCoversAndWhatIsMissing)
{
    Serve();
    struct Case {
        const char* span;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        // Inside the logged silence (10:59:53.001 to 10:59:59): its line, though it was logged after the span.
        {"from=2026-12-12T10:59:54&to=2026-12-12T10:59:57",
         {"Сигнал меньше -60 dB", "Нет записи:\n  (пропусков нет)"},
         {"(событий нет)"}},
        // Partly before the recordings (the first audio, by its tag, is of 10:59:50.000; D120: the
        // codec's lead before it is no audio): the gap is named.
        {"from=2026-12-12T10:59:40&to=2026-12-12T10:59:52",
         {"Нет записи:\n  12.12.2026 10:59:40.000 - 12.12.2026 10:59:50.000",
          "Запрошено: 12.12.2026 10:59:40.000 - 12.12.2026 10:59:52.000", "В файле фрагмента пропуски не заполнены"},
         {"ещё не записано"}},
        // Past the newest file's last frame: the clip ends there and says so.
        {"from=2026-12-12T11:00:05&to=2026-12-12T11:00:30",
         {"ещё не записано: фрагмент кончается на последнем записанном кадре", "12.12.2026 11_00_00.mp3 байты"},
         {}},
    };
    for (const auto& c : cases) {
        const auto res = client->Get(std::string("/clip.txt?") + c.span);
        ASSERT_TRUE(res) << c.span;
        ASSERT_EQ(res->status, 200) << c.span;
        for (const auto& text : c.present)
            EXPECT_NE(res->body.find(text), std::string::npos) << c.span << "\n" << res->body;
        for (const auto& text : c.absent)
            EXPECT_EQ(res->body.find(text), std::string::npos) << c.span << "\n" << res->body;
    }
    // The same span twice is the same frames, to the byte.
    const auto a = client->Get("/clip?from=2026-12-12T11:00:05&to=2026-12-12T11:00:30");
    const auto b = client->Get("/clip?from=2026-12-12T11:00:05&to=2026-12-12T11:00:30");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->body, b->body);
    // D86: a browser is told why in a page of its language, with the way back to the day.
    const auto refused = client->Get("/clip?from=2026-12-12T03:00:00&to=2026-12-12T03:00:05",
                                     {{"Accept", "text/html"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404);
    EXPECT_NE(refused->body.find("В этом промежутке записей нет."), std::string::npos) << refused->body;
    EXPECT_NE(refused->body.find("href=\"/day/2026-12-12\""), std::string::npos) << refused->body;
    // An hour of one digit, as people type it.
    EXPECT_EQ(client->Get("/clip.txt?from=2026-12-12T10:59:54&to=2026-12-12T11:0:01")->status, 400)
        << "minutes take two digits";
    EXPECT_EQ(client->Get("/clip.txt?from=2026-12-12T10:59:54&to=2026-12-12T9:00:01")->status, 400)
        << "before its start";
}

// D120: the evidence's recorded stretches took in the codec's padding: two
// files' stretches overlapped at their join (13:59:59.014 / 13:59:58.975) and
// a file's ran past its audio. Each piece holds its file's audio only, and the
// two files of the split join where one's audio ends and the next's begins.
TEST_F(ArchiveServerTest, TheRecordedStretchesAreTheFilesAudioAndJoinWithoutOverlap)
{
    const ArchiveFiles files = Files();
    const ClockReading from = FirstReadingOf(EncodeDateTime(2026, 12, 12, 10, 59, 50));
    const ClockReading to = FirstReadingOf(EncodeDateTime(2026, 12, 12, 11, 0, 5));
    std::string error;
    const ClipPlan plan = PlanClip(files, from, to, error);
    ASSERT_EQ(plan.Pieces.size(), 2u) << error;
    const auto recordings = files.RecordingsAround(from, to);
    ASSERT_EQ(recordings.size(), 2u);
    const std::int64_t firstEnd = recordings[0].Start.UniversalMs() + std::llround(recordings[0].Seconds() * 1000.0);
    EXPECT_EQ(plan.Pieces[0].FromMs, recordings[0].Start.UniversalMs()) << "the first file's first sample";
    EXPECT_EQ(plan.Pieces[0].ToMs, firstEnd) << "its last, not its padding";
    EXPECT_EQ(plan.Pieces[1].FromMs, recordings[1].Start.UniversalMs());
    EXPECT_LE(plan.Pieces[0].ToMs, plan.Pieces[1].FromMs) << "no overlap at the join";
    EXPECT_NEAR(static_cast<double>(plan.Pieces[1].FromMs - plan.Pieces[0].ToMs), 0.0, 1.0)
        << "and no gap: the audio runs on across the split";
}

// A FIFO planted under a recording's name is no recording, and holds nothing up.
// D135: a day's data is kept while its files, log and levels stay, and is
// made again when any of them changes: today's log part by the log alone.
// D140: a clip's evidence names the title on air as its span begins and
// those that came on within it, not one after it.
TEST_F(ArchiveServerTest, TheEvidenceNamesWhatWasOnAir)
{
    TempDir own;
    const std::string out = own.Folder() + "out/", logs = own.Folder() + "logs/";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(logs);
    std::filesystem::copy_file(std::filesystem::path(Folder("out")) / "12.12.2026 10_59_51.mp3",
                               out + "12.12.2026 10_59_51.mp3");
    const std::int32_t offset = ReadingsOf(EncodeDateTime(2026, 12, 12, 10, 59, 0)).front().UtcOffsetSeconds;
    const struct {
        int Second;
        const char* Title;
    } titles[] = {{30, "Before it"}, {45, "On as it begins"}, {54, "Within it"}, {58, "After it"}};
    for (const auto& t : titles) {
        std::string error;
        ASSERT_TRUE(AppendNowPlaying(
            logs + "kalvorec", {ClockReading{EncodeDateTime(2026, 12, 12, 10, 59, t.Second), offset}, t.Title}, error))
            << error;
    }
    server = std::make_unique<ArchiveServer>(ArchiveFiles(out, logs, "kalvorec", LogKeys::Defaults()), "");
    std::string error;
    ASSERT_TRUE(server->Start(ListenAddress{"127.0.0.1", 0}, error)) << error;
    httplib::Client c("127.0.0.1", server->Port());
    const auto res = c.Get("/clip.txt?from=2026-12-12T10:59:52&to=2026-12-12T10:59:56");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->body.find("В эфире: Before it"), std::string::npos) << res->body;
    const auto begins = res->body.find("10:59:45  В эфире: On as it begins");
    const auto within = res->body.find("10:59:54  В эфире: Within it");
    EXPECT_NE(begins, std::string::npos) << res->body;
    EXPECT_NE(within, std::string::npos) << res->body;
    EXPECT_LT(begins, within) << res->body;
    EXPECT_EQ(res->body.find("After it"), std::string::npos) << res->body;
}

TEST_F(ArchiveServerTest, ADaysDataFollowsItsLogAndItsFiles)
{
    TempDir own;
    const std::string out = own.Folder() + "out/", logs = own.Folder() + "logs/";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(logs);
    const auto recording = std::filesystem::path(Folder("out")) / "12.12.2026 10_59_51.mp3";
    std::filesystem::copy_file(recording, out + "05.12.2026 08_00_00.mp3");
    std::filesystem::copy_file(recording, out + "06.12.2026 08_00_00.mp3"); // the newest
    server = std::make_unique<ArchiveServer>(ArchiveFiles(out, logs, "kalvorec", LogKeys::Defaults()), "");
    std::string error;
    ASSERT_TRUE(server->Start(ListenAddress{"127.0.0.1", 0}, error)) << error;
    httplib::Client c("127.0.0.1", server->Port());
    auto count = [&](const char* day, const char* member) {
        const auto res = c.Get(std::string("/day/") + day + ".json");
        EXPECT_TRUE(res && res->status == 200);
        const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(res ? res->body : "")).object();
        return data[member].toArray().size();
    };
    std::vector<LogRecord> records;
    for (const auto& [day, date] :
         {std::pair("2026-12-05", EncodeDateTime(2026, 12, 5)), std::pair("2026-12-06", EncodeDateTime(2026, 12, 6))}) {
        SCOPED_TRACE(day);
        const std::string log = logs + "kalvorec " + FormatDateText(date) + ".log";
        records = {test::MakeLogRecord(EventSilence, date + 0.1, 0, 0.0001)};
        test::WriteLogFile(log, records);
        EXPECT_EQ(count(day, "lines"), 1);
        EXPECT_EQ(count(day, "marks"), 1);
        records.push_back(test::MakeLogRecord(EventCaptureLost, date + 0.2, 0, 0.00002));
        test::WriteLogFile(log, records);
        EXPECT_EQ(count(day, "lines"), 2);
        EXPECT_EQ(count(day, "files"), 1);
        // D140: a title kept beside the log is one of the day's lines, in its place by time.
        ASSERT_TRUE(AppendNowPlaying(logs + "kalvorec", {ClockReading{date + 0.15, 0}, "Песня\tдня"}, error)) << error;
        EXPECT_EQ(count(day, "lines"), 3);
        const auto res = c.Get(std::string("/day/") + day + ".json");
        ASSERT_TRUE(res);
        const QJsonArray lines =
            QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object()["lines"].toArray();
        EXPECT_EQ(lines[1].toObject()["line"].toString().toStdString().substr(22), "В эфире: Песня дня");
        EXPECT_EQ(count(day, "marks"), 2);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the folder's time moves on
    std::filesystem::copy_file(recording, out + "05.12.2026 09_00_00.mp3");
    EXPECT_EQ(count("2026-12-05", "files"), 2);
    EXPECT_EQ(count("2026-12-05", "lines"), 3);
}

TEST_F(ArchiveServerTest, AFifoUnderARecordingsNameIsRefusedAtOnce)
{
    const std::string fifo = Folder("fifo-out");
    std::filesystem::create_directories(fifo);
    ASSERT_EQ(::mkfifo((fifo + "/12.12.2026 13_00_00.mp3").c_str(), 0600), 0);
    server = std::make_unique<ArchiveServer>(
        ArchiveFiles(fifo + "/", Folder("logs") + "/", "kalvorec", LogKeys::Defaults()), "");
    std::string error;
    ASSERT_TRUE(server->Start(ListenAddress{"127.0.0.1", 0}, error)) << error;
    httplib::Client c("127.0.0.1", server->Port());
    c.set_read_timeout(20, 0);
    for (const char* target : {"/audio/12.12.2026%2013_00_00.mp3",
                               "/clip?from=2026-12-12T12:59:59&to=2026-12-12T13:00:05", "/day/2026-12-12"}) {
        const auto res = c.Get(target);
        ASSERT_TRUE(res) << target << ": no answer";
        EXPECT_NE(res->status, 200 * (std::string(target).rfind("/day", 0) == 0 ? 0 : 1)) << target;
    }
}

// D96: a span's levels as JSON, and its integrated loudness and true peak as
// ffmpeg's ebur128 filter measures the same audio; the day page carries the
// overview its lines draw. D131: and in buckets.
TEST_F(ArchiveServerTest, LevelsOfASpanAgreeWithFfmpegOnTheSameAudio)
{
    Serve();
    const auto res = client->Get("/levels.json?from=2026-12-12T10:59:50&to=2026-12-12T11:00:10");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(res->body));
    ASSERT_TRUE(json.isObject()) << res->body.substr(0, 300);
    const QJsonArray seconds = json["seconds"].toArray();
    ASSERT_EQ(seconds.size(), 20) << "the whole input, a second each";
    EXPECT_EQ(seconds[0]["end"].toString().toStdString().rfind("2026-12-12T10:59:51.000", 0), 0u);
    EXPECT_TRUE(seconds[5]["momentary_lufs"].isNull()) << "digital silence has no loudness";

    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostats", "-hide_banner", "-i", QString::fromStdString(Folder("in.wav")), "-af",
                            "ebur128=peak=true", "-f", "null", "-"});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    const std::string summary = ffmpeg.readAllStandardError().toStdString();
    const auto at = [&](const std::string& key) { return test::NumberAfter(summary, key); };
    ASSERT_NE(summary.find("Summary:"), std::string::npos) << summary;
    EXPECT_NEAR(json["integrated_lufs"].toDouble(), at("I:"), 0.1) << summary;
    EXPECT_NEAR(json["true_peak_dbtp"].toDouble(), at("Peak:"), 0.2) << summary;
    EXPECT_TRUE(json["lra_lu"].isDouble());

    const auto day = client->Get("/day/2026-12-12");
    ASSERT_TRUE(day);
    EXPECT_NE(day->body.find("\"loud\":[[39590,"), std::string::npos) << "10:59:50 is 39590 s into the day";

    // D131: in buckets of 5 s, as columns: each bucket the loudest of its seconds.
    const auto coarse = client->Get("/levels.json?from=2026-12-12T10:59:50&to=2026-12-12T11:00:10&res=5");
    ASSERT_TRUE(coarse);
    ASSERT_EQ(coarse->status, 200) << coarse->body;
    const QJsonDocument buckets = QJsonDocument::fromJson(QByteArray::fromStdString(coarse->body));
    ASSERT_EQ(buckets["bucket"].toArray(), (QJsonArray{0, 1, 2, 3}));
    for (int k = 0; k < 4; ++k) {
        double loudest = -1e9;
        for (int s = 5 * k; s < 5 * k + 5; ++s)
            if (!seconds[s]["momentary_lufs"].isNull())
                loudest = std::max(loudest, seconds[s]["momentary_lufs"].toDouble());
        const QJsonValue got = buckets["momentary_lufs"].toArray()[k];
        if (loudest == -1e9)
            EXPECT_TRUE(got.isNull()) << "bucket " << k;
        else
            EXPECT_NEAR(got.toDouble(), loudest, 0.051) << "bucket " << k;
    }
    EXPECT_EQ(buckets["integrated_lufs"], json["integrated_lufs"]);

    // D136: res=1 each second in the same columns, an offset taken (as the day page asks for an hour).
    const int offset = QDateTime(QDate(2026, 12, 12), QTime(10, 59, 50)).offsetFromUtc() / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%s%02d:%02d", offset < 0 ? "-" : "%2B", std::abs(offset) / 60,
                  std::abs(offset) % 60);
    const auto fine = client->Get(std::string("/levels.json?from=2026-12-12T10:59:50") + zone +
                                  "&to=2026-12-12T11:00:09.999" + zone + "&res=1");
    ASSERT_TRUE(fine);
    ASSERT_EQ(fine->status, 200) << fine->body;
    const QJsonDocument each = QJsonDocument::fromJson(QByteArray::fromStdString(fine->body));
    ASSERT_EQ(each["bucket"].toArray().size(), 20);
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(each["bucket"].toArray()[k].toInt(), k);
        const QJsonValue full = seconds[k]["shortterm_lufs"], got = each["shortterm_lufs"].toArray()[k];
        EXPECT_EQ(got.isNull(), full.isNull());
        EXPECT_NEAR(got.toDouble(), full.toDouble(), 0.051);
    }

    for (const char* bad :
         {"/levels.json?from=2026-12-12T11:00:00&to=2026-12-12T10:00:00", "/levels.json?from=2026-12-12T10:00:00",
          "/levels.json?from=x&to=y", "/levels.json?from=2026-12-12T10:59:50&to=2026-12-12T11:00:10&res=0",
          "/levels.json?from=2026-12-12T10:59:50&to=2026-12-12T11:00:10&res=2.5",
          "/levels.json?from=2026-12-12T10:59:50&to=2026-12-12T11:00:10&res=3601"})
        EXPECT_EQ(client->Get(bad)->status, 400) << bad;
    EXPECT_EQ(client->Get("/levels.json?from=2026-12-10T10:00:00&to=2026-12-12T10:00:00")->status, 413);
}

// D96: the day page's overview is kept and read on as today's levels file
// grows; a file put in its place is read afresh.
TEST(ArchiveLoudness, TheOverviewReadsOnAsTheFileGrowsAndAfreshWhenItIsAnother)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "out");
    const TDateTime day = EncodeDateTime(2026, 12, 12);
    const std::string path = LevelsFileName(dir.Folder() + "kalvorec", day);
    const std::int64_t start = FirstReadingOf(day).UniversalMs();
    auto append = [&](const std::string& file, std::int64_t second, double shortTerm) {
        LevelSecond s;
        s.EndUniversalMs = start + second * 1000;
        s.ShortTerm = shortTerm;
        s.TruePeak = {shortTerm + 10, shortTerm + 11};
        std::ofstream out(file, std::ios::binary | std::ios::app);
        if (out.tellp() == 0) {
            const auto header = LevelsHeader();
            out.write(reinterpret_cast<const char*>(header.data()), header.size());
        }
        const auto record = EncodeLevelSecond(s);
        out.write(reinterpret_cast<const char*>(record.data()), record.size());
    };
    const ArchiveFiles files(dir.Folder() + "out/", dir.Folder(), "kalvorec", LogKeys::Defaults());
    EXPECT_TRUE(files.LoudnessOf(day).empty()) << "no file, no overview";

    append(path, 1, -30); // the first second: bucket 0
    append(path, 5, -20);
    auto buckets = files.LoudnessOf(day);
    ASSERT_EQ(buckets.size(), 1u);
    EXPECT_DOUBLE_EQ(buckets[0].ShortTerm, -20);
    EXPECT_DOUBLE_EQ(buckets[0].TruePeak, -9);

    append(path, 35, -25); // began at 34 s: bucket 3
    buckets = files.LoudnessOf(day);
    ASSERT_EQ(buckets.size(), 4u);
    EXPECT_DOUBLE_EQ(buckets[0].ShortTerm, -20) << "kept from the first look";
    EXPECT_DOUBLE_EQ(buckets[3].ShortTerm, -25);
    EXPECT_EQ(buckets[1].ShortTerm, NoLoudness);

    // Another file under the name (a restore, a copy): only what it holds.
    const std::string other = dir.Folder() + "other.levels";
    append(other, 11, -40);
    append(other, 12, -41);
    append(other, 13, -42);
    std::filesystem::rename(other, path);
    buckets = files.LoudnessOf(day);
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0].ShortTerm, NoLoudness);
    EXPECT_DOUBLE_EQ(buckets[1].ShortTerm, -40);
}

// D98: a moment as people type it, relative days by the given today.
TEST(GoTo, AMomentIsReadAsPeopleTypeIt)
{
    const TDateTime today = EncodeDateTime(2026, 12, 13, 15, 40, 0);
    const struct {
        const char* text;
        const char* path; // nullptr: not read
    } cases[] = {
        {"12.12.2026 9:05", "/day/2026-12-12#t=09:05:00"},
        {"  12.12.2026   10:59:55 ", "/day/2026-12-12#t=10:59:55"},
        {"2026-12-12T10:59:55", "/day/2026-12-12#t=10:59:55"},
        {"2026-12-12 06:00", "/day/2026-12-12#t=06:00:00"},
        {"12.12.2026", "/day/2026-12-12"},
        {"вчера 14:00", "/day/2026-12-12#t=14:00:00"},
        {"Вчера", "/day/2026-12-12"},
        {"yesterday 0:00:01", "/day/2026-12-12#t=00:00:01"},
        {"Today 6:00", "/day/2026-12-13#t=06:00:00"},
        {"сегодня", "/day/2026-12-13"},
        {"9:05", "/day/2026-12-13#t=09:05:00"},
        {"1.3.2026 7:00", "/day/2026-03-01#t=07:00:00"},
        {"31.02.2026 9:00", nullptr},
        {"12.12.2026 24:00", nullptr},
        {"9:60", nullptr},
        {"tomorrow", nullptr},
        {"", nullptr},
        {"12.12.2026 9:05 <script>", nullptr},
        // D129: milliseconds, and a day without its year: the latest up to today.
        {"9:15:00.500", "/day/2026-12-13#t=09:15:00.500"},
        {"12.12.2026 9:15:00,25", "/day/2026-12-12#t=09:15:00.250"},
        {"10.12 9:15", "/day/2026-12-10#t=09:15:00"},
        {"13.12", "/day/2026-12-13"},
        {"14.12 9:15", "/day/2025-12-14#t=09:15:00"},
        {"29.2 9:15", nullptr},
        {"9:15.500", nullptr},
    };
    for (const auto& c : cases) {
        const auto target = ParseGoTo(c.text, today);
        ASSERT_EQ(target.has_value(), c.path != nullptr) << c.text;
        if (target) {
            EXPECT_EQ(GoToPath(*target), c.path) << c.text;
        }
    }
}

TEST_F(ArchiveServerTest, EveryPageGoesToATypedMoment)
{
    Serve();
    for (const char* page : {"/", "/day/2026-12-12"}) {
        const auto res = client->Get(page);
        ASSERT_TRUE(res);
        EXPECT_NE(res->body.find("<form class=\"goto\" action=\"/go\" method=\"get\""), std::string::npos) << page;
    }
    const auto there = client->Get("/go?at=12.12.2026%2010%3A59%3A55");
    ASSERT_TRUE(there);
    EXPECT_EQ(there->status, 303);
    EXPECT_EQ(there->get_header_value("Location"), "/day/2026-12-12#t=10:59:55");
    const auto bad = client->Get("/go?at=%3Cb%3Elater%3C%2Fb%3E", {{"Accept", "text/html"}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_NE(bad->body.find("&lt;b&gt;later&lt;/b&gt;"), std::string::npos) << "said back, as text";
    EXPECT_NE(bad->body.find("action=\"/go\""), std::string::npos) << "with the form to try again";
}

TEST_F(ArchiveServerTest, MetricsCountTheArchiveAndPagesNameTheStation)
{
    Serve({}, "Radio \"A\" <1>");
    const auto res = client->Get("/metrics");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->get_header_value("Content-Type").find("text/plain; version=0.0.4"), std::string::npos);
    EXPECT_NE(res->body.find("\nkalvorec_archive_recordings{station=\"Radio \\\"A\\\" <1>\"} 4\n"), std::string::npos)
        << res->body;
    EXPECT_NE(res->body.find("\nkalvorec_archive_dates{station=\"Radio \\\"A\\\" <1>\"} 3\n"), std::string::npos)
        << res->body;
    EXPECT_NE(res->body.find("# TYPE kalvorec_archive_bytes gauge"), std::string::npos);
    // D137: the closed days' bytes come from their summaries; the sum is still every recording's.
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder("out")))
        if (entry.is_regular_file() && !entry.is_symlink() && entry.path().extension() == ".mp3")
            bytes += entry.file_size();
    for (int look = 0; look < 2; ++look) {
        const auto again = client->Get("/metrics");
        ASSERT_TRUE(again);
        EXPECT_NE(again->body.find("\nkalvorec_archive_bytes{station=\"Radio \\\"A\\\" <1>\"} " +
                                   std::to_string(bytes) + "\n"),
                  std::string::npos)
            << again->body;
    }
    for (const char* page : {"/", "/day/2026-12-12"}) {
        const auto html = client->Get(page);
        ASSERT_TRUE(html) << page;
        EXPECT_NE(html->body.find(" — Radio &quot;A&quot; &lt;1&gt;</title>"), std::string::npos) << html->body;
        EXPECT_EQ(html->body.find("<1>"), std::string::npos) << page;
    }
}

} // namespace
} // namespace kalvo

namespace kalvo {
namespace {

// D58, D54, D60: a clip across the split, measured on the decoded audio (not
// on the archive's model): clicks at known moments of the input, found in the
// clip, tell when its first and last samples were heard. Played gaplessly it
// starts and ends at the requested moments.
TEST(ArchiveClip, AClipAcrossTheSplitStartsAndEndsWithinAFrameOfTheRequestedMoments)
{
    TempDir dir;
    const auto folder = [&](const char* name) { return (dir.Path() / name).string(); };
    // 20 s from 10:59:50 (the split at 11:00): a click of 5 ms every 250 ms.
    constexpr std::int64_t Every = 11025, Offset = 300, Click = 220;
    std::vector<std::int16_t> pcm(20 * 44100 * 2, 0);
    for (std::int64_t at = Offset; at + Click < 20 * 44100; at += Every)
        for (std::int64_t k = 0; k < Click; ++k)
            pcm[static_cast<std::size_t>(2 * (at + k))] = pcm[static_cast<std::size_t>(2 * (at + k) + 1)] =
                static_cast<std::int16_t>(16000 * std::sin(2 * 3.14159265358979 * 2000 * k / 44100.0));
    const std::string wav = folder("in.wav");
    test::WriteWav(wav, pcm);
    std::ofstream(folder("k.ini")).close(); // the defaults
    QProcess p;
    p.start(KALVO_PROGRAM,
            {"--replay", QString::fromStdString(wav), "--start", "12.12.2026 10:59:50", "--config",
             QString::fromStdString(folder("k.ini")), "--log-dir", QString::fromStdString(folder("")), "--set",
             QString::fromStdString("PathWav=" + folder("out")), "--set", "ChkSignalLowDetect=No"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ASSERT_EQ(test::FileNames(folder("out")).size(), 2u);

    ArchiveServer server(ArchiveFiles(folder("out") + "/", folder("") + "/", "kalvorec", LogKeys::Defaults()), "");
    std::string error;
    ASSERT_TRUE(server.Start(ListenAddress{"127.0.0.1", 0}, error)) << error;
    httplib::Client client("127.0.0.1", server.Port());
    // Seconds after 10:59:50 of the requested span.
    const double from = 7.1, to = 12.6;
    const auto res = client.Get("/clip?from=2026-12-12T10:59:57.100&to=2026-12-12T11:00:02.600");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    // As a gapless player plays it (D60: the clip's Info tag skips its lead-in).
    const auto clip = test::DecodeMp3Gapless(std::vector<std::uint8_t>(res->body.begin(), res->body.end()));
    const std::int64_t length = static_cast<std::int64_t>(clip.size() / 2);

    // The clicks' onsets in the clip: loud after a stretch of quiet.
    std::vector<std::int64_t> onsets;
    std::int64_t quiet = 10000;
    for (std::int64_t k = 0; k < length; ++k) {
        if (std::abs(clip[static_cast<std::size_t>(2 * k)]) > 6000) {
            if (quiet > 2000)
                onsets.push_back(k);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    ASSERT_GE(onsets.size(), 15u);
    auto clickNear = [&](double seconds) { // the click of the input nearest to a moment
        const double n = std::round((seconds * 44100 - Offset) / Every);
        return (n * Every + Offset) / 44100.0;
    };
    // The first click found fixes when the clip's first sample was heard.
    const double firstClick = clickNear(from + onsets.front() / 44100.0);
    const double start = firstClick - onsets.front() / 44100.0;
    EXPECT_NEAR(start, from, 0.002) << "the clip starts at the moment asked";
    // The last click fixes when its last sample was heard (the split's
    // encoder silence, some 50 ms, lies between).
    const double lastClick = clickNear(start + onsets.back() / 44100.0 - 0.05);
    const double end = lastClick + static_cast<double>(length - onsets.back()) / 44100.0;
    EXPECT_NEAR(end, to, 0.002) << "and ends at the moment asked";

    // D119: a clip of the file being recorded (its Info tag's frame still a
    // header and zeros) is the same bytes as once it is closed, and as exact.
    // Its kept frame was taken for audio: 65 ms off, and other bytes later.
    const std::string newest = folder("out") + "/" + test::FileNames(folder("out")).back();
    const auto closed = test::ReadBytes(newest);
    auto recording = closed;
    const std::size_t tag = Id3TagSize(closed.data(), closed.size());
    Mp3FrameHeader head;
    ASSERT_TRUE(ParseMp3FrameHeader(closed.data() + tag, closed.size() - tag, head));
    std::fill(recording.begin() + static_cast<std::ptrdiff_t>(tag + 6),
              recording.begin() + static_cast<std::ptrdiff_t>(tag + head.Length), 0);
    const auto write = [&](const std::vector<std::uint8_t>& bytes) {
        std::ofstream(newest, std::ios::binary | std::ios::in | std::ios::out)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const char* span = "/clip?from=2026-12-12T11:00:00.600&to=2026-12-12T11:00:03.100";
    write(recording);
    const auto whileRecorded = client.Get(span);
    ASSERT_TRUE(whileRecorded);
    ASSERT_EQ(whileRecorded->status, 200) << whileRecorded->body;
    write(closed);
    const auto onceClosed = client.Get(span);
    ASSERT_TRUE(onceClosed);
    EXPECT_EQ(whileRecorded->body.size(), onceClosed->body.size());
    EXPECT_TRUE(whileRecorded->body == onceClosed->body) << "the same bytes, before and after the close";
    const auto played = test::DecodeMp3Gapless(
        std::vector<std::uint8_t>(whileRecorded->body.begin(), whileRecorded->body.end()));
    EXPECT_NEAR(played.size() / 2 / 44100.0, 2.5, 0.002) << "exactly the span";
    std::int64_t firstLoud = -1;
    for (std::size_t k = 0; k < played.size() / 2 && firstLoud < 0; ++k)
        if (std::abs(played[2 * k]) > 6000)
            firstLoud = static_cast<std::int64_t>(k);
    ASSERT_GE(firstLoud, 0);
    const double heard = 10.6 + firstLoud / 44100.0; // seconds after 10:59:50
    EXPECT_NEAR(heard, clickNear(heard), 0.002) << "its first click where the input has one";
}

} // namespace
} // namespace kalvo

namespace kalvo {
namespace {

// A recording of frames of silence at 128 kbit/s, with the program's ID3 tag
// of a start time when one is given.
void WriteSilentRecording(const std::filesystem::path& file, std::optional<ClockReading> tagged, int frames)
{
    std::vector<std::uint8_t> frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    std::vector<std::uint8_t> bytes;
    if (tagged)
        bytes = RecordingId3Tag(*tagged);
    for (int i = 0; i < frames; ++i)
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    std::ofstream(file.string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// D59: a file is placed by when its first sample was captured, as its tag
// says, to the millisecond; a file without one, or with one far from its name
// (a copy), by its name as before.
TEST(ArchivePlacement, ATagsStartTimeWinsOverTheNameWhenItIsNearIt)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "out");
    const TDateTime named = EncodeDateTime(2026, 12, 12, 10, 0, 0);
    const struct {
        const char* name;
        std::optional<TDateTime> tagged;
        TDateTime start;
    } cases[] = {
        {"12.12.2026 10_00_00.mp3", std::nullopt, named - 1.0 / 86400},
        {"12.12.2026 10_00_00 (2).mp3", EncodeDateTime(2026, 12, 12, 9, 59, 59, 437),
         EncodeDateTime(2026, 12, 12, 9, 59, 59, 437)},
        {"12.12.2026 10_00_00 (3).mp3", EncodeDateTime(2026, 12, 12, 9, 10, 3, 5),
         EncodeDateTime(2026, 12, 12, 9, 10, 3, 5)},
        {"12.12.2026 10_00_00 (4).mp3", EncodeDateTime(2026, 12, 9, 10, 0, 0), named - 1.0 / 86400},
    };
    for (const auto& c : cases)
        WriteSilentRecording(dir.Path() / "out" / c.name,
                             c.tagged ? std::optional(FirstReadingOf(*c.tagged)) : std::nullopt, 10);
    const ArchiveFiles files((dir.Path() / "out").string() + "/", dir.Folder(), "kalvorec", LogKeys::Defaults());
    const auto around = files.RecordingsAround(FirstReadingOf(named - 1.0 / 24), FirstReadingOf(named + 1.0 / 24));
    ASSERT_EQ(around.size(), 4u);
    for (const auto& c : cases) {
        const auto r = std::find_if(around.begin(), around.end(), [&](const Recording& x) { return x.Name == c.name; });
        ASSERT_NE(r, around.end()) << c.name;
        EXPECT_EQ(FormatDateTimeText(r->Start.Local) + "." + std::to_string(DecodeDateTime(r->Start.Local).Millisecond),
                  FormatDateTimeText(c.start) + "." + std::to_string(DecodeDateTime(c.start).Millisecond))
            << c.name;
        EXPECT_EQ(r->Frames(), 10u) << c.name << ": the tag is no frame";
    }
}

} // namespace
} // namespace kalvo

namespace kalvo {
namespace {

// D59: after a write outage a file is named when it could be opened, but its
// audio began long before: a clip of that time comes from it (it was once
// refused with 404, and a later moment served the file's older audio).
TEST(ArchivePlacement, AClipOfAnOutageComesFromTheFileThatHoldsItsAudio)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "out");
    auto write = [&](const char* name, TDateTime tagged, int frames) {
        WriteSilentRecording(dir.Path() / "out" / name, FirstReadingOf(tagged), frames);
    };
    // 10:00 for a minute; the outage from 10:01; the backlog from 10:01 reached a file only at 10:40.
    write("12.12.2026 10_00_00.mp3", EncodeDateTime(2026, 12, 12, 9, 59, 59), 60 * 44100 / 1152);
    write("12.12.2026 10_40_00.mp3", EncodeDateTime(2026, 12, 12, 10, 0, 59), 120 * 44100 / 1152);
    const ArchiveFiles files((dir.Path() / "out").string() + "/", dir.Folder(), "kalvorec", LogKeys::Defaults());
    std::string error;
    const ClipPlan plan = PlanClip(files, FirstReadingOf(EncodeDateTime(2026, 12, 12, 10, 1, 30)),
                                   FirstReadingOf(EncodeDateTime(2026, 12, 12, 10, 1, 40)), error);
    ASSERT_EQ(plan.Pieces.size(), 1u) << error;
    EXPECT_NE(plan.Pieces[0].Path.find("10_40_00.mp3"), std::string::npos) << plan.Pieces[0].Path;
    // 31 s into its audio: the frame that holds it, not the file's start. Its
    // frames of zeros read as a file being recorded: the first is its kept
    // frame, then the codec's delay; three lead-in frames before it (D60, D119).
    const std::uint64_t id3 = RecordingId3Tag(ClockReading{}).size();
    EXPECT_NEAR(static_cast<double>(plan.Pieces[0].Begin - id3) / 417, (31.0 * 44100 + 1152 + 1105) / 1152 - 3, 1.0);
}

} // namespace
} // namespace kalvo

namespace kalvo {
namespace {

// D61: autumn's 02:00 hour comes twice. Two files whose tags both say 02:30,
// an hour apart in real time, and a log that goes back into the hour: a moment
// with its offset finds its own file and its own log lines; one without, the first.
TEST(ArchiveAutumn, TheTwoHoursAtTwoAreToldApartByTheirOffsets)
{
    const test::ScopedTimeZone berlin("Europe/Berlin");
    TempDir dir;
    const std::string out = (dir.Path() / "out").string() + "/", logs = (dir.Path() / "logs").string() + "/";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(logs);
    const TDateTime half = EncodeDateTime(2026, 10, 25, 2, 30, 0);
    const int twoMinutes = 120 * 44100 / 1152;
    WriteSilentRecording(out + "25.10.2026 02_30_01.mp3", ClockReading{half, 7200}, twoMinutes);
    WriteSilentRecording(out + "25.10.2026 02_30_01 (2).mp3", ClockReading{half, 3600}, twoMinutes);
    test::WriteLogFile(logs + "kalvorec 25.10.2026.log",
                       {test::MakeLogRecord(EventStart, EncodeDateTime(2026, 10, 25, 2, 31, 10)),
                        test::MakeLogRecord(EventStart, EncodeDateTime(2026, 10, 25, 2, 50, 0)),
                        test::MakeLogRecord(EventSilence, EncodeDateTime(2026, 10, 25, 2, 31, 30), 60, 5.0 / 86400)});
    ArchiveServer server(ArchiveFiles(out, logs, "kalvorec", LogKeys::Defaults()), "");
    std::string error;
    ASSERT_TRUE(server.Start(ListenAddress{"127.0.0.1", 0}, error)) << error;
    httplib::Client client("127.0.0.1", server.Port());

    const struct {
        const char* offset; // as a query carries it
        const char* file;
        const char* line;
        const char* notLine;
        const char* name;
    } cases[] = {
        {"%2B02:00", "02_30_01.mp3", "02:31:10", "02:31:30", "2026-10-25 02_31_00+0200 - 2026-10-25 02_32_00+0200.mp3"},
        {"%2B01:00", "02_30_01 (2).mp3", "02:31:30", "02:31:10",
         "2026-10-25 02_31_00+0100 - 2026-10-25 02_32_00+0100.mp3"},
        {"Z", "02_30_01 (2).mp3", nullptr, "02:31:", nullptr}, // 02:31 UTC is 03:31 CET: past both
        {"", "02_30_01.mp3", "02:31:10", "02:31:30", "2026-10-25 02_31_00+0200 - 2026-10-25 02_32_00+0200.mp3"},
    };
    for (const auto& c : cases) {
        const std::string span = std::string("from=2026-10-25T02:31:00") + c.offset + "&to=2026-10-25T02:32:00" +
                                 c.offset;
        const auto evidence = client.Get("/clip.txt?" + span);
        ASSERT_TRUE(evidence) << span;
        if (!c.name) {
            EXPECT_EQ(evidence->status, 404) << span << "\n" << evidence->body;
            continue;
        }
        ASSERT_EQ(evidence->status, 200) << span << "\n" << evidence->body;
        EXPECT_NE(evidence->body.find(std::string("25.10.2026 ") + c.file + " байты"), std::string::npos)
            << span << "\n"
            << evidence->body;
        EXPECT_NE(evidence->body.find(c.line), std::string::npos) << span << "\n" << evidence->body;
        EXPECT_EQ(evidence->body.find(c.notLine), std::string::npos) << span << "\n" << evidence->body;
        const auto clip = client.Get("/clip?" + span);
        ASSERT_TRUE(clip) << span;
        EXPECT_EQ(clip->get_header_value("Content-Disposition"),
                  std::string("attachment; filename=\"") + c.name + "\"");
    }

    // The day's page runs 25 hours; the second file an hour after the first.
    const auto json = client.Get("/day/2026-10-25.json");
    ASSERT_TRUE(json);
    QJsonParseError parsed;
    const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(json->body), &parsed).object();
    ASSERT_EQ(parsed.error, QJsonParseError::NoError) << parsed.errorString().toStdString() << "\n" << json->body;
    EXPECT_EQ(data["dayLength"].toDouble(), 90000.0);
    EXPECT_EQ(QJsonDocument(data["shifts"].toArray()).toJson(QJsonDocument::Compact).toStdString(),
              R"([{"at":0,"offset":7200},{"at":10800,"offset":3600}])");
    std::vector<std::pair<std::string, double>> starts;
    for (const auto& f : data["files"].toArray())
        starts.emplace_back(f.toObject()["name"].toString().toStdString(), f.toObject()["start"].toDouble());
    EXPECT_EQ(starts, (std::vector<std::pair<std::string, double>>{{"25.10.2026 02_30_01.mp3", 9000.0},
                                                                   {"25.10.2026 02_30_01 (2).mp3", 12600.0}}));
    server.Stop();
}

} // namespace
} // namespace kalvo
