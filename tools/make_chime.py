#!/usr/bin/env python3
"""Writes the order bell, assets/audio/ding_dong.mp3: our own two-tone chime.

A "ding" at E6 and a "dong" at C6, each a sine with two softer overtones and
an exponential decay, 1.2 s in all at 44.1 kHz mono, encoded at 96 kbit/s by
the system's LAME library (libmp3lame), which this script calls directly.

Usage: make_chime.py [output path]
"""

import array
import ctypes
import ctypes.util
import math
import pathlib
import sys

RATE = 44100


def tone(freq, start, length, total):
    out = [0.0] * total
    for i in range(int(length * RATE)):
        t = i / RATE
        envelope = math.exp(-t * 3.2) * min(1.0, t / 0.004)
        v = (math.sin(2 * math.pi * freq * t)
             + 0.35 * math.sin(2 * math.pi * 2 * freq * t) * math.exp(-t * 4)
             + 0.15 * math.sin(2 * math.pi * 3 * freq * t) * math.exp(-t * 6))
        j = int(start * RATE) + i
        if j < total:
            out[j] += envelope * v
    return out


def chime():
    total = int(1.2 * RATE)
    ding = tone(1318.5, 0.0, 1.2, total)
    dong = tone(1046.5, 0.38, 0.82, total)
    mixed = [a + b for a, b in zip(ding, dong)]
    peak = max(abs(v) for v in mixed)
    # A gentle fade at the very end so a loop starts again without a click.
    fade = int(0.05 * RATE)
    for k in range(fade):
        mixed[total - fade + k] *= 1 - k / fade
    return array.array("h", (int(v / peak * 0.7 * 32767) for v in mixed))


def encode_mp3(samples):
    name = ctypes.util.find_library("mp3lame") or "libmp3lame.so.0"
    lame = ctypes.CDLL(name)
    lame.lame_init.restype = ctypes.c_void_p
    gf = ctypes.c_void_p(lame.lame_init())
    lame.lame_set_num_channels(gf, 1)
    lame.lame_set_in_samplerate(gf, RATE)
    lame.lame_set_brate(gf, 96)
    lame.lame_set_mode(gf, 3)  # mono
    lame.lame_set_quality(gf, 2)
    if lame.lame_init_params(gf) < 0:
        raise RuntimeError("LAME refused the parameters")
    n = len(samples)
    pcm = (ctypes.c_short * n)(*samples)
    size = int(1.25 * n + 7200)
    buf = (ctypes.c_ubyte * size)()
    written = lame.lame_encode_buffer(gf, pcm, pcm, n, buf, size)
    if written < 0:
        raise RuntimeError(f"LAME failed to encode ({written})")
    data = bytes(buf[:written])
    written = lame.lame_encode_flush(gf, buf, size)
    data += bytes(buf[:written])
    lame.lame_close(gf)
    return data


def main(argv):
    root = pathlib.Path(__file__).resolve().parent.parent
    out = pathlib.Path(argv[1]) if len(argv) > 1 else root / "assets" / "audio" / "ding_dong.mp3"
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(encode_mp3(chime()))
    print(f"wrote {out} ({out.stat().st_size} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
