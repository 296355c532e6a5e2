#!/usr/bin/env bash
# Configures the build tree that the program runs from, the tests run in and
# the Debian package is made from, so that one build serves all three:
#   bash scripts/configure.sh DIR [extra cmake arguments, which win]
# Compilation goes through ccache when it is there, so a second run rebuilds
# only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:?build folder}
shift
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# -O2 as Debian builds (GCC 12 at -O3 also warns falsely of std::string copies),
# with debug information, which the package splits off into its -dbgsym (D77);
# the /usr prefix is what the package's units name.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" \
  -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" "$@"
