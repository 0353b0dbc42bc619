#!/usr/bin/env python3
"""The program's icon: one design at 16, 32 and 48 pixels in 16 colours, 256 colours and 32-bit
colour with transparency, and at 24 and 256 pixels (Explorer's larger views) in 32-bit colour,
as one .ico file. ImageMagick renders the SVG; the palettes are the fixed ones of Windows' own
icons (the 16 VGA colours; a 6 x 6 x 6 cube with greys), so a run gives the same file.

    make_icon.py CONVERT DESIGN.svg OUT.ico
"""
import struct
import subprocess
import sys

VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CUBE = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE_256 = CUBE + [(v, v, v) for v in range(8, 248, 6)][:256 - len(CUBE)]
PALETTES = {4: VGA, 8: PALETTE_256}
# (size, bits per pixel) in the order the directory lists them.
IMAGES = [(size, bits) for size in (16, 32, 48) for bits in (4, 8)] + \
    [(size, 32) for size in (16, 24, 32, 48, 256)]


def render(convert, design, size):
    """Rows of (r, g, b, a), top row first."""
    data = subprocess.run([convert, "-background", "none", "-density", "512", design,
                           "-resize", f"{size}x{size}", "-depth", "8", "rgba:-"],
                          check=True, capture_output=True).stdout
    pixels = [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]
    return [pixels[row * size:(row + 1) * size] for row in range(size)]


def png(convert, design, size):
    return subprocess.run([convert, "-background", "none", "-density", "512", design, "-resize",
                           f"{size}x{size}", "png32:-"], check=True, capture_output=True).stdout


def nearest(palette, pixel):
    r, g, b = pixel[:3]
    return min(range(len(palette)),
               key=lambda i: (palette[i][0] - r) ** 2 + (palette[i][1] - g) ** 2 +
               (palette[i][2] - b) ** 2)


def padded(row):
    return row + b"\0" * (-len(row) % 4)


def packed(indexes, bits):
    """Pixel indexes of one row at bits per pixel, high bits first."""
    per_byte = 8 // bits
    out = bytearray()
    for start in range(0, len(indexes), per_byte):
        byte = 0
        for i, index in enumerate(indexes[start:start + per_byte]):
            byte |= index << (8 - bits * (i + 1))
        out.append(byte)
    return bytes(out)


def bitmap(rows, bits):
    """The image as an icon's DIB: header, palette, colour rows, then the transparency mask,
    bottom row first."""
    size = len(rows)
    palette = PALETTES.get(bits, [])
    colour, mask = bytearray(), bytearray()
    for row in reversed(rows):
        if bits == 32:
            colour += padded(b"".join(bytes((b, g, r, a)) for r, g, b, a in row))
        else:
            colour += padded(packed([nearest(palette, p) if p[3] >= 128 else 0 for p in row],
                                    bits))
        mask += padded(packed([1 if p[3] < 128 else 0 for p in row], 1))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0,
                         len(colour) + len(mask), 0, 0, len(palette), 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + table + bytes(colour) + bytes(mask)


def main():
    convert, design, out = sys.argv[1:4]
    images = []
    for size, bits in IMAGES:
        data = png(convert, design, size) if size == 256 else bitmap(render(convert, design,
                                                                            size), bits)
        images.append((size, bits, data))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        colours = 16 if bits == 4 else 0
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits,
                                 len(data), offset)
        offset += len(data)
    with open(out, "wb") as icon:
        icon.write(directory + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main()
