#include "archive/ArchivePages.h"

#include "common/MetricsText.h"
#include "common/Translation.h"

#include "recording/Id3Tag.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kalvo {
namespace {

std::string IsoDay(TDateTime day)
{
    const DateTimeParts p = DecodeDateTime(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
    return text;
}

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

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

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
std::string GoToForm()
{
    return "<form class=\"goto\" action=\"/go\" method=\"get\" role=\"search\"><label>" +
           Tr("ArchivePages", "Перейти к") + " <input name=\"at\" size=\"32\" placeholder=\"" +
           HtmlText(Tr("ArchivePages", "12.12.2026 9:05, вчера 14:00")) + "\"></label> <button>" +
           Tr("ArchivePages", "Перейти") + "</button></form>";
}

// D62: " — radio1" after a page's title; nothing without a name.
std::string StationSuffix(const std::string& station)
{
    return station.empty() ? std::string() : " — " + HtmlText(station);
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

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '<') {
            out += "\\u003c"; // never "</script>" inside the page's script
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The head every page shares: D86's viewport, so a phone lays it out at its own width.
static std::string Head(const std::string& title)
{
    return "<!DOCTYPE html><html lang=\"" + ProgramLanguage() +
           "\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           title + "</title>" + Style + "</head>";
}

std::string ErrorPage(const std::string& message, std::optional<TDateTime> day, const std::string& station)
{
    const std::string title = Tr("ArchivePages", "Архив записей") + StationSuffix(station);
    std::string html = Head(title) + "<body><p><a href=\"/\">" + Tr("ArchivePages", "Все дни") + "</a>";
    if (day)
        html += " · <a href=\"/day/" + IsoDay(*day) + "\">" + FormatDateText(*day) + "</a>";
    html += "</p><h1>" + title + "</h1><p role=\"alert\">" + HtmlText(message) + "</p>" + GoToForm() + "</body></html>";
    return html;
}

std::string LevelsJson(const std::vector<LevelSecond>& seconds)
{
    auto value = [](double v) { return std::isfinite(v) ? Number(v) : std::string("null"); };
    auto pair = [&](const std::array<double, 2>& v) { return "[" + value(v[0]) + "," + value(v[1]) + "]"; };
    std::string json = "{\"seconds\":[";
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        const LevelSecond& s = seconds[i];
        json += (i ? ",\n" : "\n");
        json += "{\"end\":\"" + StartText(ReadingAtUniversalMs(s.EndUniversalMs)) +
                "\",\"momentary_lufs\":" + value(s.Momentary) + ",\"shortterm_lufs\":" + value(s.ShortTerm) +
                ",\"sample_peak_dbfs\":" + pair(s.SamplePeak) + ",\"true_peak_dbtp\":" + pair(s.TruePeak) + "}";
    }
    const LoudnessSummary sum = Summarize(seconds);
    json += "],\n\"integrated_lufs\":" + value(sum.Integrated.value_or(NoLoudness)) +
            ",\"true_peak_dbtp\":" + value(sum.TruePeak) + ",\"lra_lu\":" + value(sum.Range.value_or(NoLoudness)) +
            ",\"seconds_measured\":" + std::to_string(sum.Seconds) + "}\n";
    return json;
}

std::string DaysPage(const std::vector<TDateTime>& days, const std::string& station)
{
    const std::string title = Tr("ArchivePages", "Архив записей") + StationSuffix(station);
    std::string html = Head(title) + "<body><h1>" + title + "</h1>" + GoToForm();
    if (days.empty())
        html += "<p>" + Tr("ArchivePages", "Записей пока нет.") + "</p>";
    html += "<ul class=\"days\">";
    for (TDateTime day : days)
        html += "<li><a href=\"/day/" + IsoDay(day) + "\">" + FormatDateText(day) + "</a></li>";
    html += "</ul></body></html>";
    return html;
}

// D96: the day's loudness buckets as [seconds into the day, LUFS, dBTP], the
// silent ones left out; the page draws them to its lines' widths.
static std::string LoudnessBuckets(const std::vector<LoudnessBucket>& buckets)
{
    auto value = [](double v) { return std::isfinite(v) ? DecibelText(v) : std::string("null"); };
    std::string json = "[";
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        const LoudnessBucket& b = buckets[i];
        if (!std::isfinite(b.ShortTerm) && !std::isfinite(b.TruePeak))
            continue;
        json += (json.size() > 1 ? "," : "");
        json += "[" + std::to_string(i * LoudnessBucketSeconds) + "," + value(b.ShortTerm) + "," + value(b.TruePeak) +
                "]";
    }
    return json + "]";
}

std::string DayPage(TDateTime day, const std::vector<Recording>& recordings, const std::vector<LogEntry>& log,
                    const std::string& station, const std::vector<LoudnessBucket>& loudness)
{
    const DayScale scale(day);
    std::string files = "[", marks = "[", lines = "[", shifts = "[";
    for (const auto& [at, offset] : scale.Shifts) {
        shifts += (shifts.size() > 1 ? "," : "");
        shifts += "{\"at\":" + Number(static_cast<double>(at) / 1000.0) + ",\"offset\":" + std::to_string(offset) + "}";
    }
    for (const Recording& r : recordings) {
        files += (files.size() > 1 ? "," : "");
        files += "{\"name\":" + JsonText(r.Name) + ",\"start\":" + Number(scale.Seconds(r.Start.UniversalMs())) +
                 ",\"seconds\":" + Number(r.Seconds()) + "}";
    }
    for (const LogEntry& e : log) {
        // A silence and a capture gap are written when they end, with their length.
        const bool stretch = e.Code == EventSilence || e.Code == EventCaptureLost;
        const double end = scale.Seconds(e.Time.UniversalMs());
        const double begin = stretch ? end - e.Duration * 86400.0 : end;
        if (stretch) {
            marks += (marks.size() > 1 ? "," : "");
            marks += "{\"from\":" + Number(begin) + ",\"to\":" + Number(end) + ",\"kind\":\"" +
                     (e.Code == EventSilence ? "silence" : "gap") + "\"}";
        }
        lines += (lines.size() > 1 ? "," : "");
        lines += "{\"t\":" + Number(begin) + ",\"line\":" + JsonText(e.Line) + "}";
    }
    files += "]";
    marks += "]";
    lines += "]";
    shifts += "]";

    const std::string title = Fill(Tr("ArchivePages", "Записи за %1"), {FormatDateText(day)}) + StationSuffix(station);
    std::string html = Head(title) + "<body><p><a href=\"/\">" + Tr("ArchivePages", "Все дни") + "</a></p>" +
                       GoToForm() + "<h1>" + title + "</h1>";
    const std::string listen = Tr("ArchivePages", "Нажмите, чтобы слушать с этого момента"),
                      hhmmss = Tr("ArchivePages", "чч:мм:сс");
    html += Fill(R"HTML(<div id="timeline" class="line" tabindex="0" role="slider" aria-label="%1" title="%3"></div>
<h3 id="hourtitle"></h3><div id="hourline" class="line" tabindex="0" role="slider" aria-label="%2" title="%3"></div>
<div id="legend"><span><i style="background:#7cb87c"></i>%4</span><span><i style="background:rgba(230,160,0,0.55)"></i>%5</span><span><i style="background:rgba(200,0,0,0.6)"></i>%6</span><span><i style="background:rgba(30,50,130,0.45)"></i>%7</span><span><i style="background:#d00000;height:4px"></i>%8</span></div>
<div id="now"></div>
<audio id="player" controls preload="none" style="width:100%"></audio>
)HTML",
                 {Tr("ArchivePages", "День: стрелки выбирают час, Enter слушает"),
                  Tr("ArchivePages", "Час: стрелки выбирают минуту (с Shift — 10 секунд), Enter слушает"), listen,
                  Tr("ArchivePages", "запись"), Tr("ArchivePages", "тишина"), Tr("ArchivePages", "пропуск записи"),
                  Tr("ArchivePages", "громкость (3 с, от -60 до 0 LUFS)"),
                  Tr("ArchivePages", "истинный пик выше -1 dBTP")});
    html += Fill(
        R"HTML(<div id="controls" role="group" aria-label="%1"><button type="button" data-step="-60">%2</button> <button type="button" data-step="-10">%3</button> <button type="button" data-step="10">%4</button> <button type="button" data-step="60">%5</button> <label>%6 <select id="speed"><option value="0.5">0.5×</option><option value="1" selected>1×</option><option value="1.5">1.5×</option><option value="2">2×</option></select></label> <span id="heard"></span></div>
)HTML",
        {Tr("ArchivePages", "Переход по записи (клавиши J и L — 10 секунд, с Shift — минута)"),
         Tr("ArchivePages", "−1 мин"), Tr("ArchivePages", "−10 с"), Tr("ArchivePages", "+10 с"),
         Tr("ArchivePages", "+1 мин"), Tr("ArchivePages", "Скорость")});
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
    html += "const words = {\"hour\":" + JsonText(Tr("ArchivePages", "Час %1")) +
            ",\"noRecording\":" + JsonText(Tr("ArchivePages", "Нет записи в %1")) +
            ",\"playing\":" + JsonText(Tr("ArchivePages", "Воспроизведение: %1 с %2")) +
            ",\"picked\":" + JsonText(Tr("ArchivePages", "Выбрано: %1")) +
            ",\"noLog\":" + JsonText(Tr("ArchivePages", "Журнала за этот день нет.")) + ",\"timeForm\":" +
            JsonText(Tr("ArchivePages", "Время нужно в виде чч:мм:сс или чч:мм, например 9:05:00.")) +
            ",\"tooLong\":" + JsonText(Tr("ArchivePages", "Фрагмент длиннее трёх часов.")) +
            ",\"heard\":" + JsonText(Tr("ArchivePages", "Слышно: %1")) + "};\n";
    html += "const day = \"" + IsoDay(day) + "\";\nconst dayLength = " + Number(scale.Seconds(scale.End)) +
            ";\nconst shifts = " + shifts + ";\nconst files = " + files + ";\nconst marks = " + marks +
            ";\nconst lines = " + lines + ";\nconst loud = " + LoudnessBuckets(loudness) +
            ";\nconst loudBucket = " + std::to_string(LoudnessBucketSeconds) + ";\n";
    html += R"JS(
function say(text, ...values) { return text.replace(/%(\d)/g, (m, n) => values[n - 1] ?? m); }
function clock(s) {
  s = Math.max(0, Math.floor(s));
  const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, x = s % 60;
  return [h, m, x].map(v => String(v).padStart(2, '0')).join(':');
}
// D61: positions are seconds of real time into the day; the wall clock shows them shifted by each change.
function offsetAt(t) { let o = shifts[0].offset; for (const s of shifts) if (t >= s.at) o = s.offset; return o; }
function wall(t) { return t + offsetAt(t) - shifts[0].offset; }
function offsetText(o) {
  const a = Math.abs(o) / 60;
  return (o < 0 ? '-' : '+') + String(Math.floor(a / 60)).padStart(2, '0') + ':' + String(a % 60).padStart(2, '0');
}
// The positions in [from, to] where the wall clock shows a whole step: a change moves them.
function ticks(from, to, step) {
  const found = [];
  shifts.forEach((s, i) => {
    const last = i + 1 === shifts.length, shift = s.offset - shifts[0].offset;
    const a = Math.max(from, s.at), b = last ? to : Math.min(to, shifts[i + 1].at);
    for (let w = Math.ceil((a + shift) / step) * step; w - shift < b || (last && w - shift === b); w += step)
      found.push(w - shift);
  });
  return found;
}
const line = document.getElementById('timeline');
const hourline = document.getElementById('hourline');
const lastHour = Math.max(0, Math.ceil(dayLength / 3600) - 1);
// D51: a file's audio starts a second before its name; the hour of its name is the one it fills.
const named = f => f.start + 1;
let hour = files.length ? Math.min(lastHour, Math.max(0, Math.floor(named(files[0]) / 3600))) : 0;
// D55: one scale for both lines: the whole day, and the hour picked on it.
function draw(el, from, to, step, label) {
  el.innerHTML = '';
  const span = to - from;
  const put = (cls, a, b) => {
    a = Math.max(a, from); b = Math.min(b, to);
    if (b <= a) return null;
    const d = document.createElement('div');
    d.className = cls;
    d.style.left = (100 * (a - from) / span) + '%';
    d.style.width = Math.max(0.05, 100 * (b - a) / span) + '%';
    el.appendChild(d);
    return d;
  };
  for (const t of ticks(from, to, step)) {
    const k = document.createElement('div'); k.className = 'tick'; k.style.left = (100 * (t - from) / span) + '%'; el.appendChild(k);
    const at = (t - from) / span;
    const l = document.createElement('div'); l.className = 'hour'; l.style.left = (100 * at) + '%';
    // Centred on its tick; the last ends at it, so no label runs past the line on a narrow screen.
    if (at > 0.02) l.style.transform = at > 0.97 ? 'translateX(-100%)' : 'translateX(-50%)';
    l.textContent = label(t); el.appendChild(l);
  }
  for (const f of files) { const d = put('file', f.start, f.start + f.seconds); if (d) d.title = f.name; }
  drawLoudness(el, from, to);
  for (const m of marks) put(m.kind, m.from, m.to);
}
// D96: the short-term loudness as a shade from the foot of the line (-60 to 0
// LUFS), and a red tick at the top where a true peak passed -1 dBTP; over the
// files, under the silences and gaps.
function drawLoudness(el, from, to) {
  if (!loud.length) return;
  const c = document.createElement('canvas');
  c.className = 'loud';
  const w = Math.max(1, el.clientWidth), h = Math.max(1, el.clientHeight), r = window.devicePixelRatio || 1;
  c.width = Math.round(w * r); c.height = Math.round(h * r);
  el.appendChild(c);
  const g = c.getContext('2d');
  g.scale(r, r);
  // Each bucket on whole pixels [x0, x1), those sharing a pixel joined: no seam, no overlap.
  const span = to - from, cols = new Map();
  for (const [t, st, tp] of loud) {
    if (t + loudBucket <= from || t >= to) continue;
    const x0 = Math.floor(w * (Math.max(t, from) - from) / span);
    const x1 = Math.max(x0 + 1, Math.floor(w * (Math.min(t + loudBucket, to) - from) / span));
    const col = cols.get(x0) || [null, null, x1];
    if (st !== null && (col[0] === null || st > col[0])) col[0] = st;
    if (tp !== null && (col[1] === null || tp > col[1])) col[1] = tp;
    col[2] = Math.max(col[2], x1);
    cols.set(x0, col);
  }
  for (const [x, [st, tp, x1]] of cols) {
    if (st !== null) {
      const top = h * (1 - Math.min(1, Math.max(0, (st + 60) / 60)));
      g.fillStyle = 'rgba(30,50,130,0.45)';
      g.fillRect(x, top, x1 - x, h - top);
    }
    if (tp !== null && tp > -1) { g.fillStyle = '#d00000'; g.fillRect(x, 0, x1 - x, 4); }
  }
}
function drawHour() {
  const from = hour * 3600;
  const zone = shifts.length > 1 ? ' (UTC' + offsetText(offsetAt(from)) + ')' : '';
  document.getElementById('hourtitle').textContent =
    say(words.hour, clock(wall(from)).slice(0, 5) + '–' + clock(wall(from) + 3600).slice(0, 5)) + zone;
  // Every 5 minutes, or every 10 where the line is too narrow for twelve labels.
  draw(hourline, from, from + 3600, hourline.clientWidth < 640 ? 600 : 300, t => clock(wall(t)).slice(0, 5));
}
draw(line, 0, dayLength, 7200, t => String(Math.floor(wall(t) / 3600)).padStart(2, '0'));
drawHour();
const player = document.getElementById('player');
const now = document.getElementById('now');
function showCursor(moment) {
  for (const c of document.querySelectorAll('.cursor')) c.remove();
  for (const [el, from, span] of [[line, 0, dayLength], [hourline, hour * 3600, 3600]]) {
    if (moment < from || moment > from + span) continue;
    const c = document.createElement('div'); c.className = 'cursor';
    c.style.left = (100 * (moment - from) / span) + '%'; el.appendChild(c);
  }
}
function play(moment) {
  picked = moment;
  if (Math.floor(moment / 3600) !== hour) { hour = Math.min(lastHour, Math.max(0, Math.floor(moment / 3600))); drawHour(); }
  showCursor(moment);
  const f = files.find(f => moment >= f.start && moment < f.start + f.seconds);
  if (!f) { now.textContent = say(words.noRecording, clock(wall(moment))); return; }
  const offset = moment - f.start;
  now.textContent = say(words.playing, f.name, clock(wall(moment)));
  player.dataset.file = f.name;
  player.dataset.offset = offset;
  player.src = '/audio/' + encodeURIComponent(f.name);
  player.addEventListener('loadedmetadata', () => { player.currentTime = offset; player.play(); }, { once: true });
  player.load();
}
function momentAt(el, e, from, span) {
  const r = el.getBoundingClientRect();
  return from + span * Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
}
line.addEventListener('click', e => play(momentAt(line, e, 0, dayLength)));
hourline.addEventListener('click', e => play(momentAt(hourline, e, hour * 3600, 3600)));
// D86: the lines from the keyboard: the arrows move a cursor (the day's by an
// hour, the hour's by a minute, with Shift by 10 s), Enter or Space plays from it.
let picked = hour * 3600;
function pick(moment) {
  picked = Math.min(dayLength - 0.001, Math.max(0, moment));
  if (Math.floor(picked / 3600) !== hour) { hour = Math.floor(picked / 3600); drawHour(); }
  showCursor(picked);
  line.setAttribute('aria-valuetext', clock(wall(picked)));
  hourline.setAttribute('aria-valuetext', clock(wall(picked)));
  now.textContent = say(words.picked, clock(wall(picked)));
}
function keys(step) {
  return e => {
    const moves = { ArrowLeft: -step(e), ArrowRight: step(e), ArrowUp: step(e), ArrowDown: -step(e),
                    PageUp: 3600, PageDown: -3600 };
    if (e.key in moves) { pick(picked + moves[e.key]); e.preventDefault(); }
    else if (e.key === 'Home') { pick(0); e.preventDefault(); }
    else if (e.key === 'End') { pick(dayLength - 1); e.preventDefault(); }
    else if (e.key === 'Enter' || e.key === ' ') { play(picked); e.preventDefault(); }
  };
}
line.addEventListener('keydown', keys(() => 3600));
hourline.addEventListener('keydown', keys(e => e.shiftKey ? 10 : 60));
const log = document.getElementById('log');
// Buttons: each line is reached with Tab and played with Enter or Space.
for (const l of lines) {
  const d = document.createElement('button');
  d.type = 'button';
  d.textContent = l.line;
  d.addEventListener('click', () => play(l.t));
  log.appendChild(d);
}
if (!lines.length) log.textContent = words.noLog;
// A typed wall time as [position, moment]. In autumn's repeated hour the moment
// carries its offset: the first one at or after `after` if given, else the one
// the hour line shows, else the first.
// D86: "9:05", "9:05:00" and "09:05:00" alike; nothing for anything else.
function wallSeconds(text) {
  const m = /^(\d{1,2}):(\d\d)(?::(\d\d))?$/.exec(text.trim());
  if (!m || +m[1] > 23 || +m[2] > 59 || +(m[3] || 0) > 59) return null;
  return +m[1] * 3600 + +m[2] * 60 + +(m[3] || 0);
}
function moment(text, after) {
  const w = wallSeconds(text);
  text = clock(w);
  const found = [];
  shifts.forEach((s, i) => {
    const t = w - (s.offset - shifts[0].offset), end = i + 1 < shifts.length ? shifts[i + 1].at : dayLength;
    if (t >= s.at && t < end) found.push([t, s.offset]);
  });
  if (found.length < 2) return [found.length ? found[0][0] : null, day + 'T' + text];
  const chosen = (after !== null && found.find(([t]) => t >= after)) ||
    found.find(([t]) => Math.floor(t / 3600) === hour) || found[0];
  return [chosen[0], day + 'T' + text + offsetText(chosen[1])];
}
function nextDay() {
  const d = new Date(day + 'T12:00:00Z');
  d.setUTCDate(d.getUTCDate() + 1);
  return d.toISOString().slice(0, 10);
}
// The span the form asks for; a "to" at or before "from" is on the next day,
// so a clip may run across midnight. Nothing, with the reason shown, for a bad one.
function span() {
  const error = document.getElementById('cliperror');
  error.textContent = '';
  const a = wallSeconds(document.getElementById('from').value), b = wallSeconds(document.getElementById('to').value);
  if (a === null || b === null) { error.textContent = words.timeForm; return null; }
  const [at, from] = moment(document.getElementById('from').value, null);
  let [toAt, to] = moment(document.getElementById('to').value, at);
  let length = toAt - at;
  // Not later on this day (autumn's repeated hour may be): on the next.
  if (at === null || toAt === null || toAt <= at) {
    to = nextDay() + 'T' + clock(b);
    length = b + 86400 - a;
  }
  if (length > 3 * 3600) { error.textContent = words.tooLong; return null; }
  return 'from=' + encodeURIComponent(from) + '&to=' + encodeURIComponent(to);
}
for (const [id, path] of [['clip', '/clip?'], ['evidence', '/clip.txt?']])
  document.getElementById(id).addEventListener('click', e => {
    const s = span();
    if (s === null) { e.preventDefault(); return; }
    e.target.href = path + s;
  });
if (files.length) {
  const first = Math.max(0, named(files[0]));
  document.getElementById('from').value = clock(wall(first));
  document.getElementById('to').value = clock(Math.min(wall(first) + 300, 86399));
  // A source from the start, so the player's own controls play without a click on a line.
  const f = files.find(f => f.start + f.seconds > hour * 3600 + 1) || files[0];
  player.src = '/audio/' + encodeURIComponent(f.name);
  player.dataset.file = f.name;
  pick(Math.max(hour * 3600, f.start));
}
// D99: the player as a broadcaster's: the clock time of what is heard and a cursor
// that moves with it; on into the next file at a file's end; steps of 10 s and
// a minute, and speed, by buttons and by keys (J and L, with Shift a minute).
const heard = document.getElementById('heard');
const speed = document.getElementById('speed');
const playing = () => files.find(f => f.name === player.dataset.file);
function position() { const f = playing(); return f ? f.start + player.currentTime : null; }
player.addEventListener('timeupdate', () => {
  const at = position();
  if (at === null || player.readyState === 0) return;
  heard.textContent = say(words.heard, clock(wall(at)));
  if (Math.floor(at / 3600) !== hour && at < dayLength) { hour = Math.min(lastHour, Math.floor(at / 3600)); drawHour(); }
  showCursor(at);
});
player.addEventListener('ended', () => {
  const f = playing();
  const next = f && files.find(g => g !== f && g.start >= f.start + f.seconds - 1);
  if (next) play(Math.max(next.start, f.start + f.seconds));
});
player.addEventListener('loadedmetadata', () => { player.playbackRate = Number(speed.value); });
speed.addEventListener('change', () => { player.defaultPlaybackRate = player.playbackRate = Number(speed.value); });
function step(seconds) {
  const at = position();
  if (at === null) return;
  const to = Math.min(dayLength - 0.001, Math.max(0, at + seconds)), f = playing();
  if (to >= f.start && to < f.start + f.seconds) player.currentTime = to - f.start; else play(to);
}
for (const b of document.querySelectorAll('#controls button')) b.addEventListener('click', () => step(Number(b.dataset.step)));
document.addEventListener('keydown', e => {
  if (e.target.closest('input, select, textarea') || e.ctrlKey || e.altKey || e.metaKey) return;
  const key = e.key.toLowerCase();
  if (key !== 'j' && key !== 'l') return;
  e.preventDefault();
  step((key === 'j' ? -1 : 1) * (e.shiftKey ? 60 : 10));
});
// D98: a moment gone to ("/day/2026-12-12#t=09:05:00") plays at once.
function goToHash() {
  const m = /^#t=(\d\d:\d\d:\d\d)$/.exec(location.hash);
  if (!m) return;
  const [at] = moment(m[1], null);
  if (at !== null) play(at);
}
window.addEventListener('hashchange', goToHash);
goToHash();
</script></body></html>
)JS";
    return html;
}

std::string ArchiveMetrics(const ArchiveFiles& files, const std::string& station, std::uint64_t refused)
{
    const auto [count, bytes] = files.Totals();
    const auto days = files.Days();
    MetricsText m(station);
    m.Family("kalvorec_archive_recordings", "gauge", "Recording files in the output folder.");
    m.Sample("kalvorec_archive_recordings", std::to_string(count));
    m.Family("kalvorec_archive_bytes", "gauge", "Bytes those files hold.");
    m.Sample("kalvorec_archive_bytes", std::to_string(bytes));
    m.Family("kalvorec_archive_dates", "gauge", "Days with recordings or a log."); // D87: "days" is no base unit
    m.Sample("kalvorec_archive_dates", std::to_string(days.size()));
    m.Family("kalvorec_http_refused_total", "counter", "Requests refused for their token or host name.");
    m.Sample("kalvorec_http_refused_total", std::to_string(refused));
    return m.Text();
}

} // namespace kalvo
