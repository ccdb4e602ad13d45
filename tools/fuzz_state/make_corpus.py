#!/usr/bin/env python3
"""Writes the seed corpus of the state fuzzer: real blocks as the product writes
them and malformed ones for every failure the readers must survive.  Each file
starts with the harness's mode byte (0 whole block, 1 XML text, 2 IR text).

    tools/fuzz_state/make_corpus.py FACTORY_BLOCK_DIR
(FACTORY_BLOCK_DIR: BUILD/processor/presets/factory, written by the build)."""
import os, struct, sys

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus")
factory = sys.argv[1]
os.makedirs(out, exist_ok=True)

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

def mb_text(data: bytes) -> str:
    """juce::MemoryBlock::toBase64Encoding: 6-bit groups from the lowest bit up."""
    n = len(data)
    bits = int.from_bytes(data, "little")
    chars = (n * 8 + 5) // 6
    return f"{n}." + "".join(ALPHABET[(bits >> (6 * i)) & 63] for i in range(chars))

def wav(samples, rate=44100, channels=1, claimed_frames=None):
    frames = len(samples) // channels
    data = b"".join(struct.pack("<h", s) for s in samples)
    size = len(data) if claimed_frames is None else claimed_frames * 2 * channels
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * 2 * channels, 2 * channels, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt
            + b"data" + struct.pack("<I", size) + data)

def block(xml: str, length=None, magic=b"VC2!") -> bytes:
    text = xml.encode("utf-8")
    n = len(text) if length is None else length
    return magic + struct.pack("<i", n) + text + b"\0"

def state(attrs="", params="", children=""):
    return ('<?xml version="1.0" encoding="UTF-8"?> <STATE ' + attrs + '><PARAMETERS PresetName="T" section0="1" '
            'section1="0" section2="1" section3="1" section4="1">' + params + '</PARAMETERS>' + children + '</STATE>')

def ir_attrs(k, text, rate="44100.0", name="Cab", folder="/tmp"):
    return f'irNameID{k}="{name}" irDirectoryID{k}="{folder}" irSampleRateID{k}="{rate}" irBufferID{k}="{text}" '

def save(name, mode, payload: bytes):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([mode]) + payload)

impulse = [20000] + [int(8000 * (0.97 ** i)) for i in range(1, 1000)]
gain = '<PARAM id="Channel-1-Gain" value="7.5"/>'

# Real blocks.
for res in ("Default_Preset", "Zero", "Clean_Breakup", "_80s_Rhythm"):
    save(f"real_{res}", 0, open(os.path.join(factory, res + ".xml"), "rb").read())
full = state('PresetID="3" lastUIWidth="1350" presetWasModified="0" currentSnapshotIsA="0" aSnapshotPresetName="A" '
             'bSnapshotPresetName="B" aSnapshotWasModified="1" bSnapshotWasModified="0" Ultra-Quality="1" mono-input="0" '
             'first-load-pro-tools="1" current-section="2" ' + ir_attrs(0, mb_text(wav(impulse))) + ir_attrs(1, "0.", "0.0", "", ""),
             gain, '<aSnapshot>' + gain + '</aSnapshot><bSnapshot/>')
save("real_full_state_with_ir", 0, block(full))

# Malformed envelopes.
save("bad_empty", 0, b"")
save("bad_header_only", 0, b"VC2!\x01\0\0\0")
save("bad_magic", 0, block(full, magic=b"VC3!"))
save("bad_length_zero", 0, block(full, 0))
save("bad_length_negative", 0, block(full, -9))
save("bad_length_huge", 0, block(full, 0x7FFFFFFF))
save("bad_truncated", 0, block(full)[: len(full) // 2])
save("bad_invalid_utf8", 0, block(state(params='<PARAM id="\xff\xfe" value="1"/>')).replace(b"\xc3\xbf", b"\xff"))
save("bad_deep_nesting", 1, ("<a>" * 5000).encode())
save("bad_entity_bomb", 1, b'<!DOCTYPE S [<!ENTITY a "&a;&a;">]><STATE x="&a;"/>')
save("bad_not_xml", 1, b"this is not xml <<<")

# Hostile contents.
save("bad_param_values", 1, state(params='<PARAM id="Channel-1-Gain" value="nan"/><PARAM id="Pan" value="1e38"/>'
                                  '<PARAM id="Amp-Channel-Switch" value="-inf"/><PARAM id="Delay-Time"/><PARAM value="3"/>').encode())
save("bad_settings", 1, state('lastUIWidth="2147483647" current-section="-5" PresetID="-2147483648" currentSnapshotIsA="yes"').encode())
save("bad_snapshots", 1, state('currentSnapshotIsA="1"', gain, '<bSnapshot><PARAM id="Pan" value="inf"/><junk/></bSnapshot>').encode())
save("bad_ir_negative_count", 1, state(ir_attrs(0, "-5.ABCD")).encode())
save("bad_ir_huge_count", 1, state(ir_attrs(0, "2147483647.AB")).encode())
save("bad_ir_truncated_text", 1, state(ir_attrs(0, mb_text(wav(impulse))[:-40])).encode())
save("bad_ir_bad_chars", 1, state(ir_attrs(0, "6.AB/*&amp;D")).encode())
save("bad_ir_three_channels", 1, state(ir_attrs(0, mb_text(wav([1, 2, 3] * 50, channels=3)))).encode())
save("bad_ir_long", 1, state(ir_attrs(0, mb_text(wav([5] * 9000)))).encode())
save("bad_ir_claims_4g_frames", 1, state(ir_attrs(0, mb_text(wav(impulse, claimed_frames=0x7FFFFFF0)))).encode())
save("bad_ir_rate_zero", 1, state(ir_attrs(1, mb_text(wav(impulse, rate=0)), "0.0")).encode())
save("bad_ir_stored_rate_nan", 1, state(ir_attrs(0, mb_text(wav(impulse)), "nan")).encode())
save("bad_ir_resample_past_cap", 1, state(ir_attrs(0, mb_text(wav(impulse, rate=8000)), "768000.0")).encode())
save("bad_ir_metadata_chunk_4g", 1, state(ir_attrs(0, mb_text(wav(impulse) + b"smpl" + struct.pack("<I", 0xFFFFFFF0) + bytes(16)))).encode())
save("ir_text_valid", 2, mb_text(wav(impulse)).encode())
save("ir_text_negative", 2, b"-1.AAAA")
