#!/usr/bin/env python3
"""Finds where each boxed control of the window is drawn in two screenshots of its client area
(the Qt window's and the Win32 window's) and fails when a control's left or top edge differs by
more than 2 pixels between them.

    compare_layout.py QT.png WIN32.png
"""
import subprocess
import sys

# Controls drawn with a frame, by their designed place in the client area (left, top, width,
# height): the settings panel starts at 73.
PANEL_TOP = 73
CONTROLS = {
    "EditSSID": (112, 47, 161, 26),
    "ComboBoxEncryption": (112, 82, 145, 26),
    "EditPassword": (112, 117, 161, 26),
    "EditIPAddress": (112, 152, 161, 26),
    "EditNetmask": (112, 187, 161, 26),
    "EditGateway": (112, 222, 161, 26),
    "EditHexPassword": (112, 261, 169, 26),
    "ButtonConvert": (296, 264, 75, 25),
    "ButtonReadConfig": (25, 309, 110, 33),
    "ButtonSaveConfig": (264, 309, 110, 33),
}
SEARCH = 6  # pixels either side of the designed edge
TOLERANCE = 2


def read_image(path):
    """The picture as rows of (r, g, b), through ImageMagick's binary PPM."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                          capture_output=True).stdout
    fields, offset = [], 0
    while len(fields) < 4:
        while data[offset:offset + 1].isspace():
            offset += 1
        end = offset
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[offset:end])
        offset = end
    offset += 1
    width, height = int(fields[1]), int(fields[2])
    pixels = data[offset:]
    return width, height, pixels


def dark(image, x, y):
    width, height, pixels = image
    if not (0 <= x < width and 0 <= y < height):
        return False
    i = 3 * (y * width + x)
    r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
    return 0.299 * r + 0.587 * g + 0.114 * b < 230


def first_edge(image, points):
    for position, (x, y) in points:
        if dark(image, x, y):
            return position
    return None


def edges(image, place):
    left, top, width, height = place
    top += PANEL_TOP
    middle_y, middle_x = top + height // 2, left + width // 4
    found_left = first_edge(image, [(x, (x, middle_y)) for x in range(left - SEARCH,
                                                                        left + SEARCH)])
    found_top = first_edge(image, [(y, (middle_x, y)) for y in range(top - SEARCH,
                                                                      top + SEARCH)])
    return found_left, found_top


def main():
    qt, win32 = read_image(sys.argv[1]), read_image(sys.argv[2])
    failed = False
    for name, place in CONTROLS.items():
        qt_edges, win32_edges = edges(qt, place), edges(win32, place)
        line = f"{name}: Qt {qt_edges} Win32 {win32_edges}"
        if None in qt_edges or None in win32_edges or any(
                abs(a - b) > TOLERANCE for a, b in zip(qt_edges, win32_edges)):
            failed = True
            line += "  <- more than 2 px apart"
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
