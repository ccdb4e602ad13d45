#!/usr/bin/env python3
"""End-to-end test: a window closed soon after the start on a busy machine goes
at once, and a start made while that copy ends opens its own window.

Runs like app_e2e.py (a JACK dummy server, Xvfb with openbox, the program with a
fresh home) and shares its helpers:
  1. a first start and close on the quiet machine gives the default state; the
     stomp section is switched off in it, as a player's change;
  2. every processor is kept busy by a hog of the test's own (a busy loop at
     the ordinary priority, one per processor), the program is started, and 1 s
     after its window appears the window is closed through the window manager:
     the window is gone within GONE_WITHIN_S (it used to wait for the pictures
     of the screens not shown to be decoded), the program ends, and the state
     it saved still holds the change;
  3. 1 s after that close, while the first copy may still be ending, the
     program is started again: it waits for the first copy to end and opens its
     own window (it used to say that the first copy does not answer, and never
     opened one).

    quick_close_e2e.py --app PATH --probe PATH --player PATH [--keep]
Exit status: 0 passed, 1 failed, 77 skipped (another copy of the program runs).
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as base  # noqa: E402
import editor_e2e  # noqa: E402
from app_e2e import check, log, run, TestFailure  # noqa: E402

SHOWN_FOR_S = 1.0        # the window is closed this long after it appeared
GONE_WITHIN_S = 1.0      # ... and must be gone within this
SECOND_START_AFTER_S = 1.0
LOADED_WAIT_S = 180.0    # a hang guard for a start while every processor is busy
POLL_S = 0.02
HOG = "while True:\n    pass\n"
NOT_ANSWERING_TEXT = "does not answer"


class QuickCloseSession(editor_e2e.EditorSession):
    def stomp_section_off(self):
        values, default_xml = self.first_start_state()
        state = base.switch_sections_off(default_xml, (0,))
        values["filterState"] = base.encode_memory_block(base.make_state_block(state))
        base.write_properties(self.properties, values)

    def start_hogs(self):
        count = os.cpu_count() or 2
        self.hogs = [self.processes.start(f"hog-{index}", [sys.executable, "-c", HOG], self.env) for index in range(count)]
        log(f"{count} hogs keep every processor busy")

    def stop_hogs(self):
        for hog in self.hogs:
            self.processes.stop(hog)

    def window_of(self, app, name, what):
        """The program's main window (its exact title), once it shows."""
        def shown():
            told = self.processes.log_tail(name, 200)
            if app.poll() is not None or NOT_ANSWERING_TEXT in told:
                raise TestFailure(f"{what}: the program opens no window ({'status ' + str(app.returncode) if app.poll() is not None else 'it runs'}):\n"
                                  + self.processes.log_tail(name))
            return base.find_window(self.env, app.pid)
        return base.wait_until(f"{what}: the program's window", shown, LOADED_WAIT_S, interval=0.1)

    def run(self):
        self.prepare_unmuted_start()
        self.stomp_section_off()
        self.start_hogs()

        first = self.processes.start("app-loaded", [self.args.app], self.env)
        window = self.window_of(first, "app-loaded", "a start on the busy machine")
        appeared = time.monotonic()
        log(f"the window appeared; load: {os.getloadavg()[0]:.1f}")
        time.sleep(max(0.0, appeared + SHOWN_FOR_S - time.monotonic()))

        closed = time.monotonic()
        result = run(["wmctrl", "-i", "-c", window], self.env)
        check(result.returncode == 0, f"wmctrl asks the window manager to close the window ({result.stderr.strip()})")
        second, gone, ended = None, None, None
        deadline = closed + base.stretched(60.0)
        while time.monotonic() < deadline and (gone is None or ended is None or second is None):
            now = time.monotonic()
            if gone is None and base.find_window(self.env, first.pid) is None:
                gone = now
            if ended is None and first.poll() is not None:
                ended = now
            if second is None and now >= closed + SECOND_START_AFTER_S:
                second = self.processes.start("app-second", [self.args.app], self.env)
                log(f"the second start, {now - closed:.2f} s after the close"
                    + (" (the first copy has ended)" if ended is not None else " (the first copy still runs)"))
            time.sleep(POLL_S)
        check(gone is not None, "the closed window goes")
        check(ended is not None, "the closed program ends")
        log(f"closed {SHOWN_FOR_S:.0f} s after it appeared on the busy machine: the window was gone "
            f"{gone - closed:.2f} s after the close, the program ended {ended - closed:.2f} s after it; "
            f"load {os.getloadavg()[0]:.1f}")
        check(first.returncode == 0, f"the closed program ends cleanly (status {first.returncode})")

        state = self.saved_state()
        check(self.section_switches(state)[0] == "0", "the state saved on the close keeps the stomp section off")

        window = self.window_of(second, "app-second", "the start made while the first copy ended")
        log(f"the second start opened its window {time.monotonic() - closed:.2f} s after the close")
        self.stop_hogs()

        check(gone - closed <= GONE_WITHIN_S,
              f"the window closed on the busy machine is gone within {GONE_WITHIN_S:.0f} s "
              f"(it went after {gone - closed:.2f} s)")
        self.close_through_window_manager(second, window)


def main():
    base.Session = QuickCloseSession
    base.TOTAL_BUDGET_S = 600.0  # a hang guard: three starts, one of them on a busy machine
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
