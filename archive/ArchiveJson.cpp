#include "archive/ArchiveJson.h"

#include "recording/Id3Tag.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <map>

namespace kalvo {
namespace {

// D61: a day's page runs on real time from its first instant, so autumn's day
// has 25 hours on it and spring's 23; the page turns positions back into the
// wall clock by the offsets in force (Shifts).
struct DayScale {
    std::int64_t Begin = 0, End = 0;                           // universal milliseconds
    std::vector<std::pair<std::int64_t, std::int32_t>> Shifts; // from when (ms into the day), which offset

    explicit DayScale(TDateTime day)
        : Begin(FirstReadingOf(day).UniversalMs()), End(FirstReadingOf(FromMs(ToMs(day) + WholeMsPerDay)).UniversalMs())
    {
        Shifts.emplace_back(0, ReadingAtUniversalMs(Begin).UtcOffsetSeconds);
        // Each change within the day, to the millisecond.
        for (auto at = OffsetChangeIn(Begin, End - 1); at; at = OffsetChangeIn(*at, End - 1))
            Shifts.emplace_back(*at - Begin, ReadingAtUniversalMs(*at).UtcOffsetSeconds);
    }
    double Seconds(std::int64_t universalMs) const { return static_cast<double>(universalMs - Begin) / 1000.0; }
};

// Rounded to what is measured, so the texts stay short: the nearest double
// to a whole count of 10^-decimals (a division is exact to the last bit).
double Rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// JSON has no infinity: a level not measured (digital silence) is null.
QJsonValue Level(double value, int decimals = 3)
{
    return std::isfinite(value) ? QJsonValue(Rounded(value, decimals)) : QJsonValue(QJsonValue::Null);
}

QJsonValue Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QJsonValue Integer(std::uint64_t value)
{
    return static_cast<qint64>(value);
}

// D96: the day's loudness buckets as [seconds into the day, LUFS, dBTP], the
// silent ones left out; the page draws them to its lines' widths.
QJsonArray LoudnessBuckets(const std::vector<LoudnessBucket>& buckets)
{
    QJsonArray array;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        const LoudnessBucket& b = buckets[i];
        if (!std::isfinite(b.ShortTerm) && !std::isfinite(b.TruePeak))
            continue;
        array.append(QJsonArray{Integer(i * LoudnessBucketSeconds), Level(b.ShortTerm, 1), Level(b.TruePeak, 1)});
    }
    return array;
}

// D104: compact, '<' escaped.
std::string JsonBytes(const QJsonDocument& document)
{
    const QByteArray bytes = document.toJson(QJsonDocument::Compact);
    std::string out;
    out.reserve(static_cast<std::size_t>(bytes.size()));
    for (char c : bytes) {
        if (c == '<')
            out += "\\u003c"; // never "</script>" inside a page's script; '<' only stands inside a JSON text
        else
            out += c;
    }
    return out;
}

} // namespace

std::string LevelsJson(const std::vector<LevelSecond>& seconds)
{
    const auto pair = [](const std::array<double, 2>& v) { return QJsonArray{Level(v[0]), Level(v[1])}; };
    QJsonArray list;
    for (const LevelSecond& s : seconds)
        list.append(QJsonObject{{"end", Text(StartText(ReadingAtUniversalMs(s.EndUniversalMs)))},
                                {"momentary_lufs", Level(s.Momentary)},
                                {"shortterm_lufs", Level(s.ShortTerm)},
                                {"sample_peak_dbfs", pair(s.SamplePeak)},
                                {"true_peak_dbtp", pair(s.TruePeak)}});
    const LoudnessSummary sum = Summarize(seconds);
    return JsonBytes(QJsonDocument(QJsonObject{{"seconds", list},
                                               {"integrated_lufs", Level(sum.Integrated.value_or(NoLoudness))},
                                               {"true_peak_dbtp", Level(sum.TruePeak)},
                                               {"lra_lu", Level(sum.Range.value_or(NoLoudness))},
                                               {"seconds_measured", Integer(sum.Seconds)}})) +
           "\n";
}

// D131: each bucket the loudest of its seconds; numbers to a tenth, as columns.
std::string LevelBucketsJson(const std::vector<LevelSecond>& seconds, std::int64_t fromMs, int res)
{
    struct Bucket {
        double Momentary = NoLoudness, ShortTerm = NoLoudness, SamplePeak = NoLoudness, TruePeak = NoLoudness;
    };
    const auto louder = [](double& kept, double v) {
        if (std::isfinite(v) && (!std::isfinite(kept) || v > kept))
            kept = v;
    };
    std::map<std::int64_t, Bucket> buckets; // by number from the span's start
    for (const LevelSecond& s : seconds) {
        // A second belongs where it began.
        Bucket& b = buckets[std::max<std::int64_t>(0, s.EndUniversalMs - 1000 - fromMs) / (1000LL * res)];
        louder(b.Momentary, s.Momentary);
        louder(b.ShortTerm, s.ShortTerm);
        for (int c = 0; c < 2; ++c) {
            louder(b.SamplePeak, s.SamplePeak[static_cast<std::size_t>(c)]);
            louder(b.TruePeak, s.TruePeak[static_cast<std::size_t>(c)]);
        }
    }
    QJsonArray at, momentary, shortTerm, samplePeak, truePeak;
    for (const auto& [n, b] : buckets) {
        at.append(static_cast<qint64>(n));
        momentary.append(Level(b.Momentary, 1));
        shortTerm.append(Level(b.ShortTerm, 1));
        samplePeak.append(Level(b.SamplePeak, 1));
        truePeak.append(Level(b.TruePeak, 1));
    }
    const LoudnessSummary sum = Summarize(seconds);
    return JsonBytes(QJsonDocument(QJsonObject{{"from", Text(StartText(ReadingAtUniversalMs(fromMs)))},
                                               {"res", res},
                                               {"bucket", at},
                                               {"momentary_lufs", momentary},
                                               {"shortterm_lufs", shortTerm},
                                               {"sample_peak_dbfs", samplePeak},
                                               {"true_peak_dbtp_max", truePeak},
                                               {"integrated_lufs", Level(sum.Integrated.value_or(NoLoudness))},
                                               {"true_peak_dbtp", Level(sum.TruePeak)},
                                               {"lra_lu", Level(sum.Range.value_or(NoLoudness))},
                                               {"seconds_measured", Integer(sum.Seconds)}})) +
           "\n";
}

std::string JsonTexts(const std::vector<std::pair<std::string, std::string>>& fields)
{
    QJsonObject object;
    for (const auto& [name, text] : fields)
        object.insert(QString::fromStdString(name), Text(text));
    return JsonBytes(QJsonDocument(object));
}

std::string JsonString(const std::string& text)
{
    const std::string array = JsonBytes(QJsonDocument(QJsonArray{Text(text)})); // ["..."]
    return array.substr(1, array.size() - 2);
}

std::string SeekJson(std::uint64_t offset, double seconds)
{
    return JsonBytes(QJsonDocument(QJsonObject{{"offset", Integer(offset)}, {"seconds", Rounded(seconds, 6)}})) + "\n";
}

std::string DayLogData(TDateTime day, const std::vector<LogEntry>& log)
{
    const DayScale scale(day);
    const auto ms = [](double seconds) { return Rounded(seconds, 3); };
    QJsonArray marks, lines;
    for (const LogEntry& e : log) {
        // A silence and a capture gap are written when they end, with their length.
        const bool stretch = e.Code == EventSilence || e.Code == EventCaptureLost;
        const double end = scale.Seconds(e.Time.UniversalMs());
        const double begin = stretch ? end - e.Duration * 86400.0 : end;
        if (stretch)
            marks.append(QJsonObject{
                {"from", ms(begin)}, {"to", ms(end)}, {"kind", e.Code == EventSilence ? "silence" : "gap"}});
        lines.append(QJsonObject{{"t", ms(begin)}, {"line", Text(e.Line)}});
    }
    return JsonBytes(QJsonDocument(QJsonObject{{"marks", marks}, {"lines", lines}}));
}

std::string DayData(TDateTime day, const std::vector<Recording>& recordings, const std::string& logData,
                    const std::vector<LoudnessBucket>& loudness, bool newestIsLast, bool today)
{
    const DayScale scale(day);
    const auto ms = [](double seconds) { return Rounded(seconds, 3); };
    QJsonArray shifts, files;
    for (const auto& [at, offset] : scale.Shifts)
        shifts.append(QJsonObject{{"at", ms(static_cast<double>(at) / 1000.0)}, {"offset", offset}});
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const Recording& r = recordings[i];
        // D100: what a player needs to lay the files end to end: where the
        // audio frames begin, the samples to drop before and after the audio,
        // and whether the file still grows.
        const bool grows = newestIsLast && i + 2 >= recordings.size() && r.TagUnwritten;
        files.append(QJsonObject{{"name", Text(r.Name)},
                                 {"start", ms(scale.Seconds(r.Start.UniversalMs()))},
                                 {"seconds", ms(r.Seconds())},
                                 {"audio", Integer(r.AudioOffset)},
                                 {"bytes", Integer(r.Bytes)},
                                 {"lead", Integer(r.StreamLead())},
                                 {"grows", grows}});
    }
    std::string data = JsonBytes(QJsonDocument(QJsonObject{{"day", Text(IsoDateText(day))},
                                                           {"today", today},
                                                           {"dayLength", ms(scale.Seconds(scale.End))},
                                                           {"shifts", shifts},
                                                           {"files", files},
                                                           {"loud", LoudnessBuckets(loudness)},
                                                           {"loudBucket", LoudnessBucketSeconds}}));
    // Both are objects: the log's members go in before the closing brace.
    if (logData.size() > 2) {
        data.pop_back();
        data += "," + logData.substr(1);
    }
    return data;
}

} // namespace kalvo
