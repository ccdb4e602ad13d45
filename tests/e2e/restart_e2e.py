#!/usr/bin/env python3
"""End-to-end test: a second start of the program, and the JACK server going
away under it.

Runs like app_e2e.py (a JACK dummy server under a name of its own, Xvfb with
openbox, the program with a fresh home whose properties choose the JACK device
with the input unmuted) and shares its helpers:
  1. the running window is minimised; a second start with the same
     configuration folder ends by itself and brings that window back;
  2. a copy with a home and configuration folder of its own (another user's)
     starts and runs beside the first one; JACK lists both under the
     program's name (the second one with JACK's "-01");
  3. the JACK server is killed (SIGKILL) under the running program: the
     window's notification bar appears (the window grows by it, and its top
     strip takes the bar's colour) and the program keeps running; the server
     is started again under the same name: the program reconnects by itself,
     the bar goes, and a tone goes through it again;
  4. the window's place: moved by the player, the window's frame comes back
     exactly there, at the same size, start after start; closed while
     maximised, the next start shows it maximised, the properties keep the
     place it had before the maximise, and un-maximised it is there again at
     its size from before.

    restart_e2e.py --app PATH --probe PATH --player PATH [--keep]
Exit status: 0 passed, 1 failed.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as base  # noqa: E402
from app_e2e import check, log, run, wait_until, TestFailure  # noqa: E402

SECOND_START_WAIT_S = 15.0
BAR_WAIT_S = 10.0
RECONNECT_WAIT_S = 20.0
COLOUR_TOLERANCE = 6
PLAYERS_CORNER = (300, 150)   # where the player moves the window's frame
PLACE_RESTARTS = 4            # the window came back a frame off at about one start in five
MAXIMISED = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")


class RestartSession(base.Session):
    # The program with its editor has taken more than the shared 30 s to show
    # on a busy machine, as in the editor-driven tests.
    APP_START_WAIT_S = 60.0

    def bar_pixel(self, window):
        """The colour at the top-left of the window's client area, where the
        notification bar lies while it shows."""
        x, y = base.window_origin(self.env, window)
        pixel = base.grab_pixels(x + 3, y + 1, 1, 1)
        return pixel[2], pixel[1], pixel[0]  # stored as blue, green, red

    def shows_bar(self, window):
        return all(abs(a - b) <= COLOUR_TOLERANCE for a, b in zip(self.bar_pixel(window), base.BAR_COLOUR))

    def wait_for_the_programs_ports(self, what="the program's JACK ports"):
        """Waits for the program to join a server that has come (back), listing
        the ports no oftener than the start's checks do (see PORT_POLL_S)."""
        wait_until(what, lambda: f"{base.JACK_CLIENT}:out_1" in base.jack_ports(self.env), RECONNECT_WAIT_S,
                   interval=base.PORT_POLL_S)

    def second_start_brings_the_window_back(self, app, window):
        # The window manager takes a new window over a moment after it shows.
        base.settled_position(self.env, window)

        def minimised():
            run(["xdotool", "windowminimize", window], self.env)
            time.sleep(0.3)
            return base.find_window(self.env, app.pid) is None

        wait_until("the window to be minimised", minimised, 10, interval=0.5)

        second = self.processes.start("app-second", [self.args.app], self.env)
        try:
            second.wait(base.stretched(SECOND_START_WAIT_S))
        except subprocess.TimeoutExpired:
            raise TestFailure("a second start with the same configuration did not end by itself")
        check(second.returncode == 0, f"the second start ended cleanly (status {second.returncode})")
        check(app.poll() is None, "the first copy still runs")
        wait_until("the running window to come back", lambda: base.find_window(self.env, app.pid) == window, 10)
        log(f"ok: the running window is shown again (active window {run(['xdotool', 'getactivewindow'], self.env).stdout.strip()})")

    def another_users_copy_runs_beside(self, app):
        home = os.path.join(self.work, "other-home")
        config = os.path.join(home, ".config")
        documents = os.path.join(home, "Documents")
        for folder in (home, config, documents):
            os.makedirs(folder, exist_ok=True)
        env = dict(self.env, HOME=home, XDG_CONFIG_HOME=config, XDG_DOCUMENTS_DIR=documents)
        settings = os.path.join(config, "Kastol Digital", base.APP_NAME, "Settings.xml")
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w") as f:
            f.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<QRTMVane100 store-version-address="file://{self.work}/none.json"/>\n')

        other = self.processes.start("app-other-user", [self.args.app], env)

        def shown():
            if other.poll() is not None:
                raise TestFailure(f"the other user's copy ended at once (status {other.returncode}):\n"
                                  + self.processes.log_tail("app-other-user"))
            return base.find_window(env, other.pid)

        other_window = wait_until("the other user's window", shown, self.APP_START_WAIT_S)
        check(app.poll() is None and other.poll() is None, "both copies run at once")
        second_client = f"{base.JACK_CLIENT}-01"
        wait_until(f'the second copy\'s JACK client "{second_client}"',
                   lambda: f"{second_client}:out_1" in base.jack_ports(self.env), 20, interval=base.PORT_POLL_S)
        log(f'ok: JACK lists the copies as "{base.JACK_CLIENT}" and "{second_client}"')
        self.close_through_window_manager(other, other_window)

    def jack_server_goes_away_and_comes_back(self, app, window):
        run(["xdotool", "windowactivate", "--sync", window], self.env, timeout=10)
        time.sleep(1.0)
        _, height = base.window_size(self.env, window)
        check(not self.shows_bar(window), f"no notification bar while the device runs (top-left {self.bar_pixel(window)})")
        gains = self.measure()
        check(gains[f"{base.JACK_CLIENT}:out_1"][2] > 0.0, "the tone goes through before the server goes")

        jackd = self.jack_server
        jackd.kill()
        jackd.wait(5)
        self.processes.stop(jackd)
        log("killed the JACK server")

        wait_until("the notification bar", lambda: self.shows_bar(window), BAR_WAIT_S, interval=0.25)
        _, with_bar = base.window_size(self.env, window)
        check(with_bar > height, f"the window grows by the bar ({height} -> {with_bar} px)")
        check(app.poll() is None, "the program keeps running without its server")

        time.sleep(3.0)  # a few reconnection attempts while the server is away
        check(app.poll() is None, "the program keeps running while it retries")
        self.start_jack()
        self.wait_for_the_programs_ports("the program's JACK ports to come back")
        wait_until("the notification bar to go", lambda: not self.shows_bar(window), BAR_WAIT_S, interval=0.25)
        _, after = base.window_size(self.env, window)
        check(after == height, f"the window is back to its size ({after} px)")
        gains = self.measure()
        check(gains[f"{base.JACK_CLIENT}:out_1"][2] > 0.0, "the tone goes through again after the reconnection")

    # -- the window's place ------------------------------------------------------

    def frame_corner(self, window):
        """The top-left corner of the window manager's frame around the window."""
        extents = base.frame_extents(self.env, window)
        x, y = base.window_origin(self.env, window)
        return x - extents[0], y - extents[2]

    def is_maximised(self, window):
        state = run(["xprop", "-id", window, "_NET_WM_STATE"], self.env).stdout
        return all(atom in state for atom in MAXIMISED)

    def placed_start(self, name):
        """A start of the program; its window once the window manager has placed it."""
        app, window = self.start_app(name)
        base.settled_position(self.env, window)
        return app, window

    def window_comes_back_where_it_was_left(self):
        app, window = self.placed_start("app-placed")
        run(["xdotool", "windowmove", window, str(PLAYERS_CORNER[0]), str(PLAYERS_CORNER[1])], self.env)
        base.settled_position(self.env, window)
        left_at, size = self.frame_corner(window), base.window_size(self.env, window)
        log(f"the player left the window's frame at {left_at}, the window {size[0]} x {size[1]}")
        self.close_through_window_manager(app, window)

        for start in range(1, PLACE_RESTARTS + 1):
            app, window = self.placed_start(f"app-placed-{start}")
            corner, now = self.frame_corner(window), base.window_size(self.env, window)
            check(corner == left_at and now == size, f"start {start}: the window's frame is back at {left_at} "
                  f"at {size[0]} x {size[1]} (it is at {corner}, {now[0]} x {now[1]})")
            self.close_through_window_manager(app, window)
        return left_at, size

    def maximised_window_comes_back_maximised(self, left_at, size):
        app, window = self.placed_start("app-maximise")
        run(["wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz"], self.env)
        wait_until("the window to be maximised", lambda: self.is_maximised(window), 10, interval=0.25)
        base.settled_position(self.env, window)
        self.close_through_window_manager(app, window)
        values = base.read_properties(self.properties)
        stored = (int(values["windowX"]), int(values["windowY"]))
        check(stored == left_at, f"closed while maximised, the stored place is the one from before the maximise "
              f"({stored}, it was {left_at})")

        app, window = self.start_app("app-maximised")
        wait_until("the window to come back maximised", lambda: self.is_maximised(window), 10, interval=0.25)
        log("ok: the window comes back maximised")
        run(["wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz"], self.env)
        wait_until("the window to be un-maximised", lambda: not self.is_maximised(window), 10, interval=0.25)
        base.settled_position(self.env, window)
        corner, now = self.frame_corner(window), base.window_size(self.env, window)
        check(corner == left_at and now == size, f"un-maximised, the window is back at {left_at} at {size[0]} x "
              f"{size[1]} (it is at {corner}, {now[0]} x {now[1]})")
        self.close_through_window_manager(app, window)

    def run(self):
        self.prepare_unmuted_start()

        app, window = self.start_app("app-first")
        self.second_start_brings_the_window_back(app, window)
        self.another_users_copy_runs_beside(app)
        self.jack_server_goes_away_and_comes_back(app, window)
        self.close_through_window_manager(app, window)

        left_at, size = self.window_comes_back_where_it_was_left()
        self.maximised_window_comes_back_maximised(left_at, size)


def main():
    base.Session = RestartSession
    base.TOTAL_BUDGET_S = 600.0  # a hang guard: nine starts of the program and two of the server
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
