#!/usr/bin/env bash
# How far /live lags behind the capture, as a real player hears it: a recorder
# on a private sound server, ffmpeg (or mpg123) reading /live, and tone bursts
# played into the server at known moments; the lag is from a burst's start to
# the moment the player hands over its first samples. Prints each and the median.
#   bash bench/live_delay.sh [BUILD_DIR] [ffmpeg|mpg123]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
player=${2:-ffmpeg}
work=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
cleanup() {
  [ -n "${recorder:-}" ] && kill "$recorder" 2>/dev/null && wait "$recorder" 2>/dev/null
  bash scripts/sound-server.sh stop "$work/pulse"
  rm -rf "$work"
}
trap cleanup EXIT
bash scripts/sound-server.sh start "$work/pulse"
export XDG_RUNTIME_DIR=$work/pulse XDG_DATA_HOME=$work/data
printf '[kalvorec]\nPathWav=%s/out/\nHttpListen=127.0.0.1:%s\nChkSignalLowDetect=No\n' "$work" "$port" >"$work/k.ini"
"$build/program/kalvorec" --headless --config "$work/k.ini" 2>/dev/null &
recorder=$!
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$port/metrics" | grep -q 'kalvorec_recording{[^}]*} 1' && break
  sleep 0.1
done
sleep 2 # a first file with frames in it
python3 - "$player" "http://127.0.0.1:$port/live" "$work/pulse" <<'PY'
import os, statistics, subprocess, sys, threading, time
player, url, pulse = sys.argv[1:4]
command = {
    'ffmpeg': ['ffmpeg', '-hide_banner', '-loglevel', 'error', '-fflags', 'nobuffer', '-i', url,
               '-f', 's16le', '-ac', '1', '-ar', '44100', '-'],
    'mpg123': ['mpg123', '-q', '-m', '-s', url],
}[player]
reader = subprocess.Popen(command, stdout=subprocess.PIPE, bufsize=0)
loud = []  # monotonic times at which samples above a whisper arrived
lock = threading.Lock()
def read():
    while True:
        chunk = reader.stdout.read(2048)
        if not chunk:
            return
        now = time.monotonic()
        samples = memoryview(chunk)[: len(chunk) // 2 * 2].cast('h')
        if any(abs(v) > 3000 for v in samples):
            with lock:
                loud.append(now)
threading.Thread(target=read, daemon=True).start()
time.sleep(4)  # the player settles into the stream
lags = []
for _ in range(5):
    with lock:
        loud.clear()
    start = time.monotonic()
    # sound-server.sh pads the tone with 0.5 s of silence before it.
    subprocess.run(['bash', 'scripts/sound-server.sh', 'play', pulse, '1000', '0.5', '-6'], check=True,
                   stderr=subprocess.DEVNULL)
    heard_from = start + 0.5
    time.sleep(max(0, heard_from + 6 - time.monotonic()))
    with lock:
        first = next((t for t in loud if t >= heard_from), None)
    if first is not None:
        lags.append(first - heard_from)
        print(f'{player}: a burst was handed over {first - heard_from:.2f} s after it was played')
    else:
        print(f'{player}: a burst was never heard')
reader.kill()
if lags:
    print(f'{player}: /live lags {statistics.median(lags):.2f} s behind the capture (median of {len(lags)})')
PY
