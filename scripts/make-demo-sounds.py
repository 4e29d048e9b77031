#!/usr/bin/env python3
"""Writes the demo game's sounds into OUTPUT_DIR/sounds/ as WAV files (mono,
16-bit PCM, 22,050 samples a second): the shots of the laser, the cannon and
the missile, a small and a large explosion, the units' replies when they are
selected and when they take an order, the chime of a chat message and the
ping of a map mark.
gamedata/sounds.lua of the game names them.

    make-demo-sounds.py OUTPUT_DIR

Every sample comes from additions, subtractions, multiplications and
divisions of doubles and from Python's own seeded generator, never from the
platform's mathematics library: the files, and with them the game archive's
checksum that peers compare, are byte-identical on every machine.
"""
import os
import random
import struct
import sys

RATE = 22050
PI = 3.141592653589793
TWO_PI = 2.0 * PI


def sine(x):
    """sin(x) for any x, from a polynomial on [-pi/2, pi/2] (error below 1e-9)."""
    x -= TWO_PI * int(x / TWO_PI)
    if x > PI:
        x -= TWO_PI
    elif x < -PI:
        x += TWO_PI
    if x > PI / 2:
        x = PI - x
    elif x < -PI / 2:
        x = -PI - x
    x2 = x * x
    # Taylor terms to x^13: enough on this interval for 16-bit samples.
    term, total = x, x
    for n in range(1, 7):
        term *= -x2 / ((2 * n) * (2 * n + 1))
        total += term
    return total


class Voice:
    """A sound's samples, built by adding tones and noise with envelopes."""

    def __init__(self, seconds):
        self.samples = [0.0] * int(seconds * RATE)

    def tone(self, start_hz, end_hz, gain, attack=0.004, decay=8.0, harmonics=(1.0,)):
        """A tone gliding from start_hz to end_hz (each sample multiplies the
        frequency by one factor), rising over `attack` seconds, then falling by
        a factor e^-decay each second."""
        n = len(self.samples)
        glide = _root(end_hz / start_hz, n)
        fall = _decay_factor(decay)
        freq, phase, level = start_hz, 0.0, 1.0
        rise = max(1, int(attack * RATE))
        for i in range(n):
            env = level * (i / rise if i < rise else 1.0)
            value = 0.0
            for k, weight in enumerate(harmonics, start=1):
                value += weight * sine(phase * k)
            self.samples[i] += gain * env * value
            phase += TWO_PI * freq / RATE
            if phase > TWO_PI:
                phase -= TWO_PI
            freq *= glide
            if i >= rise:
                level *= fall

    def noise(self, seed, gain, smooth, attack=0.002, decay=6.0, swell=0.0):
        """Seeded white noise through a one-pole low-pass filter (`smooth` near
        0 dark, near 1 bright), with the envelope of `tone`; `swell` seconds of
        slow rise first, as of a rocket's motor catching."""
        rng = random.Random(seed)
        fall = _decay_factor(decay)
        rise = max(1, int(max(attack, swell) * RATE))
        held, level = 0.0, 1.0
        for i in range(len(self.samples)):
            held += smooth * ((rng.random() * 2.0 - 1.0) - held)
            env = level * (i / rise if i < rise else 1.0)
            self.samples[i] += gain * env * held
            if i >= rise:
                level *= fall

    def at(self, seconds):
        """A voice of the remaining length that adds into this one from `seconds` on."""
        return _Offset(self, int(seconds * RATE))

    def pcm(self):
        peak = max(1e-9, max(abs(s) for s in self.samples))
        scale = min(1.0, 0.9 / peak) * 32767.0
        out = bytearray()
        for s in self.samples:
            out += struct.pack("<h", max(-32768, min(32767, int(round(s * scale)))))
        return bytes(out)


class _Offset(Voice):
    def __init__(self, parent, offset):
        self.parent, self.offset = parent, offset
        self.samples = [0.0] * (len(parent.samples) - offset)

    def done(self):
        for i, s in enumerate(self.samples):
            self.parent.samples[self.offset + i] += s


def _root(ratio, n):
    """ratio ** (1 / n) by bisection: plain arithmetic only."""
    lo, hi = (ratio, 1.0) if ratio < 1.0 else (1.0, ratio)
    for _ in range(200):
        mid = (lo + hi) / 2.0
        if _power(mid, n) < ratio:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2.0


def _power(x, n):
    result = 1.0
    while n:
        if n & 1:
            result *= x
        x *= x
        n >>= 1
    return result


def _decay_factor(per_second):
    """The per-sample factor e ** (-per_second / RATE), from its series: the
    exponent is tiny, so five terms hold every digit of a double."""
    y = -per_second / RATE
    return 1.0 + y * (1.0 + y / 2.0 * (1.0 + y / 3.0 * (1.0 + y / 4.0 * (1.0 + y / 5.0))))


def laser():
    v = Voice(0.22)
    v.tone(1400.0, 380.0, 0.8, decay=14.0, harmonics=(1.0, 0.0, 0.3))
    v.noise(11, 0.15, 0.6, decay=30.0)
    return v


def cannon():
    v = Voice(0.55)
    v.noise(21, 1.0, 0.09, decay=9.0)
    v.tone(72.0, 44.0, 0.7, decay=7.0)
    return v


def missile():
    v = Voice(0.7)
    v.noise(31, 0.9, 0.35, decay=5.0, swell=0.12)
    v.tone(260.0, 520.0, 0.2, attack=0.1, decay=5.0)
    return v


def explosion_small():
    v = Voice(0.8)
    v.noise(41, 1.0, 0.16, decay=6.5)
    v.tone(60.0, 38.0, 0.5, decay=6.0)
    return v


def explosion_large():
    v = Voice(1.5)
    v.noise(51, 1.0, 0.06, decay=3.2)
    v.tone(48.0, 30.0, 0.6, decay=3.0)
    tail = v.at(0.12)
    tail.noise(52, 0.5, 0.2, decay=5.0)
    tail.done()
    return v


def unit_select():
    v = Voice(0.08)
    v.tone(990.0, 990.0, 0.6, attack=0.003, decay=40.0)
    return v


def unit_ok():
    v = Voice(0.16)
    v.tone(660.0, 660.0, 0.5, attack=0.003, decay=45.0)
    second = v.at(0.07)
    second.tone(880.0, 880.0, 0.5, attack=0.003, decay=40.0)
    second.done()
    return v


def incoming_chat():
    v = Voice(0.22)
    v.tone(1320.0, 1320.0, 0.35, attack=0.003, decay=30.0)
    second = v.at(0.09)
    second.tone(1760.0, 1760.0, 0.35, attack=0.003, decay=25.0)
    second.done()
    return v


def map_point():
    v = Voice(0.3)
    v.tone(880.0, 1320.0, 0.4, attack=0.003, decay=12.0)
    return v


SOUNDS = {
    "laser": laser,
    "cannon": cannon,
    "missile": missile,
    "explosion_small": explosion_small,
    "explosion_large": explosion_large,
    "unit_select": unit_select,
    "unit_ok": unit_ok,
    "incoming_chat": incoming_chat,
    "map_point": map_point,
}


def wav(pcm):
    header = b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVE"
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    return header + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-demo-sounds.py OUTPUT_DIR")
    folder = os.path.join(sys.argv[1], "sounds")
    os.makedirs(folder, exist_ok=True)
    for name, make in sorted(SOUNDS.items()):
        with open(os.path.join(folder, name + ".wav"), "wb") as f:
            f.write(wav(make().pcm()))


if __name__ == "__main__":
    main()
