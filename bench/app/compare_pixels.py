#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Prints how many pixels of two same-sized PNGs differ, and by how much at most.

  compare_pixels.py A.png B.png"""
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402


def pixels(path):
    image = GdkPixbuf.Pixbuf.new_from_file(path)
    return image.get_width(), image.get_height(), image.get_n_channels(), image.get_rowstride(), image.get_pixels()


def main():
    (w, h, n, stride, a), (w2, h2, n2, stride2, b) = pixels(sys.argv[1]), pixels(sys.argv[2])
    if (w, h, n) != (w2, h2, n2):
        print(f"{sys.argv[2]}: size {w2}x{h2} differs from {w}x{h}")
        return 1
    changed = worst = 0
    for y in range(h):
        ra, rb = a[y * stride:y * stride + w * n], b[y * stride2:y * stride2 + w * n]
        if ra == rb:
            continue
        for x in range(w):
            pa, pb = ra[x * n:(x + 1) * n], rb[x * n:(x + 1) * n]
            if pa != pb:
                changed += 1
                worst = max(worst, max(abs(p - q) for p, q in zip(pa, pb)))
    print(f"{sys.argv[2]}: {changed} of {w * h} pixels differ ({100.0 * changed / (w * h):.2f}%), at most by {worst}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
