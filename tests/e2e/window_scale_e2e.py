#!/usr/bin/env python3
"""End-to-end test: every screen in the program's window looks like editor_shots'
render of it at the same width, on its first visit and after a resize; and a
maximised window settles and keeps answering.

Runs like app_e2e.py (a JACK dummy server, Xvfb with openbox, the program with a
fresh home) and shares its helpers:
  1. the program opens at its default width (1350); each of the five screens is
     shown for the first time with its screen button and compared with
     editor_shots' picture of it at 1350; the window's corner is dragged to 970
     wide and each screen is shown and compared again;
  2. after a restart the program opens at 970 (the stored width): each screen is
     shown for the first time and compared at 970; the corner is dragged to 1350
     and each screen compared again;
  3. the window is maximised through the window manager (EWMH): its
     ConfigureNotify events stop within a second, the editor keeps its shape
     centred in the window and looks like editor_shots' picture at its width, and
     a click on a screen button still switches the screen; un-maximised, the
     window takes the editor's size again;
  4. the edges of the window manager's frame are dragged with the mouse, as a
     player drags them: the right edge out to 1650 and in to 970 wide, the
     bottom edge up; once the button is let go the window has the editor's shape
     (no bars beside or above it), as wide as the right edge was dragged or as
     high as the bottom edge was, and the cabinet screen looks like its render
     at that width; then the window manager is asked for a window larger than
     the screen: the window stays within the screen, with the editor's shape;
     and for one smaller than the smallest: the window is the smallest editor,
     700 wide, with no rows or columns beside it;
  5. a third start as at a first start, with the "Input muted to avoid feedback"
     bar above the editor: the bar is 4 % of the editor's height and the editor
     lies whole below it, after a maximise and restore and after sizes the
     window manager sets that are the editor's shape already (970 x 718, then
     1750 x 1295); a keyboard resize through openbox's window menu (Alt+Space,
     Resize, ten presses of an arrow key, Return) ends with the window in the
     editor's shape, as high (Down) or as wide (Right) as openbox made it;
     asked for a window smaller than the smallest, the window is the smallest
     editor with its bar, nothing beside them.
Pictures are compared by the mean colour of a grid of cells (the editor above its
bottom row), so resampling and text drawn at another size count for little and a
panel at the wrong scale or out of place counts for a lot.

    window_scale_e2e.py --app PATH --probe PATH --player PATH [--keep]
The editor_shots program comes from the environment variable KX_EDITOR_SHOTS;
with KX_WINDOW_SHOTS set to a folder, the window's picture of each screen after
each resize is written there as PNG.
Exit status: 0 passed, 1 failed, 77 skipped (another copy of the program runs).
"""

import ctypes
import os
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as base  # noqa: E402
import editor_e2e  # noqa: E402
from app_e2e import check, log, run, TestFailure  # noqa: E402

SCREENS = ["stomp", "preamp", "cab", "eq", "fx"]   # the screen buttons' order; editor_shots' view names
PREAMP = 1
DEFAULT_WIDTH, OTHER_WIDTH = 1350, 970
HEIGHT_PER_WIDTH = base.EDITOR_HEIGHT_PER_WIDTH

CELLS = (24, 14)          # columns, rows over the editor above its bottom row
CELL_AREA_BOTTOM = 0.94   # of the editor's height: the tooltip bar and header tools below stay out
# The largest change of a cell's mean (0..255) between the window and the render
# for the same look: text and resampling differ a little; a panel at the wrong
# scale, out of place or missing moves cells by 40 and more.
SAME_LOOK = 14.0
SETTLED = 0.5             # cells within this of the reading before: the picture has settled
SETTLE_TIMEOUT_S = 40.0
LOOK_AGAIN_S = 10.0
RENDER_TIMEOUT_S = 240.0
QUIET_S = 1.0             # a maximised window's ConfigureNotify events stop for this long
MAXIMISE_SETTLE_S = 10.0
WORK_AREA_SHARE = 0.9     # the editor's height stays within this share of the display's height
CAB = 2
EDGE_DRAG_WIDTH = 1650    # the right edge dragged out to this width (and back in to OTHER_WIDTH)
EDGE_DRAG_UP = 200        # the bottom edge dragged up by this much
TOO_LARGE = (2560, 1824)  # asked of the window manager on a 2560 x 1600 screen
TOO_SMALL = (300, 200)    # asked of the window manager: below the editor's smallest size
SMALLEST_WIDTH = 700      # the editor's smallest width
BAR_PER_EDITOR_HEIGHT = 0.04
SHAPED_SIZES = ((970, 718), (1750, 1295))  # set by the window manager; the editor's shape, bar included
# openbox's keyboard resize: the window menu's fifth entry is "Resize"; the first
# arrow press picks the edge, each further one moves it by 8 px.
RESIZE_MENU_ENTRY = 5
KEY_PRESSES, KEY_STEP = 10, 8
KEYBOARD_RESIZES = (((1566, 1159), "Down"), ((1189, 880), "Right"))


def height_for(width):
    return int(HEIGHT_PER_WIDTH * width + 1e-3)


def float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def bar_for(editor_height):
    """The bar's height over an editor of that height, as the program works it
    out (in single precision, truncated)."""
    return int(float32(editor_height * float32(BAR_PER_EDITOR_HEIGHT)))


def cell_means(rgbx, width, height, grid=CELLS):
    """Cell means of a width x height picture of 32-bit pixels, a grid of
    (columns, rows) cells over the top CELL_AREA_BOTTOM of it."""
    rows = int(CELL_AREA_BOTTOM * height)
    return editor_e2e.cell_means(rgbx[:len(rgbx) // height * rows], width, rows, *grid)


def largest_difference(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    if fields[0] != b"P6" or fields[3] != b"255":
        raise TestFailure(f"{path} is not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    rgb = fields[4]
    rgbx = bytearray(width * height * 4)
    for channel in range(3):
        rgbx[channel::4] = rgb[channel::3]
    return width, height, bytes(rgbx)


def write_png(path, rgbx, width, height, stride):
    """A PNG of 32-bit pixels in the X server's order (blue, green, red, unused)."""
    raw = bytearray()
    for y in range(height):
        line = rgbx[y * stride:y * stride + 4 * width]
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        raw += b"\0" + rgb

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


class ConfigureCounter(threading.Thread):
    """Notes the time of every ConfigureNotify event of a window (its own X
    connection, StructureNotifyMask), until stopped."""

    def __init__(self, window):
        super().__init__(daemon=True)
        self.window = int(window)
        self.times = []
        self.lock = threading.Lock()
        self.stopping = False
        self.ready = threading.Event()

    def run(self):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(None)
        if not display:
            self.ready.set()
            return
        structure_notify, configure_notify = 1 << 17, 22
        x11.XSelectInput(display, self.window, structure_notify)
        x11.XFlush(display)
        self.ready.set()
        event = ctypes.create_string_buffer(192)   # an XEvent
        try:
            while not self.stopping:
                while x11.XPending(display):
                    x11.XNextEvent(display, event)
                    if struct.unpack_from("i", event.raw)[0] == configure_notify:
                        with self.lock:
                            self.times.append(time.monotonic())
                time.sleep(0.005)
        finally:
            x11.XCloseDisplay(display)

    def events_since(self, moment):
        with self.lock:
            return [t for t in self.times if t >= moment]

    def __enter__(self):
        self.start()
        self.ready.wait(5)
        return self

    def __exit__(self, *exception):
        self.stopping = True
        self.join(5)


def keyboard_held_by_another():
    """Whether a client of the X server holds the keyboard, as openbox does while
    its window menu is open and while it resizes a window with the keyboard.
    Asked as a grab dated after the server's clock (which a property change on a
    window of this connection's own tells): the server answers AlreadyGrabbed
    while another client holds the keyboard and refuses the date otherwise, so
    the keyboard is never taken here."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 \
        + [ctypes.c_ulong] * 2
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_ulong]
    x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise TestFailure("cannot open the X display to ask who holds the keyboard")
    try:
        root = x11.XDefaultRootWindow(display)
        clock = x11.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
        property_change_mask, xa_string, prop_mode_append = 1 << 22, 31, 2
        x11.XSelectInput(display, clock, property_change_mask)
        x11.XChangeProperty(display, clock, x11.XInternAtom(display, b"KX_SERVER_CLOCK", 0), xa_string, 8,
                            prop_mode_append, b"", 0)
        x11.XSync(display, 0)
        event = ctypes.create_string_buffer(192)   # an XEvent: the PropertyNotify, nothing else was asked for
        x11.XNextEvent(display, event)
        long_size = ctypes.sizeof(ctypes.c_long)
        # XPropertyEvent: type, serial, send_event, display, window, atom, time.
        now = struct.unpack_from("L", event.raw, 6 * long_size)[0]
        grab_success, already_grabbed, grab_frozen = 0, 1, 4
        status = x11.XGrabKeyboard(display, root, 0, 1, 1, ((now + (1 << 30)) & 0xFFFFFFFF) or 1)
        if status == grab_success:   # a server that takes any date
            x11.XUngrabKeyboard(display, 0)
        return status in (already_grabbed, grab_frozen)
    finally:
        x11.XCloseDisplay(display)


class WindowScaleSession(editor_e2e.EditorSession):
    def __init__(self, args, work):
        super().__init__(args, work)
        self.shots_program = os.environ.get("KX_EDITOR_SHOTS", "")
        self.references = {}
        self.save_folder = os.environ.get("KX_WINDOW_SHOTS", "")

    # -- the renders ------------------------------------------------------------

    def render_command(self, widths, screens):
        command = [self.shots_program, "--ppm", "--out", os.path.join(self.work, "renders")]
        for width in widths:
            command += ["--width", str(width)]
        for screen in screens:
            command += ["--only", f"editor_{SCREENS[screen]}"]
        return command

    def start_renders(self):
        """editor_shots renders every screen at both widths in the background
        while the program starts."""
        self.renders = self.processes.start("editor_shots", self.render_command(
            (DEFAULT_WIDTH, OTHER_WIDTH), range(len(SCREENS))), self.env)

    def reference(self, screen, width):
        """editor_shots' picture of a screen at a width, as cell means."""
        key = (screen, width)
        if key in self.references:
            return self.references[key]
        path = os.path.join(self.work, "renders", f"editor_{SCREENS[screen]}_{width}.ppm")
        if width in (DEFAULT_WIDTH, OTHER_WIDTH):
            try:
                self.renders.wait(RENDER_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                raise TestFailure(f"editor_shots did not finish its renders within {RENDER_TIMEOUT_S:.0f} s")
        else:
            run(self.render_command((width,), (screen,)), self.env, timeout=RENDER_TIMEOUT_S)
        if not os.path.exists(path):
            raise TestFailure(f"editor_shots did not render {os.path.basename(path)}:\n"
                              + self.processes.log_tail("editor_shots"))
        w, h, rgbx = read_ppm(path)
        self.references[key] = cell_means(rgbx, w, h)
        return self.references[key]

    # -- the window -------------------------------------------------------------

    def screen_height(self):
        result = run(["xdotool", "getdisplaygeometry"], self.env)
        return int(result.stdout.split()[1])

    def editor_rect(self, window, held=False):
        """The editor's rectangle in the window: the whole window; or, while the
        window manager holds the window, the largest editor of the editor's shape
        that fits, no taller than its share of the display, centred."""
        width, height = base.window_size(self.env, window)
        if not held:
            return 0, 0, width, height_for(width)
        w = min(width, int(height / HEIGHT_PER_WIDTH))
        if height_for(w) > WORK_AREA_SHARE * self.screen_height():
            w = int(WORK_AREA_SHARE * self.screen_height() / HEIGHT_PER_WIDTH)
        h = height_for(w)
        return (width - w) // 2, (height - h) // 2, w, h

    def editor_pixels(self, window, rect):
        x, y, w, h = rect
        origin_x, origin_y = base.window_origin(self.env, window)
        pixels = base.grab_pixels(origin_x + x, origin_y + y, w, h)
        return pixels, len(pixels) // h

    def settled_cells(self, window, rect, what):
        """The editor's cell means once they stay the same for three readings."""
        last, same_readings = None, 0
        deadline = time.monotonic() + SETTLE_TIMEOUT_S
        while time.monotonic() < deadline:
            time.sleep(0.3)
            try:
                pixels, stride = self.editor_pixels(window, rect)
            except TestFailure:
                last, same_readings = None, 0   # the window manager still placing the window
                continue
            cells = cell_means(pixels, rect[2], rect[3])
            same_readings = same_readings + 1 if last is not None and largest_difference(cells, last) <= SETTLED else 0
            last = cells
            if same_readings >= 2:
                return cells, pixels, stride
        raise TestFailure(f"{what}: the window's picture does not settle within {SETTLE_TIMEOUT_S:.0f} s")

    def click_screen_button(self, window, rect, screen):
        x0, y0, w, h = rect
        x, y = base.screen_button_centre(w, h, 0, screen)
        run(["xdotool", "windowactivate", "--sync", window], self.env, timeout=10)
        run(["xdotool", "mousemove", "--window", window, str(x0 + x), str(y0 + y)], self.env)
        time.sleep(0.3)
        run(["xdotool", "click", "1"], self.env)
        self.pointer_away()

    def check_screen(self, window, screen, when, rect=None, held=False):
        """Shows a screen with its button and compares the window with the render."""
        rect = rect or self.editor_rect(window, held)
        reference = self.reference(screen, rect[2])
        self.click_screen_button(window, rect, screen)
        # A picture still on its way (a busy machine renders the amp head's picture
        # for a new scale slowly) is looked at again before the verdict.
        deadline = time.monotonic() + LOOK_AGAIN_S
        while True:
            cells, pixels, stride = self.settled_cells(window, rect, f"the {SCREENS[screen]} screen {when}")
            difference = largest_difference(cells, reference)
            if difference <= SAME_LOOK or time.monotonic() > deadline:
                break
            time.sleep(1.0)
        log(f"the {SCREENS[screen]} screen at {rect[2]} {when}: cells within {difference:.1f} of the render")
        self.keep_picture(f"{SCREENS[screen]}_{rect[2]}_{when.replace(' ', '_')}.png", pixels, stride, rect[2:],
                          shared="after" in when)
        check(difference <= SAME_LOOK, f"the {SCREENS[screen]} screen at {rect[2]} wide {when} looks like "
              f"editor_shots' render of it (a cell differs by {difference:.1f}, at most {SAME_LOOK} allowed)")
        return cells

    def check_every_screen(self, window, when):
        # The pre-amp screen (shown at the start) last, so that every screen is
        # shown through its button.
        for screen in (0, 2, 3, 4, PREAMP):
            self.check_screen(window, screen, when)

    def drag_corner_to(self, window, width):
        """Drags the editor's bottom-right corner, as a player does, until the
        editor is `width` wide."""
        start_width, start_height = base.window_size(self.env, window)
        x, y = start_width - 5, start_height - 5
        dx, dy = width - start_width, height_for(width) - start_height
        run(["xdotool", "windowactivate", "--sync", window], self.env, timeout=10)
        run(["xdotool", "mousemove", "--window", window, str(x), str(y)], self.env)
        time.sleep(0.3)
        run(["xdotool", "mousedown", "1"], self.env)
        steps = 8
        for step in range(1, steps + 1):
            time.sleep(0.05)
            run(["xdotool", "mousemove", "--window", window, str(x + dx * step // steps), str(y + dy * step // steps)],
                self.env)
        time.sleep(0.2)
        run(["xdotool", "mouseup", "1"], self.env)
        self.pointer_away()
        base.wait_until(f"the window to be {width} wide",
                        lambda: base.window_size(self.env, window) == (width, height_for(width)), 20)
        log(f"dragged the corner: the window is {width} x {height_for(width)}")

    def drag_to(self, window, width):
        """The corner dragged to `width`, the window first moved where it fits."""
        run(["xdotool", "windowmove", "--sync", window, "0", "0"], self.env)
        base.settled_position(self.env, window)
        self.drag_corner_to(window, width)

    def expect_opening_size(self, window, width, what):
        """The window at `width` with the editor's shape, once the window manager
        has answered the sizes asked for while it mapped the window."""
        wanted = (width, height_for(width))
        try:
            base.wait_until(what, lambda: base.window_size(self.env, window) == wanted, 10)
        except TestFailure:
            raise TestFailure(f"{what}: the window is {base.window_size(self.env, window)}, not {wanted}")
        log(f"ok: {what} ({wanted[0]} x {wanted[1]})")

    # -- the window manager's frame ----------------------------------------------

    def drag_frame_edge(self, window, edge, distance):
        """Drags the right or bottom edge of the window manager's frame (not the
        editor's grip) by `distance` pixels, with the mouse, and lets go."""
        left, right, top, bottom = base.frame_extents(self.env, window)
        origin_x, origin_y = base.window_origin(self.env, window)
        width, height = base.window_size(self.env, window)
        if edge == "right":
            check(right >= 1, "the frame has a right edge to drag")
            x, y, dx, dy = origin_x + width + right // 2, origin_y + height // 2, distance, 0
        else:
            check(bottom >= 1, "the frame has a bottom edge to drag")
            x, y, dx, dy = origin_x + width // 2, origin_y + height + bottom // 2, 0, distance
        run(["xdotool", "mousemove", str(x), str(y)], self.env)
        time.sleep(0.3)
        run(["xdotool", "mousedown", "1"], self.env)
        steps = 8
        for step in range(1, steps + 1):
            time.sleep(0.05)
            run(["xdotool", "mousemove", str(x + dx * step // steps), str(y + dy * step // steps)], self.env)
        time.sleep(0.3)
        run(["xdotool", "mouseup", "1"], self.env)
        self.pointer_away()

    def wait_for_editor_shape(self, window, what, wanted, wanted_text):
        """Waits until the window is of the editor's shape (the editor fills it)
        and `wanted` holds of its size; returns the size."""
        def shaped():
            size = base.window_size(self.env, window)
            return size if size[1] == height_for(size[0]) and wanted(size) else None
        try:
            size = base.wait_until(what, shaped, 20)
        except TestFailure:
            width, height = base.window_size(self.env, window)
            raise TestFailure(f"{what}: the window is {width} x {height}; wanted the editor's shape "
                              f"({width} x {height_for(width)} at that width), {wanted_text}")
        log(f"{what}: the window is {size[0]} x {size[1]}")
        return size

    def drag_edges(self, window):
        width, height = base.window_size(self.env, window)
        self.drag_frame_edge(window, "right", EDGE_DRAG_WIDTH - width)
        self.wait_for_editor_shape(window, f"the right edge dragged out to {EDGE_DRAG_WIDTH}",
                                   lambda size: size[0] == EDGE_DRAG_WIDTH, f"{EDGE_DRAG_WIDTH} wide")
        self.check_screen(window, CAB, "after an edge drag")

        height = base.window_size(self.env, window)[1]
        self.drag_frame_edge(window, "bottom", -EDGE_DRAG_UP)
        self.wait_for_editor_shape(window, f"the bottom edge dragged up by {EDGE_DRAG_UP}",
                                   lambda size: abs(size[1] - (height - EDGE_DRAG_UP)) <= 1,
                                   f"{height - EDGE_DRAG_UP} high, give or take a pixel")

        width = base.window_size(self.env, window)[0]
        self.drag_frame_edge(window, "right", OTHER_WIDTH - width)
        self.wait_for_editor_shape(window, f"the right edge dragged in to {OTHER_WIDTH}",
                                   lambda size: size[0] == OTHER_WIDTH, f"{OTHER_WIDTH} wide")
        self.check_screen(window, CAB, "after an edge drag")

    def ask_for_too_large_a_window(self, window):
        """The window manager asked for a window larger than the screen: the
        window, frame and all, stays on the screen and has the editor's shape, the
        editor no taller than its share of the screen."""
        screen_width, screen_height = (int(v) for v in run(["xdotool", "getdisplaygeometry"], self.env).stdout.split())
        run(["wmctrl", "-i", "-r", window, "-e", f"0,0,0,{TOO_LARGE[0]},{TOO_LARGE[1]}"], self.env)
        size = self.wait_for_editor_shape(
            window, f"a {TOO_LARGE[0]} x {TOO_LARGE[1]} window asked for",
            lambda size: size[1] <= WORK_AREA_SHARE * screen_height + 1,
            f"no taller than {WORK_AREA_SHARE} of the {screen_height}-pixel screen")
        left, right, top, bottom = base.frame_extents(self.env, window)
        x, y = base.window_origin(self.env, window)
        frame = (x - left, y - top, x + size[0] + right, y + size[1] + bottom)
        check(frame[0] >= 0 and frame[1] >= 0 and frame[2] <= screen_width and frame[3] <= screen_height,
              f"the window and its frame {frame} stay on the {screen_width} x {screen_height} screen")

    def ask_for_too_small_a_window(self, window):
        """The window manager asked for a window smaller than the smallest: the
        window is the smallest editor, its shape exactly."""
        what = f"a {TOO_SMALL[0]} x {TOO_SMALL[1]} window asked for"
        run(["xdotool", "windowsize", window, str(TOO_SMALL[0]), str(TOO_SMALL[1])], self.env)
        self.wait_for_editor_shape(window, what, lambda size: size[0] == SMALLEST_WIDTH, f"{SMALLEST_WIDTH} wide")

        def filled():
            figures, _, _ = self.bar_and_bands(window)
            return figures if all(figures[side] == 0 for side in ("top", "bottom", "left", "right", "cut")) else None
        try:
            base.wait_until(f"{what}: the editor filling the window", filled, 10)
        except TestFailure:
            raise TestFailure(f"{what}: black bands beside the editor ({self.bar_and_bands(window)[0]})") from None
        log(f"ok: {what}: the window is the editor, {SMALLEST_WIDTH} x {height_for(SMALLEST_WIDTH)}, no bands")

    # -- the "Input muted" bar --------------------------------------------------

    def bar_and_bands(self, window):
        """What the window's pixels show: its size, the bar's height, the black
        bands around the editor (top below the bar, bottom, left, right) and how
        much of the editor is off the window below; with the pixels."""
        width, height = base.window_size(self.env, window)
        origin_x, origin_y = base.window_origin(self.env, window)
        pixels = base.grab_pixels(origin_x, origin_y, width, height)
        stride = len(pixels) // height

        def pixel(x, y):
            offset = y * stride + 4 * x
            return pixels[offset + 2], pixels[offset + 1], pixels[offset]

        bar = 0
        while bar < height and pixel(0, bar) == base.BAR_COLOUR:
            bar += 1

        def black_row(y):
            return all(max(pixel(x, y)) <= 2 for x in range(0, width, 7))

        def black_column(x):
            return all(max(pixel(x, y)) <= 2 for y in range(bar, height, 7))

        def band(lines, is_black):
            return next((count for count, line in enumerate(lines) if not is_black(line)), len(lines))

        figures = {"size": (width, height), "bar": bar,
                   "top": band(range(bar, height), black_row), "bottom": band(range(height - 1, bar - 1, -1), black_row),
                   "left": band(range(width), black_column), "right": band(range(width - 1, -1, -1), black_column)}
        editor_height = height_for(width - figures["left"] - figures["right"])
        figures["cut"] = max(0, bar + figures["top"] + editor_height - height)
        return figures, pixels, stride

    def expect_editor_below_bar(self, window, what, wanted=lambda size: True, wanted_text=""):
        """The window is the editor and the bar above it: the bar 4 % of the
        editor's height, the whole editor right below it, no bands; and `wanted`
        holds of the window's size."""
        picture = "bar_" + "".join(c if c.isalnum() else "_" for c in what)[:60] + ".png"

        def laid_out():
            figures, pixels, stride = self.bar_and_bands(window)
            editor_height = height_for(figures["size"][0])
            bar = bar_for(editor_height)
            right = dict(figures, size=(figures["size"][0], bar + editor_height), bar=bar,
                         top=0, bottom=0, left=0, right=0, cut=0)
            return (figures, pixels, stride) if figures == right and wanted(figures["size"]) else None

        try:
            figures, pixels, stride = base.wait_until(what, laid_out, 10)
        except TestFailure:
            figures, pixels, stride = self.bar_and_bands(window)
            self.keep_picture(picture, pixels, stride, figures["size"])
            width, height = figures["size"]
            editor_height = height_for(width)
            raise TestFailure(
                f"{what}: the window is {width} x {height}{'; wanted ' + wanted_text if wanted_text else ''}; its bar "
                f"{figures['bar']} px (4 % of the {width} x {editor_height} editor is {bar_for(editor_height)}, the "
                f"window then {bar_for(editor_height) + editor_height} high); {figures['cut']} px of the editor off "
                f"the window; black bands top {figures['top']}, bottom {figures['bottom']}, left {figures['left']}, "
                f"right {figures['right']}") from None
        self.keep_picture(picture, pixels, stride, figures["size"])
        log(f"ok: {what}: {figures['size'][0]} x {figures['size'][1]}, the bar {figures['bar']} px, the editor whole "
            f"below it, no bands")

    def keep_picture(self, name, pixels, stride, size, shared=True):
        """The window's picture, kept as `name` with the test's files (--keep)
        and, when `shared`, in KX_WINDOW_SHOTS when it is set."""
        folders = [os.path.join(self.work, "window")] + ([self.save_folder] if self.save_folder and shared else [])
        for folder in folders:
            os.makedirs(folder, exist_ok=True)
            write_png(os.path.join(folder, name), pixels, size[0], size[1], stride)

    def set_size(self, window, width, height):
        """A size set through the window manager (not with the mouse)."""
        run(["xdotool", "windowsize", window, str(width), str(height)], self.env)
        base.wait_until(f"the window manager's {width} x {height}",
                        lambda: base.window_size(self.env, window) == (width, height), 10)

    def sizes_of_the_editors_shape(self, window):
        """Sizes the window manager sets that are the editor's shape already: the
        bar and the editor follow them, though nothing is asked for."""
        for width, height in SHAPED_SIZES:
            self.set_size(window, width, height)
            self.expect_editor_below_bar(window, f"a window manager's size of {width} x {height}")

    def keyboard_resize(self, window, key):
        """openbox's keyboard resize: Alt+Space opens the window menu, its Resize
        entry starts the resize, the arrow key moves an edge, Return ends it.
        Keys pressed before openbox holds the keyboard would go to the program:
        the menu is waited for (a busy machine shows it late). Returns the
        window's size before Return."""
        run(["xdotool", "windowactivate", "--sync", window], self.env, timeout=10)
        run(["xdotool", "key", "alt+space"], self.env)
        base.wait_until("openbox's window menu (the keyboard held)", keyboard_held_by_another, 10)
        for _ in range(RESIZE_MENU_ENTRY):
            run(["xdotool", "key", "Down"], self.env)
            time.sleep(0.1)
        run(["xdotool", "key", "Return"], self.env)
        time.sleep(0.3)
        for _ in range(KEY_PRESSES):
            run(["xdotool", "key", key], self.env)
            time.sleep(0.15)
        check(keyboard_held_by_another(), "openbox's keyboard resize still holds the keyboard before Return")
        resized_to = base.window_size(self.env, window)
        run(["xdotool", "key", "Return"], self.env)
        base.wait_until("openbox to end the keyboard resize (the keyboard let go)",
                        lambda: not keyboard_held_by_another(), 10)
        return resized_to

    def keyboard_resizes(self, window):
        """Each keyboard resize ends as a drag of the frame does: the window in the
        editor's shape, as high as openbox made it (give or take the pixel that the
        editor's whole-pixel shape leaves) or as wide."""
        moved = KEY_STEP * (KEY_PRESSES - 1)
        for (width, height), key in KEYBOARD_RESIZES:
            self.set_size(window, width, height)
            self.expect_editor_below_bar(window, f"{width} x {height} before a keyboard resize")
            during = self.keyboard_resize(window, key)
            what = f"{key} x {KEY_PRESSES} in openbox's keyboard resize from {width} x {height}"
            log(f"{what}: the window was {during[0]} x {during[1]} before Return")
            if key == "Down":
                self.expect_editor_below_bar(window, what, lambda size: abs(size[1] - (height + moved)) <= 1,
                                             f"{height + moved} high")
            else:
                self.expect_editor_below_bar(window, what, lambda size: size[0] == width + moved, f"{width + moved} wide")

    def bar_session(self):
        """A start as the first one: the input muted, its bar above the editor."""
        base.write_properties(self.properties, {"audioSetup": base.JACK_AUDIO_SETUP})
        app, window = self.start_app("app-muted")
        self.pointer_away()
        self.expect_editor_below_bar(window, f"the program opens at {DEFAULT_WIDTH} wide with the bar")

        with ConfigureCounter(window) as counter:
            before = base.window_size(self.env, window)
            self.maximise(counter, window)
            self.restore(counter, window, before)
        self.expect_editor_below_bar(window, "restored after a maximise")

        self.sizes_of_the_editors_shape(window)
        self.keyboard_resizes(window)
        run(["xdotool", "windowsize", window, str(TOO_SMALL[0]), str(TOO_SMALL[1])], self.env)
        self.expect_editor_below_bar(window, f"a {TOO_SMALL[0]} x {TOO_SMALL[1]} window asked for",
                                     lambda size: size[0] == SMALLEST_WIDTH, f"{SMALLEST_WIDTH} wide")
        self.close_through_window_manager(app, window)

    # -- maximised --------------------------------------------------------------

    def wait_for_quiet(self, counter, since, what):
        """Waits until the window's ConfigureNotify events have stopped for
        QUIET_S; fails when they never do within MAXIMISE_SETTLE_S."""
        deadline = since + MAXIMISE_SETTLE_S
        while time.monotonic() < deadline:
            time.sleep(0.2)
            events = counter.events_since(since)
            last = events[-1] if events else since
            if time.monotonic() - last >= QUIET_S:
                log(f"{what}: {len(events)} ConfigureNotify events, then none for {QUIET_S:.0f} s")
                return len(events)
        events = counter.events_since(since)
        raise TestFailure(f"{what}: the window never settles ({len(events)} ConfigureNotify events in "
                          f"{MAXIMISE_SETTLE_S:.0f} s, the last {time.monotonic() - events[-1]:.2f} s ago)")

    def maximise(self, counter, window):
        """Maximised through the window manager: its ConfigureNotify events stop."""
        before = base.window_size(self.env, window)
        since = time.monotonic()
        result = run(["wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz"], self.env)
        check(result.returncode == 0, f"wmctrl maximises the window ({result.stderr.strip()})")
        self.wait_for_quiet(counter, since, "maximised")
        check(self.program.poll() is None, "the program runs on after the maximise")
        size = base.window_size(self.env, window)
        check(size[0] > before[0], f"the window is maximised ({before[0]} x {before[1]} -> {size[0]} x {size[1]})")

    def restore(self, counter, window, before):
        """Un-maximised: the window settles at its size from before."""
        since = time.monotonic()
        run(["wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz"], self.env)
        self.wait_for_quiet(counter, since, "restored")
        base.wait_until("the window's size from before the maximise",
                        lambda: base.window_size(self.env, window) == before, 10)

    def maximise_and_restore(self, window):
        before = base.window_size(self.env, window)
        with ConfigureCounter(window) as counter:
            self.maximise(counter, window)
            size = base.window_size(self.env, window)

            # The editor, centred in the window, looks as rendered at its width and
            # still switches screens.
            rect = self.editor_rect(window, held=True)
            log(f"maximised: window {size[0]} x {size[1]}, editor {rect[2]} x {rect[3]} at {rect[0]},{rect[1]}")
            self.check_screen(window, 0, "maximised", rect=rect)
            self.check_screen(window, 2, "maximised", rect=rect)

            self.restore(counter, window, before)
            self.check_screen(window, PREAMP, "after the maximise")

    # -- the test ---------------------------------------------------------------

    def run(self):
        if not os.access(self.shots_program, os.X_OK):
            raise TestFailure(f"no editor_shots program (KX_EDITOR_SHOTS={self.shots_program!r})")
        # No input-muted bar above the editor: the editor fills the window.
        self.prepare_unmuted_start()
        self.start_renders()

        app, window = self.start_app("app-first")
        self.pointer_away()
        self.expect_opening_size(window, DEFAULT_WIDTH, "the program opens at its default width")
        self.check_every_screen(window, "on its first visit")
        self.drag_corner_to(window, OTHER_WIDTH)
        self.check_every_screen(window, "after a resize")
        self.close_through_window_manager(app, window)

        app, window = self.start_app("app-second")
        self.pointer_away()
        self.expect_opening_size(window, OTHER_WIDTH, "the program opens at the width it was left at")
        self.check_every_screen(window, "on its first visit")
        self.drag_corner_to(window, DEFAULT_WIDTH)
        self.check_every_screen(window, "after a resize")
        self.maximise_and_restore(window)
        self.drag_edges(window)
        self.ask_for_too_large_a_window(window)
        self.ask_for_too_small_a_window(window)
        self.close_through_window_manager(app, window)

        self.bar_session()


def main():
    base.Session = WindowScaleSession
    base.TOTAL_BUDGET_S = 1500.0  # a hang guard: three starts, twenty-odd screens and their renders
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
