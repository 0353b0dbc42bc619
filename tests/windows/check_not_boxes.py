#!/usr/bin/env python3
"""Fails when text in a screenshot is drawn as boxes: the hollow rectangles a font draws for
characters it lacks. The area holds CJK text only; each run of inked columns is one glyph or a
part of one. A box has no ink inside its outline; a real CJK glyph has, but for a part such as
the 口 of 码 standing apart: so at most a quarter of the runs may be hollow.

    check_not_boxes.py SCREENSHOT.png LEFT,TOP,WIDTH,HEIGHT MINIMUM_GLYPHS
"""
import sys

from compare_layout import read_image


def main():
    width, _, pixels = read_image(sys.argv[1])
    left, top, area_width, area_height = (int(v) for v in sys.argv[2].split(","))
    minimum = int(sys.argv[3])

    def inked(x, y):
        i = 3 * (y * width + x)
        return 0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2] < 128

    runs, current = [], []
    for x in range(left, left + area_width):
        rows = [y for y in range(top, top + area_height) if inked(x, y)]
        if rows:
            current.append((x, rows))
        elif current:
            runs.append(current)
            current = []
    if current:
        runs.append(current)

    hollow = 0
    for run in runs:
        x0, x1 = run[0][0], run[-1][0]
        y0 = min(min(rows) for _, rows in run)
        y1 = max(max(rows) for _, rows in run)
        if x1 - x0 < 4 or y1 - y0 < 4:
            continue
        inside = [y for x, rows in run if x0 + 1 < x < x1 - 1 for y in rows if y0 + 1 < y < y1 - 1]
        if not inside:
            hollow += 1
    print(f"{len(runs)} glyph runs, {hollow} hollow")
    return 0 if len(runs) >= minimum and 4 * hollow <= len(runs) else 1


if __name__ == "__main__":
    sys.exit(main())
