#!/usr/bin/env python3
"""End-to-end test: the player's state outlives every way the program can end,
and a start without sound says why.

Runs like app_e2e.py (Xvfb with openbox, the program with a fresh home whose
properties choose the JACK device with the input unmuted) and drives the editor
as editor_e2e.py does:
  1. no JACK server and no other audio device at the start: the window shows
     the notification bar and the program says why there is no sound; a JACK
     server started afterwards is connected to (the program's ports appear,
     the bar goes, a tone goes through);
  2. a factory preset picked from the preset list, then SIGTERM (a logout, a
     shutdown): the program ends by itself and the preset is in the stored state;
  3. at the next start the stomp section switched off (a double-click on its
     screen button), then SIGHUP (the terminal closed): the state holds it, and
     the preset of step 2;
  4. the effects section switched off, and, while the program runs, the
     properties file takes the change by itself; then kill -9: the file is
     whole and holds it;
  5. on an X server of its own, the cabinet section switched off, then that X
     server ends: the state holds it.
Whether a step's change had reached the file before the program was ended is
logged: a change saved soon after it was made is kept either way.

    kept_state_e2e.py --app PATH --probe PATH --player PATH [--keep]
Exit status: 0 passed, 1 failed.
"""

import contextlib
import os
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as base  # noqa: E402
import editor_e2e as screens  # noqa: E402
import restart_e2e as restart  # noqa: E402
from app_e2e import check, log, wait_until, TestFailure  # noqa: E402

PICKED_PRESET = "Sweet Clean"
STOMP, CAB, EFFECTS = 0, 2, 4
END_WAIT_S = 30.0          # generous: the program saves and closes its devices
SAVED_WAIT_S = 30.0        # generous: the program saves a change a few seconds after it
NO_SOUND_TEXT = "JACK server is not running"


class KeptStateSession(screens.EditorSession, restart.RestartSession):

    def start_without_sound(self, name):
        """Starts the program while it has no audio device; returns it and its
        window once the window shows."""
        app = self.processes.start(name, [self.args.app], self.env)

        def shown():
            if app.poll() is not None:
                raise TestFailure(f"the program ended at once without an audio device (status {app.returncode}):\n"
                                  + self.processes.log_tail(name))
            return base.find_window(self.env, app.pid)

        return app, wait_until("the program's window", shown, self.APP_START_WAIT_S)

    def end_with(self, app, name, how):
        """Ends the program by `how` (a signal number) and waits for it."""
        app.send_signal(how)
        try:
            app.wait(END_WAIT_S)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"the program did not end within {END_WAIT_S:.0f} s of {signal.Signals(how).name}")
        self.processes.stop(app)
        log(f"{name} ended on {signal.Signals(how).name} with status {app.returncode}")
        return app.returncode

    def stored_state(self):
        values = base.read_properties(self.properties)
        if "filterState" not in values:
            return None
        xml = base.state_xml(base.decode_memory_block(values["filterState"]))
        return ET.fromstring(xml) if xml is not None else None

    def stored_sections(self):
        state = self.stored_state()
        return None if state is None else self.section_switches(state)

    def log_whether_saved_already(self, what, saved):
        log(f"{what} {'had already' if saved else 'had not yet'} reached the properties file when the program was ended")

    def double_click_section_off(self, window, index, what):
        """Double-clicks screen button `index`: its screen shows, veiled (the
        section is switched off)."""
        self.pointer_away()
        before = self.settled_picture(window, f"the screen before switching the {what} off")
        self.click_and_see(window, index, f"after a double-click on the {what} button", leaving=before, clicks=2)

    def no_sound_at_the_start(self):
        app, window = self.start_without_sound("app-no-jack")
        wait_until("the notification bar", lambda: self.shows_bar(window), restart.BAR_WAIT_S, interval=0.25)
        wait_until("the reason there is no sound in the program's log",
                   lambda: NO_SOUND_TEXT in self.processes.log_tail("app-no-jack", 200), 10, interval=0.25)
        log(f'ok: the program says "{NO_SOUND_TEXT}" and shows the bar')

        self.start_jack()
        self.wait_for_the_programs_ports()
        wait_until("the notification bar to go", lambda: not self.shows_bar(window), restart.BAR_WAIT_S, interval=0.25)
        gains = self.measure()
        check(gains[f"{base.JACK_CLIENT}:out_1"][2] > 0.0, "the tone goes through the JACK server started afterwards")
        return app, window

    def preset_then_sigterm(self, app, window):
        base.settled_position(self.env, window)
        default_name = self.preset_name_pixels(window)
        # "Default Preset" is shown: three steps down reach "Factory Presets",
        # right opens it on "Clean" and "Clean" on its first preset, one more
        # down is "Sweet Clean" (as in app_e2e.py).
        self.open_preset_list(window)
        self.keys("Down", "Down", "Down", "Right", "Right", "Down", "Return")
        wait_until("the picked preset's name in the bar", lambda: self.preset_name_pixels(window) != default_name, 10)
        state = self.stored_state()
        self.log_whether_saved_already("the preset", state is not None and state.get("aSnapshotPresetName") == PICKED_PRESET)

        status = self.end_with(app, "app-no-jack", signal.SIGTERM)
        state = self.stored_state()
        check(state is not None, 'after SIGTERM the properties file holds "filterState"')
        check(state.get("aSnapshotPresetName") == PICKED_PRESET,
              f'after SIGTERM the stored state names the preset picked just before ("{state.get("aSnapshotPresetName")}")')
        check(status == 0, f"SIGTERM ends the program cleanly (status {status})")

    def section_then_sighup(self):
        app, window = self.start_app("app-hup")
        self.double_click_section_off(window, STOMP, "stomp section")
        self.log_whether_saved_already("the stomp switch", (self.stored_sections() or [None])[STOMP] == "0")
        status = self.end_with(app, "app-hup", signal.SIGHUP)
        sections = self.stored_sections()
        check(sections == ["0", "1", "1", "1", "1"], f"after SIGHUP the stored state has the stomp section off ({sections})")
        check(self.stored_state().get("aSnapshotPresetName") == PICKED_PRESET,
              "the preset of the start before is still the stored one")
        check(status == 0, f"SIGHUP ends the program cleanly (status {status})")

    def saved_while_running_then_killed(self):
        app, window = self.start_app("app-kill")
        self.double_click_section_off(window, EFFECTS, "effects section")
        wait_until("the change in the properties file while the program runs",
                   lambda: (self.stored_sections() or [None] * 5)[EFFECTS] == "0", SAVED_WAIT_S, interval=0.25)
        log("ok: the running program saved the change by itself")
        app.kill()
        app.wait(10)
        self.processes.stop(app)
        sections = self.stored_sections()
        check(sections == ["0", "1", "1", "1", "0"], f"after kill -9 the properties file is whole and holds the change ({sections})")
        folder = os.path.dirname(self.properties)
        leftovers = [name for name in os.listdir(folder) if "_temp" in name]
        check(not leftovers, f"no half-written file is left beside it ({leftovers})")

    @contextlib.contextmanager
    def own_display(self):
        """An X server of the test's own (with openbox), current for the
        program and for the pixels read while it lasts; yields its process."""
        read_end, write_end = os.pipe()
        log_file = open(os.path.join(self.work, "xvfb-own.log"), "ab")
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1920x1200x24"],
                                stdin=subprocess.DEVNULL, stdout=log_file, stderr=subprocess.STDOUT,
                                pass_fds=(write_end,))
        log_file.close()
        os.close(write_end)
        self.processes.running.append(("xvfb-own", xvfb))
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        check(number.isdigit(), f"an X server of the test's own runs (display :{number})")
        saved_env, saved_display = self.env, os.environ.get("DISPLAY")
        self.env = dict(self.env, DISPLAY=f":{number}")
        os.environ["DISPLAY"] = f":{number}"
        try:
            self.start_window_manager()
            yield xvfb
        finally:
            self.env = saved_env
            os.environ["DISPLAY"] = saved_display

    def section_then_x_server_ends(self):
        with self.own_display() as xvfb:
            app, window = self.start_app("app-own-x")
            self.double_click_section_off(window, CAB, "cabinet section")
            self.log_whether_saved_already("the cabinet switch", (self.stored_sections() or [None] * 5)[CAB] == "0")
            xvfb.terminate()
            xvfb.wait(10)
            try:
                app.wait(END_WAIT_S)
            except subprocess.TimeoutExpired:
                raise TestFailure(f"the program did not end within {END_WAIT_S:.0f} s of its X server's end")
            log(f"app-own-x ended with its X server (status {app.returncode})")
            for name, process in list(self.processes.running):
                if name in ("app-own-x", "openbox", "xvfb-own") and process.poll() is not None:
                    self.processes.stop(process)
        sections = self.stored_sections()
        check(sections == ["0", "1", "0", "1", "0"], f"after its X server ended the stored state holds the change ({sections})")

    def run(self):
        try:
            self.steps()
        except TestFailure:
            for name in ("app-no-jack", "app-hup", "app-kill", "app-own-x"):
                tail = self.processes.log_tail(name, 15)
                if tail:
                    log(f"--- {name} log (end) ---\n{tail}")
            raise

    def steps(self):
        self.start_window_manager()
        base.write_properties(self.properties, {"audioSetup": base.JACK_AUDIO_SETUP, "shouldMuteInput": "0"})
        self.point_store_version_check_at_a_local_file()
        # No sound card on the test machine either way; an empty ALSA
        # configuration keeps a developer's own from standing in.
        alsa_config = os.path.join(self.work, "no-alsa.conf")
        open(alsa_config, "w").close()
        self.env["ALSA_CONFIG_PATH"] = alsa_config

        app, window = self.no_sound_at_the_start()
        self.preset_then_sigterm(app, window)
        self.section_then_sighup()
        self.saved_while_running_then_killed()
        self.section_then_x_server_ends()


def main():
    base.Session = KeptStateSession
    base.TOTAL_BUDGET_S = 330.0  # four starts of the program on a loaded machine
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
