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

# The test suites mostly wait on real time (audio paced by the clock, a sound
# server, a browser): they leave most of the processors idle. The next tree is
# built meanwhile at the lowest priority, taking only what the tests leave; its
# output is shown when it ends. Even so a build beside them moves a time stamped
# to the millisecond by tens of milliseconds, so it is stopped while the suites
# that measure time to the millisecond or the live page's lag run.
timed='CaptureTimeTest|archive_in_a_browser'
background_build() {
  local log=$1
  shift
  # A process group of its own, so that it stops, goes on and ends as one.
  setsid nice -n 19 "$@" >"$log" 2>&1 &
  background=$!
}
finish_background_build() {
  local log=$1 status=0
  wait "$background" || status=$?
  background=
  tail -n 5 "$log"
  if [ "$status" -ne 0 ]; then
    cat "$log"
    exit "$status"
  fi
}
# ctest over a tree, the suites that measure time alone: DIR SKIPPED-REGEX
suites() {
  local dir=$1 skip=$2
  shift 2
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" -E "$timed${skip:+|$skip}" "$@"
  # A build that has ended meanwhile has no process left to stop.
  [ -z "$background" ] || kill -STOP -- "-$background" 2>/dev/null || true
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" -R "$timed" ${skip:+-E "$skip"} "$@"
  [ -z "$background" ] || kill -CONT -- "-$background" 2>/dev/null || true
}
background=
trap '[ -n "$background" ] && kill -- "-$background" 2>/dev/null && kill -CONT -- "-$background" 2>/dev/null; true' EXIT

bash scripts/configure.sh build -DKALVO_WERROR=ON
cmake --build build -j"$jobs"
phase "build"

bash scripts/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKALVO_SANITIZE=ON -DKALVO_BENCHMARKS=OFF \
  -DKALVO_WERROR=ON >/dev/null
background_build build-asan/background-build.log cmake --build build-asan -j"$jobs"
suites build ""
phase "tests (the sanitizer build beside them)"
finish_background_build build-asan/background-build.log
phase "rest of the sanitizer build"

# libFuzzer on every parser of outside input, built by clang with the
# sanitizers, each for a bounded time from its seeds.
bash scripts/configure.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKALVO_FUZZ=ON -DKALVO_BENCHMARKS=OFF \
  -DKALVO_WERROR=ON >/dev/null
background_build build-fuzz/background-build.log cmake --build build-fuzz -j"$jobs" --target fuzzers
# The second locale's copies ran above: a locale changes no memory's use.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" suites build-asan ru_RU
phase "sanitizer tests (the fuzz build beside them)"
finish_background_build build-fuzz/background-build.log
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j"$jobs"
phase "fuzzing"

# The Debian package, made from the tested build, unpacked into a throw-away
# root and checked.
bash scripts/package.sh build
phase "package"

if [ -n "${KALVO_SCREENSHOTS:-}" ]; then
  bash scripts/screenshots.sh "$KALVO_SCREENSHOTS" build
fi
