#!/usr/bin/env bash
# Writes the picture holder's fuzz seeds: every fixture file, prefixed with the length of
# its extension and the extension, into the folder given (default fuzz/seeds/picture), and
# the seeds of the formats whose test files are built in the tests (Autodesk, RLA, Dr. Halo).
# Files past the fuzz input size (Photo-CD packs) give their first 60 KB.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-fuzz/seeds/picture}
mkdir -p "$out"
find tests/fixtures samples fuzz/seeds/autodesk fuzz/seeds/rla fuzz/seeds/cut -type f 2>/dev/null | while read -r f; do
  ext=${f##*.}; ext=${ext,,}
  [ ${#ext} -lt 8 ] || continue
  { printf "\\x$(printf %02x ${#ext})%s" "$ext"; head -c 61440 "$f"; } > "$out/$(echo "$f" | tr / _)"
done
