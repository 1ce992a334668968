#!/usr/bin/env python3
"""Generate the artwork of setup.exe: icon groups and the wizard side picture.

Usage: python3 make_artwork.py OUTPUT_DIR

Writes OUTPUT_DIR/icon_<id>.ico for every id in ICONS,
OUTPUT_DIR/picture_<id>.bmp for the finish picture's two scales, and each
icon image as drawn, straight 8-bit RGBA rows, in
OUTPUT_DIR/reference/icon_<id>_<size>.rgba (for the tests). Everything
is drawn here from vector shapes (polygons, circles, rounded rectangles,
gradients) with a small anti-aliasing rasterizer, using only the Python
standard library. The output is
deterministic: no timestamps, no randomness, same bytes on every run.

Each .ico holds 16x16, 32x32, 48x48 and 64x64 images and, for icon 1 only,
a 24x24 and a 256x256 one, all PNG: 8-bit or smaller palette images with
alpha per entry where the palette shows the drawing within PALETTE_MAX_ERROR
and PALETTE_MEAN_ERROR, 32-bit RGBA otherwise. The finish
page's picture is an 8-bit indexed bitmap, run-length encoded (BI_RLE8), pure
red around the emblem. Every PNG is written by _png: per image the row filters that compress smallest,
zlib at level 9.

Drawing coordinates are "design units": an icon is a 256 x 256 unit square,
y growing downwards. 16 units are one pixel at 16x16, two at 32x32, three at
48x48 and four at 64x64, so edges on multiples of 16 stay sharp at these
sizes (at 24x24, one and a half).
"""

import math
import os
import struct
import sys
import zlib

# 16, 32 and 48 at 96 DPI; the banner's 32 becomes 48 at 150% and 64 at 200%,
# so 64 is drawn rather than stretched from 48.
ICON_SIZES = (16, 32, 48, 64)
# The program's own icon is shown small too (Explorer, taskbar, title bar):
# its 16 becomes 24 at 150% (and 32 at 200%, drawn already).
SMALL_SCALED_IDS = (1,)
SMALL_SCALED_SIZE = 24
# Only the program's own icon carries the large image Explorer shows; the
# others stay small, since every byte here ends up in setup.exe.
LARGE_ICON_IDS = (1,)
LARGE_ICON_SIZE = 256
# Images of this size and up are stored as PNG, smaller ones as a 32-bit DIB
# with its AND mask. Every system the manifest names (Vista and later) reads
# PNG icon images of any size, and a DIB takes four to five times the bytes.
PNG_MIN_SIZE = 0

# ---------------------------------------------------------------------------
# Colours and paints
# ---------------------------------------------------------------------------


def C(hexstr, a=1.0):
    """'#rrggbb' -> (r, g, b, a) with components in 0..1 (not premultiplied)."""
    h = hexstr.lstrip('#')
    return (int(h[0:2], 16) / 255.0, int(h[2:4], 16) / 255.0,
            int(h[4:6], 16) / 255.0, a)


def with_alpha(col, a):
    return (col[0], col[1], col[2], a)


def _premul(col):
    r, g, b, a = col
    return (r * a, g * a, b * a, a)


def _lut(stops, n=256):
    """Premultiplied colour table for gradient stops [(t, colour), ...].

    Colours are interpolated premultiplied, so that a fade to a transparent
    stop keeps its hue."""
    out = []
    for i in range(n):
        t = i / (n - 1.0)
        if t <= stops[0][0]:
            out.append(_premul(stops[0][1]))
            continue
        if t >= stops[-1][0]:
            out.append(_premul(stops[-1][1]))
            continue
        k = 1
        while t > stops[k][0]:
            k += 1
        t0, c0 = stops[k - 1]
        t1, c1 = stops[k]
        f = (t - t0) / (t1 - t0) if t1 > t0 else 0.0
        p0, p1 = _premul(c0), _premul(c1)
        out.append(tuple(p0[j] + (p1[j] - p0[j]) * f for j in range(4)))
    return out


class Solid(object):
    def __init__(self, col):
        self.pm = _premul(col)


class Linear(object):
    """Linear gradient from design point p0 (t=0) to p1 (t=1)."""

    def __init__(self, p0, p1, stops):
        self.p0, self.p1 = p0, p1
        self.lut = _lut(stops)


class Radial(object):
    """Elliptic radial gradient: t = 0 at the centre, 1 at radius (rx, ry)."""

    def __init__(self, center, rx, ry, stops):
        self.center, self.rx, self.ry = center, rx, ry
        self.lut = _lut(stops)


def vgrad(y0, y1, c0, c1, *mid):
    """Vertical gradient c0 at y0 to c1 at y1 (optional middle stops)."""
    stops = [(0.0, c0)] + list(mid) + [(1.0, c1)]
    return Linear((0, y0), (0, y1), stops)


def hgrad(x0, x1, c0, c1, *mid):
    stops = [(0.0, c0)] + list(mid) + [(1.0, c1)]
    return Linear((x0, 0), (x1, 0), stops)


def paint_of(p):
    if isinstance(p, tuple):
        return Solid(p)
    return p

# ---------------------------------------------------------------------------
# Geometry helpers (design units). A contour is a list of (x, y); a shape is
# a list of contours.
# ---------------------------------------------------------------------------


_PX = 1.0   # pixels per design unit of the image being drawn (set by Canvas)


def _segments(radius_units, frac=1.0):
    r = abs(radius_units) * _PX
    n = int(r * 1.1 * frac) + 10
    return max(8, min(220, n))


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def arc(cx, cy, rx, ry, a0, a1, n=None):
    """Points on an elliptic arc from angle a0 to a1 (degrees, y down:
    0 = right, 90 = down)."""
    if n is None:
        n = max(2, int(_segments(max(rx, ry)) * abs(a1 - a0) / 360.0) + 1)
    pts = []
    for i in range(n + 1):
        a = math.radians(a0 + (a1 - a0) * i / float(n))
        pts.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return pts


def ellipse(cx, cy, rx, ry=None):
    if ry is None:
        ry = rx
    n = _segments(max(rx, ry))
    return [(cx + rx * math.cos(2 * math.pi * i / n),
             cy + ry * math.sin(2 * math.pi * i / n)) for i in range(n)]


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def rrect(x0, y0, x1, y1, r):
    r = max(0.0, min(r, (x1 - x0) / 2.0, (y1 - y0) / 2.0))
    if r <= 0:
        return rect(x0, y0, x1, y1)
    n = max(2, _segments(r) // 4)
    pts = []
    pts += arc(x1 - r, y0 + r, r, r, -90, 0, n)
    pts += arc(x1 - r, y1 - r, r, r, 0, 90, n)
    pts += arc(x0 + r, y1 - r, r, r, 90, 180, n)
    pts += arc(x0 + r, y0 + r, r, r, 180, 270, n)
    return pts


def quad(p0, p1, p2, n=None):
    """Quadratic Bezier points from p0 (excluded) to p2 (included)."""
    if n is None:
        d = (math.hypot(p1[0] - p0[0], p1[1] - p0[1]) +
             math.hypot(p2[0] - p1[0], p2[1] - p1[1]))
        n = max(3, min(64, int(d * _PX / 3) + 3))
    out = []
    for i in range(1, n + 1):
        t = i / float(n)
        u = 1 - t
        out.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                    u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))
    return out


def cubic(p0, p1, p2, p3, n=None):
    """Cubic Bezier points from p0 (excluded) to p3 (included)."""
    if n is None:
        d = (math.hypot(p1[0] - p0[0], p1[1] - p0[1]) +
             math.hypot(p2[0] - p1[0], p2[1] - p1[1]) +
             math.hypot(p3[0] - p2[0], p3[1] - p2[1]))
        n = max(4, min(96, int(d * _PX / 3) + 4))
    out = []
    for i in range(1, n + 1):
        t = i / float(n)
        u = 1 - t
        a, b, c, d_ = u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t
        out.append((a * p0[0] + b * p1[0] + c * p2[0] + d_ * p3[0],
                    a * p0[1] + b * p1[1] + c * p2[1] + d_ * p3[1]))
    return out


def path(start, *segs):
    """Build a contour: segs are points (line to) or ('q', ctrl, end) or
    ('c', c1, c2, end)."""
    pts = [start]
    for s in segs:
        if s[0] == 'q':
            pts += quad(pts[-1], s[1], s[2])
        elif s[0] == 'c':
            pts += cubic(pts[-1], s[1], s[2], s[3])
        else:
            pts.append(s)
    return pts


def area2(pts):
    s = 0.0
    n = len(pts)
    for i in range(n):
        x0, y0 = pts[i - 1]
        x1, y1 = pts[i]
        s += x0 * y1 - x1 * y0
    return s


def oriented(pts, positive=True):
    if (area2(pts) > 0) != positive:
        return list(reversed(pts))
    return pts


def inset(pts, d):
    """Offset a simple polygon inwards by d (outwards for d < 0)."""
    pts = oriented(pts, True)
    n = len(pts)
    # drop repeated points
    clean = []
    for i in range(n):
        p = pts[i]
        q = pts[(i + 1) % n]
        if abs(p[0] - q[0]) > 1e-9 or abs(p[1] - q[1]) > 1e-9:
            clean.append(p)
    pts = clean
    n = len(pts)
    lines = []
    for i in range(n):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % n]
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy)
        nx, ny = -dy / ln, dx / ln      # left normal = inwards for area2 > 0
        lines.append((x0 + nx * d, y0 + ny * d, dx, dy))
    out = []
    for i in range(n):
        ax, ay, adx, ady = lines[i - 1]
        bx, by, bdx, bdy = lines[i]
        den = adx * bdy - ady * bdx
        if abs(den) < 1e-9 * (abs(adx) + abs(ady)) * (abs(bdx) + abs(bdy)):
            out.append((bx, by))
            continue
        t = ((bx - ax) * bdy - (by - ay) * bdx) / den
        px, py = ax + adx * t, ay + ady * t
        # limit very long miters at sharp corners
        ox, oy = pts[i]
        dist = math.hypot(px - ox, py - oy)
        lim = 4 * abs(d)
        if dist > lim:
            px = ox + (px - ox) * lim / dist
            py = oy + (py - oy) * lim / dist
        out.append((px, py))
    return out


def transform(pts, sx=1.0, sy=None, tx=0.0, ty=0.0, rot=0.0, about=(0, 0)):
    """Scale about `about`, rotate (degrees) about `about`, then translate."""
    if sy is None:
        sy = sx
    ca, sa = math.cos(math.radians(rot)), math.sin(math.radians(rot))
    cx, cy = about
    out = []
    for x, y in pts:
        x, y = (x - cx) * sx, (y - cy) * sy
        x, y = x * ca - y * sa, x * sa + y * ca
        out.append((x + cx + tx, y + cy + ty))
    return out


def stroke(pts, width, closed=False, caps=True):
    """Thick polyline as a union of quads and round joins (nonzero rule)."""
    h = width / 2.0
    shape = []
    n = len(pts)
    m = n if closed else n - 1
    for i in range(m):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % n]
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy)
        if ln < 1e-9:
            continue
        nx, ny = -dy / ln * h, dx / ln * h
        shape.append(oriented([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny),
                               (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]))
    for i in range(n):
        if not closed and not caps and (i == 0 or i == n - 1):
            continue
        shape.append(oriented(circle(pts[i][0], pts[i][1], h)))
    return shape


def gear(cx, cy, r_out, r_root, teeth, hole=0.0, phase=0.0, top=0.45,
         base=0.62):
    """Gear outline (and hole) as a shape for the even-odd rule."""
    pts = []
    step = 360.0 / teeth
    for i in range(teeth):
        a = phase + i * step
        # tooth: base on the root circle, flat top on the outer circle
        for ang, r in ((a - step * base / 2, r_root),
                       (a - step * top / 2, r_out),
                       (a + step * top / 2, r_out),
                       (a + step * base / 2, r_root)):
            t = math.radians(ang)
            pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
        # root arc between teeth
        a0 = a + step * base / 2
        a1 = a + step - step * base / 2
        k = max(1, int(_segments(r_root) * (a1 - a0) / 360.0))
        for j in range(1, k):
            t = math.radians(a0 + (a1 - a0) * j / k)
            pts.append((cx + r_root * math.cos(t), cy + r_root * math.sin(t)))
    shape = [pts]
    if hole > 0:
        shape.append(circle(cx, cy, hole))
    return shape

# ---------------------------------------------------------------------------
# Canvas: premultiplied RGBA floats, anti-aliased scanline filling
# ---------------------------------------------------------------------------


class Canvas(object):
    def __init__(self, w, h):
        self.w, self.h = w, h
        n = w * h
        self.R = [0.0] * n
        self.G = [0.0] * n
        self.B = [0.0] * n
        self.A = [0.0] * n
        # vertical samples per pixel row (horizontal coverage is exact)
        self.ss = 16 if max(w, h) <= 64 else 6
        self.set_transform(1.0)

    def set_transform(self, scale, ox=0.0, oy=0.0):
        global _PX
        self.sc, self.ox, self.oy = scale, ox, oy
        _PX = scale

    def snap(self, v):
        """Design coordinate rounded to the nearest pixel edge."""
        return (round(v * self.sc + self.ox) - self.ox) / self.sc

    # -- coverage -----------------------------------------------------------
    def _rows(self, shape, evenodd):
        sc, ox, oy = self.sc, self.ox, self.oy
        W, H, S = self.w, self.h, self.ss
        if shape and isinstance(shape[0][0], (int, float)):
            shape = [shape]
        edges = []
        for c in shape:
            pts = [(x * sc + ox, y * sc + oy) for x, y in c]
            for i in range(len(pts)):
                x0, y0 = pts[i - 1]
                x1, y1 = pts[i]
                if y0 == y1:
                    continue
                if y0 < y1:
                    edges.append((y0, y1, x0, (x1 - x0) / (y1 - y0), 1))
                else:
                    edges.append((y1, y0, x1, (x0 - x1) / (y0 - y1), -1))
        if not edges:
            return
        edges.sort()
        ytop = max(0, int(math.floor(edges[0][0])))
        ybot = min(H, int(math.ceil(max(e[1] for e in edges))))
        acc = [0.0] * (W + 2)
        w = 1.0 / S
        ne = len(edges)
        ei = 0
        active = []
        fW = float(W)
        for row in range(ytop, ybot):
            while ei < ne and edges[ei][0] < row + 1:
                active.append(edges[ei])
                ei += 1
            active = [e for e in active if e[1] > row]
            if not active:
                continue
            lo, hi = W + 1, -1
            for k in range(S):
                ys = row + (k + 0.5) * w
                xs = [(e[2] + (ys - e[0]) * e[3], e[4]) for e in active
                      if e[0] <= ys < e[1]]
                if len(xs) < 2:
                    continue
                xs.sort()
                spans = []
                if evenodd:
                    for j in range(0, len(xs) - 1, 2):
                        spans.append((xs[j][0], xs[j + 1][0]))
                else:
                    wind = 0
                    start = 0.0
                    for x, d in xs:
                        if wind == 0:
                            start = x
                        wind += d
                        if wind == 0:
                            spans.append((start, x))
                for xa, xb in spans:
                    if xa < 0.0:
                        xa = 0.0
                    elif xa > fW:
                        xa = fW
                    if xb < 0.0:
                        xb = 0.0
                    elif xb > fW:
                        xb = fW
                    if xb <= xa:
                        continue
                    ia = int(xa)
                    fa = xa - ia
                    ib = int(xb)
                    fb = xb - ib
                    acc[ia] += w * (1.0 - fa)
                    acc[ia + 1] += w * fa
                    acc[ib] -= w * (1.0 - fb)
                    acc[ib + 1] -= w * fb
                    if ia < lo:
                        lo = ia
                    if ib + 1 > hi:
                        hi = ib + 1
            if hi < 0:
                continue
            cov = []
            c = 0.0
            for i in range(lo, hi + 1):
                c += acc[i]
                acc[i] = 0.0
                cov.append(c)
            if hi >= W:
                cov = cov[:W - lo]
            yield row, lo, cov

    def mask(self, shape, evenodd=False):
        m = [0.0] * (self.w * self.h)
        for row, lo, cov in self._rows(shape, evenodd):
            base = row * self.w + lo
            for j, c in enumerate(cov):
                if c > 0.0:
                    m[base + j] = c if c < 1.0 else 1.0
        return m

    # -- painting -------------------------------------------------------------
    def fill(self, shape, paint, opacity=1.0, evenodd=False, clip=None):
        paint = paint_of(paint)
        R, G, B, A = self.R, self.G, self.B, self.A
        W = self.w
        sc, ox, oy = self.sc, self.ox, self.oy
        if isinstance(paint, Solid):
            pr, pg, pb, pa = paint.pm
            mode = 0
        elif isinstance(paint, Linear):
            lut = paint.lut
            x0, y0 = paint.p0[0] * sc + ox, paint.p0[1] * sc + oy
            x1, y1 = paint.p1[0] * sc + ox, paint.p1[1] * sc + oy
            dx, dy = x1 - x0, y1 - y0
            l2 = dx * dx + dy * dy
            gx, gy = dx / l2 * 255.0, dy / l2 * 255.0
            mode = 1
        else:
            lut = paint.lut
            cx, cy = paint.center[0] * sc + ox, paint.center[1] * sc + oy
            irx = 1.0 / (paint.rx * sc)
            iry = 1.0 / (paint.ry * sc)
            mode = 2
        for row, lo, cov in self._rows(shape, evenodd):
            base = row * W + lo
            py = row + 0.5
            if mode == 1:
                t = ((lo + 0.5 - x0) * gx + (py - y0) * gy)
            elif mode == 2:
                vy = (py - cy) * iry
                vy2 = vy * vy
            for j, c in enumerate(cov):
                if c <= 0.0004:
                    if mode == 1:
                        t += gx
                    continue
                if c > 1.0:
                    c = 1.0
                c *= opacity
                idx = base + j
                if clip is not None:
                    c *= clip[idx]
                    if c <= 0.0:
                        if mode == 1:
                            t += gx
                        continue
                if mode == 1:
                    k = int(t + 0.5)
                    t += gx
                    pr, pg, pb, pa = lut[0 if k < 0 else (255 if k > 255
                                                          else k)]
                elif mode == 2:
                    vx = (lo + j + 0.5 - cx) * irx
                    k = int(math.sqrt(vx * vx + vy2) * 255.0 + 0.5)
                    pr, pg, pb, pa = lut[k if k < 255 else 255]
                inv = 1.0 - pa * c
                R[idx] = pr * c + R[idx] * inv
                G[idx] = pg * c + G[idx] * inv
                B[idx] = pb * c + B[idx] * inv
                A[idx] = pa * c + A[idx] * inv

    def erase(self, shape, evenodd=False):
        """Make the shape's area transparent again (destination-out)."""
        R, G, B, A = self.R, self.G, self.B, self.A
        for row, lo, cov in self._rows(shape, evenodd):
            base = row * self.w + lo
            for j, c in enumerate(cov):
                if c <= 0.0004:
                    continue
                k = 1.0 - c if c < 1.0 else 0.0
                idx = base + j
                R[idx] *= k
                G[idx] *= k
                B[idx] *= k
                A[idx] *= k

    def rgba(self):
        """Straight (not premultiplied) 8-bit RGBA rows, top row first."""
        out = bytearray(self.w * self.h * 4)
        R, G, B, A = self.R, self.G, self.B, self.A
        for i in range(self.w * self.h):
            a = A[i]
            if a <= 0.0:
                continue
            if a > 1.0:
                a = 1.0
            ia = 1.0 / a
            j = 4 * i
            r = int(R[i] * ia * 255.0 + 0.5)
            g = int(G[i] * ia * 255.0 + 0.5)
            b = int(B[i] * ia * 255.0 + 0.5)
            out[j] = r if r < 255 else 255
            out[j + 1] = g if g < 255 else 255
            out[j + 2] = b if b < 255 else 255
            out[j + 3] = int(a * 255.0 + 0.5)
        return bytes(out)

# ---------------------------------------------------------------------------
# Drawing kit shared by the icons
# ---------------------------------------------------------------------------


class Ctx(object):
    """What an icon drawing function gets: the canvas and its pixel size."""

    def __init__(self, canvas, size):
        self.cv = canvas
        self.size = size
        self.px = size / 256.0                       # pixels per unit
        # outline width: 1 px for small icons, about 5 px at 256
        self.ow = max(1, int(round(size / 48.0))) / self.px

    def u(self, pixels):
        """A length in pixels, expressed in design units."""
        return pixels / self.px

    def fill(self, shape, paint, **kw):
        self.cv.fill(shape, paint, **kw)

    def outlined(self, poly, paint, line, width=None):
        """Polygon with an outline of `width` drawn inside its edge."""
        w = self.ow if width is None else width
        self.cv.fill(poly, line)
        self.cv.fill(inset(poly, w), paint)

    def snap(self, v):
        return self.cv.snap(v)

    def shine(self, clip_shape, y0, y1, strength=0.45, evenodd=False):
        """White gloss fading downwards, clipped to a shape."""
        m = self.cv.mask(clip_shape, evenodd)
        self.cv.fill(rect(-8, y0, 264, y1),
                     vgrad(y0, y1, C('#ffffff', strength),
                           C('#ffffff', 0.0)), clip=m)

    def shadow(self, cx, cy, rx, ry, strength=0.32):
        if self.size < 32:
            return
        self.cv.fill(ellipse(cx, cy, rx, ry),
                     Radial((cx, cy), rx, ry, [(0.0, C('#000000', strength)),
                                               (1.0, C('#000000', 0.0))]))

    def check(self, pts, width, colour):
        self.cv.fill(stroke(pts, width), colour)

# palettes ------------------------------------------------------------------

CARD_LINE = C('#6b4519')
CARD_LEFT = (C('#e7b877'), C('#cf9a55'))
CARD_RIGHT = (C('#c48a45'), C('#a86f31'))
CARD_TOP = (C('#f2cf98'), C('#ddb071'))
CARD_IN = (C('#5c3a17'), C('#9a6a35'))
GREEN = (C('#9be26b'), C('#3f9e2f'))
GREEN_LINE = C('#1f6a1a')
RED = (C('#ff8a7a'), C('#c6281e'))
RED_LINE = C('#7d1010')
BLUE = (C('#7cc0ff'), C('#1c5fb8'))
BLUE_LINE = C('#123f7a')
STEEL = (C('#dfe6ef'), C('#8193ab'))
STEEL_LINE = C('#3e4b5e')
GOLD = (C('#ffe58a'), C('#d19a1c'))
GOLD_LINE = C('#7a5206')
FOLDER = (C('#ffe08a'), C('#f1b02f'))
FOLDER_BACK = (C('#e9b23a'), C('#c98a1a'))
FOLDER_LINE = C('#8a5a0a')
PAPER = (C('#ffffff'), C('#dde3ea'))
PAPER_LINE = C('#6d7886')
DARK = (C('#5a6472'), C('#262c35'))
DARK_LINE = C('#15191f')


def badge(ctx, cx, cy, r, colours, line):
    """Round badge with outline and gloss; returns nothing."""
    ctx.fill(circle(cx, cy, r), line)
    ctx.fill(circle(cx, cy, r - ctx.ow),
             Radial((cx - r * 0.3, cy - r * 0.4), r * 1.5, r * 1.5,
                    [(0.0, colours[0]), (1.0, colours[1])]))
    if ctx.size >= 32:
        ctx.fill(ellipse(cx, cy - r * 0.45, r * 0.62, r * 0.38),
                 vgrad(cy - r * 0.83, cy - r * 0.07, C('#ffffff', 0.55),
                       C('#ffffff', 0.0)))


# -- the box (setup / uninstall / finish picture) ---------------------------

BOX_BK = (128, 80)
BOX_L = (24, 128)
BOX_F = (128, 176)
BOX_R = (232, 128)
BOX_H = 72


def box_faces(ctx):
    h = BOX_H
    L2 = (BOX_L[0], BOX_L[1] + h)
    F2 = (BOX_F[0], BOX_F[1] + h)
    R2 = (BOX_R[0], BOX_R[1] + h)
    left = [BOX_L, BOX_F, F2, L2]
    right = [BOX_F, BOX_R, R2, F2]
    ctx.outlined(left, vgrad(BOX_L[1], F2[1], *CARD_LEFT), CARD_LINE)
    ctx.outlined(right, vgrad(BOX_R[1], F2[1], *CARD_RIGHT), CARD_LINE)
    # the front edge again, so both faces share one crisp line
    ctx.fill(stroke([BOX_F, F2], ctx.ow, caps=False), CARD_LINE)
    if ctx.size >= 32:
        # a label on the left face
        lab = [(44, 170), (92, 188), (92, 216), (44, 198)]
        ctx.fill(lab, C('#fff6e6', 0.85))
        if ctx.size >= 48:
            for k in (0, 1):
                y = 180 + k * 12
                ctx.fill(stroke([(52, y), (84, y + 12)], ctx.u(1) if
                                ctx.size < 100 else 5, caps=False),
                         C('#8a6a44', 0.8))


def box_closed(ctx):
    top = [BOX_BK, BOX_R, BOX_F, BOX_L]
    ctx.outlined(top, vgrad(BOX_BK[1], BOX_F[1], *CARD_TOP), CARD_LINE)
    box_faces(ctx)
    # packing tape across the top and down the front
    if ctx.size >= 32:
        tw = 22
        a = ((BOX_BK[0] + BOX_L[0]) / 2.0, (BOX_BK[1] + BOX_L[1]) / 2.0)
        b = ((BOX_R[0] + BOX_F[0]) / 2.0, (BOX_R[1] + BOX_F[1]) / 2.0)
        # the tape runs parallel to Bk->R; its width goes along Bk->L
        ex, ey = BOX_L[0] - BOX_BK[0], BOX_L[1] - BOX_BK[1]
        el = math.hypot(ex, ey)
        ex, ey = ex / el * tw / 2, ey / el * tw / 2
        tape = [(a[0] - ex, a[1] - ey), (a[0] + ex, a[1] + ey),
                (b[0] + ex, b[1] + ey), (b[0] - ex, b[1] - ey)]
        ctx.fill(tape, C('#a8712f', 0.45))
        down = [(b[0] - ex, b[1] - ey), (b[0] + ex, b[1] + ey),
                (b[0] + ex, b[1] + ey + 34), (b[0] - ex, b[1] - ey + 34)]
        ctx.fill(down, C('#8a5a22', 0.40))
    else:
        ctx.fill(stroke([((BOX_BK[0] + BOX_L[0]) / 2.0,
                          (BOX_BK[1] + BOX_L[1]) / 2.0),
                         ((BOX_R[0] + BOX_F[0]) / 2.0,
                          (BOX_R[1] + BOX_F[1]) / 2.0)], ctx.u(1),
                        caps=False), C('#a8712f', 0.6))


def box_open_back(ctx):
    """Flaps behind the opening and the dark inside."""
    fl = [BOX_L, BOX_BK, (BOX_BK[0] - 20, BOX_BK[1] - 44),
          (BOX_L[0] - 20, BOX_L[1] - 44)]
    fr = [BOX_BK, BOX_R, (BOX_R[0] + 20, BOX_R[1] - 44),
          (BOX_BK[0] + 20, BOX_BK[1] - 44)]
    ctx.outlined(fl, vgrad(36, 128, C('#d9a662'), C('#b47c3a')), CARD_LINE)
    ctx.outlined(fr, vgrad(36, 128, C('#c99350'), C('#a06a2e')), CARD_LINE)
    top = [BOX_BK, BOX_R, BOX_F, BOX_L]
    ctx.outlined(top, vgrad(BOX_BK[1], BOX_F[1], *CARD_IN), CARD_LINE)


def box_open_front(ctx):
    box_faces(ctx)
    if ctx.size >= 32:
        # front flaps hanging outwards
        fl = [BOX_L, BOX_F, (BOX_F[0] - 26, BOX_F[1] + 30),
              (BOX_L[0] - 14, BOX_L[1] + 30)]
        fr = [BOX_F, BOX_R, (BOX_R[0] + 14, BOX_R[1] + 30),
              (BOX_F[0] + 26, BOX_F[1] + 30)]
        ctx.outlined(fl, vgrad(128, 206, C('#f0c68a'), C('#d8a460')),
                     CARD_LINE)
        ctx.outlined(fr, vgrad(128, 206, C('#d9a363'), C('#bb8040')),
                     CARD_LINE)


def arrow_down(ctx, cx, top, tip, shaft_w, head_w, head_h, colours, line):
    hs, hh = shaft_w / 2.0, head_w / 2.0
    yb = tip - head_h
    poly = [(cx - hs, top), (cx + hs, top), (cx + hs, yb), (cx + hh, yb),
            (cx, tip), (cx - hh, yb), (cx - hs, yb)]
    ctx.outlined(poly, vgrad(top, tip, colours[0], colours[1]), line)
    if ctx.size >= 32:
        # light edge on the left of the shaft
        ctx.fill(rect(cx - hs + ctx.ow, top + ctx.ow, cx - hs + ctx.ow +
                      (hs - ctx.ow) * 0.45, yb),
                 C('#ffffff', 0.22))


def icon_setup(ctx):
    """1: open cardboard box, green arrow going down into it."""
    ctx.shadow(128, 236, 120, 20)
    box_open_back(ctx)
    arrow_down(ctx, 128, 4, 172, 56, 128, 72, GREEN, GREEN_LINE)
    box_open_front(ctx)


def icon_uninstall(ctx):
    """2: closed box with a red 'remove' badge."""
    ctx.shadow(128, 236, 120, 20)
    box_closed(ctx)
    cx, cy, r = 184, 184, 64
    badge(ctx, cx, cy, r, RED, RED_LINE)
    d = r * 0.38
    ctx.check([(cx - d, cy - d), (cx + d, cy + d)], max(r * 0.26, ctx.u(1.6)),
              C('#ffffff'))
    ctx.check([(cx + d, cy - d), (cx - d, cy + d)], max(r * 0.26, ctx.u(1.6)),
              C('#ffffff'))


def icon_finish_emblem(ctx):
    """Closed box with a green check badge (finish picture)."""
    box_closed(ctx)
    cx, cy, r = 184, 184, 64
    badge(ctx, cx, cy, r, GREEN, GREEN_LINE)
    ctx.check([(cx - r * 0.42, cy + r * 0.02), (cx - r * 0.12, cy + r * 0.34),
               (cx + r * 0.44, cy - r * 0.32)], r * 0.24, C('#ffffff'))


# -- document ------------------------------------------------------------------

def page(ctx, x0, y0, x1, y1, fold):
    poly = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    ctx.outlined(poly, vgrad(y0, y1, *PAPER), PAPER_LINE)
    corner = [(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]
    ctx.outlined(corner, vgrad(y0, y0 + fold, C('#f4f6f9'), C('#b9c2cd')),
                 PAPER_LINE)


def text_lines(ctx, x0, x1, ys, colour, lengths=None):
    h = max(ctx.u(1), 10)
    for i, y in enumerate(ys):
        ya = ctx.snap(y)
        xe = x1 if lengths is None else x0 + (x1 - x0) * lengths[i]
        ctx.fill(rect(ctx.snap(x0), ya, ctx.snap(xe), ya + h), colour)


def icon_document(ctx):
    """3: configuration document: page with text and a gear."""
    ctx.shadow(132, 244, 92, 10)
    page(ctx, 40, 8, 216, 248, 56)
    if ctx.size >= 32:
        ys = (64, 96, 128, 160, 192) if ctx.size < 100 else \
            (72, 100, 128, 156, 184, 212)
        lens = (0.7, 1.0, 0.85, 0.55, 0.8, 0.4)
        text_lines(ctx, 72, 184, ys, C('#5b8fd1'), lens)
    else:
        text_lines(ctx, 72, 160, (64, 96, 128), C('#5b8fd1'), (1, 1, 1))
    draw_gear(ctx, 176, 184, 72, 54, 8, 22, 11.25, STEEL, STEEL_LINE)


# -- disc ---------------------------------------------------------------------

def icon_disc(ctx):
    """100: optical disc with rainbow sheen."""
    cx, cy, r = 128, 128, 120
    hole = 18
    hub = 46
    ring = [circle(cx, cy, r), circle(cx, cy, hole)]
    ctx.fill(ring, C('#5d6675'), evenodd=True)
    ctx.fill([circle(cx, cy, r - ctx.ow), circle(cx, cy, hole + ctx.ow)],
             Linear((40, 20), (216, 236),
                    [(0.0, C('#f4f6fa')), (0.5, C('#c9d0da')),
                     (1.0, C('#9aa5b5'))]), evenodd=True)

    def sector(a0, a1, r0, r1):
        return arc(cx, cy, r1, r1, a0, a1) + arc(cx, cy, r0, r0, a1, a0)

    ro = r - ctx.ow
    ri = hub + ctx.ow
    sheen = ((200, 250, C('#ffffff', 0.75)), (20, 70, C('#ffffff', 0.6)),
             (250, 290, C('#8fd3ff', 0.45)), (70, 110, C('#ffb3e6', 0.40)),
             (160, 200, C('#fff29a', 0.35)), (340, 380, C('#b0ffcf', 0.35)))
    for a0, a1, col in sheen:
        mid = (a0 + a1) / 2.0
        ctx.fill(sector(a0, mid, ri, ro),
                 Linear(_polar(cx, cy, (ri + ro) / 2, a0),
                        _polar(cx, cy, (ri + ro) / 2, mid),
                        [(0.0, with_alpha(col, 0.0)), (1.0, col)]))
        ctx.fill(sector(mid, a1, ri, ro),
                 Linear(_polar(cx, cy, (ri + ro) / 2, mid),
                        _polar(cx, cy, (ri + ro) / 2, a1),
                        [(0.0, col), (1.0, with_alpha(col, 0.0))]))
    # clear hub
    ctx.fill([circle(cx, cy, hub), circle(cx, cy, hole)],
             C('#e9edf2', 0.9), evenodd=True)
    if ctx.size >= 32:
        ctx.fill([circle(cx, cy, hub), circle(cx, cy, hub - ctx.ow)],
                 C('#8c96a6', 0.8), evenodd=True)
        ctx.fill([circle(cx, cy, hole + 12), circle(cx, cy, hole + 12 -
                                                    ctx.ow)],
                 C('#a9b2bf', 0.8), evenodd=True)
    ctx.fill([circle(cx, cy, hole + ctx.ow), circle(cx, cy, hole)],
             C('#5d6675'), evenodd=True)


def _polar(cx, cy, r, deg):
    a = math.radians(deg)
    return (cx + r * math.cos(a), cy + r * math.sin(a))


# -- folders --------------------------------------------------------------

def folder_back(ctx):
    back = [(16, 40), (96, 40), (120, 64), (240, 64), (240, 232), (16, 232)]
    ctx.outlined(back, vgrad(40, 232, *FOLDER_BACK), FOLDER_LINE)


def icon_folder(ctx):
    """250: closed folder."""
    ctx.shadow(128, 238, 118, 12)
    folder_back(ctx)
    front = [(16, 96), (240, 96), (240, 232), (16, 232)]
    ctx.outlined(front, vgrad(96, 232, *FOLDER), FOLDER_LINE)
    if ctx.size >= 32:
        o = ctx.ow
        ctx.fill(rect(16 + o, 96 + o, 240 - o, 96 + o + ctx.u(1) * 1.0),
                 C('#fff4c8', 0.9))


def icon_folder_open(ctx):
    """251: open folder with a sheet of paper."""
    ctx.shadow(128, 238, 118, 12)
    folder_back(ctx)
    sheet = [(48, 32), (208, 32), (208, 176), (48, 176)]
    ctx.outlined(sheet, vgrad(32, 176, *PAPER), PAPER_LINE)
    if ctx.size >= 32:
        text_lines(ctx, 72, 184, (64, 96) if ctx.size < 100 else
                   (60, 84, 108), C('#7aa0cf'), (1.0, 0.7, 0.85))
    front = [(40, 112), (256, 112), (224, 232), (16, 232)]
    if ctx.size < 32:
        front = [(32, 112), (256, 112), (232, 232), (16, 232)]
    ctx.outlined(front, vgrad(112, 232, *FOLDER), FOLDER_LINE)
    if ctx.size >= 32:
        o = ctx.ow
        ctx.fill([(40 + o * 1.2, 112 + o), (256 - o * 1.6, 112 + o),
                  (256 - o * 1.6 - 1.2, 112 + o + ctx.u(1)),
                  (40 + o * 1.2 - 0.3, 112 + o + ctx.u(1))],
                 C('#fff4c8', 0.9))


# -- gears --------------------------------------------------------------------

def draw_gear(ctx, cx, cy, ro, rr, teeth, hole, phase, colours, line,
              light=(-0.35, -0.45)):
    o = ctx.ow
    ctx.fill(gear(cx, cy, ro, rr, teeth, 0, phase)[0], line)
    body = gear(cx, cy, ro - o, rr - o, teeth, 0, phase)[0]
    ctx.fill(body, Radial((cx + light[0] * ro, cy + light[1] * ro),
                          ro * 1.7, ro * 1.7,
                          [(0.0, colours[0]), (1.0, colours[1])]))
    if ctx.size >= 32:
        # hub ring
        hr = hole + (rr - hole) * 0.55
        ctx.fill([circle(cx, cy, hr), circle(cx, cy, hr - o)],
                 with_alpha(line, 0.45), evenodd=True)
    ctx.cv.erase(circle(cx, cy, hole))
    ctx.fill([circle(cx, cy, hole + o), circle(cx, cy, hole)], line,
             evenodd=True)


def icon_gears(ctx):
    """260: gears (settings)."""
    if ctx.size < 32:
        draw_gear(ctx, 128, 128, 124, 92, 8, 36, 0, STEEL, STEEL_LINE)
        return
    draw_gear(ctx, 184, 180, 70, 52, 8, 22, 8, GOLD, GOLD_LINE)
    draw_gear(ctx, 100, 100, 96, 72, 10, 30, 0, STEEL, STEEL_LINE)


# -- globe -----------------------------------------------------------------

def _continents():
    """Freeform land masses on a globe centred at (128,128), radius 116."""
    a = path((40, 60), ('c', (62, 40), (104, 30), (120, 44)),
             ('c', (132, 54), (108, 70), (112, 86)),
             ('c', (116, 100), (96, 104), (90, 118)),
             ('c', (84, 132), (100, 150), (88, 160)),
             ('c', (76, 170), (70, 150), (60, 136)),
             ('c', (48, 118), (30, 110), (20, 104)),
             ('c', (18, 88), (26, 72), (40, 60)))
    b = path((100, 168), ('c', (120, 160), (138, 176), (132, 196)),
             ('c', (128, 214), (112, 236), (104, 244)),
             ('c', (96, 230), (98, 212), (92, 196)),
             ('c', (86, 182), (90, 172), (100, 168)))
    c = path((150, 36), ('c', (176, 26), (214, 40), (230, 70)),
             ('c', (236, 84), (224, 96), (206, 92)),
             ('c', (192, 90), (200, 110), (214, 120)),
             ('c', (228, 132), (226, 158), (210, 176)),
             ('c', (198, 190), (180, 194), (176, 176)),
             ('c', (172, 160), (186, 146), (174, 132)),
             ('c', (162, 120), (146, 124), (142, 108)),
             ('c', (138, 92), (160, 86), (158, 72)),
             ('c', (156, 58), (136, 48), (150, 36)))
    return [a, b, c]


def icon_globe(ctx):
    """270: globe (internet)."""
    cx, cy, r = 128, 128, 118
    ctx.shadow(128, 246, 96, 10, 0.25)
    ctx.fill(circle(cx, cy, r), BLUE_LINE)
    sphere = circle(cx, cy, r - ctx.ow)
    ctx.fill(sphere, Radial((92, 84), 190, 190,
                            [(0.0, C('#9fd6ff')), (0.45, C('#3f8fe0')),
                             (1.0, C('#123f8f'))]))
    m = ctx.cv.mask(sphere)
    land = Radial((92, 84), 190, 190, [(0.0, C('#b6ef7a')),
                                       (0.5, C('#55b33b')),
                                       (1.0, C('#23682a'))])
    for cont in _continents():
        ctx.fill(cont, land, clip=m)
    if ctx.size >= 32:
        lw = max(ctx.u(1), 3.0)
        grid = C('#ffffff', 0.30)
        for k in (-1, 1):
            y = cy + k * r * 0.5
            hw = math.sqrt(r * r - (r * 0.5) ** 2)
            ctx.fill(stroke([(cx - hw, y), (cx + hw, y)], lw, caps=False),
                     grid, clip=m)
        ctx.fill(stroke([(cx - r, cy), (cx + r, cy)], lw, caps=False), grid,
                 clip=m)
        for rx in (r * 0.5, r * 0.88):
            ctx.fill(stroke(ellipse(cx, cy, rx, r), lw, closed=True), grid,
                     clip=m)
        ctx.fill(stroke([(cx, cy - r), (cx, cy + r)], lw, caps=False), grid,
                 clip=m)
    # glossy highlight
    ctx.fill(ellipse(100, 70, 62, 40),
             Radial((100, 70), 62, 40, [(0.0, C('#ffffff', 0.65)),
                                        (1.0, C('#ffffff', 0.0))]))


# -- shield ----------------------------------------------------------------

def shield_outline(x0=32, x1=224, top=16, bottom=248):
    cx = (x0 + x1) / 2.0
    return path((cx, top),
                ('q', (cx + (x1 - cx) * 0.45, top + 28), (x1, top + 28)),
                (x1, top + 104),
                ('c', (x1, top + 170), (cx + 40, bottom - 30), (cx, bottom)),
                ('c', (cx - 40, bottom - 30), (x0, top + 170), (x0, top + 104)),
                (x0, top + 28),
                ('q', (cx - (cx - x0) * 0.45, top + 28), (cx, top)))


def icon_shield(ctx):
    """280: security shield with a check mark."""
    ctx.shadow(128, 246, 70, 8, 0.25)
    outer = shield_outline()
    ctx.fill(outer, BLUE_LINE)
    inner = inset(outer, ctx.ow)
    ctx.fill(inner, vgrad(16, 248, C('#4f9df0'), C('#1d4f9e')))
    m = ctx.cv.mask(inner)
    # right half a little darker: a faceted look
    ctx.fill(rect(128, 0, 256, 256), C('#0a2a66', 0.22), clip=m)
    if ctx.size >= 32:
        inner2 = inset(outer, ctx.ow + 14)
        ctx.fill([inner2, inset(outer, ctx.ow + 14 + max(ctx.u(1), 4))],
                 C('#ffffff', 0.35), evenodd=True)
        ctx.shine(inner, 16, 120, 0.35)
    w = 34 if ctx.size >= 32 else 40
    ctx.check([(78, 128), (114, 166), (182, 90)], w, C('#ffffff'))


# -- printer -------------------------------------------------------------

def icon_printer(ctx):
    """290: printer with paper."""
    ctx.shadow(128, 242, 118, 10)
    # paper going in at the back
    ctx.outlined(rect(64, 16, 192, 112), vgrad(16, 112, *PAPER), PAPER_LINE)
    # body
    body = rrect(16, 96, 240, 208, 24)
    ctx.fill(body, DARK_LINE)
    ctx.fill(inset(body, ctx.ow), vgrad(96, 208, C('#e8ecf1'), C('#9aa4b2'),
                                        (0.55, C('#c5ccd6'))))
    # top panel line
    o = ctx.ow
    ctx.fill(rect(16 + o, ctx.snap(128), 240 - o, ctx.snap(128) + ctx.u(1)),
             C('#7e8998'))
    # output slot
    ctx.fill(rrect(48, 160, 208, 184, 6), C('#2b313a'))
    # paper coming out
    ctx.outlined(rect(64, 168, 192, 248), vgrad(168, 248, *PAPER), PAPER_LINE)
    if ctx.size >= 32:
        text_lines(ctx, 88, 168, (192, 216) if ctx.size < 100 else
                   (192, 208, 224), C('#6b8fc0'), (1.0, 0.7, 0.9))
    # status light
    ctx.fill(circle(208, 136 if ctx.size >= 32 else 144,
                    12 if ctx.size >= 32 else 16), C('#37c837'))


# -- computer and network ------------------------------------------------

def monitor(ctx, x0, y0, x1, y1, stand=True, small=False):
    w = x1 - x0
    r = w * 0.06
    frame = rrect(x0, y0, x1, y1, r)
    ctx.fill(frame, DARK_LINE)
    ctx.fill(inset(frame, ctx.ow), vgrad(y0, y1, *DARK))
    b = max(w * 0.07, ctx.ow + ctx.u(1))
    sx0, sy0, sx1, sy1 = x0 + b, y0 + b, x1 - b, y1 - b
    if small:
        sx0, sy0 = ctx.snap(sx0), ctx.snap(sy0)
        sx1, sy1 = ctx.snap(sx1), ctx.snap(sy1)
    screen = rect(sx0, sy0, sx1, sy1)
    ctx.fill(screen, Linear((sx0, sy0), (sx1, sy1),
                            [(0.0, C('#8fd0ff')), (0.55, C('#2f7fd6')),
                             (1.0, C('#1a4fa8'))]))
    if ctx.size >= 32 and not small:
        # glare
        gl = [(sx0, sy0), (sx0 + (sx1 - sx0) * 0.6, sy0),
              (sx0 + (sx1 - sx0) * 0.25, sy1), (sx0, sy1)]
        ctx.fill(gl, C('#ffffff', 0.16))
    if stand:
        cx = (x0 + x1) / 2.0
        nw = w * 0.14
        ctx.fill(rect(cx - nw / 2, y1, cx + nw / 2, y1 + w * 0.1),
                 vgrad(y1, y1 + w * 0.1, C('#4a525e'), C('#2a3038')))
        bw = w * 0.5
        base = rrect(cx - bw / 2, y1 + w * 0.09, cx + bw / 2, y1 + w * 0.16,
                     w * 0.03)
        ctx.fill(base, DARK_LINE)
        ctx.fill(inset(base, ctx.ow * 0.8), vgrad(y1 + w * 0.09,
                                                  y1 + w * 0.16, *DARK))


def icon_computer(ctx):
    """500: computer monitor."""
    ctx.shadow(128, 244, 84, 8)
    monitor(ctx, 8, 24, 248, 192)


def icon_network(ctx):
    """510: three computers linked by a network."""
    cable = C('#2f3a48')
    lw = max(ctx.u(1), 12)
    # links from the top computer down to the bus, the bus to the others
    small = ctx.size < 32
    bus = 152 if small else 132
    ctx.fill(stroke([(128, 96), (128, bus)], lw, caps=False), cable)
    ctx.fill(stroke([(56, 168), (56, bus), (200, bus), (200, 168)], lw),
             cable)
    if small:
        monitor(ctx, 64, 0, 192, 96, stand=False, small=True)
        monitor(ctx, 0, 160, 112, 256, stand=False, small=True)
        monitor(ctx, 144, 160, 256, 256, stand=False, small=True)
    else:
        monitor(ctx, 72, 4, 184, 80)
        monitor(ctx, 0, 156, 112, 228)
        monitor(ctx, 144, 156, 256, 228)
    # hub
    if not small:
        badge(ctx, 128, bus, 22, GREEN, GREEN_LINE)


# -- database and server -------------------------------------------------

def icon_database(ctx):
    """520: database (stacked cylinder)."""
    x0, x1 = 40, 216
    cx = (x0 + x1) / 2.0
    rx = (x1 - x0) / 2.0
    ry = 30
    top, bot = 44, 212
    ctx.shadow(128, 244, 100, 10)
    # left side down, lower half of the bottom ellipse, right side up
    body = [(x0, top), (x0, bot)] + \
        [(cx + rx * math.cos(math.radians(a)),
          bot + ry * math.sin(math.radians(a)))
         for a in _frange(170, 10, -_astep(rx))] + [(x1, bot), (x1, top)]
    shading = hgrad(x0, x1, C('#5fa3e8'), C('#1a4d94'),
                    (0.3, C('#9ccfff')))
    ctx.outlined(body, shading, BLUE_LINE)
    m = ctx.cv.mask(inset(body, ctx.ow * 0.5))
    # band separators
    lw = max(ctx.u(1), 5)
    for yb in ((top + (bot - top) / 3.0), (top + 2 * (bot - top) / 3.0)):
        yb = ctx.snap(yb) if ctx.size < 32 else yb
        band = [(cx + rx * math.cos(math.radians(a)),
                 yb + ry * math.sin(math.radians(a)))
                for a in _frange(180, 0, -_astep(rx))]
        ctx.fill(stroke(band, lw, caps=False), with_alpha(BLUE_LINE, 0.8),
                 clip=m)
    # top lid
    lid = ellipse(cx, top, rx, ry)
    ctx.fill(lid, BLUE_LINE)
    ctx.fill(ellipse(cx, top, rx - ctx.ow, ry - ctx.ow),
             Linear((x0, top - ry), (x1, top + ry),
                    [(0.0, C('#d6ecff')), (1.0, C('#6fb0f0'))]))


def _astep(r):
    return max(2.0, 360.0 / _segments(r))


def _frange(a, b, step):
    out = []
    v = a
    if step > 0:
        while v < b:
            out.append(v)
            v += step
    else:
        while v > b:
            out.append(v)
            v += step
    out.append(b)
    return out


def icon_server(ctx):
    """521: server tower."""
    ctx.shadow(128, 246, 80, 8)
    case = rrect(56, 8, 200, 248, 14)
    ctx.fill(case, DARK_LINE)
    ctx.fill(inset(case, ctx.ow), hgrad(56, 200, C('#6a7482'), C('#2c333d'),
                                        (0.35, C('#7d8896'))))
    # drive bays
    for k in range(3):
        y = 32 + k * 40
        if ctx.size < 32:
            y = 32 + k * 48
            ctx.fill(rect(80, y, 176, y + 16), C('#c8d0da'))
            continue
        bay = rect(80, y, 176, y + 28)
        ctx.fill(bay, C('#1b2027'))
        ctx.fill(rect(80 + ctx.ow, y + ctx.ow, 176 - ctx.ow,
                      y + 28 - ctx.ow),
                 vgrad(y, y + 28, C('#d9dfe6'), C('#9aa5b3')))
        ctx.fill(circle(160, y + 14, 5), C('#3ccf4e'))
    # vents
    if ctx.size >= 32:
        for k in range(4):
            y = 168 + k * 14
            ctx.fill(rect(88, y, 168, y + 6), C('#1b2027', 0.8))
    # power button
    if ctx.size >= 32:
        badge(ctx, 128, 226, 12, GREEN, GREEN_LINE)
    else:
        ctx.fill(rect(112, 192, 144, 224), C('#3ccf4e'))


# -- mail ---------------------------------------------------------------

def icon_mail(ctx):
    """550: envelope."""
    ctx.shadow(128, 236, 118, 10)
    x0, y0, x1, y1 = 16, 48, 240, 208
    env = rect(x0, y0, x1, y1)
    ctx.outlined(env, vgrad(y0, y1, C('#ffffff'), C('#d8dfe8')), PAPER_LINE)
    cx = 128
    m = ctx.cv.mask(env)
    # lower folds
    ctx.fill(stroke([(x0, y1), (cx - 8, 132), (cx + 8, 132), (x1, y1)],
                    ctx.ow), with_alpha(PAPER_LINE, 0.65), clip=m)
    # top flap
    flap = [(x0, y0), (x1, y0), (cx, 148)]
    ctx.outlined(flap, vgrad(y0, 148, C('#f3f6fa'), C('#c6d0dc')), PAPER_LINE)
    if ctx.size >= 32:
        ctx.shine(inset(flap, ctx.ow), y0, 120, 0.5)


# -- key ----------------------------------------------------------------

def icon_key(ctx):
    """551: gold key."""
    ctx.shadow(136, 240, 100, 10, 0.25)
    # key drawn horizontally, then turned 45 degrees about the centre
    bow_c = (72, 128)
    r_bow = 58
    hole = 20
    shaft = [(118, 110), (244, 110), (244, 146), (224, 146), (224, 176),
             (200, 176), (200, 146), (186, 146), (186, 168), (164, 168),
             (164, 146), (118, 146)]
    rot = 45

    def tr(pts):
        return transform(pts, rot=rot, about=(128, 128), tx=-8, ty=-16)

    bow = tr(circle(bow_c[0], bow_c[1], r_bow))
    holepts = tr(circle(bow_c[0] - 18, bow_c[1], hole))
    sh = tr(shaft)
    paint = Linear((40, 20), (220, 220), [(0.0, GOLD[0]), (1.0, GOLD[1])])
    # outline: union of outer shapes, then insides
    ctx.fill([oriented(bow), oriented(sh)], GOLD_LINE)
    o = ctx.ow
    ctx.fill([oriented(inset(bow, o)), oriented(inset(sh, o))], paint)
    if ctx.size >= 32:
        # a soft highlight on the bow
        ctx.fill(tr(ellipse(bow_c[0] + 8, bow_c[1] - 22, r_bow * 0.6,
                            r_bow * 0.3)),
                 C('#ffffff', 0.35))
    holeo = tr(circle(bow_c[0] - 18, bow_c[1], hole + o))
    ctx.fill(holeo, GOLD_LINE)
    ctx.cv.erase(holepts)


ICONS = (
    (1, icon_setup),
    (2, icon_uninstall),
    (3, icon_document),
    (100, icon_disc),
    (250, icon_folder),
    (251, icon_folder_open),
    (260, icon_gears),
    (270, icon_globe),
    (280, icon_shield),
    (290, icon_printer),
    (500, icon_computer),
    (510, icon_network),
    (520, icon_database),
    (521, icon_server),
    (550, icon_mail),
    (551, icon_key),
)

# ---------------------------------------------------------------------------
# File formats
# ---------------------------------------------------------------------------


# PNG filters: each row is stored as its difference from a prediction out of
# the byte to the left (a), the byte above (b) and the one above-left (c).
def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_row(ftype, row, prior, bpp):
    if ftype == 0:
        return row
    left = bytes(bpp) + row[:-bpp]
    if ftype == 1:
        return bytes((x - a) & 255 for x, a in zip(row, left))
    if ftype == 2:
        return bytes((x - b) & 255 for x, b in zip(row, prior))
    if ftype == 3:
        return bytes((x - ((a + b) >> 1)) & 255
                     for x, a, b in zip(row, left, prior))
    upleft = bytes(bpp) + prior[:-bpp]
    return bytes((x - _paeth(a, b, c)) & 255
                 for x, a, b, c in zip(row, left, prior, upleft))


def _filter_options(rows, bpp):
    """Every row in its five filtered forms, each led by its filter type."""
    out = []
    prior = bytes(len(rows[0]))
    for row in rows:
        out.append([bytes((t,)) + _filter_row(t, row, prior, bpp)
                    for t in range(5)])
        prior = row
    return out


def _cost(form):
    """Sum of the differences read as signed: small ones compress well."""
    return sum(v if v < 128 else 256 - v for v in form[1:])


def _smallest_sum(options):
    return b''.join(min(forms, key=_cost) for forms in options)


def _smallest_stream(options):
    """Per row the form after which the stream so far compresses smallest."""
    z = zlib.compressobj(9)
    out = []
    for forms in options:
        def size(form):
            trial = z.copy()
            return len(trial.compress(form)) + len(trial.flush())
        best = min(forms, key=size)
        z.compress(best)
        out.append(best)
    return b''.join(out)


def _one_filter(ftype):
    return lambda options: b''.join(forms[ftype] for forms in options)


# Each image keeps whichever filtering compresses smallest: neither per-row
# choice wins everywhere, and one filter for all rows sometimes beats both.
FILTERINGS = ([_smallest_sum, _smallest_stream] +
              [_one_filter(t) for t in range(5)])


def _chunk(tag, data):
    c = struct.pack('>I', len(data)) + tag + data
    return c + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)


def _png(w, h, depth, colour_type, rows, bpp, extra=()):
    """A PNG of ready rows (bpp: bytes per pixel the filters step by, 1 below
    8 bits); no time or text chunks, so the bytes depend on the pixels alone."""
    options = _filter_options(rows, bpp)
    idat = min((zlib.compress(filtering(options), 9)
                for filtering in FILTERINGS), key=len)
    ihdr = struct.pack('>IIBBBBB', w, h, depth, colour_type, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + _chunk(b'IHDR', ihdr) +
            b''.join(_chunk(tag, data) for tag, data in extra) +
            _chunk(b'IDAT', idat) + _chunk(b'IEND', b''))


def png_bytes(w, h, pixels, channels=4):
    """PNG of 8-bit RGBA (channels 4) or RGB (channels 3) rows, top first."""
    stride = w * channels
    rows = [bytes(pixels[y * stride:(y + 1) * stride]) for y in range(h)]
    return _png(w, h, 8, {3: 2, 4: 6}[channels], rows, channels)


# ---------------------------------------------------------------------------
# Palette icon images: an 8-bit (or smaller) indexed PNG whose palette carries
# alpha per entry (tRNS), so soft edges keep their partial transparency at a
# third of the bytes of RGBA. Colours are compared premultiplied, as they show
# on screen: a faint edge pixel's colour matters as little as it is visible.
# ---------------------------------------------------------------------------

# Largest error allowed on any channel of any pixel, and mean error over the
# opaque pixels (both premultiplied, 0..255): beyond either, the image stays
# RGBA. Tested under Wine against the drawing by the artwork test.
PALETTE_MAX_ERROR = 16
PALETTE_MEAN_ERROR = 1.0
# Palette sizes tried, smallest first; the first within the limits is kept
# unless a larger one makes a smaller file.
PALETTE_SIZES = (2, 4, 16, 32, 64, 96, 128, 192, 256)
PALETTE_ROUNDS = 3


def _premultiplied(rgba):
    """Each pixel's (r*a, g*a, b*a, a) in 0..255, rounded."""
    out = []
    for i in range(0, len(rgba), 4):
        r, g, b, a = rgba[i:i + 4]
        out.append(((r * a + 127) // 255, (g * a + 127) // 255,
                    (b * a + 127) // 255, a))
    return out


def _straight(p):
    """A premultiplied colour as the palette entry that shows it."""
    r, g, b, a = p
    if a == 0:
        return (0, 0, 0, 0)
    return tuple(min(255, (c * 255 + a // 2) // a) for c in (r, g, b)) + (a,)


def _box_stats(box, counts):
    n = sum(counts[c] for c in box)
    best_ch, best_sse = 0, -1.0
    for ch in range(4):
        s = sum(c[ch] * counts[c] for c in box)
        s2 = sum(c[ch] * c[ch] * counts[c] for c in box)
        sse = s2 - s * s / n
        if sse > best_sse:
            best_ch, best_sse = ch, sse
    return best_sse, best_ch


def _median_cut(counts, colours):
    """Up to `colours` boxes of the premultiplied colours: always split the
    box with the largest squared error, along its widest channel, at the
    weighted median. Deterministic: ties go to the first box."""
    boxes = [sorted(counts)]
    stats = [_box_stats(boxes[0], counts)]
    while len(boxes) < colours:
        n = max(range(len(boxes)), key=lambda k: (stats[k][0] > 0, stats[k][0], -k))
        if stats[n][0] <= 0 or len(boxes[n]) < 2:
            break
        ch = stats[n][1]
        box = sorted(boxes[n], key=lambda c: (c[ch], c))
        total = sum(counts[c] for c in box)
        run, cut = 0, 1
        for k, c in enumerate(box[:-1]):
            run += counts[c]
            if run * 2 >= total:
                cut = k + 1
                break
        halves = [box[:cut], box[cut:]]
        boxes[n:n + 1] = halves
        stats[n:n + 1] = [_box_stats(h, counts) for h in halves]
    means = []
    for box in boxes:
        total = sum(counts[c] for c in box)
        means.append(tuple((sum(c[ch] * counts[c] for c in box) + total // 2) // total
                           for ch in range(4)))
    return means


def _nearest(colours, entries):
    """For each premultiplied colour the index of the entry showing it best
    (smallest squared error; ties: the first)."""
    shown = [(k,) + tuple(_premultiplied(bytes(e))[0]) for k, e in enumerate(entries)]
    out = {}
    for c in colours:
        r, g, b, a = c
        best, best_d = 0, None
        for k, pr, pg, pb, pa in shown:
            d = (pr - r) ** 2 + (pg - g) ** 2 + (pb - b) ** 2 + (pa - a) ** 2
            if best_d is None or d < best_d:
                best, best_d = k, d
        out[c] = best
    return out


def palette_image(rgba, colours):
    """(entries, indices) with at most `colours` straight RGBA entries:
    exact when the image has that few colours, else a median cut of the
    premultiplied colours. Fully transparent pixels share entry 0."""
    exact = sorted(set(tuple(rgba[i:i + 4]) if rgba[i + 3] else (0, 0, 0, 0)
                       for i in range(0, len(rgba), 4)))
    pre = _premultiplied(rgba)
    if len(exact) <= colours:
        entries = exact
        where = {e: k for k, e in enumerate(entries)}
        indices = [where[tuple(rgba[i:i + 4]) if rgba[i + 3] else (0, 0, 0, 0)]
                   for i in range(0, len(rgba), 4)]
    else:
        counts = {}
        for p in pre:
            if p[3]:
                counts[p] = counts.get(p, 0) + 1
        means = _median_cut(counts, colours - 1)
        # a few rounds of k-means: each entry moves to the mean of the
        # colours it shows best, which the median cut only approximates
        for _ in range(PALETTE_ROUNDS):
            entries = [_straight(m) for m in means]
            where = _nearest(counts, entries)
            sums = [[0, 0, 0, 0, 0] for _ in means]
            for c, k in where.items():
                n = counts[c]
                acc = sums[k]
                for ch in range(4):
                    acc[ch] += c[ch] * n
                acc[4] += n
            means = [tuple((acc[ch] + acc[4] // 2) // acc[4] for ch in range(4))
                     if acc[4] else m for acc, m in zip(sums, means)]
        entries = sorted(set([(0, 0, 0, 0)] + [_straight(m) for m in means]))
        where = _nearest(counts, entries)
        indices = [where[p] if p[3] else entries.index((0, 0, 0, 0)) for p in pre]
    # translucent entries first, so tRNS stops at the last of them
    order = sorted(range(len(entries)), key=lambda k: (entries[k][3] == 255, entries[k]))
    rank = {k: n for n, k in enumerate(order)}
    return [entries[k] for k in order], [rank[i] for i in indices]


def palette_error(rgba, entries, indices):
    """(largest channel error of any pixel, mean channel error over opaque
    pixels) as the image shows on black and on white: what any background
    shows lies between the two."""
    shown = [_premultiplied(bytes(e))[0] for e in entries]
    worst, total, opaque = 0, 0, 0
    for p, i in zip(_premultiplied(rgba), indices):
        q = shown[i]
        da = p[3] - q[3]
        d = [max(abs(p[ch] - q[ch]), abs(p[ch] - q[ch] - da)) for ch in range(3)]
        worst = max(worst, max(d))
        if p[3] == 255:
            total += sum(d)
            opaque += 1
    return worst, (total / (3.0 * opaque) if opaque else 0.0)


def _packed(indices, depth):
    """Index bytes of one row at 1, 2, 4 or 8 bits per pixel."""
    if depth == 8:
        return bytes(indices)
    per = 8 // depth
    out = bytearray((len(indices) + per - 1) // per)
    for x, v in enumerate(indices):
        out[x // per] |= v << (8 - depth * (x % per + 1))
    return bytes(out)


def palette_png_bytes(w, entries, indices):
    h = len(indices) // w
    depth = next(d for d in (1, 2, 4, 8) if len(entries) <= 1 << d)
    rows = [_packed(indices[y * w:(y + 1) * w], depth) for y in range(h)]
    plte = b''.join(bytes(e[:3]) for e in entries)
    alphas = bytes(e[3] for e in entries)
    trns = alphas.rstrip(b'\xff')
    return _png(w, h, depth, 3, rows, 1,
                [(b'PLTE', plte)] + ([(b'tRNS', trns)] if trns else []))


def icon_png_bytes(size, rgba):
    """The image as a PNG with the smallest palette that shows it within the
    limits (fewer entries, fewer bytes), or RGBA when none does or RGBA is
    smaller. Also returns (entries, worst error, mean error), or None."""
    rgba_png = png_bytes(size, size, rgba)
    for colours in PALETTE_SIZES:
        entries, indices = palette_image(rgba, colours)
        worst, mean = palette_error(rgba, entries, indices)
        if worst <= PALETTE_MAX_ERROR and mean <= PALETTE_MEAN_ERROR:
            data = palette_png_bytes(size, entries, indices)
            if len(data) < len(rgba_png):
                return data, (len(entries), worst, mean)
            break
    return rgba_png, None


def dib_icon_bytes(w, h, rgba):
    """BITMAPINFOHEADER + 32-bit BGRA rows (bottom-up) + AND mask."""
    stride = w * 4
    xor = bytearray()
    mask_stride = ((w + 31) // 32) * 4
    andm = bytearray()
    for y in range(h - 1, -1, -1):
        row = rgba[y * stride:(y + 1) * stride]
        for x in range(w):
            r, g, b, a = row[4 * x:4 * x + 4]
            xor += bytes((b, g, r, a))
        bits = bytearray(mask_stride)
        for x in range(w):
            if row[4 * x + 3] == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        andm += bits
    hdr = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 32, 0,
                      len(xor) + len(andm), 0, 0, 0, 0)
    return hdr + bytes(xor) + bytes(andm)


def ico_bytes(images):
    """images: list of (size, rgba). Small sizes as DIB, big ones as PNG."""
    blobs = []
    for size, rgba in images:
        if size >= PNG_MIN_SIZE:
            blobs.append((size, icon_png_bytes(size, rgba)[0]))
        else:
            blobs.append((size, dib_icon_bytes(size, size, rgba)))
    out = struct.pack('<HHH', 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    for size, data in blobs:
        dim = size if size < 256 else 0
        out += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(data),
                           offset)
        offset += len(data)
    for size, data in blobs:
        out += data
    return out


def rgb_of(rgba):
    """The colour bytes of RGBA pixels, alpha dropped; rgba must be opaque."""
    out = bytearray(len(rgba) // 4 * 3)
    out[0::3] = rgba[0::4]
    out[1::3] = rgba[1::4]
    out[2::3] = rgba[2::4]
    return bytes(out)

# ---------------------------------------------------------------------------
# The finish-page picture: it stands at the left of the wizard's finish page,
# whose page area is 224 pixels high at 96 DPI. Around the emblem it is pure
# red, which the page shows in the button-face colour (CreateMappedBitmap),
# so the emblem stands on the page itself whatever the colour scheme. Drawn
# for 96 and 192 DPI; at 144 DPI the page reduces the larger one.
# ---------------------------------------------------------------------------


PICTURE_W, PICTURE_H = 112, 216
PICTURE_SCALES = ((2070, 2), (2071, 4))   # id, half-steps of 96 DPI
DESIGN_W = 164.0
PAGE_RED = (255, 0, 0)
# Edge pixels are blended with the usual button face of Vista and later: the
# mapping replaces pure red only, so a half-covered pixel must not be red.
EDGE_BACKDROP = (240, 240, 240)


def render_picture(halves):
    w, h = PICTURE_W * halves // 2, PICTURE_H * halves // 2
    cv = Canvas(w, h)
    scale = w / DESIGN_W
    # the emblem: closed box with a green check, in the upper half
    size = 168
    ox, oy = (DESIGN_W - size) / 2.0, 24
    cv.set_transform(size / 256.0 * scale, ox * scale, oy * scale)
    icon_finish_emblem(Ctx(cv, size * scale))
    return w, h, cv.rgba()


def mapped_rgb(rgba):
    """RGB pixels: pure red where the emblem leaves the page, edges blended
    with EDGE_BACKDROP; no other pixel is pure red."""
    out = []
    for i in range(0, len(rgba), 4):
        r, g, b, a = rgba[i:i + 4]
        if a < 128:
            out.append(PAGE_RED)
            continue
        f = a / 255.0
        px = tuple(int(c * f + k * (1.0 - f) + 0.5)
                   for c, k in zip((r, g, b), EDGE_BACKDROP))
        out.append((254, 0, 0) if px == PAGE_RED else px)
    return out


def palette_of(pixels, colours=256):
    """Median cut: the page red first, then up to colours-1 averages of boxes
    of the other pixels. Returns the palette and each pixel's index."""
    others = sorted(set(p for p in pixels if p != PAGE_RED))
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    boxes = [others] if others else []
    while len(boxes) < colours - 1:
        # split the box with the widest channel range (ties: the first)
        best, best_range, best_ch = -1, 0, 0
        for n, box in enumerate(boxes):
            for ch in range(3):
                lo = min(c[ch] for c in box)
                hi = max(c[ch] for c in box)
                if hi - lo > best_range:
                    best, best_range, best_ch = n, hi - lo, ch
        if best < 0:
            break
        box = sorted(boxes[best], key=lambda c: (c[best_ch], c))
        total = sum(counts[c] for c in box)
        run, cut = 0, 1
        for k, c in enumerate(box[:-1]):
            run += counts[c]
            if run * 2 >= total:
                cut = k + 1
                break
        boxes[best:best + 1] = [box[:cut], box[cut:]]
    palette = [PAGE_RED]
    index = {PAGE_RED: 0}
    for box in boxes:
        total = sum(counts[c] for c in box)
        mean = tuple(int(sum(c[ch] * counts[c] for c in box) / total + 0.5)
                     for ch in range(3))
        if mean == PAGE_RED:
            mean = (254, 0, 0)
        for c in box:
            index[c] = len(palette)
        palette.append(mean)
    return palette, [index[p] for p in pixels]


def _rle8_row(row):
    """One row in BI_RLE8: runs of a repeated index, and literal stretches of
    three or more in absolute mode (padded to a word)."""
    out = bytearray()
    i, n = 0, len(row)
    while i < n:
        j = i + 1
        while j < n and j - i < 255 and row[j] == row[i]:
            j += 1
        if j - i >= 2 or n - i < 3:
            out += bytes((j - i, row[i]))
            i = j
            continue
        # a literal stretch up to the next run of three
        j = i
        while j < n and j - i < 255:
            if j + 2 < n and row[j] == row[j + 1] == row[j + 2]:
                break
            j += 1
        if j - i < 3:
            for k in range(i, j):
                out += bytes((1, row[k]))
        else:
            out += bytes((0, j - i)) + bytes(row[i:j])
            if (j - i) % 2:
                out += b'\0'
        i = j
    return bytes(out) + b'\0\0'


def bitmap_bytes(w, h, palette, indices):
    """A .bmp file: 8-bit indexed, BI_RLE8, rows bottom-up."""
    data = bytearray()
    for y in range(h - 1, -1, -1):
        data += _rle8_row(indices[y * w:(y + 1) * w])
    data[-2:] = b'\0\1'   # the last end of line becomes end of bitmap
    colours = bytearray()
    for r, g, b in palette:
        colours += bytes((b, g, r, 0))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1, len(data),
                       3780, 3780, len(palette), 0)
    offset = 14 + len(info) + len(colours)
    head = struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset)
    return head + info + bytes(colours) + bytes(data)


def picture_bitmap(halves):
    w, h, rgba = render_picture(halves)
    palette, indices = palette_of(mapped_rgb(rgba))
    return bitmap_bytes(w, h, palette, indices)

# ---------------------------------------------------------------------------


def render_icon(draw, size):
    cv = Canvas(size, size)
    cv.set_transform(size / 256.0)
    draw(Ctx(cv, size))
    return cv.rgba()


def main(argv):
    if len(argv) != 2:
        sys.stderr.write('usage: make_artwork.py OUTPUT_DIR\n')
        return 2
    out = argv[1]
    reference = os.path.join(out, 'reference')
    if not os.path.isdir(reference):
        os.makedirs(reference)
    for rid, draw in ICONS:
        sizes = ICON_SIZES + ((SMALL_SCALED_SIZE,) if rid in SMALL_SCALED_IDS else ())
        sizes = tuple(sorted(sizes)) + ((LARGE_ICON_SIZE,) if rid in LARGE_ICON_IDS else ())
        images = [(s, render_icon(draw, s)) for s in sizes]
        data = ico_bytes(images)
        _write(os.path.join(out, 'icon_%d.ico' % rid), data)
        # the drawing itself, which the artwork test compares the icons with
        for s, rgba in images:
            _write(os.path.join(reference, 'icon_%d_%d.rgba' % (rid, s)), rgba)
    for rid, halves in PICTURE_SCALES:
        _write(os.path.join(out, 'picture_%d.bmp' % rid), picture_bitmap(halves))
    return 0


def _write(fn, data):
    tmp = fn + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, fn)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
