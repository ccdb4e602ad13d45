#!/usr/bin/env python3
"""End-to-end test: turning the drive channel's Gain knob on the pre-amp screen.

Runs like app_e2e.py (a JACK dummy server under a name of its own, Xvfb with
openbox, the program with a fresh home) and shares its helpers:
  1. a first start writes the program's default state ("filterState");
  2. the state is changed as a player would leave it: the input unmuted, the
     drive channel (channel 2) selected with its Gain low, only the amp section
     on, the pre-amp screen shown;
  3. the harmonic energy of the output is measured as the state was restored,
     and again after a click on Undo on the preset bar: a start leaves nothing
     to undo, so the sound stays as it was. Each measurement is taken twice:
     with a steady tone (187.5 Hz, one cycle per 256-sample period; what the
     probe finds beside the fundamental, against the fundamental, as medians
     over periods, so a busy machine does not blur it) and with the
     guitar-like signal of app_e2e.py (the share of the output that no
     linear filter of the input explains, judged as app_e2e.py judges its
     guitar takes: outside the lost periods, a stall of the program's own
     fails; a take that lost too many periods is played again, and when all
     three did the guitar is not judged and the test ends as skipped);
  4. the Gain knob is dragged up with xdotool: the output holds clearly more
     harmonic energy than before;
  5. Undo on the preset bar brings the knob back: the harmonic share returns to
     its first value, and the state saved on quit holds the first Gain.

    amp_drag_e2e.py --app PATH --probe PATH --player PATH [--keep]
Exit status: 0 passed, 1 failed, 77 skipped (a check could not be measured on
this machine).
"""

import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as base  # noqa: E402
from app_e2e import check, log, run, TestFailure  # noqa: E402

TONE_HZ = 187.5
TONE_AMPLITUDE = 0.25
GUITAR_SECONDS = 4.0
GAIN_ID = "Channel-2-Gain"
GAIN_LOW = 1.0            # the Gain knob's plain value before the drag (1..11)
INPUT_VOLUME_DB = -12.0   # a quieter guitar: the drive channel stays nearly clean at its lowest Gain
DRAG_UP_PX = 240          # the knob's full range is 250 pixels of vertical drag
MORE_HARMONICS_DB = 6.0   # after the drag, at least this much more harmonic share
SAME_HARMONICS_DB = 3.0   # after the undo, back within this of the first value

# The editor's layout on the 2560-wide design grid (what the player sees).
REFERENCE_WIDTH = 2560.0
HEAD_TOP = 384.0 - 66.0          # the pre-amp screen's head, below the editor's top
HEAD_WIDTH = 2553.0
GAIN_KNOB = (958.0, 693.0, 244.0, 237.0)  # in the head's picture


def window_size(env, window):
    result = run(["xdotool", "getwindowgeometry", window], env)
    for line in result.stdout.splitlines():
        if "Geometry:" in line:
            w, h = line.split("Geometry:")[1].strip().split("x")
            return int(w), int(h)
    raise TestFailure(f"no size for window {window}: {result.stdout!r}")


def gain_knob_centre(width):
    """The drive channel's Gain knob on the pre-amp screen, in the window."""
    s = width / REFERENCE_WIDTH
    left = 0.5 * width - 0.5 * HEAD_WIDTH * s
    x, y, w, h = GAIN_KNOB
    return round(left + (x + 0.5 * w) * s), round(HEAD_TOP * s + (y + 0.5 * h) * s)


def undo_button_centre(width, height):
    """Undo on the preset bar: the bar is 0.45 of the width, centred, 0.8 of the
    0.06-high header band; Undo stands left of Redo at the bar's right end."""
    band = 0.06 * height
    bar_h, bar_top = 0.8 * band, 0.09 * band
    bar_right = 0.5 * width + 0.225 * width
    big_l = 0.8 * bar_h
    u = 21.0 / 19.0 * 0.5 * big_l
    redo_left = bar_right - 0.1 * bar_h - u
    undo_left = redo_left - 1.85 * u
    return round(undo_left + 0.5 * u), round(bar_top + 0.5 * bar_h)


class AmpDragSession(base.Session):
    def measure_harmonics(self, what):
        """The harmonic share of the first output (dB): with the steady tone, and
        with the guitar (None when every take lost periods)."""
        result = run([self.args.probe, f"{base.JACK_CLIENT}:in_1", f"{base.JACK_CLIENT}:out_1",
                      "-f", str(TONE_HZ), "-a", str(TONE_AMPLITUDE), "-s", "2.5", "-m", "1.0"],
                     self.env, timeout=30)
        if result.returncode != 0:
            raise TestFailure(f"the tone probe failed: {result.stderr.strip()}")
        fields = base.report_fields(result.stdout)
        residual, tone = float(fields["residual"]), float(fields["tone"])
        if tone <= 0.0:
            raise TestFailure(f"{what}: the output carries no tone")
        tone_share = 20.0 * math.log10(max(residual, 1e-9) / tone)

        ports, measured = self.guitar_take(what, GUITAR_SECONDS)
        guitar_share = ports[f"{base.JACK_CLIENT}:out_1"]["nonlinear_db"] if measured else None
        log(f"{what}: harmonic share {tone_share:+.2f} dB with the tone, "
            + (f"{guitar_share:+.2f} dB with the guitar" if measured else "not measured with the guitar"))
        return tone_share, guitar_share

    def check_harmonics(self, first, second, condition, what):
        check(condition(first[0], second[0]), f"{what} (tone: {first[0]:+.2f} dB -> {second[0]:+.2f} dB)")
        if first[1] is None or second[1] is None:
            self.unmeasured.append(f"{what} with the guitar, because every take lost too many periods")
            log(f"not measured: {self.unmeasured[-1]}")
        else:
            check(condition(first[1], second[1]), f"{what} (guitar: {first[1]:+.2f} dB -> {second[1]:+.2f} dB)")

    def click_at(self, window, x, y):
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        time.sleep(0.2)
        self.xdotool("click", "1")

    def drag_up(self, window, x, y, pixels):
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        time.sleep(0.2)
        self.xdotool("mousedown", "1")
        steps = 12
        for _ in range(steps):
            time.sleep(0.03)
            self.xdotool("mousemove_relative", "--", "0", str(-pixels // steps))
        time.sleep(0.2)
        self.xdotool("mouseup", "1")

    def run(self):
        self.start_jack()
        self.start_window_manager()
        base.write_properties(self.properties, {"audioSetup": base.JACK_AUDIO_SETUP})
        self.point_store_version_check_at_a_local_file()

        # First start: the program writes its default state on quit.
        values, default_xml = self.first_start_state()

        # The player's set-up: input unmuted, the drive channel with its Gain low, only the amp on.
        state = base.set_state_parameter(default_xml, "Amp-Channel-Switch", 1)
        state = base.set_state_parameter(state, GAIN_ID, GAIN_LOW)
        state = base.set_state_parameter(state, "Amp-Power", 1)
        state = base.set_state_parameter(state, "Input-Volume", INPUT_VOLUME_DB)
        state = base.switch_sections_off(state)
        state = state.replace('section1="0"', 'section1="1"')
        check('section1="1"' in state, "the amp section is switched on in the stored state")
        values["filterState"] = base.encode_memory_block(base.make_state_block(state))
        values["shouldMuteInput"] = "0"
        base.write_properties(self.properties, values)

        app, window = self.start_app("app-second")
        time.sleep(1.0)  # the pre-amp screen's pictures
        width, height = window_size(self.env, window)
        log(f"window {window}: {width} x {height}")
        restored = self.measure_harmonics("as restored")

        # A start leaves nothing to undo: Undo now changes nothing.
        self.click_at(window, *undo_button_centre(width, height))
        before = self.measure_harmonics("after Undo at the start")
        self.check_harmonics(restored, before, lambda a, b: abs(b - a) <= SAME_HARMONICS_DB,
                             "Undo right after the start leaves the restored sound")

        knob = gain_knob_centre(width)
        self.drag_up(window, *knob, DRAG_UP_PX)
        after = self.measure_harmonics("after dragging the Gain knob up")
        self.check_harmonics(before, after, lambda a, b: b >= a + MORE_HARMONICS_DB,
                             "dragging the drive channel's Gain up adds harmonics")

        self.click_at(window, *undo_button_centre(width, height))
        undone = self.measure_harmonics("after Undo")
        self.check_harmonics(before, undone, lambda a, b: abs(b - a) <= SAME_HARMONICS_DB,
                             "Undo on the preset bar brings the sound back")

        self.close_through_window_manager(app, window)
        saved = base.state_xml(base.decode_memory_block(base.read_properties(self.properties)["filterState"]))
        gain = base.state_parameter(saved, GAIN_ID)
        check(gain is not None and abs(gain - GAIN_LOW) < 1e-4, f'the saved state holds the first Gain ({gain})')
        self.skip_if_unmeasured()


def main():
    # The shared runner starts this script again inside the X server; its inner
    # part then runs this session.
    base.Session = AmpDragSession
    base.TOTAL_BUDGET_S = 600.0  # a hang guard: two starts, four measurements (a take may be played again)
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
