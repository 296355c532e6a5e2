#!/usr/bin/env bash
# Brings translations/kalvorec_en.ts up to the texts in the code (lupdate):
# new texts come in unfinished, texts no longer in the code are dropped. Then
# fill in each new <translation>; the tests fail while one is left unfinished.
#   bash scripts/update-translations.sh [TS-FILE]   (the repository's by default)
set -euo pipefail
cd "$(dirname "$0")/.."
ts=${1:-translations/kalvorec_en.ts}
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
# Tr (std::string) and QTr (QString) take a context and a text, as translate does.
"$lupdate" -silent -no-obsolete -locations none -source-language ru_RU -target-language en_GB \
  -tr-function-alias translate+=Tr,translate+=QTr \
  common recording eventlog alsa capture mixer archive settings session controls window program \
  -extensions cpp,h -ts "$ts" 2> >(grep -v "Ignoring definition of undeclared" >&2)
