#!/usr/bin/env python3
"""Draws the drawing toolbar's icons: one strip of 18x18 frames (theme/default/image/drawtool/
tools.png), a frame per tool in the order of ICONS, in a mid-tone grey that reads on the black
and the white theme alike. The toolbar's layout names each frame by its index."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from gen_theme_images import Canvas, png  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "theme", "default", "image", "drawtool")
S = 18
INK = (138, 147, 166, 255)
SOFT = (138, 147, 166, 150)
W = 1.3


def seg(c, pts, color=INK, width=W):
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        c.line(ax, ay, bx, by, width, color)


def dot(c, x, y, r=1.6, color=INK):
    c.circle(x, y, r, color)


def dashed(c, ax, ay, bx, by, color=INK):
    n = 5
    for i in range(n):
        t0, t1 = i / n, (i + 0.55) / n
        c.line(ax + (bx - ax) * t0, ay + (by - ay) * t0, ax + (bx - ax) * t1, ay + (by - ay) * t1, W, color)


def ring(c, cx, cy, rx, ry, a0=0, a1=360, color=INK):
    steps = 40
    pts = [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
            cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]
    seg(c, pts, color)


def levels(c, ys, x0=3, x1=15):
    for y in ys:
        seg(c, [(x0, y), (x1, y)])


ICONS = [
    ("line", lambda c: (seg(c, [(3, 14), (15, 4)]), dot(c, 3, 14), dot(c, 15, 4))),
    ("qsline", lambda c: seg(c, [(1, 16), (17, 2)])),
    ("shexian", lambda c: (seg(c, [(3, 14), (17, 3)]), dot(c, 3, 14))),
    ("shuiping", lambda c: (seg(c, [(1, 9), (17, 9)]), dot(c, 9, 9))),
    ("chuizhi", lambda c: (seg(c, [(9, 1), (9, 17)]), dot(c, 9, 9))),
    ("jiantou", lambda c: (seg(c, [(3, 15), (14, 4)]), c.polygon([(15, 3), (9.5, 5), (13, 8.5)], INK))),
    ("jxd", lambda c: (seg(c, [(3, 12), (15, 10), (7, 3), (3, 12)]))),
    ("newpxx", lambda c: (seg(c, [(2, 12), (16, 4)]), seg(c, [(2, 16), (16, 8)]))),
    ("pxsbx", lambda c: seg(c, [(2, 14), (11, 14), (16, 4), (7, 4), (2, 14)])),
    ("triangle", lambda c: seg(c, [(3, 14), (15, 14), (9, 4), (3, 14)])),
    ("box", lambda c: seg(c, [(3, 4), (15, 4), (15, 14), (3, 14), (3, 4)])),
    ("zlx", lambda c: [seg(c, [(1, y), (17, y - 6)]) for y in (8, 12, 16)]),
    ("ddtd", lambda c: (seg(c, [(1, 15), (17, 7)]), [seg(c, [(1, y), (17, y - 8)], SOFT) for y in (12, 9)],
                        seg(c, [(1, 6), (17, -2)]))),
    ("adlycx", lambda c: (seg(c, [(2, 9), (16, 9)]), seg(c, [(6, 4), (16, 4)]), seg(c, [(6, 14), (16, 14)]),
                          seg(c, [(6, 4), (6, 14)]), dot(c, 2, 9))),
    ("sdqx", lambda c: (seg(c, [(2 + i * 0.7, 15 - 11 * math.sin(math.pi * i / 20)) for i in range(21)]),
                        dot(c, 2, 15), dot(c, 9, 4), dot(c, 15.3, 13))),
    ("dslx", lambda c: seg(c, [(9 + 0.35 * t * math.cos(t * 0.5), 9 + 0.35 * t * math.sin(t * 0.5)) for t in range(0, 24)])),
    ("gan", lambda c: [seg(c, [(2, 16), p]) for p in ((16, 2), (16, 9), (9, 2), (16, 13))]),
    ("dcjdline", lambda c: [seg(c, [(9, 3), p]) for p in ((3, 15), (9, 15), (15, 15))]),
    ("szline", lambda c: [seg(c, [(2, 16), p]) for p in ((16, 3), (16, 8), (16, 12))]),
    ("goldline", lambda c: (levels(c, (3, 15)), [seg(c, [(3, y), (15, y)], SOFT) for y in (7.5, 9, 10.5)])),
    ("bdline", lambda c: (levels(c, (3, 15)), [seg(c, [(3, y), (15, y)], SOFT) for y in (6, 7, 9)])),
    ("bfbline", lambda c: (levels(c, (3, 15)), [seg(c, [(3, y), (15, y)], SOFT) for y in (4.5, 6, 7.5, 9, 10.5, 12, 13.5)])),
    ("hjfgx_a", lambda c: (levels(c, (5, 8, 11), 5, 15), seg(c, [(5, 14), (15, 14)], SOFT), dot(c, 5, 5))),
    ("hjfgx_b", lambda c: (levels(c, (4, 14), 3, 13), [seg(c, [(3, y), (13, y)], SOFT) for y in (8, 10)], dot(c, 3, 4))),
    ("zybl", lambda c: (seg(c, [(3, 3), (15, 15)]), [seg(c, [(3, y), (y, y)], SOFT) for y in (7, 10, 13)])),
    ("zzc", lambda c: (seg(c, [(2, 4), (9, 14), (16, 4)]), [seg(c, [(x - 2, y), (x + 2, y)]) for x, y in ((12, 9), (14, 6))])),
    ("dcline", lambda c: [seg(c, [(x, 2), (x, 16)]) for x in (3, 9, 15)]),
    ("sjc", lambda c: (seg(c, [(2, 12), (16, 12)]), seg(c, [(2, 7), (2, 12)]), seg(c, [(16, 7), (16, 12)]))),
    ("fdc", lambda c: (seg(c, [(4, 3), (14, 3)]), seg(c, [(4, 15), (14, 15)]), seg(c, [(9, 3), (9, 15)]))),
    ("ldmb", lambda c: (levels(c, (3, 7)), dashed(c, 3, 11, 15, 11), dashed(c, 3, 15, 15, 15))),
    ("skjx", lambda c: (seg(c, [(3, 4), (15, 4), (15, 14), (3, 14), (3, 4)]), seg(c, [(6, 9), (12, 9)], SOFT))),
    ("jnx", lambda c: (seg(c, [(3, 3), (15, 3), (15, 15), (3, 15), (3, 3)]), seg(c, [(3, 15), (15, 3)]),
                       seg(c, [(9, 3), (9, 15)], SOFT), seg(c, [(3, 9), (15, 9)], SOFT))),
    ("zyfsx", lambda c: [seg(c, [(x, 2), (x, 16)]) for x in (2, 5, 8, 12, 17)]),
    ("zqc", lambda c: (seg(c, [(2, 10), (6, 4), (9, 13)]), [seg(c, [(x, 13), (x, 16)]) for x in (9, 12, 15)])),
    ("bolang", lambda c: (seg(c, [(2, 14), (7, 4), (11, 10)]), [seg(c, [(11, y), (16, y)]) for y in (3, 6, 9)])),
    ("3lang", lambda c: seg(c, [(2, 14), (7, 6), (10, 10), (16, 3)])),
    ("5lang", lambda c: seg(c, [(1, 15), (4, 9), (6, 12), (10, 4), (12, 8), (17, 3)])),
    ("8lang", lambda c: seg(c, [(1, 14), (3, 10), (5, 12), (8, 5), (10, 9), (12, 3), (14, 10), (16, 7), (17, 13)])),
    ("mjbl", lambda c: (seg(c, [(2, 14), (8, 6), (8, 14), (2, 14)]), seg(c, [(8, 6), (16, 14), (8, 14)], SOFT))),
    ("tjx", lambda c: seg(c, [(1, 14), (4, 8), (6, 12), (9, 3), (12, 12), (14, 8), (17, 14)])),
    ("wtmd", lambda c: seg(c, [(2, 4), (6, 14), (9, 8), (12, 14), (16, 4)])),
    ("xxhgline", lambda c: (seg(c, [(2, 14), (16, 4)]), [dot(c, x, y, 1.1, SOFT) for x, y in ((4, 10), (7, 13), (10, 6), (13, 9))])),
    ("hgdline", lambda c: (seg(c, [(2, 13), (16, 5)]), seg(c, [(2, 9), (16, 1)], SOFT), seg(c, [(2, 17), (16, 9)], SOFT))),
    ("hgsxline", lambda c: (seg(c, [(2, 13), (10, 9)]), dashed(c, 10, 9, 17, 5.5), seg(c, [(2, 17), (10, 13)], SOFT))),
    ("sxtd", lambda c: (seg(c, [(2, 9), (16, 2)]), seg(c, [(2, 16), (16, 9)]))),
    ("xtx", lambda c: (seg(c, [(3, 4), (15, 4), (15, 14), (3, 14), (3, 4)]), dashed(c, 3, 9, 15, 9, SOFT))),
    ("circle", lambda c: ring(c, 9, 9, 6.5, 6.5)),
    ("ellipse", lambda c: ring(c, 9, 9, 7.5, 4.5)),
    ("arc", lambda c: ring(c, 9, 13, 7, 9, 180, 360)),
    ("f_arc", lambda c: [ring(c, 9, 15, r, r, 180, 360) for r in (3, 6, 8.5)]),
    ("sinline", lambda c: seg(c, [(1 + i, 9 - 6 * math.sin(i / 16 * 2 * math.pi)) for i in range(17)])),
    ("pwx", lambda c: seg(c, [(2 + i, 3 + 0.19 * (i - 7) ** 2) for i in range(15)])),
    ("periodline", lambda c: [seg(c, [(x, 2), (x, 16)]) for x in (3, 7, 11, 15)]),
    ("f_sjzq", lambda c: ([seg(c, [(x, 2), (x, 16)]) for x in (3, 11)], [dashed(c, x, 2, x, 16, SOFT) for x in (6, 8, 15)])),
    ("f_perline", lambda c: [seg(c, [(x, 2), (x, 16)]) for x in (2, 4, 6, 9, 14)]),
    ("point", lambda c: dot(c, 9, 9, 2.6)),
    ("text", lambda c: (seg(c, [(4, 4), (14, 4)], INK, 1.8), seg(c, [(9, 4), (9, 15)], INK, 1.8))),
    ("up", lambda c: c.polygon([(9, 2), (15, 9), (11, 9), (11, 16), (7, 16), (7, 9), (3, 9)], INK)),
    ("down", lambda c: c.polygon([(9, 16), (15, 9), (11, 9), (11, 2), (7, 2), (7, 9), (3, 9)], INK)),
    ("label", lambda c: (c.round_rect(2, 4, 16, 12, 1.5, INK), seg(c, [(9, 12), (12, 16)]), dot(c, 12.5, 16, 1.3))),
]


def main():
    strip = Canvas(S * len(ICONS), S)
    for i, (_, draw) in enumerate(ICONS):
        icon = Canvas(S, S)
        draw(icon)
        strip.paste(icon, i * S, 0)
    os.makedirs(ROOT, exist_ok=True)
    with open(os.path.join(ROOT, "tools.png"), "wb") as f:
        f.write(png(strip))
    for i, (name, _) in enumerate(ICONS):
        print(i, name)


if __name__ == "__main__":
    main()
