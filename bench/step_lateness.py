#!/usr/bin/env python3
"""How late each step of a walk through a folder reaches the screen.

Starts a private Xvfb (1920x1080), launches a viewer on a folder, and watches
three small boxes of the screen for the picture to change. Two walks:

  slideshow  the viewer's own slide show with a DELAY-second interval. Each
             step is due DELAY seconds after the previous picture appeared;
             its lateness is how much later it appears.
  keys       the next-image key sent at RATE keys a second (through XTest, so
             no process is spawned per key); a step's lateness is the time
             from its key to the picture on screen.

The n-th change of the screen is taken as the n-th step: the folder must not
hold two equal pictures in a row (dir100/ of make_testset.sh does not), and
every picture must cover the boxes.

usage: step_lateness.py [--mode slideshow|keys] [--steps N] [--delay S]
                        [--rate R] [--key KEYSYM] [--setup lumoview|none]
                        [--raw FILE] -- VIEWER [ARG...]

--setup lumoview sets the slide show's delay through its settings dialog and
starts it with the t key (feh -D and nsxiv -S start theirs themselves).
Prints median, 95th percentile and maximum lateness in milliseconds.
"""
import argparse
import ctypes
import ctypes.util
import os
import signal
import statistics
import subprocess
import sys
import time

# Two regions, each sampled on a grid of its own: one inside the image area of Lumo
# View's first window (30,30 641x481, below its menu bar and clear of the
# settings dialog at 30,30 120x90) and of a 1280x800 window at the origin;
# and Lumo View's status line, whose file name tells two pictures apart
# where their corners shown at natural size look alike (two skies).
REGIONS = [((60, 130, 580, 340), 8), ((30, 498, 640, 12), 2)]


class Screen:
    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.t = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage = None
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                             ctypes.c_ulong]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.d = x.XOpenDisplay(None)
        if not self.d:
            raise SystemExit("cannot open the display")
        self.root = x.XDefaultRootWindow(self.d)

    def sample(self):
        """The green channel of the regions' sampled pixels, one bytes each."""
        planes = []
        for (x0, y0, w, h), grid in REGIONS:
            img = self.x.XGetImage(self.d, self.root, x0, y0, w, h, 0xFFFFFFFF, 2)
            if not img:
                return ()
            # XImage: width, height, xoffset, format, data pointer, ...
            data = ctypes.cast(img + 16, ctypes.POINTER(ctypes.c_void_p))[0]
            bpl = ctypes.cast(img + 44, ctypes.POINTER(ctypes.c_int))[0]
            raw = ctypes.string_at(data, bpl * h)
            self.x.XFree(ctypes.c_void_p(data))
            self.x.XFree(ctypes.c_void_p(img))
            planes.append(b"".join(raw[row * bpl + 1:row * bpl + w * 4:4 * grid]
                                   for row in range(0, h, grid)))
        return tuple(planes)

    def key(self, name):
        code = self.x.XKeysymToKeycode(self.d, self.x.XStringToKeysym(name.encode()))
        self.t.XTestFakeKeyEvent(self.d, code, 1, 0)
        self.t.XTestFakeKeyEvent(self.d, code, 0, 0)
        self.x.XFlush(self.d)

    def click(self, px, py):
        self.t.XTestFakeMotionEvent(self.d, -1, px, py, 0)
        self.t.XTestFakeButtonEvent(self.d, 1, 1, 0)
        self.t.XTestFakeButtonEvent(self.d, 1, 0, 0)
        self.x.XFlush(self.d)

    def point(self, px, py):
        self.t.XTestFakeMotionEvent(self.d, -1, px, py, 0)
        self.x.XFlush(self.d)


def differs(a, b):
    if a == b:
        return False
    if len(a) != len(b):
        return True
    # A new picture moves many samples of the image; a new name a few
    # of the status line, but by far.
    (ia, sa), (ib, sb) = a, b
    moved = sum(1 for p, q in zip(ia, ib) if abs(p - q) > 16)
    renamed = sum(1 for p, q in zip(sa, sb) if abs(p - q) > 64)
    return moved * 10 > len(ia) or renamed >= 4


def start_xvfb():
    # Clear of the numbers the test scripts take (90 to 199).
    for n in range(210, 270):
        if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            continue
        proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1920x1080x24",
                                 "-nolisten", "tcp", "-noreset"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if subprocess.call(["xdpyinfo", "-display", f":{n}"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL) == 0:
                os.environ["DISPLAY"] = f":{n}"
                return proc
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        proc.kill()
    raise SystemExit("could not start Xvfb")


def settle(screen, quiet=1.0, timeout=30.0):
    """Waits until the boxes show something and stop changing."""
    end = time.monotonic() + timeout
    last, since = screen.sample(), time.monotonic()
    while time.monotonic() < end:
        s = screen.sample()
        if s != last:
            last, since = s, time.monotonic()
        elif time.monotonic() - since >= quiet and last and any(last[0]):
            return last
        time.sleep(0.005)
    raise SystemExit("the viewer never settled")


def lumoview_slideshow(screen, delay):
    # The settings dialog opens at 30,30; its delay field is at 10,10 in
    # it and its OK button below. Each action is given time to arrive.
    def then(action, *args):
        action(*args)
        time.sleep(0.1)
    then(screen.point, 380, 280)
    then(screen.key, "e")
    time.sleep(0.5)
    then(screen.click, 30 + 95, 30 + 17)
    for _ in range(4):
        then(screen.key, "BackSpace")
    for digit in str(delay):
        then(screen.key, digit)
    then(screen.click, 30 + 55, 30 + 45)
    # Without a window manager the dialog keeps the keyboard: it is handed
    # back to the main window as a window manager would.
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lumo View$"],
                            capture_output=True, text=True).stdout.split()
    if window:
        subprocess.call(["xdotool", "windowfocus", "--sync", window[0]])
    then(screen.point, 380, 280)
    then(screen.key, "t")


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--mode", choices=["slideshow", "keys"], default="slideshow")
    ap.add_argument("--steps", type=int, default=40)
    ap.add_argument("--delay", type=int, default=1)
    ap.add_argument("--rate", type=float, default=2.0)
    ap.add_argument("--key", default="space")
    ap.add_argument("--setup", choices=["lumoview", "none"], default="none")
    ap.add_argument("--raw")
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        ap.error("no viewer command")

    xvfb = start_xvfb()
    viewer = None
    try:
        screen = Screen()
        viewer = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        last = settle(screen)
        # Without a window manager the window under the pointer takes the
        # keys; the first key after the pointer arrives can be spent on
        # giving it the focus, so a key that does nothing goes first.
        screen.point(380, 280)
        time.sleep(0.3)
        screen.key(os.environ.get("WARMUP_KEY", "Shift_L"))
        last = settle(screen, quiet=0.5)

        sent, shown = [], []
        if args.mode == "slideshow" and args.setup == "lumoview":
            lumoview_slideshow(screen, args.delay)
        start = time.monotonic()
        interval = 1.0 / args.rate
        limit = start + (args.steps + 2) * max(args.delay, interval) * 4 + 10
        while len(shown) < args.steps and time.monotonic() < limit:
            now = time.monotonic()
            if args.mode == "keys" and len(sent) < args.steps and now >= start + len(sent) * interval:
                screen.key(args.key)
                sent.append(time.monotonic())
            s = screen.sample()
            if differs(s, last):
                # One step may reach the screen in more than one frame:
                # it counts once, from its first.
                shown.append(time.monotonic())
                last = settle(screen, quiet=0.03)
            elif s != last:
                last = s
    finally:
        if viewer is not None:
            try:
                os.killpg(viewer.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            viewer.wait()
        xvfb.terminate()
        xvfb.wait()

    if args.mode == "keys":
        late = [(b - a) * 1000 for a, b in zip(sent, shown)]
    else:
        late = [((b - a) - args.delay) * 1000 for a, b in zip(shown, shown[1:])]
    if args.raw:
        with open(args.raw, "w") as f:
            f.write("sent " + " ".join(f"{(t - start) * 1000:.1f}" for t in sent) + "\n")
            f.write("shown " + " ".join(f"{(t - start) * 1000:.1f}" for t in shown) + "\n")
            f.write("late " + " ".join(f"{v:.1f}" for v in late) + "\n")
    if not late:
        print("no steps seen")
        return 1
    print(f"{args.mode}: {len(shown)} of {args.steps} steps seen; lateness ms: "
          f"median {statistics.median(late):.1f}  p95 {percentile(late, 95):.1f}  "
          f"max {max(late):.1f}")
    return 0 if len(shown) == args.steps else 1


if __name__ == "__main__":
    sys.exit(main())
