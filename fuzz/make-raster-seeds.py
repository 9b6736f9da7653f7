#!/usr/bin/python3
# Writes small seeds for the readers of formats that no tool here writes (Autodesk, Wavefront
# RLA, Dr. Halo), built from known pixels after the formats' public descriptions, into
# fuzz/seeds/<reader>/. The picture holder's seeds script picks them up too.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(reader, name, data):
    with open(os.path.join(here, 'seeds', reader, name), 'wb') as f:
        f.write(data)


def pixel(x, y, channel):
    return (x * 37 + y * 11 + channel * 80) & 0xFF


# Autodesk: magic 0x9119, width, height, 26 bytes, 256 × RGB of 6 bits, one index a pixel.
def autodesk(width, height):
    head = struct.pack('<HHH', 0x9119, width, height).ljust(32, b'\0')
    palette = bytes((i * 7 + c * 21) % 64 for i in range(256) for c in range(3))
    return head + palette + bytes(pixel(x, y, 0) for y in range(height) for x in range(width))


write('autodesk', 'cel-7x5.cel', autodesk(7, 5))
write('autodesk', 'pic-1x1.pic', autodesk(1, 1))


# RLA run-length channel row: a count c >= 0 is a run of c + 1, c < 0 a literal of -c bytes.
def rla_channel(samples):
    out, i = bytearray(), 0
    while i < len(samples):
        run = 1
        while i + run < len(samples) and run < 128 and samples[i + run] == samples[i]:
            run += 1
        if run > 1:
            out += struct.pack('>bB', run - 1, samples[i])
            i += run
            continue
        n = 1
        while i + n < len(samples) and n < 128 and samples[i + n] != samples[i + n - 1]:
            n += 1
        out += struct.pack('>b', -n) + bytes(samples[i:i + n])
        i += n
    return bytes(out)


def rla(width, height, matte, bottom_up=True):
    channels = 3 + matte
    head = bytearray(740)
    bottom, top = (0, height - 1) if bottom_up else (height - 1, 0)
    struct.pack_into('>8h', head, 0, 0, width - 1, bottom, top, 0, width - 1, bottom, top)
    struct.pack_into('>6h', head, 16, 1, 0, 3, matte, 0, -2)
    struct.pack_into('>5h', head, 658, 8, 0, 8 if matte else 0, 0, 0)
    rows = []
    for y in range(height):
        row = b''
        for c in range(channels):
            packed = rla_channel([pixel(x, y, c) if x % 3 else 9 for x in range(width)])
            row += struct.pack('>H', len(packed)) + packed
        rows.append(row)
    offset = 740 + 4 * height
    table = b''
    for row in rows:
        table += struct.pack('>I', offset)
        offset += len(row)
    return bytes(head) + table + b''.join(rows)


write('rla', 'rgb-6x4.rla', rla(6, 4, 0))
write('rla', 'rgba-5x3-top-down.rpf', rla(5, 3, 1, bottom_up=False))


# Dr. Halo: width, height, 2 bytes; each row a 2-byte count, packets, a 0 byte. A control
# byte with bit 7 set is a run of its low 7 bits, else a literal of that many bytes.
def cut_row(samples):
    out, i = bytearray(), 0
    while i < len(samples):
        run = 1
        while i + run < len(samples) and run < 127 and samples[i + run] == samples[i]:
            run += 1
        if run > 2:
            out += bytes([0x80 | run, samples[i]])
            i += run
        else:
            n = min(run, 127)
            out += bytes([n]) + bytes(samples[i:i + n])
            i += n
    out += b'\0'
    return struct.pack('<H', len(out)) + bytes(out)


def cut(width, height):
    rows = b''.join(cut_row([pixel(x // 2, y, 0) for x in range(width)]) for y in range(height))
    return struct.pack('<HHH', width, height, 0) + rows


# The palette file: 512-byte blocks, the last index at offset 12 of block 0, entries of
# three 2-byte values from offset 40, none starting past offset 506 of its block.
def halo_palette(count):
    blocks = bytearray(512)
    blocks[0:2] = b'AH'
    struct.pack_into('<H', blocks, 12, count - 1)
    at = 40
    for i in range(count):
        if at % 512 > 506:
            at = len(blocks)
            blocks += bytes(512)
        struct.pack_into('<3H', blocks, at, i, 255 - i, (i * 5) & 0xFF)
        at += 6
    return bytes(blocks)


write('cut', 'halo-9x4.cut', cut(9, 4))
write('cut', 'halo-1x1.cut', cut(1, 1))
# The Dr. Halo target's own input: the palette file's length, the palette file, the picture.
for name, count, picture in (('halo-9x4-pal16.seed', 16, cut(9, 4)), ('halo-1x1-pal256.seed', 256, cut(1, 1))):
    palette = halo_palette(count)
    write('cut', name, struct.pack('<H', len(palette)) + palette + picture)
