#!/usr/bin/env bash
# Times a replay of ten minutes of audio through kalvorec beside the lame
# command-line encoder on the same WAV at the same settings (128 kbit/s CBR,
# stereo, quality 2, CRC, copyright bit, no info tag), one after the other.
# Prints CPU seconds and peak memory of each, and kalvorec's resident memory
# sampled over its run (to see that it stays flat).
#   bash bench/replay_vs_lame.sh [BUILD_DIR] [MINUTES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
minutes=${2:-10}

need=()
command -v lame >/dev/null || need+=(lame)
[ -x /usr/bin/time ] || need+=(time)
command -v sox >/dev/null || need+=(sox)
if [ ${#need[@]} -gt 0 ]; then
  as_root=(); [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi
[ -x "$build/program/kalvorec" ] || cmake --build "$build" --target kalvorec -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Programme-like material: a chord over pink noise, not a pure tone the encoder finds trivial.
sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth "$((minutes * 60))" \
  pinknoise sine 220 sine 330 sine 440 remix 1,2 3,4 gain -8 2>/dev/null

echo "input: $minutes min, $(du -h "$work/in.wav" | cut -f1) WAV"

/usr/bin/time -f "%U %S %M" -o "$work/lame.time" \
  lame --quiet --noreplaygain -b 128 --cbr -m s -q 2 -p -c -t "$work/in.wav" "$work/lame.mp3"

mkdir -p "$work/out" "$work/logs"
: >"$work/k.ini" # the defaults
/usr/bin/time -f "%U %S %M" -o "$work/kalvo.time" \
  "$build/program/kalvorec" --replay "$work/in.wav" --start "12.12.2026 10:00:00" \
  --config "$work/k.ini" --log-dir "$work/logs" --set "PathWav=$work/out" \
  --set MP3_BitRate=8 --set MP3_Mode=0 --set Chk1H=Yes >/dev/null &
timer=$!
sleep 0.2
kpid=$(pgrep -P "$timer" kalvorec || true)
samples=()
while [ -n "$kpid" ] && kill -0 "$kpid" 2>/dev/null; do
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$kpid/status" 2>/dev/null || true)
  [ -n "$rss" ] && samples+=("$rss")
  sleep 0.5
done
wait "$timer"

read -r lu ls lm < "$work/lame.time"
read -r ku ks km < "$work/kalvo.time"
awk -v lu="$lu" -v ls="$ls" -v lm="$lm" -v ku="$ku" -v ks="$ks" -v km="$km" 'BEGIN {
  lc = lu + ls; kc = ku + ks
  printf "lame:     CPU %6.2f s   peak memory %6.1f MB\n", lc, lm / 1024
  printf "kalvorec: CPU %6.2f s   peak memory %6.1f MB\n", kc, km / 1024
  printf "CPU ratio kalvorec / lame: %.3f\n", kc / lc
}'
if [ ${#samples[@]} -gt 2 ]; then
  printf '%s\n' "${samples[@]:1}" | sort -n | awk '{ a[NR] = $1 } END {
    printf "kalvorec resident memory over the run: %.1f to %.1f MB in %d samples\n", a[1] / 1024, a[NR] / 1024, NR }'
fi
echo "output: $(ls "$work/out" | wc -l) MP3 files, $(du -sh "$work/out" | cut -f1); lame: $(du -h "$work/lame.mp3" | cut -f1)"
