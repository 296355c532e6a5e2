#!/usr/bin/env bash
# The recorder's CPU per station for an Icecast MP3 input beside the same
# audio from ALSA (a private sound server's pipe source): a tone with a
# beep, sent in real time by the ffmpeg program either way; the recorder's own
# user and system time over the same stretch, after it has settled.
#   bash bench/stream_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}
work=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  bash scripts/sound-server.sh stop "$work/pulse" || true
  bash scripts/icecast-server.sh stop "$work/icecast" || true
  rm -rf "$work"
}
trap cleanup EXIT
tone=(-re -f lavfi -i "sine=frequency=440:sample_rate=44100,volume=0.5" -ac 2)
ticks=$(getconf CLK_TCK)

# CPU seconds the process has used (user + system).
cpu() { awk -v t="$ticks" '{ print ($14 + $15) / t }' "/proc/$1/stat"; }

measure() { # name, then the recorder's extra arguments
  local name=$1
  shift
  printf '[kalvorec]\nPathWav=%s/out-%s/\n' "$work" "$name" >"$work/$name.ini"
  "$build/program/kalvorec" --headless --config "$work/$name.ini" --log-dir "$work/logs-$name" "$@" \
    >/dev/null 2>"$work/$name.err" &
  local recorder=$!
  pids+=("$recorder")
  sleep 10 # past the stream's settling and the first file
  local before after
  before=$(cpu "$recorder")
  sleep "$seconds"
  after=$(cpu "$recorder")
  kill "$recorder"
  wait "$recorder" 2>/dev/null || true
  awk -v a="$after" -v b="$before" -v s="$seconds" -v n="$name" \
    'BEGIN { printf "%-8s %.3f CPU s over %d s (%.2f %% of a core)\n", n, a - b, s, 100 * (a - b) / s }'
  echo "$after $before" >"$work/$name.cpu"
}

# ALSA: the sound server's pipe source, fed in real time.
bash scripts/sound-server.sh start "$work/pulse" "$work/source.fifo" >/dev/null
export XDG_RUNTIME_DIR=$work/pulse
ffmpeg -nostdin -loglevel error "${tone[@]}" -f s16le -y "$work/source.fifo" &
pids+=($!)
measure alsa --input pulse

# Icecast: the same tone encoded at 128 kbit/s by ffmpeg, through a private server.
bash scripts/icecast-server.sh start "$work/icecast" "$port"
ffmpeg -nostdin -loglevel error "${tone[@]}" -c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3 \
  "icecast://source:kalvo-test@127.0.0.1:$port/bench.mp3" &
pids+=($!)
sleep 2
measure icecast --input "http://127.0.0.1:$port/bench.mp3"

read -r a1 b1 <"$work/alsa.cpu"
read -r a2 b2 <"$work/icecast.cpu"
awk -v x="$a1" -v y="$b1" -v p="$a2" -v q="$b2" 'BEGIN { printf "icecast / alsa: %.2f\n", (p - q) / (x - y) }'
