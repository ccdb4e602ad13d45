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
PROGRAM = startup_e2e.base.JACK_CLIENT  # a name with blanks, as the program's is


def late(client, state):
    return f"JackEngine::XRun: client = {client} was not finished, state = {state}"


class JudgeTake(unittest.TestCase):
    def test_verdicts(self):
        program, watcher = PROGRAM, startup_e2e.WATCHER_CLIENT
        cases = [
            # (what, xruns after the client appeared, xruns in the second before, jackd's lines,
            #  how long the program's real-time thread waited for a processor (ms, None: not known), verdict)
            ("no xrun", 0, 0, [], None, "clean"),
            ("the program still working when the period ended", 2, 0,
             [late(program, "Running"), CYCLE_END] * 2, None, "program"),
            ("the program finished after the period ended", 1, 0,
             [f"JackEngine::XRun: client {program} finished after current callback"], None, "program"),
            ("the program signalled but not yet woken", 2, 0,
             [late(program, "Triggered"), CYCLE_END] * 2, None, "machine"),
            ("not yet woken once and working once", 2, 0,
             [late(program, "Triggered"), CYCLE_END, late(program, "Running"), CYCLE_END], None, "program"),
            ("working in a cycle whose timer woke late", 1, 0,
             [TIMER_LATE, late(program, "Running"), CYCLE_END], None, "machine"),
            ("the watcher late", 1, 0, [late(watcher, "Triggered"), CYCLE_END], None, "machine"),
            ("xruns before the program appeared", 1, 1, [late(program, "Running"), CYCLE_END], None, "machine"),
            # With the thread's waiting known.
            ("woken 17 ms late", 4, 0,
             [late(program, "Triggered"), CYCLE_END] * 3 + [late(program, "Running"), CYCLE_END], 17.0, "machine"),
            # Its thread waited for no processor: one period, or two, are its own.
            ("still working once, its thread never waiting", 1, 0, [late(program, "Running"), CYCLE_END], 0.0,
             "program"),
            ("not yet woken twice, its thread never waiting", 2, 0, [late(program, "Triggered"), CYCLE_END] * 2, 0.0,
             "program"),
            ("still working twice, its thread waiting a few wake-ups' worth", 2, 0,
             [late(program, "Running"), CYCLE_END] * 2, 0.3, "program"),
            ("not yet woken twice after waiting a period for a processor", 2, 0,
             [late(program, "Triggered"), CYCLE_END] * 2, 5.5, "machine"),
            ("blocked for 100 periods, the timer late once elsewhere", 101, 0,
             [TIMER_LATE, CYCLE_END, late(program, "Running"), CYCLE_END]
             + [late(program, "Triggered"), CYCLE_END] * 100, 3.0, "program"),
            ("working too long in three periods", 3, 0, [late(program, "Running"), CYCLE_END] * 3, 0.5, "program"),
        ]
        for what, after, before, lines, waited, verdict in cases:
            with self.subTest(what):
                self.assertEqual(startup_e2e.judge_take(after, before, lines, waited)[0], verdict)

    def test_signalled_late_by_a_late_watcher(self):
        # The watcher waited 40 ms for a processor: the program, signalled
        # after it, is found not yet woken in 12 periods though it waited
        # hardly at all itself; blocked for as long, it would be its own.
        lines = [late(PROGRAM, "Triggered"), CYCLE_END] * 12
        self.assertEqual(startup_e2e.judge_take(12, 0, lines, 1.5, 40.0)[0], "machine")
        self.assertEqual(startup_e2e.judge_take(12, 0, lines, 1.5, 0.5)[0], "program")

    def test_periods_lost_while_a_processor_was_held_from_every_thread(self):
        # A host that stops the program's processor shows in the kernel's
        # figures as the thread running, not waiting: still working once and
        # not yet woken once, having waited 0.2 ms.  Only the xruns that came
        # while the watcher's sentinels found a processor held explain them.
        program = PROGRAM
        lines = [late(program, "Running"), CYCLE_END, late(program, "Triggered"), CYCLE_END]
        cases = [
            # (xruns while a processor was held; -1: not known, verdict)
            (2, "machine"),
            (1, "program"),
            (0, "program"),
            (-1, "program"),
        ]
        for held, verdict in cases:
            with self.subTest(held=held):
                self.assertEqual(startup_e2e.judge_take(2, 0, lines, 0.2, 0.1, held)[0], verdict)
        # Without the thread's figures, likewise.
        self.assertEqual(startup_e2e.judge_take(2, 0, lines, None, 0.0, 2)[0], "machine")
        self.assertEqual(startup_e2e.judge_take(2, 0, lines, None, 0.0, 1)[0], "program")
        # Blocked for 100 periods, of which two came in a hold.
        blocked = [late(program, "Running"), CYCLE_END] * 100
        self.assertEqual(startup_e2e.judge_take(100, 0, blocked, 0.5, 0.0, 2)[0], "program")

    def test_a_callback_found_asleep_is_the_programs_however_long_any_thread_waited(self):
        # Sleeping 10 ms in every 200th block: jackd found the program still
        # working at the end of 7 periods, and its thread and the watcher's
        # had waited long enough for a processor to explain them all; the
        # watcher found the thread asleep in clock_nanosleep at the start of
        # 4 of its cycles.
        lines = [late(PROGRAM, "Running"), CYCLE_END] * 7
        cases = [
            # (its real-time thread found asleep: cycles and system call (-1: not known), verdict)
            ((-1, -1), "machine"),
            ((0, -1), "machine"),
            ((4, 230), "program"),
        ]
        for asleep, verdict in cases:
            with self.subTest(asleep=asleep):
                self.assertEqual(startup_e2e.judge_take(7, 0, lines, 15.0, 6.0, 0, asleep)[0], verdict)
        # Likewise with the driver's timer late and a processor held meanwhile.
        held = [TIMER_LATE, late(PROGRAM, "Running"), CYCLE_END] * 3
        self.assertEqual(startup_e2e.judge_take(3, 1, held, 40.0, 9.0, 3, (1, 230))[0], "program")
        self.assertIn("clock_nanosleep", startup_e2e.judge_take(3, 1, held, 40.0, 9.0, 3, (1, 230))[1])


class JudgeStart(unittest.TestCase):
    def test_a_take_of_the_programs_own_fails_a_start_without_a_clean_take(self):
        cases = [
            # (takes' verdicts, the start's verdict, the deciding take)
            (["clean"], ("clean", 1)),
            (["machine", "clean"], ("clean", 2)),
            (["program", "machine", "program", "program"], ("program", 1)),
            (["machine", "machine", "machine", "program"], ("program", 4)),
            (["machine", "program", "clean"], ("clean", 3)),
            (["machine"] * 4, ("machine", 4)),
        ]
        for takes, expected in cases:
            with self.subTest(takes):
                self.assertEqual(startup_e2e.judge_start(iter(takes)), expected)

    def test_takes_after_a_clean_one_are_not_played(self):
        played = []

        def takes():
            for verdict in ["machine", "program", "clean", "clean"]:
                played.append(verdict)
                yield verdict

        startup_e2e.judge_start(takes())
        self.assertEqual(played, ["machine", "program", "clean"])


if __name__ == "__main__":
    unittest.main()
