#!/usr/bin/env bash
# Checks the formatting, builds KalvoRec with warnings as errors and runs every
# test: a normal build, then the tests again built with AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/browser-deps.sh

# The sources as .clang-format writes them; a difference names its file and line.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVO_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKALVO_SANITIZE=ON -DKALVO_BENCHMARKS=OFF -DKALVO_WERROR=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# The Debian package: built, unpacked into a throw-away root and checked.
bash scripts/package.sh

if [ -n "${KALVO_SCREENSHOTS:-}" ]; then
  bash scripts/screenshots.sh "$KALVO_SCREENSHOTS" build
fi
