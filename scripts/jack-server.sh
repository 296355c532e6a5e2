#!/usr/bin/env bash
# A private JACK server for the JACK tests: one per test run, on the dummy
# driver (no sound card), found by its clients through JACK_DEFAULT_SERVER.
# Its process id and output are kept in the folder given; only that server is
# ever stopped.
#
#   jack-server.sh start DIR NAME [RATE]   start it (48000 Hz unless told)
#   jack-server.sh stop DIR                stop it
set -euo pipefail

cmd=${1:?usage: jack-server.sh start|stop DIR [NAME [RATE]]}
dir=${2:?folder}

stop() {
  [ -f "$dir/pid" ] || return 0
  local pid
  pid=$(cat "$dir/pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$dir/pid"
}

case "$cmd" in
start)
  name=${3:?name}
  rate=${4:-48000}
  stop
  mkdir -p "$dir"
  # No real-time scheduling (a container may not grant it), no device reservation over D-Bus.
  JACK_NO_AUDIO_RESERVATION=1 setsid jackd -n "$name" --no-realtime -d dummy -r "$rate" -p 1024 \
    >"$dir/jackd.log" 2>&1 </dev/null &
  echo $! >"$dir/pid"
  for _ in $(seq 100); do
    if JACK_DEFAULT_SERVER=$name jack_wait -c 2>/dev/null | grep -qx running; then exit 0; fi
    sleep 0.1
  done
  echo "jackd did not start; its output:" >&2
  cat "$dir/jackd.log" >&2
  stop
  exit 1
  ;;
stop) stop ;;
*)
  echo "usage: jack-server.sh start|stop DIR [NAME [RATE]]" >&2
  exit 2
  ;;
esac
