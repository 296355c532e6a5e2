#!/usr/bin/env bash
# Brings the translation files up to the texts in the code (lupdate): new
# texts come in unfinished, texts no longer in the code are dropped. Then fill
# in each new <translation>; the tests fail while one is left unfinished.
#   kalvorec_en.ts  the texts written in Russian (Tr, QTr), in English
#   kalvorec_ru.ts  the command line's messages written in English (TrEn), in Russian
#   bash scripts/update-translations.sh [FOLDER]   (translations/ by default)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-translations}
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
sources=(common recording eventlog alsa capture mixer archive settings session controls window program)
# The C++ sources only, named one by one: given a folder, lupdate reads its
# scripts too (the day page's), whose JavaScript it cannot parse.
mapfile -t files < <(find "${sources[@]}" -name '*.cpp' -o -name '*.h' | sort)
update() { # SOURCE-LANGUAGE TARGET-LANGUAGE FUNCTIONS TS-FILE
  # Each function takes a context and a text, as translate does.
  "$lupdate" -silent -no-obsolete -locations none -source-language "$1" -target-language "$2" \
    -tr-function-alias "$3" "${files[@]}" -ts "$4" \
    2> >(grep -v "Ignoring definition of undeclared" >&2)
}
update ru_RU en_GB translate+=Tr,translate+=QTr "$folder/kalvorec_en.ts"
update en_GB ru_RU translate+=TrEn "$folder/kalvorec_ru.ts"
