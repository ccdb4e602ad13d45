#!/usr/bin/env python3
"""End-to-end test: a start of the program costs the JACK graph no period.

Runs like app_e2e.py (a JACK dummy server at 48 kHz and 256-sample periods
under a name of its own, Xvfb with openbox, the program with a fresh home whose
properties file chooses the JACK device, feedback protection off). A watcher
client of the test's own (jack_xrun_watch) runs in the graph first and plays a
tone into the program's input as soon as that exists; then the program starts.
JACK tells every client of every xrun in the graph, so the watcher sees the
periods that the program's first callbacks make the whole graph lose: none may
be lost in the first 5 s after the program's client appears, on the first
start (nothing saved but the devices) and on a start with a saved state.

A take that the machine disturbed proves nothing: one in which the dummy
driver's own timer woke late (jackd logs "JackTimedDriver::Process XRun"; the
clients it then finds unfinished lost the period to the machine), the watcher
lost a period on its own, or the watcher saw an xrun in the second before the
program's client appeared. Such a take is played again, up to four times;
with no undisturbed take the test is skipped (a machine shared with builds
disturbs most takes; an idle one none).

    startup_e2e.py --app PATH --probe PATH --player PATH --watcher PATH [--keep]
Exit status: 0 passed, 1 failed, 77 skipped (another copy of the program runs,
or the machine disturbed every take).
"""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as base  # noqa: E402
from app_e2e import check, log, TestFailure, TestSkipped  # noqa: E402

WATCH_SECONDS = 5.0
BASELINE_SECONDS = 1.0
TAKES = 4
WATCHER_CLIENT = "kx_xrun_watch"
# jackd's line for a client that had not finished when its cycle ended.
LATE_CLIENT = re.compile(r"JackEngine::XRun: client = (\S+) was not finished")


def watcher_path():
    """The watcher comes as an extra argument; the shared runner's parser
    does not know it, so it is read (and removed) here."""
    if "--watcher" not in sys.argv:
        if "KX_XRUN_WATCHER" in os.environ:
            return os.environ["KX_XRUN_WATCHER"]
        raise SystemExit("usage: startup_e2e.py --app PATH --probe PATH --player PATH --watcher PATH [--keep]")
    at = sys.argv.index("--watcher")
    path = sys.argv[at + 1]
    del sys.argv[at:at + 2]
    # The inner part is started again by the shared runner with its own
    # arguments: hand the watcher on through the environment.
    os.environ["KX_XRUN_WATCHER"] = path
    return path


class StartupSession(base.Session):
    def start_watched(self, name):
        """One take: the watcher, then the program; returns the watcher's
        figures and the jackd xrun lines logged meanwhile."""
        before = len(self.jackd_lines())
        watcher = subprocess.Popen([os.environ["KX_XRUN_WATCHER"], base.JACK_CLIENT, f"{base.JACK_CLIENT}:in_1",
                                    "-b", str(BASELINE_SECONDS), "-w", str(WATCH_SECONDS),
                                    "-t", str(self.APP_START_WAIT_S)],
                                   env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        try:
            line = watcher.stdout.readline().strip()
            if line != "ready":
                raise TestFailure(f"the watcher did not start: {line!r} {watcher.stderr.read().strip()}")
            base.time.sleep(BASELINE_SECONDS + 0.2)
            app, window = self.start_app(name)
            out, err = watcher.communicate(timeout=self.APP_START_WAIT_S + WATCH_SECONDS + 30)
            # What jackd logged up to the end of the watching time (not the quit).
            lines = self.jackd_lines()[before:]
        finally:
            if watcher.poll() is None:
                watcher.kill()
                watcher.wait(5)
        if watcher.returncode != 0:
            raise TestFailure(f"the watcher failed: {err.strip()}")
        fields = dict(item.split("=", 1) for item in out.split())
        log(f"{name}: watcher: {out.strip()}")
        check(fields.get("appeared") == "1", f"{name}: the program's JACK client appeared")
        self.close_through_window_manager(app, window)
        return fields, lines

    def jackd_lines(self):
        return self.processes.log_tail("jackd", 1000000).splitlines()

    @staticmethod
    def late_clients(lines):
        """Splits jackd's xrun lines into the machine's and the clients' own.
        When the dummy driver's timer wakes late, jackd logs that first and then
        every client that had not finished, up to the "Process error" line that
        ends the cycle: those clients lost the period to the machine. A client
        logged as not finished in a cycle whose timer was on time lost it on its
        own. Returns (machine stalls, {client: periods lost on its own})."""
        stalls, own, in_stall = 0, {}, False
        for line in lines:
            if base.DRIVER_STALL.search(line):
                stalls += 1
                in_stall = True
            elif "Process error" in line:
                in_stall = False
            else:
                match = LATE_CLIENT.search(line)
                if match and not in_stall:
                    own[match.group(1)] = own.get(match.group(1), 0) + 1
        return stalls, own

    def start_without_xruns(self, name, properties):
        for take in range(1, TAKES + 1):
            base.write_properties(self.properties, properties)
            fields, lines = self.start_watched(f"{name}-{take}")
            after, baseline = int(fields["after"]), int(fields["before"])
            stalls, own = self.late_clients(lines)
            program, watcher = own.get(base.JACK_CLIENT, 0), own.get(WATCHER_CLIENT, 0)
            lost = (f"the watcher saw {after} xruns"
                    + (f", the first {fields['first_after_ms']} ms after the program's client appeared" if after else "")
                    + f"; jackd logged the program's client late on its own {program} times, the driver's timer "
                      f"late {stalls} times, the watcher late on its own {watcher} times; {baseline} xruns in the "
                      "second before the program appeared")
            disturbed = stalls > 0 or watcher > 0 or baseline > 0
            if not disturbed:
                check(after == 0, f"{name}: the graph lost no period in the {WATCH_SECONDS:.0f} s after the "
                                  f"program's client appeared ({lost})")
                return
            log(f"{name}: take {take} disturbed by the machine ({lost}); played again")
        raise TestSkipped(f"{name}: the machine disturbed every one of {TAKES} takes")

    def run(self):
        self.start_jack()
        self.start_window_manager()
        self.point_store_version_check_at_a_local_file()

        # The first start: only the devices are saved (feedback protection
        # off, so the chain processes the tone from its first block on).
        self.start_without_xruns("first start", {"audioSetup": base.JACK_AUDIO_SETUP, "shouldMuteInput": "0"})

        # A later start, with the state the program saved on quit.
        values = base.read_properties(self.properties)
        check("filterState" in values, '"filterState" was written on quit')
        values["shouldMuteInput"] = "0"
        self.start_without_xruns("start with a saved state", values)


def main():
    watcher_path()
    base.Session = StartupSession
    base.TOTAL_BUDGET_S = 330.0  # up to eight starts of the program on a loaded machine
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
