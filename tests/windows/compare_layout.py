#!/usr/bin/env python3
"""Finds where each boxed control of the window is drawn in two screenshots of its client area
(the Qt window's and the Win32 window's) and fails when a control's left or top edge differs by
more than 2 pixels between them. The controls' designed places come from the layout table both
windows are made from.

    compare_layout.py QT.png WIN32.png
"""
import os
import re
import subprocess
import sys

LAYOUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "ui",
                      "layout.cpp")
# The controls drawn with a frame; the settings panel, where they stand, starts at its top.
BOXED = ["EditSSID", "ComboBoxEncryption", "EditPassword", "EditIPAddress", "EditNetmask",
         "EditGateway", "EditHexPassword", "ButtonConvert", "ButtonReadConfig",
         "ButtonSaveConfig"]


def designed_places():
    """Each control's place (left, top, width, height) as the layout table holds it."""
    with open(LAYOUT, encoding="utf-8") as source:
        rows = re.findall(r'\{"(\w+)", \{(\d+), (\d+), (\d+), (\d+)\}', source.read())
    return {name: tuple(int(n) for n in place) for name, *place in rows}


PLACES = designed_places()
PANEL_TOP = PLACES["PanelConfig"][1]
CONTROLS = {name: PLACES[name] for name in BOXED}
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
