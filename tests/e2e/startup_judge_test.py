#!/usr/bin/env python3
"""How startup_e2e.py judges a take from jackd's log: which lost periods are the
machine's and which the program's own."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import startup_e2e  # noqa: E402

TIMER_LATE = "JackTimedDriver::Process XRun = 58 usec"
CYCLE_END = "JackAudioDriver::ProcessGraphAsyncMaster: Process error"


def late(client, state):
    return f"JackEngine::XRun: client = {client} was not finished, state = {state}"


class JudgeTake(unittest.TestCase):
    def test_verdicts(self):
        program, watcher = "JUCEJack", startup_e2e.WATCHER_CLIENT
        cases = [
            # (what, xruns after the client appeared, xruns in the second before, jackd's lines, verdict)
            ("no xrun", 0, 0, [], "clean"),
            ("the program still working when the period ended", 2, 0,
             [late(program, "Running"), CYCLE_END] * 2, "program"),
            ("the program signalled but not yet woken", 2, 0,
             [late(program, "Triggered"), CYCLE_END] * 2, "machine"),
            ("the program finished after the period ended", 1, 0,
             [f"JackEngine::XRun: client {program} finished after current callback"], "program"),
            ("not yet woken once and working once", 2, 0,
             [late(program, "Triggered"), CYCLE_END, late(program, "Running"), CYCLE_END], "program"),
            ("working in a cycle whose timer woke late", 1, 0,
             [TIMER_LATE, late(program, "Running"), CYCLE_END], "machine"),
            ("the watcher late", 1, 0, [late(watcher, "Triggered"), CYCLE_END], "machine"),
            ("xruns before the program appeared", 1, 1, [late(program, "Running"), CYCLE_END], "machine"),
        ]
        for what, after, before, lines, verdict in cases:
            with self.subTest(what):
                self.assertEqual(startup_e2e.judge_take(after, before, lines)[0], verdict)


if __name__ == "__main__":
    unittest.main()
