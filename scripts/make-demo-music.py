#!/usr/bin/env python3
"""Writes the demo game's music into OUTPUT_DIR/sounds/music/: "theme.mp3", a
loop of four bars (eight seconds at 120 beats a minute) of bass, chords and
an arpeggio, synthesised here and encoded as an MPEG-1 Layer I stream (mono,
32,000 samples a second, 128 kbit/s), which the engine's music stream plays.
The game's LuaUI plays it over and over.

    make-demo-music.py OUTPUT_DIR

The encoder is the plain form of the layer: the polyphase filter bank splits
each 384 samples into 32 bands of 12, every band carries its own scale factor
and a fixed number of bits (more for the low bands, where the music is,
none above 8 kHz). Its prototype filter is a windowed sinc.
The music stream is the only player of music the engine has: it takes Ogg
Vorbis or MPEG audio, and of these only the MPEG layer is simple enough to
write here with exact arithmetic.

Every sample comes from additions, subtractions, multiplications and
divisions of doubles, from correctly rounded sums (math.fsum) and from
integer arithmetic, never from the platform's other mathematics functions:
the file, and with it the game archive's checksum that peers compare, is
byte-identical on every machine.
"""
import math
import operator
import os
import sys

RATE = 32000
BITRATE = 128000
BANDS = 32
# samples of each band in a frame
BLOCKS = 12
FRAME_SAMPLES = BANDS * BLOCKS
FRAME_BYTES = 12 * BITRATE // RATE * 4
# bits per sample of each band: the bit budget of a frame less the header, the
# allocation and the scale factors, spent on the bands below 8 kHz
ALLOCATION = [8] * 4 + [7] * 4 + [6] * 4 + [5] * 4 + [0] * 16
PI = 3.141592653589793
TWO_PI = 2.0 * PI


def sine(x):
    """sin(x) for any x, from its Taylor series on [-pi/2, pi/2]."""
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
    term, total = x, x
    for n in range(1, 12):
        term = -term * x2 / ((2 * n) * (2 * n + 1))
        total += term
    return total


def cosine(x):
    return sine(x + PI / 2)


# ---- the music ---------------------------------------------------------------

BEAT = RATE // 2
LOOP = 16 * BEAT
TABLE_SIZE = 4096
SINE_TABLE = [sine(TWO_PI * i / TABLE_SIZE) for i in range(TABLE_SIZE + 1)]


def note(semitones_from_a4):
    """The frequency of a note: 440 Hz times the twelfth root of two per semitone."""
    root = 1.0
    # the twelfth root of two by Newton's method
    for _ in range(60):
        power = 1.0
        for _ in range(11):
            power *= root
        root -= (power * root - 2.0) / (12.0 * power)
    f = 440.0
    for _ in range(abs(semitones_from_a4)):
        f = f * root if semitones_from_a4 > 0 else f / root
    return f


def voice(out, start, length, freq, gain, harmonics, attack, release):
    """Adds a note of a few harmonics with a linear attack and release."""
    for h, (multiple, weight) in enumerate(harmonics):
        step = freq * multiple * TABLE_SIZE / RATE
        if step * 2 >= TABLE_SIZE:
            continue
        phase = 0.0
        for i in range(length):
            env = min(1.0, i / attack, (length - i) / release)
            k = int(phase)
            frac = phase - k
            s = SINE_TABLE[k] + (SINE_TABLE[k + 1] - SINE_TABLE[k]) * frac
            out[(start + i) % LOOP] += gain * weight * env * s
            phase += step
            if phase >= TABLE_SIZE:
                phase -= TABLE_SIZE


def compose():
    out = [0.0] * LOOP
    # A minor, F major, C major, G major: one bar each
    bars = [(-12, [0, 3, 7]), (-16, [-4, 0, 3]), (-21, [3, 7, 10]), (-14, [-2, 2, 5])]
    for bar, (bass, chord) in enumerate(bars):
        at = bar * 4 * BEAT
        for beat in range(4):
            voice(out, at + beat * BEAT, BEAT - 800, note(bass - 12), 0.22, [(1, 1.0), (2, 0.35), (3, 0.1)], 80,
                  3000)
        for tone in chord:
            voice(out, at, 4 * BEAT - 400, note(tone - 12), 0.06, [(1, 1.0), (2, 0.25)], 6000, 6000)
        arpeggio = [chord[0], chord[1], chord[2], chord[1] + 12, chord[2], chord[1], chord[0] + 12, chord[2]]
        for i, tone in enumerate(arpeggio):
            voice(out, at + i * BEAT // 2, BEAT // 2 - 400, note(tone), 0.07, [(1, 1.0), (3, 0.2)], 60, 4000)
    peak = max(abs(s) for s in out)
    return [s * 0.8 / peak for s in out]


# ---- the encoder -------------------------------------------------------------

# The prototype's cut-off against half a band (pi / 64): a little above it,
# the bands' responses add up nearly flat with the decoder's synthesis (the
# music comes back some 37 dB above the difference).
CUT_OFF = 1.17


def prototype():
    """The 512 taps of the analysis window: a lowpass around tap 256 under a
    Blackman window, signed as the filter bank's structure wants."""
    taps = []
    for n in range(512):
        m = n - 256
        ideal = CUT_OFF / 64.0 if m == 0 else sine(PI * m * CUT_OFF / 64.0) / (PI * m)
        w = 0.42 - 0.5 * cosine(TWO_PI * n / 512.0) + 0.08 * cosine(2.0 * TWO_PI * n / 512.0)
        sign = -1.0 if (n // 64) % 2 else 1.0
        # twice the gain: a band's cosine carries half of a tone's amplitude
        taps.append(2.0 * ideal * w * sign)
    return taps


WINDOW = prototype()
MATRIX = [[cosine((2 * i + 1) * (k - 16) * PI / 64.0) for k in range(64)] for i in range(BANDS)]


def scale_factors():
    """The layer's 63 scale factors, 2 times 2 to the -i/3."""
    third = 1.0
    for _ in range(60):
        third -= (third * third * third - 2.0) / (3.0 * third * third)
    values = [2.0]
    for _ in range(62):
        values.append(values[-1] / third)
    return values


SCALE_FACTORS = scale_factors()


def analyse(samples):
    """Band samples, 32 for every 32 input samples, by the polyphase filter bank."""
    history = [0.0] * 512
    bands = []
    for at in range(0, len(samples), BANDS):
        # the newest sample first
        history = samples[at:at + BANDS][::-1] + history[:512 - BANDS]
        z = list(map(operator.mul, WINDOW, history))
        y = [math.fsum(z[k::64]) for k in range(64)]
        bands.append([math.fsum(map(operator.mul, row, y)) for row in MATRIX])
    return bands


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def bytes(self, size):
        self.bits += [0] * (size * 8 - len(self.bits))
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2) for i in range(0, size * 8, 8))


def frame_bits():
    used = 32 + 4 * BANDS + sum(6 + BLOCKS * bits for bits in ALLOCATION if bits)
    assert used <= FRAME_BYTES * 8, used
    return used


def encode(samples):
    frame_bits()
    bitrate_index = {32: 1, 64: 2, 96: 3, 128: 4, 160: 5, 192: 6, 224: 7, 256: 8}[BITRATE // 1000]
    rate_index = {44100: 0, 48000: 1, 32000: 2}[RATE]
    out = bytearray()
    bands = analyse(samples)
    for f in range(0, len(bands) // BLOCKS * BLOCKS, BLOCKS):
        frame = bands[f:f + BLOCKS]
        w = BitWriter()
        # sync, MPEG-1, Layer I, no checksum; bit rate, sample rate, no padding, single channel
        w.put(0xFFF, 12)
        w.put(1, 1)
        w.put(3, 2)
        w.put(1, 1)
        w.put(bitrate_index, 4)
        w.put(rate_index, 2)
        w.put(0, 2)
        w.put(3, 2)
        w.put(0, 6)
        for bits in ALLOCATION:
            w.put(bits - 1 if bits else 0, 4)
        factors = []
        for band, bits in enumerate(ALLOCATION):
            if not bits:
                factors.append(None)
                continue
            peak = max(abs(frame[s][band]) for s in range(BLOCKS))
            index = 0
            while index < 62 and SCALE_FACTORS[index + 1] >= peak:
                index += 1
            factors.append(index)
            w.put(index, 6)
        for s in range(BLOCKS):
            for band, bits in enumerate(ALLOCATION):
                if not bits:
                    continue
                x = frame[s][band] / SCALE_FACTORS[factors[band]]
                levels = (1 << bits) - 1
                # the decoder's level c is (2c - (levels - 1)) / levels of the scale factor
                code = int((x * levels + levels - 1) / 2.0 + 0.5)
                w.put(max(0, min(levels - 1, code)), bits)
        out += w.bytes(FRAME_BYTES)
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-demo-music.py OUTPUT_DIR")
    folder = os.path.join(sys.argv[1], "sounds", "music")
    os.makedirs(folder, exist_ok=True)
    music = compose()
    # whole frames; the loop's end pads the last one
    padded = music + [0.0] * (-len(music) % FRAME_SAMPLES)
    with open(os.path.join(folder, "theme.mp3"), "wb") as f:
        f.write(encode(padded))


if __name__ == "__main__":
    main()
