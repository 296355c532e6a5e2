/*
 * Builds the archive's web pages as HTML strings, and its figures as metrics text. Each page is
 * the shared head followed by its own body template, which FillPage fills by named places; small
 * helpers make the fragments that several pages share, such as the station links, the go-to form
 * and a day's health. Plain text has to be escaped once on its way in, by PageText or HtmlText,
 * while finished fragments, JSON, style and script go in as they are by PageMarkup. The page
 * functions work from their arguments and the program's language and keep no state; only
 * ArchiveMetrics asks ArchiveFiles for what it shows.
 */
#include "archive/ArchivePages.h"

#include "common/Decimal.h"
#include "common/MetricsText.h"
#include "common/Translation.h"

#include "archive/ArchiveJson.h"
#include "archive/PageAssets.h"
#include "archive/PageTemplate.h"

#include <algorithm>

namespace kalvo {
namespace {

// D98: on every page, a moment to go to, typed; the server reads it (/go), so
// it works without the page's script, from the keyboard alone.
std::string GoToForm(const PageContext& where)
{
    // The result is finished HTML: a page has to put it in with PageMarkup, since PageText would
    // escape its tags and show them as text.
    return FillPage(GoToFormPart, {{"base", PageText(where.Base)},
                                   {"goTo", PageText(Tr("ArchivePages", "Перейти к"))},
                                   {"example", PageText(Tr("ArchivePages", "12.12.2026 9:05, вчера 14:00"))},
                                   {"go", PageText(Tr("ArchivePages", "Перейти"))}});
}

// D62: " — radio1" after a page's title, as a text (escaped where it goes in); nothing without a name.
std::string StationSuffix(const std::string& station)
{
    return station.empty() ? std::string() : " — " + station;
}

// D103: the other stations a page can go to, as links: no script, the keyboard reaches them;
// D128: apart, so that they wrap on a narrow screen.
std::string StationNav(const PageContext& where)
{
    // Without a list of stations there is no nav element at all, not even the link to the page of
    // all stations.
    if (where.Stations.empty())
        return {};
    // Assembled by hand, not by a template, so each name and address is escaped here, on its own,
    // before it joins the markup.
    std::string html = "<nav class=\"stations\" aria-label=\"" + HtmlText(Tr("ArchivePages", "Станции")) +
                       "\"><a href=\"/\">" + HtmlText(Tr("ArchivePages", "Все станции")) + "</a>";
    // The station whose base equals this page's base is marked as the current one; it stays a
    // link, which leads from a day's page back to the station's list.
    for (const auto& [name, base] : where.Stations)
        html += " <a href=\"" + HtmlText(base) + "/\"" + (base == where.Base ? " aria-current=\"page\"" : "") + ">" +
                HtmlText(name) + "</a>";
    return html + "</nav>";
}

// Hours with one decimal, as the page's language writes them; a few minutes are
// "<0.1", not nothing.
std::string HoursText(double seconds)
{
    // Below 180 seconds (0.05 h) one decimal would round to 0.0: 90 seconds are 0.025 h and read
    // "<0.1". Exactly zero still reads as zero, so a day without any audio differs from one with a
    // little. The '<' is plain text here, and the caller has to escape it.
    std::string out = seconds > 0 && seconds < 180 ? "<0.1" : DecimalText(seconds / 3600.0, 1);
    // Every language but English gets a decimal comma, in "<0.1" as well. The result is for
    // reading only and can't serve as a number in markup or script.
    if (ProgramLanguage() != "en")
        std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// D102: a day's health in a line: a bar of its recorded part and the counts.
// D123: the public key that signs the evidence, for whoever checks a clip.
std::string EvidenceKeyNote(const std::string& publicHex)
{
    // No key gives an empty fragment, so the page's place for the note simply stays empty.
    if (publicHex.empty())
        return {};
    return "<p class=\"key\">" + HtmlText(Tr("ArchivePages", "Доказательства подписаны ключом Ed25519:")) + " <code>" +
           HtmlText(publicHex) + "</code></p>";
}

// Fills one template with the bar's width and the counts. The result is markup: DaysPage and
// StationsPage append it to their lists without escaping it again.
std::string HealthText(const DayHealth& h)
{
    // The share is of the day's own length: 41400 seconds recorded of a 23-hour day (82800) give
    // 0.5 and a width of 50.0. A length of 0 gives an empty bar instead of a division by zero, and
    // recorded time beyond the day's length stops at a full one.
    const double part = h.DaySeconds > 0 ? std::clamp(h.RecordedSeconds / h.DaySeconds, 0.0, 1.0) : 0.0;
    // A count above zero adds a whole class attribute, with the space that parts it from what
    // stands before it; zero adds nothing. It is markup because its quotes must survive.
    const auto trouble = [](int count) { return PageMarkup(count ? " class=\"trouble\"" : ""); };
    // The width comes straight from DecimalText and keeps its decimal point; HoursText would turn
    // that into a comma in most languages. The hours, which may hold a '<', are escaped by
    // PageText.
    return FillPage(DayHealthPart,
                    {{"width", PageText(DecimalText(100 * part, 1))},
                     {"recorded", PageText(Fill(Tr("ArchivePages", "записано %1 из %2 ч"),
                                                {HoursText(h.RecordedSeconds), HoursText(h.DaySeconds)}))},
                     {"silenceClass", trouble(h.Silences)},
                     {"silences", PageText(Fill(Tr("ArchivePages", "тишина: %1"), {std::to_string(h.Silences)}))},
                     {"gapClass", trouble(h.Gaps)},
                     {"gaps", PageText(Fill(Tr("ArchivePages", "пропуски записи: %1"), {std::to_string(h.Gaps)}))}});
}

} // namespace

// The head every page shares: D86's viewport, so a phone lays it out at its own width.
static std::string Head(const std::string& title)
{
    // The title is escaped here, so callers pass it as plain text; escaping it beforehand would
    // show the entities to the reader. The style goes in untouched, as escaping would alter its
    // quotes and '>' signs.
    return FillPage(
        PageHead,
        {{"lang", PageText(ProgramLanguage())}, {"title", PageText(title)}, {"style", PageMarkup(ArchiveStyle)}});
}

// The message is taken as plain text and escaped, so it may repeat what was typed but can't carry
// markup of its own. With a day given, the page also links back to that day.
std::string ErrorPage(const std::string& message, std::optional<TDateTime> day, const PageContext& where)
{
    const std::string title = Tr("ArchivePages", "Архив записей") + StationSuffix(where.Station);
    // The conditional covers the whole concatenation: without a day the separator dot is left out
    // along with the link.
    const std::string dayLink = day ? " · <a href=\"" + HtmlText(where.Base) + "/day/" + IsoDateText(*day) + "\">" +
                                          HtmlText(FormatDateText(*day)) + "</a>"
                                    : std::string();
    return Head(title) + FillPage(ErrorPageBody, {{"nav", PageMarkup(StationNav(where))},
                                                  {"base", PageText(where.Base)},
                                                  {"allDays", PageText(Tr("ArchivePages", "Все дни"))},
                                                  {"dayLink", PageMarkup(dayLink)},
                                                  {"title", PageText(title)},
                                                  {"message", PageText(message)},
                                                  {"goTo", PageMarkup(GoToForm(where))}});
}

static std::string MonthText(int year, int month)
{
    // Month 3 of 2026 gives "03.2026", seven characters and the terminator, well within the
    // buffer.
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%04d", month, year);
    return text;
}

// The pair is year first, then month, both in the address ("?month=2026-03") and in the call to
// MonthText, which turns them round for the reader. The flag only picks the side of the arrow.
static std::string MonthLink(const PageContext& where, const std::pair<int, int>& month, bool older)
{
    char query[24];
    std::snprintf(query, sizeof query, "?month=%04d-%02d", month.first, month.second);
    const std::string text = MonthText(month.first, month.second);
    return "<a href=\"" + HtmlText(where.Base) + "/" + query + "\">" + (older ? "← " + text : text + " →") + "</a>";
}

std::string DaysPage(const std::vector<DayHealth>& days, const DaysMonth& month, const PageContext& where)
{
    const std::string title = Tr("ArchivePages", "Архив записей") + StationSuffix(where.Station);
    std::string months;
    // The bar appears only if there is a month to go to on at least one side. The shown month
    // stands between the links in bold, and a missing neighbour leaves its side empty.
    if (month.Older || month.Newer)
        months = "<nav class=\"months\" aria-label=\"" + HtmlText(Tr("ArchivePages", "Месяцы")) + "\">" +
                 (month.Older ? MonthLink(where, *month.Older, true) + " " : std::string()) + "<b>" +
                 MonthText(month.Year, month.Month) + "</b>" +
                 (month.Newer ? " " + MonthLink(where, *month.Newer, false) : std::string()) + "</nav>";
    std::string list;
    // The address takes the ISO date and the reader sees the formatted one. The days are listed in
    // the order given; nothing is sorted here.
    for (const DayHealth& day : days)
        list += "<li><a href=\"" + HtmlText(where.Base) + "/day/" + IsoDateText(day.Day) + "\">" +
                HtmlText(FormatDateText(day.Day)) + "</a>" + HealthText(day) + "</li>";
    const std::string empty = days.empty() ? "<p>" + HtmlText(Tr("ArchivePages", "Записей пока нет.")) + "</p>"
                                           : std::string();
    return Head(title) + FillPage(DaysPageBody, {{"nav", PageMarkup(StationNav(where))},
                                                 {"title", PageText(title)},
                                                 {"goTo", PageMarkup(GoToForm(where))},
                                                 {"empty", PageMarkup(empty)},
                                                 {"months", PageMarkup(months)},
                                                 {"days", PageMarkup(list)},
                                                 {"key", PageMarkup(EvidenceKeyNote(where.EvidenceKey))}});
}

// The entry page over all stations. Each context supplies its station's base and name; a station
// without a newest day gets its link alone, with no date or health bar.
std::string StationsPage(const std::vector<std::pair<PageContext, std::optional<DayHealth>>>& stations)
{
    const std::string title = Tr("ArchivePages", "Архив записей");
    std::string list;
    for (const auto& [where, newest] : stations) {
        list += "<li><a href=\"" + HtmlText(where.Base) + "/\">" + HtmlText(where.Station) + "</a>";
        if (newest)
            list += " " + HtmlText(FormatDateText(newest->Day)) + HealthText(*newest);
        list += "</li>";
    }
    // One key note serves the whole page and shows the first station's key. The check for an empty
    // list has to come first, as front() of an empty vector is undefined.
    return Head(title) +
           FillPage(StationsPageBody,
                    {{"title", PageText(title)},
                     {"stations", PageText(Tr("ArchivePages", "Станции"))},
                     {"list", PageMarkup(list)},
                     {"key", PageMarkup(EvidenceKeyNote(stations.empty() ? std::string()
                                                                         : stations.front().first.EvidenceKey))}});
}

// The data must already be JSON with '<' escaped, as DayData writes it: it goes in unescaped, and
// a raw "</script>" in a log line would end the page's script early. The base goes in twice,
// escaped for HTML and as a JSON string for the script.
std::string DayPage(TDateTime day, const std::string& data, const PageContext& where)
{
    // The title's %1 is filled here, but those in the words below are left standing for the page's
    // script to fill.
    const std::string title = Fill(Tr("ArchivePages", "Записи за %1"), {FormatDateText(day)}) +
                              StationSuffix(where.Station);
    // The script's own words, in the page's language.
    const std::string words = JsonTexts(
        {{"hour", Tr("ArchivePages", "Час %1")},
         {"noRecording", Tr("ArchivePages", "Нет записи в %1")},
         {"playing", Tr("ArchivePages", "Воспроизведение: %1 с %2")},
         {"picked", Tr("ArchivePages", "Выбрано: %1")},
         {"noLog", Tr("ArchivePages", "Журнала за этот день нет.")},
         {"timeForm", Tr("ArchivePages", "Время нужно в виде чч:мм:сс или чч:мм, например 9:05:00.")},
         {"tooLong", Tr("ArchivePages", "Фрагмент длиннее трёх часов.")},
         {"heard", Tr("ArchivePages", "Слышно: %1")},
         {"live", Tr("ArchivePages", "Слышно: %1 — то, что пишется")},
         {"failed", Tr("ArchivePages", "Воспроизведение прервалось: %1")}});
    // D109: the page's HTML is its asset; each text goes in escaped, the JSON
    // and the script as the archive wrote them.
    return Head(title) +
           FillPage(DayPageBody,
                    {{"nav", PageMarkup(StationNav(where))},
                     {"base", PageText(where.Base)},
                     {"allDays", PageText(Tr("ArchivePages", "Все дни"))},
                     {"goTo", PageMarkup(GoToForm(where))},
                     {"title", PageText(title)},
                     {"dayLine", PageText(Tr("ArchivePages", "День: стрелки выбирают час, Enter слушает"))},
                     {"hourLine", PageText(Tr("ArchivePages",
                                              "Час: стрелки выбирают минуту (с Shift — 10 секунд), Enter слушает"))},
                     {"listen", PageText(Tr("ArchivePages", "Нажмите, чтобы слушать с этого момента"))},
                     {"recorded", PageText(Tr("ArchivePages", "запись"))},
                     {"silence", PageText(Tr("ArchivePages", "тишина"))},
                     {"gap", PageText(Tr("ArchivePages", "пропуск записи"))},
                     {"loudness", PageText(Tr("ArchivePages", "громкость (3 с, от -60 до 0 LUFS)"))},
                     {"truePeak", PageText(Tr("ArchivePages", "истинный пик выше -1 dBTP"))},
                     {"steps",
                      PageText(Tr("ArchivePages", "Переход по записи (клавиши J и L — 10 секунд, с Shift — минута)"))},
                     {"minuteBack", PageText(Tr("ArchivePages", "−1 мин"))},
                     {"tenBack", PageText(Tr("ArchivePages", "−10 с"))},
                     {"tenOn", PageText(Tr("ArchivePages", "+10 с"))},
                     {"minuteOn", PageText(Tr("ArchivePages", "+1 мин"))},
                     {"speed", PageText(Tr("ArchivePages", "Скорость"))},
                     {"live", PageText(Tr("ArchivePages", "Слушать то, что пишется"))},
                     {"clip", PageText(Tr("ArchivePages", "Фрагмент с журналом"))},
                     {"from", PageText(Tr("ArchivePages", "с"))},
                     {"to", PageText(Tr("ArchivePages", "по"))},
                     {"hhmmss", PageText(Tr("ArchivePages", "чч:мм:сс"))},
                     {"download", PageText(Tr("ArchivePages", "Скачать фрагмент"))},
                     {"evidence", PageText(Tr("ArchivePages", "Журнал и SHA-256"))},
                     {"log", PageText(Tr("ArchivePages", "Журнал событий"))},
                     {"words", PageMarkup(words)},
                     {"baseJson", PageMarkup(JsonString(where.Base))},
                     {"data", PageMarkup(data)},
                     {"script", PageMarkup(DayPageScript)}});
}

// The pointers are followed unchecked, so each station must come with a live ArchiveFiles.
std::string ArchiveMetrics(const std::vector<std::pair<std::string, const ArchiveFiles*>>& stations,
                           std::uint64_t refused)
{
    struct Figures {
        std::uint64_t Count = 0, Bytes = 0, Days = 0;
    };
    // All figures are gathered before anything is written, one entry per station in the same
    // order, so that each() can pair the two vectors by index and the folders are asked once per
    // station, not once per family.
    std::vector<Figures> figures;
    for (const auto& [name, files] : stations) {
        const auto [count, bytes] = files->Totals();
        figures.push_back({count, bytes, files->Days().size()});
    }
    MetricsText m(stations.empty() ? std::string() : stations.front().first);
    // D103: a family once, a sample for each station.
    const auto each = [&](const char* name, std::uint64_t Figures::*value) {
        // The member pointer picks which figure this family reports. The family must have been
        // announced just before, as the samples written here belong to it.
        for (std::size_t i = 0; i < stations.size(); ++i) {
            m.SetStation(stations[i].first);
            m.Sample(name, std::to_string(figures[i].*value));
        }
    };
    m.Family("kalvorec_archive_recordings", "gauge", "Recording files in the output folder.");
    each("kalvorec_archive_recordings", &Figures::Count);
    m.Family("kalvorec_archive_bytes", "gauge", "Bytes those files hold.");
    each("kalvorec_archive_bytes", &Figures::Bytes);
    m.Family("kalvorec_archive_dates", "gauge", "Days with recordings or a log."); // D87: "days" is no base unit
    each("kalvorec_archive_dates", &Figures::Days);
    m.Family("kalvorec_http_refused_total", "counter", "Requests refused for their token or host name.");
    // The last each() left the last station set, so the first is set again. Refusals are one count
    // for all stations, and this single sample carries the first one's name.
    m.SetStation(stations.empty() ? std::string() : stations.front().first);
    m.Sample("kalvorec_http_refused_total", std::to_string(refused));
    return m.Text();
}

} // namespace kalvo
