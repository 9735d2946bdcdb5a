#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Compares two dumps of app_frame_dump: every label's and button's frame
within a tolerance (default 1 px) and every text identical, in the same order.

  compare_frames.py BASELINE CURRENT [TOLERANCE]
Prints the largest frame difference and each mismatch; exits 1 on any.

  compare_frames.py --overlaps DUMP
Prints every two labels or buttons of one screen whose frames overlap (by more
than a tolerance of 0.5 px); exits 1 on any."""
import sys


def rows(path):
    with open(path, encoding="utf-8") as f:
        return [r for r in (line.rstrip("\n").split("\t") for line in f) if len(r) == 7]


def overlaps(path):
    screens = {}
    for r in rows(path):
        screens.setdefault(r[0], []).append((r[1], r[6], [float(v) for v in r[2:6]]))
    bad = 0
    for where, views in screens.items():
        for i, (kind_a, text_a, (xa, ya, wa, ha)) in enumerate(views):
            for kind_b, text_b, (xb, yb, wb, hb) in views[i + 1:]:
                if min(xa + wa, xb + wb) - max(xa, xb) > 0.5 and min(ya + ha, yb + hb) - max(ya, yb) > 0.5:
                    print(f"{where}: {kind_a} {text_a[:30]!r} overlaps {kind_b} {text_b[:30]!r}")
                    bad += 1
    print(f"{len(screens)} screens, {bad} overlaps")
    return 1 if bad else 0


def main():
    if sys.argv[1] == "--overlaps":
        return overlaps(sys.argv[2])
    base, cur = rows(sys.argv[1]), rows(sys.argv[2])
    tolerance = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    bad = 0
    worst = 0.0
    if len(base) != len(cur):
        print(f"row count differs: {len(base)} vs {len(cur)}")
        bad += 1
    for b, c in zip(base, cur):
        where = f"{b[0]} {b[1]} {b[6]!r}"
        if b[0] != c[0] or b[1] != c[1] or b[6] != c[6]:
            print(f"differs: {where} vs {c[0]} {c[1]} {c[6]!r}")
            bad += 1
            continue
        diff = max(abs(float(x) - float(y)) for x, y in zip(b[2:6], c[2:6]))
        worst = max(worst, diff)
        if diff > tolerance:
            print(f"frame {where}: {b[2:6]} -> {c[2:6]} ({diff:.1f} px)")
            bad += 1
    print(f"{len(base)} views, largest frame difference {worst:.1f} px, {bad} mismatches")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
