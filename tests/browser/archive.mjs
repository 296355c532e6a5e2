// The archive in a real browser (Debian's chromium, driven by playwright-core):
// a click on the timeline plays from that moment, a typed moment is heard
// within 50 ms, playback runs on across the hour without a gap, a station being
// recorded (a real recorder on a private sound server) is followed live, and a
// clip downloads with the length of its span. What is heard is measured on the
// decoded audio, tapped from the player by WebAudio. With --screenshot DIR it
// saves the pages' pictures instead of testing.
//
//   node archive.mjs PROGRAM WORKDIR [--screenshot DIR]
import { chromium } from 'playwright-core';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [program, work] = process.argv.slice(2, 4);
const shotAt = process.argv.indexOf('--screenshot');
const shots = shotAt > 0 ? process.argv[shotAt + 1] : null;
if (!program || !work) {
  console.error('usage: node archive.mjs PROGRAM WORKDIR [--screenshot DIR]');
  process.exit(2);
}

function fail(text) {
  console.error('FAIL: ' + text);
  process.exitCode = 1;
}

// 16-bit stereo PCM at 44100 Hz: tones and silences, one after another.
function writeWav(file, parts) {
  const frames = parts.reduce((n, p) => n + p.seconds * 44100, 0);
  const data = Buffer.alloc(frames * 4);
  let at = 0;
  for (const p of parts)
    for (let i = 0; i < p.seconds * 44100; ++i, at += 4) {
      // A sweep's frequency rises linearly from hz to toHz: its phase is the integral.
      const t = i / 44100, k = p.toHz ? (p.toHz - p.hz) / p.seconds : 0;
      const v = p.hz ? Math.round(8000 * Math.sin(2 * Math.PI * (p.hz * t + (k * t * t) / 2))) : 0;
      data.writeInt16LE(v, at);
      data.writeInt16LE(v, at + 2);
    }
  const h = Buffer.alloc(44);
  h.write('RIFF', 0);
  h.writeUInt32LE(36 + data.length, 4);
  h.write('WAVEfmt ', 8);
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(2, 22);
  h.writeUInt32LE(44100, 24);
  h.writeUInt32LE(176400, 28);
  h.writeUInt16LE(4, 32);
  h.writeUInt16LE(16, 34);
  h.write('data', 36);
  h.writeUInt32LE(data.length, 40);
  fs.writeFileSync(file, Buffer.concat([h, data]));
}

// CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320).
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; ++k) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// MPEG-1 Layer III frames in a buffer, counted by walking their headers.
function countFrames(buf) {
  const rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];
  let n = 0;
  for (let i = 0; i + 4 <= buf.length; ++n) {
    if (buf[i] !== 0xff || (buf[i + 1] & 0xfe) !== 0xfa) break;
    const kbps = rates[buf[i + 2] >> 4];
    const padding = (buf[i + 2] >> 1) & 1;
    if (!kbps) break;
    i += Math.floor((144000 * kbps) / 44100) + padding;
  }
  return n;
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

// A run starts from an empty archive: what an earlier run left is taken away.
fs.mkdirSync(work, { recursive: true });
for (const leftover of ['out', 'logs', 'k.ini', 'k.ini.recorder.lock', 'in.wav', 'autumn.wav', 'midnight.wav', 'clip.mp3',
  'autumn.mp3', 'live-out', 'live.ini', 'live.ini.recorder.lock', 'data', 'pulse'])
  fs.rmSync(path.join(work, leftover), { recursive: true, force: true });
const wav = path.join(work, 'in.wav');
// From 13:59:40: 10 s at 440 Hz, 8 s of silence, then 880 Hz across the hour
// (the files join at 13:59:59), the marked moment, and 880 Hz again. The mark
// is a sweep from 200 Hz at 14:00:04 rising 1000 Hz a second: the frequency
// first heard tells the moment first heard.
writeWav(wav, [{ hz: 440, seconds: 10 }, { hz: 0, seconds: 8 }, { hz: 880, seconds: 6 },
  { hz: 200, toHz: 2200, seconds: 2 }, { hz: 880, seconds: 22 }]);
const sweepFrom = 14 * 3600 + 4, sweepHz = 200, sweepRate = 1000;
fs.writeFileSync(path.join(work, 'k.ini'), ''); // the defaults
const common = ['--config', path.join(work, 'k.ini'), '--log-dir', path.join(work, 'logs'),
  '--set', 'PathWav=' + path.join(work, 'out'), '--set', 'StationName=Радио 1'];
// A zone with clock changes: the autumn night's replay crosses one (its hour at two comes twice).
// A second station's logs go where its recorder finds its data folder.
const env = { ...process.env, TZ: 'Europe/Berlin', XDG_DATA_HOME: path.join(work, 'data') };
const autumn = path.join(work, 'autumn.wav');
writeWav(autumn, [{ hz: 660, seconds: 20 }]);
// And a night across midnight: the new day's first file starts a second before it.
const midnight = path.join(work, 'midnight.wav');
writeWav(midnight, [{ hz: 550, seconds: 20 }]);
// In this order: a replay deletes the recordings 30 or more days before its own day.
for (const [input, start] of [[wav, '03.12.2026 13:59:40'], [midnight, '04.12.2026 23:59:50'], [autumn, '25.10.2026 02:59:50']]) {
  const replay = spawnSync(program, ['--replay', input, '--start', start, ...common], { env });
  if (replay.status !== 0) {
    console.error(replay.stderr.toString());
    process.exit(1);
  }
}

if (shots) {
  // For the picture, a morning of hour files: the second file's audio frames
  // over and over make an hour each (any run of whole frames plays). Its ID3
  // tag and its Info tag's frame, which hold that file's own start and length,
  // are left out.
  const out = path.join(work, 'out');
  const file = fs.readFileSync(path.join(out, '03.12.2026 14_00_00.mp3'));
  const id3 = file.toString('latin1', 0, 3) === 'ID3'
    ? 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]) : 0;
  const kbps = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320][file[id3 + 2] >> 4];
  const infoFrame = Math.floor((144000 * kbps) / 44100) + ((file[id3 + 2] >> 1) & 1);
  const frames = file.subarray(id3 + infoFrame);
  const hour = Buffer.concat(Array(Math.ceil(3600 / 29)).fill(frames));
  for (const h of ['06', '07', '08', '09', '10', '11'])
    fs.writeFileSync(path.join(out, '03.12.2026 ' + h + '_00_00.mp3'), hour);
  // And that morning's levels (D96), written here from the file format's
  // description: programme loudness that drifts around -23 LUFS, a quiet
  // stretch after eight, and now and then a true peak over -1 dBTP.
  const records = [];
  const start = Date.UTC(2026, 11, 3, 5, 0, 0); // 06:00 in Berlin's winter
  for (let s = 1; s <= 6 * 3600; ++s) {
    const quiet = s > 2 * 3600 + 600 && s < 2 * 3600 + 1500;
    const st = quiet ? -48 : -23 + 5 * Math.sin(s / 700) + 2 * Math.sin(s / 37);
    const tp = s % 900 < 3 ? -0.4 : st + 12;
    const r = Buffer.alloc(48);
    r.writeBigInt64LE(BigInt(start + s * 1000), 0);
    const centi = (v) => Math.round(v * 100);
    [st + 1, st, tp - 0.3, tp - 0.5, tp, tp - 0.2, ...Array(10).fill(st)].forEach((v, i) => r.writeInt16LE(centi(v), 8 + 2 * i));
    r.writeUInt32LE(crc32(r.subarray(0, 40)), 40); // D115: the replay's file has the mark
    let a = 0, c = 0;
    for (let i = 0; i < 46; ++i) { a = (a + r[i]) % 255; c = (c + a) % 255; }
    r.writeUInt16LE(((c << 8) | a) ^ 0x4c56, 46);
    records.push(r);
  }
  fs.appendFileSync(path.join(work, 'logs', 'kalvorec 03.12.2026.levels'), Buffer.concat(records));
}
// The second station is being recorded: a real recorder on a private sound
// server whose source is a FIFO, fed as a sound card's converter would feed it
// (10 ms at a time, each once its last sample is due) with a tone of 1000 Hz.
// Every 3 s from the feeder's start the tone drops by 18 dB for 60, 120, 180
// or 240 ms in turn: marks whose moment of capture is known, to time what the
// page plays against.
const soundServer = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/sound-server.sh');
const pulse = path.join(work, 'pulse');
const fifo = path.join(work, 'source.fifo');
const started = spawnSync('bash', [soundServer, 'start', pulse, fifo], { stdio: 'inherit' });
if (started.status !== 0) process.exit(1);
const liveEnv = { ...env, XDG_RUNTIME_DIR: pulse };
const liveIni = path.join(work, 'live.ini');
fs.writeFileSync(liveIni, '[kalvorec]\nPathWav=' + path.join(work, 'live-out') + '/\nStationName=Радио 2\n');
const markPeriod = 3, markUnit = 0.06;
// An idle pipe source reads nothing, and its FIFO would hand the recorder stale sound.
const listener = spawn('parec', ['--device=pipe', '--raw'], { stdio: ['ignore', 'ignore', 'ignore'], env: liveEnv });
const feeder = spawn('python3', ['-c', `
import fcntl, math, os, struct, sys, time
rate, chunk, period, unit = 44100, 441, ${markPeriod} * 44100, int(${markUnit} * 44100)
def level(i):
    k, into = divmod(i, period)
    return 0.03 if into < (k % 4 + 1) * unit else 0.25
pcm = b''.join(struct.pack('<hh', v, v) for v in
               (int(32767 * level(i) * math.sin(2 * math.pi * 1000 * i / rate)) for i in range(4 * period)))
fd = -1
t0 = time.time()
print(repr(t0), flush=True)
n = 0
while True:
    wait = t0 + (n + chunk) / rate - time.time()
    if wait > 0:
        time.sleep(wait)
    if fd < 0:
        try:
            fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
            fcntl.fcntl(fd, 1031, 16384)  # F_SETPIPE_SZ: little stale sound while unread
        except OSError:
            fd = -1
    at = n % (4 * period) * 4
    if fd >= 0:
        try:
            os.write(fd, pcm[at:at + chunk * 4])
        except BlockingIOError:
            pass
    n += chunk
`, fifo], { stdio: ['ignore', 'pipe', 'inherit'] });
// The wall-clock moment (ms since the epoch) the feeder's first sample was due.
const feederStart = await new Promise((resolve) => feeder.stdout.once('data', (d) => resolve(Number(String(d).trim()) * 1000)));
const recorder = spawn(program, ['--headless', '--config', liveIni], { stdio: 'ignore', env: liveEnv });

const port = await freePort();
const server = spawn(program, ['--serve', '--listen', '127.0.0.1:' + port, ...common, '--station', liveIni],
  { stdio: 'inherit', env });
// D103: with two stations each one's pages are under /s/ and its settings file's name.
const root = 'http://127.0.0.1:' + port;
const base = root + '/s/k';
for (let i = 0; i < 100; ++i) {
  try {
    if ((await fetch(base + '/')).ok) break;
  } catch {}
  await new Promise((r) => setTimeout(r, 100));
}

// What the player sends out, from its first play() on: every sample of the
// left channel, as the page's audio graph carries it.
const tapScript = () => {
  const play = HTMLMediaElement.prototype.play;
  window.tapped = [];
  window.tappedAt = [];
  HTMLMediaElement.prototype.play = function () {
    if (!this.tap) {
      const ctx = new AudioContext({ sampleRate: 44100 });
      const source = ctx.createMediaElementSource(this);
      const processor = ctx.createScriptProcessor(4096, 2, 2);
      processor.onaudioprocess = (e) => {
        window.tapped.push(Array.from(e.inputBuffer.getChannelData(0)));
        // When the block's first sample leaves for the speaker, in ms since the epoch.
        const t = ctx.getOutputTimestamp();
        window.tappedAt.push(performance.timeOrigin + t.performanceTime + (e.playbackTime - t.contextTime) * 1000);
        e.outputBuffer.getChannelData(0).set(e.inputBuffer.getChannelData(0));
        e.outputBuffer.getChannelData(1).set(e.inputBuffer.getChannelData(1));
      };
      source.connect(processor);
      processor.connect(ctx.destination);
      this.tap = ctx;
    }
    return play.call(this);
  };
};
async function tapped(page) {
  return (await page.evaluate(() => { const t = window.tapped; window.tapped = []; window.tappedAt = []; return t; })).flat();
}
// D133: how far behind its capture each mark of the live tone was heard, in
// seconds: a mark is where the tone stays quiet (under 0.1, 1 ms windows) for
// 40 ms or more; its length tells which of four it is, and so its moment.
async function marksBehind(page) {
  const { blocks, at } = await page.evaluate(() => {
    const b = window.tapped, a = window.tappedAt;
    window.tapped = []; window.tappedAt = [];
    return { blocks: b, at: a };
  });
  const samples = blocks.flat();
  const times = [];
  blocks.forEach((b, i) => b.forEach((v, j) => times.push(at[i] + (j * 1000) / 44100)));
  const lags = [];
  // A mark is read only whole: the tone loud just before it and just after it
  // (playback that began or skipped inside one, or stalled, shows none).
  let quietFrom = -1, wasLoud = false;
  for (let w = 0; w + 44 <= samples.length; w += 44) {
    let peak = 0;
    for (let i = w; i < w + 44; ++i) peak = Math.max(peak, Math.abs(samples[i]));
    const quiet = peak > 0.01 && peak < 0.1, loud = peak >= 0.1;
    if (quiet && quietFrom < 0 && wasLoud) quietFrom = w;
    if (!quiet && quietFrom >= 0) {
      const seconds = (w - quietFrom) / 44100;
      const kind = Math.round(seconds / markUnit) - 1;
      if (loud && kind >= 0 && kind < 4 && Math.abs(seconds - (kind + 1) * markUnit) < 0.015) {
        const heardAt = times[quietFrom];
        // The latest mark of that kind due before it was heard.
        let k = Math.floor((heardAt - feederStart) / 1000 / markPeriod);
        while (k >= 0 && k % 4 !== kind) --k;
        if (k >= 0) lags.push((heardAt - feederStart) / 1000 - k * markPeriod);
      }
      quietFrom = -1;
    }
    wasLoud = loud;
  }
  return { lags, samples };
}
// The first sample above a whisper, and the frequency of the 40 ms from 20 ms
// after it (playback's first few milliseconds are its start's transient) by
// their zero crossings, each placed between its two samples; middle: where
// in the samples after the first that frequency was heard.
function firstHeard(samples) {
  const first = samples.findIndex((v) => Math.abs(v) > 0.01);
  if (first < 0) return null;
  const crossings = [];
  for (let i = first + 883; i < first + 2646 && i < samples.length; ++i)
    if ((samples[i - 1] < 0) !== (samples[i] < 0))
      crossings.push(i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]));
  if (crossings.length < 3) return null;
  const hz = ((crossings.length - 1) / 2) / ((crossings[crossings.length - 1] - crossings[0]) / 44100);
  return { first, hz, middle: (crossings[0] + crossings[crossings.length - 1]) / 2 - first };
}
// The places where a steady tone breaks: 1 ms stretches far quieter than the
// tone, and samples a sine's own recurrence does not foresee (a jump).
function breaks(samples, hz, from, to) {
  const c = 2 * Math.cos((2 * Math.PI * hz) / 44100);
  let loud = 0;
  for (let i = from; i < to; ++i) loud = Math.max(loud, Math.abs(samples[i]));
  const found = [];
  for (let i = from; i + 44 <= to; i += 44) {
    let m = 0;
    for (let j = i; j < i + 44; ++j) m = Math.max(m, Math.abs(samples[j]));
    if (m < loud / 2) found.push({ at: i, quiet: m });
  }
  for (let i = from + 2; i < to; ++i) {
    const miss = Math.abs(samples[i] - c * samples[i - 1] + samples[i - 2]);
    if (miss > loud / 5) found.push({ at: i, jump: miss });
  }
  return { loud, found };
}

// What is heard first after 14:00:05 is typed (goTo types it), as seconds of
// the day. Heard again once when more than 50 ms off: a fault in the data is
// off every time, where a tap starved on a loaded machine loses the first
// samples once (a 2-core run once heard it 114 ms late).
async function typedMomentHeard(target, goTo) {
  let at = null;
  for (let attempt = 0; attempt < 2; ++attempt) {
    await goTo();
    await target.waitForFunction(() => document.getElementById('player').currentTime > 0.3, null, { timeout: 15000 });
    const heard = firstHeard(await tapped(target));
    at = heard && sweepFrom + (heard.hz - sweepHz) / sweepRate - heard.middle / 44100;
    if (at !== null && Math.abs(at - (14 * 3600 + 5)) <= 0.05) break;
    console.log('typed 14:00:05, first heard at ' + at + ', heard again');
  }
  return at;
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
});
const berlin = (options) => new Intl.DateTimeFormat('en-CA', { timeZone: 'Europe/Berlin', ...options }).format(new Date());
const today = berlin({});
try {
  const page = await browser.newPage({ viewport: { width: 1366, height: 768 }, acceptDownloads: true });
  await page.addInitScript(tapScript);
  // D103: the stations on this machine, and from any page of one the others.
  await page.goto(root + '/');
  const stations = await page.locator('ul.days li > a').allTextContents();
  if (!shots && stations.join(' | ') !== 'Радио 1 | Радио 2') fail('the stations page lists ' + stations.join(' | '));
  await page.goto(base + '/');
  // D62: the station's name follows the title.
  if ((await page.title()) !== 'Архив записей — Радио 1') fail('the days page is titled ' + (await page.title()));
  if (!shots) {
    const other = await page.locator('nav.stations a', { hasText: 'Радио 2' }).getAttribute('href');
    if (other !== '/s/live/') fail('the other station is linked as ' + other);
    // D102: each day's health at a glance: the recorded hours of the day's own length, silences and gaps counted.
    const health = await page.locator('ul.days li', { hasText: '03.12.2026' }).textContent();
    if (!health.includes('записано <0,1 из 24,0 ч · тишина: 1 · пропуски записи: 0')) fail('the day\'s health: ' + health);
    // D134: a month at a time; the month before that has days is linked.
    if (await page.locator('ul.days li', { hasText: '25.10.2026' }).count()) fail('October is on December\'s page');
    await Promise.all([page.waitForURL(/\?month=2026-10$/), page.click('nav.months a:has-text("10.2026")')]);
    const autumnHealth = await page.locator('ul.days li', { hasText: '25.10.2026' }).textContent();
    if (!autumnHealth.includes('из 25,0 ч')) fail('the autumn day\'s health: ' + autumnHealth);
    await page.goto(base + '/');
  }
  await page.click('a[href="/s/k/day/2026-12-03"]');
  await page.waitForSelector('#timeline .file');

  // A click on the day's line picks the hour; a click on the hour's line the moment.
  async function clickAt(selector, from, span, moment) {
    const box = await page.locator(selector).boundingBox();
    await page.locator(selector).click({ position: { x: (box.width * (moment - from)) / span, y: 28 } });
  }
  const moment = 14 * 3600 + 5;
  // D136: the hour picked on the day's line has its loudness each second: the replay's from 14:00:00 on.
  const [fine] = await Promise.all([
    page.waitForResponse((r) => /\/levels\.json\?from=2026-12-03T14%3A00%3A00.*&res=1$/.test(r.url())),
    clickAt('#timeline', 0, 86400, 14 * 3600 + 1800)]);
  const each = await fine.json();
  if (each.bucket.length < 20 || each.bucket.some((n, i) => n !== i) || each.shortterm_lufs.every((v) => v === null))
    fail('the hour\'s seconds: ' + JSON.stringify(each).slice(0, 300));
  await clickAt('#hourline', 14 * 3600, 3600, moment);

  if (shots) {
    await page.waitForFunction(() => document.getElementById('player').currentTime > 0, null, { timeout: 15000 });
    fs.mkdirSync(shots, { recursive: true });
    await page.screenshot({ path: path.join(shots, 'archive-day.png'), fullPage: true });
    // The morning's loudness on both lines, its ninth hour picked.
    await clickAt('#timeline', 0, 86400, 8 * 3600 + 1800);
    await page.screenshot({ path: path.join(shots, 'archive-levels.png'), fullPage: true });
    await page.goto(base + '/');
    await page.screenshot({ path: path.join(shots, 'archive-days.png') });
    await page.goto(root + '/');
    await page.screenshot({ path: path.join(shots, 'archive-stations.png') });
    // The autumn night's day of 25 hours, its second hour at two picked.
    await page.goto(base + '/day/2026-10-25');
    await page.waitForSelector('#timeline .file');
    await clickAt('#timeline', 0, 25 * 3600, 3 * 3600 + 1800);
    await page.screenshot({ path: path.join(shots, 'archive-autumn-day.png'), fullPage: true });
    // On a phone's width, as its browser lays the page out.
    const phone = await browser.newPage({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await phone.goto(base + '/day/2026-12-03');
    await phone.waitForSelector('#timeline .file');
    await phone.screenshot({ path: path.join(shots, 'archive-day-390.png'), fullPage: true });
    // The station being recorded, followed live.
    await phone.goto(root + '/s/live/day/' + today);
    await phone.waitForFunction(() => !document.getElementById('live').hidden, null, { timeout: 30000 });
    await phone.click('#live');
    await phone.waitForFunction(() => document.getElementById('player').currentTime > 3, null, { timeout: 30000 });
    await phone.screenshot({ path: path.join(shots, 'archive-live-390.png'), fullPage: true });
    await phone.close();
  } else {
    // 14:00:05 is in the second file, whose audio starts at 13:59:59: about 6 s in.
    await page.waitForFunction(() => document.getElementById('player').currentTime > 0, null, { timeout: 15000 });
    const state = await page.evaluate(() => {
      const p = document.getElementById('player');
      return { file: p.dataset.file, offset: Number(p.dataset.offset), time: p.currentTime, text: document.getElementById('now').textContent };
    });
    if (state.file !== '03.12.2026 14_00_00.mp3') fail('played ' + state.file + ', not the file of 14:00:05');
    // The hour's line has about 3 s to a pixel.
    if (Math.abs(state.offset - 6) > 3.5) fail('the clicked moment is ' + state.offset + ' s into the file, not 6');
    if (!state.text.startsWith('Воспроизведение: 03.12.2026 14_00_00.mp3 с 14:00:0')) fail('caption: ' + state.text);
    await page.waitForTimeout(1500);
    const later = await page.evaluate(() => document.getElementById('player').currentTime);
    if (!(later > state.time + 0.5)) fail('the time did not advance: ' + state.time + ' then ' + later);

    // D98: a moment typed into the form, from the keyboard alone, plays from there: 14:00:05 is 6 s into the file.
    // D100: and it is what is heard first, within 50 ms: the mark's frequency tells its moment.
    const heardAt = await typedMomentHeard(page, async () => {
      await page.focus('form.goto input[name="at"]');
      await page.keyboard.type('03.12.2026 14:00:05');
      await Promise.all([page.waitForURL(/\/day\/2026-12-03#t=14:00:05$/), page.keyboard.press('Enter')]);
    });
    const typedAt = await page.evaluate(() => { const p = document.getElementById('player'); return { file: p.dataset.file, offset: p.dataset.offset }; });
    if (typedAt.file !== '03.12.2026 14_00_00.mp3' || Math.abs(Number(typedAt.offset) - 6) > 0.05)
      fail('the typed moment is ' + typedAt.offset + ' s into ' + typedAt.file + ', not 6 s into 03.12.2026 14_00_00.mp3');
    if (heardAt === null || Math.abs(heardAt - moment) > 0.05)
      fail('typed 14:00:05, first heard ' + (heardAt === null ? 'nothing' : (heardAt - 14 * 3600).toFixed(3) + ' s after 14:00'));
    else console.log('typed 14:00:05, first heard ' + ((heardAt - moment) * 1000).toFixed(1) + ' ms from it');

    // The clock of what is heard runs; L steps 10 s on in the same file; the speed doubles.
    await page.waitForFunction(() => /^Слышно: 14:00:0[6-9]$/.test(document.getElementById('heard').textContent),
      null, { timeout: 5000 });
    await page.locator('#timeline').focus(); // out of the form's field, where keys type
    const before = await page.evaluate(() => document.getElementById('player').currentTime);
    await page.keyboard.press('l');
    const stepped = await page.evaluate(() => document.getElementById('player').currentTime);
    if (Math.abs(stepped - before - 10) > 0.5) fail('L stepped from ' + before + ' s to ' + stepped + ' s, not 10 s on');
    await page.selectOption('#speed', '2');
    if ((await page.evaluate(() => document.getElementById('player').playbackRate)) !== 2) fail('the speed did not change');
    await page.selectOption('#speed', '1');
    // Near the end of the first file, it plays on into the next one by itself.
    await page.focus('form.goto input[name="at"]');
    await page.keyboard.type('03.12.2026 13:59:57');
    await Promise.all([page.waitForURL(/#t=13:59:57$/), page.keyboard.press('Enter')]);
    await page.waitForFunction(() => document.getElementById('player').dataset.file === '03.12.2026 13_59_41.mp3');
    await page.waitForFunction(() => document.getElementById('player').dataset.file === '03.12.2026 14_00_00.mp3' &&
      document.getElementById('player').currentTime > 0, null, { timeout: 15000 });
    // D130: the caption names the file now playing, not the one playback began in.
    const joinedCaption = await page.textContent('#now');
    if (!joinedCaption.startsWith('Воспроизведение: 03.12.2026 14_00_00.mp3 с 13:59:5')) fail('across the join the caption says ' + joinedCaption);
    // D100: without a gap the ear can hear: the tone that begins at 13:59:58
    // runs on unbroken through the join at 13:59:59, in the decoded audio.
    // A break is heard again from another moment, as at 390 px below: a fault
    // in the data breaks the join every time, a starved renderer once (two
    // samples at a render quantum's edge, under a loaded test run).
    async function hearJoin(playedSeconds) {
      await page.waitForFunction((s) => document.getElementById('player').currentTime > s, playedSeconds, { timeout: 15000 });
      const joined = await tapped(page);
      const onset = joined.findIndex((v) => Math.abs(v) > 0.01);
      const join = breaks(joined, 880, onset + 2205, onset + 44100 + 22050);
      return { whole: onset >= 0 && joined.length >= onset + 44100 + 22050, onset, samples: joined.length, loud: join.loud, found: join.found };
    }
    let join = await hearJoin(3.6);
    if (join.whole && join.found.length) {
      console.log('a break was heard across the join, heard again: ' + JSON.stringify(join.found.slice(0, 3)));
      await page.fill('form.goto input[name="at"]', '');
      await page.focus('form.goto input[name="at"]');
      await page.keyboard.type('03.12.2026 13:59:56');
      await Promise.all([page.waitForURL(/#t=13:59:56$/), page.keyboard.press('Enter')]);
      join = await hearJoin(4.6);
    }
    if (!join.whole || join.loud < 0.15 || join.found.length)
      fail('across the hour\'s join: ' + JSON.stringify({ onset: join.onset, samples: join.samples, loud: join.loud, breaks: join.found.slice(0, 5) }));

    // A log line plays from its moment too: the silence's line, from where the silence began.
    await page.locator('#log button', { hasText: 'Сигнал меньше' }).click();
    await page.waitForFunction(() => document.getElementById('player').dataset.file === '03.12.2026 13_59_41.mp3');

    // The clip of 13:59:55 to 14:00:10 downloads with the whole frames of those 15 s.
    await page.fill('#from', '13:59:55');
    await page.fill('#to', '14:00:10');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#clip')]);
    if (download.suggestedFilename() !== '2026-12-03 13_59_55 - 2026-12-03 14_00_10.mp3')
      fail('the clip is named ' + download.suggestedFilename());
    const saved = path.join(work, 'clip.mp3');
    await download.saveAs(saved);
    const seconds = (countFrames(fs.readFileSync(saved)) * 1152) / 44100;
    // Its frames: the 15 s, an Info tag's frame, three lead-in frames and the split's encoder silence.
    if (Math.abs(seconds - 15) > 0.25) fail('the clip holds ' + seconds + ' s, not 15');

    // The autumn night: a day of 25 hours, whose second hour at two is picked on the day's line...
    await page.goto(base + '/day/2026-10-25');
    await page.waitForSelector('#timeline .file');
    const day = 25 * 3600;
    await clickAt('#timeline', 0, day, 3 * 3600 + 1800);
    const second = await page.textContent('#hourtitle');
    if (second !== 'Час 02:00–03:00 (UTC+01:00)') fail('the hour after the change is titled ' + second);
    // ...and 02:00:05 of winter time plays from the file begun at the change, 6 s in.
    await clickAt('#hourline', 3 * 3600, 3600, 3 * 3600 + 5);
    await page.waitForFunction(() => document.getElementById('player').currentTime > 0, null, { timeout: 15000 });
    const winter = await page.evaluate(() => {
      const p = document.getElementById('player');
      return { file: p.dataset.file, offset: Number(p.dataset.offset), text: document.getElementById('now').textContent };
    });
    if (winter.file !== '25.10.2026 02_00_00.mp3' || Math.abs(winter.offset - 6) > 3.5)
      fail('02:00:05 in winter time played ' + winter.file + ' from ' + winter.offset + ' s');
    if (!winter.text.startsWith('Воспроизведение: 25.10.2026 02_00_00.mp3 с 02:00:0')) fail('caption: ' + winter.text);
    // A span typed from summer time's last seconds into winter time's first: 10 s across the change.
    await clickAt('#timeline', 0, day, 2 * 3600 + 1800);
    const first = await page.textContent('#hourtitle');
    if (first !== 'Час 02:00–03:00 (UTC+02:00)') fail('the hour before the change is titled ' + first);
    await page.fill('#from', '02:59:55');
    await page.fill('#to', '02:00:05');
    const [across] = await Promise.all([
      page.waitForEvent('download').catch(async (e) => {
        // What the page said instead, for the failure's reader.
        console.error('no download: ' + JSON.stringify(await page.evaluate(() => ({
          error: document.getElementById('cliperror').textContent, now: document.getElementById('now').textContent,
          from: document.getElementById('from').value, to: document.getElementById('to').value,
          href: document.getElementById('clip').href }))));
        throw e;
      }),
      page.click('#clip')]);
    if (across.suggestedFilename() !== '2026-10-25 02_59_55+0200 - 2026-10-25 02_00_05+0100.mp3')
      fail('the clip across the change is named ' + across.suggestedFilename());
    const acrossFile = path.join(work, 'autumn.mp3');
    await across.saveAs(acrossFile);
    const acrossSeconds = (countFrames(fs.readFileSync(acrossFile)) * 1152) / 44100;
    if (Math.abs(acrossSeconds - 10) > 0.25) fail('the clip across the change holds ' + acrossSeconds + ' s, not 10');

    // The first hour of a day whose first file began a second before midnight.
    await page.goto(base + '/day/2026-12-05');
    await page.waitForSelector('#timeline .file');
    const midnightHour = await page.textContent('#hourtitle');
    if (midnightHour !== 'Час 00:00–01:00') fail('the day after midnight opens with ' + midnightHour);
    const labels = await page.locator('#hourline .hour').allTextContents();
    if (labels[1] !== '00:05' || labels[labels.length - 1] !== '01:00') fail('the midnight hour is labelled ' + labels.join(' '));
    await clickAt('#hourline', 0, 3600, 5);
    await page.waitForFunction(() => document.getElementById('player').currentTime > 0, null, { timeout: 15000 });
    const night = await page.evaluate(() => ({ file: document.getElementById('player').dataset.file, text: document.getElementById('now').textContent }));
    if (night.file !== '05.12.2026 00_00_00.mp3') fail('00:00:05 played ' + night.file + ': ' + night.text);

    // The keyboard alone: Tab to the day's line, the arrows to the hour, Tab to
    // the hour's line, the arrows to the moment, Enter to play; then a log line.
    const keys = await browser.newPage({ viewport: { width: 1366, height: 768 } });
    await keys.goto(base + '/day/2026-12-03');
    await keys.waitForSelector('#timeline .file');
    async function tabTo(id) {
      for (let i = 0; i < 40; ++i) {
        if ((await keys.evaluate(() => document.activeElement && document.activeElement.id)) === id) return;
        await keys.keyboard.press('Tab');
      }
      fail('Tab never reached #' + id);
    }
    await tabTo('timeline');
    await keys.keyboard.press('Home');
    for (let i = 0; i < 14; ++i) await keys.keyboard.press('ArrowRight');
    await tabTo('hourline');
    await keys.keyboard.press('Shift+ArrowRight');
    await keys.keyboard.press('Shift+ArrowRight');
    await keys.keyboard.press('Enter');
    await keys.waitForFunction(() => document.getElementById('player').currentTime > 0, null, { timeout: 15000 });
    const typed = await keys.evaluate(() => {
      const p = document.getElementById('player');
      return { file: p.dataset.file, offset: Number(p.dataset.offset) };
    });
    // 14:00:20 is 21 s into the file whose audio starts at 13:59:59.
    if (typed.file !== '03.12.2026 14_00_00.mp3' || Math.abs(typed.offset - 21) > 0.5)
      fail('the keys played ' + typed.file + ' from ' + typed.offset + ' s, not 21');
    await tabTo('');
    for (let i = 0; i < 40; ++i) {
      const text = await keys.evaluate(() => document.activeElement.textContent);
      if (text.includes('Сигнал меньше')) break;
      await keys.keyboard.press('Tab');
    }
    await keys.keyboard.press('Enter');
    await keys.waitForFunction(() => document.getElementById('player').dataset.file === '03.12.2026 13_59_41.mp3', null, { timeout: 15000 });
    await keys.close();

    // A phone's width: laid out at its own 390 px, nothing wider than the screen.
    const phone = await browser.newPage({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await phone.goto(base + '/day/2026-12-03');
    await phone.waitForSelector('#timeline .file');
    const widths = await phone.evaluate(() => [document.documentElement.clientWidth, document.documentElement.scrollWidth]);
    if (widths[0] !== 390 || widths[1] > 390) fail('at a phone\'s width the page is laid out at ' + widths.join(' and '));
    await phone.close();

    // D128: 24 stations: their links wrap at a phone's width, and no page is laid out wider than it.
    const fleet = path.join(work, 'fleet');
    fs.mkdirSync(fleet, { recursive: true });
    const inis = Array.from({ length: 24 }, (_, i) => {
      const ini = path.join(fleet, 'station' + (i + 1) + '.ini');
      fs.writeFileSync(ini, '[kalvorec]\nPathWav=' + path.join(fleet, 'out' + (i + 1)) + '/\nStationName=Радио ' + (i + 1) + '\n');
      return ini;
    });
    const fleetPort = await freePort();
    const fleetServer = spawn(program, ['--serve', '--listen', '127.0.0.1:' + fleetPort, '--config', inis[0],
      '--log-dir', path.join(fleet, 'logs'), ...inis.slice(1).flatMap((ini) => ['--station', ini])], { stdio: 'ignore', env });
    try {
      const fleetRoot = 'http://127.0.0.1:' + fleetPort;
      for (let i = 0; i < 100; ++i) {
        try { if ((await fetch(fleetRoot + '/')).ok) break; } catch {}
        await new Promise((r) => setTimeout(r, 100));
      }
      const fleetPhone = await browser.newPage({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
      for (const where of ['/', '/s/station7/']) {
        await fleetPhone.goto(fleetRoot + where);
        const laid = await fleetPhone.evaluate(() => [document.documentElement.clientWidth, document.documentElement.scrollWidth]);
        if (laid[0] !== 390 || laid[1] > 390) fail('with 24 stations, ' + where + ' is laid out at ' + laid.join(' and '));
      }
      const rows = await fleetPhone.evaluate(() => new Set(Array.from(document.querySelectorAll('nav.stations a'), (a) => a.getBoundingClientRect().top)).size);
      if (rows < 2) fail('24 station links at 390 px stand in ' + rows + ' row(s)');
      if (shots) await fleetPhone.screenshot({ path: path.join(shots, 'archive-24-stations-390.png'), fullPage: true });
      await fleetPhone.close();
    } finally {
      fleetServer.kill('SIGTERM');
    }

    // At 390 px and from the keyboard alone: a typed moment heard within 50 ms,
    // then the other station followed live, a few seconds behind now.
    const small = await browser.newPage({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await small.addInitScript(tapScript);
    await small.goto(base + '/');
    async function tabOn(target, test, arg) {
      for (let i = 0; i < 60; ++i) {
        if (await target.evaluate(test, arg)) return true;
        await target.keyboard.press('Tab');
      }
      return false;
    }
    const smallAt = await typedMomentHeard(small, async () => {
      if (!(await tabOn(small, () => document.activeElement && document.activeElement.name === 'at'))) fail('Tab never reached the go-to field');
      // D129: typed as a phone's user might: the day without its year, the time with milliseconds.
      await small.keyboard.type('3.12 14:00:05.000');
      await Promise.all([small.waitForURL(/\/day\/2026-12-03#t=14:00:05$/), small.keyboard.press('Enter')]);
    });
    if (smallAt === null || Math.abs(smallAt - moment) > 0.05) fail('at 390 px, 14:00:05 was first heard at ' + smallAt);
    // And on across the hour's join, typed from the keyboard too. A break is
    // heard again from another moment before the tone: a fault in the data
    // breaks the join every time, where a renderer starved by a loaded
    // machine drops samples once (a fresh run at load 9 to 12 once did).
    async function hearSmallJoin(moment, playedSeconds) {
      if (!(await tabOn(small, () => document.activeElement && document.activeElement.name === 'at'))) fail('Tab never reached the go-to field');
      await small.keyboard.type('03.12.2026 ' + moment);
      await Promise.all([small.waitForURL(new RegExp('#t=' + moment + '$')), small.keyboard.press('Enter')]);
      await small.waitForFunction((s) => document.getElementById('player').currentTime > s, playedSeconds, { timeout: 15000 });
      const heard = await tapped(small);
      const onset = heard.findIndex((v) => Math.abs(v) > 0.01);
      const found = breaks(heard, 880, onset + 2205, onset + 44100 + 22050).found;
      return { whole: onset >= 0 && heard.length >= onset + 44100 + 22050, found };
    }
    let smallJoin = await hearSmallJoin('13:59:57', 3.6);
    if (smallJoin.whole && smallJoin.found.length) {
      console.log('at 390 px a break was heard across the join, heard again: ' + JSON.stringify(smallJoin.found.slice(0, 3)));
      smallJoin = await hearSmallJoin('13:59:56', 4.6);
    }
    if (!smallJoin.whole || smallJoin.found.length)
      fail('at 390 px, across the hour\'s join: ' + JSON.stringify(smallJoin.found.slice(0, 5)));

    // D101: the station being recorded, today: its live button, then what is heard against the clock.
    if (!(await tabOn(small, () => document.activeElement && document.activeElement.getAttribute('href') === '/s/live/')))
      fail('Tab never reached the other station');
    await Promise.all([small.waitForURL(/\/s\/live\/$/), small.keyboard.press('Enter')]);
    if (!(await tabOn(small, (day) => document.activeElement && document.activeElement.getAttribute('href') === '/s/live/day/' + day, today)))
      fail('Tab never reached today on the live station');
    await Promise.all([small.waitForURL(/\/s\/live\/day\//), small.keyboard.press('Enter')]);
    await small.waitForFunction(() => !document.getElementById('live').hidden, null, { timeout: 30000 });
    if (!(await tabOn(small, () => document.activeElement && document.activeElement.id === 'live'))) fail('Tab never reached the live button');
    await marksBehind(small); // what played before
    await small.keyboard.press('Enter');
    await small.waitForFunction(() => document.getElementById('player').currentTime > 8, null, { timeout: 30000 });
    // D133: within two seconds of the capture, measured on the audio played.
    const { lags, samples: liveSamples } = await marksBehind(small);
    if (!lags.length || lags.some((lag) => lag > 2)) fail('live: the marks were heard ' + JSON.stringify(lags) + ' s after their capture');
    else console.log('live: the marks were heard ' + lags.map((lag) => lag.toFixed(2)).join(', ') + ' s after their capture');
    const heardText = await small.textContent('#heard');
    const clockNow = berlin({ hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23' });
    const secondsOf = (t) => { const [h, m, x] = t.split(':').map(Number); return h * 3600 + m * 60 + x; };
    const heardClock = /(\d\d:\d\d:\d\d)/.exec(heardText);
    const behind = heardClock ? (secondsOf(clockNow) - secondsOf(heardClock[1]) + 86400) % 86400 : null;
    if (behind === null || behind > 6) fail('live: heard "' + heardText + '" at ' + clockNow);
    else console.log('live: heard ' + heardClock[1] + ' at ' + clockNow + ' (' + heardText + ')');
    const liveTone = firstHeard(liveSamples.slice(-44100));
    if (!liveTone || Math.abs(liveTone.hz - 1000) > 20) fail('live: the tone recorded is heard at ' + (liveTone && liveTone.hz) + ' Hz');
    await small.close();
  }
} finally {
  await browser.close();
  server.kill('SIGTERM');
  recorder.kill('SIGTERM');
  feeder.kill('SIGTERM');
  listener.kill('SIGTERM');
  // A program that does not end on SIGTERM is a fault of its own, said by name:
  // this test once outlived its time limit after it had passed, waiting for one.
  const ended = (child) => child.exitCode !== null || child.signalCode !== null ||
    new Promise((resolve) => { const t = setTimeout(() => resolve(false), 15000); child.once('exit', () => { clearTimeout(t); resolve(true); }); });
  for (const [name, child] of [['the archive server', server], ['the recorder', recorder]]) {
    if (!(await ended(child))) {
      fail(name + ' did not end within 15 s of SIGTERM');
      child.kill('SIGKILL');
    }
  }
  spawnSync('bash', [soundServer, 'stop', pulse], { stdio: 'inherit' });
}
if (!process.exitCode) console.log(shots ? 'pictures saved in ' + shots : 'ok');
