#include "archive/ArchivePages.h"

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

double SecondsOfDay(TDateTime t, TDateTime day)
{
    return static_cast<double>(ToMs(t) - ToMs(day)) / 1000.0;
}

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
h3 { margin: 1.2em 0 0 0; font-size: 15px; font-weight: normal; }
#legend span { display: inline-block; margin-right: 1.2em; font-size: 13px; }
#legend i { display: inline-block; width: 12px; height: 12px; margin-right: 4px; vertical-align: middle; }
#log { font-family: monospace; font-size: 13px; max-height: 22em; overflow-y: auto; border: 1px solid #ccc;
  padding: 0.3em; }
#log div { cursor: pointer; padding: 1px 3px; }
#log div:hover { background: #e8eefc; }
#now { margin: 0.6em 0; min-height: 1.2em; }
fieldset { margin-top: 1em; }
</style>)CSS";

} // namespace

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

std::string DaysPage(const std::vector<TDateTime>& days)
{
    std::string html = "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Архив записей</title>";
    html += Style;
    html += "</head><body><h1>Архив записей</h1>";
    if (days.empty())
        html += "<p>Записей пока нет.</p>";
    html += "<ul class=\"days\">";
    for (TDateTime day : days)
        html += "<li><a href=\"/day/" + IsoDay(day) + "\">" + FormatDateText(day) + "</a></li>";
    html += "</ul></body></html>";
    return html;
}

std::string DayPage(TDateTime day, const std::vector<Recording>& recordings, const std::vector<LogEntry>& log)
{
    std::string files = "[", marks = "[", lines = "[";
    for (const Recording& r : recordings) {
        files += (files.size() > 1 ? "," : "");
        files += "{\"name\":" + JsonText(r.Name) + ",\"start\":" + Number(SecondsOfDay(r.Start, day)) +
                 ",\"seconds\":" + Number(r.Seconds()) + "}";
    }
    for (const LogEntry& e : log) {
        // A silence and a capture gap are written when they end, with their length.
        const bool stretch = e.Code == EventSilence || e.Code == EventCaptureLost;
        const double end = SecondsOfDay(e.Time, day);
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

    const std::string title = "Записи за " + FormatDateText(day);
    std::string html = "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" + title + "</title>";
    html += Style;
    html += "</head><body><p><a href=\"/\">Все дни</a></p><h1>" + title + "</h1>";
    html += R"HTML(<div id="timeline" class="line" title="Нажмите, чтобы слушать с этого момента"></div>
<h3 id="hourtitle"></h3><div id="hourline" class="line" title="Нажмите, чтобы слушать с этого момента"></div>
<div id="legend"><span><i style="background:#7cb87c"></i>запись</span><span><i style="background:rgba(230,160,0,0.55)"></i>тишина</span><span><i style="background:rgba(200,0,0,0.6)"></i>пропуск записи</span></div>
<div id="now"></div>
<audio id="player" controls preload="none" style="width:100%"></audio>
<fieldset><legend>Фрагмент с журналом</legend>
с <input id="from" size="8" pattern="[0-2][0-9]:[0-5][0-9]:[0-5][0-9]" placeholder="чч:мм:сс" value="00:00:00">
по <input id="to" size="8" pattern="[0-2][0-9]:[0-5][0-9]:[0-5][0-9]" placeholder="чч:мм:сс" value="00:05:00">
<a id="clip" href="#">Скачать фрагмент</a> · <a id="evidence" href="#">Журнал и SHA-256</a>
<span id="cliperror"></span></fieldset>
<h2>Журнал событий</h2><div id="log"></div>
<script>
)HTML";
    html += "const day = \"" + IsoDay(day) + "\";\nconst files = " + files + ";\nconst marks = " + marks +
            ";\nconst lines = " + lines + ";\n";
    html += R"JS(
function clock(s) {
  s = Math.max(0, Math.floor(s));
  const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, x = s % 60;
  return [h, m, x].map(v => String(v).padStart(2, '0')).join(':');
}
const line = document.getElementById('timeline');
const hourline = document.getElementById('hourline');
let hour = files.length ? Math.floor(files[0].start / 3600) : 0;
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
  for (let t = from; t <= to; t += step) {
    const k = document.createElement('div'); k.className = 'tick'; k.style.left = (100 * (t - from) / span) + '%'; el.appendChild(k);
    const l = document.createElement('div'); l.className = 'hour'; l.style.left = (100 * (t - from) / span) + '%';
    l.textContent = label(t); el.appendChild(l);
  }
  for (const f of files) { const d = put('file', f.start, f.start + f.seconds); if (d) d.title = f.name; }
  for (const m of marks) put(m.kind, m.from, m.to);
}
function drawHour() {
  const from = hour * 3600;
  document.getElementById('hourtitle').textContent = 'Час ' + clock(from).slice(0, 5) + '–' + clock(from + 3600).slice(0, 5);
  draw(hourline, from, from + 3600, 300, t => clock(t).slice(0, 5));
}
draw(line, 0, 86400, 7200, t => String(t / 3600).padStart(2, '0'));
drawHour();
const player = document.getElementById('player');
const now = document.getElementById('now');
function showCursor(moment) {
  for (const c of document.querySelectorAll('.cursor')) c.remove();
  for (const [el, from, span] of [[line, 0, 86400], [hourline, hour * 3600, 3600]]) {
    if (moment < from || moment > from + span) continue;
    const c = document.createElement('div'); c.className = 'cursor';
    c.style.left = (100 * (moment - from) / span) + '%'; el.appendChild(c);
  }
}
function play(moment) {
  if (Math.floor(moment / 3600) !== hour) { hour = Math.min(23, Math.floor(moment / 3600)); drawHour(); }
  showCursor(moment);
  const f = files.find(f => moment >= f.start && moment < f.start + f.seconds);
  if (!f) { now.textContent = 'Нет записи в ' + clock(moment); return; }
  const offset = moment - f.start;
  now.textContent = 'Воспроизведение: ' + f.name + ' с ' + clock(moment);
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
line.addEventListener('click', e => play(momentAt(line, e, 0, 86400)));
hourline.addEventListener('click', e => play(momentAt(hourline, e, hour * 3600, 3600)));
const log = document.getElementById('log');
for (const l of lines) {
  const d = document.createElement('div');
  d.textContent = l.line;
  d.addEventListener('click', () => play(l.t));
  log.appendChild(d);
}
if (!lines.length) log.textContent = 'Журнала за этот день нет.';
function span() {
  const from = document.getElementById('from').value, to = document.getElementById('to').value;
  const pad = v => v.trim().length === 5 ? v.trim() + ':00' : v.trim();
  return 'from=' + day + 'T' + pad(from) + '&to=' + day + 'T' + pad(to);
}
document.getElementById('clip').addEventListener('click', e => { e.target.href = '/clip?' + span(); });
document.getElementById('evidence').addEventListener('click', e => { e.target.href = '/clip.txt?' + span(); });
if (files.length) {
  document.getElementById('from').value = clock(files[0].start);
  document.getElementById('to').value = clock(Math.min(files[0].start + 300, 86399));
}
</script></body></html>
)JS";
    return html;
}

std::string ClipEvidence(const ClipPlan& plan, const std::vector<LogEntry>& lines, const std::string& sha256)
{
    std::string text = "Фрагмент " + plan.FileName + "\n";
    text += "Кадров MP3: " + std::to_string(plan.Frames) + ", байт: " + std::to_string(plan.Bytes) + "\n";
    text += "SHA-256: " + sha256 + "\n";
    if (!plan.Head.empty()) // D60
        text += "Тег Info: байты 0-" + std::to_string(plan.Head.size()) + "\n";
    text += "Файлы:\n";
    for (const ClipPiece& p : plan.Pieces)
        text += "  " + p.Path.substr(p.Path.find_last_of('/') + 1) + " байты " + std::to_string(p.Begin) + "-" +
                std::to_string(p.End) + "\n";
    text += "Журнал событий:\n";
    for (const LogEntry& e : lines)
        text += "  " + e.Line + "\n";
    if (lines.empty())
        text += "  (событий нет)\n";
    return text;
}

std::string ArchiveMetrics(const ArchiveFiles& files)
{
    const auto [count, bytes] = files.Totals();
    const auto days = files.Days();
    std::string text;
    text += "# HELP kalvorec_archive_recordings Recording files in the output folder.\n";
    text += "# TYPE kalvorec_archive_recordings gauge\n";
    text += "kalvorec_archive_recordings " + std::to_string(count) + "\n";
    text += "# HELP kalvorec_archive_bytes Bytes those files hold.\n";
    text += "# TYPE kalvorec_archive_bytes gauge\n";
    text += "kalvorec_archive_bytes " + std::to_string(bytes) + "\n";
    text += "# HELP kalvorec_archive_days Days with recordings or a log.\n";
    text += "# TYPE kalvorec_archive_days gauge\n";
    text += "kalvorec_archive_days " + std::to_string(days.size()) + "\n";
    return text;
}

} // namespace kalvo
