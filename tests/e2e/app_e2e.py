#!/usr/bin/env python3
"""End-to-end test of the desktop program.

Starts a JACK dummy server (48 kHz, 256-sample periods) under a server name of
its own, an X server (xvfb-run) with openbox, and the application with a fresh
home, configuration and documents folder whose properties file chooses the JACK
device.  A tone goes into the application's first input and both outputs are
measured:
  1. first start: feedback protection mutes the input, the outputs are silent;
     once the program shows the product's editor, the player opens the menu,
     chooses "Input / Output", switches feedback protection off there ("Mute on" becomes "Mute off") and closes that window,
     all with the mouse (xdotool); the tone then comes out;
  2. the muting stays off: the tone comes out at the level that "Input-Volume"
     and "Output-Volume" give (set through the stored state once the processor
     writes a state block, else at their 0 dB defaults); the window is moved;
  3. a restart brings back the devices, the state, the muting switch and the
     window position;
  4. a guitar-like signal goes through the whole chain, once on the clean
     channel and once on a drive channel at full gain (10 s): the drive
     channel adds far more harmonic energy (energy that no linear filter of
     the input explains) than the clean one, the cabinet leaves far less
     energy above 8 kHz than the input has, and the program leaves no gap of
     its own (no run of exact zeros in its outputs).  A busy machine loses
     JACK periods now and then; the player leaves the recordings around each
     lost period out of the dropout and harmonic measures and judges the
     rest, at any load.  It also watches the program's real-time thread cycle
     by cycle: a take in which the program's callback stopped for cycles
     while the graph kept time and no real-time thread of the graph waited
     for a processor (it slept or blocked) is the program's, and fails; so
     is one in which that thread was found asleep, at the start of a cycle,
     anywhere but in its wait for the next cycle (it slept or blocked in its
     callback, whatever the load).  A take that lost so many periods that too
     little is left to measure harmonics or the cabinet's roll-off is played
     again, up to three times; when none was left, those checks end as not
     measured and the test as skipped (after its other steps), never as
     passed;
  5. the preset bar: a factory preset is picked from the preset list and saved
     under a new name through Save As (keys and clicks sent with xdotool); after
     a restart the bar shows that name and the file lies in the user presets
     folder;
  6. with only the cabinet section on and the left cabinet playing a user IR of
     a folder of two (a single impulse, and two half impulses 32 samples apart),
     a click on the cabinet screen's button and one on the left microphone
     list's next arrow load the folder's second file: the output takes the
     second file's spectrum (a notch at the tone, full pass an octave above),
     and a restart brings the file back from the state.
With --recording it drives the practice recorder instead (see RecordingSession):
the metronome started on its header button, "R", the guitar, "R", the take
saved as Ogg Vorbis under a typed name, then decoded and measured with sox.
With --recording-crash the program is killed (SIGKILL) while it records; the
next start offers the take, which is saved as WAV and read back (see
CrashedRecordingSession).
Each start ends by closing the window through openbox (Alt+F4) as a player
would; the properties file must then hold "filterState", "audioSetup",
"shouldMuteInput", "windowX" and "windowY".

Every process the test starts is stopped by its pid when the test ends.

    app_e2e.py --app PATH --probe PATH --player PATH [--recording | --recording-crash] [--keep]
Exit status: 0 passed, 1 failed, 77 skipped (every take of a measure lost so
many periods to a busy machine that too little was left clear of them to hold
what it measures).
"""

import argparse
import ctypes
import csv
import os
import re
import shutil
import math
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave
import xml.etree.ElementTree as ET

APP_NAME = "QRT Mor_Vane 100"
# The program's JACK client carries its name, blanks and all: port names such as
# "QRT Mor_Vane 100:out_1" are read as one (see report_fields).
JACK_CLIENT = APP_NAME
SAMPLE_RATE = 48000
PERIOD = 256
TONE_HZ = 750.0  # four whole cycles per 256-sample period
TONE_AMPLITUDE = 0.25
LEVEL_TOLERANCE_DB = 0.05
FRAME_ALLOWANCE = (8, 48)  # px: openbox's border and title bar, with room to spare
# What the whole test may take: only a guard against a hang (a busy machine
# has taken several times the idle run's 2 to 3 minutes); ctest's TIMEOUT for
# the test (CMakeLists.txt) lies above it.
TOTAL_BUDGET_S = 900.0
# How long the first start of the program takes on an idle machine, at most;
# how much longer it takes on this one stretches every later wait (slowness).
NOMINAL_START_S = 5.0
MAX_SLOWNESS = 10.0
SOURCE_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PRODUCT_EDITOR_SOURCE = os.path.join(SOURCE_ROOT, "editor", "MorvaneAudioProcessorEditor.cpp")
SKIPPED = 77
# The editor's shape and its reference grid (2560 wide): where its menu button lies.
EDITOR_HEIGHT_PER_WIDTH = 0.7125
REFERENCE_WIDTH = 2560.0
MENU_BUTTON_CENTRE = (2482.0 + 49.0 / 2.0, 99.0 - 66.0 + 40.0 / 2.0)

# Gains the test stores in "filterState" before the first start (dB); each lies
# inside its parameter's range (-24..12 and -12..6).
INPUT_VOLUME_DB = -6.0
OUTPUT_VOLUME_DB = 2.5

# The guitar-like signal through the chain: seconds played on each channel,
# and what the recordings must show.
CLEAN_SECONDS = 6.0
DRIVE_SECONDS = 10.0
GUITAR_TAKES = 3          # takes of the guitar-like signal when periods are lost
GUITAR_PEAK = 0.3
MIN_HARMONIC_GAIN_DB = 6.0   # drive over clean: the share of the output no linear filter explains
MIN_CABINET_CUT_DB = 10.0    # input over output: share of the energy above 8 kHz
MAX_ZERO_RUN = 32            # samples of exact zeros in a row counts as a dropout
# The window's notification bar ("Input muted", or what keeps the device from
# running) lies above the editor in this colour.
BAR_COLOUR = (250, 250, 210)
# What the program logs while the JACK server takes its connection and never
# answers it.
NO_ANSWER_TEXT = "JACK server does not answer"
# The program's audio device as the properties file keeps it: the JACK server,
# its first input and every output.
JACK_AUDIO_SETUP = (f'<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" '
                    f'audioInputDeviceName="system" audioDeviceRate="{SAMPLE_RATE}.0" '
                    f'audioDeviceBufferSize="{PERIOD}" audioDeviceInChans="1" audioDeviceOutChans="11"/>')
# The dummy driver's line when its own timer woke late: "... Process XRun = <us> usec".
DRIVER_STALL = re.compile(r"JackTimedDriver::Process XRun = (\d+) usec")
# A take's harmonic measure needs this much of the recording clear of lost periods.
MIN_MEASURED_S = 2.0
# A stall of the program's callback (see jack_play_record.c) is the machine's
# when the real-time threads of the graph waited for a processor for at least
# this share of it; otherwise the program slept or blocked in its callback.
STALL_WAIT_SHARE = 0.25

# The user IRs of the cabinet step: a folder of two files, sorted by name. The
# first is a single impulse (flat; followed by a silent sample, since the program
# refuses an IR of one sample); the second, two taps of equal height
# COMB_DELAY samples apart, has the magnitude |cos(pi f d / fs)|: a notch at the
# test's tone (750 Hz) and full pass at 1.5 kHz, whatever gain the cabinet gives it.
CAB_SECTION = 2
EXTERNAL_IR_CHOICE = 10  # the last of the eleven microphone choices
COMB_DELAY = 32
USER_IRS = (("a single impulse", [1.0, 0.0]),
            ("b two taps", [0.5] + [0.0] * (COMB_DELAY - 1) + [0.5]))
PASS_TONE_HZ = 1500.0  # eight whole cycles per period
NOTCH_DEPTH_DB = 60.0

# Where the editor shows what the test clicks, as shares of its width and height
# (the editor keeps the proportions 1 : 0.7125): the cabinet screen's button in
# the strip of screen buttons, and the next arrow of the left cabinet's list.
EDITOR_ASPECT = 0.7125
CAB_SCREEN_BUTTON = (0.5, 0.13)
LEFT_LIST_NEXT_ARROW = (0.1503, 0.4257)

# The recording step: the guitar's length, the clicks alone before it, where
# the editor's controls lie (shares of its width and height), and what the
# take must show.
RECORD_SECONDS = 3.0
LEAD_IN_SECONDS = 1.5
RECORD_TAKES = 3                # takes of the clicks alone, or of the guitar, when periods are lost
METRONOME_BEAT_S = 0.5          # at its default tempo, 120 BPM
CLICK_S = 0.05                  # a click's sound, with room to spare
TAKE_NAME = "e2e take"
CRASH_RECORD_SECONDS = 6.0      # played before the kill
CRASH_MIN_SECONDS = 3.0         # the header is rewritten every 2 s of the take
# The header tools on the pre-amp screen, where the program starts: its cabinet
# reaches the editor's left edge, and the row stands off the cabinet's rail there
# (0.0153 of the width right of where the other screens show it).
METRONOME_BUTTON = (0.0699, 0.973)
RECORD_BUTTON = (0.1166, 0.973)
SAVE_DIALOG_NAME_FIELD = (0.5, 0.5275)
CLICKS_ALONE_PEAK = 1e-4
CLICKS_HEARD_PEAK = 10 * CLICKS_ALONE_PEAK
ONSET_LEVEL = 0.02
SILENCE_LEVEL = 1e-3
BANDS = ((100, 200), (200, 400), (400, 800), (800, 1600), (1600, 3200), (3200, 6400))
BAND_SECONDS = 2.0              # of the guitar, from its first pluck
MAX_BAND_DIFFERENCE_DB = 1.5

# JUCE's memory-block text form: "<byte count>.<six bits per character>".
JUCE_ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


class TestFailure(Exception):
    pass


class TestSkipped(Exception):
    pass


def log(message):
    print(f"[app_e2e {time.strftime('%H:%M:%S')}] {message}", flush=True)


# One "key=value" of a tool's report line: a value runs up to the next blank
# that is followed by a key, so that a port name may hold blanks.
REPORT_FIELD = re.compile(r"(\w+)=(.*?)(?= \w+=|$)")


def report_fields(text):
    """The "key=value" fields of a line of the tools' reports, as a dict."""
    return dict(REPORT_FIELD.findall(text.strip()))


def parse_player_output(text):
    """What jack_play_record printed: {"ports": {port: {figure: value}},
    "stalls": [{"at_ms", "span_ms", "cpu_ms", "wait_ms": [program, server,
    player], "blocked"}], "asleep": [{"at_ms", "cycles", "call"}], "xruns",
    "seconds" (played), "lost_s", "program_thread"}; "blocked" is -1
    (unknown) where the player did not tell it."""
    result = {"ports": {}, "stalls": [], "asleep": [], "xruns": None, "seconds": 0.0, "lost_s": 0.0,
              "program_thread": False}
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        kind = words[0] if "=" not in words[0] else None
        fields = report_fields(line.strip()[len(kind):] if kind else line)
        if kind == "stall":
            result["stalls"].append({"at_ms": float(fields["at_ms"]), "span_ms": float(fields["span_ms"]),
                                     "cpu_ms": float(fields["cpu_ms"]),
                                     "wait_ms": [float(v) for v in fields["wait_ms"].split(",")],
                                     "blocked": int(fields.get("blocked", "-1"))})
        elif kind == "asleep":
            result["asleep"].append({"at_ms": float(fields["at_ms"]), "cycles": int(fields["cycles"]),
                                     "call": int(fields["call"])})
        elif "port" in fields:
            result["ports"][fields["port"]] = {k: float(v) for k, v in fields.items() if k != "port"}
        elif "xruns" in fields:
            result["xruns"] = int(fields["xruns"])
            result["seconds"] = int(fields.get("frames", 0)) / SAMPLE_RATE
            result["lost_s"] = float(fields.get("lost_s", 0.0))
            result["program_thread"] = fields.get("program_thread") == "1"
    return result


def program_stalls(take, jackd_lines):
    """The stalls of a take (see parse_player_output) that are the program's
    own: its callback stopped while the graph kept time, the real-time threads
    of the graph (the program's, the server's and the player's) waited for a
    processor for less than STALL_WAIT_SHARE of that time, and the program's
    thread gave up its processor in it (or that is unknown), so the program
    slept or blocked; and jackd found the program late in the take. A thread
    that neither ran, nor waited, nor gave up its processor was not woken or
    had its processor taken by the host of a virtual machine."""
    named = any(f"client = {JACK_CLIENT} " in line or f"client {JACK_CLIENT} " in line for line in jackd_lines)
    if not (take["program_thread"] and named):
        return []
    return [stall for stall in take["stalls"]
            if sum(stall["wait_ms"]) < STALL_WAIT_SHARE * stall["span_ms"] and stall["blocked"] != 0]


# The x86-64 numbers of the system calls a callback is likeliest to sleep in.
SYSTEM_CALLS = {0: "read", 1: "write", 7: "poll", 35: "nanosleep", 202: "futex", 230: "clock_nanosleep",
                232: "epoll_wait", 271: "ppoll", 281: "epoll_pwait"}


def system_call_name(number):
    return SYSTEM_CALLS.get(number, f"system call {number}")


def describe_sleeps(asleep):
    """The runs of cycles (see parse_player_output) at whose start the
    program's real-time thread slept in its callback."""
    return ", ".join(f"{run['cycles']} at {run['at_ms'] / 1e3:.2f} s in {system_call_name(run['call'])}"
                     for run in asleep[:4]) + (f" and {len(asleep) - 4} more" if len(asleep) > 4 else "")


def program_faults(take, jackd_lines):
    """What a take (see parse_player_output) shows of the program's own
    faults, whatever the machine's load, as descriptions: its real-time
    thread found asleep outside its wait for the next cycle at a cycle's
    start (it slept or blocked in its callback, however much any thread
    waited meanwhile), a stall of its own (program_stalls), and a run of
    exact zeros in an output clear of lost periods (a fade or a switch that
    leaves a gap)."""
    faults = []
    if take["asleep"]:
        faults.append(f"its callback slept or blocked: its real-time thread was found asleep outside its wait for the "
                      f"next cycle at the start of {sum(run['cycles'] for run in take['asleep'])} of the player's "
                      f"cycles ({describe_sleeps(take['asleep'])})")
    own = program_stalls(take, jackd_lines)
    if own:
        faults.append(f"its callback stopped {len(own)} times while the graph kept time and no real-time thread "
                      f"waited for a processor ({describe_stalls(own)})")
    for port, figures in take["ports"].items():
        if port != "input" and figures["zero_run"] >= MAX_ZERO_RUN:
            faults.append(f"{port} has a dropout ({figures['zero_run']:.0f} exact zeros in a row clear of lost periods)")
    return faults


def describe_stalls(stalls):
    return ", ".join(f"{stall['span_ms']:.1f} ms at {stall['at_ms'] / 1e3:.2f} s (waited "
                     f"{'/'.join(f'{w:.2f}' for w in stall['wait_ms'])} ms, gave up its processor "
                     f"{stall['blocked'] if stall['blocked'] >= 0 else '?'} times)" for stall in stalls[:4]) \
        + (f" and {len(stalls) - 4} more" if len(stalls) > 4 else "")


def judge_clicks_alone(port):
    """What a take of the clicks alone tells of the metronome in one output
    (its figures, see parse_player_output): "clicks", "silent", or
    "unmeasured" when no stretch of the take clear of lost periods is long
    enough to hold a click wherever the beat falls."""
    if port["clear_s"] < METRONOME_BEAT_S + CLICK_S:
        return "unmeasured"
    return "clicks" if port["peak"] > CLICKS_HEARD_PEAK else "silent"


def clear_seconds(takes):
    """How much of the played takes' recordings lies clear of lost periods."""
    return sum(max(0.0, take["seconds"] - take["lost_s"]) for take in takes)


def check(condition, message):
    if not condition:
        raise TestFailure(message)
    log(f"ok: {message}")


# --------------------------------------------------------------------------
# Memory-block text form and state block

def decode_memory_block(text):
    dot = text.find(".")
    if dot <= 0 or not text[:dot].isdigit():
        raise TestFailure(f"not in the memory-block text form: {text[:40]!r}")
    size = int(text[:dot])
    out = bytearray(size)
    bit = 0
    for ch in text[dot + 1:]:
        value = JUCE_ALPHABET.index(ch)
        for i in range(6):
            if bit >= size * 8:
                break
            if value & (1 << i):
                out[bit >> 3] |= 1 << (bit & 7)
            bit += 1
    return bytes(out)


def encode_memory_block(data):
    num_chars = (len(data) * 8 + 5) // 6
    chars = []
    for c in range(num_chars):
        value = 0
        for i in range(6):
            bit = c * 6 + i
            if bit < len(data) * 8 and data[bit >> 3] & (1 << (bit & 7)):
                value |= 1 << i
        chars.append(JUCE_ALPHABET[value])
    return f"{len(data)}." + "".join(chars)


def state_xml(block):
    """The XML of a "VC2!" state block: magic, little-endian length, text, zero."""
    if len(block) < 8 or block[:4] != b"VC2!":
        return None
    (length,) = struct.unpack("<I", block[4:8])
    return block[8:8 + length].rstrip(b"\0").decode("utf-8")


def make_state_block(xml_text):
    text = xml_text.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(text)) + text + b"\0"


def set_state_parameter(xml_text, param_id, value):
    root = ET.fromstring(xml_text)
    found = False
    for param in root.iter("PARAM"):
        if param.get("id") == param_id:
            param.set("value", repr(float(value)))
            found = True
    if not found:
        raise TestFailure(f"the state holds no PARAM {param_id!r}")
    return ET.tostring(root, encoding="unicode")


def switch_sections_off(xml_text, indices=range(5)):
    """Turns the section switches of `indices` off; all five by default, so that
    the chain between the two volumes passes the signal unchanged (pan in the
    centre is unity)."""
    root = ET.fromstring(xml_text)
    parameters = root.find("PARAMETERS")
    if parameters is None:
        raise TestFailure('the state holds no "PARAMETERS" element')
    for index in indices:
        parameters.set(f"section{index}", "0")
    return ET.tostring(root, encoding="unicode")


def set_state_parameters(xml_text, values):
    for param_id, value in values.items():
        xml_text = set_state_parameter(xml_text, param_id, value)
    return xml_text


def cabinet_only_with_user_ir(xml_text, folder, name, wav_bytes):
    """Only the cabinet section on; the left cabinet alone, playing the user IR
    `name` of `folder` (held in the state as a WAV file), the speaker dynamics off."""
    root = ET.fromstring(xml_text)
    parameters = root.find("PARAMETERS")
    if parameters is None:
        raise TestFailure('the state holds no "PARAMETERS" element')
    for index in range(5):
        parameters.set(f"section{index}", "1" if index == CAB_SECTION else "0")
    slot_holder = next((element for element in root.iter() if "irNameID0" in element.attrib), None)
    if slot_holder is None:
        raise TestFailure('the state holds no user-IR slot ("irNameID0")')
    slot_holder.set("irNameID0", name)
    slot_holder.set("irDirectoryID0", folder)
    slot_holder.set("irSampleRateID0", f"{SAMPLE_RATE}.0")
    slot_holder.set("irBufferID0", encode_memory_block(wav_bytes))
    text = ET.tostring(root, encoding="unicode")
    for param_id, value in (("Speaker-Left-Enable", 1), ("Speaker-Right-Enable", 0), ("Speaker-Left-Polarity", 0),
                            ("Speaker-Left-Microphone", EXTERNAL_IR_CHOICE), ("Speaker-Left-External-IR", 1),
                            ("ZOLT-Enable", 0)):
        text = set_state_parameter(text, param_id, value)
    return text


def user_ir_name(xml_text, slot):
    for element in ET.fromstring(xml_text).iter():
        if f"irNameID{slot}" in element.attrib:
            return element.get(f"irNameID{slot}")
    return None


def wav_bytes(samples):
    """A mono 16-bit WAV file at the test's rate."""
    path = tempfile.mktemp(suffix=".wav")
    try:
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(SAMPLE_RATE)
            w.writeframes(b"".join(struct.pack("<h", max(-32768, min(32767, round(x * 32768)))) for x in samples))
        with open(path, "rb") as f:
            return f.read()
    finally:
        os.unlink(path)


def state_parameter(xml_text, param_id):
    for param in ET.fromstring(xml_text).iter("PARAM"):
        if param.get("id") == param_id:
            return float(param.get("value"))
    return None


# --------------------------------------------------------------------------
# The properties file (JUCE PropertiesFile XML)

def read_properties(path):
    values = {}
    root = ET.parse(path).getroot()
    for element in root.findall("VALUE"):
        children = list(element)
        values[element.get("name")] = ET.tostring(children[0], encoding="unicode") if children else element.get("val", "")
    return values


def write_properties(path, values):
    root = ET.Element("PROPERTIES")
    for name, value in values.items():
        element = ET.SubElement(root, "VALUE", name=name)
        if value.lstrip().startswith("<"):
            element.append(ET.fromstring(value))
        else:
            element.set("val", value)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    ET.ElementTree(root).write(path, encoding="UTF-8", xml_declaration=True)


# --------------------------------------------------------------------------
# Processes

class Processes:
    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.running = []

    def start(self, name, argv, env):
        log_file = open(os.path.join(self.log_dir, f"{name}.log"), "ab")
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log_file,
                                   stderr=subprocess.STDOUT)
        log_file.close()
        self.running.append((name, process))
        log(f"started {name} (pid {process.pid})")
        return process

    def stop(self, process, timeout=5.0):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(5)
        self.running = [(n, p) for (n, p) in self.running if p is not process]

    def stop_all(self):
        for name, process in reversed(list(self.running)):
            log(f"stopping {name} (pid {process.pid})")
            self.stop(process)

    def log_tail(self, name, lines=30):
        try:
            with open(os.path.join(self.log_dir, f"{name}.log"), "r", errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""


# How much slower than an idle machine this one is now (see Session.start_app):
# every wait for the program or a tool is stretched by it.
slowness = 1.0


def stretched(seconds):
    return seconds * slowness


def run(argv, env, timeout=10.0):
    return subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=stretched(timeout))


def wait_until(what, predicate, timeout, interval=0.1):
    timeout = stretched(timeout)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(interval)
    raise TestFailure(f"timed out after {timeout:.0f} s waiting for {what}")


# The program decodes and resamples its pictures on threads of their own at
# background priority (this nice value); its main thread paints the window.
PICTURE_THREAD_NICE = 10


def drawing_threads_busy(pid):
    """How many of the threads that make the window's picture run or wait to run
    just now (any state but sleeping): the main thread, which paints and waits for
    the pictures it must have, and the picture threads. 0: nothing of the picture
    is in the making, at this moment. A program that has ended counts as idle."""
    busy = 0
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue  # a thread that has just ended
        state, nice = fields[0], int(fields[16])   # stat fields 3 and 19
        if (int(tid) == pid or nice == PICTURE_THREAD_NICE) and state != "S":
            busy += 1
    return busy


def thread_states(pid):
    """What each thread of process `pid` is doing, from the kernel's view (its
    name, state, the kernel function it sleeps in and the system call it is
    in): for the log of a program that does not answer."""
    lines = []
    try:
        tids = sorted(os.listdir(f"/proc/{pid}/task"), key=int)
    except OSError as error:
        return f"(no threads of {pid} to read: {error})"
    for tid in tids:
        fields = {}
        for name in ("comm", "wchan", "syscall"):
            try:
                with open(f"/proc/{pid}/task/{tid}/{name}") as f:
                    fields[name] = f.read().strip()
            except OSError:
                fields[name] = "?"
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except (OSError, IndexError):
            state = "?"
        lines.append(f"  {tid} {fields['comm']!r}: state {state}, in {fields['wchan']}, "
                     f"system call {fields['syscall'].split(' ')[0]}")
    return "\n".join(lines)


# libjack (1.9.21) cancels a client's notification thread at any instruction
# when the client closes: a notification that another client came or went,
# arriving just then, leaves libjack's lock of the process's semaphores taken
# for good, and every later open or close of a client in that process waits
# forever. Three processes opening and closing clients beside each other
# wedged two of them within a minute on a loaded machine; the server then
# fails to notify the wedged client and refuses every new client
# ("NotifyAddClient ... Cannot create new client"). The program opens and
# closes such a client for each scan of the devices, and each jack_lsp is a
# client that comes and goes: a start's checks therefore list the ports only
# once the window is up (the start's scan is behind it) and at most this often.
PORT_POLL_S = 0.5


def jack_ports(env):
    """The ports of the JACK graph; none when jack_lsp does not answer in time
    (once, on a loaded machine, it took over 10 s while the program started):
    the callers wait for ports with hang guards of their own."""
    try:
        result = run(["jack_lsp"], env)
    except subprocess.TimeoutExpired:
        return []
    return result.stdout.split("\n") if result.returncode == 0 else []


def ignores_signal(pid, number):
    """Whether process `pid` ignores signal `number` (the kernel's SigIgn mask)."""
    with open(f"/proc/{pid}/status") as f:
        mask = next(line.split()[1] for line in f if line.startswith("SigIgn:"))
    return bool(int(mask, 16) >> (number - 1) & 1)


def find_window(env, pid):
    # By process as well as by title: GUI tests running beside this one open
    # windows of the same title on the same display.
    result = run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                  "--name", f"^{re.escape(APP_NAME)}$"], env)
    ids = result.stdout.split()
    return ids[0] if result.returncode == 0 and ids else None


def click_in_editor(env, window, share, button=1):
    """A click (left unless `button` says otherwise) at a point of the editor
    given as shares of its size (the editor fills the window's client area from
    its top)."""
    result = run(["xdotool", "getwindowgeometry", window], env)
    match = re.search(r"Geometry:\s*(\d+)x(\d+)", result.stdout)
    if not match:
        raise TestFailure(f"no size for window {window}: {result.stdout!r}")
    width, height = int(match.group(1)), int(match.group(2))
    check(abs(height - EDITOR_ASPECT * width) <= 2, f"the editor fills the window ({width} x {height})")
    x, y = round(share[0] * width), round(share[1] * EDITOR_ASPECT * width)
    run(["xdotool", "windowactivate", "--sync", window], env, timeout=10)
    run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", str(button)], env)
    log(f"clicked (button {button}) at {x},{y} of the {width} x {height} editor")


def settled_position(env, window, timeout=8.0):
    """The window's position once it has stayed put for a second: the window
    manager frames a new window a moment after it appears."""
    readings = []
    deadline = time.monotonic() + stretched(timeout)
    while time.monotonic() < deadline:
        readings.append(window_position(env, window))
        if len(readings) >= 5 and len(set(readings[-5:])) == 1:
            return readings[-1]
        time.sleep(0.25)
    raise TestFailure(f"window {window} does not settle (readings {readings[-5:]})")


def window_size(env, window):
    result = run(["xdotool", "getwindowgeometry", window], env)
    match = re.search(r"Geometry:\s*(\d+)x(\d+)", result.stdout)
    if not match:
        raise TestFailure(f"no geometry for window {window}: {result.stdout!r} {result.stderr!r}")
    return int(match.group(1)), int(match.group(2))


def editor_frame(env, window):
    """The editor's width and height and its top inside the window: while the
    input is muted the "Input muted" bar lies above the editor."""
    width, height = window_size(env, window)
    editor_height = int(EDITOR_HEIGHT_PER_WIDTH * width + 1e-3)
    return width, editor_height, height - editor_height


# The strip of screen buttons spans 0.09 to 0.17 of the editor's height; its
# five square buttons are 0.9 of the strip high and 1.18 button sides apart, the
# middle one (the cabinet's) on the editor's centre line.
SCREEN_STRIP_TOP, SCREEN_STRIP_HEIGHT = 0.09, 0.08
SCREEN_BUTTON_SIDE, SCREEN_BUTTON_PITCH = 0.9, 1.18


def screen_button_centre(width, height, top, index):
    """The centre of screen button `index` (0 stomp .. 4 effects) in the window,
    for an editor of width x height whose top lies `top` below the window's."""
    side = SCREEN_BUTTON_SIDE * SCREEN_STRIP_HEIGHT * height
    x = width / 2 + (index - 2) * SCREEN_BUTTON_PITCH * side
    y = top + (SCREEN_STRIP_TOP + SCREEN_STRIP_HEIGHT / 2) * height
    return round(x), round(y)


def click(env, window, x, y, what):
    log(f"click {what} at ({x:.0f}, {y:.0f})")
    run(["xdotool", "mousemove", "--window", window, str(round(x)), str(round(y)), "click", "1"], env)
    time.sleep(0.6)


def window_position(env, window):
    result = run(["xdotool", "getwindowgeometry", window], env)
    match = re.search(r"Position:\s*(-?\d+),(-?\d+)", result.stdout)
    if not match:
        raise TestFailure(f"no geometry for window {window}: {result.stdout!r} {result.stderr!r}")
    return int(match.group(1)), int(match.group(2))


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def grab_pixels(x, y, width, height):
    """The pixels of a rectangle of the screen (XGetImage of the root window,
    through libX11, which the program's own build needs anyway), as bytes: what
    the player sees there, popup menus over the window included."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise TestFailure("cannot open the X display to read the window's pixels")
    try:
        z_pixmap, all_planes = 2, 0xFFFFFFFF
        image = x11.XGetImage(display, x11.XDefaultRootWindow(display), x, y, width, height, all_planes, z_pixmap)
        if not image:
            raise TestFailure(f"no pixels at {(x, y, width, height)}")
        try:
            return ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        finally:
            # What XDestroyImage does for an image of XGetImage.
            x11.XFree(image.contents.data)
            x11.XFree(image)
    finally:
        x11.XCloseDisplay(display)


def window_origin(env, window):
    """The window's top-left corner on the screen (its client area, without the
    window manager's frame)."""
    result = run(["xwininfo", "-id", window], env)
    x = re.search(r"Absolute upper-left X:\s*(-?\d+)", result.stdout)
    y = re.search(r"Absolute upper-left Y:\s*(-?\d+)", result.stdout)
    if not (x and y):
        raise TestFailure(f"no position for window {window}: {result.stdout!r}")
    return int(x.group(1)), int(y.group(1))


def frame_extents(env, window):
    """The window manager's frame around the window: left, right, top, bottom."""
    result = run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], env)
    values = [int(v) for v in result.stdout.split("=")[-1].replace(",", " ").split()] if "=" in result.stdout else []
    check(len(values) == 4, f"the window manager names its frame's extents ({result.stdout.strip()!r})")
    return values


def factory_preset_values(name):
    """Plain parameter values of one factory preset, from the table the build
    makes the presets of."""
    table = os.path.join(SOURCE_ROOT, "processor", "presets", "FactoryPresets.csv")
    with open(table, newline="") as f:
        rows = [row for row in csv.reader(line for line in f if not line.startswith("#"))]
    column = rows[0].index(name)
    return {row[0]: float(row[column]) for row in rows[1:]
            if len(row) > column and row[column].strip() and re.fullmatch(r"-?[0-9.]+", row[column].strip())}


# --------------------------------------------------------------------------
# The test itself (runs inside the X server)

class Session:
    # How long a start may take until the window and the JACK ports are there:
    # the first start is timed (slowness), so its wait only guards a hang.
    APP_START_WAIT_S = 30.0
    FIRST_START_WAIT_S = 180.0

    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.processes = Processes(work)
        home = os.path.join(work, "home")
        self.config_home = os.path.join(home, ".config")
        documents = os.path.join(home, "Documents")
        for folder in (home, self.config_home, documents):
            os.makedirs(folder, exist_ok=True)
        self.env = dict(os.environ,
                        HOME=home,
                        XDG_CONFIG_HOME=self.config_home,
                        XDG_DOCUMENTS_DIR=documents,
                        JACK_DEFAULT_SERVER=f"kx_e2e_{os.getpid()}_{int(time.time())}",
                        JACK_NO_AUDIO_RESERVATION="1")
        self.env.pop("JACK_START_SERVER", None)
        self.properties = os.path.join(self.config_home, "Kastol Digital", APP_NAME, APP_NAME + ".settings")
        self.home = home
        # Checks that no take could judge; the test then ends as skipped.
        self.unmeasured = []
        # The JACK server and the program last started (their real-time threads
        # are watched while the player plays).
        self.jack_server = None
        self.program = None
        self.first_start_timed = False
        # Lines of jackd's log when the program last started; whether the server
        # was restarted because it stopped answering (see start_app).
        self.jackd_lines_at_last_start = 0
        self.server_restarted = False

    def start_jack(self):
        self.jack_server = self.processes.start("jackd", ["jackd", "-d", "dummy", "-r", str(SAMPLE_RATE), "-p", str(PERIOD)],
                                          self.env)
        # A guard against a hang: the server has taken over 15 s beside another test.
        wait_until("the JACK dummy server", lambda: "system:playback_1" in jack_ports(self.env), 60)

    def start_window_manager(self):
        wm = self.processes.start("openbox", ["openbox", "--sm-disable"], self.env)
        # Only a window manager sets the root window's current desktop (EWMH).
        wait_until("openbox to manage the screen",
                   lambda: wm.poll() is None and run(["xdotool", "get_desktop"], self.env).returncode == 0, 60)
        check(wm.poll() is None, "openbox runs")

    def prepare_unmuted_start(self):
        """The JACK server, the window manager and a home whose program opens the
        JACK device with the input unmuted (no bar above the editor)."""
        self.start_jack()
        self.start_window_manager()
        write_properties(self.properties, {"audioSetup": JACK_AUDIO_SETUP, "shouldMuteInput": "0"})
        self.point_store_version_check_at_a_local_file()

    def point_store_version_check_at_a_local_file(self, **settings_values):
        """The test machine has no network: the store-version check reads a
        local document instead, so no start or quit waits on a name lookup."""
        document = os.path.join(self.work, "store-version.json")
        with open(document, "w") as f:
            f.write('{"KastolDigital": {"Global": {"StoreVersion": 1, "Link": ""}}}')
        self.point_store_version_check_at(f"file://{document}", **settings_values)

    def point_store_version_check_at(self, address, **settings_values):
        """Writes the program's Settings.xml: the store-version address and any
        further settings (attribute name -> text)."""
        settings = os.path.join(os.path.dirname(self.properties), "Settings.xml")
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        root = ET.Element("QRTMVane100", {"store-version-address": address, **settings_values})
        ET.ElementTree(root).write(settings, encoding="UTF-8", xml_declaration=True)

    # What jackd writes when a client's close or open went wrong inside the
    # server (seen on a loaded machine, the server then never answering a new
    # client): on its own, or after libjack wedged a client that it could then
    # no longer notify (see PORT_POLL_S).
    SERVER_FAULTS = ("ClientCloseAux wait error", "Cannot create new client", "NotifyAddClient")

    def jackd_log_lines(self):
        return self.processes.log_tail("jackd", 1000000).splitlines()

    def server_wedged(self, name, jackd_lines_before):
        """Whether the server, not the program, keeps the program from joining:
        the program says that the server does not answer, and the server either
        answers no other client or has written one of its own faults since the
        start before this one."""
        if NO_ANSWER_TEXT not in self.processes.log_tail(name, 200):
            return None
        faults = [line for line in self.jackd_log_lines()[jackd_lines_before:]
                  if any(fault in line for fault in self.SERVER_FAULTS)]
        if faults:
            return "its log says: " + "; ".join(faults[-3:])
        if "system:playback_1" not in jack_ports(self.env):
            return "it answers no other client either"
        return None

    def start_app(self, name):
        global slowness
        jackd_lines_before = self.jackd_lines_at_last_start
        self.jackd_lines_at_last_start = len(self.jackd_log_lines())
        app = self.processes.start(name, [self.args.app], self.env)
        self.program = app
        started = time.monotonic()

        def ready():
            if app.poll() is not None:
                raise TestFailure(f"the application ended early (status {app.returncode}):\n"
                                  + self.processes.log_tail(name))
            window = find_window(self.env, app.pid)
            if window is None:
                return None
            ports = jack_ports(self.env)
            if f"{JACK_CLIENT}:out_1" not in ports or f"{JACK_CLIENT}:in_1" not in ports:
                return None
            return window

        try:
            window = wait_until("the application's window and JACK ports", ready,
                                self.APP_START_WAIT_S if self.first_start_timed else self.FIRST_START_WAIT_S,
                                interval=PORT_POLL_S)
        except TestFailure as failure:
            if app.poll() is not None:
                raise
            wedged = None if self.server_restarted else self.server_wedged(name, jackd_lines_before)
            if not wedged:
                raise TestFailure(f"{failure}; the program's threads:\n{thread_states(app.pid)}") from None
            # A player restarts such a server: the program should join the new
            # one by itself. Once per test: a program that wedges the server at
            # every quit still fails.
            self.server_restarted = True
            log(f"the JACK server does not answer the program ({wedged}); the server is restarted "
                f"and the program should join it\n--- jackd log (end) ---\n{self.processes.log_tail('jackd', 15)}")
            self.processes.stop(self.jack_server)
            self.start_jack()
            try:
                window = wait_until("the application's window and JACK ports after the server's restart", ready,
                                    self.APP_START_WAIT_S, interval=PORT_POLL_S)
                log("ok: the program joined the restarted server")
            except TestFailure:
                # The server's fault came from a client that libjack wedged inside
                # the program (see PORT_POLL_S): no client opens in that process
                # again, and a player starts it anew. The new start must come up.
                log(f"the program did not join the restarted server: libjack in it is wedged; it is started "
                    f"again\n--- {name} log (end) ---\n{self.processes.log_tail(name, 15)}\n"
                    f"the program's threads:\n{thread_states(app.pid)}")
                self.processes.stop(app)
                app = self.processes.start(name, [self.args.app], self.env)
                self.program = app
                window = wait_until("the application's window and JACK ports after its new start", ready,
                                    self.APP_START_WAIT_S, interval=PORT_POLL_S)
                log("ok: the program's new start joined the restarted server")
        if not self.first_start_timed:
            self.first_start_timed = True
            took = time.monotonic() - started
            slowness = min(MAX_SLOWNESS, max(1.0, took / NOMINAL_START_S))
            log(f"the first start took {took:.1f} s: waits are stretched {slowness:.1f} times")
        return app, window

    def measure(self, hz=TONE_HZ):
        result = run([self.args.probe, f"{JACK_CLIENT}:in_1", f"{JACK_CLIENT}:out_1", f"{JACK_CLIENT}:out_2",
                      "-f", str(hz), "-a", str(TONE_AMPLITUDE), "-s", "2.5", "-m", "1.0"],
                     self.env, timeout=30)
        if result.returncode != 0:
            raise TestFailure(f"the tone probe failed: {result.stderr.strip()}")
        gains = {}
        for line in result.stdout.splitlines():
            fields = report_fields(line)
            gains[fields["port"]] = (float(fields["gain_db"]), float(fields["residual"]), float(fields["tone"]))
        log(f"probe: {result.stdout.strip()}")
        return gains

    def play_take(self, seconds, peak, *options):
        """Runs the player for `seconds` on the first input and both outputs,
        watching the program's and the server's real-time threads, and returns
        what it measured (see parse_player_output)."""
        argv = [self.args.player, f"{JACK_CLIENT}:in_1", f"{JACK_CLIENT}:out_1", f"{JACK_CLIENT}:out_2",
                "-s", str(seconds), "-a", str(peak), *options]
        for flag, process in (("-p", self.program), ("-j", self.jack_server)):
            if process is not None and process.poll() is None:
                argv += [flag, str(process.pid)]
        result = run(argv, self.env, timeout=3 * seconds + 20)
        if result.returncode != 0:
            raise TestFailure(f"the player failed: {result.stderr.strip()}")
        log(f"player: {result.stdout.strip()}")
        return parse_player_output(result.stdout)

    def play(self, seconds, peak, *options):
        """play_take's {port: {...}} and the xruns the player's client saw."""
        take = self.play_take(seconds, peak, *options)
        return take["ports"], take["xruns"]

    def play_guitar(self, seconds):
        """Plays the guitar-like signal into the first input for `seconds` (see
        play)."""
        return self.play(seconds, GUITAR_PEAK)

    def first_start_state(self):
        """Starts the program once and closes it: it writes its default state on
        quit.  Returns the properties and the state's XML."""
        app, window = self.start_app("app-first")
        self.close_through_window_manager(app, window)
        values = read_properties(self.properties)
        default_xml = state_xml(decode_memory_block(values["filterState"]))
        check(default_xml is not None, '"filterState" holds a state block')
        return values, default_xml

    def jackd_xrun_lines(self):
        return [line for line in self.jackd_log_lines() if "xrun" in line.lower()]

    def guitar_take(self, what, seconds, takes=GUITAR_TAKES):
        """Plays the guitar-like signal and judges what each take can tell, at
        any load: a fault of the program's own (program_faults) fails the
        test.  A take that lost so many periods that less than MIN_MEASURED_S
        is left for the harmonic measure is played again.
        Returns (ports of the last take, whether it was measured: its
        harmonics and its energy above 8 kHz)."""
        outputs = [f"{JACK_CLIENT}:out_1", f"{JACK_CLIENT}:out_2"]
        for number in range(1, takes + 1):
            before = len(self.jackd_xrun_lines())
            take = self.play_take(seconds, GUITAR_PEAK)
            lines = self.jackd_xrun_lines()[before:]
            if not take["program_thread"]:
                log(f"{what}: note: the program has no real-time thread to watch (a JACK server without "
                    "real-time scheduling); its stalls are not told from the machine's")
            faults = program_faults(take, lines)
            check(not faults, f"{what}: take {number}: the program kept time and left no gap ({take['xruns']} xruns; "
                  f"jackd logged {len(lines)})" + "".join(f"; but {fault}" for fault in faults))
            measured = min(take["ports"][port]["measured_s"] for port in outputs)
            if measured >= MIN_MEASURED_S:
                return take["ports"], True
            log(f"{what}: take {number} lost periods on this machine ({take['xruns']} xruns, {take['lost_s']:.2f} s "
                f"left out, {measured:.2f} s of harmonic measure left; jackd logged {len(lines)} xruns, "
                f"load {os.getloadavg()[0]:.1f}); played again")
        return take["ports"], False

    def guitar_through_chain(self, name, state, seconds):
        """Plays the signal through a fresh start of the program with `state`;
        returns what guitar_take returns."""
        values = read_properties(self.properties)
        values["filterState"] = encode_memory_block(make_state_block(state))
        write_properties(self.properties, values)
        app, window = self.start_app(name)
        # The cabinet builds its impulse responses when the device starts; give
        # the first blocks a moment before measuring.
        time.sleep(1.0)
        result = self.guitar_take(name, seconds)
        self.close_through_window_manager(app, window)
        return result

    def check_chain(self, default_xml):
        """The guitar-like signal through every section: clean channel, then a
        drive channel at full gain."""
        clean_state = set_state_parameters(default_xml, {"Amp-Channel-Switch": 0, "Channel-1-Gain": 3.0,
                                                         "Input-Volume": 0.0, "Output-Volume": 0.0})
        drive_state = set_state_parameters(default_xml, {"Amp-Channel-Switch": 2, "Channel-3-Gain": 11.0,
                                                         "Input-Volume": 0.0, "Output-Volume": 0.0})
        # Each take's dropouts and stalls are judged as it is played.
        clean, clean_measured = self.guitar_through_chain("app-clean", clean_state, CLEAN_SECONDS)
        drive, drive_measured = self.guitar_through_chain("app-drive", drive_state, DRIVE_SECONDS)
        takes = (("clean", clean, clean_measured), ("drive", drive, drive_measured))
        for what, _, measured in takes:
            if not measured:
                self.unmeasured.append(f"the {what} channel's cabinet roll-off and harmonic energy, because every "
                                       f"take of it lost too many periods to a busy machine")
                log(f"not measured: {self.unmeasured[-1]}")

        outputs = [f"{JACK_CLIENT}:out_1", f"{JACK_CLIENT}:out_2"]
        for port in outputs:
            check(clean[port]["rms"] > 1e-3 and drive[port]["rms"] > 1e-3, f"{port} carries the guitar on both channels")
            # Both energies are measured clear of lost periods.
            for what, take, measured in takes:
                if not measured:
                    continue
                source = take["input"]
                cut = source["hf_db"] - take[port]["hf_db"]
                check(cut >= MIN_CABINET_CUT_DB,
                      f"{port}, {what}: the cabinet rolls off above 8 kHz ({take[port]['hf_db']:+.1f} dB of the energy "
                      f"against {source['hf_db']:+.1f} dB in the input)")
            if not (clean_measured and drive_measured):
                continue
            gain = drive[port]["nonlinear_db"] - clean[port]["nonlinear_db"]
            check(gain >= MIN_HARMONIC_GAIN_DB,
                  f"{port}: the drive channel adds harmonic energy ({drive[port]['nonlinear_db']:+.1f} dB of the output "
                  f"against {clean[port]['nonlinear_db']:+.1f} dB on the clean channel)")

    def close_through_window_manager(self, app, window):
        # On a loaded machine a key pressed while the window is still settling
        # can be lost: press it once more before calling the program stuck.
        for attempt, seconds in enumerate((20, 30)):
            run(["xdotool", "windowactivate", "--sync", window], self.env, timeout=10)
            run(["xdotool", "key", "--clearmodifiers", "alt+F4"], self.env)
            try:
                app.wait(stretched(seconds))
                break
            except subprocess.TimeoutExpired:
                if attempt == 1:
                    raise TestFailure("the application did not quit after its window was closed")
                log("the window did not close after Alt+F4; pressing it again")
        self.processes.stop(app)
        check(app.returncode == 0, f"the application quit cleanly after Alt+F4 (status {app.returncode})")

    def xdotool(self, *argv):
        result = run(["xdotool", *argv], self.env)
        if result.returncode != 0:
            raise TestFailure(f"xdotool {' '.join(argv)} failed: {result.stderr.strip()}")

    def pixels_at(self, window, x, y, half=12):
        left, top = window_origin(self.env, window)
        return grab_pixels(left + round(x) - half, top + round(y) - half, 2 * half, 2 * half)

    def click_until_changed(self, window, at, watched, what, clicks=1):
        """Clicks at `at` until the pixels around `watched` change (a control
        answers with a picture, a menu or a window opens), at most three times;
        returns those pixels. A loaded machine may take seconds to answer a
        click: the next step waits for the answer, not for a clock."""
        before = self.pixels_at(window, *watched)
        self.xdotool("windowactivate", "--sync", window)
        for _ in range(3):
            self.xdotool("mousemove", "--window", window, *(str(round(v)) for v in at))
            time.sleep(0.2)
            self.xdotool("click", "--repeat", str(clicks), "--delay", "80", "1")
            try:
                changed = wait_until(what, lambda: (lambda p: p if p != before else None)(
                    self.pixels_at(window, *watched)), 10)
                log(f"{what} ({'double-' if clicks == 2 else ''}click at {round(at[0])},{round(at[1])})")
                return changed
            except TestFailure:
                pass
        raise TestFailure(f"no sign of {what} after three clicks at {round(at[0])},{round(at[1])}")

    def menu_points(self, window):
        """The menu button and the menu's first entry ("Input / Output") where
        the editor places them for the window's present size, and the editor's
        frame (width, height, top)."""
        W, H, top = editor_frame(self.env, window)
        s = W / REFERENCE_WIDTH
        # The menu: five entries, "Input / Output" first.
        menu_width = 0.9 * W if 0.9 * W < 180 else max(180.0, 0.24 * H)
        menu_height = 6 * 0.17 * menu_width
        margin = 0.02 * menu_height
        row = (menu_height - 2 * margin) / 5
        return ((MENU_BUTTON_CENTRE[0] * s, top + MENU_BUTTON_CENTRE[1] * s),
                (W - 0.01 * H - menu_width / 2, top + 0.07 * H + margin + row / 2), (W, H, top))

    def round_trip(self, window):
        """Opens the menu with its button and closes it again with the same
        button: the program handles the X server's events in order, so once it
        has answered both clicks it has taken in every event before them (a
        move of its window, say), however loaded the machine."""
        button, entry, _ = self.menu_points(window)
        self.click_until_changed(window, button, entry, "the menu opened by its button")
        self.click_until_changed(window, button, entry, "the menu closed by its button")

    def switch_muting_off_in_the_audio_settings(self, window):
        """Menu, "Input / Output", the feedback protection switch, the window's close
        button: where the editor places them for the window's present size."""
        run(["xdotool", "windowactivate", "--sync", window], self.env, timeout=10)
        menu_button, in_out_entry, (W, H, top) = self.menu_points(window)
        check(top > 0, f"the muted-input bar lies above the editor ({top} px)")

        # The audio settings window, centred on the editor.
        w = 0.8 * W if 0.8 * W < 800 else max(0.6 * W, 800.0)
        h = 0.85 * w
        x0, y0 = (W - w) / 2, (H - h) / 2
        button_height = 1.7 * 0.03 * w
        switch = (x0 + 0.32 * w + 1.7 * button_height, top + y0 + 0.03 * h + button_height / 2)

        # Each click waits for its answer: the menu, the window, the switch.
        self.click_until_changed(window, menu_button, in_out_entry, "the menu opened by its button")
        self.click_until_changed(window, in_out_entry, switch, 'the audio settings opened by "Input / Output"')
        self.click_until_changed(window, switch, switch, "the feedback protection switch turned")

        # Unmuted, the bar goes and the editor moves up to the window's top.
        wait_until("the muted-input bar to go", lambda: editor_frame(self.env, window)[2] == 0, 10)
        q = 0.023 * H
        click(self.env, window, x0 + w - 1.75 * q + q / 2, y0 + 0.75 * q + q / 2, "the audio settings' close button")

    def check_level(self, gains, expected_db, what):
        for port in (f"{JACK_CLIENT}:out_1", f"{JACK_CLIENT}:out_2"):
            gain_db, residual, tone = gains[port]
            check(abs(gain_db - expected_db) <= LEVEL_TOLERANCE_DB,
                  f"{what}: {port} carries the tone at {gain_db:+.3f} dB (expected {expected_db:+.3f} dB)")
            # Nothing but the tone: what is left beside it lies 40 dB below it.
            check(residual <= 0.01 * tone, f"{what}: {port} holds only the tone (residual {residual:.6f})")

    # The preset list: the editor is 0.7125 x its width high and sits at the
    # bottom of the window (a notice strip may lie above it); the preset bar is
    # centred in the header band (6 % of the editor's height), its list 0.0384 x
    # the editor's height high and 185/19 times as wide.
    def preset_list_geometry(self, window):
        width, height = window_size(self.env, window)
        editor_height = 0.7125 * width
        top = height - editor_height
        list_height = 0.0384 * editor_height
        centre = (width / 2.0, top + 0.06 * editor_height * (0.09 + 0.4))
        return centre, (185.0 / 19.0 * list_height, list_height)

    def preset_list_pixels(self, window, below=False):
        """The pixels of the preset list's name (inside its arrows), or of the
        place below the list where its menu opens."""
        (cx, cy), (w, h) = self.preset_list_geometry(window)
        left, top = window_origin(self.env, window)
        if below:
            return grab_pixels(left + int(cx - 0.45 * w), top + int(cy + h), int(0.9 * w), int(2 * h))
        return grab_pixels(left + int(cx - 0.35 * w), top + int(cy - 0.3 * h), int(0.7 * w), int(0.6 * h))

    def preset_name_pixels(self, window):
        """The preset list's name with the pointer away from the window."""
        run(["xdotool", "mousemove", "0", "0"], self.env)
        time.sleep(0.8)
        return self.preset_list_pixels(window)

    def open_preset_list(self, window):
        (cx, cy), _ = self.preset_list_geometry(window)
        run(["xdotool", "windowactivate", "--sync", window], self.env, timeout=10)
        closed = self.preset_list_pixels(window, below=True)
        for _ in range(3):
            run(["xdotool", "mousemove", "--window", window, str(int(cx)), str(int(cy))], self.env)
            time.sleep(0.3)
            run(["xdotool", "click", "1"], self.env)
            try:
                # The pointer stays on the list, above the menu: only the keys
                # move through the menu.
                wait_until("the preset list's menu", lambda: self.preset_list_pixels(window, below=True) != closed, 10)
                return
            except TestFailure:
                pass
        raise TestFailure("the preset list's menu does not open on a click")

    def visible_windows(self, app):
        result = run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.pid), "--name", ""], self.env)
        return result.stdout.split() if result.returncode == 0 else []

    def keys(self, *names):
        for name in names:
            run(["xdotool", "key", name], self.env)
            time.sleep(0.25)

    def preset_round_trip(self):
        preset_name = "E2E Sweet Clean"
        picked = "Sweet Clean"
        folder = os.path.join(self.home, "Documents", "Kastol Digital", APP_NAME, "My Presets")

        app, window = self.start_app("app-presets")
        settled_position(self.env, window)
        default_name = self.preset_name_pixels(window)

        # The list opens on the shown preset ("Default Preset"): three steps down
        # reach "Factory Presets", right opens it on "Clean" and then "Clean" on
        # its first preset; one more down is "Sweet Clean".
        self.open_preset_list(window)
        self.keys("Down", "Down", "Down", "Right", "Right", "Down", "Return")
        wait_until("the picked preset's name in the bar", lambda: self.preset_name_pixels(window) != default_name, 20)

        # Save As is the one but last entry: up from a menu that opens on a preset
        # of a sub-menu starts at the last entry ("Open Folder").
        self.open_preset_list(window)
        self.keys("Up", "Up", "Return")

        def chooser():
            for candidate in self.visible_windows(app):
                if run(["xdotool", "getwindowname", candidate], self.env).stdout.strip() == "Save Preset":
                    return candidate
            return None

        dialog = wait_until('the "Save Preset" chooser', chooser, 10)
        run(["xdotool", "windowactivate", "--sync", dialog], self.env, timeout=10)
        # The file name field runs along the chooser's bottom, above its buttons.
        width, height = window_size(self.env, dialog)
        run(["xdotool", "mousemove", "--window", dialog, str(width // 2), str(int(height * 0.872))], self.env)
        run(["xdotool", "click", "1"], self.env)
        time.sleep(0.3)
        self.keys("ctrl+a")
        run(["xdotool", "type", "--delay", "20", preset_name], self.env)
        self.keys("Return")

        saved = os.path.join(folder, preset_name + ".xml")
        wait_until(f'"{preset_name}.xml" in the user presets folder', lambda: os.path.isfile(saved), 10)
        with open(saved, "rb") as f:
            preset_xml = state_xml(f.read())
        check(preset_xml is not None, "the saved preset is a state block")
        factory = factory_preset_values(picked)
        default = factory_preset_values("Default Preset")
        differing = [p for p in factory if p in default and abs(factory[p] - default[p]) > 1e-3
                     and state_parameter(preset_xml, p) is not None]
        check(differing, f'"{picked}" differs from the default preset in some parameter the preset stores')
        for parameter in differing[:3]:
            value = state_parameter(preset_xml, parameter)
            check(abs(value - factory[parameter]) <= 1e-3 * max(1.0, abs(factory[parameter])),
                  f'the saved preset holds "{picked}"\'s {parameter} ({value} against {factory[parameter]})')

        shown_after_save = wait_until("the new name in the bar",
                                      lambda: (lambda p: p if p != default_name else None)(
                                          self.preset_name_pixels(window)), 20)
        self.close_through_window_manager(app, window)

        app, window = self.start_app("app-presets-again")
        settled_position(self.env, window)
        check(self.preset_name_pixels(window) == shown_after_save,
              f'after a restart the bar shows "{preset_name}" exactly as right after saving it')
        self.close_through_window_manager(app, window)

        state = state_xml(decode_memory_block(read_properties(self.properties)["filterState"]))
        check(ET.fromstring(state).get("aSnapshotPresetName") == preset_name,
              f'the stored state names the current preset "{preset_name}"')
        check(os.path.isfile(saved), f'"{preset_name}.xml" stays in the user presets folder')

    def run(self):
        self.start_jack()
        self.start_window_manager()

        # First start: only the JACK device chosen; a fresh program protects
        # against feedback by muting its input.
        write_properties(self.properties, {"audioSetup": JACK_AUDIO_SETUP})
        self.point_store_version_check_at_a_local_file()

        app, window = self.start_app("app-first")
        check(ignores_signal(app.pid, signal.SIGPIPE),
              "the program ignores SIGPIPE (a write to a pipe or socket whose reader is gone fails where it is made)")
        for port, (gain_db, residual, tone) in self.measure().items():
            check(tone == 0.0 and residual == 0.0, f"feedback protection: {port} is silent while the input is muted")

        # The player switches the protection off in the audio settings, which the
        # product's editor opens from its menu (the generic editor stands in until
        # the program shows it: the properties file is then edited instead).
        gui_settings = os.path.isfile(PRODUCT_EDITOR_SOURCE)
        if gui_settings:
            self.switch_muting_off_in_the_audio_settings(window)
            for port, (gain_db, residual, tone) in self.measure().items():
                check(tone > 0.0, f"with the muting off, the tone reaches {port} ({gain_db:+.2f} dB)")
        else:
            log("note: the program has no product editor yet; the muting is switched off in the properties file")
        self.close_through_window_manager(app, window)
        values = read_properties(self.properties)
        if gui_settings:
            check(values.get("shouldMuteInput") in ("0", "false"), '"shouldMuteInput" was written as off')
        else:
            check(values.get("shouldMuteInput") in ("1", "true"), '"shouldMuteInput" was written as on')
            values["shouldMuteInput"] = "0"
        check("filterState" in values, '"filterState" was written on quit')
        first_state = values["filterState"]
        default_xml = state_xml(decode_memory_block(values["filterState"]))
        if default_xml is None:
            # No state block: a processor that passes audio at its default gains (0 dB each).
            log('note: "filterState" holds no "VC2!" state block; gains are checked at their defaults only')
            expected_db = 0.0
        else:
            default_in = state_parameter(default_xml, "Input-Volume")
            default_out = state_parameter(default_xml, "Output-Volume")
            check(default_in == 0.0 and default_out == 0.0, "the default state has both volumes at 0 dB")
            # Both gains set through the stored state, every section off.
            state = set_state_parameter(default_xml, "Input-Volume", INPUT_VOLUME_DB)
            state = set_state_parameter(state, "Output-Volume", OUTPUT_VOLUME_DB)
            state = switch_sections_off(state)
            values["filterState"] = encode_memory_block(make_state_block(state))
            expected_db = INPUT_VOLUME_DB + OUTPUT_VOLUME_DB
        write_properties(self.properties, values)

        # Second start: the tone comes through at the stored gains; the player moves the window.
        app, window = self.start_app("app-second")
        self.check_level(self.measure(), expected_db, "gains of the stored state")
        before = settled_position(self.env, window)
        run(["xdotool", "windowmove", window, "300", "200"], self.env)
        moved = settled_position(self.env, window)
        log(f"window moved from {before} to {moved}")
        check(moved != before, "the window was moved")
        # At a load of 50 the program quit before it had taken in the move, and
        # saved the old position.
        if gui_settings:
            self.round_trip(window)
        self.close_through_window_manager(app, window)

        values = read_properties(self.properties)
        for key in ("filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY"):
            check(key in values, f'"{key}" is in the properties file')
        check(values["shouldMuteInput"] in ("0", "false"), '"shouldMuteInput" stays off')
        check('deviceType="JACK"' in values["audioSetup"], '"audioSetup" names the JACK device')
        saved_state = values["filterState"]
        if default_xml is not None:
            check(state_parameter(state_xml(decode_memory_block(saved_state)), "Output-Volume") == OUTPUT_VOLUME_DB,
                  '"filterState" keeps the restored "Output-Volume"')
        first_saved = (int(values["windowX"]), int(values["windowY"]))
        log(f'saved "windowX"/"windowY": {first_saved}')

        # Third start: everything comes back.
        app, window = self.start_app("app-third")
        restored = settled_position(self.env, window)
        log(f"third start: window at {restored}")
        # Depending on when the window manager frames the new window, the client
        # area lands at the stored corner or one frame further in; drift across
        # starts is caught exactly below, through the stored values.
        check(abs(restored[0] - moved[0]) <= FRAME_ALLOWANCE[0] and abs(restored[1] - moved[1]) <= FRAME_ALLOWANCE[1],
              f"the window comes back where the player left it {moved}, give or take its frame")
        self.check_level(self.measure(), expected_db, "restored state and devices")
        self.close_through_window_manager(app, window)
        values = read_properties(self.properties)
        check((int(values["windowX"]), int(values["windowY"])) == first_saved,
              f'"windowX"/"windowY" do not drift across a restart {first_saved}')
        check(values["filterState"] == saved_state, '"filterState" survives a restart unchanged')

        # Fourth and fifth starts: a guitar-like signal through the whole chain.
        if default_xml is not None:
            self.check_chain(default_xml)

        # Last start: a store-version source that never ends (a device that
        # reads zeros forever) neither stalls the start nor holds up the quit.
        self.point_store_version_check_at("file:///dev/zero")
        app, window = self.start_app("app-fourth")
        started = time.monotonic()
        self.close_through_window_manager(app, window)
        log(f"fourth start: quit {time.monotonic() - started:.1f} s after the window was found")

        # The preset bar, from the state of the first start ("Default Preset").
        # It is in the window once the program shows the product's editor (the
        # generic parameter editor stands in until then).
        if os.path.isfile(PRODUCT_EDITOR_SOURCE):
            self.point_store_version_check_at_a_local_file()
            values = read_properties(self.properties)
            values["filterState"] = first_state
            write_properties(self.properties, values)
            self.preset_round_trip()
            # Two starts with a user IR chosen through the cabinet screen's list.
            if default_xml is not None:
                self.custom_ir_through_the_cabinet_list()
            else:
                log("note: no state block, so no user IR can be stored; the cabinet list is not tried")
        else:
            log("note: the program has no product editor yet; the preset bar and cabinet list steps are not run")

        visible = [name for name in os.listdir(self.home) if not name.startswith(".")]
        check(visible == ["Documents"], f"nothing new and visible in the home folder ({visible})")
        self.skip_if_unmeasured()

    def skip_if_unmeasured(self):
        """Ends the test as skipped when a check could not be judged on this
        machine: a pass would claim what was not measured."""
        if self.unmeasured:
            raise TestSkipped("not measured on this machine: " + "; ".join(self.unmeasured))

    def custom_ir_through_the_cabinet_list(self):
        # In the documents folder: the program lists the files only of folders the player's own.
        folder = os.path.join(self.home, "Documents", "Cab IRs")
        os.makedirs(folder, exist_ok=True)
        files = {}
        for name, samples in USER_IRS:
            files[name] = wav_bytes(samples)
            with open(os.path.join(folder, name + ".wav"), "wb") as f:
                f.write(files[name])
        first, second = USER_IRS[0][0], USER_IRS[1][0]

        values = read_properties(self.properties)
        state = state_xml(decode_memory_block(values["filterState"]))
        values["filterState"] = encode_memory_block(make_state_block(
            cabinet_only_with_user_ir(state, folder, first, files[first])))
        write_properties(self.properties, values)

        # The first file plays; the player steps the list to the second.
        app, window = self.start_app("app-user-ir")
        settled_position(self.env, window)
        impulse = self.measure(TONE_HZ)
        ports = [port for port, (_, _, tone) in impulse.items() if tone > 0.0]
        check(bool(ports), "the cabinet with the first user IR passes the tone")
        # Each step waits for its answer (on a loaded machine the screen took
        # seconds to show): the screen, then the next file's sound.
        width, _ = window_size(self.env, window)
        arrow = (LEFT_LIST_NEXT_ARROW[0] * width, LEFT_LIST_NEXT_ARROW[1] * EDITOR_ASPECT * width)
        self.click_until_changed(window, (CAB_SCREEN_BUTTON[0] * width, CAB_SCREEN_BUTTON[1] * EDITOR_ASPECT * width),
                                 arrow, "the cabinet screen shown by its button")
        click_in_editor(self.env, window, LEFT_LIST_NEXT_ARROW)
        wait_until("the next file's notch at the tone", lambda: all(
            impulse[port][0] - gains[port][0] >= NOTCH_DEPTH_DB for gains in [self.measure(TONE_HZ)] for port in ports), 20)
        self.check_comb_spectrum(ports, impulse, "the list's next file")
        self.close_through_window_manager(app, window)
        values = read_properties(self.properties)
        saved = state_xml(decode_memory_block(values["filterState"]))
        check(user_ir_name(saved, 0) == second, f'the state names the second file ({user_ir_name(saved, 0)!r})')
        check(state_parameter(saved, "Speaker-Left-Microphone") == EXTERNAL_IR_CHOICE,
              "the left cabinet stays on its user IR")

        # A restart: the second file comes back from the state.
        app, window = self.start_app("app-user-ir-restart")
        self.check_comb_spectrum(ports, impulse, "after a restart")
        self.close_through_window_manager(app, window)

    def check_comb_spectrum(self, ports, impulse, what):
        notched, passed = self.measure(TONE_HZ), self.measure(PASS_TONE_HZ)
        for port in ports:
            depth = impulse[port][0] - notched[port][0]
            below = "silent" if notched[port][2] == 0.0 else f"{depth:.1f} dB below the first file"
            check(depth >= NOTCH_DEPTH_DB, f"{what}: {port} has the second file's notch at the tone ({below})")
            check(passed[port][2] > 0.0, f"{what}: {port} passes the octave above ({passed[port][0]:+.3f} dB)")

class RecordingSession(Session):
    """The practice recorder driven as a player would: the metronome started by
    a right click on its header button, "R", the guitar for a few seconds, "R"
    again, and the take saved as Ogg Vorbis under a typed name in the dialog
    that opens.  The take must decode to about the played length, hold the
    played signal (every section off, so the chain passes it unchanged), and
    hold none of the metronome's clicks, which the program's outputs do carry.
    Each measure is judged on the recordings clear of lost periods: the clicks
    alone, or the guitar, are played again while too little of them is clear
    to hold what is measured, and a measure that no take can hold ends as not
    measured (the test then ends as skipped)."""

    def prepare(self, ogg):
        """JACK, openbox, the device and unmuted input in the properties, and the
        recordings folder and format in the settings; returns the folder."""
        self.start_jack()
        self.start_window_manager()
        takes = os.path.join(self.work, "takes")
        os.makedirs(takes)
        write_properties(self.properties, {"audioSetup": JACK_AUDIO_SETUP, "shouldMuteInput": "0"})
        self.point_store_version_check_at_a_local_file(**{"rec-ogg-format": "1" if ogg else "0", "rec-folder-dir": takes})
        self.temporary_take = os.path.join(os.path.dirname(self.properties), "TmpRec.wav")
        return takes

    def run(self):
        takes = self.prepare(ogg=True)

        # A first start writes the default state; every section is then switched off.
        values, default_xml = self.first_start_state()
        values["filterState"] = encode_memory_block(make_state_block(switch_sections_off(default_xml)))
        write_properties(self.properties, values)

        app, window = self.start_app("app-recording")
        settled_position(self.env, window)
        # The header metronome button: a right click starts the clicks.  The
        # program takes in the click and the record key in order, so once the
        # take has begun the metronome runs.
        click_in_editor(self.env, window, METRONOME_BUTTON, button=3)
        time.sleep(0.3)
        pressed = time.monotonic()
        run(["xdotool", "key", "r"], self.env)
        wait_until("the take to start", lambda: os.path.isfile(self.temporary_take), 20)
        # The clicks alone first: the player's signal is far below anything a
        # click would leave in the take, and it hears the clicks in the outputs.
        # Each is played again while too little of it is clear of lost periods
        # to hold what is measured: a click wherever the beat falls, in one
        # stretch; the guitar's bands, in the takes together.
        lead_in = self.play_until_clear("the clicks alone", LEAD_IN_SECONDS, METRONOME_BEAT_S + CLICK_S,
                                        lambda takes: takes[-1]["ports"][f"{JACK_CLIENT}:out_1"]["clear_s"],
                                        peak=CLICKS_ALONE_PEAK)
        prefix = os.path.join(self.work, "played")
        guitar = self.play_until_clear("the guitar", RECORD_SECONDS, BAND_SECONDS, clear_seconds, dump_prefix=prefix)
        # "R" again: the save dialog covers the editor's middle.
        field = (SAVE_DIALOG_NAME_FIELD[0] * window_size(self.env, window)[0],
                 SAVE_DIALOG_NAME_FIELD[1] * EDITOR_ASPECT * window_size(self.env, window)[0])
        editor = self.pixels_at(window, *field)
        run(["xdotool", "key", "r"], self.env)
        wait_until("the save dialog", lambda: self.pixels_at(window, *field) != editor, 20)
        recorded_at_most = time.monotonic() - pressed

        path = self.save_take_in_dialog(window, os.path.join(takes, TAKE_NAME + ".ogg"))
        log(f"saved: {os.listdir(takes)}")
        self.close_through_window_manager(app, window)
        self.check_take(path, prefix, lead_in, guitar, recorded_at_most)
        self.skip_if_unmeasured()

    def play_until_clear(self, what, seconds, needed, clear, dump_prefix=None, peak=GUITAR_PEAK):
        """Plays takes of `seconds` (the first one written to `dump_prefix`)
        until clear(the takes played) tells that the recordings hold `needed`
        seconds clear of lost periods; at most RECORD_TAKES.  Returns the takes
        played."""
        played = []
        for number in range(1, RECORD_TAKES + 1):
            played.append(self.play_take(seconds, peak, *(["-w", dump_prefix] if dump_prefix and not played else [])))
            left = clear(played)
            if left >= needed:
                break
            log(f"{what}: take {number} lost periods on this machine ({played[-1]['xruns']} xruns, "
                f"{played[-1]['lost_s']:.2f} s left out, {left:.2f} s clear where {needed:.2f} s are measured; "
                f"load {os.getloadavg()[0]:.1f})" + ("; played again" if number < RECORD_TAKES else ""))
        return played

    def save_take_in_dialog(self, window, path):
        """The save dialog keeps the keyboard focus itself: click into the name
        field, replace the proposed name by TAKE_NAME and press Return there;
        returns `path` once the take lies there."""
        click_in_editor(self.env, window, SAVE_DIALOG_NAME_FIELD)
        time.sleep(0.3)
        run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], self.env)
        run(["xdotool", "type", "--delay", "30", TAKE_NAME], self.env, timeout=20)
        run(["xdotool", "key", "Return"], self.env)
        wait_until(f"the take {path}", lambda: os.path.isfile(path) and os.path.getsize(path) > 0, 10)
        return path

    def check_take(self, path, prefix, lead_in, guitar, recorded_at_most):
        """Judges the saved take against the takes of the clicks alone
        (`lead_in`) and of the guitar played into it, and the time between the
        first record key and the save dialog."""
        info = run(["soxi", "-D", path], self.env)
        check(info.returncode == 0, f"sox reads the take as a sound file {info.stderr.strip()}")
        seconds = float(info.stdout)
        # Blocks that a busy machine drops are missing from the take as well,
        # but only around lost periods.
        played_clear = clear_seconds(lead_in + guitar)
        check(played_clear <= seconds <= recorded_at_most,
              f"the take lasts about the recorded time ({seconds:.2f} s: at least the {played_clear:.2f} s played "
              f"clear of lost periods, at most the {recorded_at_most:.2f} s from the record key to the save dialog)")
        kind = run(["soxi", "-t", path], self.env).stdout.strip()
        check(kind == "vorbis", f"the take is Ogg Vorbis ({kind})")
        raw = os.path.join(self.work, "take.f32")
        decoded = run(["sox", path, "-t", "f32", "-L", raw, "remix", "1"], self.env, timeout=30)
        check(decoded.returncode == 0, f"sox decodes the take {decoded.stderr.strip()}")
        take = read_floats(raw, "<")
        played = read_floats(prefix + ".input.f32", "=")

        # The clicks alone: the outputs carry them, the take stays silent.
        heard = lead_in[-1]["ports"][f"{JACK_CLIENT}:out_1"]
        verdict = judge_clicks_alone(heard)
        if verdict == "unmeasured":
            self.unmeasured.append(f"the metronome's clicks in the outputs, because no take of the clicks alone "
                                   f"kept {METRONOME_BEAT_S + CLICK_S:.2f} s clear of lost periods")
            log(f"not measured: {self.unmeasured[-1]}")
        else:
            check(verdict == "clicks", f"the outputs carry the metronome's clicks before the guitar (peak "
                  f"{heard['peak']:.5f} over {heard['clear_s']:.2f} s clear of lost periods, against a signal of peak "
                  f"{CLICKS_ALONE_PEAK})")
        onset = next((i for i, v in enumerate(played) if abs(v) > ONSET_LEVEL), 0)
        start = next((i for i, v in enumerate(take) if abs(v) > ONSET_LEVEL), None)
        # A take of the clicks alone that held a click leaves that much in the take.
        room = METRONOME_BEAT_S + CLICK_S if verdict != "unmeasured" else 0.0
        check(start is not None and start >= int(room * SAMPLE_RATE),
              f"the guitar starts in the take after the clicks alone ({(start or 0) / SAMPLE_RATE:.2f} s)")
        lead_peak = max((abs(v) for v in take[:max(0, start - 2 * PERIOD)]), default=0.0)
        check(lead_peak < SILENCE_LEVEL, f"no metronome click in the take (peak {lead_peak:.5f} before the guitar)")
        guitar_clear = clear_seconds(guitar)
        if guitar_clear < BAND_SECONDS:
            self.unmeasured.append(f"the take's guitar, because its takes kept only {guitar_clear:.2f} s clear of lost "
                                   f"periods")
            log(f"not measured: {self.unmeasured[-1]}")
            return
        check(len(take) - start >= BAND_SECONDS * SAMPLE_RATE,
              f"the take runs on for {(len(take) - start) / SAMPLE_RATE:.2f} s from the first pluck")

        # The guitar: its level in each octave band.  The codec keeps neither the
        # waveform nor the noise of a pick, and blocks that a busy machine drops
        # shift the take against the played signal, so levels are compared.
        played_raw = ["-t", "f32", "-r", str(SAMPLE_RATE), "-c", "1", prefix + ".input.f32"]
        length = f"{BAND_SECONDS:.3f}"
        for low, high in BANDS:
            take_db = self.band_level([path], start / SAMPLE_RATE, length, low, high)
            played_db = self.band_level(played_raw, onset / SAMPLE_RATE, length, low, high)
            check(abs(take_db - played_db) <= MAX_BAND_DIFFERENCE_DB,
                  f"the take holds the guitar from {low} to {high} Hz at its played level ({take_db:.2f} dB, "
                  f"played {played_db:.2f} dB)")

    def band_level(self, source, begin, length, low, high):
        """RMS level (dB) of `source` (sox's input arguments) from `begin` s for
        `length` s in the band from `low` to `high` Hz."""
        result = run(["sox"] + source + ["-n", "trim", f"{begin:.4f}", length, "sinc", f"{low}-{high}", "stats"],
                     self.env, timeout=30)
        match = re.search(r"RMS lev dB\s+(-?[\d.]+|-inf)", result.stderr)
        if result.returncode != 0 or not match:
            raise TestFailure(f"sox cannot measure {source[-1]}: {result.stderr.strip()}")
        return float(match.group(1))


class CrashedRecordingSession(RecordingSession):
    """A take cut off by a crash: "R", the guitar for a few seconds, then the
    program is killed with SIGKILL.  The temporary take must already read as a
    WAV file of what was played (its header follows the take as it grows); the
    next start must offer it in the save dialog, save it under a typed name as
    a readable WAV file and remove the temporary file."""

    def run(self):
        takes = self.prepare(ogg=False)
        temporary = self.temporary_take

        app, window = self.start_app("app-crash")
        settled_position(self.env, window)
        click_in_editor(self.env, window, RECORD_BUTTON)
        wait_until("the take to start", lambda: os.path.isfile(temporary), 20)
        self.play_guitar(CRASH_RECORD_SECONDS)
        # The header follows the take as it grows; blocks that a busy machine
        # drops, and a recording thread that waits for a processor, leave it
        # behind the time played, so the kill waits for it to count enough.
        wait_until(f"the take's header to count {CRASH_MIN_SECONDS:.0f} s",
                   lambda: (wav_frames(temporary) or 0) >= CRASH_MIN_SECONDS * SAMPLE_RATE, 20)
        app.kill()
        app.wait(10)
        self.processes.stop(app)
        log(f"killed the program while it recorded ({CRASH_RECORD_SECONDS:.0f} s played)")

        frames = wav_frames(temporary)
        check(frames is not None and frames >= CRASH_MIN_SECONDS * SAMPLE_RATE,
              f"the killed take reads as a WAV file of at least {CRASH_MIN_SECONDS:.0f} s "
              f"({(frames or 0) / SAMPLE_RATE:.2f} s, {os.path.getsize(temporary) if os.path.exists(temporary) else 0} bytes)")

        app, window = self.start_app("app-after-crash")
        settled_position(self.env, window)
        time.sleep(1.0)
        # The save dialog is open over the take.
        path = self.save_take_in_dialog(window, os.path.join(takes, TAKE_NAME + ".wav"))
        wait_until("the temporary take to go", lambda: not os.path.exists(temporary), 20)
        self.close_through_window_manager(app, window)

        saved = wav_frames(path)
        check(saved is not None and saved >= frames,
              f"the saved take is a WAV file of every sample that reached the disk ({(saved or 0) / SAMPLE_RATE:.2f} s)")
        with wave.open(path, "rb") as take:
            samples = struct.unpack(f"<{take.getnframes()}h", take.readframes(take.getnframes()))
        peak = max(abs(v) for v in samples) / 32768.0
        check(peak > ONSET_LEVEL, f"the saved take holds the guitar (peak {peak:.3f})")


def wav_frames(path):
    """The frames a WAV file's header counts, or None when it is no WAV file."""
    try:
        with wave.open(path, "rb") as f:
            return f.getnframes()
    except (OSError, EOFError, wave.Error):
        return None


def read_floats(path, order):
    with open(path, "rb") as f:
        data = f.read()
    return struct.unpack(f"{order}{len(data) // 4}f", data[:len(data) // 4 * 4])


def inner(args):
    work = args.work
    with open(os.path.join(work, "inner.pid"), "w") as f:
        f.write(str(os.getpid()))
    session = (CrashedRecordingSession if args.recording_crash else RecordingSession if args.recording else Session)(args, work)
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(TestFailure("terminated")))
    try:
        session.run()
        log("PASSED")
        return 0
    except TestSkipped as skipped:
        log(f"SKIPPED: {skipped}")
        return SKIPPED
    except TestFailure as failure:
        log(f"FAILED: {failure}")
        for name in ("jackd", "app-first", "app-second", "app-third", "app-clean", "app-drive", "app-fourth",
                     "app-presets", "app-presets-again", "app-user-ir", "app-user-ir-restart",
                     "app-recording", "app-crash", "app-after-crash"):
            tail = session.processes.log_tail(name, 15)
            if tail:
                log(f"--- {name} log (end) ---\n{tail}")
        return 1
    finally:
        session.processes.stop_all()


# --------------------------------------------------------------------------
# Outer part: checks, the X server, clean-up

def child_pids(pid):
    children = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == pid:
                    children.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return children


def outer(args):
    for tool in ("xvfb-run", "Xvfb", "openbox", "xdotool", "jackd", "jack_lsp"):
        if shutil.which(tool) is None:
            log(f"FAILED: {tool} is not installed (scripts/install-deps.sh installs it)")
            return 1
    work = tempfile.mkdtemp(prefix="kx_app_e2e_")
    # -noreset: the server stays as it is between clients (xdotool comes and goes).
    argv = ["xvfb-run", "-a", "-s", "-screen 0 2560x1600x24 -noreset",
            sys.executable, os.path.abspath(sys.argv[0]), "--inner", "--work", work,
            "--app", args.app, "--probe", args.probe, "--player", args.player] + (["--recording"] if args.recording else []) \
        + (["--recording-crash"] if args.recording_crash else [])
    xvfb_run = subprocess.Popen(argv, stdin=subprocess.DEVNULL)

    def stop(*_):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop)
    status = 1
    try:
        status = xvfb_run.wait(TOTAL_BUDGET_S)
    except subprocess.TimeoutExpired:
        log(f"FAILED: the test took longer than {TOTAL_BUDGET_S:.0f} s")
    except KeyboardInterrupt:
        log("FAILED: terminated")
    finally:
        if xvfb_run.poll() is None:
            # Let the inner part stop its own processes; xvfb-run then stops Xvfb.
            try:
                with open(os.path.join(work, "inner.pid")) as f:
                    os.kill(int(f.read()), signal.SIGTERM)
                xvfb_run.wait(15)
            except (OSError, ValueError, subprocess.TimeoutExpired):
                for pid in child_pids(xvfb_run.pid):
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except OSError:
                        pass
                xvfb_run.kill()
                xvfb_run.wait(5)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            log(f"kept {work}")
    return status


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--player", required=True)
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--work", help=argparse.SUPPRESS)
    parser.add_argument("--recording", action="store_true",
                        help="the practice recorder's step instead of the devices, state and chain")
    parser.add_argument("--recording-crash", action="store_true",
                        help="the practice recorder killed while it records, and the take offered at the next start")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder and its logs")
    args = parser.parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
