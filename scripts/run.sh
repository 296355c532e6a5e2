#!/usr/bin/env bash
# Builds KalvoRec. The program itself does not exist yet: this builds the
# libraries, the tests and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
echo "Built. The recorder program is not there yet; run the tests with: bash scripts/test.sh"
