#!/usr/bin/env python3
"""How app_e2e.py reads the player's report and tells the program's stalls from
the machine's (no JACK server needed)."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e  # noqa: E402

REPORT = """port=input rms=0.061 hf_db=-17.20 nonlinear_db=-300.00 delay=0 zero_run=0 measured_s=5.12
port=JUCEJack:out_1 rms=0.040 hf_db=-29.19 nonlinear_db=-25.31 delay=296 zero_run=3 measured_s=4.86
port=JUCEJack:out_2 rms=0.040 hf_db=-29.19 nonlinear_db=-25.31 delay=296 zero_run=0 measured_s=4.86
stall at_ms=581.0 span_ms=10.94 cpu_ms=0.151 wait_ms=0.000,0.002,0.000 blocked=1
stall at_ms=1119.7 span_ms=10.64 cpu_ms=0.117 wait_ms=6.100,0.000,0.300
xruns=21 frames=288256 lost_s=2.42 program_thread=1
"""
PROGRAM_LATE = f"JackEngine::XRun: client = {app_e2e.JACK_CLIENT} was not finished, state = Running"
PLAYER_LATE = "JackEngine::XRun: client = kx_play_record was not finished, state = Triggered"


def stall(span_ms, *wait_ms, blocked=1):
    return {"at_ms": 100.0, "span_ms": span_ms, "cpu_ms": 0.1, "wait_ms": list(wait_ms), "blocked": blocked}


def take(*stalls, program_thread=True):
    return {"ports": {}, "stalls": list(stalls), "xruns": 3, "lost_s": 0.2, "program_thread": program_thread}


class PlayerReport(unittest.TestCase):
    def test_ports_stalls_and_totals(self):
        result = app_e2e.parse_player_output(REPORT)
        self.assertEqual(sorted(result["ports"]), ["JUCEJack:out_1", "JUCEJack:out_2", "input"])
        self.assertEqual(result["ports"]["JUCEJack:out_1"]["zero_run"], 3.0)
        self.assertEqual(result["ports"]["JUCEJack:out_2"]["measured_s"], 4.86)
        self.assertEqual(len(result["stalls"]), 2)
        self.assertEqual(result["stalls"][1]["wait_ms"], [6.1, 0.0, 0.3])
        self.assertEqual([s["blocked"] for s in result["stalls"]], [1, -1])
        self.assertEqual((result["xruns"], result["lost_s"], result["program_thread"]), (21, 2.42, True))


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


if __name__ == "__main__":
    unittest.main()
