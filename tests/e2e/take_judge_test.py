#!/usr/bin/env python3
"""How app_e2e.py reads the player's report and tells the program's stalls from
the machine's (no JACK server needed)."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e  # noqa: E402

REPORT = f"""port=input rms=0.061 hf_db=-17.20 nonlinear_db=-300.00 delay=0 zero_run=0 measured_s=5.12 peak=0.3 clear_s=1.9
port={app_e2e.JACK_CLIENT}:out_1 rms=0.040 hf_db=-29.19 nonlinear_db=-25.31 delay=296 zero_run=3 measured_s=4.86 peak=0.2 clear_s=1.9
port={app_e2e.JACK_CLIENT}:out_2 rms=0.040 hf_db=-29.19 nonlinear_db=-25.31 delay=296 zero_run=0 measured_s=4.86 peak=0.2 clear_s=1.9
stall at_ms=581.0 span_ms=10.94 cpu_ms=0.151 wait_ms=0.000,0.002,0.000 blocked=1
stall at_ms=1119.7 span_ms=10.64 cpu_ms=0.117 wait_ms=6.100,0.000,0.300
asleep at_ms=586.4 cycles=1 call=230
asleep at_ms=1651.2 cycles=2 call=202
xruns=21 frames=288256 lost_s=2.42 program_thread=1
"""
OUT_1, OUT_2 = f"{app_e2e.JACK_CLIENT}:out_1", f"{app_e2e.JACK_CLIENT}:out_2"
PROGRAM_LATE = f"JackEngine::XRun: client = {app_e2e.JACK_CLIENT} was not finished, state = Running"
PLAYER_LATE = "JackEngine::XRun: client = kx_play_record was not finished, state = Triggered"


def stall(span_ms, *wait_ms, blocked=1):
    return {"at_ms": 100.0, "span_ms": span_ms, "cpu_ms": 0.1, "wait_ms": list(wait_ms), "blocked": blocked}


def take(*stalls, program_thread=True, asleep=(), zero_run=0):
    outputs = {port: {"zero_run": zero_run} for port in (OUT_1, OUT_2)}
    return {"ports": {"input": {"zero_run": 4800}, **outputs}, "stalls": list(stalls), "asleep": list(asleep),
            "xruns": 3, "seconds": 6.0, "lost_s": 0.2, "program_thread": program_thread}


def asleep(at_ms, call=230, cycles=1):
    return {"at_ms": at_ms, "cycles": cycles, "call": call}


class PlayerReport(unittest.TestCase):
    def test_ports_stalls_and_totals(self):
        result = app_e2e.parse_player_output(REPORT)
        self.assertEqual(sorted(result["ports"]), sorted([OUT_1, OUT_2, "input"]))
        self.assertEqual(result["ports"][OUT_1]["zero_run"], 3.0)
        self.assertEqual(result["ports"][OUT_2]["measured_s"], 4.86)
        self.assertEqual(len(result["stalls"]), 2)
        self.assertEqual(result["stalls"][1]["wait_ms"], [6.1, 0.0, 0.3])
        self.assertEqual([s["blocked"] for s in result["stalls"]], [1, -1])
        self.assertEqual((result["xruns"], result["lost_s"], result["program_thread"]), (21, 2.42, True))
        self.assertAlmostEqual(result["seconds"], 288256 / 48000)
        self.assertEqual(result["asleep"], [asleep(586.4), asleep(1651.2, 202, 2)])
        self.assertEqual((result["ports"][OUT_1]["peak"], result["ports"][OUT_1]["clear_s"]),
                         (0.2, 1.9))


class ProgramStalls(unittest.TestCase):
    def test_verdicts(self):
        asleep = stall(10.6, 0.0, 0.0, 0.0)
        cases = [
            # (what, the take, jackd's lines, how many of its stalls are the program's)
            ("slept in its callback, no thread waiting", take(asleep), [PROGRAM_LATE], 1),
            ("a few wake-ups' worth of waiting", take(stall(10.6, 0.3, 0.1, 0.2)), [PROGRAM_LATE], 1),
            # Neither ran, nor waited, nor gave up its processor: a virtual
            # machine's processor stopped by its host (seen on a 2-core CI
            # machine: 8.2 ms, cpu 0, every wait 0, the player late too).
            ("not woken, or its processor stolen", take(stall(8.2, 0.0, 0.0, 0.0, blocked=0)),
             [PROGRAM_LATE, PLAYER_LATE], 0),
            ("gave up its processor, unknown how often", take(stall(10.6, 0.0, 0.0, 0.0, blocked=-1)),
             [PROGRAM_LATE], 1),
            ("the program's thread waited for a processor", take(stall(10.6, 9.8, 0.0, 0.0)), [PROGRAM_LATE], 0),
            ("the server's thread waited", take(stall(21.3, 0.0, 6.0, 0.0)), [PROGRAM_LATE], 0),
            ("the player's thread waited", take(stall(10.6, 0.0, 0.0, 2.7)), [PROGRAM_LATE], 0),
            ("one of each", take(asleep, stall(10.6, 8.0, 0.0, 0.0)), [PROGRAM_LATE, PROGRAM_LATE], 1),
            ("jackd found only the player late", take(asleep), [PLAYER_LATE], 0),
            ("no real-time thread to watch", take(asleep, program_thread=False), [PROGRAM_LATE], 0),
            ("no stall", take(), [PROGRAM_LATE], 0),
        ]
        for what, played, lines, own in cases:
            with self.subTest(what):
                self.assertEqual(len(app_e2e.program_stalls(played, lines)), own)


class ProgramFaults(unittest.TestCase):
    def test_a_callback_that_sleeps_fails_whatever_the_machine_did(self):
        # Sleeping 10 ms in every 200th block: the graph loses a period each
        # time, a single cycle of the player's sees the program not run (no
        # stall of two), and every xrun is a lost period; on a busy machine
        # each stall found is excused by some thread's waiting.  Found asleep
        # in its callback at a cycle's start, the program fails all the same.
        sleeps = [asleep(170.7 + 1067.0 * k) for k in range(6)]
        busy = [stall(10.7, 2.1, 1.0, 0.4) for _ in range(6)]
        cases = [
            # (what, the take, how many faults)
            ("a quiet machine, no stall of two cycles", take(asleep=sleeps), 1),
            ("a busy machine, every stall excused", take(*busy, asleep=sleeps), 1),
            ("a busy machine, the program never asleep in its callback", take(*busy), 0),
            ("asleep, and stopped with no thread waiting", take(stall(10.6, 0.0, 0.0, 0.0), asleep=sleeps[:1]), 2),
            ("a gap in an output", take(zero_run=app_e2e.MAX_ZERO_RUN), 2),
            ("nothing of the program's", take(), 0),
        ]
        for what, played, count in cases:
            with self.subTest(what):
                faults = app_e2e.program_faults(played, [PROGRAM_LATE] * 6)
                self.assertEqual(len(faults), count, faults)
        self.assertIn("6 of the player's cycles", app_e2e.program_faults(take(asleep=sleeps), [])[0])
        self.assertIn("clock_nanosleep", app_e2e.program_faults(take(asleep=sleeps), [])[0])


class ClicksAlone(unittest.TestCase):
    def test_a_take_too_short_to_hold_a_click_is_not_measured(self):
        # At the metronome's 120 BPM a click comes every 0.5 s: a stretch
        # clear of lost periods holds one only when it is longer than that.
        needed = app_e2e.METRONOME_BEAT_S + app_e2e.CLICK_S
        cases = [
            # (what, the output's figures, verdict)
            ("0.47 s left after lost periods, no click in it (seen on a machine at load 26-37)",
             {"clear_s": 0.47, "peak": 0.00002}, "unmeasured"),
            ("too short, a click in it all the same", {"clear_s": 0.47, "peak": 0.2}, "unmeasured"),
            ("long enough, a click", {"clear_s": needed, "peak": 0.2}, "clicks"),
            ("long enough, no click", {"clear_s": 1.0, "peak": 0.00012}, "silent"),
        ]
        for what, port, verdict in cases:
            with self.subTest(what):
                self.assertEqual(app_e2e.judge_clicks_alone(port), verdict)


if __name__ == "__main__":
    unittest.main()
