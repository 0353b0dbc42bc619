#!/usr/bin/env python3
"""Checks the Windows window at a DPI against the layout: every control's rectangle, as the
inspector lists it, is the layout's scaled by DPI / 96 within 1 pixel (labels by the edge they are
aligned to, boxes by their left edge, growing to the right only for their text), and in the
screenshot of the client area each check box's and radio button's glyph stands whole inside its
control: square, clear of the control's top and bottom rows.

    check_dpi_layout.py DPI CONTROLS SCREENSHOT.png
"""
import re
import sys

from compare_layout import PLACES, read_image

# The layout at 96 DPI, from the layout table: left, top, width, height in the parent's client
# area. The grey picture is made where the bright one stands.
PANEL_TOP = PLACES["PanelConfig"][1]
LAYOUT = {name: PLACES[name] for name in (
    "PanelPrinterInfo", "ImagePrinter", "SeparatorLine", "PanelConfig", "EditSSID",
    "EditPassword", "EditIPAddress", "EditNetmask", "EditGateway", "ButtonReadConfig",
    "ButtonSaveConfig", "EditHexPassword", "ButtonConvert")}
LAYOUT["ImagePrinterDark"] = PLACES["ImagePrinter"]
# Grow to the right for their text (the list for its longest item); STA ends where AP begins.
GROWING = {"ComboBoxEncryption": (112, 82, 145, 26)}
BOXES = {
    "RadioButtonSTA": (112, 19, 59, 17),
    "RadioButtonAP": (171, 19, 64, 17),
    "CheckBoxPasswordVisible": (284, 121, 65, 17),
    "CheckBoxDynamic": (284, 156, 97, 17),
    "CheckBoxAPVisible": (284, 51, 65, 17),
}
# Sized to their text: the edge they keep, their top and their height.
RIGHT_ALIGNED = {
    "LabelWifiMode": (96, 18), "LabelSSID": (96, 48), "LabelEncryption": (97, 85),
    "LabelPassword": (96, 120), "LabelIPAddress": (96, 155), "LabelNetmask": (96, 190),
    "LabelGateway": (96, 225),
}
LEFT_ALIGNED = {"LabelPasswordConvert": (6, 264), "LabelPrinterInfo": (68, 24),
                "LabelPrinterInfoDark": (68, 24)}
LABEL_HEIGHTS = {"LabelPrinterInfo": 19, "LabelPrinterInfoDark": 19}


def scaled(value, dpi):
    """MulDiv(value, dpi, 96): rounded half away from zero."""
    return (2 * value * dpi + 96) // 192


def ink(image, x, y):
    """Anything but the window's white background: a light grey edge is ink too."""
    width, height, pixels = image
    if not (0 <= x < width and 0 <= y < height):
        return False
    i = 3 * (y * width + x)
    return min(pixels[i], pixels[i + 1], pixels[i + 2]) < 250


def controls(path):
    found = {}
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            name = line.split(" ", 1)[0]
            place = re.search(r" place=(-?\d+),(-?\d+),(\d+),(\d+)", line)
            client = re.search(r" client=(-?\d+),(-?\d+)", line)
            size = re.search(r" client=(\d+)x(\d+)", line)
            visible = re.search(r" visible=(\d)", line)
            if place:
                found[name] = ([int(v) for v in place.groups()], [int(v) for v in client.groups()],
                               visible.group(1) == "1")
            elif size:
                found[name] = [int(v) for v in size.groups()]
    return found


def edges(left, top, width, height, dpi):
    return (scaled(left, dpi), scaled(top, dpi), scaled(left + width, dpi),
            scaled(top + height, dpi))


def check_places(found, dpi, problems):
    client = found["MainWindow"]
    expected = [scaled(398, dpi), scaled(426, dpi)]
    if any(abs(a - b) > 1 for a, b in zip(client, expected)):
        problems.append(f"client area {client}, not {expected}")
    for name, designed in LAYOUT.items():
        (x, y, w, h), _, _ = found[name]
        want = edges(*designed, dpi)
        if any(abs(a - b) > 1 for a, b in zip((x, y, x + w, y + h), want)):
            problems.append(f"{name} at {x},{y},{w},{h}: edges {want}")
    for name, designed in {**GROWING, **BOXES}.items():
        (x, y, w, h), _, _ = found[name]
        left, top, right, bottom = edges(*designed, dpi)
        if abs(x - left) > 1 or abs(y - top) > 1 or abs(y + h - bottom) > 1 or x + w < right - 1:
            problems.append(f"{name} at {x},{y},{w},{h}: edges {left},{top},{right}+,{bottom}")
    if found["RadioButtonSTA"][0][0] + found["RadioButtonSTA"][0][2] > \
            found["RadioButtonAP"][0][0]:
        problems.append("STA reaches into AP")
    for group, keeps_right in ((RIGHT_ALIGNED, True), (LEFT_ALIGNED, False)):
        for name, (edge, top) in group.items():
            (x, y, w, h), _, _ = found[name]
            kept = x + w if keeps_right else x
            height = LABEL_HEIGHTS.get(name, 18)
            if abs(kept - scaled(edge, dpi)) > 1 or abs(y - scaled(top, dpi)) > 1 or \
                    abs(y + h - scaled(top + height, dpi)) > 1:
                problems.append(f"{name} at {x},{y},{w},{h}: edge {scaled(edge, dpi)}, "
                                f"top {scaled(top, dpi)}, height {scaled(height, dpi)}")


def glyph(image, x, y, w, h):
    """The bounding box (left, top, right, bottom) of the glyph at the control's left: the ink
    before the first blank column that follows it."""
    columns = []
    for column in range(x, x + w):
        rows = [row for row in range(y, y + h) if ink(image, column, row)]
        if rows:
            columns.append((column, min(rows), max(rows)))
        elif columns:
            break
    if not columns:
        return None
    return (columns[0][0], min(c[1] for c in columns), columns[-1][0],
            max(c[2] for c in columns))


def check_glyphs(found, image, problems):
    for name in BOXES:
        (_, _, w, h), (x, y), visible = found[name]
        if not visible:
            continue
        box = glyph(image, x, y, w, h)
        if box is None:
            problems.append(f"{name}: no glyph")
            continue
        left, top, right, bottom = box
        size = (right - left + 1, bottom - top + 1)
        if top <= y or bottom >= y + h - 1 or abs(size[0] - size[1]) > 1:
            problems.append(f"{name}: glyph {size[0]}x{size[1]} at rows {top}-{bottom}, "
                            f"control rows {y}-{y + h - 1}: clipped")


def main():
    dpi = int(sys.argv[1])
    found = controls(sys.argv[2])
    image = read_image(sys.argv[3])
    problems = []
    check_places(found, dpi, problems)
    check_glyphs(found, image, problems)
    for problem in problems:
        print(f"{dpi} dpi: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
