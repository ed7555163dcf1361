#!/usr/bin/env python3
"""The layout of a picture of syslog-burst-check, measured: every text's box
(its characters' advance widths in the font the picture names first, DejaVu
Sans, read from the font file; its height the font's cap height and
descender) inside the picture, the graph's labels inside the graph's frame,
no two texts covering each other, each burst's band and each missing mark
big enough to see; in a ramp's picture, each latency band, each bar that
is not empty and the knee's span big enough to see, the bands and the
steps' labels inside the latency graph. Prints a line for each fault,
nothing when there is none; with --boxes, each text's box instead. With --renderer, the widths
it measures held to what rsvg-convert draws: a few labels rendered alone,
the span of their ink against the width measured.

usage: plot_layout.py [--boxes] PICTURE.svg | --renderer
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib
import xml.etree.ElementTree as ET

NS = "{http://www.w3.org/2000/svg}"
FONTS = "/usr/share/fonts/truetype/dejavu"
# Of the font size: above the baseline (the capitals' height) and below it
# (the descender).
CAP = 0.73
DESCENT = 0.24
# How far two boxes may reach into each other, in pixels, for rounding.
SLACK = 0.5
LEAST_BAND = (8, 4)
LEAST_MARK = (5, 5)
# The ramp's picture: a latency band and a bar that is not empty, and the
# knee's span.
LEAST_RAMP_MARK = (2, 2)
LEAST_KNEE = (4, 4)
RAMP_BARS = ("rate-bar", "loss-bar", "accounted-bar", "cpu-bar")


def font_advances(path):
    """The font's advance width of each character it maps, in font sizes."""
    d = open(path, "rb").read()
    tables = {}
    for i in range(struct.unpack(">H", d[4:6])[0]):
        tag, _, off, ln = struct.unpack(">4sIII", d[12 + 16 * i:28 + 16 * i])
        tables[tag.decode()] = off
    upem = struct.unpack(">H", d[tables["head"] + 18:tables["head"] + 20])[0]
    metrics = struct.unpack(">H", d[tables["hhea"] + 34:tables["hhea"] + 36])[0]
    hmtx = tables["hmtx"]
    cmap = tables["cmap"]
    sub = None
    for i in range(struct.unpack(">H", d[cmap + 2:cmap + 4])[0]):
        pid, eid, off = struct.unpack(">HHI", d[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
        if (pid, eid) == (3, 1):
            sub = cmap + off
    seg = struct.unpack(">H", d[sub + 6:sub + 8])[0] // 2
    at = sub + 14
    ends = struct.unpack(">%dH" % seg, d[at:at + 2 * seg])
    at += 2 * seg + 2
    starts = struct.unpack(">%dH" % seg, d[at:at + 2 * seg])
    at += 2 * seg
    deltas = struct.unpack(">%dh" % seg, d[at:at + 2 * seg])
    at += 2 * seg
    offsets = struct.unpack(">%dH" % seg, d[at:at + 2 * seg])
    advances = {}
    for i in range(seg):
        for c in range(starts[i], ends[i] + 1):
            if c == 0xFFFF:
                continue
            if offsets[i] == 0:
                g = (c + deltas[i]) & 0xFFFF
            else:
                p = at + 2 * i + offsets[i] + 2 * (c - starts[i])
                g = struct.unpack(">H", d[p:p + 2])[0]
                g = (g + deltas[i]) & 0xFFFF if g else 0
            g = min(g, metrics - 1)
            advances[chr(c)] = struct.unpack(">H", d[hmtx + 4 * g:hmtx + 4 * g + 2])[0] / upem
    return advances


REGULAR = font_advances(os.path.join(FONTS, "DejaVuSans.ttf"))
BOLD = font_advances(os.path.join(FONTS, "DejaVuSans-Bold.ttf"))


def width_of(text, size, bold):
    advances = BOLD if bold else REGULAR
    return sum(advances.get(c, 1.0) for c in text) * size


def texts(root):
    """Each text element with the attributes it has or inherits, and the
    classes of the groups it is in."""
    found = []

    def walk(e, inherited, classes):
        here = dict(inherited)
        for k in ("font-size", "text-anchor", "font-weight"):
            if e.get(k) is not None:
                here[k] = e.get(k)
        inside = classes + e.get("class", "").split()
        if e.tag == NS + "text":
            found.append((e, here, inside))
            return
        for child in e:
            walk(child, here, inside)

    walk(root, {"font-size": "16", "text-anchor": "start", "font-weight": "normal"}, [])
    return found


def box_of(e, attributes):
    """The text's box: left, top, right, bottom."""
    text = "".join(e.itertext())
    size = float(attributes["font-size"])
    width = width_of(text, size, attributes["font-weight"] == "bold")
    anchor = attributes["text-anchor"]
    transform = e.get("transform", "")
    if transform.startswith("translate("):
        # translate(X Y) rotate(-90): the text runs upwards from X, Y.
        x, y = (float(v) for v in transform[len("translate("):transform.index(")")].split())
        assert "rotate(-90)" in transform, transform
        along = {"start": (0, width), "middle": (-width / 2, width / 2), "end": (-width, 0)}[anchor]
        return text, (x - CAP * size, y - along[1], x + DESCENT * size, y - along[0])
    x = float(e.get("x", 0))
    y = float(e.get("y", 0))
    x0 = {"start": x, "middle": x - width / 2, "end": x - width}[anchor]
    return text, (x0, y - CAP * size, x0 + width, y + DESCENT * size)


def inside(box, frame):
    return (box[0] >= frame[0] - SLACK and box[1] >= frame[1] - SLACK and
            box[2] <= frame[2] + SLACK and box[3] <= frame[3] + SLACK)


def overlap(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]) > SLACK and min(a[3], b[3]) - max(a[1], b[1]) > SLACK


def rect_of(e):
    x, y = float(e.get("x")), float(e.get("y"))
    return (x, y, x + float(e.get("width")), y + float(e.get("height")))


def faults(path, show_boxes=False):
    root = ET.parse(path).getroot()
    canvas = (0, 0, float(root.get("width")), float(root.get("height")))
    graphs = [rect_of(e) for e in root.iter(NS + "rect") if e.get("class") == "graph"]
    out = []
    boxes = []
    for e, attributes, classes in texts(root):
        text, box = box_of(e, attributes)
        if show_boxes:
            out.append("%r %.1f %.1f %.1f %.1f" % ((text,) + box))
        boxes.append((text, box))
        if not inside(box, canvas):
            out.append("%r leaves the picture: %.1f %.1f %.1f %.1f" % ((text,) + box))
        in_graph = "graph-labels" in classes or "step-marks" in classes
        if in_graph and graphs and not inside(box, graphs[0]):
            out.append("graph label %r leaves the graph: %.1f %.1f %.1f %.1f" % ((text,) + box))
    if show_boxes:
        return out
    for i in range(len(boxes)):
        for j in range(i + 1, len(boxes)):
            if overlap(boxes[i][1], boxes[j][1]):
                out.append("%r covers %r" % (boxes[i][0], boxes[j][0]))
    for e in root.iter(NS + "rect"):
        kind = e.get("class")
        if kind in ("latency-band", "knee") or kind in RAMP_BARS:
            r = rect_of(e)
            least = LEAST_KNEE if kind == "knee" else LEAST_RAMP_MARK
            empty = kind in RAMP_BARS and r[3] - r[1] == 0
            if not empty and (r[2] - r[0] < least[0] - SLACK or r[3] - r[1] < least[1] - SLACK):
                out.append("%s too small to see: %.1f by %.1f" % (kind, r[2] - r[0], r[3] - r[1]))
            if kind == "latency-band" and graphs and not inside(r, graphs[0]):
                out.append("a latency band leaves the graph")
            continue
        if kind not in ("burst", "missing"):
            continue
        r = rect_of(e)
        least = LEAST_BAND if kind == "burst" else LEAST_MARK
        title = e.find(NS + "title")
        name = title.text if title is not None else kind
        if r[2] - r[0] < least[0] - SLACK or r[3] - r[1] < least[1] - SLACK:
            out.append("%s too small to see: %.1f by %.1f" % (name, r[2] - r[0], r[3] - r[1]))
        if graphs and not inside(r, graphs[0]):
            out.append("%s leaves the graph" % name)
    return out


def png_rows(path):
    """The rows of an 8-bit RGB or RGBA PNG, unfiltered, and its channels."""
    data = open(path, "rb").read()
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = ihdr
    channels = {2: 3, 6: 4}[colour]
    assert depth == 8 and interlace == 0
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prior = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prior[i]
            c = prior[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prior = line
    return rows, channels, width


# Labels of the pictures' kinds, each with its size and weight.
SAMPLES = [("burst 2: none received", 12, False), ("missing 1700201-2550000", 12, False),
           ("dropped 1.69M", 12, False), ("time since the run's first message (s)", 14, False),
           ("syslog-burst-check: 3 senders: overall loss", 22, True)]


def renderer_faults():
    out = []
    with tempfile.TemporaryDirectory() as scratch:
        for text, size, bold in SAMPLES:
            svg = os.path.join(scratch, "label.svg")
            png = os.path.join(scratch, "label.png")
            with open(svg, "w") as f:
                f.write('<svg xmlns="http://www.w3.org/2000/svg" width="700" height="40" '
                        'font-family="DejaVu Sans, Verdana, Arial, sans-serif">'
                        '<rect width="700" height="40" fill="#fff"/>'
                        '<text x="20" y="30" font-size="%d"%s>%s</text></svg>' %
                        (size, ' font-weight="bold"' if bold else "", text))
            subprocess.run(["rsvg-convert", "-o", png, svg], check=True)
            rows, channels, width = png_rows(png)
            inked = [x for x in range(width)
                     if any(r[x * channels:x * channels + 3] != b"\xff\xff\xff" for r in rows)]
            ink = inked[-1] - inked[0] + 1 if inked else 0
            measured = width_of(text, size, bold)
            # The ink starts after the first character's side bearing and
            # ends before the last one's: a little narrower, never wider.
            if not measured - size * 0.4 <= ink <= measured + 1:
                out.append("%r at %d: rendered %d pixels wide, measured %.1f" %
                           (text, size, ink, measured))
    return out


if __name__ == "__main__":
    if sys.argv[1] == "--renderer":
        lines = renderer_faults()
    else:
        lines = faults(sys.argv[-1], sys.argv[1] == "--boxes")
    for line in lines:
        print(line)
