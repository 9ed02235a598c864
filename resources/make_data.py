#!/usr/bin/env python3
"""Writes the install's shipped data: data/Manual.pdf (one page per help
destination, each a named destination a viewer can jump to) and the three
graph bitmaps in data/Images; the program's icon and the setup files' icon
in packaging/icons (hicolor PNGs). Plain Python, no libraries.

    python3 resources/make_data.py
"""
import math
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent / "data"
ICONS = pathlib.Path(__file__).resolve().parent.parent / "packaging" / "icons" / "hicolor"
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]

SECTIONS = [
    ("0", "QEL - Contents",
     "QEL manages a network of active studio loudspeakers and subwoofers through the QEL Network "
     "Interface. Press F1 in any window to open this manual at the page for that window."),
    ("20", "Welcome", "Start a new System Setup with the wizard, or try the wizard in demo mode."),
    ("29", "Introduction and rapid cabling", "Choose the manual path or a preset system (stereo to 7.1)."),
    ("30", "Signal format", "Analog, or AES/EBU digital in single or dual wire mode."),
    ("31", "Cables and connections", "Name the cables and tell each loudspeaker which cable feeds it."),
    ("32", "Groups", "Collect channels into groups; the active group plays."),
    ("33", "Acoustic method", "Set the acoustics by hand with the wizard, or calibrate the room."),
    ("34", "Room calibration", "Measure each loudspeaker at the listening positions with the microphone."),
    ("36", "Loudspeaker pairs", "Choose the symmetric pairs the calibration treats alike."),
    ("37", "Subwoofer phase alignment", "Align each subwoofer with the main loudspeakers."),
    ("39", "The main window",
     "Master level, Mute All, Dim, bass management bypass, three presets, and the group list with "
     "solo and mute per channel. The level reaches the loudspeakers within half a second."),
    ("43", "System Setup editor", "Loudspeakers, groups, cables, the system delay and the equaliser bypass."),
    ("44", "Replacing a loudspeaker", "Move a record to a new loudspeaker of the same model."),
    ("46", "Loudspeaker acoustic settings", "Level, delay, axis, shelving and notch filters."),
    ("49", "Subwoofer settings", "Level, delay, phase, crossover, LFE and notch filters."),
    ("53", "Response view", "Measured and optimised responses with smoothing."),
    ("60", "Recent setups and loudspeakers online", "Open a recent setup or see what the network holds."),
    ("65", "Reference level and compact volume", "Calibrate the sound pressure readout; the small fader."),
    ("67", "Knob settings", "Which functions of the PowerMate knob are switched off."),
]


def pdf_text(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def wrap(text, width=80):
    lines, line = [], ""
    for word in text.split():
        if len(line) + len(word) + 1 > width:
            lines.append(line)
            line = word
        else:
            line = (line + " " + word).strip()
    if line:
        lines.append(line)
    return lines


def write_manual(path):
    objects = []  # bodies; object n is objects[n - 1]

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages = add(None)
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    bold = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>")
    page_ids = []
    for name, title, body in SECTIONS:
        ops = ["BT", "/F2 20 Tf", "72 740 Td", "(%s) Tj" % pdf_text(title), "/F1 11 Tf", "0 -34 Td"]
        for line in wrap(body):
            ops += ["(%s) Tj" % pdf_text(line), "0 -16 Td"]
        ops += ["0 -30 Td", "/F1 9 Tf", "(Help destination %s) Tj" % name, "ET"]
        stream = "\n".join(ops).encode("latin-1")
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        page_ids.append(add(("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] "
                             "/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> /Contents %d 0 R >>"
                             % (pages, font, bold, content)).encode()))
    kids = " ".join("%d 0 R" % p for p in page_ids)
    objects[pages - 1] = ("<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(page_ids))).encode()
    dests = " ".join("/%s [%d 0 R /XYZ 0 792 0]" % (s[0], p) for s, p in zip(SECTIONS, page_ids))
    objects[catalog - 1] = ("<< /Type /Catalog /Pages %d 0 R /Dests << %s >> >>" % (pages, dests)).encode()

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    path.write_bytes(bytes(out))


def write_bmp(path, width, height, pixel):
    """24-bit bottom-up BMP; pixel(x, y) gives (r, g, b) with y = 0 at the top."""
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + b"\0" * (row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    path.write_bytes(header + info + data)


def response_view_grid():
    """The response view's 600 x 210 picture: columns at every 1..9 of a
    decade from 10 Hz to 20 kHz where the view draws them, trunc((log10(f) - 1)
    x (width / (log10(24000) - 1) - 2)), decades darker; a row every 10 dB,
    30 px apart around the 0 dB row trunc(210 x 3/7 - 3) = 87 (darker)."""
    width, height = 600, 210
    per_decade = width / (math.log10(24000.0) - 1) - 2
    zero_row = math.trunc(height * 3 / 7 - 3)
    rows = {row: row == zero_row for row in range(zero_row % 30, height, 30)}
    columns = {}
    for decade in (10.0, 100.0, 1000.0, 10000.0):
        for m in range(1, 10):
            f = decade * m
            if f <= 20000.0:
                columns[math.trunc((math.log10(f) - 1) * per_decade)] = m == 1
    columns[math.trunc((math.log10(20000.0) - 1) * per_decade)] = True
    background, minor, major = (0xFF, 0xFF, 0xFF), (0xD0, 0xD5, 0xDA), (0x8A, 0x94, 0x9E)

    def pixel(x, y):
        if x in columns:
            return major if columns[x] else minor
        if y in rows:
            return major if rows[y] else minor
        return background

    return width, height, pixel


def plot_grid(f_low, f_high):
    """A response graph's empty 317 x 200 plot from f_low to f_high, as the
    editors' grid painter draws it: lines at every 1..9 of a decade within
    the plot (decades darker) over rows 49 (0 dB, darker), 99, 149 and 199.
    Columns are the marker's: truncated a thousandth above."""
    width, height, left = 317, 200, 35
    per_decade = width / (math.log10(f_high) - math.log10(f_low))
    zero_row = height // 4 - 1
    rows = {row: row == zero_row for row in range(zero_row, height, 50)}
    columns = {}
    decade = 10.0 ** math.floor(math.log10(f_low))
    while decade <= f_high:
        for m in range(1, 10):
            f = decade * m
            if f_low <= f <= f_high:
                x = (math.log10(f) - math.log10(f_low)) * per_decade + left
                column = math.trunc(x + 1.0e-3) - left
                if 0 <= column < width:
                    columns[column] = m == 1
        decade *= 10.0
    background, minor, major = (0xF4, 0xF6, 0xF8), (0xC8, 0xCE, 0xD4), (0x8A, 0x94, 0x9E)

    def pixel(x, y):
        if x in columns:
            return major if columns[x] else minor
        if y in rows:
            return major if rows[y] else minor
        return background

    return width, height, pixel


def write_png(path, size, pixel):
    """RGBA, 8 bits a channel; pixel(x, y) gives (r, g, b, a)."""
    raw = bytearray()
    for y in range(size):
        raw.append(0)  # no filter
        for x in range(size):
            raw.extend(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def loudspeaker_icon(size, document):
    """A loudspeaker front (cabinet, woofer, tweeter); on a page with a folded corner for the setup files."""
    samples = 4

    def shade(u, v):
        # u, v in 0..1; returns (r, g, b, a) of one sample.
        if document:
            if not (0.12 <= u <= 0.88 and 0.04 <= v <= 0.96) or (u - 0.64) > (v - 0.04):
                return None
            edge = min(u - 0.12, 0.88 - u, v - 0.04, 0.96 - v)
            if edge < 0.03 or abs((u - 0.64) - (v - 0.04)) < 0.03:
                return (0x5A, 0x64, 0x6E, 255)
            cu, cv, scale = 0.5, 0.58, 0.55
        else:
            cu, cv, scale = 0.5, 0.5, 1.0
        x, y = (u - cu) / scale + 0.5, (v - cv) / scale + 0.5
        if 0.18 <= x <= 0.82 and 0.06 <= y <= 0.94:
            rx, ry = min(x - 0.18, 0.82 - x), min(y - 0.06, 0.94 - y)
            if not (rx < 0.08 and ry < 0.08 and math.hypot(0.08 - rx, 0.08 - ry) > 0.08):
                for (px, py, r_out, cone) in ((0.5, 0.64, 0.24, (0x2E, 0x8B, 0xC9)), (0.5, 0.25, 0.1, (0xE8, 0xA3, 0x3D))):
                    d = math.hypot(x - px, y - py)
                    if d < r_out * 0.35:
                        return (0x1B, 0x22, 0x2A, 255)
                    if d < r_out:
                        return cone + (255,)
                    if d < r_out + 0.035:
                        return (0xB8, 0xC2, 0xCC, 255)
                return (0x2B, 0x33, 0x3C, 255)
        return (0xF4, 0xF6, 0xF8, 255) if document else None

    def pixel(px, py):
        total = [0, 0, 0, 0]
        for sy in range(samples):
            for sx in range(samples):
                c = shade((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                if c:
                    for i in range(3):
                        total[i] += c[i] * c[3]
                    total[3] += c[3]
        n = samples * samples
        if total[3] == 0:
            return (0, 0, 0, 0)
        return tuple(int(total[i] / total[3]) for i in range(3)) + (int(total[3] / n),)

    return pixel


def write_icons():
    for size in ICON_SIZES:
        folder = ICONS / f"{size}x{size}"
        write_png(folder / "apps" / "qel.png", size, loudspeaker_icon(size, False))
        write_png(folder / "mimetypes" / "application-x-qel-setup.png", size, loudspeaker_icon(size, True))


def main():
    (ROOT / "Images").mkdir(parents=True, exist_ok=True)
    write_manual(ROOT / "Manual.pdf")
    # The loudspeaker's plot, 20 Hz to 24 kHz, and the subwoofer's, 10 to 150 Hz.
    write_bmp(ROOT / "Images" / "filterlog.bmp", *plot_grid(20.0, 24000.0))
    write_bmp(ROOT / "Images" / "Sublog.bmp", *plot_grid(10.0, 150.0))
    # The response view's grid, 10 Hz to 20 kHz; the calibration's result graph draws on it too.
    write_bmp(ROOT / "Images" / "logx.bmp", *response_view_grid())
    write_icons()


if __name__ == "__main__":
    main()
