#!/usr/bin/env bash
# Writes the picture holder's fuzz seeds: every fixture file, prefixed with the length of
# its extension and the extension, into the folder given (default fuzz/seeds/picture).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-fuzz/seeds/picture}
mkdir -p "$out"
find tests/fixtures samples -type f -size -64k 2>/dev/null | while read -r f; do
  ext=${f##*.}; ext=${ext,,}
  [ ${#ext} -lt 8 ] || continue
  { printf "\\x$(printf %02x ${#ext})%s" "$ext"; cat "$f"; } > "$out/$(echo "$f" | tr / _)"
done
