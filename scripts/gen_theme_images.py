#!/usr/bin/env python3
"""Writes the black and white themes: each theme's palette and skins (uidef/init.xml), its
resource index (uires.idx) and its images (small PNGs, an animated PNG and a GIF), all drawn
here from the palette. Both themes define the same names. Standard library only.

    python3 scripts/gen_theme_images.py            # writes theme/black and theme/white
"""
import math
import os
import re
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "theme")

PALETTES = {
    "black": {
        "defBkgnd": "#0B0E14", "defText": "#E6E9EF", "defTextGray": "#8A93A6",
        "bg": "#0B0E14", "panel": "#131722", "panel_alt": "#1A1F2B", "panel_hover": "#222836",
        "border": "#2A2F3A", "divider": "#1F2430", "float_edge": "#4A5263",
        "text": "#E6E9EF", "text_muted": "#8A93A6", "text_disabled": "#4C5466", "text_on_accent": "#FFFFFF",
        "rise": "#26A69A", "fall": "#EF5350", "flat": "#8A93A6", "rise_soft": "#12302E", "fall_soft": "#3A1C1F",
        "accent": "#2962FF", "accent_hover": "#4B7BFF", "accent_press": "#1E4FD6", "accent_soft": "#1A2747",
        "danger": "#F23645", "warning": "#F7A600", "success": "#22AB94",
        "input_bg": "#0F131C", "input_bg_disabled": "#161A23", "input_bg_error": "#2E1518",
        "input_border": "#2F3543", "input_focus": "#2962FF",
        "tip_bg": "#F5F7FA", "tip_text": "#0C142C", "toast_bg": "#2A2F3A", "toast_text": "#FFFFFF",
        "x_btn_text_normal": "#E6E9EF", "x_btn_text_disable": "#8A93A6",
        "scroll_thumb": "#363C4A", "scroll_thumb_hover": "#4A5162", "scroll_rail": "#131722",
        "gift_plain_bg": "#2B2212", "gift_plain_border": "#5C4516", "gift_charge_bg": "#2E1724", "gift_charge_border": "#6A2C4C",
    },
    "white": {
        "defBkgnd": "#F3F5F8", "defText": "#131722", "defTextGray": "#6A7187",
        "bg": "#F3F5F8", "panel": "#FFFFFF", "panel_alt": "#F7F8FA", "panel_hover": "#EEF1F6",
        "border": "#E0E3EB", "divider": "#ECEEF2", "float_edge": "#AEB4C0",
        "text": "#131722", "text_muted": "#6A7187", "text_disabled": "#B2B5BE", "text_on_accent": "#FFFFFF",
        "rise": "#089981", "fall": "#F23645", "flat": "#787B86", "rise_soft": "#E3F5F1", "fall_soft": "#FDE8EA",
        "accent": "#2962FF", "accent_hover": "#1E53E5", "accent_press": "#1848CC", "accent_soft": "#E3EBFF",
        "danger": "#F23645", "warning": "#E89B00", "success": "#089981",
        "input_bg": "#FFFFFF", "input_bg_disabled": "#F0F2F5", "input_bg_error": "#FDECEE",
        "input_border": "#D1D4DC", "input_focus": "#2962FF",
        "tip_bg": "#FFFFFF", "tip_text": "#0C142C", "toast_bg": "#1E222D", "toast_text": "#FFFFFF",
        "x_btn_text_normal": "#131722", "x_btn_text_disable": "#6A7187",
        "scroll_thumb": "#C9CDD6", "scroll_thumb_hover": "#AEB3BF", "scroll_rail": "#F3F5F8",
        "gift_plain_bg": "#FFF6E8", "gift_plain_border": "#F8D9A6", "gift_charge_bg": "#FDEEF4", "gift_charge_border": "#F4C2D7",
    },
}


# Names the program's code and layouts use for some of the palette's colours.
ALIASES = {
    "x_color_up": "rise", "x_color_down": "fall", "x_color_eq": "text", "x_color_notrade": "text_muted",
    "x_text_medium": "text_muted", "x_text_2": "text_muted", "x_btn_text_blue": "accent",
    "red": "fall", "green": "rise",
    "x_chart_background": "panel", "color_chart_stat_line": "accent",
    "x_text_demo": "warning", "x_text_normal": "text",
    # the wallet: trial voucher amounts (usable, used, open), a button's text on the accent
    "x_color_trail_1": "warning", "x_color_trail_2": "text_muted", "x_color_trail_4": "accent",
    "x_text_8": "text_on_accent",
    # a voucher's button not usable yet, over the primary skin's faded face
    "text_disable_color": "text_on_accent_disabled",
    # the task centre: a received reward's button text
    "x_text_light": "text_muted",
}


def rgb(hex_text):
    v = int(hex_text[1:], 16)
    return (v >> 16) & 255, (v >> 8) & 255, v & 255


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def luminance(c):
    lin = [v / 255 / 12.92 if v <= 10 else ((v / 255 + 0.055) / 1.055) ** 2.4 for v in c[:3]]
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


# A button's face while it takes no press (busy, or not available): its colour at this opacity
# over what is under it.
DISABLED_ALPHA = 90


def disabled_text(p, face):
    """The text over a faded face: the face's own colour taken towards the theme's text until it
    reads at 4.5:1 at least over every ground a button stands on. The faded face and the tinted
    text still say "not now"; white on a pale face could hardly be read."""
    grounds = [rgb(p[g]) for g in ("panel", "panel_alt", "bg", "accent_soft")]
    faded = [mix(g, rgb(p[face]), DISABLED_ALPHA / 255) for g in grounds]
    for step in range(101):
        ink = mix(rgb(p[face]), rgb(p["text"]), step / 100)
        if all(contrast(ink, f) >= 4.6 for f in faded):
            return "#%02X%02X%02X" % ink
    return p["text"]


for _palette in PALETTES.values():
    for _face in ("accent", "rise", "fall"):
        _palette["text_on_%s_disabled" % _face] = disabled_text(_palette, _face)
    _palette.update({alias: _palette[name] for alias, name in ALIASES.items()})


class Canvas:
    """RGBA pixels with shapes drawn by 4x4 supersampled coverage. Shapes are given in units; a
    canvas made while Canvas.scale is 2 holds two pixels a unit (the pictures for dense displays)."""

    scale = 1

    def __init__(self, w, h):
        self.s = Canvas.scale
        self.w, self.h = w * self.s, h * self.s
        self.px = [[(0, 0, 0, 0)] * self.w for _ in range(self.h)]

    def blend(self, x, y, color, cover):
        if cover <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        r, g, b = color[:3]
        a = (color[3] if len(color) > 3 else 255) / 255 * min(cover, 1.0)
        dr, dg, db, da = self.px[y][x]
        da /= 255
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        mixc = lambda s, d: (s * a + d * da * (1 - a)) / oa
        self.px[y][x] = (round(mixc(r, dr)), round(mixc(g, dg)), round(mixc(b, db)), round(oa * 255))

    def shape(self, inside, color, x0=0, y0=0, x1=None, y1=None):
        s = self.s
        x1 = self.w if x1 is None else x1 * s
        y1 = self.h if y1 is None else y1 * s
        for y in range(max(0, y0 * s), min(self.h, y1)):
            for x in range(max(0, x0 * s), min(self.w, x1)):
                n = sum(inside((x + (i + 0.5) / 4) / s, (y + (j + 0.5) / 4) / s) for i in range(4) for j in range(4))
                self.blend(x, y, color, n / 16)

    def round_rect(self, l, t, r, b, radius, color):
        def inside(x, y):
            if not (l <= x <= r and t <= y <= b):
                return False
            cx = min(max(x, l + radius), r - radius)
            cy = min(max(y, t + radius), b - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
        self.shape(inside, color, int(l), int(t), int(math.ceil(r)), int(math.ceil(b)))

    def circle(self, cx, cy, radius, color):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2, color)

    def ring(self, cx, cy, outer, inner, color):
        self.shape(lambda x, y: inner ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= outer ** 2, color)

    def line(self, ax, ay, bx, by, width, color):
        def inside(x, y):
            dx, dy = bx - ax, by - ay
            t = max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2
        self.shape(inside, color)

    def polygon(self, pts, color):
        def inside(x, y):
            c = False
            for i in range(len(pts)):
                (x1, y1), (x2, y2) = pts[i], pts[i - 1]
                if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                    c = not c
            return c
        self.shape(inside, color)

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.px[oy * self.s + y][ox * self.s + x] = other.px[y][x]

    def raw(self):
        return b"".join(b"\0" + bytes(c for p in row for c in p) for row in self.px)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(canvas):
    head = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(canvas.raw(), 9)) + chunk(b"IEND", b"")


def apng(frames, delay_cs):
    w, h = frames[0].w, frames[0].h
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    out += chunk(b"acTL", struct.pack(">II", len(frames), 0))
    seq = 0
    for i, f in enumerate(frames):
        out += chunk(b"fcTL", struct.pack(">IIIIIHHBB", seq, w, h, 0, 0, delay_cs, 100, 1, 0))
        seq += 1
        data = zlib.compress(f.raw(), 9)
        if i == 0:
            out += chunk(b"IDAT", data)
        else:
            out += chunk(b"fdAT", struct.pack(">I", seq) + data)
            seq += 1
    return out + chunk(b"IEND", b"")


def gif(frames, delay_cs, background):
    """Frames on an opaque background, 256-colour palette per file, LZW with 9-bit codes only."""
    palette, index = [], {}
    pixels_per_frame = []
    for f in frames:
        idx = []
        for row in f.px:
            for r, g, b, a in row:
                c = mix(background, (r, g, b), a / 255)
                c = tuple(v & 0xF8 for v in c)
                if c not in index:
                    index[c] = len(palette) if len(palette) < 256 else 0
                    if len(palette) < 256:
                        palette.append(c)
                idx.append(index[c])
        pixels_per_frame.append(idx)
    palette += [(0, 0, 0)] * (256 - len(palette))
    w, h = frames[0].w, frames[0].h
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF7, 0, 0) + bytes(c for p in palette for c in p)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for idx in pixels_per_frame:
        out += b"\x21\xF9\x04\x04" + struct.pack("<H", delay_cs) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x08"
        # A clear code before every 254 literals keeps every code 9 bits wide.
        codes, bits, nbits = [], 0, 0
        for i, p in enumerate(idx):
            if i % 254 == 0:
                codes.append(256)
            codes.append(p)
        codes.append(257)
        data = bytearray()
        for c in codes:
            bits |= c << nbits
            nbits += 9
            while nbits >= 8:
                data.append(bits & 255)
                bits >>= 8
                nbits -= 8
        if nbits:
            data.append(bits & 255)
        for i in range(0, len(data), 255):
            block = data[i:i + 255]
            out += bytes([len(block)]) + bytes(block)
        out += b"\x00"
    return out + b"\x3B"


def button_strip(fill, hover, press, disabled, border=None):
    c = Canvas(96, 24)
    for i, col in enumerate((fill, hover, press, disabled)):
        if border:
            c.round_rect(i * 24 + 0.5, 0.5, i * 24 + 23.5, 23.5, 4, rgb(border) + (255,))
            c.round_rect(i * 24 + 1.5, 1.5, i * 24 + 22.5, 22.5, 3, col)
        else:
            c.round_rect(i * 24 + 0.5, 0.5, i * 24 + 23.5, 23.5, 4, col)
    return c


def images(p):
    P = {k: rgb(v) for k, v in p.items()}
    o = lambda name, a=255: P[name] + (a,)
    out = {}
    out["btn_primary"] = button_strip(o("accent"), o("accent_hover"), o("accent_press"), o("accent", DISABLED_ALPHA))
    out["btn_secondary"] = button_strip(o("panel_alt"), o("panel_hover"), o("border"), o("panel_alt", 120), p["border"])
    out["btn_buy"] = button_strip(o("rise"), mix(P["rise"], (255, 255, 255), 0.12) + (255,),
                                  mix(P["rise"], (0, 0, 0), 0.15) + (255,), o("rise", DISABLED_ALPHA))
    out["btn_sell"] = button_strip(o("fall"), mix(P["fall"], (255, 255, 255), 0.12) + (255,),
                                   mix(P["fall"], (0, 0, 0), 0.15) + (255,), o("fall", DISABLED_ALPHA))
    out["btn_ghost"] = button_strip((0, 0, 0, 0), o("panel_hover"), o("border"), (0, 0, 0, 0))
    out["tab_btn"] = button_strip((0, 0, 0, 0), o("panel_hover"), o("accent_soft"), (0, 0, 0, 0))

    # Check boxes and radios: 8 frames of 16 px (4 states unchecked, 4 checked).
    for kind in ("check", "radio"):
        c = Canvas(128, 16)
        for i in range(8):
            checked, state = i >= 4, i % 4
            x = i * 16
            edge = o("accent") if checked else o("input_border") if state != 1 else o("accent_hover")
            fill = o("accent") if checked else o("input_bg")
            if state == 3:
                edge, fill = o("text_disabled"), o("input_bg_disabled") if not checked else o("text_disabled")
            if kind == "check":
                c.round_rect(x + 1.5, 1.5, x + 14.5, 14.5, 3, edge)
                c.round_rect(x + 2.5, 2.5, x + 13.5, 13.5, 2, fill)
                if checked:
                    c.line(x + 4.5, 8.2, x + 7, 10.8, 1.8, o("text_on_accent"))
                    c.line(x + 7, 10.8, x + 11.6, 5.4, 1.8, o("text_on_accent"))
            else:
                c.circle(x + 8, 8, 6.5, edge)
                c.circle(x + 8, 8, 5.5, o("input_bg") if state != 3 else o("input_bg_disabled"))
                if checked:
                    c.circle(x + 8, 8, 3, o("accent") if state != 3 else o("text_disabled"))
        out[kind] = c

    def icon(color, draw):
        c = Canvas(24, 24)
        c.circle(12, 12, 11, color)
        draw(c)
        return c
    white = (255, 255, 255, 255)
    out["icon_success"] = icon(o("success"), lambda c: (c.line(7, 12.5, 10.5, 16, 2.2, white), c.line(10.5, 16, 17, 8.5, 2.2, white)))
    out["icon_failed"] = icon(o("danger"), lambda c: (c.line(8, 8, 16, 16, 2.2, white), c.line(16, 8, 8, 16, 2.2, white)))
    out["icon_info"] = icon(o("accent"), lambda c: (c.circle(12, 7.5, 1.5, white), c.line(12, 11, 12, 17, 2.4, white)))
    warn = Canvas(24, 24)
    warn.polygon([(12, 2), (23, 21.5), (1, 21.5)], o("warning"))
    warn.line(12, 9, 12, 14.5, 2.2, white)
    warn.circle(12, 18, 1.3, white)
    out["icon_warn"] = warn

    for name, pts, size in (("arrow_left", [(7, 1), (7, 15), (0.5, 8)], (8, 16)),
                            ("arrow_right", [(1, 1), (1, 15), (7.5, 8)], (8, 16)),
                            ("arrow_top", [(1, 7), (15, 7), (8, 0.5)], (16, 8)),
                            ("arrow_bottom", [(1, 1), (15, 1), (8, 7.5)], (16, 8))):
        c = Canvas(*size)
        c.polygon(pts, o("accent"))
        out[name] = c

    # The guide's pulsing dot: a soft halo with a solid centre, stretched to 22..34 px.
    dot = Canvas(34, 34)
    dot.circle(17, 17, 15, o("accent", 70))
    dot.circle(17, 17, 7, o("accent"))
    out["guide_dot"] = dot
    # The disc the dot pulses on, wider than the dot at its largest and more than half opaque: on
    # a display without a compositor the bubble's outline follows its opaque pixels, and an
    # outline that changed with every beat laid bare the window beneath, drawn again each time.
    halo = Canvas(34, 34)
    halo.circle(17, 17, 16.5, o("accent", 140))
    out["guide_halo"] = halo

    close = Canvas(12, 12)
    close.line(2.5, 2.5, 9.5, 9.5, 1.5, o("text_muted"))
    close.line(9.5, 2.5, 2.5, 9.5, 1.5, o("text_muted"))
    out["close"] = close

    # Direction marks of the order windows' side radios: 8 frames of 16 px (4 states unchecked,
    # 4 checked), an arrow up for buy and down for sell in the side's colour. The "_s" marks are a
    # side's arrow in the other side's colour, for traders who reverse the up and down colours.
    up_arrow = [(8, 4.2), (11.8, 10.4), (4.2, 10.4)]
    down_arrow = [(8, 11.8), (11.8, 5.6), (4.2, 5.6)]
    for name, arrow, side in (("rd_buy", up_arrow, "rise"), ("rd_sell", down_arrow, "fall"),
                              ("rd_sell_s", up_arrow, "fall"), ("rd_buy_s", down_arrow, "rise")):
        c = Canvas(128, 16)
        for i in range(8):
            checked, state = i >= 4, i % 4
            x = i * 16
            colour = o("text_disabled") if state == 3 else o(side)
            if checked:
                c.circle(x + 8, 8, 7.5, colour)
                c.polygon([(x + px, py) for px, py in arrow], (255, 255, 255, 255))
            else:
                c.ring(x + 8, 8, 7.5, 6.3, colour if state in (1, 2) else P[side] + (150,) if state == 0 else colour)
                c.polygon([(x + px, py) for px, py in arrow], colour)
        out[name] = c

    # The chart pane buttons: 4 states of 24 x 22, a chart frame cut into one, two or three panes.
    for panes in (1, 2, 3):
        c = Canvas(96, 22)
        for state in range(4):
            x = state * 24
            if state in (1, 2):
                c.round_rect(x + 0.5, 0.5, x + 23.5, 21.5, 4, o("panel_hover") if state == 1 else o("border"))
            ink = o("text_disabled") if state == 3 else o("text_muted")
            c.round_rect(x + 5, 4, x + 19, 18, 1.5, ink)
            c.round_rect(x + 6.2, 5.2, x + 17.8, 16.8, 0.8, o("panel"))
            cuts = {1: [], 2: [12.5], 3: [10.5, 14]}[panes]
            for y in cuts:
                c.line(x + 6, y, x + 18, y, 1.1, ink)
            top = 5.2
            bottom = cuts[0] if cuts else 16.8
            c.line(x + 8, bottom - 1.5, x + 11, top + 2.5, 1.1, o("accent"))
            c.line(x + 11, top + 2.5, x + 13.5, bottom - 3, 1.1, o("accent"))
            c.line(x + 13.5, bottom - 3, x + 16, top + 1.8, 1.1, o("accent"))
        out["chart_panes%d" % panes] = c

    # Scroll bars: 4 states of 10 px; row (or column) 0 the thumb, 1 the rail.
    vert, horz = Canvas(40, 40), Canvas(40, 40)
    for s in range(4):
        thumb = o("scroll_thumb_hover") if s in (1, 2) else o("scroll_thumb")
        vert.round_rect(s * 10 + 2.5, 1, s * 10 + 7.5, 19, 2.5, thumb)
        vert.round_rect(s * 10, 20, s * 10 + 10, 40, 0, o("scroll_rail"))
        horz.round_rect(1, s * 10 + 2.5, 19, s * 10 + 7.5, 2.5, thumb)
        horz.round_rect(20, s * 10, 40, s * 10 + 10, 0, o("scroll_rail"))
    out["scroll_vert"], out["scroll_horz"] = vert, horz

    # Bill tab icons: 4 states of 16 px (normal, hover, pushed, disabled).
    def tab_icons(draw):
        c = Canvas(64, 16)
        for s, col in enumerate((o("text_muted"), o("text"), o("text"), o("text_disabled"))):
            draw(c, s * 16, col)
        return c

    def positions(c, x, col):  # rising bars
        for i, h in enumerate((5, 8, 11)):
            c.round_rect(x + 2.5 + i * 4, 14 - h, x + 5.5 + i * 4, 14, 0.8, col)

    def pending(c, x, col):  # a clock
        c.ring(x + 8, 8, 6.5, 5.1, col)
        c.line(x + 8, 8, x + 8, 4.5, 1.4, col)
        c.line(x + 8, 8, x + 10.5, 9.5, 1.4, col)

    def position_history(c, x, col):  # a list with ticks
        for row in range(3):
            y = 4 + row * 4
            c.line(x + 2, y, x + 3.5, y + 1.3, 1.2, col)
            c.line(x + 3.5, y + 1.3, x + 5.5, y - 1.2, 1.2, col)
            c.line(x + 7.5, y, x + 14, y, 1.4, col)

    def order_history(c, x, col):  # a sheet with lines and a folded corner
        for a, b in (((3, 2), (9.5, 2)), ((9.5, 2), (13, 5.5)), ((13, 5.5), (13, 14)), ((13, 14), (3, 14)), ((3, 14), (3, 2))):
            c.line(x + a[0], a[1], x + b[0], b[1], 1.3, col)
        for y in (6.5, 9, 11.5):
            c.line(x + 5.5, y, x + 10.5, y, 1.1, col)

    def alerts(c, x, col):  # a bell
        c.shape(lambda px, py: ((px - x - 8) ** 2 / 25 + (py - 8) ** 2 / 36 <= 1 and py <= 11.5) or
                (x + 2.5 <= px <= x + 13.5 and 10.5 <= py <= 12), col)
        c.circle(x + 8, 13.6, 1.5, col)
        c.circle(x + 8, 2.2, 1.1, col)

    out["bill_positions"] = tab_icons(positions)
    out["bill_entrusts"] = tab_icons(pending)
    out["bill_position_history"] = tab_icons(position_history)
    out["bill_entrust_history"] = tab_icons(order_history)
    out["bill_alerts"] = tab_icons(alerts)

    # Fold toggles of the bill area: 8 frames of 16 px, unchecked (shown) then checked (folded).
    for name, open_pts, shut_pts in (("fold_down", [(4, 6), (12, 6), (8, 11)], [(4, 10), (12, 10), (8, 5)]),
                                     ("fold_right", [(6, 4), (6, 12), (11, 8)], [(10, 4), (10, 12), (5, 8)])):
        c = Canvas(128, 16)
        for i in range(8):
            col = o("text") if i % 4 in (1, 2) else o("text_disabled") if i % 4 == 3 else o("text_muted")
            if i % 4 == 1:
                c.round_rect(i * 16 + 0.5, 0.5, i * 16 + 15.5, 15.5, 3, o("panel_hover"))
            c.polygon([(i * 16 + px, py) for px, py in (shut_pts if i >= 4 else open_pts)], col)
        out[name] = c

    # Fold toggles of the panels' sections: 8 frames of 14 px, unchecked (the section shows: a
    # triangle pointing down at it) then checked (folded: pointing right, at the header).
    c = Canvas(112, 14)
    for i in range(8):
        col = o("text") if i % 4 in (1, 2) else o("text_disabled") if i % 4 == 3 else o("text_muted")
        if i % 4 == 1:
            c.round_rect(i * 14 + 0.5, 0.5, i * 14 + 13.5, 13.5, 3, o("panel_hover"))
        pts = [(5, 3.5), (5, 10.5), (9.5, 7)] if i >= 4 else [(3.5, 5), (10.5, 5), (7, 9.5)]
        c.polygon([(i * 14 + px, py) for px, py in pts], col)
    out["fold_section"] = c

    # Show-password toggle: 8 frames of 16 px, an open eye (text shown) then a struck one (hidden).
    eye = Canvas(128, 16)
    for i in range(8):
        x = i * 16
        col = o("text") if i % 4 in (1, 2) else o("text_disabled") if i % 4 == 3 else o("text_muted")
        eye.shape(lambda px, py, x=x: abs(py - 8) <= 4.6 * (1 - ((px - x - 8) / 7) ** 2) if abs(px - x - 8) < 7 else False, col)
        eye.shape(lambda px, py, x=x: abs(py - 8) <= 3.2 * (1 - ((px - x - 8) / 5.6) ** 2) if abs(px - x - 8) < 5.6 else False,
                  o("input_bg"))
        eye.circle(x + 8, 8, 2.2, col)
        if i >= 4:
            eye.line(x + 2.5, 13.5, x + 13.5, 2.5, 1.8, o("input_bg"))
            eye.line(x + 2.5, 13.5, x + 13.5, 2.5, 1.2, col)
        out["pwd_eye"] = eye

    # Direction marks of the holdings rows (14 px): buy up in the rise colour, sell down in the fall.
    for name, pts, colour in (("icon_buy", [(7, 2), (12.5, 11), (1.5, 11)], "rise"),
                              ("icon_sell", [(7, 12), (12.5, 3), (1.5, 3)], "fall")):
        c = Canvas(14, 14)
        c.polygon(pts, o(colour))
        out[name] = c

    # Copy-trading marks (14 px): a copied order, one whose copying ended, the trader's own.
    def copies(col):
        c = Canvas(14, 14)
        for l, t, r, b in ((1.5, 1.5, 9, 9), (5, 5, 12.5, 12.5)):
            for a, z in (((l, t), (r, t)), ((r, t), (r, b)), ((r, b), (l, b)), ((l, b), (l, t))):
                c.line(a[0], a[1], z[0], z[1], 1.3, col)
        return c
    out["icon_copy"] = copies(o("accent"))
    out["icon_copy_close"] = copies(o("text_muted"))
    me = Canvas(14, 14)
    me.circle(7, 4.5, 3, o("accent"))
    me.shape(lambda px, py: (px - 7) ** 2 / 30 + (py - 14) ** 2 / 36 <= 1, o("accent"))
    out["icon_my_copy"] = me

    # Symbol rows: a lock for an instrument that cannot be traded (22 px), the position count's pill.
    lock = Canvas(22, 22)
    lock.ring(11, 9, 4.2, 2.8, o("text_muted"))
    lock.round_rect(5.5, 9, 16.5, 17.5, 1.5, o("text_muted"))
    out["icon_trade_no"] = lock
    out["num_bg"] = button_strip(o("accent_soft"), o("accent_soft"), o("accent_soft"), o("accent_soft"))

    # The "new" badge of the quick-entry buttons.
    out["badge"] = button_strip(o("fall"), o("fall"), o("fall"), o("fall"))

    # Clearing a field (18 px): plain in a search box, on the error colour in a field with an error.
    clear = Canvas(18, 18)
    clear.line(5.5, 5.5, 12.5, 12.5, 1.5, o("text_muted"))
    clear.line(12.5, 5.5, 5.5, 12.5, 1.5, o("text_muted"))
    out["search_close"] = clear
    error_clear = Canvas(18, 18)
    error_clear.circle(9, 9, 7.5, o("danger"))
    error_clear.line(6.2, 6.2, 11.8, 11.8, 1.6, white)
    error_clear.line(11.8, 6.2, 6.2, 11.8, 1.6, white)
    out["error_clear"] = error_clear

    # The account's level mark (16 px): a diamond.
    vip = Canvas(16, 16)
    vip.polygon([(8, 1.5), (14.5, 6), (8, 14.5), (1.5, 6)], o("warning"))
    vip.polygon([(8, 4), (11.5, 6.3), (8, 11), (4.5, 6.3)], (255, 255, 255, 90))
    out["icon_vip"] = vip

    # A message box about editing an order (24 px): a pencil on the accent.
    out["icon_edit"] = icon(o("accent"), lambda c: (c.line(8, 16, 15.5, 8.5, 3, white), c.polygon([(6.5, 17.5), (7, 14.8), (9.2, 17)], white)))

    # The notice ticker's marks (16 px): a speaker for an ordinary notice, the same on the warning
    # colour for an important one.
    for name, colour in (("png_icon_msg", "text_muted"), ("png_icon_msg_1", "warning")):
        c = Canvas(16, 16)
        c.polygon([(2, 6), (5, 6), (10, 2), (10, 14), (5, 10), (2, 10)], o(colour))
        c.line(12.2, 5.5, 12.2, 10.5, 1.3, o(colour))
        out[name] = c

    # Sub-task marks of the task centre: 8 frames of 12 px; 0 and 1 to do (a ring), 2 to 6 done
    # (a tick on the success colour), 7 done on a disabled row.
    sub = Canvas(96, 12)
    for i in range(8):
        x = i * 12
        if i < 2:
            sub.ring(x + 6, 6, 5.5, 4.3, o("text_muted"))
        else:
            sub.circle(x + 6, 6, 5.5, o("text_disabled") if i == 7 else o("success"))
            sub.line(x + 3.4, 6.2, x + 5.3, 8.1, 1.4, white)
            sub.line(x + 5.3, 8.1, x + 8.8, 4.2, 1.4, white)
    out["task_status"] = sub

    # The status bar's quote-channel dot: 3 frames of 10 px, closed, connecting, connected.
    net = Canvas(30, 10)
    for i, colour in enumerate(("danger", "warning", "success")):
        net.circle(i * 10 + 5, 5, 4, o(colour))
    out["net_status"] = net

    # Spinner: 8 frames of an arc turning by 45 degrees.
    frames = []
    for f in range(8):
        c = Canvas(24, 24)
        c.ring(12, 12, 10, 7.5, o("border"))
        start = f * math.pi / 4

        def arc(x, y, start=start):
            d = math.hypot(x - 12, y - 12)
            ang = (math.atan2(y - 12, x - 12) - start) % (2 * math.pi)
            return 7.5 <= d <= 10 and ang < math.pi / 2
        c.shape(arc, o("accent"))
        frames.append(c)
    strip = Canvas(192, 24)
    for i, f in enumerate(frames):
        strip.paste(f, i * 24, 0)
    out["spinner_strip"] = strip
    return out, frames


def uidef(name, p, image_names):
    text = uidef_text(name, p, image_names)
    head, rest = text.split("  <skin>\n", 1)
    skins, tail = rest.split("  </skin>\n", 1)
    return head + "  <skin>\n" + dense_twins(skins.rstrip("\n")) + "\n  </skin>\n" + tail


def uidef_text(name, p, image_names):
    colors = "\n".join(f'    <color name="{k}" value="{v}"/>' for k, v in p.items())
    return f"""<?xml version="1.0" encoding="utf-8"?>
<!-- The {name} theme: its palette and the skins that change with it; both themes define the same
     names. Written by scripts/gen_theme_images.py; edit the script, not this file. -->
<uidef>
  <color>
{colors}
  </color>
  <skin>
    <imgframe name="skn_btn_primary" src="IMG:btn_primary" states="4" margin="5,5,5,5" colorTextDisable="@color/text_on_accent_disabled"/>
    <imgframe name="skn_btn_secondary" src="IMG:btn_secondary" states="4" margin="5,5,5,5"/>
    <imgframe name="skn_btn_buy" src="IMG:btn_buy" states="4" margin="5,5,5,5" colorTextDisable="@color/text_on_rise_disabled"/>
    <imgframe name="skn_btn_sell" src="IMG:btn_sell" states="4" margin="5,5,5,5" colorTextDisable="@color/text_on_fall_disabled"/>
    <imgframe name="skn_btn_ghost" src="IMG:btn_ghost" states="4" margin="5,5,5,5"/>
    <imgframe name="skn_tab_btn" src="IMG:tab_btn" states="4" margin="5,5,5,5"/>
    <imglist name="skin_icon_success" src="IMG:icon_success"/>
    <imglist name="skin_icon_failed" src="IMG:icon_failed"/>
    <imglist name="skin_icon_info" src="IMG:icon_info"/>
    <imglist name="skin_icon_warn" src="IMG:icon_warn"/>
    <imglist name="skn_close" src="IMG:close"/>
    <imglist name="skn_arrow_left" src="IMG:arrow_left"/>
    <imglist name="skn_arrow_right" src="IMG:arrow_right"/>
    <imglist name="skn_arrow_top" src="IMG:arrow_top"/>
    <imglist name="skn_arrow_bottom" src="IMG:arrow_bottom"/>
    <imglist name="skn_guide_dot" src="IMG:guide_dot"/>
    <imglist name="skn_guide_halo" src="IMG:guide_halo"/>
    <imglist name="_skin.sys.checkbox" src="IMG:check" states="8"/>
    <imglist name="_skin.sys.radio" src="IMG:radio" states="8"/>
    <newScrollbar name="_skin.sys.scrollbar" srcVert="IMG:scroll_vert" srcHorz="IMG:scroll_horz" states="4" hasGripper="4"/>
    <apng name="skn_loading" src="apng:spinner"/>
    <gif name="skn_loading_gif" src="gif:spinner"/>
    <pngx name="skn_loading_strip" src="IMG:spinner_strip" delay="8[8]"/>
    <imglist name="skn_bill_positions" src="IMG:bill_positions" states="4"/>
    <imglist name="skn_bill_entrusts" src="IMG:bill_entrusts" states="4"/>
    <imglist name="skn_bill_position_history" src="IMG:bill_position_history" states="4"/>
    <imglist name="skn_bill_entrust_history" src="IMG:bill_entrust_history" states="4"/>
    <imglist name="skn_bill_alerts" src="IMG:bill_alerts" states="4"/>
    <imglist name="skn_fold_down" src="IMG:fold_down" states="8"/>
    <imglist name="skn_fold_right" src="IMG:fold_right" states="8"/>
    <imglist name="skn_fold_section" src="IMG:fold_section" states="8"/>
    <imglist name="skin_pwd_eye" src="IMG:pwd_eye" states="8"/>
    <imglist name="skn_icon_buy" src="IMG:icon_buy"/>
    <imglist name="skn_icon_sell" src="IMG:icon_sell"/>
    <!-- price alerts and copy orders: the up and down marks under the names their rows use -->
    <imglist name="skin_icon_sell_g" src="IMG:icon_buy"/>
    <imglist name="skin_icon_sell_r" src="IMG:icon_sell"/>
    <imglist name="skin_sell_rise" src="IMG:icon_buy"/>
    <imglist name="skin_sell_fall" src="IMG:icon_sell"/>
    <imglist name="skin_icon_copy" src="IMG:icon_copy"/>
    <imglist name="skin_icon_copy_close" src="IMG:icon_copy_close"/>
    <imglist name="skin_icon_my_copy" src="IMG:icon_my_copy"/>
    <imglist name="skn_icon_trade_no" src="IMG:icon_trade_no"/>
    <imglist name="skin_btn_search_close" src="IMG:search_close"/>
    <imglist name="skin_error_clear" src="IMG:error_clear"/>
    <imglist name="skin_vip_level" src="IMG:icon_vip"/>
    <imglist name="skin_order_op_edit" src="IMG:icon_edit"/>
    <imgframe name="skn_num_bg" src="IMG:num_bg" states="4" margin="5,5,5,5"/>
    <imgframe name="skn_badge" src="IMG:badge" states="4" margin="5,5,5,5"/>
    <!-- symbol rows: the favourite star and the add button are text on a hover background; a
         tradable instrument needs no mark -->
    <imgframe name="skn_icon_fav" src="IMG:btn_ghost" states="4" margin="5,5,5,5"/>
    <imgframe name="skn_icon_fav_no" src="IMG:btn_ghost" states="4" margin="5,5,5,5"/>
    <imgframe name="skn_btn_light" src="IMG:tab_btn" states="4" margin="5,5,5,5"/>
    <!-- quick trade: the account rows' buttons (top up the demo account, deposit on the real one) -->
    <imgframe name="skin_btn_light_1" src="IMG:btn_secondary" states="4" margin="5,5,5,5"/>
    <imgframe name="skn_def_btn" src="IMG:btn_primary" states="4" margin="5,5,5,5" colorTextDisable="@color/text_on_accent_disabled"/>
    <colorrect name="skn_icon_trade"/>
    <colorrect name="skn_panel" normal="@color/panel" border="@color/border"/>
    <colorrect name="skn_dialog_bg" normal="@color/panel" border="@color/border"/>
    <!-- a window left floating over the main window (the bill lists popped out): an edge that
         parts its panel from the panels under it -->
    <colorrect name="skn_float_bg" normal="@color/panel" border="@color/float_edge"/>
    <colorrect name="skn_tips_bg" normal="@color/panel" border="@color/border"/>
    <colorrect name="skn_toast_bg" normal="@color/toast_bg"/>
    <colorrect name="skn_tooltips_bg" normal="@color/tip_bg" border="@color/border"/>
    <colorrect name="skn_guild_bg" normal="@color/accent_soft" border="@color/accent"/>
    <colorrect name="skn_list_row" hover="@color/panel_hover" pushdown="@color/accent_soft"/>
    <colorrect name="skn_card" normal="@color/panel_alt" hover="@color/panel_hover" pushdown="@color/accent_soft" disable="@color/input_bg_disabled" border="@color/border"/>
    <!-- order: side radios (the copy dialog's too), chart pane buttons, the buyers' and sellers' bar -->
    <imglist name="skn_rd_buy" src="IMG:rd_buy" states="8"/>
    <imglist name="skn_rd_sell" src="IMG:rd_sell" states="8"/>
    <imglist name="skn_rd_buy_s" src="IMG:rd_buy_s" states="8"/>
    <imglist name="skn_rd_sell_s" src="IMG:rd_sell_s" states="8"/>
    <imglist name="skin_btn_copy_buy" src="IMG:rd_buy" states="8"/>
    <imglist name="skin_btn_copy_sell" src="IMG:rd_sell" states="8"/>
    <imglist name="skin_btn_chart1" src="IMG:chart_panes1" states="4"/>
    <imglist name="skin_btn_chart2" src="IMG:chart_panes2" states="4"/>
    <imglist name="skin_btn_chart3" src="IMG:chart_panes3" states="4"/>
    <colorrect name="skin_prg_green" normal="@color/rise"/>
    <colorrect name="skin_prg_red" normal="@color/fall"/>
    <!-- the order panel open, and folded to its header rows -->
    <colorrect name="skn_order_bg" normal="@color/defBkgnd"/>
    <colorrect name="skin_order_mini_bg" normal="@color/panel" border="@color/border"/>
    <!-- account: the text fields of the account windows (frame 4 marks an error) -->
    <colorrect name="skn_input" normal="@color/input_bg" hover="@color/input_bg" pushdown="@color/input_bg" disable="@color/input_bg_disabled" error="@color/input_bg_error" border="@color/input_border"/>
    <!-- wallet: voucher cards (usable, other), their buttons, and the tab strip's buttons -->
    <colorrect name="skn_trial_bg_h" normal="@color/accent_soft" border="@color/accent"/>
    <colorrect name="skn_trial_bg_n" normal="@color/panel_alt" border="@color/border"/>
    <imgframe name="skn_btn_o" src="IMG:btn_primary" states="4" margin="5,5,5,5" colorTextDisable="@color/text_on_accent_disabled"/>
    <imgframe name="_skin.sys.btn" src="IMG:btn_secondary" states="4" margin="5,5,5,5"/>
    <imgframe name="skn_tab_l" src="IMG:tab_btn" states="4" margin="5,5,5,5"/>
    <!-- messages: the task centre's sub-task marks; the check-in days (open, checked in, missed);
         the daily gift's cards (a plain reward, a deposit reward) -->
    <imglist name="skin_task_status" src="IMG:task_status" states="8"/>
    <!-- status bar: the quote channel closed, connecting, connected -->
    <imglist name="skn_net_status" src="IMG:net_status" states="3"/>
    <colorrect name="skin_re_signin" normal="@color/panel_alt"/>
    <colorrect name="skin_signed" normal="@color/accent_soft"/>
    <colorrect name="skin_missed_sign" normal="@color/fall_soft"/>
    <colorrect name="skin_fuli_q_normal" normal="@color/gift_plain_bg" border="@color/gift_plain_border"/>
    <colorrect name="skin_fuli_q_charge" normal="@color/gift_charge_bg" border="@color/gift_charge_border"/>
    <!-- kit: a text field without a skin of its own takes the theme's input colours -->
    <colorrect name="skn_edit" normal="@color/input_bg" hover="@color/input_bg" pushdown="@color/input_bg" disable="@color/input_bg_disabled" error="@color/input_bg_error" border="@color/input_border"/>
  </skin>
</uidef>
"""


DENSE = "@2x"  # the name suffix of a picture made for 200 %


def dense_twins(skins):
    """Each skin line that takes a picture, and the same skin for 200 %: the pictures made for it,
    its margins (pixels of the picture) twice as wide."""
    out = []
    for line in skins.split("\n"):
        out.append(line)
        if not re.search(r'src(?:Vert|Horz)?="(?:IMG|apng|gif):', line):
            continue
        twin = re.sub(r'(src(?:Vert|Horz)?="(?:IMG|apng|gif):[\w.]+)"', r'\1' + DENSE + '"', line)
        twin = re.sub(r'(margin|hasGripper)="([\d,]+)"',
                      lambda m: '%s="%s"' % (m.group(1), ",".join(str(2 * int(v)) for v in m.group(2).split(","))), twin)
        out.append(twin.replace(' src', ' scale="200" src', 1))
    return "\n".join(out)


def uires(image_names):
    files = "\n".join(f'    <file name="{n}" path="image/{n}.png"/>' for n in image_names)
    files += "\n" + "\n".join(f'    <file name="{n}{DENSE}" path="image/{n}{DENSE}.png"/>' for n in image_names)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<!-- Written by scripts/gen_theme_images.py; edit the script, not this file. -->
<resource>
  <uidef>
    <file name="xml_init" path="uidef/init.xml"/>
  </uidef>
  <IMG>
{files}
  </IMG>
  <gif>
    <file name="spinner" path="image/spinner.gif"/>
    <file name="spinner{DENSE}" path="image/spinner{DENSE}.gif"/>
  </gif>
  <apng>
    <file name="spinner" path="image/spinner_apng.png"/>
    <file name="spinner{DENSE}" path="image/spinner_apng{DENSE}.png"/>
  </apng>
</resource>
"""


def logo():
    """The program's icon (tray, windows): a rising candle pair on the accent colour."""
    c = Canvas(32, 32)
    c.round_rect(0.5, 0.5, 31.5, 31.5, 7, rgb("#2962FF") + (255,))
    white = (255, 255, 255, 255)
    c.line(11, 8, 11, 25, 1.6, white)
    c.round_rect(8, 12, 14, 21, 1, white)
    c.line(21, 5, 21, 20, 1.6, white)
    c.round_rect(18, 8, 24, 16, 1, (255, 255, 255, 200))
    return c


# The chart's marker artwork (skin folder, both themes): tags that stretch between kept ends,
# close buttons, quick-trade dots and stop tags. The chart draws its own shapes for a missing one.
SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "skin")


def chart_skin():
    fall, rise = rgb("#EF5350"), rgb("#26A69A")
    alarm_sell, alarm_buy, blue = rgb("#F7A600"), rgb("#2962FF"), (46, 98, 255)
    white = (255, 255, 255)

    def tag(color, w=40, h=24, mark=None):
        c = Canvas(w, h)
        c.round_rect(0.5, 0.5, w - 0.5, h - 0.5, 4, color)
        if mark:
            mark(c)
        return c

    def arrow(up):  # the direction in the tag's kept left end
        def draw(c):
            c.polygon([(6, 15), (12, 8), (18, 15)] if up else [(6, 9), (12, 16), (18, 9)], white)
        return draw

    def bell(c):
        c.round_rect(8, 7, 16, 16, 3, white)
        c.round_rect(6, 14, 18, 16, 1, white)
        c.circle(12, 18, 1.6, white)

    def close(color):
        c = Canvas(16, 16)
        c.circle(8, 8, 7.5, white)
        c.line(5, 5, 11, 11, 1.8, color)
        c.line(11, 5, 5, 11, 1.8, color)
        return c

    def dot(color):
        c = Canvas(12, 12)
        c.circle(6, 6, 5.5, white)
        c.circle(6, 6, 4, color)
        return c

    def soft(color):
        return mix(color, white, 0.55)

    images = {
        # A position's tag points its way; its colour is the one the chart gives its direction.
        "k_tip_buy": tag(fall, 24, 24, arrow(True)), "k_tip_sell": tag(rise, 24, 24, arrow(False)),
        "k_tip_price": tag(blue, 24, 24),
        "btn_close_buy": close(fall), "btn_close_sell": close(rise),
        "alarm_sell_bg": tag(alarm_sell, 24, 24, bell), "alarm_buy_bg": tag(alarm_buy, 24, 24, bell),
        "alarm_sell_del": close(alarm_sell), "alarm_buy_del": close(alarm_buy),
        "price_bg": tag(blue, 28, 18),
        # A quick trade's tag: red for a down trade, green for an up one, the arrow its way.
        "c_r_bg": tag(fall, 48, 24, arrow(False)), "c_g_bg": tag(rise, 48, 24, arrow(True)),
        "r_bg": dot(fall), "g_bg": dot(rise),
        "m_r": tag(soft((250, 43, 73)), 28, 18), "m_r_h": tag((250, 43, 73), 28, 18),
        "m_g": tag(soft((0, 170, 101)), 28, 18), "m_g_h": tag((0, 170, 101), 28, 18),
    }
    os.makedirs(os.path.join(SKIN, "image"), exist_ok=True)
    for n, c in images.items():
        with open(os.path.join(SKIN, "image", n + ".png"), "wb") as f:
            f.write(png(c))
    with open(os.path.join(SKIN, "ImageTable.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n'
                "<!-- Images the chart drawing takes by name; paths are relative to this folder. -->\n<images>\n")
        for n in images:
            f.write('  <image name="%s" path="image/%s.png"/>\n' % (n, n))
        f.write("</images>\n")


def main():
    chart_skin()
    for name, p in PALETTES.items():
        folder = os.path.join(ROOT, name)
        os.makedirs(os.path.join(folder, "image"), exist_ok=True)
        os.makedirs(os.path.join(folder, "uidef"), exist_ok=True)
        for scale, suffix in ((1, ""), (2, DENSE)):
            Canvas.scale = scale
            imgs, frames = images(p)
            for n, c in imgs.items():
                with open(os.path.join(folder, "image", n + suffix + ".png"), "wb") as f:
                    f.write(png(c))
            with open(os.path.join(folder, "image", "spinner_apng" + suffix + ".png"), "wb") as f:
                f.write(apng(frames, 8))
            with open(os.path.join(folder, "image", "spinner" + suffix + ".gif"), "wb") as f:
                f.write(gif(frames, 8, rgb(p["panel"])))
        Canvas.scale = 1
        with open(os.path.join(folder, "uidef", "init.xml"), "w") as f:
            f.write(uidef(name, p, list(imgs)))
        with open(os.path.join(folder, "uires.idx"), "w") as f:
            f.write(uires(list(imgs)))
    with open(os.path.join(ROOT, "default", "image", "logo.png"), "wb") as f:
        f.write(png(logo()))


if __name__ == "__main__":
    main()
