// The day page: the day's line and the hour's, the player, the log and the
// clip form. Before it the page sets `words` (its texts), `base` (the path of
// the station's pages) and `data` (the day, as /day/DATE.json gives it again).
function say(text, ...values) { return text.replace(/%(\d)/g, (m, n) => values[n - 1] ?? m); }
function clock(s) {
  s = Math.max(0, Math.floor(s));
  const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, x = s % 60;
  return [h, m, x].map(v => String(v).padStart(2, '0')).join(':');
}
const day = data.day, dayLength = data.dayLength, shifts = data.shifts;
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
let hour = data.files.length ? Math.min(lastHour, Math.max(0, Math.floor(named(data.files[0]) / 3600))) : 0;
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
  for (const f of data.files) { const d = put('file', f.start, f.start + f.seconds); if (d) d.title = f.name; }
  // D136: the hour's line each second once its seconds are here, else in the day's buckets.
  const fine = el === hourline && hourLoud && hourLoud.from === from;
  drawLoudness(el, from, to, fine ? hourLoud.rows : data.loud, fine ? 1 : data.loudBucket);
  for (const m of data.marks) put(m.kind, m.from, m.to);
}
// D96: the short-term loudness as a shade from the foot of the line (-60 to 0
// LUFS), and a red tick at the top where a true peak passed -1 dBTP; over the
// files, under the silences and gaps.
function drawLoudness(el, from, to, rows, bucket) {
  if (!rows.length) return;
  const c = document.createElement('canvas');
  c.className = 'loud';
  const w = Math.max(1, el.clientWidth), h = Math.max(1, el.clientHeight), r = window.devicePixelRatio || 1;
  c.width = Math.round(w * r); c.height = Math.round(h * r);
  el.appendChild(c);
  const g = c.getContext('2d');
  g.scale(r, r);
  // Each bucket on whole pixels [x0, x1), those sharing a pixel joined: no seam, no overlap.
  const span = to - from, cols = new Map();
  for (const [t, st, tp] of rows) {
    if (t + bucket <= from || t >= to) continue;
    const x0 = Math.floor(w * (Math.max(t, from) - from) / span);
    const x1 = Math.max(x0 + 1, Math.floor(w * (Math.min(t + bucket, to) - from) / span));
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
    // D130: at least 5 px wide and 8 tall, so a cursor's 2 px never hide it and the line's edge never cuts it.
    if (tp !== null && tp > -1) {
      const width = Math.max(5, x1 - x), left = Math.min(w - width, Math.max(0, (x + x1 - width) / 2));
      g.fillStyle = '#d00000';
      g.fillRect(left, 0, width, 8);
    }
  }
}
// D136: the picked hour's loudness each second, from /levels.json in columns;
// asked again while the hour is still being recorded.
let hourLoud = null, hourAsked = null;
async function fetchHourLoud(from) {
  const when = t => day + 'T' + clock(wall(t)) + (t - from > 3599 ? '.999' : '') + offsetText(offsetAt(from));
  const key = from + ':' + Math.floor(Date.now() / 10000);
  if (hourAsked === key || !data.loud.length) return;
  hourAsked = key;
  try {
    const answer = await fetch(base + '/levels.json?from=' + encodeURIComponent(when(from)) + '&to=' +
      encodeURIComponent(when(from + 3599.999)) + '&res=1', { cache: 'no-store' });
    if (!answer.ok) return;
    const j = await answer.json();
    hourLoud = { from, rows: j.bucket.map((n, i) => [from + n, j.shortterm_lufs[i], j.true_peak_dbtp_max[i]]) };
    if (hour * 3600 === from) drawHour();
  } catch (e) { /* the day's buckets stay */ }
}
function drawHour() {
  const from = hour * 3600;
  if (!hourLoud || hourLoud.from !== from || (data.today && hourAsked !== from + ':' + Math.floor(Date.now() / 10000)))
    fetchHourLoud(from);
  const zone = shifts.length > 1 ? ' (UTC' + offsetText(offsetAt(from)) + ')' : '';
  document.getElementById('hourtitle').textContent =
    say(words.hour, clock(wall(from)).slice(0, 5) + '–' + clock(wall(from) + 3600).slice(0, 5)) + zone;
  // Every 5 minutes, or every 10 where the line is too narrow for twelve labels.
  draw(hourline, from, from + 3600, hourline.clientWidth < 640 ? 600 : 300, t => clock(wall(t)).slice(0, 5));
}
function drawLines() {
  draw(line, 0, dayLength, 7200, t => String(Math.floor(wall(t) / 3600)).padStart(2, '0'));
  drawHour();
  showCursor(cursorAt);
}
const player = document.getElementById('player');
const now = document.getElementById('now');
let cursorAt = null;
function showCursor(moment) {
  cursorAt = moment;
  for (const c of document.querySelectorAll('.cursor')) c.remove();
  if (moment === null) return;
  for (const [el, from, span] of [[line, 0, dayLength], [hourline, hour * 3600, 3600]]) {
    if (moment < from || moment > from + span) continue;
    const c = document.createElement('div'); c.className = 'cursor';
    c.style.left = (100 * (moment - from) / span) + '%'; el.appendChild(c);
  }
}
function toHourOf(moment) {
  const h = Math.min(lastHour, Math.max(0, Math.floor(moment / 3600)));
  if (h !== hour) { hour = h; drawHour(); }
}
drawLines();

// D100: the player lays the day's files end to end in one MediaSource, each
// trimmed to its own audio (the encoder's lead before, its padding after), so
// the next hour follows the last without a gap; a file being recorded is
// followed as it grows. A run is one such chain from a moment on.
const rate = 44100;
const ahead = 20;        // seconds of audio kept ready beyond what is heard
const piece = 1 << 18;   // bytes asked for at a time: some 16 s at 128 kbit/s
let run = null;
const sleep = ms => new Promise(r => setTimeout(r, ms));
const fileAt = t => data.files.find(f => t >= f.start && t < f.start + f.seconds) ||
  (data.files.length && data.files[data.files.length - 1].grows && t >= data.files[data.files.length - 1].start
    ? data.files[data.files.length - 1] : null);
// The file that goes on where f ends (the next one to start), if any.
const after = f => data.files.find(g => g.start > f.start && g.name !== f.name);
function idle(sb) {
  return sb.updating ? new Promise(r => sb.addEventListener('updateend', r, { once: true })) : Promise.resolve();
}
async function append(r, sb, bytes) {
  for (;;) {
    await idle(sb);
    if (r.stopped) return;
    try { sb.appendBuffer(bytes); await idle(sb); return; } catch (e) {
      if (e.name !== 'QuotaExceededError') throw e;
      // Full: what was heard long ago goes; then try again once there is room.
      await evict(r, sb, 5);
      await sleep(500);
    }
  }
}
async function evict(r, sb, keep) {
  const b = sb.buffered;
  if (b.length && player.currentTime - b.start(0) > keep) {
    await idle(sb);
    if (!r.stopped) { sb.remove(0, player.currentTime - keep); await idle(sb); }
  }
}
// Until less than `ahead` seconds wait unheard (what was heard more than a minute ago goes).
async function room(r, sb) {
  for (;;) {
    if (r.stopped) return;
    const b = sb.buffered;
    const end = b.length ? b.end(b.length - 1) : 0;
    if (end - player.currentTime < ahead) return;
    await evict(r, sb, 60);
    await sleep(400);
  }
}
let lastRefresh = 0;
// The day again, as it goes on: new files, new log lines, a file closed.
async function refresh() {
  lastRefresh = Date.now();
  try {
    const answer = await fetch(base + '/day/' + day + '.json', { cache: 'no-store' });
    if (!answer.ok) return;
    const fresh = await answer.json();
    const changed = JSON.stringify(fresh) !== JSON.stringify(data);
    data = fresh;
    if (changed) { drawLines(); showLog(); showLive(); }
  } catch (e) { /* the server is away for a moment: the next look finds it */ }
}
// Plays from a moment (seconds into the day) on, across the files that follow.
function play(moment) {
  picked = moment;
  toHourOf(moment);
  showCursor(moment);
  const f = fileAt(moment);
  if (run) run.stopped = true;
  if (!f) {
    // D136: what played before stops: it would say another moment and take the hour's line back to it.
    run = null;
    player.pause();
    now.textContent = say(words.noRecording, clock(wall(moment)));
    return;
  }
  const r = { stopped: false, segments: [], ms: new MediaSource() };
  run = r;
  now.textContent = say(words.playing, f.name, clock(wall(moment)));
  player.dataset.file = f.name;
  player.dataset.offset = moment - f.start;
  player.dataset.started = '';
  player.src = URL.createObjectURL(r.ms);
  r.ms.addEventListener('sourceopen', () => {
    URL.revokeObjectURL(player.src);
    const sb = r.ms.addSourceBuffer('audio/mpeg');
    feed(r, sb, f, moment).catch(e => {
      if (!r.stopped) now.textContent = say(words.failed, e.message || String(e));
    });
  }, { once: true });
}
// A segment: from media time `media`, the file's audio from day position `at` on.
async function feed(r, sb, f, from) {
  let media = 0;
  let begun = false;
  while (f && !r.stopped) {
    const into = Math.max(0, from - f.start);
    // The first decoded sample's place in the file's audio. The browser's
    // decoder gives its output without its own 529 samples of delay, which
    // the lead counts (measured in Chromium: the hour's join is then seamless).
    const decoderDelay = Math.min(529, f.lead);
    let offset = f.audio, first = -(f.lead - decoderDelay) / rate;
    if (into > 0.05) {
      const s = await fetch(base + '/seek?file=' + encodeURIComponent(f.name) + '&t=' + into.toFixed(6));
      if (!s.ok) throw new Error(s.status + ' ' + (await s.text()));
      ({ offset, seconds: first } = await s.json());
      first += decoderDelay / rate;
    }
    if (r.stopped) return;
    r.segments.push({ media, at: f.start + into, file: f });
    await idle(sb);
    // The append window keeps the file's audio only: the frames before the
    // moment and the encoder's lead go, and its padding past its end.
    sb.appendWindowEnd = Infinity;
    sb.appendWindowStart = media;
    sb.timestampOffset = media + first - into;
    if (!f.grows) sb.appendWindowEnd = media + f.seconds - into;
    let end = f.grows ? Infinity : f.bytes, grew = Date.now();
    while (!r.stopped && offset < end) {
      await room(r, sb);
      if (r.stopped) return;
      const want = Math.min(piece, end - offset);
      const answer = await fetch(base + '/audio/' + encodeURIComponent(f.name),
        { headers: { Range: 'bytes=' + offset + '-' + (offset + want - 1) }, cache: 'no-store' });
      if (answer.status !== 206 && answer.status !== 416) throw new Error(answer.status + ' ' + f.name);
      const bytes = answer.status === 206 ? new Uint8Array(await answer.arrayBuffer()) : new Uint8Array(0);
      if (bytes.length) {
        await append(r, sb, bytes);
        offset += bytes.length;
        // D133: live, playback begins at a fresh edge: once the file has grown after the first look.
        if (!begun && !r.stopped && (!r.live || r.sawEnd)) {
          begun = true;
          const b = sb.buffered;
          player.currentTime = r.live && b.length ? Math.max(0, b.end(b.length - 1) - liveLead) : 0;
          player.play().catch(() => {});
        }
      }
      if (bytes.length) grew = Date.now();
      if (r.live && begun && bytes.length) {
        const b = sb.buffered;
        const end = b.length ? b.end(b.length - 1) : 0;
        if (end - player.currentTime > liveSlack) player.currentTime = end - liveLead;
      }
      if (bytes.length < want) r.sawEnd = true;
      if (bytes.length < want && f.grows) {
        // The end of what is written so far: a look again in a moment, and at
        // the day now and then, which tells when the file has closed. One
        // that a later file follows and that stays still (its tag was never
        // written) has ended all the same.
        await sleep(r.live ? 100 : 500);
        if (Date.now() - lastRefresh > 2000) await refresh();
        const g = data.files.find(x => x.name === f.name);
        if (!g) return;
        if (!g.grows || (after(g) && Date.now() - grew > 3000)) {
          f = g;
          end = g.grows ? offset : g.bytes;
          r.segments[r.segments.length - 1].file = g;
          await idle(sb);
          sb.appendWindowEnd = media + g.seconds - into;
        }
      } else if (bytes.length < want) {
        break; // a file cut short: on with the next
      }
    }
    if (r.stopped) return;
    media += Math.max(0, f.seconds - into);
    const next = after(f);
    if (!next) { await idle(sb); if (!r.stopped && r.ms.readyState === 'open') r.ms.endOfStream(); return; }
    f = next;
    from = next.start;
  }
}
// Where the run's media time t is on the day, and in which file.
function segmentAt(t) {
  if (!run) return null;
  let found = null;
  for (const s of run.segments) if (s.media <= t + 1e-6) found = s;
  return found;
}
function position() {
  const s = segmentAt(player.currentTime);
  return s ? s.at + player.currentTime - s.media : null;
}
function mediaOf(moment) {
  if (!run) return null;
  for (let i = run.segments.length - 1; i >= 0; --i) {
    const s = run.segments[i], next = run.segments[i + 1];
    const t = s.media + moment - s.at;
    if (moment >= s.at && (!next || t < next.media)) return t;
  }
  return null;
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
  toHourOf(picked);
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
// Buttons: each line is reached with Tab and played with Enter or Space. Lines
// that came since are added below, so the focus stays where it is.
function showLog() {
  const shown = log.querySelectorAll('button').length;
  if (!data.lines.length) { log.textContent = words.noLog; return; }
  if (!shown) log.textContent = '';
  for (const l of data.lines.slice(shown)) {
    const d = document.createElement('button');
    d.type = 'button';
    d.textContent = l.line;
    d.addEventListener('click', () => play(l.t));
    log.appendChild(d);
  }
}
showLog();
// A typed wall time as [position, moment]. In autumn's repeated hour the moment
// carries its offset: the first one at or after `after` if given, else the one
// the hour line shows, else the first.
// D86: "9:05", "9:05:00" and "09:05:00" alike; nothing for anything else.
// D129: a time may carry its milliseconds (09:15:00.500).
function wallSeconds(text) {
  const m = /^(\d{1,2}):(\d\d)(?::(\d\d)(?:[.,](\d{1,3}))?)?$/.exec(text.trim());
  if (!m || +m[1] > 23 || +m[2] > 59 || +(m[3] || 0) > 59) return null;
  return +m[1] * 3600 + +m[2] * 60 + +(m[3] || 0) + (m[4] ? +(m[4] + '00').slice(0, 3) / 1000 : 0);
}
function clockMs(s) {
  const ms = Math.round((s - Math.floor(s)) * 1000);
  return clock(s) + (ms ? '.' + String(ms).padStart(3, '0') : '');
}
function moment(text, after) {
  const w = wallSeconds(text);
  text = clockMs(w);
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
    e.target.href = base + path + s;
  });
if (data.files.length) {
  const first = Math.max(0, named(data.files[0]));
  document.getElementById('from').value = clock(wall(first));
  document.getElementById('to').value = clock(Math.min(wall(first) + 300, 86399));
  const f = data.files.find(f => f.start + f.seconds > hour * 3600 + 1) || data.files[0];
  pick(Math.max(hour * 3600, f.start));
}
// The player's own play button, before any moment was picked, plays from the
// cursor: until then it holds a source that is never fed.
if (data.files.length) player.src = URL.createObjectURL(new MediaSource());
player.addEventListener('play', () => { if (!run) play(picked); });
// D99: the clock time of what is heard and a cursor that moves with it; steps
// of 10 s and a minute, and speed, by buttons and by keys (J and L, with Shift a minute).
const heard = document.getElementById('heard');
const speed = document.getElementById('speed');
const liveButton = document.getElementById('live');
// Seconds into the day of the newest audio written, for a file being recorded.
function liveEdge() {
  const f = data.files[data.files.length - 1];
  return f && f.grows ? f.start + f.seconds : null;
}
function showLive() { liveButton.hidden = liveEdge() === null; }
showLive();
player.addEventListener('timeupdate', () => {
  const at = position();
  if (at === null || player.readyState === 0) return;
  const s = segmentAt(player.currentTime);
  if (player.dataset.file !== s.file.name) {
    // D130: the caption follows playback into the next file.
    player.dataset.file = s.file.name;
    now.textContent = say(words.playing, s.file.name, clock(wall(at)));
  }
  const edge = s.file.grows ? liveEdge() : null;
  heard.textContent = say(edge !== null && edge - at < 60 ? words.live : words.heard, clock(wall(at)));
  toHourOf(at);
  showCursor(at);
});
player.addEventListener('loadedmetadata', () => { player.playbackRate = Number(speed.value); });
speed.addEventListener('change', () => { player.defaultPlaybackRate = player.playbackRate = Number(speed.value); });
function step(seconds) {
  const at = position();
  if (at === null) return;
  const to = Math.min(dayLength - 0.001, Math.max(0, at + seconds));
  // Within what is ready, a step is a seek; elsewhere a new run from there.
  const t = mediaOf(to), b = player.buffered;
  for (let i = 0; t !== null && i < b.length; ++i)
    if (t >= b.start(i) && t < b.end(i) - 0.5) { player.currentTime = t; return; }
  play(to);
}
for (const b of document.querySelectorAll('#controls button[data-step]'))
  b.addEventListener('click', () => step(Number(b.dataset.step)));
// D101: what is being recorded, close behind the newest frames written;
// while it is that close, the clock of what is heard says so.
// D133: from the day as it is now (the page's copy can be ten seconds old),
// and kept close behind the newest frames as they come.
const liveLead = 1.1;   // seconds behind the newest frames a live run holds
const liveSlack = 1.4;  // further behind than this, it skips ahead
liveButton.addEventListener('click', async () => {
  await refresh();
  const edge = liveEdge();
  if (edge === null) return;
  play(Math.max(data.files[data.files.length - 1].start, edge - liveLead));
  run.live = true;
});
document.addEventListener('keydown', e => {
  if (e.target.closest('input, select, textarea') || e.ctrlKey || e.altKey || e.metaKey) return;
  const key = e.key.toLowerCase();
  if (key !== 'j' && key !== 'l') return;
  e.preventDefault();
  step((key === 'j' ? -1 : 1) * (e.shiftKey ? 60 : 10));
});
// D98: a moment gone to ("/day/2026-12-12#t=09:05:00") plays at once.
function goToHash() {
  const m = /^#t=(\d\d:\d\d:\d\d(?:\.\d{3})?)$/.exec(location.hash);
  if (!m) return;
  const [at] = moment(m[1], null);
  if (at !== null) play(at);
}
window.addEventListener('hashchange', goToHash);
goToHash();
// D100: today's page keeps itself current.
setInterval(() => { if (data.today && Date.now() - lastRefresh > 9000) refresh(); }, 10000);
