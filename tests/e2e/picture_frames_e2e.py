#!/usr/bin/env python3
"""End-to-end test: no frame of a screen shows a picture missing.

Runs like window_scale_e2e.py (a JACK dummy server, Xvfb with openbox, the
program with a fresh home, editor_shots' renders of each screen) and shares its
helpers. Each screen is shown with its button while a frame watcher
(x_frame_watch, XShm) takes the window's picture every 2 ms; every picture
after the click is judged against editor_shots' render of the screen at the
window's width: a picture missing is a cell that is black in the window where
the render shows something (the amp head, a cabinet, a fader left black while
its picture is decoded or resampled). Pictures of the screen the click leaves
do not count.
  1. a first start at 1350 wide: each screen's first visit; the window's corner
     dragged to 2021 wide: each screen again;
  2. a start at 2021 (the stored width) with the picture threads held back
     (KX_PICTURE_TASK_DELAY_MS: each waits that long before every task, as on a
     loaded machine): each screen's first visit; the corner dragged to 1350:
     each screen again.

    picture_frames_e2e.py --app PATH --probe PATH --player PATH [--keep]
editor_shots comes from the environment variable KX_EDITOR_SHOTS, the frame
watcher from KX_FRAME_WATCH.
Exit status: 0 passed, 1 failed, 77 skipped (another copy of the program runs).
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as base  # noqa: E402
import window_scale_e2e as scale  # noqa: E402
from app_e2e import check, log, run, TestFailure  # noqa: E402

WIDTHS = (1350, 2021)
HELD_BACK_MS = 1500          # each picture thread waits this long before each task
GRID = (48, 28)              # columns, rows of the judged cells over the editor above its bottom row
WATCH_S = 2.5                # pictures taken after each click (a held-back render lands within it)
BLACK = 6.0                  # a cell's mean at most this: black in the window
SHOWN = 30.0                 # ... where the render's mean is at least this: a picture missing
MISSING_CELLS = 2            # cells of a picture that make it one with a picture missing
LEFT_SCREEN = scale.SAME_LOOK  # the screen area within this of the picture before the click: still the screen left
SCREEN_ROWS = range(6, GRID[1])  # the rows below the strip of screen buttons (which a press lights at once)


def screen_area(cells):
    return cells[SCREEN_ROWS[0] * GRID[0]:]


def coarse(cells):
    """The cells of window_scale_e2e's grid (every 2 x 2 block of this one's), whose
    differences from a render that test allows: the stereo pan strip, which the
    program shows with a mono input into stereo and the render leaves out, fills
    a fine cell but not a coarse one."""
    columns = GRID[0] // 2
    return [sum(cells[(2 * r + dr) * GRID[0] + 2 * c + dc] for dr in (0, 1) for dc in (0, 1)) / 4
            for r in range(GRID[1] // 2) for c in range(columns)]


class PictureFramesSession(scale.WindowScaleSession):
    def __init__(self, args, work):
        super().__init__(args, work)
        self.watcher = os.environ.get("KX_FRAME_WATCH", "")
        self.grid_references = {}
        self.findings = []
        self.judged = 0

    def start_renders(self):
        self.renders = self.processes.start("editor_shots", self.render_command(WIDTHS, range(len(scale.SCREENS))),
                                            self.env)

    def grid_reference(self, screen, width):
        """editor_shots' picture of a screen at a width, as the judged cells."""
        key = (screen, width)
        if key not in self.grid_references:
            try:
                self.renders.wait(scale.RENDER_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                raise TestFailure(f"editor_shots did not finish its renders within {scale.RENDER_TIMEOUT_S:.0f} s")
            path = os.path.join(self.work, "renders", f"editor_{scale.SCREENS[screen]}_{width}.ppm")
            if not os.path.exists(path):
                raise TestFailure(f"editor_shots did not render {os.path.basename(path)}:\n"
                                  + self.processes.log_tail("editor_shots"))
            w, h, rgbx = scale.read_ppm(path)
            self.grid_references[key] = scale.cell_means(rgbx, w, h, GRID)
        return self.grid_references[key]

    def watch(self, window, rect, seconds):
        """Starts the frame watcher on the editor's area; returns it and its output
        file once it has taken its first picture."""
        x0, y0, w, h = rect
        origin_x, origin_y = base.window_origin(self.env, window)
        out_path = os.path.join(self.work, "frames.txt")
        out = open(out_path, "w")
        watcher = subprocess.Popen([self.watcher, str(origin_x + x0), str(origin_y + y0), str(w),
                                    str(int(scale.CELL_AREA_BOTTOM * h)), str(GRID[0]), str(GRID[1]), str(seconds)],
                                   stdout=out, stderr=subprocess.PIPE, text=True, env=self.env)
        out.close()

        def ready():
            if watcher.poll() is not None:
                raise TestFailure(f"the frame watcher ended early: {watcher.stderr.read().strip()}")
            with open(out_path) as f:
                return f.readline().strip() == "ready"
        base.wait_until("the frame watcher's first picture", ready, 10, interval=0.02)
        return watcher, out_path

    def frames_after_click(self, window, screen, when):
        """Clicks the screen's button while the watcher runs; returns the pictures
        taken (time in ms, cells) and how many were taken in all."""
        rect = self.editor_rect(window)
        x, y = base.screen_button_centre(rect[2], rect[3], 0, screen)
        run(["xdotool", "windowactivate", "--sync", window], self.env, timeout=10)
        run(["xdotool", "mousemove", "--window", window, str(rect[0] + x), str(rect[1] + y)], self.env)
        time.sleep(0.3)
        watcher, out_path = self.watch(window, rect, WATCH_S)
        run(["xdotool", "click", "1"], self.env)
        self.pointer_away()
        try:
            watcher.wait(base.stretched(WATCH_S + 30))
        except subprocess.TimeoutExpired:
            watcher.kill()
            raise TestFailure("the frame watcher did not end")
        frames, taken = [], 0
        with open(out_path) as f:
            for line in f:
                fields = line.split()
                if fields[0] == "frames":
                    taken = int(fields[1])
                elif fields[0] != "ready":
                    frames.append((float(fields[0]), [float(v) for v in fields[1:]]))
        check(frames and taken, f"the frame watcher took pictures of the {scale.SCREENS[screen]} screen {when}")
        return frames, taken, rect

    def check_frames(self, window, screen, when):
        frames, taken, rect = self.frames_after_click(window, screen, when)
        reference = self.grid_reference(screen, rect[2])
        left = frames[0][1]   # taken before the click
        worst, judged, missing_from, missing_until, shown_at = None, 0, None, None, None
        for at, cells in frames[1:]:
            if scale.largest_difference(screen_area(cells), screen_area(left)) <= LEFT_SCREEN:
                continue
            judged += 1
            shown_at = at if shown_at is None else shown_at
            missing = [i for i, (c, r) in enumerate(zip(cells, reference)) if c <= BLACK and r >= SHOWN]
            if len(missing) < MISSING_CELLS:
                if missing_from is not None and missing_until is None:
                    missing_until = at
                continue
            if missing_from is None:
                missing_from = at
            if worst is None or len(missing) > len(worst[1]):
                worst = (at, missing)
        last = scale.largest_difference(coarse(frames[-1][1]), coarse(reference))
        # The watcher counts its times from its first picture, taken just before the click.
        what = f"the {scale.SCREENS[screen]} screen at {rect[2]} {when}"
        log(f"{what}: {taken} pictures taken, {len(frames)} different, {judged} of the new screen judged"
            + (f" (the first {shown_at:.0f} ms after the click)" if shown_at is not None else "") + "; "
            f"the last within {last:.1f} of the render"
            + (f"; a picture missing from {missing_from:.0f} ms "
               + (f"to {missing_until:.0f} ms" if missing_until is not None else "to the end of the watch")
               + f", at most {len(worst[1])} cells black where the render shows something (at {worst[0]:.0f} ms, "
               f"first at column {worst[1][0] % GRID[0]}, row {worst[1][0] // GRID[0]})" if worst else ""))
        self.judged += judged
        if worst:
            self.findings.append(f"{what}: a picture missing from {missing_from:.0f} ms after the click "
                                 + (f"to {missing_until:.0f} ms" if missing_until is not None else "on")
                                 + f" ({len(worst[1])} of {GRID[0]} x {GRID[1]} cells black)")
        if judged == 0 or last > scale.SAME_LOOK:
            pixels, stride = self.editor_pixels(window, rect)
            self.keep_picture(f"{scale.SCREENS[screen]}_{rect[2]}_{when.replace(' ', '_')[:40]}.png", pixels, stride,
                              rect[2:], shared=False)
            self.findings.append(f"{what} does not end up looking like editor_shots' render of it {WATCH_S:.0f} s "
                                 f"after the click (a cell differs by {last:.1f}; frames at "
                                 + ", ".join(f"{at:.0f} ms" for at, _ in frames) + " after the click)")

    def check_every_screen_frames(self, window, when):
        for screen in (0, 2, 3, 4, scale.PREAMP):
            self.check_frames(window, screen, when)

    def session(self, name, held_back):
        if held_back:
            self.env["KX_PICTURE_TASK_DELAY_MS"] = str(HELD_BACK_MS)
        else:
            self.env.pop("KX_PICTURE_TASK_DELAY_MS", None)
        app, window = self.start_app(name)
        self.pointer_away()
        threads = f" (picture threads held back {HELD_BACK_MS} ms)" if held_back else ""
        first, other = (WIDTHS[1], WIDTHS[0]) if held_back else WIDTHS
        self.expect_opening_size(window, first, f"the program opens at {first} wide")
        base.settled_position(self.env, window)
        self.check_every_screen_frames(window, "on its first visit after a start" + threads)
        self.drag_to(window, other)
        self.check_every_screen_frames(window, "after a resize" + threads)
        self.close_through_window_manager(app, window)

    def run(self):
        for tool, path in (("editor_shots", self.shots_program), ("frame watcher", self.watcher)):
            if not os.access(path, os.X_OK):
                raise TestFailure(f"no {tool} program ({path!r})")
        self.prepare_unmuted_start()
        self.start_renders()

        self.session("app-first", held_back=False)
        self.session("app-second", held_back=True)
        check(not self.findings, "no picture of a screen shows a picture missing:\n  " + "\n  ".join(self.findings))
        log(f"ok: {self.judged} pictures of new screens judged, none with a picture missing")


def main():
    base.Session = PictureFramesSession
    base.TOTAL_BUDGET_S = 900.0  # a hang guard: two starts, twenty screens and their renders
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
