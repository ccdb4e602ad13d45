#!/usr/bin/env python3
"""What a player waits for after a click on a screen button, in the running
program's window: from the click to the new screen on the X server, at 1350 and
2021 wide, for first and repeat visits, beside the machine's floor (an empty
window of the same size, repainted whole at each click).

Runs under its own Xvfb (2560 x 1600, so that 2021 is the widest the program
opens at) with openbox and a JACK dummy server, like the end-to-end tests whose
helpers it shares (tests/e2e/app_e2e.py). For each width:
  1. the program starts with that width stored in its state, on the pre-amp
     screen; once its start-up drawing is done, the stomp, cabinet, EQ and
     effects screens are each clicked once (first visits), then every screen
     again, round after round (repeat visits), each click from the screen before;
     then the window's corner is dragged to the other width (2021 from 1350,
     else 1350) and, once its drawing is done, the four screens not shown are
     clicked once each (first visits after a resize, counted at the new width);
  2. window_switch_floor opens an empty window of the editor's size and is
     clicked as often.
window_switch_probe sends each click through XTest and grabs the screen area of
the window through XShm every 2 ms; a switch takes until the first frame from
which on the window shows the new screen. Between two clicks the program's
drawing threads are left to finish, and the next click comes --pause seconds
(4) after the last switch ended, as a player looks at a screen before going on
to the next: a window idle for a few seconds is what the player clicks in.

    window_switch.py --build BUILD_DIR [--app PROGRAM] [--widths 1350,2021] [--rounds 3]
                     [--pause 4] [--keep]
Prints one table; exit status 0, 1 when the programs could not be driven.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import app_e2e as base  # noqa: E402
import window_scale_e2e as scale  # noqa: E402
from app_e2e import log, run, TestFailure  # noqa: E402

PREAMP = 1
FIRST_VISITS = (0, 2, 3, 4)            # from the pre-amp screen the program opens on
REPEAT_ORDER = (1, 0, 2, 3, 4)         # each click from the screen before
VISITS_AFTER_RESIZE = (1, 0, 2, 3)     # from the effects screen the repeat visits end on
RESIZED_TO = (1350, 2021)              # the corner is dragged to the one the window is not at
SCREEN_AREA = (0.17, 0.93)             # of the editor's height: below the screen buttons, above the bottom row
GRAB_INTERVAL_MS, QUIET_MS, CLICK_TIMEOUT_MS = 2, 1000, 15000
IDLE_READINGS, IDLE_INTERVAL_S, IDLE_TIMEOUT_S = 10, 0.05, 120.0
FLOOR = "floor (empty window)"
FIRST, AFTER_RESIZE, REPEAT = "first visit", "first visit after a resize", "repeat visit"
ROW_ORDER = (FIRST, AFTER_RESIZE, REPEAT, FLOOR)


def wait_idle(pid):
    """Until the program's drawing threads (base.drawing_threads_busy) have been
    idle at IDLE_READINGS readings in a row."""
    quiet, deadline = 0, time.monotonic() + IDLE_TIMEOUT_S
    while quiet < IDLE_READINGS and time.monotonic() < deadline:
        quiet = 0 if base.drawing_threads_busy(pid) else quiet + 1
        time.sleep(IDLE_INTERVAL_S)


def probe(args, env, window, point, area):
    """One click, measured: the probe's figures (ms from the click)."""
    if args.last_click_ended is not None:
        time.sleep(max(0.0, args.last_click_ended + args.pause - time.monotonic()))
    argv = [args.probe_program, str(int(window)), str(point[0]), str(point[1]), *(str(v) for v in area),
            str(GRAB_INTERVAL_MS), str(QUIET_MS), str(CLICK_TIMEOUT_MS)]
    result = run(argv, env, timeout=CLICK_TIMEOUT_MS / 1000 + 20)
    args.last_click_ended = time.monotonic()
    fields = base.report_fields(result.stdout)
    if result.returncode != 0 or fields.get("shown") is None:
        raise TestFailure(f"the probe saw no change after a click at {point}: {result.stdout} {result.stderr}")
    return {k: float(v) for k, v in fields.items()}


def screen_area(width, height, top):
    y0, y1 = round(top + SCREEN_AREA[0] * height), round(top + SCREEN_AREA[1] * height)
    return 0, y0, width, y1 - y0


class Figures:
    def __init__(self):
        self.rows = []

    def add(self, width, what, times, loads):
        self.rows.append((width, what, times, loads))
        log(f"{width} {what}: " + " ".join(f"{t:.0f}" for t in times) + f" ms (load {min(loads):.1f}-{max(loads):.1f})")

    def table(self):
        """One row per width and kind of click; beside each median, that median
        over the floor's at the same width."""
        floors = {width: statistics.median(times) for width, what, times, _ in self.rows if what == FLOOR}
        lines = ["| width | what | median | x floor | min | max | n | load |", "|---|---|---:|---:|---:|---:|---:|---|"]
        for width, what, times, loads in sorted(self.rows, key=lambda row: (row[0], ROW_ORDER.index(row[1]))):
            median = statistics.median(times)
            ratio = f"{median / floors[width]:.1f}" if floors.get(width) else "-"
            lines.append(f"| {width} | {what} | {median:.0f} ms | {ratio} | {min(times):.0f} ms "
                         f"| {max(times):.0f} ms | {len(times)} | {min(loads):.1f}-{max(loads):.1f} |")
        return "\n".join(lines)


class SwitchSession(scale.WindowScaleSession):
    def store_width(self, values, default_xml, width):
        root = ET.fromstring(default_xml)
        root.set("lastUIWidth", str(width))
        block = base.make_state_block(ET.tostring(root, encoding="unicode"))
        base.write_properties(self.properties, dict(values, filterState=base.encode_memory_block(block)))

    def visit_figures(self, app, window, screens, what, figures):
        """Clicks the screens' buttons in turn; the figures of the clicks under `what`
        at the window's width."""
        editor_width, editor_height, top = base.editor_frame(self.env, window)
        area = screen_area(editor_width, editor_height, top)
        times, loads = [], []
        for index in screens:
            loads.append(os.getloadavg()[0])
            button = base.screen_button_centre(editor_width, editor_height, top, index)
            times.append(probe(self.args, self.env, window, button, area)["shown"])
            wait_idle(app.pid)
        figures.add(editor_width, what, times, loads)
        return editor_width, editor_height

    def program_figures(self, width, figures):
        app, window = self.start_app(f"app-{width}")
        editor_width, editor_height, _ = base.editor_frame(self.env, window)
        if editor_width != width:
            log(f"the program opened {editor_width} wide, not {width} (the display is too small)")
        run(["xdotool", "windowactivate", "--sync", window], self.env, timeout=10)
        wait_idle(app.pid)

        self.visit_figures(app, window, FIRST_VISITS, FIRST, figures)
        self.visit_figures(app, window, REPEAT_ORDER * self.args.rounds, REPEAT, figures)

        self.drag_to(window, RESIZED_TO[1] if editor_width == RESIZED_TO[0] else RESIZED_TO[0])
        wait_idle(app.pid)
        self.visit_figures(app, window, VISITS_AFTER_RESIZE, AFTER_RESIZE, figures)

        self.close_through_window_manager(app, window)
        return editor_width, editor_height

    def floor_figures(self, width, height, figures):
        floor = self.processes.start(f"floor-{width}", [self.args.floor_program, str(width), str(height)], self.env)

        def window():
            result = run(["xdotool", "search", "--onlyvisible", "--pid", str(floor.pid)], self.env)
            ids = result.stdout.split()
            return ids[0] if result.returncode == 0 and ids else None

        found = base.wait_until("the floor window", window, 30)
        base.settled_position(self.env, found)
        run(["xdotool", "windowactivate", "--sync", found], self.env, timeout=10)
        shown_width, shown_height = base.window_size(self.env, found)
        area = screen_area(shown_width, shown_height, 0)
        middle = (shown_width // 2, shown_height // 2)
        times, loads = [], []
        for _ in range(len(FIRST_VISITS) + self.args.rounds * len(REPEAT_ORDER)):
            loads.append(os.getloadavg()[0])
            times.append(probe(self.args, self.env, found, middle, area)["shown"])
            wait_idle(floor.pid)
        figures.add(shown_width, FLOOR, times, loads)
        self.processes.stop(floor)

    def run(self):
        self.prepare_unmuted_start()
        values, default_xml = self.first_start_state()
        figures = Figures()
        for width in self.args.widths:
            self.store_width(values, default_xml, width)
            editor_width, editor_height = self.program_figures(width, figures)
            self.floor_figures(editor_width, editor_height, figures)
        print(figures.table(), flush=True)


def inner(args):
    session = SwitchSession(args, args.work)
    try:
        session.run()
        return 0
    except TestFailure as failure:
        log(f"FAILED: {failure}")
        return 1
    finally:
        session.processes.stop_all()


def outer(args):
    work = tempfile.mkdtemp(prefix="kx_window_switch_")
    argv = ["xvfb-run", "-a", "-s", "-screen 0 2560x1600x24 -noreset", sys.executable, os.path.abspath(__file__),
            "--inner", "--work", work, "--build", args.build, "--widths", ",".join(map(str, args.widths)),
            "--rounds", str(args.rounds), "--pause", str(args.pause), "--app", args.app]
    try:
        return subprocess.run(argv, stdin=subprocess.DEVNULL).returncode
    finally:
        if args.keep:
            log(f"kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--widths", default="1350,2021")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of repeat visits of all five screens")
    parser.add_argument("--pause", type=float, default=4.0,
                        help="seconds from the end of one switch to the next click (a player's look at the screen)")
    parser.add_argument("--app", help="another build of the program (default: the build folder's)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder and its logs")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--work", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.widths = [int(w) for w in args.widths.split(",")]
    args.last_click_ended = None
    build = os.path.abspath(args.build)
    args.build = build
    args.app = os.path.abspath(args.app or os.path.join(build, "app", "MorVane100_artefacts", "Release", "MorVane100"))
    args.floor_program = os.path.join(build, "benchmarks", "window_switch", "window_switch_floor")
    args.probe_program = os.path.join(build, "benchmarks", "window_switch", "window_switch_probe")
    for program in (args.app, args.floor_program, args.probe_program):
        if not os.access(program, os.X_OK):
            log(f"{program} is missing: build MorVane100, window_switch_floor and window_switch_probe")
            return 1
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
