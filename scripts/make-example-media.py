#!/usr/bin/env python3
"""Writes the example trains' cab pictures (PNG) and sounds (WAV) into
examples/emu, examples/diesel and examples/steam.

The files are small, drawn from a few shapes and tones, and the same on
every run (no clock, no randomness), so that they can be committed and
written again to the same bytes: run this after changing a picture or a
sound here, then commit what it wrote. panel2.cfg and sound.cfg in each
folder name these files; `atshost check --train examples/NAME` tells when
one of them is missing.

Usage: scripts/make-example-media.py [EXAMPLES_DIR]
"""
import math
import os
import struct
import sys
import zlib

BLUE = (0, 0, 255)  # the panels' transparent colour

# ---------------------------------------------------------------- pictures


class Picture:
    def __init__(self, width, height, fill=BLUE):
        self.width, self.height = width, height
        self.rows = [[fill] * width for _ in range(height)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.rows[y][x] = colour

    def disc(self, cx, cy, r, colour):
        for y in range(self.height):
            for x in range(self.width):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.rows[y][x] = colour

    def ring(self, cx, cy, r, width, colour):
        for y in range(self.height):
            for x in range(self.width):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r - width <= d <= r:
                    self.rows[y][x] = colour

    def text(self, x, y, chars, colour, scale=2):
        for i, c in enumerate(chars):
            for row, bits in enumerate(GLYPHS[c]):
                for col in range(3):
                    if bits[col] == "#":
                        self.rect(x + (i * 4 + col) * scale, y + row * scale,
                                  x + (i * 4 + col + 1) * scale, y + (row + 1) * scale, colour)

    def png(self):
        raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in self.rows)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


GLYPHS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"], "3": ["###", "..#", "###", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"], "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"], "7": ["###", "..#", "..#", "..#", "..#"],
    "8": ["###", "#.#", "###", "#.#", "###"], "9": ["###", "#.#", "###", "..#", "###"],
    "N": ["#.#", "###", "###", "###", "#.#"], "F": ["###", "#..", "##.", "#..", "#.."],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"], " ": ["...", "...", "...", "...", "..."],
}


def lamp(colour, size=20):
    p = Picture(size, size)
    p.disc(size / 2, size / 2, size / 2 - 1, (40, 40, 40))
    p.disc(size / 2, size / 2, size / 2 - 3, colour)
    return p


def needle(colour, length=56):
    p = Picture(6, length)
    p.rect(2, 0, 4, length, colour)
    p.rect(0, length - 6, 6, length, colour)
    return p


def strip(labels, colour, width=16, height=16):
    """A DigitalNumber's frames, one below the other from the top."""
    p = Picture(width, height * len(labels), (20, 20, 20))
    for i, label in enumerate(labels):
        p.text((width - (len(label) * 4 - 1) * 2) // 2, i * height + 3, label, colour)
    return p


def two_state_lamp(colour, size=20):
    """A lamp as a DigitalNumber: frame 0 dark, frame 1 lit."""
    p = Picture(size, 2 * size)
    p.disc(size / 2, size / 2, size / 2 - 1, (40, 40, 40))
    p.disc(size / 2, size / 2, size / 2 - 3, (70, 60, 40))
    p.disc(size / 2, size * 1.5, size / 2 - 1, (40, 40, 40))
    p.disc(size / 2, size * 1.5, size / 2 - 3, colour)
    return p


def desk(dials, lamps_at, tone):
    """The cab's background: a screen above, the desk below, a ring per dial."""
    p = Picture(512, 384, (90, 110, 130))
    p.rect(0, 200, 512, 384, tone)
    p.rect(0, 196, 512, 200, (30, 30, 30))
    for x, y, r in dials:
        p.disc(x, y, r, (235, 235, 225))
        p.ring(x, y, r, 3, (30, 30, 30))
    for x, y, w, h in lamps_at:
        p.rect(x, y, x + w, y + h, (25, 25, 25))
    return p


def bar(colour):
    """A LinearGauge's texture: the lit half on the left, shifted into view."""
    p = Picture(96, 10, (20, 20, 20))
    p.rect(0, 0, 48, 10, colour)
    return p


YELLOW, RED, GREEN, WHITE = (250, 210, 30), (230, 40, 30), (60, 200, 80), (240, 240, 240)
AMBER, CYAN = (250, 150, 20), (140, 200, 255)

PICTURES = {
    "emu": {
        "panel/desk.png": desk([(130, 290, 55), (382, 290, 55), (256, 330, 26)],
                               [(180, 220, 152, 28), (180, 258, 152, 28), (10, 210, 40, 170),
                                (462, 210, 40, 170), (200, 352, 112, 22)], (70, 70, 80)),
        "panel/needle.png": needle(WHITE),
        "panel/needle_red.png": needle(RED, 44),
        "panel/wiper.png": needle((20, 20, 20), 28),
        "panel/digits.png": strip("0123456789", WHITE, 12, 16),
        "panel/reverser.png": strip("NFR", YELLOW),
        "panel/lamp_yellow.png": lamp(YELLOW),
        "panel/lamp_red.png": lamp(RED),
        "panel/lamp_amber.png": lamp(AMBER),
        "panel/lamp_green.png": lamp(GREEN),
        "panel/lamp_white.png": lamp(WHITE),
        "panel/drop.png": lamp(CYAN, 8),
    },
    "diesel": {
        "panel/desk.png": desk([(80, 290, 56), (220, 290, 56), (360, 290, 56)],
                               [(440, 220, 64, 150), (150, 220, 160, 24)], (95, 80, 60)),
        "panel/needle.png": needle(WHITE, 50),
        "panel/needle_red.png": needle(RED, 50),
        "panel/gear.png": strip("N1234", YELLOW),
        "panel/digits.png": strip("0123456789", WHITE, 12, 16),
        "panel/lamp_red.png": lamp(RED),
        "panel/lamp_green.png": lamp(GREEN),
        "panel/lamp_white.png": lamp(WHITE),
        "panel/fuel_low.png": two_state_lamp(AMBER),
        "panel/bar.png": bar(GREEN),
    },
    "steam": {
        "panel/desk.png": desk([(70, 270, 50), (190, 270, 50), (310, 270, 50), (430, 270, 50)],
                               [(20, 340, 90, 26), (250, 336, 60, 36)], (60, 50, 45)),
        "panel/needle.png": needle((20, 20, 20), 44),
        "panel/needle_red.png": needle(RED, 44),
        "panel/water.png": bar((80, 140, 230)),
        "panel/lamp_green.png": lamp(GREEN),
        "panel/lamp_white.png": lamp(WHITE),
        "panel/lamp_amber.png": lamp(AMBER),
    },
}

# ------------------------------------------------------------------ sounds

RATE = 11025


def tone(parts):
    """parts: (seconds, [frequencies], volume 0..1, decay per second)."""
    samples = []
    for seconds, freqs, volume, decay in parts:
        n = int(seconds * RATE)
        for i in range(n):
            t = i / RATE
            v = sum(math.sin(2 * math.pi * f * t) for f in freqs) / max(1, len(freqs))
            samples.append(v * volume * math.exp(-decay * t))
    return samples


def rumble(seconds, base, volume):
    """A motor's sound: a low note with its harmonics, beating slowly."""
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(math.sin(2 * math.pi * base * k * t) / k for k in range(1, 6))
        out.append(volume * v / 2.3 * (0.8 + 0.2 * math.sin(2 * math.pi * 3 * t)))
    return out


def wav(samples):
    data = bytes(max(0, min(255, int(round(128 + 127 * s)))) for s in samples)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE, 1, 8) + b"data" +
            struct.pack("<I", len(data)) + data)


HORN = tone([(0.6, [370, 466], 0.8, 0)])
SOUNDS = {
    "emu": {
        "sounds/aws_horn.wav": tone([(0.5, [800], 0.7, 0)]),
        "sounds/aws_bell.wav": tone([(0.6, [1320, 2640], 0.8, 6)]),
        "sounds/tpws_alarm.wav": tone([(0.25, [660], 0.7, 0), (0.25, [880], 0.7, 0)]),
        "sounds/overspeed.wav": tone([(0.15, [1500], 0.6, 0), (0.15, [], 0, 0)]),
        "sounds/vigilance.wav": tone([(0.2, [1000], 0.6, 0), (0.2, [], 0, 0)]),
        "sounds/wiper.wav": rumble(0.4, 90, 0.5),
        "sounds/drop1.wav": tone([(0.05, [2200], 0.5, 60)]),
        "sounds/drop2.wav": tone([(0.05, [2600], 0.5, 60)]),
        "sounds/drop3.wav": tone([(0.05, [3100], 0.5, 60)]),
        "sounds/horn.wav": HORN,
    },
    "diesel": {
        "sounds/gear_up.wav": tone([(0.2, [180, 360], 0.8, 12)]),
        "sounds/gear_down.wav": tone([(0.2, [140, 280], 0.8, 12)]),
        "sounds/overheat.wav": tone([(0.3, [520], 0.7, 0), (0.3, [], 0, 0)]),
        "sounds/engine.wav": rumble(0.5, 45, 0.7),
        "sounds/horn.wav": HORN,
    },
    "steam": {
        "sounds/whistle.wav": tone([(0.7, [740, 1110], 0.7, 0)]),
        "sounds/injector.wav": rumble(0.4, 300, 0.3),
    },
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    examples = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    for train, pictures in PICTURES.items():
        for name, picture in pictures.items():
            write(os.path.join(examples, train, name), picture.png())
    for train, sounds in SOUNDS.items():
        for name, samples in sounds.items():
            write(os.path.join(examples, train, name), wav(samples))


if __name__ == "__main__":
    main()
