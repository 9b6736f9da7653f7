#!/usr/bin/env python3
"""Makes the sample pictures of samples/ (run once; the build does not run it).

BMP, JPEG, PNG, Photoshop and Photo-CD come from ImageMagick (the PNG with an alpha
channel: opaque in the middle, fading out towards the corners), GIF from netpbm's pamtogif,
PCX from ppmtopcx, and the TIFF from ImageMagick and libtiff-tools' tiffcp (LZW with
horizontal differencing, Motorola byte order, 16 rows a strip); the two metafiles are
written record by record, since no Debian tool writes them."""
import os
import struct
import subprocess

HERE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "samples")


def draw_scene(src, width, height, scale):
    """The samples' picture: a gradient with a red disc and a green square, at `scale`."""
    def at(*values):
        return " ".join(",".join(str(round(v * scale)) for v in pair) for pair in zip(values[::2], values[1::2]))
    subprocess.run(["/usr/bin/convert", "-size", f"{width}x{height}", "gradient:#1060c0-#f0c020",
                    "-fill", "#e03020", "-draw", "circle " + at(55, 60, 55, 25),
                    "-fill", "#20a040", "-draw", "rectangle " + at(95, 30, 145, 90),
                    src], check=True)


def magick():
    src = os.path.join(HERE, "sample-source.ppm")
    draw_scene(src, 160, 120, 1)
    subprocess.run(["/usr/bin/convert", src, "-type", "TrueColor", "BMP3:" + os.path.join(HERE, "sample.bmp")],
                   check=True)
    subprocess.run(["/usr/bin/convert", src, "-quality", "90", os.path.join(HERE, "sample.jpg")], check=True)
    subprocess.run(["/usr/bin/convert", src, "(", "-size", "160x120", "radial-gradient:white-black",
                    "-level", "0%,70%", ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite",
                    "-define", "png:exclude-chunks=date,time", "PNG32:" + os.path.join(HERE, "sample.png")],
                   check=True)
    # The gradient is drawn at 16 bits a sample; the Photoshop sample keeps 8.
    subprocess.run(["/usr/bin/convert", src, "-depth", "8", "-compress", "RLE", os.path.join(HERE, "sample.psd")],
                   check=True)
    os.remove(src)


def photo_cd():
    # A pack's base image is 768 x 512; ImageMagick writes the smaller resolutions too.
    src = os.path.join(HERE, "sample-source.ppm")
    draw_scene(src, 768, 512, 4.8)
    subprocess.run(["/usr/bin/convert", src, os.path.join(HERE, "sample.pcd")], check=True)
    os.remove(src)


def gif_pcx():
    src = os.path.join(HERE, "sample-source.ppm")
    subprocess.run(["/usr/bin/convert", "-size", "160x120", "gradient:#20a040-#f0e0a0",
                    "-fill", "#8030c0", "-draw", "polygon 80,15 140,105 20,105",
                    "-fill", "#f0f0f0", "-draw", "circle 80,75 80,60",
                    "-colors", "200", "+dither", src], check=True)
    with open(src, "rb") as f, open(os.path.join(HERE, "sample.gif"), "wb") as out:
        subprocess.run(["pamtogif"], stdin=f, stdout=out, stderr=subprocess.DEVNULL, check=True)
    with open(src, "rb") as f, open(os.path.join(HERE, "sample.pcx"), "wb") as out:
        subprocess.run(["ppmtopcx", "-24bit"], stdin=f, stdout=out, stderr=subprocess.DEVNULL, check=True)
    os.remove(src)


def tiff():
    src = os.path.join(HERE, "sample-source.tif")
    subprocess.run(["/usr/bin/convert", "-size", "320x240", "gradient:#80c8f0-#f8e0b0",
                    "-fill", "#f8d020", "-draw", "circle 250,60 250,30",
                    "-fill", "#3c8c3c", "-draw", "ellipse 90,250 170,90 0,360",
                    "-fill", "#285a8c", "-draw", "rectangle 0,200 320,240",
                    "-alpha", "off", "-depth", "8", "-type", "TrueColor", "-compress", "none", src], check=True)
    subprocess.run(["tiffcp", "-B", "-c", "lzw:2", "-r", "16", src, os.path.join(HERE, "sample.tif")], check=True)
    os.remove(src)


def colorref(r, g, b):
    return r | (g << 8) | (b << 16)


def emf():
    records = []

    def rec(kind, payload):
        records.append(struct.pack("<II", kind, 8 + len(payload)) + payload)

    # brush 1: sky blue background, brush 2: red disc, brush 3: green square, pen 4: black
    rec(39, struct.pack("<IIII", 1, 0, colorref(0x60, 0xa0, 0xe0), 0))   # EMR_CREATEBRUSHINDIRECT
    rec(37, struct.pack("<I", 1))                                        # EMR_SELECTOBJECT
    rec(38, struct.pack("<IIiiI", 4, 0, 1, 0, colorref(0, 0, 0)))        # EMR_CREATEPEN
    rec(37, struct.pack("<I", 4))
    rec(43, struct.pack("<iiii", 0, 0, 160, 120))                        # EMR_RECTANGLE
    rec(39, struct.pack("<IIII", 2, 0, colorref(0xe0, 0x30, 0x20), 0))
    rec(37, struct.pack("<I", 2))
    rec(42, struct.pack("<iiii", 20, 25, 90, 95))                        # EMR_ELLIPSE
    rec(39, struct.pack("<IIII", 3, 0, colorref(0x20, 0xa0, 0x40), 0))
    rec(37, struct.pack("<I", 3))
    rec(43, struct.pack("<iiii", 95, 30, 145, 90))
    rec(14, struct.pack("<III", 0, 16, 20))                              # EMR_EOF
    body = b"".join(records)
    header_size = 88
    total = header_size + len(body)
    header = struct.pack("<II", 1, header_size)
    header += struct.pack("<iiii", 0, 0, 159, 119)                       # bounds, device units
    header += struct.pack("<iiii", 0, 0, 4233, 3175)                     # frame, 0.01 mm (96 dpi)
    header += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, total, len(records) + 1, 5, 0, 0, 0, 0)
    header += struct.pack("<ii", 1024, 768)                              # device pixels
    header += struct.pack("<II", 271, 203)                               # device millimetres
    assert len(header) == header_size
    with open(os.path.join(HERE, "sample.emf"), "wb") as f:
        f.write(header + body)


def wmf():
    records = []

    def rec(function, payload):
        records.append(struct.pack("<IH", (6 + len(payload)) // 2, function) + payload)

    rec(0x020C, struct.pack("<hh", 120, 160))                            # META_SETWINDOWEXT (y, x)
    rec(0x020B, struct.pack("<hh", 0, 0))                                # META_SETWINDOWORG
    rec(0x02FC, struct.pack("<HIH", 0, colorref(0xf0, 0xe0, 0x90), 0))   # META_CREATEBRUSHINDIRECT -> 0
    rec(0x02FA, struct.pack("<HhhI", 0, 1, 0, colorref(0, 0, 0)))        # META_CREATEPENINDIRECT -> 1
    rec(0x012D, struct.pack("<H", 0))                                    # META_SELECTOBJECT
    rec(0x012D, struct.pack("<H", 1))
    rec(0x041B, struct.pack("<hhhh", 120, 160, 0, 0))                    # META_RECTANGLE (b, r, t, l)
    rec(0x02FC, struct.pack("<HIH", 0, colorref(0x80, 0x30, 0xc0), 0))   # -> 2
    rec(0x012D, struct.pack("<H", 2))
    rec(0x0418, struct.pack("<hhhh", 100, 110, 20, 30))                  # META_ELLIPSE
    rec(0x0000, b"")                                                     # META_EOF
    body = b"".join(records)
    words = 9 + len(body) // 2
    largest = max(len(r) for r in records) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, words, 3, largest, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 160, 120, 96, 0)
    checksum = 0
    for (w,) in struct.iter_unpack("<H", placeable[:20]):
        checksum ^= w
    placeable += struct.pack("<H", checksum)
    with open(os.path.join(HERE, "sample.wmf"), "wb") as f:
        f.write(placeable + header + body)


if __name__ == "__main__":
    magick()
    photo_cd()
    gif_pcx()
    tiff()
    emf()
    wmf()
