/*
 * Builds the text parts of a clip's evidence, each function returning its own part for the caller
 * to put together. EvidenceLines picks the log entries that touch the span, and ClipEvidence
 * prints them after the clip's pieces and the gaps it works out between those pieces.
 * EvidenceSources hashes the files the pieces came from, and EvidenceClock looks back in the log
 * for the clock's state before the span. Nothing is kept between calls; spans are compared in
 * universal time, while the logs are fetched by local day.
 */
#include "archive/Evidence.h"

#include "eventlog/NowPlayingFile.h"

#include "archive/EvidenceSignature.h"
#include "archive/Sha256.h"
#include "common/Translation.h"

#include <optional>
#include <algorithm>

#include "eventlog/LogRecord.h"

namespace kalvo {
namespace {

// These entries carry the time they ended, so their start is that time less Duration; other
// entries count as a single moment.
bool IsStretch(const LogEntry& e)
{
    return e.Code == EventSilence || e.Code == EventCaptureLost;
}

// "13.12.2026 14:05:00.250" in the wall time the moment had.
std::string MomentText(std::int64_t universalMs)
{
    // The reading is worked out for each moment by itself, so the two ends of a stretch across a
    // clock change may have different offsets.
    const ClockReading at = ReadingAtUniversalMs(universalMs);
    return FormatDateText(at.Local) + " " + FormatTimeMsText(at.Local);
}

std::string Stretch(std::int64_t from, std::int64_t to)
{
    return MomentText(from) + " - " + MomentText(to);
}

} // namespace

std::vector<LogEntry> EvidenceLines(const ArchiveFiles& files, const ClockReading& from, const ClockReading& to)
{
    std::vector<LogEntry> lines;
    const std::int64_t begin = from.UniversalMs(), end = to.UniversalMs();
    // A stretch that overlaps the span is logged when it ends: up to a day on.
    const std::int64_t firstDay = ToMs(from.Local) / WholeMsPerDay * WholeMsPerDay;
    std::optional<LogEntry> onAir; // D140: the title on air as the span begins
    // Steps through local midnights, from the day the span begins to the day after it ends. For a
    // span 23:50 to 23:55, a silence that began at 23:52 and ended at 00:10 is found only in the
    // next day's log.
    for (std::int64_t day = firstDay; day <= ToMs(to.Local) + WholeMsPerDay; day += WholeMsPerDay)
        for (auto& e : files.LogOf(FromMs(day))) {
            const std::int64_t at = e.Time.UniversalMs();
            const std::int64_t since = IsStretch(e) ? at - ToMs(e.Duration) : at;
            // Each earlier title replaces the one before, so the last one before the span remains;
            // the search goes back no further than the midnight that starts the span's first day.
            if (e.Code == NowPlayingEntryCode && at < begin)
                onAir = e;
            else if (since <= end && at >= begin)
                lines.push_back(std::move(e));
        }
    // The lines gathered above are timed at or after the beginning, so the earlier title belongs
    // in front of them.
    if (onAir)
        lines.insert(lines.begin(), std::move(*onAir));
    return lines;
}

// The lines and the hash come ready from the caller: sha256 is printed as given and must belong to
// the clip this plan describes, its head included.
std::string ClipEvidence(const ClipPlan& plan, const ClockReading& from, const ClockReading& to,
                         const std::vector<LogEntry>& lines, const std::string& sha256)
{
    std::string text = Fill(Tr("Evidence", "Фрагмент %1"), {plan.FileName}) + "\n";
    text += Fill(Tr("Evidence", "Запрошено: %1"), {Stretch(from.UniversalMs(), to.UniversalMs())}) + "\n";
    text += Fill(Tr("Evidence", "Кадров MP3: %1, байт: %2"),
                 {std::to_string(plan.Frames), std::to_string(plan.Bytes)}) +
            "\n";
    text += "SHA-256: " + sha256 + "\n";
    // The second number is exclusive, as in the pieces' byte ranges: a head of 417 bytes is shown
    // as 0-417.
    if (!plan.Head.empty()) // D60
        text += Fill(Tr("Evidence", "Тег Info: байты 0-%1"), {std::to_string(plan.Head.size())}) + "\n";
    text += Tr("Evidence", "Файлы:") + "\n";
    // For a path without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // path is printed.
    for (const ClipPiece& p : plan.Pieces)
        text += "  " +
                Fill(Tr("Evidence", "%1 байты %2-%3, звук %4"),
                     {p.Path.substr(p.Path.find_last_of('/') + 1), std::to_string(p.Begin), std::to_string(p.End),
                      Stretch(p.FromMs, p.ToMs)}) +
                "\n";

    // What of the span has audio, and what has none: the clip runs on across a gap.
    text += Tr("Evidence", "Записано:") + "\n";
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps;
    // The end of the audio covered so far. With audio up to 14:01:00.000, a piece from
    // 14:01:00.026 leaves 26 ms and no gap, while one from 14:01:05.000 leaves a gap of 5 seconds.
    std::int64_t reached = from.UniversalMs();
    for (const ClipPiece& p : plan.Pieces) {
        if (p.FromMs - reached >= EvidenceGapMs)
            gaps.emplace_back(reached, p.FromMs);
        text += "  " + Stretch(p.FromMs, p.ToMs) + "\n";
        // The maximum keeps a piece that ends earlier than one before it from moving the mark back
        // and producing a false gap.
        reached = std::max(reached, p.ToMs);
    }
    // Catches the tail after the last piece; with no pieces at all, the whole span becomes one
    // gap.
    if (to.UniversalMs() - reached >= EvidenceGapMs)
        gaps.emplace_back(reached, to.UniversalMs());
    text += Tr("Evidence", "Нет записи:") + "\n";
    for (const auto& [a, b] : gaps) {
        // Only a gap that reaches the span's end can be audio still to be recorded; earlier gaps
        // stay plain gaps even in such a clip.
        const bool notYet = plan.EndsAtLastFrame && b == to.UniversalMs();
        text += "  " + Stretch(a, b) +
                (notYet ? Tr("Evidence", " (ещё не записано: фрагмент кончается на последнем записанном кадре)") : "") +
                "\n";
    }
    if (gaps.empty())
        text += "  " + Tr("Evidence", "(пропусков нет)") + "\n";
    if (!gaps.empty())
        text += Tr("Evidence", "В файле фрагмента пропуски не заполнены: звук после пропуска идёт сразу.") + "\n";

    text += Tr("Evidence", "Журнал событий:") + "\n";
    for (const LogEntry& e : lines)
        text += "  " + e.Line + "\n";
    if (lines.empty())
        text += "  " + Tr("Evidence", "(событий нет)") + "\n";
    return text;
}

std::string EvidenceSources(const ClipPlan& plan)
{
    std::string text = Tr("Evidence", "Исходные файлы целиком, SHA-256 при выдаче (проверка: sha256sum -c); файл, "
                                      "который ещё записывался, с тех пор изменился:") +
                       "\n";
    // A file that gives several pieces is read and hashed once, and listed where it first appears.
    std::vector<std::string> done;
    for (const ClipPiece& p : plan.Pieces) {
        if (std::find(done.begin(), done.end(), p.Path) != done.end())
            continue;
        done.push_back(p.Path);
        const auto sha = Sha256OfFile(p.Path);
        // A file that could not be hashed keeps its line, with 64 dashes in place of the digest.
        text += (sha ? *sha : std::string(64, '-')) + "  " + p.Path.substr(p.Path.find_last_of('/') + 1) + "\n";
    }
    return text;
}

std::string EvidenceClock(const ArchiveFiles& files, const ClockReading& from, const ClockState& now)
{
    std::optional<std::string> recorded;
    const std::int64_t day = ToMs(from.Local) / WholeMsPerDay * WholeMsPerDay;
    // The day before is read first, so a span soon after midnight still finds a clock entry, and a
    // later match replaces an earlier one. An entry exactly at the span's start counts here and is
    // among EvidenceLines too.
    for (std::int64_t d = day - WholeMsPerDay; d <= day; d += WholeMsPerDay)
        for (const LogEntry& e : files.LogOf(FromMs(d)))
            if (e.Code == EventClock && e.Time.UniversalMs() <= from.UniversalMs())
                recorded = e.Line;
    std::string text = Tr("Evidence", "Часы при записи, по журналу перед началом фрагмента:") + "\n  " +
                       (recorded ? *recorded : Tr("Evidence", "(в журнале нет записи о часах)")) + "\n";
    text += Fill(Tr("Evidence", "Часы архива при выдаче: %1"),
                 {ClockStateText(now.Synchronised, now.EstimatedErrorUs)}) +
            "\n";
    return text;
}

} // namespace kalvo
