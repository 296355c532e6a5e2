#!/usr/bin/env bash
# Saves pictures of the windows under a virtual X display (Xvfb), for review.
#   bash scripts/screenshots.sh OUTPUT_DIR [BUILD_DIR]
# The test command calls this when KALVO_SCREENSHOTS names a folder.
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
shot() { # name, command...
  local name=$1; shift
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$@" --screenshot "$out/$name.png"
  echo "saved $out/$name.png"
}
shot controls "$build/controls/controls_demo"
