#!/usr/bin/env bash
# Builds KalvoRec and starts it: the window when a display is there ($DISPLAY
# or $WAYLAND_DISPLAY), otherwise recording without one (--headless) until
# Ctrl+C. With no sound card on the machine it says so and records the
# built-in test tone instead, so that the whole path can be seen working.
# Extra arguments go to the program (for example --set PathWav=/srv/rec).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/configure.sh build
cmake --build build -j"$(nproc)"

input=()
if ! grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
  echo "No sound card found: recording the built-in test tone (1 kHz, -20 dBFS, 2 s of silence every 10 s)."
  input=(--input tone)
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "A display is there: opening the window. Close it to stop."
  exec ./build/program/kalvorec "${input[@]}" "$@"
fi
echo "No display: recording without a window; journal lines follow. Stop with Ctrl+C."
exec ./build/program/kalvorec --headless "${input[@]}" "$@"
