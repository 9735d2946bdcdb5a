#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Compares two dumps of app_frame_dump: every label's and button's frame
within a tolerance (default 1 px) and every text identical, in the same order.

  compare_frames.py BASELINE CURRENT [TOLERANCE]
Prints the largest frame difference and each mismatch; exits 1 on any."""
import sys


def rows(path):
    with open(path, encoding="utf-8") as f:
        return [r for r in (line.rstrip("\n").split("\t") for line in f) if len(r) == 7]


def main():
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
