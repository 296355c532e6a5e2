#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing KalvoRec need.
# Runs apt-get only when something is missing; uses sudo when not root.
set -euo pipefail

packages=(
  g++ cmake make ccache pkg-config clang-format clang libclang-rt-14-dev dpkg-dev file lintian
  qt6-base-dev qt6-translations-l10n qt6-l10n-tools libmp3lame-dev libebur128-dev libasound2-dev libsndfile1-dev libsystemd-dev libmicrohttpd-dev libssl-dev libcpp-httplib-dev
  libmpg123-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libpulse-dev libjack-jackd2-dev icecast2 jackd2
  ffmpeg mpg123 mp3val rclone curl openssl prometheus strace
  fonts-dejavu-core tzdata locales
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils sox
  xvfb xauth openbox wmctrl xdotool
  nodejs chromium python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# D104: the tests run the program under a Russian locale too (its decimal comma).
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  echo "Making the locale ru_RU.UTF-8"
  "${as_root[@]}" localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
