#!/usr/bin/env python3
"""End-to-end test: a start of the program costs the JACK graph no period.

Runs like app_e2e.py (a JACK dummy server at 48 kHz and 256-sample periods
under a name of its own, Xvfb with openbox, the program with a fresh home whose
properties file chooses the JACK device, feedback protection off). A watcher
client of the test's own (jack_xrun_watch) runs in the graph first and plays a
tone into the program's input as soon as that exists; then the program starts.
JACK tells every client of every xrun in the graph, so the watcher sees the
periods that the program's first callbacks make the whole graph lose: none may
be lost from the appearance of the program's client to 5 s after the tone
first comes out of the program (a busy machine can hold its first callbacks
back for seconds after its client appears), on the first start (nothing saved
but the devices) and on a start with a saved state.

While the watcher watches, the test itself starts nothing: the program's
window is looked for only afterwards (each look runs jack_lsp, a JACK client
of its own, and xdotool, ten new processes a second that the graph's
real-time threads had to wait behind).

A take that the machine disturbed proves nothing, and is played again, up to
four times. The program's client is late in a period when jackd finds it
still working at its end, or "Triggered": signalled but not yet woken. A
thread woken late (on a guest kernel without preemption, or a host that holds
the guest's processors, its real-time thread waits milliseconds for a
processor whatever it is about to do) is found so as well as one that works
too long or blocks; what tells them apart is the kernel's account of how long
the program's real-time thread waited for a processor, which the watcher
reads at the end of its watching time, and the holds that the watcher's
sentinels find: times when a processor was taken from every thread (a host
that stopped its virtual processor), which the kernel counts as the thread
running (see judge_take). Late periods that neither explains are the
program's own: a start with no clean take fails when any of its takes has
them. So is a take in which the watcher, at the start of one of its cycles
(the program's comes after it), found the program's real-time thread asleep
anywhere but in its wait for the next cycle: it slept or blocked in its
callback, however much any thread waited. Otherwise the take was the machine's, and so is one in which
the dummy driver's own timer woke late (jackd logs "JackTimedDriver::Process
XRun"; the clients it then finds unfinished lost the period to the machine),
the watcher lost a period, the watcher saw an xrun in the second before the
program's client appeared, or the watcher's own JACK client did not start. A start with no undisturbed take is not measured,
and the test then ends as skipped (a machine shared with builds disturbs most
takes; an idle one none).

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
WATCHED = f"from the appearance of the program's client to {WATCH_SECONDS:.0f} s after its first sound"
BASELINE_SECONDS = 1.0
TAKES = 4
PERIOD_MS = 1000.0 * base.PERIOD / base.SAMPLE_RATE
WATCHER_CLIENT = "kx_xrun_watch"
# jackd's line for a client that had not finished when its cycle ended, with
# the state it was found in: "Triggered" (signalled, not yet woken) or "Running".
LATE_CLIENT = re.compile(r"JackEngine::XRun: client = (.+?) was not finished, state = (\S+)")
# And for one that finished, but after its cycle had ended.
FINISHED_LATE = re.compile(r"JackEngine::XRun: client (.+?) finished after current callback")


def late_clients(lines):
    """Sorts jackd's xrun lines. When the dummy driver's timer wakes late, jackd
    logs that first and then every client that had not finished, up to the
    "Process error" line that ends the cycle: those clients lost the period to
    the machine. In a cycle whose timer was on time, a client found
    "Triggered" had not yet been given a processor (it lost the period to the
    machine's scheduling); one found in any other state, or finished after
    the cycle's end, was still working.
    Returns (machine stalls, {client: periods found not yet woken},
    {client: periods found still working})."""
    stalls, woken_late, working, in_stall = 0, {}, {}, False
    for line in lines:
        if base.DRIVER_STALL.search(line):
            stalls += 1
            in_stall = True
        elif "Process error" in line:
            in_stall = False
        else:
            match = LATE_CLIENT.search(line)
            finished = FINISHED_LATE.search(line)
            if (match or finished) and not in_stall:
                counts = woken_late if match and match.group(2) == "Triggered" else working
                client = (match or finished).group(1)
                counts[client] = counts.get(client, 0) + 1
    return stalls, woken_late, working


def judge_take(after, baseline, lines, rt_wait_ms=None, watcher_wait_ms=0.0, held_xruns=-1, asleep=(-1, -1)):
    """One take's verdict from the xruns the watcher saw after the program's
    client appeared (`after`) and in the second before (`baseline`), jackd's
    lines meanwhile and, when known, how long the program's real-time thread
    and the watcher's (which signals the program's) waited for a processor in
    that time (`rt_wait_ms`, `watcher_wait_ms`): ("clean" | "machine" |
    "program", description).

    A program whose real-time thread was found asleep in its callback at the
    start of some of the watcher's cycles (`asleep`: their number and the
    system call it was first found in; -1 when not known) lost those periods
    itself, whatever the machine did meanwhile.

    A thread that had to wait for a processor, or was signalled late because
    the watcher before it had to, is found "Triggered" at the end of the
    periods it waited through, and still working at the end of the one it was
    woken too late in; a thread that blocks, or works too long, waits for no
    processor. So the program's late periods are the machine's only while the
    two threads' waiting explains them: a thread loses a period to waiting
    only when it waited for most of what its own work leaves of the period,
    so each late period needs half a period of it. Nothing is granted beyond
    that: a period lost while the threads waited for no processor is the
    program's. Without the program's figure a period in which it was found
    still working is its own unless the take was disturbed otherwise.

    The kernel counts a processor that the host (or something nothing
    preempts) held from every thread as the running thread's own time, not as
    waiting: the watcher's sentinels find such holds, and each xrun that came
    in one (`held_xruns`; -1 when not known) explains one late period."""
    stalls, woken_late, working = late_clients(lines)
    program = working.get(base.JACK_CLIENT, 0)
    program_woken_late = woken_late.get(base.JACK_CLIENT, 0)
    watcher = working.get(WATCHER_CLIENT, 0) + woken_late.get(WATCHER_CLIENT, 0)
    waited = rt_wait_ms is not None and rt_wait_ms >= 0
    held = max(0, held_xruns)
    unexplained = max(0, program + program_woken_late - held)
    description = (f"the watcher saw {after} xruns; jackd found the program's client still working at the end of "
                   f"{program} periods and not yet woken at the end of {program_woken_late}"
                   + (f" (its real-time thread waited {rt_wait_ms:.1f} ms for a processor, the watcher's "
                      f"{max(0.0, watcher_wait_ms):.1f} ms)" if waited else "")
                   + f", the driver's timer late {stalls} times, the watcher late {watcher} times"
                   + (f", {held_xruns} xruns while a processor was held from every thread" if held_xruns >= 0 else "")
                   + f"; {baseline} xruns in the second before the program appeared"
                   + (f"; its real-time thread was found asleep in its callback ({base.system_call_name(asleep[1])}) at "
                      f"the start of {asleep[0]} of the watcher's cycles" if asleep[0] > 0 else ""))
    if asleep[0] > 0:
        return "program", description
    if after == 0:
        return "clean", description
    if waited:
        if unexplained * PERIOD_MS / 2 > rt_wait_ms + max(0.0, watcher_wait_ms):
            return "program", description
        return "machine", description
    if stalls > 0 or watcher > 0 or baseline > 0 or program == 0 or held >= after:
        return "machine", description
    return "program", description


def judge_start(takes):
    """One start's verdict from its takes' verdicts (an iterable, consumed only
    as far as needed): a clean take passes it; when none was clean, a take of
    the program's own fails it, whatever the machine disturbed in the others;
    a start whose every take the machine disturbed is not measured.
    Returns (verdict, number of the deciding take: the clean one, the first
    of the program's own, or the last one)."""
    number, own = 0, None
    for number, verdict in enumerate(takes, 1):
        if verdict == "clean":
            return verdict, number
        if verdict == "program" and own is None:
            own = number
    return ("program", own) if own is not None else ("machine", number)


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


class WatcherDidNotStart(Exception):
    pass


class StartupSession(base.Session):
    def start_watched(self, name):
        """One take: the watcher, then the program; returns the watcher's
        figures and the jackd lines logged meanwhile."""
        before = len(self.jackd_log_lines())
        pid_file = os.path.join(self.work, "program.pid")
        if os.path.exists(pid_file):
            os.remove(pid_file)
        watcher = subprocess.Popen([os.environ["KX_XRUN_WATCHER"], base.JACK_CLIENT, f"{base.JACK_CLIENT}:in_1",
                                    "-b", str(BASELINE_SECONDS), "-w", str(WATCH_SECONDS),
                                    "-o", f"{base.JACK_CLIENT}:out_1",
                                    "-t", str(base.stretched(self.FIRST_START_WAIT_S)), "-P", pid_file],
                                   env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        try:
            line = watcher.stdout.readline().strip()
            if line != "ready":
                # libjack gives a new client's threads a second to start: on a
                # loaded machine they may not, and the take is the machine's.
                raise WatcherDidNotStart(f"{line!r} {watcher.stderr.read().strip()}")
            base.time.sleep(BASELINE_SECONDS + 0.2)
            # The watcher alone waits for the program's client and its input.
            app = self.processes.start(name, [self.args.app], self.env)
            with open(pid_file, "w") as f:
                f.write(str(app.pid))
            out, err = watcher.communicate(timeout=base.stretched(self.FIRST_START_WAIT_S) + WATCH_SECONDS + 30)
            # What jackd logged up to the end of the watching time (not the quit).
            lines = self.jackd_log_lines()[before:]
        finally:
            if watcher.poll() is None:
                watcher.kill()
                watcher.wait(5)
        if watcher.returncode != 0:
            raise TestFailure(f"the watcher failed: {err.strip()}")
        fields = base.report_fields(out)
        log(f"{name}: watcher: {out.strip()}")
        if app.poll() is not None:
            raise TestFailure(f"the application ended early (status {app.returncode}):\n"
                              + self.processes.log_tail(name))
        check(fields.get("appeared") == "1", f"{name}: the program's JACK client appeared")
        check(fields.get("connected_ms") != "-1.0", f"{name}: the tone reached the program's input")
        check(fields.get("sounded_ms") != "-1.0", f"{name}: the tone came out of the program "
              f"({fields.get('sounded_ms')} ms after its client appeared; watched for {fields.get('watched_ms')} ms)")

        def window():
            if app.poll() is not None:
                raise TestFailure(f"the application ended early (status {app.returncode}):\n"
                                  + self.processes.log_tail(name))
            return base.find_window(self.env, app.pid)

        self.close_through_window_manager(app, base.wait_until("the application's window", window,
                                                               self.FIRST_START_WAIT_S))
        return fields, lines

    def start_without_xruns(self, name, properties):
        """Plays takes of one start until one loses no period; a take in which
        the program lost periods of its own fails the test; when the machine
        disturbed every take, the start is not measured."""
        def takes():
            for take in range(1, TAKES + 1):
                base.write_properties(self.properties, properties)
                try:
                    fields, lines = self.start_watched(f"{name}-{take}")
                except WatcherDidNotStart as error:
                    log(f"{name}: take {take}: the watcher did not start ({error}); played again")
                    yield "machine"
                    continue
                verdict, description = judge_take(int(fields["after"]), int(fields["before"]), lines,
                                                  float(fields.get("rt_wait_ms", "-1")),
                                                  float(fields.get("watcher_rt_wait_ms", "-1")),
                                                  int(fields.get("held_xruns", "-1")),
                                                  (int(fields.get("asleep_cycles", "-1")),
                                                   int(fields.get("asleep_call", "-1"))))
                log(f"{name}: take {take}: {verdict} (the first xrun {fields['first_after_ms']} ms after the program's "
                    f"client appeared; {description})")
                yield verdict

        verdict, take = judge_start(takes())
        check(verdict != "program", f"{name}: a take lost no period, or only the machine's, {WATCHED}"
                                    + (f" (no take was clean, and the program lost periods of its own in take {take})"
                                       if verdict == "program" else ""))
        if verdict == "clean":
            check(True, f"{name}: the graph lost no period {WATCHED} (take {take})")
            return
        self.unmeasured.append(f"{name}, because the machine disturbed every one of {TAKES} takes")
        log(f"not measured: {self.unmeasured[-1]}")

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

        if self.unmeasured:
            raise TestSkipped("not measured on this machine: " + "; ".join(self.unmeasured))


def main():
    watcher_path()
    base.Session = StartupSession
    base.TOTAL_BUDGET_S = 1200.0  # a hang guard: up to eight starts of the program
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
