#!/usr/bin/python3
"""Draws the skin: every PNG of skin/, the splash, the logging-in animation
and the icon, each at 1x and 2x (name.png and name@2x.png).

Everything is drawn at four times the target size and scaled down, which
gives smooth edges without relying on the drawing library's antialiasing.
The output is deterministic.
"""
import math
import pathlib

from PIL import Image, ImageDraw, ImageFont

ROOT = pathlib.Path(__file__).resolve().parent.parent
SKIN = ROOT / "skin"
RES = ROOT / "resource"
SS = 4  # supersampling factor
FONT_DIR = pathlib.Path("/usr/share/fonts/truetype/dejavu")

# Palette
INK = (31, 41, 55)
INK_SOFT = (107, 114, 128)
INK_FAINT = (167, 175, 188)
BODY = (243, 245, 249)
CARD = (255, 255, 255)
LINE = (217, 222, 231)
LINE_SOFT = (227, 230, 236)
TEAL = (14, 124, 134)
TEAL_DARK = (10, 94, 102)
TEAL_TINT = (232, 245, 246)
INDIGO = (35, 64, 122)
GREEN = (22, 163, 74)
GREEN_HOVER = (34, 197, 94)
GREEN_DARK = (21, 128, 61)
RED = (220, 38, 38)
RED_HOVER = (239, 68, 68)
RED_DARK = (185, 28, 28)
DISABLED_FILL = (236, 238, 242)
WHITE = (255, 255, 255)


def font(size, bold=True):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype(str(FONT_DIR / name), max(1, round(size)))


class Canvas:
    """A drawing surface addressed in 1x pixels; k scales to the real grid."""

    def __init__(self, w, h, scale, bg=(0, 0, 0, 0)):
        self.w, self.h, self.scale = w, h, scale
        self.k = scale * SS
        self.img = Image.new("RGBA", (w * self.k, h * self.k), bg)
        self.d = ImageDraw.Draw(self.img)

    def p(self, *vals):
        return [round(v * self.k) for v in vals]

    def _draw(self, colours, paint):
        """Runs paint(draw) directly, or on a layer blended over the image when
        a colour is translucent (drawing alone would replace pixels)."""
        if not any(isinstance(c, tuple) and len(c) == 4 and c[3] < 255 for c in colours):
            paint(self.d)
            return
        layer = Image.new("RGBA", self.img.size, (0, 0, 0, 0))
        paint(ImageDraw.Draw(layer))
        self.img.alpha_composite(layer)

    def rrect(self, x0, y0, x1, y1, r, fill=None, outline=None, width=1):
        self._draw((fill, outline), lambda d: d.rounded_rectangle(
            self.p(x0, y0, x1, y1), radius=round(r * self.k), fill=fill, outline=outline,
            width=max(1, round(width * self.k))))

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=1):
        self._draw((fill, outline), lambda d: d.ellipse(
            self.p(x0, y0, x1, y1), fill=fill, outline=outline, width=max(1, round(width * self.k))))

    def line(self, pts, fill, width, round_caps=True):
        flat = self.p(*[c for pt in pts for c in pt])

        def paint(d):
            d.line(flat, fill=fill, width=round(width * self.k), joint="curve")
            if round_caps:
                r = width / 2 * self.k
                for x, y in (pts[0], pts[-1]):
                    d.ellipse([x * self.k - r, y * self.k - r, x * self.k + r, y * self.k + r],
                              fill=fill)
        self._draw((fill,), paint)

    def arc(self, cx, cy, r, start, end, fill, width):
        self._draw((fill,), lambda d: d.arc(self.p(cx - r, cy - r, cx + r, cy + r), start, end,
                                            fill=fill, width=round(width * self.k)))

    def polygon(self, pts, fill):
        self._draw((fill,), lambda d: d.polygon(self.p(*[c for pt in pts for c in pt]), fill=fill))

    def text(self, x, y, s, size, fill, bold=True, anchor="mm"):
        self.d.text((x * self.k, y * self.k), s, font=font(size * self.k, bold), fill=fill,
                    anchor=anchor)

    def paste(self, other, x, y):
        self.img.alpha_composite(other.img, dest=(round(x * self.k), round(y * self.k)))

    def result(self):
        return self.img.resize((self.w * self.scale, self.h * self.scale), Image.LANCZOS)


def gradient(w, h, scale, top, bottom, horizontal=False):
    """A linear gradient as a Canvas."""
    c = Canvas(w, h, scale)
    n = c.img.width if horizontal else c.img.height
    for i in range(n):
        t = i / max(1, n - 1)
        col = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)
        if horizontal:
            c.d.line([(i, 0), (i, c.img.height)], fill=col)
        else:
            c.d.line([(0, i), (c.img.width, i)], fill=col)
    return c


def save(img, name, folder=SKIN):
    folder.mkdir(parents=True, exist_ok=True)
    img.save(folder / name, optimize=True)


def both_scales(name, draw, folder=SKIN):
    """draw(scale) -> PIL image; writes name.png and name@2x.png."""
    for scale in (1, 2):
        suffix = "" if scale == 1 else "@2x"
        save(draw(scale), f"{name}{suffix}.png", folder)


# ---------------------------------------------------------------- icons
# Icons are drawn into a box (x, y, size) in 1x pixels.

def icon_handset(c, x, y, s, col, angle=0.0):
    """A telephone handset, rotated by angle degrees around the box centre."""
    sub = Canvas(64, 64, 1)
    sub.k = c.k * s / 64
    sub.img = Image.new("RGBA", (round(64 * sub.k),) * 2, (0, 0, 0, 0))
    sub.d = ImageDraw.Draw(sub.img)
    # Grip: a thick arc over two rounded cups that face down, so that angle 0
    # is the hang-up picture and -45 the call picture.
    sub.arc(32, 44, 24, 198, 342, col, 12)
    for cx in (10.5, 53.5):
        sub.rrect(cx - 9, 35, cx + 9, 51, 5, fill=col)
    rotated = sub.img.rotate(-angle, resample=Image.BICUBIC, center=(sub.img.width / 2,) * 2)
    c.img.alpha_composite(rotated, dest=(round(x * c.k), round(y * c.k)))


def icon_clock(c, x, y, s, col):
    w = s * 0.1
    c.ellipse(x + w, y + w, x + s - w, y + s - w, outline=col, width=w)
    cx, cy = x + s / 2, y + s / 2
    c.line([(cx, cy - s * 0.26), (cx, cy), (cx + s * 0.2, cy + s * 0.12)], col, w)


def icon_globe(c, x, y, s, col):
    w = s * 0.08
    c.ellipse(x + w, y + w, x + s - w, y + s - w, outline=col, width=w)
    c.ellipse(x + s * 0.32, y + w, x + s * 0.68, y + s - w, outline=col, width=w)
    c.line([(x + w, y + s / 2), (x + s - w, y + s / 2)], col, w, round_caps=False)
    c.line([(x + s * 0.16, y + s * 0.3), (x + s * 0.84, y + s * 0.3)], col, w * 0.8, False)
    c.line([(x + s * 0.16, y + s * 0.7), (x + s * 0.84, y + s * 0.7)], col, w * 0.8, False)


def icon_check(c, x, y, s, col):
    c.line([(x + s * 0.2, y + s * 0.52), (x + s * 0.42, y + s * 0.74), (x + s * 0.8, y + s * 0.3)],
           col, s * 0.13)


def icon_cross(c, x, y, s, col):
    a, b = s * 0.26, s * 0.74
    c.line([(x + a, y + a), (x + b, y + b)], col, s * 0.13)
    c.line([(x + b, y + a), (x + a, y + b)], col, s * 0.13)


def icon_retry(c, x, y, s, col):
    cx, cy, r = x + s / 2, y + s / 2, s * 0.3
    c.arc(cx, cy, r, 40, 330, col, s * 0.12)
    # Arrow head at the arc's clockwise end, pointing along the turn.
    ang = math.radians(330)
    ex, ey = cx + r * math.cos(ang), cy + r * math.sin(ang)
    tx, ty = -math.sin(ang), math.cos(ang)
    nx, ny = math.cos(ang), math.sin(ang)
    h = s * 0.2
    c.polygon([(ex + tx * h * 0.8, ey + ty * h * 0.8), (ex + nx * h * 0.75, ey + ny * h * 0.75),
               (ex - nx * h * 0.75, ey - ny * h * 0.75)], col)


def icon_mic(c, x, y, s, col, muted=False):
    w = s * 0.09
    c.rrect(x + s * 0.36, y + s * 0.1, x + s * 0.64, y + s * 0.58, s * 0.14, fill=col)
    c.arc(x + s / 2, y + s * 0.42, s * 0.24, 0, 180, col, w)
    c.line([(x + s / 2, y + s * 0.66), (x + s / 2, y + s * 0.84)], col, w)
    c.line([(x + s * 0.34, y + s * 0.86), (x + s * 0.66, y + s * 0.86)], col, w)
    if muted:
        c.line([(x + s * 0.18, y + s * 0.12), (x + s * 0.82, y + s * 0.88)], RED, w * 1.2)


def icon_speaker(c, x, y, s, col, muted=False):
    w = s * 0.09
    c.polygon([(x + s * 0.12, y + s * 0.38), (x + s * 0.28, y + s * 0.38), (x + s * 0.5, y + s * 0.18),
               (x + s * 0.5, y + s * 0.82), (x + s * 0.28, y + s * 0.62), (x + s * 0.12, y + s * 0.62)],
              col)
    if muted:
        c.line([(x + s * 0.62, y + s * 0.36), (x + s * 0.86, y + s * 0.64)], RED, w)
        c.line([(x + s * 0.86, y + s * 0.36), (x + s * 0.62, y + s * 0.64)], RED, w)
    else:
        c.arc(x + s * 0.5, y + s / 2, s * 0.16, -50, 50, col, w)
        c.arc(x + s * 0.5, y + s / 2, s * 0.3, -50, 50, col, w)


def logo_mark(c, x, y, s):
    """The brand mark: a gradient tile with a white V whose right arm sends
    out two sound waves."""
    tile = gradient(64, 64, 1, TEAL, INDIGO)
    tile.k = c.k * s / 64
    tile.img = tile.img.resize((round(64 * tile.k),) * 2)
    mask = Image.new("L", tile.img.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, tile.img.width - 1, tile.img.height - 1],
                                           radius=round(15 * tile.k), fill=255)
    tile.img.putalpha(mask)
    c.img.alpha_composite(tile.img, dest=(round(x * c.k), round(y * c.k)))
    u = s / 64
    c.rrect(x + 0.5, y + 0.5, x + s - 0.5, y + s - 0.5, 15 * u, outline=(255, 255, 255, 70),
            width=max(0.75, 1.2 * u))
    c.line([(x + 16 * u, y + 18 * u), (x + 29 * u, y + 47 * u), (x + 42 * u, y + 18 * u)], WHITE,
           7.5 * u)
    c.arc(x + 42 * u, y + 18 * u, 9 * u, -70, 10, (255, 255, 255, 200), 3.2 * u)
    c.arc(x + 42 * u, y + 18 * u, 15 * u, -70, 10, (255, 255, 255, 140), 3.2 * u)


def wordmark(c, x, y, size, col=WHITE, anchor="lm"):
    c.text(x, y, "Varnistrale", size, col, bold=True, anchor=anchor)


# ---------------------------------------------------------------- controls

def key_face(scale, w, h, state, label, letters, radius=10):
    c = Canvas(w, h, scale)
    fills = {"normal": (CARD, LINE, INK, INK_SOFT), "hover": (TEAL_TINT, TEAL, INK, TEAL_DARK),
             "pressed": (TEAL, TEAL_DARK, WHITE, (205, 235, 238)),
             "disabled": (DISABLED_FILL, LINE_SOFT, INK_FAINT, INK_FAINT)}
    fill, border, ink, sub = fills[state]
    if state in ("normal", "hover"):
        c.rrect(1, 2, w - 1, h - 0.5, radius, fill=(15, 23, 42, 28))  # soft drop shadow
    c.rrect(1, 1, w - 1, h - 2, radius, fill=fill, outline=border, width=1)
    small = h < 32
    if letters and not small:
        c.text(w / 2, h * 0.40, label, h * 0.40, ink)
        c.text(w / 2, h * 0.76, letters, h * 0.19, sub, bold=False)
    elif letters or (small and label.isdigit()):
        # A small digit key without letters ("1") matches its neighbours.
        c.text(w * 0.38, h / 2 - 0.5, label, h * 0.6, ink)
        if letters:
            c.text(w * 0.68, h / 2 - 0.5, letters, h * 0.36, sub, bold=False)
    else:
        c.text(w / 2, h / 2 - 1, label, h * (0.5 if label in "*#" else 0.42), ink)
    return c.result()


DIAL_KEYS = [("1", "1", ""), ("2", "2", "ABC"), ("3", "3", "DEF"), ("4", "4", "GHI"),
             ("5", "5", "JKL"), ("6", "6", "MNO"), ("7", "7", "PQRS"), ("8", "8", "TUV"),
             ("9", "9", "WXYZ"), ("star", "*", ""), ("0", "0", "+"), ("pound", "#", "")]
STATES = ("normal", "hover", "pressed", "disabled")


def action_button(scale, w, h, state, base, hover, dark, icon, angle=0.0):
    c = Canvas(w, h, scale)
    fill = {"normal": base, "hover": hover, "pressed": dark, "disabled": DISABLED_FILL}[state]
    ink = INK_FAINT if state == "disabled" else WHITE
    if state != "disabled":
        c.rrect(1, 2.5, w - 1, h - 0.5, h / 2, fill=(15, 23, 42, 40))
    c.rrect(1, 1, w - 1, h - 2, (h - 3) / 2, fill=fill)
    s = h * 0.7
    off = 1 if state == "pressed" else 0
    icon(c, (w - s) / 2, (h - s) / 2 - 1 + off, s, ink, angle) if icon is icon_handset else \
        icon(c, (w - s) / 2, (h - s) / 2 - 1 + off, s, ink)
    return c.result()


def history_icon(c, x, y, s, col):
    """The clock in accent ink, for buttons whose face is light."""
    icon_clock(c, x, y, s, INK_FAINT if col == INK_FAINT else TEAL)


def square_button(scale, size, state, icon, **kw):
    c = Canvas(size, size, scale)
    fill, border, ink = {"normal": (CARD, LINE, TEAL), "hover": (TEAL_TINT, TEAL, TEAL_DARK),
                         "pressed": (TEAL, TEAL_DARK, WHITE),
                         "disabled": (DISABLED_FILL, LINE_SOFT, INK_FAINT)}[state]
    if state in ("normal", "hover"):
        c.rrect(1, 2, size - 1, size - 0.5, size * 0.22, fill=(15, 23, 42, 28))
    c.rrect(1, 1, size - 1, size - 2, size * 0.22, fill=fill, outline=border)
    s = size * 0.56
    icon(c, (size - s) / 2, (size - s) / 2 - 0.5, s, ink, **kw)
    return c.result()


def slider_track(scale, w, h, disabled=False):
    c = Canvas(w, h, scale)
    cy = h / 2
    c.rrect(4, cy - 2, w - 4, cy + 2, 2, fill=LINE_SOFT if disabled else (203, 210, 221))
    # Small end marks: quiet on the left, loud on the right.
    mark = LINE_SOFT if disabled else INK_FAINT
    c.ellipse(1, cy - 1.5, 4, cy + 1.5, fill=mark)
    c.ellipse(w - 5, cy - 2.5, w, cy + 2.5, fill=mark)
    return c.result()


def slider_thumb(scale, size, disabled=False):
    c = Canvas(size, size, scale)
    c.ellipse(1.5, 2.5, size - 1.5, size - 0.5, fill=(15, 23, 42, 45))
    c.ellipse(1.5, 1.5, size - 1.5, size - 1.5, fill=CARD,
              outline=INK_FAINT if disabled else TEAL, width=2)
    r = size * 0.16
    c.ellipse(size / 2 - r, size / 2 - r, size / 2 + r, size / 2 + r,
              fill=INK_FAINT if disabled else TEAL)
    return c.result()


def toggle(scale, size, icon, checked):
    """Checked means muted: the icon turns red-slashed on a tinted tile."""
    c = Canvas(size, size, scale)
    c.rrect(1, 1, size - 1, size - 1, size * 0.25,
            fill=(254, 226, 226) if checked else CARD, outline=(252, 165, 165) if checked else LINE)
    s = size * 0.62
    icon(c, (size - s) / 2, (size - s) / 2, s, RED_DARK if checked else INK, muted=checked)
    return c.result()


def icon_gear(c, x, y, s, col):
    cx, cy = x + s / 2, y + s / 2
    for i in range(8):
        a = math.pi * i / 4
        c.line([(cx + s * 0.24 * math.cos(a), cy + s * 0.24 * math.sin(a)),
                (cx + s * 0.42 * math.cos(a), cy + s * 0.42 * math.sin(a))], col, s * 0.14, False)
    c.ellipse(cx - s * 0.3, cy - s * 0.3, cx + s * 0.3, cy + s * 0.3, fill=col)
    c.ellipse(cx - s * 0.12, cy - s * 0.12, cx + s * 0.12, cy + s * 0.12, fill=CARD)


def icon_document(c, x, y, s, col):
    w = s * 0.08
    c.rrect(x + s * 0.2, y + s * 0.1, x + s * 0.8, y + s * 0.9, s * 0.08, outline=col, width=w)
    for k in range(4):
        yy = y + s * (0.3 + 0.14 * k)
        c.line([(x + s * 0.33, yy), (x + s * (0.67 if k < 3 else 0.55), yy)], col, w)


def page_icon(scale, size, icon):
    c = Canvas(size, size, scale)
    c.rrect(0, 0, size, size, size * 0.25, fill=TEAL_TINT)
    s = size * 0.7
    icon(c, (size - s) / 2, (size - s) / 2, s, TEAL)
    return c.result()


def plain_icon(scale, size, icon, col=INK_SOFT):
    c = Canvas(size, size, scale)
    icon(c, 0, 0, size, col)
    return c.result()


def meter_frame(scale, w, h):
    c = Canvas(w, h, scale)
    c.rrect(0.5, 0.5, w - 0.5, h - 0.5, 3, fill=(30, 41, 59), outline=(51, 65, 85))
    return c.result()


# ---------------------------------------------------------------- panels

def header_band(c, w, h):
    band = gradient(w, h, c.scale, TEAL, INDIGO, horizontal=True)
    # Soft concentric waves on the right: the brand's sound motif.
    for i, r in enumerate((h * 0.45, h * 0.8, h * 1.15)):
        band.arc(w - h * 0.1, h * 0.5, r, 120, 240, (255, 255, 255, 34 - i * 9), 1.5)
    c.img.alpha_composite(band.img)


def panel(scale, w, h, header, mark=True, title_size=19, words=True):
    c = Canvas(w, h, scale, bg=BODY + (255,))
    if header:
        header_band(c, w, header)
        if mark:
            ms = header * 0.5
            logo_mark(c, 16, (header - ms) / 2, ms)
            if words:
                wordmark(c, 16 + ms + 10, header / 2, title_size)
        c.line([(0, header), (w, header)], (15, 23, 42, 30), 1, round_caps=False)
    return c.result()


def details_card(scale, w, h):
    """The call details card of the main window, with a faint wave mark."""
    c = Canvas(w, h, scale)
    c.rrect(0.5, 1.5, w - 0.5, h - 0.5, 12, fill=(15, 23, 42, 20))
    c.rrect(0.5, 0.5, w - 0.5, h - 1.5, 12, fill=CARD, outline=LINE)
    for i, r in enumerate((26, 44, 62)):
        c.arc(w - 18, h / 2, r, 130, 230, (14, 124, 134, 30 - i * 8), 2)
    return c.result()


def card_panel(scale, w, h):
    """A white card with an accent bar: pop-up messages."""
    c = Canvas(w, h, scale, bg=CARD + (255,))
    c.d.rectangle(c.p(0, 0, 6, h), fill=TEAL)
    c.d.rectangle(c.p(0, h - 1, w, h), fill=LINE)
    return c.result()


def splash(scale, tagline):
    w, h = 480, 300
    c = gradient(w, h, scale, TEAL, INDIGO)
    for i, r in enumerate((70, 130, 190, 250)):
        c.arc(w + 20, h * 0.5, r, 120, 240, (255, 255, 255, 40 - i * 9), 2)
    logo_mark(c, 40, 86, 96)
    wordmark(c, 156, 122, 40)
    # The largest size up to 16 at which the tagline ends 16 px before the edge.
    size = 16
    while size > 9 and font(size * c.k, False).getlength(tagline) / c.k > w - 158 - 16:
        size -= 0.5
    c.text(158, 166, tagline, size, (224, 242, 241), bold=False, anchor="lm")
    return c.result()


# ---------------------------------------------------------------- animation & icon

def spinner_frames(scale, size=64, count=12):
    frames = []
    for f in range(count):
        c = Canvas(size, size, scale, bg=BODY + (255,))
        cx = cy = size / 2
        for i in range(count):
            ang = 2 * math.pi * i / count - math.pi / 2
            age = (f - i) % count
            alpha = max(0.12, 1.0 - age / (count * 0.75))
            col = tuple(round(b + (t - b) * alpha) for t, b in zip(TEAL, BODY))
            r0, r1 = size * 0.22, size * 0.40
            c.line([(cx + r0 * math.cos(ang), cy + r0 * math.sin(ang)),
                    (cx + r1 * math.cos(ang), cy + r1 * math.sin(ang))], col, size * 0.07)
        frames.append(c.result().convert("RGB"))
    return frames


def save_gif(frames, path):
    pal = [f.quantize(colors=64, method=Image.MEDIANCUT, dither=Image.Dither.NONE) for f in frames]
    pal[0].save(path, save_all=True, append_images=pal[1:], duration=80, loop=0, optimize=False,
                disposal=1)


def app_icon():
    sizes = (16, 24, 32, 48, 64, 128, 256)
    images = []
    for s in sizes:
        c = Canvas(s, s, 1)
        logo_mark(c, 0, 0, s)
        images.append(c.result())
    images[-1].save(RES / "varnistrale.ico", sizes=[(s, s) for s in sizes], append_images=images[:-1])
    # The desktop entry's icon, in both scales like every other picture.
    images[sizes.index(128)].save(RES / "varnistrale.png", optimize=True)
    images[-1].save(RES / "varnistrale@2x.png", optimize=True)


# ---------------------------------------------------------------- main

def main():
    for key, label, letters in DIAL_KEYS:
        for st in STATES:
            both_scales(f"key_{key}_{st}", lambda s: key_face(s, 80, 44, st, label, letters))
            both_scales(f"key_small_{key}_{st}",
                        lambda s: key_face(s, 57, 20, st, label, letters, radius=5))
    for st in STATES:
        both_scales(f"call_{st}", lambda s: action_button(s, 200, 48, st, GREEN, GREEN_HOVER,
                                                          GREEN_DARK, icon_handset, -135))
        both_scales(f"end_{st}", lambda s: action_button(s, 200, 48, st, RED, RED_HOVER, RED_DARK,
                                                         icon_handset))
        both_scales(f"call_small_{st}", lambda s: action_button(s, 104, 24, st, GREEN, GREEN_HOVER,
                                                                GREEN_DARK, icon_handset, -135))
        both_scales(f"end_small_{st}", lambda s: action_button(s, 104, 24, st, RED, RED_HOVER,
                                                               RED_DARK, icon_handset))
        both_scales(f"ok_{st}", lambda s: action_button(s, 104, 28, st, TEAL, (20, 150, 160),
                                                        TEAL_DARK, icon_check))
        both_scales(f"cancel_{st}", lambda s: action_button(s, 104, 28, st, (100, 116, 139),
                                                            (120, 136, 159), (71, 85, 105),
                                                            icon_cross))
        both_scales(f"retry_{st}", lambda s: action_button(s, 104, 28, st, (217, 119, 6),
                                                           (245, 158, 11), (180, 83, 9), icon_retry))
        both_scales(f"history_{st}", lambda s: square_button(s, 48, st, icon_clock))
        both_scales(f"countries_{st}", lambda s: square_button(s, 32, st, icon_globe))
        both_scales(f"history_small_{st}", lambda s: action_button(s, 104, 24, st, CARD, TEAL_TINT,
                                                                   (205, 235, 238), history_icon))
    for name, icon in (("mute_mic", icon_mic), ("mute_speaker", icon_speaker)):
        both_scales(f"{name}_off", lambda s: toggle(s, 32, icon, False))
        both_scales(f"{name}_on", lambda s: toggle(s, 32, icon, True))
    both_scales("icon_speaker", lambda s: plain_icon(s, 20, icon_speaker))
    both_scales("icon_mic", lambda s: plain_icon(s, 20, icon_mic))
    both_scales("slider_track", lambda s: slider_track(s, 100, 24))
    both_scales("slider_track_disabled", lambda s: slider_track(s, 100, 24, True))
    both_scales("card_details", lambda s: details_card(s, 264, 150))
    for name, icon in (("general", icon_gear), ("audio", icon_speaker), ("network", icon_globe),
                       ("log", icon_document)):
        both_scales(f"page_{name}", lambda s: page_icon(s, 32, icon))
    both_scales("slider_thumb", lambda s: slider_thumb(s, 20))
    both_scales("slider_thumb_disabled", lambda s: slider_thumb(s, 20, True))
    both_scales("meter_frame", lambda s: meter_frame(s, 112, 14))
    both_scales("bg_main", lambda s: panel(s, 320, 624, 72))
    both_scales("bg_main_minimal", lambda s: panel(s, 260, 282, 48, words=False))
    both_scales("bg_login", lambda s: panel(s, 360, 420, 96, title_size=24))
    both_scales("bg_login_minimal", lambda s: panel(s, 320, 300, 56, title_size=17))
    both_scales("bg_dialog_header", lambda s: panel(s, 720, 56, 56, title_size=17))
    both_scales("bg_popup", lambda s: card_panel(s, 360, 160))
    both_scales("about", lambda s: splash(s, "Internet calling, made simple"))
    # The layout names it "locale:skin/about.png": Spanish shows this copy.
    both_scales("about", lambda s: splash(s, "Llamadas por Internet, sin complicaciones"),
                SKIN / "es")
    both_scales("logo_mark", lambda s: (lambda c: (logo_mark(c, 0, 0, 48), c.result())[1])(
        Canvas(48, 48, s)))
    both_scales("splash", lambda s: splash(s, "Internet calling, made simple"), RES)
    both_scales("splash", lambda s: splash(s, "Llamadas por Internet, sin complicaciones"),
                RES / "es")
    for scale, suffix in ((1, ""), (2, "@2x")):
        save_gif(spinner_frames(scale), RES / f"logging_in{suffix}.gif")
    app_icon()


if __name__ == "__main__":
    main()
