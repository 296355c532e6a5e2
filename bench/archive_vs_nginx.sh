#!/usr/bin/env bash
# The archive server (`kalvorec --serve`) over 24 stations of hour files, 30 and
# then 365 days of them, measured with wrk beside nginx serving the same bytes:
# the stations page, a station's days page, its newest day page, /metrics, a
# 256 KB range of an hour file over kept connections (the same range from
# nginx), the first page after a start and the server's memory afterwards.
#   bash bench/archive_vs_nginx.sh [BUILD_DIR] [SECONDS_PER_FIGURE]
# Needs wrk, nginx and ffmpeg (apt-get install wrk nginx-light ffmpeg).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-5}
for tool in wrk nginx ffmpeg curl; do
  command -v "$tool" >/dev/null || { echo "needs $tool: apt-get install wrk nginx-light ffmpeg curl" >&2; exit 1; }
done
work=$(mktemp -d /var/tmp/kalvo-vs-nginx.XXXXXX)
serve_pid=
nginx_pid=
cleanup() {
  [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null && wait "$serve_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
stations=24
port=$((20000 + RANDOM % 20000))
nginx_port=$((port + 1))

# One hour at 128 kbit/s for the station whose audio is asked for; the others'
# files are short, each station's its own (a file takes only so many links).
ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=1000:sample_rate=44100" -ac 2 -t 3600 \
  -c:a libmp3lame -b:a 128k "$work/hour.mp3"

# wrk's requests a second and its 99th percentile, for one address (and a header), warm.
measure() {
  local url=$1 header=${2:-}
  local out
  curl -s -o /dev/null ${header:+-H "$header"} "$url" # warm: a first answer is the start's figure, above
  if [ -n "$header" ]; then
    out=$(wrk -t1 -c2 -d"${seconds}s" --latency -H "$header" "$url")
  else
    out=$(wrk -t1 -c2 -d"${seconds}s" --latency "$url")
  fi
  local rate p99 errors
  rate=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(awk '/Non-2xx|Socket errors/ {printf "%s ", $0}' <<<"$out")
  printf '%-28s %10s req/s  p99 %8s  %s\n' "$3" "$rate" "$p99" "$errors"
}

for days in 30 365; do
  root=$work/$days
  mkdir -p "$root"
  config=()
  for ((s = 0; s < stations; s++)); do
    out=$root/station$s
    mkdir -p "$out"
    source=$work/hour.mp3
    if [ "$s" -gt 0 ]; then
      source=$work/short$s.mp3
      head -c 65536 "$work/hour.mp3" >"$source"
    fi
    python3 - "$source" "$out" "$days" <<'PY'
import datetime, os, sys
source, out, days = sys.argv[1], sys.argv[2], int(sys.argv[3])
last = datetime.date(2026, 12, 1)
for d in range(days):
    day = last - datetime.timedelta(days=d)
    for h in range(24):
        os.link(source, os.path.join(out, f"{day:%d.%m.%Y} {h:02d}_00_00.mp3"))
PY
    printf '[kalvorec]\nPathWav=%s/\n' "$out" >"$root/station$s.ini"
    if [ "$s" -eq 0 ]; then config+=(--config "$root/station$s.ini"); else config+=(--station "$root/station$s.ini"); fi
  done

  sync # the links written out first, so no write-back falls into a figure
  export XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config
  started=$(date +%s.%N)
  "$build/program/kalvorec" --serve --listen "127.0.0.1:$port" "${config[@]}" 2>/dev/null &
  serve_pid=$!
  until curl -sf -o /dev/null "http://127.0.0.1:$port/favicon.ico"; do sleep 0.01; done
  first=$(curl -sf -o /dev/null -w '%{time_total}' "http://127.0.0.1:$port/")
  listening=$(echo "$(date +%s.%N) - $started" | bc)
  first_metrics=$(curl -sf -o /dev/null -w '%{time_total}' "http://127.0.0.1:$port/metrics")

  cat >"$root/nginx.conf" <<EOF
user root;
worker_processes 2;
pid $root/nginx.pid;
error_log $root/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $root;
  }
}
EOF
  nginx -p "$root" -c "$root/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  until curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/station0/01.12.2026%2012_00_00.mp3" -r 0-0; do sleep 0.01; done

  base=http://127.0.0.1:$port
  range="Range: bytes=1048576-1310719"
  echo "== 24 stations x $days days ($((stations * days * 24)) files)"
  echo "first page after a start: ${first} s (${listening} s from the start to that page)"
  echo "first /metrics after a start: ${first_metrics} s"
  measure "$base/" "" "stations page"
  measure "$base/s/station0/" "" "days page"
  measure "$base/s/station0/day/2026-12-01" "" "day page"
  measure "$base/metrics" "" "/metrics"
  measure "$base/s/station0/audio/01.12.2026%2012_00_00.mp3" "$range" "256 KB range (kalvorec)"
  measure "http://127.0.0.1:$nginx_port/station0/01.12.2026%2012_00_00.mp3" "$range" "256 KB range (nginx)"
  awk '/VmRSS|VmHWM/ {printf "serve process %s %s %s\n", $1, $2, $3}' "/proc/$serve_pid/status"

  kill "$serve_pid" "$nginx_pid"
  wait "$serve_pid" "$nginx_pid" 2>/dev/null || true
  serve_pid=
  nginx_pid=
  rm -rf "$root"
done
