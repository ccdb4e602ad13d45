#!/usr/bin/env python3
"""Writes the seed corpus of the user-IR fuzzer (corpus-user_ir/): small IR
files as players have them and the hostile ones the loaders must survive.
good_* load, ok_* are hostile but load their good part, bad_* are refused.

    tools/fuzz_state/make_user_ir_corpus.py"""
import math, os, struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus-user_ir")
os.makedirs(out, exist_ok=True)

def chunk(tag, body, declared=None):
    size = len(body) if declared is None else declared
    return tag + struct.pack("<I", size) + body + (b"\0" if len(body) % 2 else b"")

def riff(*chunks, magic=b"RIFF"):
    body = b"WAVE" + b"".join(chunks)
    return magic + struct.pack("<I", len(body)) + body

def fmt(tag, channels, rate, bits, extensible_sub=None):
    align = channels * bits // 8
    body = struct.pack("<HHIIHH", tag, channels, rate, (rate * align) & 0xFFFFFFFF, align & 0xFFFF, bits)
    if extensible_sub is not None:
        body += struct.pack("<HHI", 22, bits, 0) + struct.pack("<H", extensible_sub) + bytes.fromhex("000000001000800000aa00389b71")
    return chunk(b"fmt ", body)

def click(n, channels=1, scale=20000):
    return [[int(scale * math.exp(-0.08 * i) * math.cos(0.7 * i + c)) for c in range(channels)] for i in range(n)]

def pcm16(frames):
    return b"".join(struct.pack("<" + "h" * len(f), *f) for f in frames)

def pcm24(frames):
    return b"".join(struct.pack("<i", s * 256)[:3] for f in frames for s in f)

def float32(frames):
    return b"".join(struct.pack("<f", s / 32768.0) for f in frames for s in f)

def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

save("good_16bit_mono", riff(fmt(1, 1, 44100, 16), chunk(b"data", pcm16(click(200)))))
save("good_24bit_stereo", riff(fmt(1, 2, 48000, 24), chunk(b"data", pcm24(click(150, 2)))))
save("good_float_mono_96k", riff(fmt(3, 1, 96000, 32), chunk(b"data", float32(click(200)))))
save("good_extensible_pcm", riff(fmt(0xFFFE, 1, 48000, 16, extensible_sub=1), chunk(b"data", pcm16(click(100)))))
save("good_8bit", riff(fmt(1, 1, 22050, 8), chunk(b"data", bytes(128 + (s[0] >> 8) for s in click(99)))))
save("good_with_list", riff(fmt(1, 1, 44100, 16), chunk(b"LIST", b"INFOINAM\x05\0\0\0cab1\0"), chunk(b"data", pcm16(click(64)))))
save("ok_cue_bomb", riff(fmt(1, 1, 44100, 16), chunk(b"data", pcm16(click(44))),
                          chunk(b"cue ", struct.pack("<I", 0x10000000) + bytes(24), declared=0x7FFFFFF0)))
save("bad_32001_channels", riff(fmt(1, 32001, 44100, 16), chunk(b"data", b"\x64" + bytes(401), declared=32001 * 20)))
save("bad_65534_channels", riff(fmt(1, 65534, 44100, 16), chunk(b"data", b"\x64" + bytes(401), declared=65534 * 20)))
save("bad_one_sample", riff(fmt(1, 1, 44100, 16), chunk(b"data", pcm16(click(1)))))
save("bad_flac", b"fLaC\0\0\0\x22\x10\0\x10\0\0\0\0\0\0\0\x0a\xc4\x40\xf0\0\0\0\0")
save("bad_rf64", riff(fmt(1, 1, 44100, 16), chunk(b"data", pcm16(click(8))), magic=b"RF64"))
save("bad_list_bomb", riff(fmt(1, 1, 44100, 16), chunk(b"LIST", b"adtl", declared=0x7FFFFFF0), chunk(b"data", pcm16(click(8)))))
save("bad_data_first", riff(chunk(b"data", pcm16(click(8))), fmt(1, 1, 44100, 16)))
save("ok_truncated_data", riff(fmt(1, 1, 44100, 16), chunk(b"data", pcm16(click(100)), declared=2000)))
save("bad_extensible_guid", riff(fmt(0xFFFE, 1, 48000, 16, extensible_sub=2), chunk(b"data", pcm16(click(100)))))
save("bad_silent", riff(fmt(1, 1, 44100, 16), chunk(b"data", bytes(400))))
