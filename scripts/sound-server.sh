#!/usr/bin/env bash
# A private PulseAudio server with a null sink, for tests on a machine without a
# sound card. Everything lives in the runtime folder given; only that server is
# ever stopped (never `pulseaudio --kill`, which could hit a desktop's own).
#
#   sound-server.sh start DIR [FIFO] start it; clients need XDG_RUNTIME_DIR=DIR
#   sound-server.sh stop DIR         stop it
#   sound-server.sh play DIR HZ SECONDS DBFS   play a tone into the null sink
#
# The sink "vsink" (stereo, or SINK_CHANNELS channels in SINK_CHANNEL_MAP) is the default sink and its monitor the default source, so a
# capture of the default source (ALSA PCM "pulse" or "default") hears what is played.
# With a FIFO named, the default source is instead what a writer puts into it
# (44100 Hz stereo s16le): audio that enters the server at a moment the writer
# knows, against which a recording's time stamps are measured (D124).
set -euo pipefail

cmd=${1:?usage: sound-server.sh start|stop|play DIR ...}
dir=${2:?runtime folder}
export XDG_RUNTIME_DIR=$dir

case "$cmd" in
start)
  mkdir -p "$dir"
  chmod 700 "$dir"
  cat > "$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=vsink rate=44100 channels=${SINK_CHANNELS:-2}${SINK_CHANNEL_MAP:+ channel_map=$SINK_CHANNEL_MAP}
set-default-sink vsink
PA
  if [ -n "${3:-}" ]; then
    echo "load-module module-pipe-source source_name=pipe file=$3 rate=44100 channels=2 format=s16le" >> "$dir/server.pa"
    echo "set-default-source pipe" >> "$dir/server.pa"
  else
    echo "set-default-source vsink.monitor" >> "$dir/server.pa"
  fi
  if pactl info >/dev/null 2>&1; then exit 0; fi
  [ -z "${3:-}" ] || rm -f "$3" # the server makes the FIFO itself
  pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit=yes -n -F "$dir/server.pa" \
    --log-target="file:$dir/server.log" 2>>"$dir/server.log" || true
  for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then exit 0; fi
    sleep 0.1
  done
  echo "PulseAudio did not start; its log:" >&2
  cat "$dir/server.log" >&2 || true
  exit 1
  ;;
stop)
  pid_file="$dir/pulse/pid"
  if [ -f "$pid_file" ]; then
    kill "$(cat "$pid_file")" 2>/dev/null || true
    for _ in $(seq 50); do
      [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file" 2>/dev/null)" 2>/dev/null || break
      sleep 0.1
    done
  fi
  ;;
play)
  hz=${3:?frequency}
  seconds=${4:?seconds}
  dbfs=${5:?level in dBFS}
  # The server drops the first moments of a new stream: lead in with silence.
  sox -q -n -r 44100 -c 2 -b 16 -t wav - synth "$seconds" sine "$hz" gain "$dbfs" pad 0.5 0.2 | paplay -d vsink
  ;;
*)
  echo "usage: sound-server.sh start|stop|play DIR ..." >&2
  exit 2
  ;;
esac
