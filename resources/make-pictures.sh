#!/bin/sh
# Makes the program's own pictures: the banner of the main window, the colour swatch and
# the window icon. Run once by hand from the repository root; the build only embeds the
# results. Needs Debian's ImageMagick (/usr/bin/convert) and fonts-dejavu-core.
set -eu
IM=/usr/bin/convert
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- Banner: 91 x 401, "Corvatel" in gold reading from bottom to top, one frame, one
# transparent colour. Drawn lying down, then turned a quarter to the left. Edges are not
# smoothed, since a GIF pixel is either fully transparent or fully opaque.
$IM -size 401x91 gradient:'#FFF2A8-#B07A08' "$tmp/gold.png"
text='-font DejaVu-Serif-Bold -pointsize 72 -gravity center'
$IM -size 401x91 xc:none $text \
    -stroke '#5C3D00' -strokewidth 6 -fill '#5C3D00' -annotate +0+0 'Corvatel' \
    -channel A -threshold 50% +channel "$tmp/outline.png"
$IM -size 401x91 xc:none +antialias $text \
    -tile "$tmp/gold.png" -annotate +0+0 'Corvatel' "$tmp/letters.png"
$IM "$tmp/outline.png" "$tmp/letters.png" -compose over -composite \
    -rotate 270 +repage -channel A -threshold 50% +channel -colors 31 \
    -dispose none GIF:banner.gif

# --- Colour swatch: 117 x 132, 24 bits, light grey with 6 rows of 5 shaded squares.
colours="FE99CB FF00FF FF0000 800000 000000
FFCC99 FFCC00 FF9900 FF6600 993300
FFFF99 FFFF00 99CC00 808000 5B5B00
CCFFCC 00FF00 339966 008000 006C00
CCFFFF 00FFFF 33CCCC 008080 003366
99CCFF 00CCFF 3366FF 0000FF 000080"
draw=$(row=0
echo "$colours" | while read -r line; do
  col=0
  for c in $line; do
    x=$((3 + col * 23)); y=$((4 + row * 21))
    # shadow one pixel below and right, then the square (20 x 19, corners inclusive)
    echo "fill #808080 rectangle $((x + 1)),$((y + 1)) $((x + 20)),$((y + 19))"
    echo "fill #FFFFFF rectangle $((x - 1)),$((y - 1)) $((x + 18)),$((y + 17))"
    echo "fill #$c rectangle $x,$y $((x + 19)),$((y + 18))"
    col=$((col + 1))
  done
  row=$((row + 1))
done)
$IM -size 117x132 xc:'rgb(192,192,192)' -draw "$draw" -alpha off \
    -type TrueColor BMP3:swatch.bmp

# --- Window icon: 32 x 32, 16 colours (4 bits per pixel with its AND mask), a monitor
# showing coloured sectors on its screen. ImageMagick writes icons in 32 bits only, so
# the 4-bit bitmap it writes is framed as an icon here.
$IM -size 32x32 xc:none +antialias \
    -fill '#C0C0C0' -stroke '#404040' -draw 'roundrectangle 1,2 30,24 2,2' \
    -fill '#000080' -stroke '#404040' -draw 'rectangle 4,5 27,21' \
    -stroke none \
    -fill '#FF0000' -draw 'path "M 16,13 L 26,13 A 10,8 0 0,0 16,5 Z"' \
    -fill '#FFFF00' -draw 'path "M 16,13 L 16,5 A 10,8 0 0,0 6,13 Z"' \
    -fill '#00FF00' -draw 'path "M 16,13 L 6,13 A 10,8 0 0,0 16,21 Z"' \
    -fill '#00FFFF' -draw 'path "M 16,13 L 16,21 A 10,8 0 0,0 26,13 Z"' \
    -fill '#808080' -stroke '#404040' -draw 'rectangle 13,25 18,27' \
    -draw 'rectangle 7,28 24,30' "$tmp/icon.png"
$IM "$tmp/icon.png" -background black -flatten -colors 16 -type Palette BMP3:"$tmp/icon.bmp"
$IM "$tmp/icon.png" -alpha extract -threshold 50% -compress none PBM:"$tmp/mask.pbm"
python3 - "$tmp/icon.bmp" "$tmp/mask.pbm" corvatel.ico <<'PY'
import struct, sys
bmp = open(sys.argv[1], 'rb').read()
dib = bytearray(bmp[14:])
size, w, h, planes, bits = struct.unpack_from('<IiiHH', dib, 0)
assert (w, h, bits) == (32, 32, 4), (w, h, bits)
struct.pack_into('<i', dib, 8, 2 * h)      # colour rows and mask rows
struct.pack_into('<I', dib, 20, 0)         # no size image
struct.pack_into('<I', dib, 32, 16)        # the full 16-entry table
table_end = size + 4 * 16
offset = struct.unpack_from('<I', bmp, 10)[0] - 14
dib = dib[:table_end] + dib[offset:offset + 16 * h]
tokens = open(sys.argv[2]).read().split()
bits_in = [int(t) for t in tokens[3:]]     # P1, width, height, then one digit a pixel
mask = bytearray()
for y in range(h - 1, -1, -1):             # bottom-up, 32 bits a row
    row = bits_in[y * w:(y + 1) * w]
    for x in range(0, w, 8):
        mask.append(sum(b << (7 - i) for i, b in enumerate(row[x:x + 8])))
image = bytes(dib) + bytes(mask)
header = struct.pack('<HHH', 0, 1, 1)
entry = struct.pack('<BBBBHHII', w, h, 16, 0, 1, 4, len(image), 6 + 16)
open(sys.argv[3], 'wb').write(header + entry + image)
PY
