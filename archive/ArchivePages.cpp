#include "archive/ArchivePages.h"

#include "common/Decimal.h"
#include "common/MetricsText.h"
#include "common/Translation.h"

#include "archive/ArchiveJson.h"
#include "archive/DayPageScript.h"

#include <algorithm>

namespace kalvo {
namespace {

const char* Style = R"CSS(<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
a { color: #0645ad; }
ul.days li { margin: 0.3em 0; }
.line { position: relative; height: 56px; border: 1px solid #888; background: #f4f4f4; cursor: pointer;
  margin: 1.6em 0 0.4em 0; }
.line .file { position: absolute; top: 8px; height: 40px; background: #7cb87c; border-right: 1px solid #3d6e3d; }
.line .silence { position: absolute; top: 0; height: 56px; background: rgba(230, 160, 0, 0.55); }
.line .gap { position: absolute; top: 0; height: 56px; background: rgba(200, 0, 0, 0.6); }
.line .hour { position: absolute; top: -1.4em; font-size: 11px; color: #555; }
.line .tick { position: absolute; top: 0; height: 56px; border-left: 1px solid rgba(0,0,0,0.12); }
.line .cursor { position: absolute; top: 0; height: 56px; border-left: 2px solid #1a4fd0; }
.line canvas.loud { position: absolute; top: 0; left: 0; width: 100%; height: 100%; pointer-events: none; }
h3 { margin: 1.2em 0 0 0; font-size: 15px; font-weight: normal; }
#legend span { display: inline-block; margin-right: 1.2em; font-size: 13px; }
#legend i { display: inline-block; width: 12px; height: 12px; margin-right: 4px; vertical-align: middle; }
#log { font-family: monospace; font-size: 13px; max-height: 22em; overflow-y: auto; border: 1px solid #ccc;
  padding: 0.3em; }
#log button { display: block; width: 100%; text-align: left; font: inherit; border: 0; background: none;
  cursor: pointer; padding: 1px 3px; color: inherit; white-space: pre-wrap; }
#log button:hover, #log button:focus { background: #e8eefc; }
.line:focus-visible { outline: 3px solid #1a4fd0; outline-offset: 2px; }
#cliperror { color: #b00000; min-height: 1.2em; }
nav.stations a { margin-right: 0.8em; }
nav.stations a[aria-current] { font-weight: bold; color: inherit; text-decoration: none; }
ul.days .bar { display: inline-block; width: 8em; height: 0.7em; background: #e3c4c4; margin: 0 0.6em;
  vertical-align: middle; }
ul.days .bar i { display: block; height: 100%; background: #7cb87c; }
ul.days .health { font-size: 13px; color: #444; }
ul.days .trouble { color: #b00000; }
#live { font: inherit; }
@media (max-width: 600px) { body { margin: 0.6em; } h1 { font-size: 1.3em; } .line .hour { font-size: 9px; }
  form.goto input { width: 100%; box-sizing: border-box; } }
#now { margin: 0.6em 0; min-height: 1.2em; }
fieldset { margin-top: 1em; }
form.goto { margin: 0.6em 0; }
#controls { margin: 0.4em 0; }
#controls button, #controls select { font: inherit; }
#heard { margin-left: 1em; font-variant-numeric: tabular-nums; }
</style>)CSS";

// D98: on every page, a moment to go to, typed; the server reads it (/go), so
// it works without the page's script, from the keyboard alone.
std::string GoToForm(const PageContext& where)
{
    return "<form class=\"goto\" action=\"" + HtmlText(where.Base) + "/go\" method=\"get\" role=\"search\"><label>" +
           Tr("ArchivePages", "Перейти к") + " <input name=\"at\" size=\"32\" placeholder=\"" +
           HtmlText(Tr("ArchivePages", "12.12.2026 9:05, вчера 14:00")) + "\"></label> <button>" +
           Tr("ArchivePages", "Перейти") + "</button></form>";
}

// D62: " — radio1" after a page's title; nothing without a name.
std::string StationSuffix(const std::string& station)
{
    return station.empty() ? std::string() : " — " + HtmlText(station);
}

// D103: the other stations a page can go to, as links: no script, the keyboard reaches them.
std::string StationNav(const PageContext& where)
{
    if (where.Stations.empty())
        return {};
    std::string html = "<nav class=\"stations\" aria-label=\"" + Tr("ArchivePages", "Станции") + "\"><a href=\"/\">" +
                       Tr("ArchivePages", "Все станции") + "</a>";
    for (const auto& [name, base] : where.Stations)
        html += "<a href=\"" + HtmlText(base) + "/\"" + (base == where.Base ? " aria-current=\"page\"" : "") + ">" +
                HtmlText(name) + "</a>";
    return html + "</nav>";
}

// Hours with one decimal, as the page's language writes them; a few minutes are
// "<0.1", not nothing.
std::string HoursText(double seconds)
{
    std::string out = seconds > 0 && seconds < 180 ? "<0.1" : DecimalText(seconds / 3600.0, 1);
    if (ProgramLanguage() != "en")
        std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// D102: a day's health in a line: a bar of its recorded part and the counts.
std::string HealthText(const DayHealth& h)
{
    const double part = h.DaySeconds > 0 ? std::clamp(h.RecordedSeconds / h.DaySeconds, 0.0, 1.0) : 0.0;
    std::string html = "<span class=\"bar\" aria-hidden=\"true\"><i style=\"width:" + DecimalText(100 * part, 1) + "%" +
                       "\"></i></span><span class=\"health\">" +
                       HtmlText(Fill(Tr("ArchivePages", "записано %1 из %2 ч"),
                                     {HoursText(h.RecordedSeconds), HoursText(h.DaySeconds)})) +
                       " · <span" + (h.Silences ? " class=\"trouble\"" : "") + ">" +
                       Fill(Tr("ArchivePages", "тишина: %1"), {std::to_string(h.Silences)}) + "</span> · <span" +
                       (h.Gaps ? " class=\"trouble\"" : "") + ">" +
                       Fill(Tr("ArchivePages", "пропуски записи: %1"), {std::to_string(h.Gaps)}) + "</span></span>";
    return html;
}

} // namespace

std::string HtmlText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// The head every page shares: D86's viewport, so a phone lays it out at its own width.
static std::string Head(const std::string& title)
{
    return "<!DOCTYPE html><html lang=\"" + ProgramLanguage() +
           "\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           title + "</title>" + Style + "</head>";
}

std::string ErrorPage(const std::string& message, std::optional<TDateTime> day, const PageContext& where)
{
    const std::string title = Tr("ArchivePages", "Архив записей") + StationSuffix(where.Station);
    std::string html = Head(title) + "<body>" + StationNav(where) + "<p><a href=\"" + HtmlText(where.Base) + "/\">" +
                       Tr("ArchivePages", "Все дни") + "</a>";
    if (day)
        html += " · <a href=\"" + HtmlText(where.Base) + "/day/" + IsoDateText(*day) + "\">" + FormatDateText(*day) +
                "</a>";
    html += "</p><h1>" + title + "</h1><p role=\"alert\">" + HtmlText(message) + "</p>" + GoToForm(where) +
            "</body></html>";
    return html;
}

std::string DaysPage(const std::vector<DayHealth>& days, const PageContext& where)
{
    const std::string title = Tr("ArchivePages", "Архив записей") + StationSuffix(where.Station);
    std::string html = Head(title) + "<body>" + StationNav(where) + "<h1>" + title + "</h1>" + GoToForm(where);
    if (days.empty())
        html += "<p>" + Tr("ArchivePages", "Записей пока нет.") + "</p>";
    html += "<ul class=\"days\">";
    for (const DayHealth& day : days)
        html += "<li><a href=\"" + HtmlText(where.Base) + "/day/" + IsoDateText(day.Day) + "\">" +
                FormatDateText(day.Day) + "</a>" + HealthText(day) + "</li>";
    html += "</ul></body></html>";
    return html;
}

std::string StationsPage(const std::vector<std::pair<PageContext, std::optional<DayHealth>>>& stations)
{
    const std::string title = Tr("ArchivePages", "Архив записей");
    std::string html = Head(title) + "<body><h1>" + title + "</h1><h2>" + Tr("ArchivePages", "Станции") +
                       "</h2><ul class=\"days\">";
    for (const auto& [where, newest] : stations) {
        html += "<li><a href=\"" + HtmlText(where.Base) + "/\">" + HtmlText(where.Station) + "</a>";
        if (newest)
            html += " " + FormatDateText(newest->Day) + HealthText(*newest);
        html += "</li>";
    }
    html += "</ul></body></html>";
    return html;
}

std::string DayPage(TDateTime day, const std::string& data, const PageContext& where)
{
    const std::string title = Fill(Tr("ArchivePages", "Записи за %1"), {FormatDateText(day)}) +
                              StationSuffix(where.Station);
    std::string html = Head(title) + "<body>" + StationNav(where) + "<p><a href=\"" + HtmlText(where.Base) + "/\">" +
                       Tr("ArchivePages", "Все дни") + "</a></p>" + GoToForm(where) + "<h1>" + title + "</h1>";
    const std::string listen = Tr("ArchivePages", "Нажмите, чтобы слушать с этого момента"),
                      hhmmss = Tr("ArchivePages", "чч:мм:сс");
    html += Fill(R"HTML(<div id="timeline" class="line" tabindex="0" role="slider" aria-label="%1" title="%3"></div>
<h3 id="hourtitle"></h3><div id="hourline" class="line" tabindex="0" role="slider" aria-label="%2" title="%3"></div>
<div id="legend"><span><i style="background:#7cb87c"></i>%4</span><span><i style="background:rgba(230,160,0,0.55)"></i>%5</span><span><i style="background:rgba(200,0,0,0.6)"></i>%6</span><span><i style="background:rgba(30,50,130,0.45)"></i>%7</span><span><i style="background:#d00000;height:4px"></i>%8</span></div>
<div id="now" aria-live="polite"></div>
<audio id="player" controls preload="none" style="width:100%"></audio>
)HTML",
                 {Tr("ArchivePages", "День: стрелки выбирают час, Enter слушает"),
                  Tr("ArchivePages", "Час: стрелки выбирают минуту (с Shift — 10 секунд), Enter слушает"), listen,
                  Tr("ArchivePages", "запись"), Tr("ArchivePages", "тишина"), Tr("ArchivePages", "пропуск записи"),
                  Tr("ArchivePages", "громкость (3 с, от -60 до 0 LUFS)"),
                  Tr("ArchivePages", "истинный пик выше -1 dBTP")});
    html += Fill(
        R"HTML(<div id="controls" role="group" aria-label="%1"><button type="button" data-step="-60">%2</button> <button type="button" data-step="-10">%3</button> <button type="button" data-step="10">%4</button> <button type="button" data-step="60">%5</button> <label>%6 <select id="speed"><option value="0.5">0.5×</option><option value="1" selected>1×</option><option value="1.5">1.5×</option><option value="2">2×</option></select></label> <button type="button" id="live" hidden>%7</button> <span id="heard"></span></div>
)HTML",
        {Tr("ArchivePages", "Переход по записи (клавиши J и L — 10 секунд, с Shift — минута)"),
         Tr("ArchivePages", "−1 мин"), Tr("ArchivePages", "−10 с"), Tr("ArchivePages", "+10 с"),
         Tr("ArchivePages", "+1 мин"), Tr("ArchivePages", "Скорость"), Tr("ArchivePages", "Слушать то, что пишется")});
    html += Fill(R"HTML(<fieldset><legend>%1</legend>
<label>%2 <input id="from" size="8" placeholder="%4" value="00:00:00"></label>
<label>%3 <input id="to" size="8" placeholder="%4" value="00:05:00"></label>
<a id="clip" href="#">%5</a> · <a id="evidence" href="#">%6</a>
<div id="cliperror" role="alert"></div></fieldset>
<h2>%7</h2><div id="log"></div>
<script>
)HTML",
                 {Tr("ArchivePages", "Фрагмент с журналом"), Tr("ArchivePages", "с"), Tr("ArchivePages", "по"), hhmmss,
                  Tr("ArchivePages", "Скачать фрагмент"), Tr("ArchivePages", "Журнал и SHA-256"),
                  Tr("ArchivePages", "Журнал событий")});
    // The script's own words, in the page's language.
    html += "const words = " +
            JsonTexts({{"hour", Tr("ArchivePages", "Час %1")},
                       {"noRecording", Tr("ArchivePages", "Нет записи в %1")},
                       {"playing", Tr("ArchivePages", "Воспроизведение: %1 с %2")},
                       {"picked", Tr("ArchivePages", "Выбрано: %1")},
                       {"noLog", Tr("ArchivePages", "Журнала за этот день нет.")},
                       {"timeForm", Tr("ArchivePages", "Время нужно в виде чч:мм:сс или чч:мм, например 9:05:00.")},
                       {"tooLong", Tr("ArchivePages", "Фрагмент длиннее трёх часов.")},
                       {"heard", Tr("ArchivePages", "Слышно: %1")},
                       {"live", Tr("ArchivePages", "Слышно: %1 — то, что пишется")},
                       {"failed", Tr("ArchivePages", "Воспроизведение прервалось: %1")}}) +
            ";\n";
    html += "const base = " + JsonString(where.Base) + ";\nlet data = " + data + ";\n";
    html += DayPageScript;
    html += "</script></body></html>\n";
    return html;
}

std::string ArchiveMetrics(const std::vector<std::pair<std::string, const ArchiveFiles*>>& stations,
                           std::uint64_t refused)
{
    struct Figures {
        std::uint64_t Count = 0, Bytes = 0, Days = 0;
    };
    std::vector<Figures> figures;
    for (const auto& [name, files] : stations) {
        const auto [count, bytes] = files->Totals();
        figures.push_back({count, bytes, files->Days().size()});
    }
    MetricsText m(stations.empty() ? std::string() : stations.front().first);
    // D103: a family once, a sample for each station.
    const auto each = [&](const char* name, std::uint64_t Figures::*value) {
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
    m.SetStation(stations.empty() ? std::string() : stations.front().first);
    m.Sample("kalvorec_http_refused_total", std::to_string(refused));
    return m.Text();
}

} // namespace kalvo
