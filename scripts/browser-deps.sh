#!/usr/bin/env bash
# What the browser tests need beyond the Debian packages of install-deps.sh:
# npm (bundled with some nodejs builds, a package of its own in Debian) and
# playwright-core from the npm registry, at the version package-lock.json holds.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v npm >/dev/null; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends npm
fi
if [ ! -d tests/browser/node_modules/playwright-core ]; then
  npm ci --prefix tests/browser --no-audit --no-fund
fi
