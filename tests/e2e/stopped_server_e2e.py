#!/usr/bin/env python3
"""End-to-end test: a start while the JACK server does not answer.

Runs like app_e2e.py (a JACK dummy server under a name of its own, Xvfb with
openbox, the program with a fresh home whose properties choose the JACK device
with the input unmuted) and shares its helpers. The server is stopped
(SIGSTOP) before the program starts, as a wedged server behaves: it takes
connections and never answers them.
  1. the program's window comes up while the server stays stopped, and its
     notification bar and log say that the JACK server does not answer;
  2. the program answers meanwhile: a second start is answered by it (the
     running window comes back and the second start ends by itself);
  3. the server goes on (SIGCONT): the program connects to it by itself (its
     ports appear) without telling meanwhile that the server is not running,
     the bar goes, and a tone goes through it;
  4. the server is stopped again under the running program: closing the
     window still ends the program.
How long the window and the notice took is logged.

    stopped_server_e2e.py --app PATH --probe PATH --player PATH [--keep]
Exit status: 0 passed, 1 failed.
"""

import os
import signal
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as base  # noqa: E402
import restart_e2e as restart  # noqa: E402
from app_e2e import check, log, wait_until, NO_ANSWER_TEXT, TestFailure  # noqa: E402

# Guards against a hang only: the program shows its window a few seconds after
# its start on an idle machine, whether the server answers or not.
WINDOW_WAIT_S = 90.0
NOTICE_WAIT_S = 60.0
# What the program says while no JACK server runs: not what a stopped one that
# goes on should be called.
NOT_RUNNING_TEXT = "JACK server is not running"


class StoppedServerSession(restart.RestartSession):

    def start_while_stopped(self):
        """Starts the program while the server is stopped; returns it and its
        window once the window shows the notice."""
        started = time.monotonic()
        app = self.processes.start("app-stopped-server", [self.args.app], self.env)

        def shown():
            if app.poll() is not None:
                raise TestFailure(f"the program ended (status {app.returncode}):\n"
                                  + self.processes.log_tail("app-stopped-server"))
            return base.find_window(self.env, app.pid)

        try:
            window = wait_until("the program's window while the JACK server does not answer", shown, WINDOW_WAIT_S,
                                interval=0.25)
        except TestFailure as failure:
            if app.poll() is None:
                raise TestFailure(f"{failure}; the program's threads:\n{base.thread_states(app.pid)}") from None
            raise
        window_after = time.monotonic() - started

        wait_until("the notification bar", lambda: self.shows_bar(window), NOTICE_WAIT_S, interval=0.25)
        wait_until(f'"{NO_ANSWER_TEXT}" in the program\'s log',
                   lambda: NO_ANSWER_TEXT in self.processes.log_tail("app-stopped-server", 200), NOTICE_WAIT_S,
                   interval=0.25)
        notice_after = time.monotonic() - started
        log(f"ok: with the server stopped, the window showed {window_after:.1f} s and the notice "
            f"{notice_after:.1f} s after the start")
        return app, window

    def server_goes_on(self, app, window):
        os.kill(self.jack_server.pid, signal.SIGCONT)
        went_on = time.monotonic()
        log("the JACK server goes on (SIGCONT)")
        self.wait_for_the_programs_ports()
        log(f"ok: the program joined the server {time.monotonic() - went_on:.1f} s after it went on")
        told = self.processes.log_tail("app-stopped-server", 1000).splitlines()
        last_no_answer = max((i for i, line in enumerate(told) if NO_ANSWER_TEXT in line), default=-1)
        stale = [line for line in told[last_no_answer + 1:] if NOT_RUNNING_TEXT in line]
        check(not stale, f"once the server answers, the program joins it without saying that it is not running ({stale})")
        wait_until("the notification bar to go", lambda: not self.shows_bar(window), restart.BAR_WAIT_S, interval=0.25)
        gains = self.measure()
        check(gains[f"{base.JACK_CLIENT}:out_1"][2] > 0.0, "the tone goes through once the server answers")
        check(app.poll() is None, "the program runs on")

    def run(self):
        self.prepare_unmuted_start()
        os.kill(self.jack_server.pid, signal.SIGSTOP)
        log("the JACK server is stopped (SIGSTOP)")
        try:
            app, window = self.start_while_stopped()
            self.second_start_brings_the_window_back(app, window)
            log("ok: the program answers a second start while the server does not answer")
        except TestFailure:
            tail = self.processes.log_tail("app-stopped-server", 15)
            if tail:
                log(f"--- app-stopped-server log (end) ---\n{tail}")
            raise
        finally:
            if self.jack_server.poll() is None:
                os.kill(self.jack_server.pid, signal.SIGCONT)
        self.server_goes_on(app, window)

        os.kill(self.jack_server.pid, signal.SIGSTOP)
        log("the JACK server is stopped again under the running program")
        try:
            self.close_through_window_manager(app, window)
        finally:
            os.kill(self.jack_server.pid, signal.SIGCONT)


def main():
    base.Session = StoppedServerSession
    base.TOTAL_BUDGET_S = 360.0  # a hang guard: two starts of the program and one of the server
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
