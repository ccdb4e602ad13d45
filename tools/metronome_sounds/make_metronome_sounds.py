#!/usr/bin/env python3
"""Synthesises the metronome's three click/accent sound sets.

Every file is a PCM WAV: mono, 16 bit, 44100 Hz, exactly 9974 sample frames,
21708 bytes long (a JUNK chunk before the data chunk pads the header to that
size; every WAV reader skips it).  Only the standard library is used and no
random source, so the output is the same on every machine.

    python3 tools/metronome_sounds/make_metronome_sounds.py resources/metronome

Sets:
  1  woodblock: two inharmonic wooden modes struck by a short noise burst
  2  electronic beep: a soft square-ish beep with a quick exponential tail
  3  cowbell: two detuned metallic square partials through a resonance
The accent of each set is higher and brighter than its click.
"""
import math
import os
import struct
import sys

RATE = 44100
FRAMES = 9974
FILE_BYTES = 21708


class Noise:
    """Deterministic white noise (32-bit linear congruential generator)."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def fade_out(samples, fade_frames=441):
    """10 ms raised-cosine fade so the last sample is exactly silent."""
    n = len(samples)
    for i in range(fade_frames):
        g = 0.5 * (1.0 + math.cos(math.pi * (i + 1) / fade_frames))
        samples[n - fade_frames + i] *= g
    return samples


def normalise(samples, peak_db):
    peak = max(abs(s) for s in samples) or 1.0
    gain = 10.0 ** (peak_db / 20.0) / peak
    return [s * gain for s in samples]


def woodblock(f1, f2, seed):
    noise = Noise(seed)
    out = []
    for i in range(FRAMES):
        t = i / RATE
        attack = 1.0 - math.exp(-t / 0.0004)
        body = (math.sin(2 * math.pi * f1 * t) * math.exp(-t / 0.022)
                + 0.45 * math.sin(2 * math.pi * f2 * t) * math.exp(-t / 0.012))
        strike = 0.35 * noise.next() * math.exp(-t / 0.0015)
        out.append(attack * body + strike)
    return out


def beep(freq):
    out = []
    for i in range(FRAMES):
        t = i / RATE
        attack = min(1.0, t / 0.002)
        decay = math.exp(-max(0.0, t - 0.03) / 0.035)
        phase = 2 * math.pi * freq * t
        # fundamental with soft odd harmonics: rounder than a square wave
        tone = math.sin(phase) + 0.18 * math.sin(3 * phase) + 0.05 * math.sin(5 * phase)
        out.append(attack * decay * tone)
    return out


def cowbell(f1, f2):
    out = []
    # one-pole band emphasis around the partials keeps the square waves from buzzing
    lp = 0.0
    hp_prev_in = 0.0
    hp = 0.0
    a_lp = math.exp(-2 * math.pi * 3500.0 / RATE)
    a_hp = math.exp(-2 * math.pi * 400.0 / RATE)
    for i in range(FRAMES):
        t = i / RATE
        attack = min(1.0, t / 0.0008)
        env = 0.7 * math.exp(-t / 0.012) + 0.3 * math.exp(-t / 0.09)
        sq1 = 1.0 if math.sin(2 * math.pi * f1 * t) >= 0 else -1.0
        sq2 = 1.0 if math.sin(2 * math.pi * f2 * t) >= 0 else -1.0
        x = attack * env * (sq1 + sq2)
        lp = (1 - a_lp) * x + a_lp * lp
        hp = a_hp * (hp + lp - hp_prev_in)
        hp_prev_in = lp
        out.append(hp)
    return out


def write_wav(path, samples):
    pcm = bytearray()
    for s in samples:
        v = int(round(max(-1.0, min(1.0, s)) * 32767.0))
        pcm += struct.pack('<h', v)
    assert len(samples) == FRAMES
    fmt = struct.pack('<4sIHHIIHH', b'fmt ', 16, 1, 1, RATE, RATE * 2, 2, 16)
    data = struct.pack('<4sI', b'data', len(pcm)) + bytes(pcm)
    junk_payload = FILE_BYTES - 12 - len(fmt) - 8 - len(data)
    assert junk_payload >= 0 and junk_payload % 2 == 0
    junk = struct.pack('<4sI', b'JUNK', junk_payload) + bytes(junk_payload)
    body = b'WAVE' + fmt + junk + data
    blob = struct.pack('<4sI', b'RIFF', len(body)) + body
    assert len(blob) == FILE_BYTES
    with open(path, 'wb') as f:
        f.write(blob)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else '.'
    os.makedirs(out_dir, exist_ok=True)
    sets = {
        1: (normalise(woodblock(1750.0, 2820.0, 1), -6.0),
            normalise(woodblock(2350.0, 3710.0, 2), -2.0)),
        2: (normalise(beep(1000.0), -8.0),
            normalise(beep(1500.0), -4.0)),
        3: (normalise(cowbell(540.0, 800.0), -7.0),
            normalise(cowbell(660.0, 980.0), -3.0)),
    }
    for number, (click, accent) in sets.items():
        write_wav(os.path.join(out_dir, 'Metronome%d_click.wav' % number), fade_out(click))
        write_wav(os.path.join(out_dir, 'Metronome%d_accent.wav' % number), fade_out(accent))


if __name__ == '__main__':
    main()
