#!/usr/bin/env python3
"""End-to-end test: the effects and EQ screens played with the mouse and keys.

Runs like app_e2e.py (a JACK dummy server under a name of its own, Xvfb with
openbox, the program with a fresh home) and shares its helpers:
  1. a first start writes the program's default state ("filterState");
  2. the state is changed as a player would leave it: the input unmuted, only
     the EQ and effects sections on, every EQ band flat, the delay off with a
     single repeat (no feedback) at 500 ms and the reverb off;
  3. on the EQ screen, reached through its button in the navigation strip, the
     1 kHz fader is dragged down with xdotool: a 1 kHz tone comes out lower by
     what the band's gain law gives for the value the fader took;
  4. on the effects screen the player double-clicks the delay's time display,
     types 250 and presses Return, and presses the delay's foot switch: clicks
     played through the program come back with an echo 250 ms (+- 2 ms) after
     each, smaller than the click; before the foot switch there is none;
  5. the state saved on quit holds the delay on at 250 ms and the fader's value.
A take that lost a JACK period (JACK reported an xrun to the tone probe or the
click player while it measured) is played again, up to three times, once jackd
has logged no xrun for a second; a measurement that found no clean take is
not judged, and the test then ends as skipped (after its other checks).

    effects_e2e.py --app PATH --probe PATH --player PATH [--keep]
Exit status: 0 passed, 1 failed, 77 skipped (a measurement found no take that
lost no period on this machine).
"""

import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as base  # noqa: E402
from app_e2e import check, log, run, TestFailure  # noqa: E402

TAKES = 3
QUIET_S = 0.5                 # before a take: this long without a lost period ...
QUIET_WAIT_S = 5.0            # ... waited for at most this long (then the take runs anyway)
TONE_SECONDS, TONE_MEASURED_S = 1.5, 0.75
OUTPUTS = (f"{base.JACK_CLIENT}:out_1", f"{base.JACK_CLIENT}:out_2")

EQ_TONE_HZ = 1000.0           # the 1 kHz band's centre, where its gain is exact
EQ_DRAG_DOWN_PX = 100         # of the 250 pixels that drag a fader over its whole range
EQ_MIN_CUT_DB = 3.0           # the drag must cut the tone at least this much
EQ_TOLERANCE_DB = 0.5

DELAY_STORED_MS = 500.0
DELAY_TYPED = "250"
DELAY_MS = 250.0
DELAY_TOLERANCE_MS = 2.0
CLICK_SECONDS = 1.1           # one click, at 0.5 s, and its echo: short takes lose fewer periods
CLICK_PEAK = 0.5
NO_ECHO_DB = -60.0            # what a delay switched off may leave at most (an echo: -26 dB, low-passed)

# The editor's layout on the 2560-wide design grid, its children placed at
# (y - 66) below the editor's top.
REFERENCE_WIDTH = 2560.0
REFERENCE_TOP = 66.0
EQ_SCREEN, FX_SCREEN = 3, 4   # the screen buttons, five across the strip's middle
DELAY_PANEL = (604.0, 168.0, 590.0, 1246.0)
FOOT_SWITCH = (118.0, 983.0, 83.0)  # in the delay panel, its units 1/590 of its width
LAMP = (276.0, 1006.0, 39.0)
EQ_PANEL = (617.0, 488.0, 1326.0, 449.0)
EQ_FADER_1K = 5


def eq_band_gain_db(slider_db):
    """The EQ band's gain at its centre for a fader value: g (|g| / 12)^2 dB."""
    return slider_db * (abs(slider_db) / 12.0) ** 2


class Layout:
    """Where the controls lie in the window, from the editor's layout."""

    def __init__(self, env, window):
        self.width, self.height, self.top = base.editor_frame(env, window)
        self.s = self.width / REFERENCE_WIDTH

    def panel(self, rect):
        x, y, w, h = rect
        return x * self.s, self.top + (y - REFERENCE_TOP) * self.s, w * self.s, h * self.s

    def screen_button(self, index):
        return base.screen_button_centre(self.width, self.height, self.top, index)

    def on_delay_pedal(self, square):
        """The centre of a square control of the delay pedal (x, y, side)."""
        ox, oy, w, _ = self.panel(DELAY_PANEL)
        k = w / DELAY_PANEL[2]
        x, y, side = square
        return round(ox + (x + side / 2.0) * k), round(oy + (y + side / 2.0) * k)

    def time_display(self):
        """The millisecond display: 0.6 of the display box, left of "MS"."""
        ox, oy, w, h = self.panel(DELAY_PANEL)
        cx, cy, d = ox + 0.5005 * w, oy + 0.5063 * h, 0.105 * h
        return round(cx - d / 2.0 + 0.3 * d), round(cy)

    def eq_fader(self, band):
        ox, oy, w, h = self.panel(EQ_PANEL)
        return round(ox + 0.175 * w + band * 0.6514 * w / 9.0), round(oy + 0.64 * h)


class EffectsSession(base.Session):
    def show_screen(self, window, layout, index, probe_point, name):
        """Clicks a screen button and waits until the screen shows (the pixels
        where one of its controls lies change)."""
        before = self.pixels_at(window, *probe_point)
        x, y = layout.screen_button(index)
        self.xdotool("windowactivate", "--sync", window)
        for _ in range(3):
            self.xdotool("mousemove", "--window", window, str(x), str(y))
            time.sleep(0.2)
            self.xdotool("click", "1")
            try:
                base.wait_until(f"the {name} screen", lambda: self.pixels_at(window, *probe_point) != before, 20)
                log(f"the {name} screen shows (its button at {x},{y})")
                return
            except TestFailure:
                pass
        raise TestFailure(f"the {name} screen does not show on a click on its button at {x},{y}")

    def wait_for_quiet(self):
        """Waits until jackd has logged no xrun for a while: the program decodes
        its screens' pictures in the background after it starts, and a loaded
        machine loses periods in bursts."""
        deadline = time.monotonic() + QUIET_WAIT_S
        count, since = len(self.jackd_xrun_lines()), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = len(self.jackd_xrun_lines())
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= QUIET_S:
                return
        log(f"jackd still logs xruns after {QUIET_WAIT_S:.0f} s; the take runs anyway")

    def clean_take(self, what, play):
        """Runs `play` (returns its result and the xruns that JACK reported to its
        client while it measured) until a take loses no period; returns (result
        of the last take, clean).  The clients count from the first cycle with
        their connections made: connecting a client changes the graph, and
        jackd often logs a late cycle then, before anything is measured."""
        result = None
        for take in range(1, TAKES + 1):
            self.wait_for_quiet()
            before = len(self.jackd_xrun_lines())
            result, xruns = play()
            lines = self.jackd_xrun_lines()[before:]
            if xruns == 0:
                if lines:
                    log(f"{what}: jackd logged {len(lines)} xruns around the take, none while it measured")
                return result, True
            log(f"{what}: take {take} lost periods (JACK reported {xruns} xruns while it measured)")
        return result, False

    def probe_tone(self):
        result = run([self.args.probe, f"{base.JACK_CLIENT}:in_1", *OUTPUTS, "-f", str(EQ_TONE_HZ),
                      "-a", str(base.TONE_AMPLITUDE), "-s", str(TONE_SECONDS), "-m", str(TONE_MEASURED_S)],
                     self.env, timeout=30)
        if result.returncode != 0:
            raise TestFailure(f"the tone probe failed: {result.stderr.strip()}")
        log(f"probe: {result.stdout.strip()}")
        fields = [base.report_fields(line) for line in result.stdout.splitlines()]
        return ({f["port"]: (float(f["gain_db"]), float(f["tone"])) for f in fields},
                max(int(f["xruns"]) for f in fields))

    def tone_level(self, what):
        """{port: the 1 kHz tone's gain in dB}, or None when no take was clean."""
        gains, clean = self.clean_take(what, self.probe_tone)
        if not clean:
            return None
        for port in OUTPUTS:
            check(gains[port][1] > 0.0, f"{what}: {port} carries the tone")
        return {port: gains[port][0] for port in OUTPUTS}

    def play_clicks(self):
        return self.play(CLICK_SECONDS, CLICK_PEAK, "-k")

    def echoes(self, what):
        """{port: (echo lag in ms, echo level against the click in dB)}, or None
        when no take was clean."""
        ports, clean = self.clean_take(what, self.play_clicks)
        if not clean:
            self.unmeasured.append(f"{what}, because every take lost periods")
            log(f"not measured: {self.unmeasured[-1]}")
            return None
        return {port: (ports[port]["echo_lag"] * 1000.0 / base.SAMPLE_RATE, ports[port]["echo_db"]) for port in OUTPUTS}

    def drag_down(self, window, x, y, pixels):
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        time.sleep(0.2)
        self.xdotool("mousedown", "1")
        steps = 10
        for _ in range(steps):
            time.sleep(0.03)
            self.xdotool("mousemove_relative", "--", "0", str(pixels // steps))
        time.sleep(0.2)
        self.xdotool("mouseup", "1")

    def type_delay_time(self, window, layout):
        """Double-click on the time display opens its editor; the typed time
        ends with Return, which closes the editor again."""
        display = layout.time_display()
        editing = self.click_until_changed(window, display, display, "the time display's editor", clicks=2)
        self.xdotool("key", "--clearmodifiers", "ctrl+a")
        self.xdotool("type", "--delay", "60", DELAY_TYPED)
        self.xdotool("key", "Return")
        base.wait_until("the time display's editor to close",
                        lambda: self.pixels_at(window, *display) != editing, 20)
        log(f'typed "{DELAY_TYPED}" and Return into the delay\'s time display')

    def run(self):
        self.start_jack()
        self.start_window_manager()
        base.write_properties(self.properties, {"audioSetup": base.JACK_AUDIO_SETUP})
        self.point_store_version_check_at_a_local_file()

        # First start: the program writes its default state on quit.
        values, default_xml = self.first_start_state()

        # The player's set-up: only the EQ and effects sections on, the EQ flat
        # and on, the delay off with one repeat, the reverb off.
        state = base.set_state_parameters(default_xml, {
            "Input-Volume": 0.0, "Output-Volume": 0.0, "EQ-On": 1, "Delay-On": 0, "Delay-Time": DELAY_STORED_MS,
            "Delay-Feedback": 0, "Delay-Sync": 0, "Delay-Ping-Pong": 0, "Reverb-On": 0,
            **{band: 0.0 for band in ("EQ-31-Hz", "EQ-63-Hz", "EQ-125-Hz", "EQ-250-Hz", "EQ-500-Hz", "EQ-1kHz",
                                      "EQ-2kHz", "EQ-4kHz", "EQ-8kHz", "EQ-16kHz")}})
        state = base.switch_sections_off(state)
        state = state.replace(f'section{EQ_SCREEN}="0"', f'section{EQ_SCREEN}="1"')
        state = state.replace(f'section{FX_SCREEN}="0"', f'section{FX_SCREEN}="1"')
        values["filterState"] = base.encode_memory_block(base.make_state_block(state))
        values["shouldMuteInput"] = "0"
        base.write_properties(self.properties, values)

        app, window = self.start_app("app-effects")
        base.settled_position(self.env, window)
        layout = Layout(self.env, window)
        log(f"editor {layout.width} x {layout.height}, {layout.top} px below the window's top")

        # The EQ screen: the 1 kHz fader dragged down.
        fader = layout.eq_fader(EQ_FADER_1K)
        self.show_screen(window, layout, EQ_SCREEN, fader, "EQ")
        flat = self.tone_level("the EQ flat")
        self.drag_down(window, *fader, EQ_DRAG_DOWN_PX)
        cut = self.tone_level("the 1 kHz fader dragged down")

        # The effects screen: a typed time, then the foot switch.
        self.show_screen(window, layout, FX_SCREEN, layout.on_delay_pedal(FOOT_SWITCH), "effects")
        off = self.echoes("the delay off")
        self.type_delay_time(window, layout)
        self.click_until_changed(window, layout.on_delay_pedal(FOOT_SWITCH), layout.on_delay_pedal(LAMP), "the delay's lamp lit by its foot switch")
        on = self.echoes("the delay on")

        self.close_through_window_manager(app, window)
        saved = base.state_xml(base.decode_memory_block(base.read_properties(self.properties)["filterState"]))
        delay_on, delay_ms = base.state_parameter(saved, "Delay-On"), base.state_parameter(saved, "Delay-Time")
        fader_db = base.state_parameter(saved, "EQ-1kHz")
        log(f'saved: "Delay-On" {delay_on}, "Delay-Time" {delay_ms}, "EQ-1kHz" {fader_db}')
        check(delay_on == 1.0, "the saved state holds the delay switched on")
        check(delay_ms == DELAY_MS, f"the saved state holds the typed delay time ({delay_ms} ms)")
        expected_db = eq_band_gain_db(fader_db)
        check(expected_db <= -EQ_MIN_CUT_DB,
              f"the saved state holds the 1 kHz fader dragged down ({fader_db:+.1f}, a gain of {expected_db:+.2f} dB)")

        if flat is None or cut is None:
            self.unmeasured.append("the 1 kHz tone's level change, because every take lost periods")
            log(f"not measured: {self.unmeasured[-1]}")
        else:
            for port in OUTPUTS:
                change = cut[port] - flat[port]
                check(abs(change - expected_db) <= EQ_TOLERANCE_DB,
                      f"{port}: the 1 kHz tone changes by {change:+.2f} dB (the fader's gain {expected_db:+.2f} dB)")
        if off is not None:
            for port in OUTPUTS:
                check(off[port][1] <= NO_ECHO_DB, f"{port}: no echo with the delay off "
                      f"(strongest copy {off[port][1]:+.1f} dB at {off[port][0]:.1f} ms)")
        if on is not None:
            for port in OUTPUTS:
                lag_ms, level_db = on[port]
                check(abs(lag_ms - DELAY_MS) <= DELAY_TOLERANCE_MS,
                      f"{port}: the click's echo comes {lag_ms:.1f} ms after it (the typed {DELAY_MS:.0f} ms)")
                check(NO_ECHO_DB < level_db < 0.0, f"{port}: the echo is smaller than the click ({level_db:+.1f} dB)")
        self.skip_if_unmeasured()


def main():
    # The shared runner starts this script again inside the X server; its inner
    # part then runs this session.
    base.Session = EffectsSession
    base.TOTAL_BUDGET_S = 600.0  # a hang guard: two starts, four measurements (a take may be played again)
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
