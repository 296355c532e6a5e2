#!/usr/bin/env bash
# Every decision of docs/DECISIONS.md is named (D<number>) in each file its
# row lists, so that its number leads from the code to the reason and back.
# A listed file that does not exist is a fault too.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
while IFS= read -r row; do
  id=$(sed -E 's/^\| (D[0-9]+) \|.*/\1/' <<<"$row")
  where=$(awk -F'|' '{print $(NF-1)}' <<<"$row")
  set -f # a listed glob (file.*) stands for its files together
  patterns=$(grep -oE '`[^`]+`' <<<"$where" | tr -d '`')
  for pattern in $patterns; do
    set +f
    # shellcheck disable=SC2206 # the pattern is a glob on purpose
    files=($pattern)
    if [ ! -e "${files[0]}" ]; then
      echo "$id: $pattern does not exist" >&2
      status=1
      continue
    fi
    if ! grep -qwE "$id" "${files[@]}"; then
      echo "$id: named nowhere in $pattern" >&2
      status=1
    fi
  done
  set +f
done < <(grep -E '^\| D[0-9]+ \|' docs/DECISIONS.md)
[ "$status" -eq 0 ] && echo "decisions: every D-number is named where its row says"
exit "$status"
