#!/usr/bin/env bash
# Fails when a text of the program is left untranslated (D95): the .ts files
# must hold every text the code passes to Tr, QTr or TrEn, each with its
# translation, and no Russian text may reach the user without going through
# them. scripts/update-translations.sh brings the .ts files up to the code.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp translations/kalvorec_en.ts translations/kalvorec_ru.ts "$work/"
bash scripts/update-translations.sh "$work"
status=0
for ts in kalvorec_en.ts kalvorec_ru.ts; do
  if ! diff -u "translations/$ts" "$work/$ts" >"$work/diff"; then
    echo "translations/$ts is not up to the code's texts (bash scripts/update-translations.sh):"
    cat "$work/diff"
    status=1
  fi
done
python3 - "$work/kalvorec_en.ts" "$work/kalvorec_ru.ts" <<'PY' || status=1
import pathlib, re, sys, xml.etree.ElementTree as ET
sources, bad = [], 0
messages = []
for path in sys.argv[1:]:
    messages += ET.parse(path).getroot().iter('message')
for message in messages:
    source = message.findtext('source') or ''
    sources.append(source)
    translation = message.find('translation')
    if translation is None or translation.get('type') == 'unfinished' or not (translation.text or '').strip():
        print('untranslated:', repr(source))
        bad += 1
    # A value the text takes must be in its translation too.
    elif sorted(re.findall(r'%\d', source)) != sorted(re.findall(r'%\d', translation.text)):
        print('values differ:', repr(source), '->', repr(translation.text))
        bad += 1
# Every Russian literal in the program is (part of) a text the .ts holds; the
# demos' sample texts and comments are no text of the program.
cyrillic = re.compile(r'"((?:[^"\\\n]|\\.)*[\u0400-\u04ff](?:[^"\\\n]|\\.)*)"')
folders = 'common recording eventlog alsa capture mixer archive settings session controls window program'.split()
for folder in folders:
    for path in sorted(pathlib.Path(folder).rglob('*')):
        if path.suffix not in ('.cpp', '.h') or 'demo' in path.parts:
            continue
        for number, line in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
            code = line.split('//')[0] if not line.lstrip().startswith('//') else ''
            if line.rstrip().endswith('// read, not said'):  # words the program reads, never says
                continue
            for literal in cyrillic.findall(code):
                text = literal.replace('\\"', '"').replace('\\n', '\n')
                if not any(text in source for source in sources):
                    print(f'{path}:{number}: a Russian text outside Tr: "{literal}"')
                    bad += 1
sys.exit(1 if bad else 0)
PY
exit $status
