#!/usr/bin/env bash
# Saves pictures of the windows under a virtual X display (Xvfb), for review.
#   bash scripts/screenshots.sh OUTPUT_DIR [BUILD_DIR]
# The test command calls this when KALVO_SCREENSHOTS names a folder.
#   controls.png        the display controls side by side
#   main-idle.png       the main window during the autostart countdown
#   main-recording.png  recording the test tone: meters, length, journal
#   log-viewer.png      the log viewer over the day's log
#   settings-question.png  the offer to make a settings file named with --config that is not there
#   main-idle-en.png, main-recording-en.png, log-viewer-en.png, settings-question-en.png  the same in English
#   archive-days.png    the archive's list of days, in chromium
#   archive-day.png     a day's timeline, playing from a clicked moment
#   archive-levels.png  a morning's loudness overview on the day's and the hour's lines
#   archive-autumn-day.png  the autumn night: a day of 25 hours, its second hour at two
#   archive-day-390.png a day at a phone's width (390 px)
#   archive-stations.png the stations one archive serves
#   archive-live-390.png a station being recorded, followed live at a phone's width
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: screenshots.sh OUTPUT_DIR [BUILD_DIR]}
build=${2:-build}

if ! command -v xvfb-run >/dev/null; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb xauth
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
on_x() { QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }
on_x "$build/controls/controls_demo" --screenshot "$out/controls.png"
echo "saved $out/controls.png"
LC_ALL=C.UTF-8 on_x "$build/window/window_screens" "$out"
# The same window in English, as a locale of en_* has it.
LC_ALL=en_GB.UTF-8 on_x "$build/window/window_screens" "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash scripts/browser-deps.sh
node tests/browser/archive.mjs "$build/program/kalvorec" "$work" --screenshot "$out"
