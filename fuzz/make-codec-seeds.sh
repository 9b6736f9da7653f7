#!/usr/bin/env bash
# Writes the seeds of the LZW and run-length fuzz targets from the LZW fixtures and a few
# hand-made packets: a selector byte, the room (16 bits, little-endian), the packed data.
set -euo pipefail
cd "$(dirname "$0")/.."
fixtures=tests/fixtures/lzw
lzw=fuzz/seeds/lzw
rle=fuzz/seeds/runlength
mkdir -p "$lzw" "$rle"
/usr/bin/python3 - "$fixtures" "$lzw" "$rle" <<'PY'
import struct, sys
fixtures, lzw, rle = sys.argv[1:]
def seed(path, selector, room, packed):
    with open(path, 'wb') as f:
        f.write(bytes([selector]) + struct.pack('<H', min(room, 65535)) + packed)
# TIFF strips: the first strip of each fixture.
for name in ('tiff-rgb-strips', 'tiff-grey-predictor'):
    data = open(f'{fixtures}/{name}.tif', 'rb').read()
    ifd = struct.unpack_from('<I', data, 4)[0]
    tags = {}
    for i in range(struct.unpack_from('<H', data, ifd)[0]):
        tag, typ, count, value = struct.unpack_from('<HHII', data, ifd + 2 + 12 * i)
        if typ == 3 and count == 1: value &= 0xFFFF
        tags[tag] = (typ, count, value)
    def first(tag):
        typ, count, value = tags[tag]
        return value if count == 1 else struct.unpack_from('<H' if typ == 3 else '<I', data, value)[0]
    offset, length = first(273), first(279)
    rows = min(tags[278][2], tags[257][2])
    seed(f'{lzw}/{name}', 0, tags[256][2] * tags[277][2] * rows, data[offset:offset + length])
# GIF image data: the sub-blocks of the first image, joined.
for name in ('gif-giflib-256', 'gif-magick-256', 'gif-magick-4'):
    data = open(f'{fixtures}/{name}.gif', 'rb').read()
    at = 13 + (3 * (2 << (data[10] & 7)) if data[10] & 0x80 else 0)
    while data[at] == 0x21:
        at += 2
        while data[at]: at += data[at] + 1
        at += 1
    width, height, flags = struct.unpack_from('<HHB', data, at + 5)
    at += 10 + (3 * (2 << (flags & 7)) if flags & 0x80 else 0)
    code_size = data[at]; at += 1
    joined = b''
    while data[at]:
        joined += data[at + 1:at + 1 + data[at]]
        at += data[at] + 1
    seed(f'{lzw}/{name}', 0x10 | code_size, width * height, joined)
# Run-length packets for each decoder.
seed(f'{rle}/packbits', 0, 64, bytes([0x02, 0x41, 0x42, 0x43, 0xFE, 0x44, 0x80, 0x7F]) + bytes(range(128)))
seed(f'{rle}/pcx', 1, 300, bytes([0xC3, 0x07, 0xC0, 0x07, 0x7F]) + bytes(range(0, 0xC0, 3)) + bytes([0xFF, 0xC0]) * 8)
# Long enough for the PCX decoder's block loop: literals, runs of one to three (values of
# any kind) and a few longer runs.
pcx = bytearray()
for i in range(1200):
    k = (i * 7919) % 11
    if k < 5: pcx.append((i * 37) % 0xC0)
    elif k < 10: pcx += bytes([0xC1 + i % 3, (i * 101) % 256])
    else: pcx += bytes([0xC0 | (i % 64), i % 256])
seed(f'{rle}/pcx-blocks', 1, 8000, bytes(pcx))
seed(f'{rle}/sgi-bytes', 2, 64, bytes([0x83, 1, 2, 3, 0x02, 9, 0x7F, 5, 0x00]))
seed(f'{rle}/sgi-words', 3, 64, bytes([0x00, 0x82, 0x12, 0x34, 0x56, 0x78, 0x00, 0x05, 0xAB, 0xCD, 0x00, 0x00]))
seed(f'{rle}/halo', 4, 8, bytes([0x05, 0x00, 0x82, 0x41, 0x01, 0x42, 0x00]) * 3)
seed(f'{rle}/rla', 5, 64, bytes([0x02, 0x41, 0xFE, 0x42, 0x43, 0x80]) + bytes(range(128)))
PY
