#!/usr/bin/env python3
"""End-to-end test: the editor's screen buttons, clicked as a player would.

Runs like app_e2e.py (a JACK dummy server under a name of its own, Xvfb with
openbox, the program with a fresh home) and shares its helpers:
  1. the program opens on the pre-amp screen; a click on the stomp screen's
     button shows the stomp screen, a click on the cabinet screen's button the
     cabinet screen;
  2. a double-click on the stomp screen's button shows the stomp screen again,
     now veiled: its section is switched off, and the state saved on quit holds
     "section0" = 0 (the other four sections stay on) and no "current-section"
     (the standalone program does not keep the shown screen);
  3. after a restart the program opens on the pre-amp screen again, and the
     stomp screen's button shows the veiled stomp screen: the section stays off.
Screens are told apart by the window's pixels (the middle of the screen area,
below the strip of screen buttons), read from the X server once the program has
drawn them: the window shows more than one colour, and the picture stays the
same over readings at each of which none of the program's drawing threads runs
(pictures are decoded and resampled in the background, and while the copies for
the window's size are made the window shows the full-size pictures scaled,
which look a little different).

    editor_e2e.py --app PATH --probe PATH --player PATH [--keep]
Exit status: 0 passed, 1 failed.
"""

import hashlib
import os
import sys
import time
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as base  # noqa: E402
from app_e2e import check, log, run, TestFailure  # noqa: E402

STOMP, CAB = 0, 2   # screen buttons (and sections) in the strip's order
SECTIONS = 5

# The screens fill the editor below 0.15 of its height; the picture is read from
# the middle of that area, away from the strips and the tooltip bar.
PICTURE_AREA = (0.1, 0.25, 0.9, 0.8)   # left, top (of the width, of the height), right, bottom
PICTURE_CELLS = (8, 6)                  # columns, rows
# Two pictures are the same when no cell's mean (0..255) moves by more than
# SAME (a few pixels anti-aliased differently from one start to the next move a
# cell by a few hundredths), and clearly different when one moves by more than
# DIFFERENT (another screen, or the veil over a switched-off section).
SAME = 1.0
DIFFERENT = 10.0

SETTLE_READINGS = 5        # equal readings in a row, the program idle at each: the picture has settled
READING_INTERVAL_S = 0.25
SETTLE_TIMEOUT_S = 120.0   # a hang guard: a loaded machine has taken 20 s to render a screen's copies
CLICK_LOST_S = 10.0        # no change at all after a click for this long: the click was lost
DOUBLE_CLICK_GAP_MS = 80   # well inside the framework's 400 ms


class Picture:
    def __init__(self, hash_text, cells):
        self.hash = hash_text
        self.cells = cells


def cell_means(pixels, width, height, columns, rows):
    """The mean of the red, green and blue values (0..255) of each of columns x
    rows cells of a width x height picture of 32-bit pixels (as grab_pixels
    returns it), row by row; pixel (x, y) lies in cell column x * columns // width
    and cell row y * rows // height."""
    stride = len(pixels) // height
    if stride < 4 * width:
        raise TestFailure(f"the screen's pixels are not 32 bits wide ({stride} bytes a row for {width} pixels)")
    starts = [-(-c * width // columns) for c in range(columns + 1)]   # first pixel column of each cell
    sums = [0] * (columns * rows)
    counts = [0] * (columns * rows)
    for y in range(height):
        line = pixels[y * stride:y * stride + 4 * width]
        first = (y * rows // height) * columns
        for c in range(columns):
            cell = line[4 * starts[c]:4 * starts[c + 1]]
            # Three colour bytes and one unused byte per pixel, whichever the order.
            sums[first + c] += sum(cell) - sum(cell[3::4])
            counts[first + c] += 3 * (starts[c + 1] - starts[c])
    return tuple(s / n for s, n in zip(sums, counts))


def drawn(picture):
    """Whether the picture shows anything: a window the program has not painted
    yet is one colour."""
    return max(picture.cells) - min(picture.cells) > DIFFERENT


def distance(a, b):
    """The largest change of a cell's mean between two pictures."""
    return max(abs(x - y) for x, y in zip(a.cells, b.cells))


def same(a, b):
    return distance(a, b) <= SAME


class EditorSession(base.Session):
    # On a machine that eight engineers load at once, the program's start alone
    # has taken more than the shared runner's 30 s.
    APP_START_WAIT_S = 60.0

    def screen_button(self, window, index):
        """The centre of screen button `index` in the window."""
        return base.screen_button_centre(*base.editor_frame(self.env, window), index)

    def screen_picture(self, window):
        """The picture in the middle of the shown screen: its hash (for the log)
        and the mean values of its cells; or the probe's complaint (a string)
        when the window cannot be read just then."""
        width, height, top = base.editor_frame(self.env, window)
        left, upper, right, lower = PICTURE_AREA
        x, y = round(left * width), top + round(upper * height)
        w, h = round(right * width) - x, top + round(lower * height) - y
        try:
            origin_x, origin_y = base.window_origin(self.env, window)
            pixels = base.grab_pixels(origin_x + x, origin_y + y, w, h)
        except TestFailure as failure:
            return str(failure)
        return Picture(hashlib.sha1(pixels).hexdigest()[:16], cell_means(pixels, w, h, *PICTURE_CELLS))

    def settled_picture(self, window, what, differs_from=(), click_again=None):
        """The screen's picture once the program has drawn it (see the top of
        this file) and it is clearly none of `differs_from` (the first of them is
        the screen a click left). A window that cannot be read for a moment (the
        window manager still placing it) only delays the verdict. When the
        screen still shows what the click left after CLICK_LOST_S, the click was
        lost (a loaded machine): `click_again` repeats it once."""
        readings, busy = [], []
        started = time.monotonic()
        while time.monotonic() < started + SETTLE_TIMEOUT_S:
            # Busy before or while the pixels are read: they may be on their way.
            busy.append(base.drawing_threads_busy(self.program.pid))
            readings.append(self.screen_picture(window))
            busy[-1] = max(busy[-1], base.drawing_threads_busy(self.program.pid))
            last = readings[-SETTLE_READINGS:]
            if (len(last) == SETTLE_READINGS and not any(busy[-SETTLE_READINGS:])
                    and all(isinstance(p, Picture) and drawn(p) for p in last)
                    and all(same(last[0], p) for p in last[1:])):
                if all(distance(last[-1], old) > DIFFERENT for old in differs_from):
                    log(f"{what}: {last[-1].hash}")
                    return last[-1]
                if click_again is not None and time.monotonic() > started + CLICK_LOST_S \
                        and same(last[-1], differs_from[0]):
                    log(f"{what}: the screen did not change within {CLICK_LOST_S:.0f} s; clicking again")
                    click_again()
                    click_again = None
            time.sleep(READING_INTERVAL_S)
        shown = [(p.hash if isinstance(p, Picture) else p) + (f" ({b} drawing threads busy)" if b else "")
                 for p, b in zip(readings[-SETTLE_READINGS:], busy[-SETTLE_READINGS:])]
        raise TestFailure(f"{what}: the screen does not settle on a new picture within {SETTLE_TIMEOUT_S:.0f} s "
                          f"(last readings {shown})")

    def click_button(self, window, index, clicks=1):
        x, y = self.screen_button(window, index)
        run(["xdotool", "windowactivate", "--sync", window], self.env, timeout=10)
        # (No --sync: xdotool would wait forever for a pointer already there.
        # The X server handles the move before the click that follows it.)
        run(["xdotool", "mousemove", "--window", window, str(x), str(y)], self.env)
        time.sleep(0.3)  # the pointer arrives first, as a player's does
        result = run(["xdotool", "click", "--repeat", str(clicks), "--delay", str(DOUBLE_CLICK_GAP_MS), "1"],
                     self.env)
        if result.returncode != 0:
            raise TestFailure(f"xdotool could not click: {result.stderr.strip()}")
        log(f"{'double-' if clicks == 2 else ''}clicked screen button {index} at {x},{y}")
        self.pointer_away()

    def click_and_see(self, window, index, what, leaving, clicks=1):
        """Clicks (or double-clicks) screen button `index` and returns the new
        screen's settled picture, which differs from `leaving`."""
        self.click_button(window, index, clicks)
        return self.settled_picture(window, what, differs_from=(leaving,),
                                    click_again=lambda: self.click_button(window, index, clicks))

    def pointer_away(self):
        # Off the window, so that no hover highlight is left in the picture.
        run(["xdotool", "mousemove", "0", "0"], self.env)

    def saved_state(self):
        values = base.read_properties(self.properties)
        check("filterState" in values, '"filterState" was written on quit')
        xml = base.state_xml(base.decode_memory_block(values["filterState"]))
        check(xml is not None, '"filterState" holds a state block')
        return ET.fromstring(xml)

    def section_switches(self, state):
        parameters = state.find("PARAMETERS")
        if parameters is None:
            raise TestFailure('the state holds no "PARAMETERS" element')
        return [parameters.get(f"section{index}") for index in range(SECTIONS)]

    def run(self):
        # No input-muted bar above the editor: the editor fills the window.
        self.prepare_unmuted_start()

        # A fresh program: every section on, the pre-amp screen shown.
        app, window = self.start_app("app-first")
        width, height, top = base.editor_frame(self.env, window)
        log(f"window {window}: editor {width} x {height}, {top} px below the window's top")
        check(top == 0, "the editor fills the window")
        self.pointer_away()
        preamp = self.settled_picture(window, "the pre-amp screen at the start")

        stomp_on = self.click_and_see(window, STOMP, "after a click on the stomp button", leaving=preamp)
        cabinet = self.click_and_see(window, CAB, "after a click on the cabinet button", leaving=stomp_on)
        check(distance(cabinet, preamp) > DIFFERENT,
              f"the cabinet screen is not the pre-amp screen (a cell moves by {distance(cabinet, preamp):.1f})")

        # The first click of the two selects the stomp screen, the double-click
        # switches its section off: the stomp screen, veiled.
        stomp_off = self.click_and_see(window, STOMP, "after a double-click on the stomp button", leaving=cabinet,
                                       clicks=2)
        check(distance(stomp_off, stomp_on) > DIFFERENT and distance(stomp_off, preamp) > DIFFERENT,
              "a double-click on the stomp button shows the stomp screen veiled, not as it was while on "
              f"(a cell moves by {distance(stomp_off, stomp_on):.1f})")
        self.close_through_window_manager(app, window)

        state = self.saved_state()
        switches = self.section_switches(state)
        check(switches == ["0", "1", "1", "1", "1"],
              f'the double-click switched the stomp section off, the others stay on ({switches})')
        check("current-section" not in state.attrib, 'the standalone program does not store "current-section"')

        # A restart: the pre-amp screen again, the stomp section still off.
        app, window = self.start_app("app-second")
        self.pointer_away()
        restarted = self.settled_picture(window, "the start after the restart")
        check(same(restarted, preamp), "after a restart the program opens on the pre-amp screen "
              f"(cells within {distance(restarted, preamp):.2f} of the first start's)")
        stomp_again = self.click_and_see(window, STOMP, "the stomp screen after the restart", leaving=preamp)
        check(same(stomp_again, stomp_off), "after a restart the stomp screen is still veiled: its section stays off "
              f"(cells within {distance(stomp_again, stomp_off):.2f} of the veiled screen's before the restart)")
        self.close_through_window_manager(app, window)
        switches = self.section_switches(self.saved_state())
        check(switches == ["0", "1", "1", "1", "1"], f"the stomp section stays off across a restart ({switches})")


def main():
    # The shared runner starts this script again inside the X server; its inner
    # part then runs this session.
    base.Session = EditorSession
    base.TOTAL_BUDGET_S = 600.0  # a hang guard: two starts of the program and a handful of pictures
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
