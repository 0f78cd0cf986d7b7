#!/usr/bin/python3
"""Drops a file from a native Wayland program onto the real program in a
headless GNOME Shell, with the pointer moved through mutter's remote desktop
interface, and checks what a user would see: the drop area lit while the
drag hovers, the pieces written, the "Success" box and the shell's notice.

    drop_session.py PROGRAM WORK_DIR

Starts its own session and system buses; scripts/test-wayland gives it a
private XDG_RUNTIME_DIR and HOME. Everything it starts ends with it.
"""
import json
import os
import pathlib
import signal
import subprocess
import sys
import time

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
TITLE = "Vorlo Video Cutter (720p + 15min)"
SCREEN = (1280, 1024)
BTN_LEFT = 0x110  # linux/input-event-codes.h
LIGHT_STEEL_BLUE = (0xB0, 0xC4, 0xDE)
bus = None  # the session bus of its own, connected in start_shell()
started = []  # every process this session started, ended in reverse order


class Failed(Exception):
    pass


def step(text):
    print(f"wayland: {text}", flush=True)


def wait_for(what, seconds, probe, interval=0.2):
    """Returns probe()'s first true value; fails after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed(f"no {what} after {seconds} s")
        time.sleep(interval)


def start(log, *command, stdout=None, **environment):
    process = subprocess.Popen(command, stdout=stdout or log, stderr=log if stdout else subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, env={**os.environ, **environment}, start_new_session=True)
    started.append(process)
    return process


def end_all():
    for process in reversed(started):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
    for process in reversed(started):
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def call(name, path, interface, method, args=None, reply=None):
    return bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 10000, None)


def owner(name):
    try:
        return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                    GLib.Variant("(s)", (name,)), "(s)")[0]
    except GLib.Error:
        return None


def shell_eval(code):
    """Runs JavaScript in the shell (unsafe mode) and returns its JSON value."""
    ok, result = call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                      GLib.Variant("(s)", (code,)), "(bs)")
    if not ok:
        raise Failed(f"the shell refused to evaluate {code!r}: {result}")
    return json.loads(result) if result else None


def frame_of(title):
    """The window's frame as [x, y, width, height] on the screen, or None."""
    return shell_eval(f"""(() => {{
        const w = global.display.list_all_windows().find(w => w.get_title() === {json.dumps(title)});
        if (!w) return null;
        const r = w.get_frame_rect();
        return [r.x, r.y, r.width, r.height];
    }})()""")


def move_window(title, x, y):
    """Moves the window until it stays: a move made while the window is still
    being mapped is undone by the shell's own placement."""
    def moved():
        shell_eval(f"""global.display.list_all_windows().find(w => w.get_title() === {json.dumps(title)})
                       .move_frame(true, {x}, {y})""")
        time.sleep(0.3)
        frame = frame_of(title)
        return frame[:2] == [x, y] and frame

    return wait_for(f"{title!r} at {x},{y}", 10, moved)


class Pointer:
    """A virtual pointer of mutter's remote desktop session. Without a screen
    cast stream only relative motion is allowed, so the pointer is first
    pushed into the screen's bottom right corner, where it is known to be
    (the top left one opens the overview)."""

    def __init__(self):
        path = call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                    "org.gnome.Mutter.RemoteDesktop", "CreateSession", None, "(o)")[0]
        self.session = lambda method, args=None: call("org.gnome.Mutter.RemoteDesktop", path,
                                                      "org.gnome.Mutter.RemoteDesktop.Session", method, args)
        self.session("Start")
        self.x, self.y = 0, 0
        self.move_by(*(2 * size for size in SCREEN))

    def move_by(self, dx, dy):
        self.session("NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))
        self.x = min(max(0, self.x + dx), SCREEN[0] - 1)
        self.y = min(max(0, self.y + dy), SCREEN[1] - 1)

    def glide_to(self, x, y, steps=25):
        """Moves in small steps, as a hand does, so each client sees motion."""
        for i in range(steps):
            self.move_by(round((x - self.x) / (steps - i)), round((y - self.y) / (steps - i)))
            time.sleep(0.04)
        where = shell_eval("global.get_pointer().slice(0, 2)")
        if where != [x, y]:
            raise Failed(f"the pointer went to {where}, not to {[x, y]}")

    def button(self, pressed):
        self.session("NotifyPointerButton", GLib.Variant("(ib)", (BTN_LEFT, pressed)))
        time.sleep(0.1)

    def stop(self):
        self.session("Stop")


def screenshot(path, x=0, y=0, width=SCREEN[0], height=SCREEN[1]):
    """The screen's pixels, through the shell's own screenshot (unsafe mode)."""
    call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
         "ScreenshotArea", GLib.Variant("(iiiibs)", (x, y, width, height, False, str(path))), "(bs)")


def colour_at(work, x, y):
    screenshot(work / "pixel.png", x, y, 1, 1)
    return tuple(GdkPixbuf.Pixbuf.new_from_file(str(work / "pixel.png")).get_pixels()[:3])


def shell_started():
    try:
        return shell_eval("!Main.layoutManager._startingUp")
    except GLib.Error:  # mutter owns the shell's name before the shell answers on it
        return False


def start_bus(work, name):
    """A message bus of the session's own; its address. Its services' chatter
    goes to a log, not into the stage's output."""
    daemon = start(open(work / f"{name}.log", "w"), "dbus-daemon", "--session", "--nofork", "--print-address=1",
                   stdout=subprocess.PIPE)
    return daemon.stdout.readline().decode().strip()


def start_shell(work):
    global bus
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = start_bus(work, "session-bus")
    # An empty system bus answers the shell's questions for logind and the
    # like with "no such name"; the host's is none of the session's business.
    os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = start_bus(work, "system-bus")
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    start(open(work / "shell.log", "w"), "gnome-shell", "--headless", "--wayland", "--unsafe-mode",
          "--virtual-monitor", "{}x{}".format(*SCREEN), "--wayland-display", "wayland-vorlo")
    wait_for("GNOME Shell started", 180, shell_started)
    shell_eval("Main.overview.hide()")  # a session starts in the overview
    # The shell only draws notices: its notification service, a gjs script
    # that the shell has D-Bus start, owns the name programs send them to.
    wait_for("notification service", 60, lambda: owner("org.freedesktop.Notifications"))
    # Xwayland's display and the cookie that lets clients in, as the
    # shell hands them to the programs of the session.
    return {name: shell_eval(f"GLib.getenv('{name}')") for name in ("DISPLAY", "XAUTHORITY")}


def make_video(path):
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc=s=64x36:r=5:d=20",
                    "-f", "lavfi", "-i", "sine=d=20", "-shortest", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
                    str(path)], check=True, timeout=60)


def start_program(work, program, x11):
    """The program on Xwayland; its window's frame, placed on the right."""
    process = start(open(work / "program.log", "w"), program, WAYLAND_DISPLAY="", **x11)
    wait_for("program window", 30, lambda: frame_of(TITLE) or process.poll() is not None)
    if process.poll() is not None:
        raise Failed(f"the program ended with {process.returncode} before its window showed")
    return move_window(TITLE, 560, 420)


def start_source(work, video):
    """The GTK 4 drag source as a Wayland client; its frame, on the left."""
    start(open(work / "source.log", "w"), sys.executable, str(HERE / "drag_source.py"), str(video),
          GDK_BACKEND="wayland", WAYLAND_DISPLAY="wayland-vorlo", DISPLAY="", GSK_RENDERER="cairo")
    wait_for("drag source window", 30, lambda: frame_of("Drag source"))
    return move_window("Drag source", 40, 40)


def drag(work, source, target):
    """Presses on the source, glides onto the drop area, checks that the
    program lit it, and lets go."""
    def source_said():
        return (work / "source.log").read_text()

    pointer = Pointer()
    pointer.glide_to(source[0] + source[2] // 2, source[1] + source[3] // 2)
    pointer.button(True)
    # Above the drop area's text, and the colour is read beside the pointer,
    # where neither the text nor the dragged icon is.
    drop_x, drop_y = target[0] + target[2] // 2, target[1] + target[3] // 4
    pointer.glide_to(drop_x, drop_y, steps=40)
    wait_for("drag begun in the source", 10, lambda: "drag-begin" in source_said())
    step("the pointer drags: " + next(line for line in source_said().splitlines() if line.startswith("drag-begin")))
    pointer.move_by(2, 0)
    wait_for("light steel blue drop area under the hovering drag", 10,
             lambda: colour_at(work, drop_x - 100, drop_y) == LIGHT_STEEL_BLUE)
    step("the program saw the drag enter: its drop area is light steel blue")
    pointer.button(False)
    pointer.stop()
    wait_for("drag's end in the source", 10, lambda: "drag-end" in source_said())


def drop(work, program):
    video = work / "talk.mkv"
    make_video(video)
    x11 = start_shell(work)
    step(f"GNOME Shell runs, Xwayland is {x11['DISPLAY']}")
    target = start_program(work, program, x11)
    step(f"the program's window maps on Xwayland at {target}")
    source = start_source(work, video)
    step(f"the GTK 4 drag source maps as a Wayland client at {source}")
    drag(work, source, target)
    check_result(work)


def check_result(work):
    pieces = wait_for("pieces beside talk.mkv", 60, lambda: sorted(work.glob("talk_part*.mp4")), interval=0.5)
    step("the drop converted: " + ", ".join(piece.name for piece in pieces))
    wait_for("Success box", 30, lambda: frame_of("Success"))
    step("the program shows its Success box")
    notice = wait_for("notice of talk.mkv's pieces in the shell's message tray", 30, lambda: next(
        (notice for notice in shell_eval("Main.messageTray.getSources().flatMap(s => s.notifications)"
                                         ".map(n => `${n.title}: ${n.bannerBodyText}`)")
         if "talk.mkv: " in notice and " written" in notice), None))
    step(f"GNOME Shell shows the notice: {notice}")


def main():
    program, work = sys.argv[1], pathlib.Path(sys.argv[2])
    # The stage's time limit ends the session with SIGTERM: end what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("wayland: FAILED: out of time"))
    try:
        drop(work, program)
    except (Failed, GLib.Error, subprocess.SubprocessError) as error:
        print(f"wayland: FAILED: {error}", file=sys.stderr)
        try:
            screenshot(work / "screen-at-failure.png")
        except GLib.Error:
            pass
        for log in sorted(work.glob("*.log")):
            print(f"--- {log.name} (last lines)", file=sys.stderr)
            print("\n".join(log.read_text(errors="replace").splitlines()[-15:]), file=sys.stderr)
        return 1
    finally:
        end_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
