#!/usr/bin/env bash
# Checks the formatting, builds KalvoRec with warnings as errors and runs every
# test: a normal build, then the tests again built with AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/browser-deps.sh

# The sources as .clang-format writes them; a difference names its file and line.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
# Every decision named in the files its row in docs/DECISIONS.md lists.
bash scripts/check-decisions.sh

jobs=$(nproc)
phase() { echo "== $1: $((SECONDS - phase_start)) s"; phase_start=$SECONDS; }
phase_start=$SECONDS

bash scripts/configure.sh build -DKALVO_WERROR=ON
cmake --build build -j"$jobs"
phase "build"
ctest --test-dir build --output-on-failure -j"$jobs"
phase "tests"

bash scripts/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKALVO_SANITIZE=ON -DKALVO_BENCHMARKS=OFF \
  -DKALVO_WERROR=ON
cmake --build build-asan -j"$jobs"
phase "sanitizer build"
# The second locale's copies ran above: a locale changes no memory's use.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -E ru_RU
phase "sanitizer tests"

# libFuzzer on every parser of outside input, built by clang with the
# sanitizers, each for a bounded time from its seeds.
bash scripts/configure.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKALVO_FUZZ=ON -DKALVO_BENCHMARKS=OFF \
  -DKALVO_WERROR=ON
cmake --build build-fuzz -j"$jobs" --target fuzzers
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j"$jobs"
phase "fuzzing"

# The Debian package, made from the tested build, unpacked into a throw-away
# root and checked.
bash scripts/package.sh build
phase "package"

if [ -n "${KALVO_SCREENSHOTS:-}" ]; then
  bash scripts/screenshots.sh "$KALVO_SCREENSHOTS" build
fi
