#!/usr/bin/python3
"""Performance of the editor as a user meets it, each figure beside its anchor, measured
side by side in one run under the same Wine (run by bench/editor/run.sh):

  start-up      launch to the main window painted with the control in place (its black
                background after the first-run commands) and the overlay aligned over its
                top edge, against a bare Win32 program (BareWindow.cpp) opening one window
                of the same size painted one colour; both watched from outside on the X
                screen (xdotool, xwininfo, single pixels read from the X server), the median
                of N alternating runs
  round trip    SendCadCommand against a direct slot-7 call (CommandRoundTrip.cpp)
  export        the PDF export of the welcome drawing: click on the button to the save
                dialog, Enter in the dialog to the PDF on disk
  idle CPU      the editor's process between timer ticks: user + system time from
                /proc/PID/stat, CPU time and runs (time slices) of its threads from
                /proc/PID/task/*/schedstat; with the pointer off its windows (40 s), and
                resting on a button (20 s) against the bare window asking for
                WM_MOUSELEAVE with the pointer on it (Wine polls the pointer for that)
  exit          the close button clicked while the update check's reply is stalled by the
                local web service (headers and half the body sent, the rest held back),
                to the editor's process gone; anchor: the same click after the reply
                arrived, nothing outstanding
  memory        resident and private memory of the idle process (/proc/PID/status and
                smaps_rollup of the Wine process) and the DLLs it has mapped: the editor
                with the welcome drawing and with an empty one (the drawing's own data is
                the difference) against the bare window, each 10 s after its launch

    bench_editor.py --source SRC --build BUILD [--runs 5] [--idle 40] [--hover 20]
                    [--idle-only | --startup-only | --exit-only | --memory-only]
"""
import argparse
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from driver import (Config, Session, button_centers, check, run, visible_windows, wait_for,  # noqa: E402
                    xdotool)


MAIN_WIDTH = 1100  # the main window's width in the skin (MainUI.xml), as the bare window's


class _XAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XScreen:
    """The start-up watcher's view of the screen, straight from the X server through
    libX11 on one connection kept open: the viewable windows of a title and single
    pixels (XGetImage of 1x1). Each look takes a millisecond or two, the same for both
    programs measured. (Running xdotool, xwininfo and xwd for every look took 20 to
    300 ms, longest while the programs were busy drawing, and blurred the moment a
    window is seen painted.)"""

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        vp, ul, ci, cu = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
        x.XOpenDisplay.restype = vp
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ul
        x.XDefaultRootWindow.argtypes = [vp]
        x.XInternAtom.restype = ul
        x.XInternAtom.argtypes = [vp, ctypes.c_char_p, ci]
        x.XQueryTree.argtypes = [vp, ul, ctypes.POINTER(ul), ctypes.POINTER(ul), ctypes.POINTER(ctypes.POINTER(ul)),
                                 ctypes.POINTER(cu)]
        x.XGetWindowAttributes.argtypes = [vp, ul, ctypes.POINTER(_XAttributes)]
        x.XGetWindowProperty.argtypes = [vp, ul, ul, ctypes.c_long, ctypes.c_long, ci, ul, ctypes.POINTER(ul),
                                         ctypes.POINTER(ci), ctypes.POINTER(ul), ctypes.POINTER(ul),
                                         ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [vp]
        x.XGetImage.restype = vp
        x.XGetImage.argtypes = [vp, ul, ci, ci, cu, cu, ul, ci]
        x.XGetPixel.restype = ul
        x.XGetPixel.argtypes = [vp, ci, ci]
        x.XDestroyImage.argtypes = [vp]
        # A window that went away or a point outside it is an X error: it must give
        # None here, not end the process (Xlib's default handler exits).
        self._handler = ctypes.CFUNCTYPE(ci, vp, vp)(lambda d, e: 0)
        x.XSetErrorHandler(self._handler)
        self.x = x
        self.display = x.XOpenDisplay(None)
        check(self.display, "cannot open the X display")
        self.root = x.XDefaultRootWindow(self.display)
        self.net_wm_name = x.XInternAtom(self.display, b"_NET_WM_NAME", 0)

    def _children(self, win):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, win, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                                 ctypes.byref(n)):
            return []
        out = [kids[i] for i in range(n.value)]
        if kids:
            self.x.XFree(kids)
        return out

    def _name(self, win):
        kind, fmt, n, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.display, win, self.net_wm_name, 0, 1024, 0, 0, ctypes.byref(kind),
                                     ctypes.byref(fmt), ctypes.byref(n), ctypes.byref(left),
                                     ctypes.byref(data)) != 0 or not data:
            return None
        text = ctypes.string_at(data, n.value) if fmt.value == 8 else b""
        self.x.XFree(data)
        return text.decode("utf-8", "replace")

    def windows(self, title):
        """[(id, (x, y, width, height))] of the viewable windows named `title`, in screen
        coordinates (the top-level windows and their children, as xdotool searches)."""
        out = []
        stack = [(w, 0, 0, 0) for w in self._children(self.root)]
        while stack:
            w, ox, oy, depth = stack.pop()
            a = _XAttributes()
            if not self.x.XGetWindowAttributes(self.display, w, ctypes.byref(a)) or a.map_state != 2:
                continue  # not IsViewable
            if self._name(w) == title:
                out.append((w, (ox + a.x, oy + a.y, a.width, a.height)))
            if depth < 1:
                stack.extend((c, ox + a.x, oy + a.y, depth + 1) for c in self._children(w))
        return out

    def pixels(self, points, win=None):
        out = []
        for px, py in points:
            image = self.x.XGetImage(self.display, int(win) if win else self.root, px, py, 1, 1,
                                     0xFFFFFFFF, 2)  # AllPlanes, ZPixmap
            if not image:
                out.append(None)
                continue
            v = self.x.XGetPixel(image, 0, 0)
            self.x.XDestroyImage(image)
            out.append(((v >> 16) & 255, (v >> 8) & 255, v & 255))
        return out


_screen = None


def screen():
    global _screen
    if _screen is None:
        _screen = _XScreen()
    return _screen


def window_pixels(points, win=None):
    """The colours (r, g, b) at points: of the root window (screen points), or of the X
    window `win` (points inside it; the overlay is read on its own, the root shows it
    black). None for a point that cannot be read."""
    return screen().pixels(points, win)


def time_bare_two(cfg, exe):
    """Launch of `bench_bare_window.exe two` until both its windows are painted and the
    bar lies over the main window's top edge."""
    def painted():
        mains, bars = screen().windows("BareWindow"), screen().windows("BareBar")
        if not (mains and bars and bars[0][1][:3] == mains[0][1][:3]):
            return False
        _, (x, y, w, h) = mains[0]
        bar_id, (_, _, bw, _) = bars[0]
        return (window_pixels([(x + w // 2, y + h * 4 // 5)])[0] == (0x33, 0x66, 0xCC)
                and window_pixels([(bw // 2, 18)], bar_id)[0] == (0x23, 0x27, 0x2E))
    return _time_bare_launch(cfg, [exe, "two"], painted, "the two bare windows did not appear")


def close_bare(cfg, p):
    """Closes the bare window and waits for its program (killed after 10 s)."""
    run([cfg.wine_run, cfg.wintool, "close", "BareWindow"])
    try:
        p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, 9)
        p.wait()


def time_bare(cfg, exe):
    def painted():
        wins = screen().windows("BareWindow")
        if not wins:
            return False
        _, (x, y, w, h) = wins[0]
        return window_pixels([(x + w // 2, y + h // 2)])[0] == (0x33, 0x66, 0xCC)
    return _time_bare_launch(cfg, [exe], painted, "the bare window did not appear")


def _time_bare_launch(cfg, argv, painted, failure):
    """Seconds from the launch of the bare program (`argv`) until `painted()`, looked at
    every 5 ms; the program is closed afterwards."""
    t0 = time.monotonic()
    p = subprocess.Popen([cfg.wine_run] + argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        while not painted():
            check(time.monotonic() - t0 < 30 and p.poll() is None, failure)
            time.sleep(0.005)
        return time.monotonic() - t0
    finally:
        close_bare(cfg, p)


_drag_points = {}


def drag_point(cfg, width):
    """A point of the overlay's empty bar (its drag area) for a bar `width` wide. Worked
    out from the layout by a separate program: before the clock runs, not while the
    start-up is timed (it takes about 100 ms)."""
    if width not in _drag_points:
        _drag_points[width] = button_centers(cfg.cover, width)["dragarea"]
    return _drag_points[width]


def time_editor(cfg, work):
    shutil.rmtree(work, ignore_errors=True)
    s = Session(cfg, work, argv=["first"])
    s.start_server()
    drag_point(cfg, MAIN_WIDTH)
    try:
        s.start()
        t0 = s.t_start
        while True:
            check(time.monotonic() - t0 < 60 and s.alive(), "the editor did not come up")
            wins = screen().windows("VelmoraCAD编辑器")
            main = [g for _, g in wins if g[3] > 100]
            bars = [(w, g) for w, g in wins if g[3] == 36]
            if main and bars and bars[0][1][:3] == main[0][:3]:
                m, (bar_id, b) = main[0], bars[0]
                drag = drag_point(cfg, b[2])
                c1, c2 = window_pixels([(m[0] + m[2] // 2, m[1] + m[3] * 4 // 5),
                                        (m[0] + m[2] // 4, m[1] + m[3] // 4)])
                ov = window_pixels([drag], bar_id)[0]
                if ov == (0x23, 0x27, 0x2E) and c1 == (0, 0, 0) and c2 == (0, 0, 0):
                    t = time.monotonic() - t0
                    break
            time.sleep(0.005)
        s.click_button("closebtn", settle=0.1)
        s.wait_exit(20)
        return t
    finally:
        s.stop()


def time_exit(cfg, work, stalled):
    """Seconds from the click on the close button to the editor's process gone, with the
    update check's reply stalled or answered."""
    shutil.rmtree(work, ignore_errors=True)
    s = Session(cfg, work, argv=["first"])
    s.start_server()
    try:
        if stalled:
            s.control("_control/faults", {"endpoint": "/api/v1/version/newest", "mode": "stall", "delay": 60})
        s.start()
        _, (_, b) = s.settled()
        s.wait_request("/api/v1/version/newest", timeout=30)
        time.sleep(1.0)  # the reply (or the half a stalled one sends) has arrived
        x, y = button_centers(cfg.cover, b[2])["closebtn"]
        xdotool("mousemove", b[0] + x, b[1] + y)
        time.sleep(0.3)
        check(s.alive(), "the editor ended before the click")
        t0 = time.monotonic()
        xdotool("click", 1)
        s.wait_exit(30)
        return time.monotonic() - t0
    finally:
        s.stop()


def exit_rows(cfg, work, runs, table):
    """Close click to process end, a stalled request outstanding against none."""
    stalled, answered = [], []
    for _ in range(runs):
        answered.append(time_exit(cfg, os.path.join(work, "exit"), False))
        stalled.append(time_exit(cfg, os.path.join(work, "exit"), True))
    ms, ma = statistics.median(stalled), statistics.median(answered)
    print("exit runs (s): stalled %s, answered %s" % (["%.3f" % v for v in stalled],
                                                       ["%.3f" % v for v in answered]))
    table.append(("exit: close click to process end, a reply stalled (median of %d)" % runs,
                  "%.0f ms" % (ms * 1000), "nothing outstanding %.0f ms" % (ma * 1000),
                  "%.2fx" % (ms / ma), "-"))


def export_timing(cfg, work):
    shutil.rmtree(work, ignore_errors=True)
    files = os.path.join(work, "files")
    with Session(cfg, work, argv=["first"]) as s:
        os.makedirs(files)
        s.windows()
        s.wait_command("SetLanguage Chinese")
        s.click_button("savebtn")
        w, _ = s.dialog("^(图纸另存为|Save drawing as)$")
        s.type_path(w, os.path.join(files, "welcome.dxf"))
        s.wait_command('<command text="Save"/>')
        time.sleep(1.0)
        rows = []
        for i in range(3):
            pdf = os.path.join(files, "welcome%d.pdf" % i)
            _, (_, b) = s.windows()
            x, y = button_centers(cfg.cover, b[2])["savepdfbtn"]
            xdotool("mousemove", b[0] + x, b[1] + y)
            time.sleep(0.2)
            t0 = time.monotonic()
            xdotool("click", 1)
            w, _ = s.dialog("^另存为pdf$", timeout=15)
            t_dialog = time.monotonic() - t0
            s.focus(w)
            xdotool("key", "End", "shift+Home")
            xdotool("type", "--delay", "30", "Z:" + pdf.replace("/", "\\"), timeout=60)
            t1 = time.monotonic()
            xdotool("key", "Return")
            wait_for(lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0, 20, "no PDF", step=0.005)
            t_pdf = time.monotonic() - t1
            rows.append((t_dialog, t_pdf))
            time.sleep(1.0)
        s.click_button("closebtn", settle=0.1)
        s.wait_exit(20)
    return rows


class IdleSample:
    """What a process has used so far: its user + system ticks from /proc/PID/stat (exited
    threads included), and per live thread the CPU time and the number of times it ran
    (/proc/PID/task/TID/schedstat: nanoseconds on the CPU, time slices)."""

    def __init__(self, pid):
        f = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        self.ticks = int(f[11]) + int(f[12])
        self.threads = {}
        for tid in os.listdir("/proc/%d/task" % pid):
            try:
                ns, _, runs = open("/proc/%d/task/%s/schedstat" % (pid, tid)).read().split()
                comm = open("/proc/%d/task/%s/comm" % (pid, tid)).read().strip()
            except (OSError, ValueError):
                continue  # the thread ended meanwhile
            self.threads[int(tid)] = (comm, int(ns), int(runs))
        self.t = time.monotonic()


class IdleFigure:
    """The difference of two samples: seconds of CPU by ticks; milliseconds of CPU and runs
    (times put on a CPU; every wait for the wineserver adds one) of the threads alive at
    the end, a thread born in the window counted from 0; and the threads that ran."""

    def __init__(self, a, b):
        self.seconds = b.t - a.t
        self.cpu = (b.ticks - a.ticks) / os.sysconf("SC_CLK_TCK")
        self.ms = 0.0
        self.wakeups = 0
        self.busy = []
        for tid, (comm, ns, runs) in sorted(b.threads.items()):
            _, ns0, runs0 = a.threads.get(tid, (comm, 0, 0))
            if runs > runs0:
                self.ms += (ns - ns0) / 1e6
                self.wakeups += runs - runs0
                self.busy.append("%s/%d %.2f ms %d runs" % (comm, tid, (ns - ns0) / 1e6, runs - runs0))

    def text(self):
        return "%.2f s, %.1f ms, %d runs" % (self.cpu, self.ms, self.wakeups)


def measure_idle(pid, seconds):
    a = IdleSample(pid)
    time.sleep(seconds)
    return IdleFigure(a, IdleSample(pid))


def sleep_until(t):
    time.sleep(max(0.0, t - time.monotonic()))


def park_pointer():
    """The pointer to the screen's bottom-right corner, off the editor's windows (the
    bench's windows all open at 90,40 with 1100x720)."""
    w, h = [int(v) for v in run(["xdotool", "getdisplaygeometry"]).stdout.split()]
    xdotool("mousemove", w - 1, h - 1)


# When the idle windows start, counted from the launch: past the automatic update check
# (6 s) and the 5 s for which Wine's thread pool keeps the worker that resolved its host
# name (WinHTTP with a resolve timeout) before that worker ends; the user refresh timers
# tick at 60 s.
IDLE_FROM = 13
REFRESH_TICK = 60


def idle_cpu(cfg, work, seconds, hover_seconds):
    """(pointer off the windows, pointer resting on the overlay's close button): the
    editor's idle use in a window from IDLE_FROM (at most until the refresh tick), and with
    the pointer on a button in a window after the tick."""
    shutil.rmtree(work, ignore_errors=True)
    park_pointer()
    with Session(cfg, work, argv=["first"]) as s:
        s.check_overlay_over_main("at start")
        pid = s.unix_pid()
        seconds = min(seconds, REFRESH_TICK - 2 - IDLE_FROM)
        sleep_until(s.t_start + IDLE_FROM)
        off = measure_idle(pid, seconds)
        sleep_until(s.t_start + REFRESH_TICK + 1)
        _, (_, b) = s.windows()
        x, y = button_centers(cfg.cover, b[2])["closebtn"]
        xdotool("mousemove", b[0] + x, b[1] + y)
        time.sleep(1.0)  # the button lit, its tooltip shown
        on = measure_idle(pid, hover_seconds)
        s.click_at(b[0] + x, b[1] + y, settle=0.1)
        s.wait_exit(20)
    return off, on


def bare_idle(cfg, exe, seconds):
    """The bare window asking for WM_MOUSELEAVE, the pointer resting on it."""
    p = subprocess.Popen([cfg.wine_run, exe, "track"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        wait_for(lambda: visible_windows("^BareWindow$"), 30, "the bare window did not appear", step=0.05)
        _, (x, y, w, h) = visible_windows("^BareWindow$")[0]
        xdotool("mousemove", x + w // 2, y + h // 2)
        time.sleep(0.3)
        xdotool("mousemove", x + w // 2 + 3, y + h // 2 + 3)
        time.sleep(1.0)
        fig = measure_idle(p.pid, seconds)
    finally:
        park_pointer()
        close_bare(cfg, p)
    return fig


class MemorySample:
    """What an idle Wine process holds, in kB: resident (VmRSS), its anonymous part
    (RssAnon: heaps, stacks, images Wine had to read instead of mapping), the pages it
    wrote itself (Private_Dirty of smaps_rollup: anonymous ones and copies of written
    DLL pages; the figure closest to Windows' private working set; Private_Clean would
    count any DLL page no other process happens to map); and the Windows DLLs mapped
    (/proc/PID/maps)."""

    def __init__(self, pid):
        status = dict(line.split(":", 1) for line in open("/proc/%d/status" % pid) if ":" in line)
        # smaps_rollup: a header line with the address range, then "Key:   N kB" lines.
        rollup = dict(line.split(":", 1) for line in open("/proc/%d/smaps_rollup" % pid)
                      if line.split()[0].endswith(":"))
        kb = lambda table, key: int(table[key].split()[0])
        self.rss = kb(status, "VmRSS")
        self.anon = kb(status, "RssAnon")
        self.private = kb(rollup, "Private_Dirty")
        dlls = set()
        for line in open("/proc/%d/maps" % pid):
            path = line.split(None, 5)[5].strip() if len(line.split(None, 5)) == 6 else ""
            name = os.path.basename(path)
            if name.lower().endswith((".dll", ".drv", ".exe", ".ocx")):
                dlls.add(name.lower())
        self.dlls = sorted(dlls)

    def text(self):
        return "private %d kB, anon %d kB, RSS %d kB" % (self.private, self.anon, self.rss)


MEMORY_AFTER = 10  # seconds after the launch: past the first requests and their replies


def editor_memory(cfg, work, argv):
    shutil.rmtree(work, ignore_errors=True)
    park_pointer()
    with Session(cfg, work, argv=argv) as s:
        s.check_overlay_over_main("at start")
        sleep_until(s.t_start + MEMORY_AFTER)
        m = MemorySample(s.unix_pid())
        s.click_button("closebtn", settle=0.1)
        s.wait_exit(20)
    return m


def bare_memory(cfg, exe):
    p = subprocess.Popen([cfg.wine_run, exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        t0 = time.monotonic()
        wait_for(lambda: visible_windows("^BareWindow$"), 30, "the bare window did not appear", step=0.05)
        sleep_until(t0 + MEMORY_AFTER)
        return MemorySample(p.pid)
    finally:
        close_bare(cfg, p)


def memory_rows(cfg, work, bare, table):
    """The editor idle with the welcome drawing and with an empty one, against the bare
    window; the DLLs each has mapped."""
    # Two starts of each, alternating; the one with less private memory counts (a start
    # may still hold a few MB of a reply or of the fonts being read at the sample).
    pick = lambda samples: min(samples, key=lambda m: m.private)
    b, welcome, empty = [], [], []
    for _ in range(2):
        b.append(bare_memory(cfg, bare))
        welcome.append(editor_memory(cfg, os.path.join(work, "memory"), ["first"]))
        empty.append(editor_memory(cfg, os.path.join(work, "memory"), []))
    print("memory, private kB of each start: bare %s, welcome drawing %s, empty drawing %s"
          % tuple([m.private for m in ms] for ms in (b, welcome, empty)))
    b, welcome, empty = pick(b), pick(welcome), pick(empty)
    drawing = welcome.private - empty.private
    table.append(("memory, bare window idle", b.text(), "-", "-", "-"))
    table.append(("memory, editor idle, empty drawing", empty.text(), "bare private %d kB" % b.private,
                  "%.2fx" % (empty.private / b.private), "<= 1.5x"))
    table.append(("memory, editor idle, welcome drawing", welcome.text(),
                  "bare private %d kB + drawing %d kB" % (b.private, drawing),
                  "%.2fx" % (welcome.private / (b.private + max(drawing, 0))), "<= 1.5x"))
    print("DLLs mapped by the bare window (%d): %s" % (len(b.dlls), " ".join(b.dlls)))
    print("DLLs mapped by the idle editor, not by the bare window (%d): %s"
          % (len(set(empty.dlls) - set(b.dlls)), " ".join(sorted(set(empty.dlls) - set(b.dlls)))))
    extra = sorted(set(welcome.dlls) ^ set(empty.dlls))
    if extra:
        print("DLLs that differ between the welcome and the empty drawing: %s" % " ".join(extra))


def others(cfg, args, work, bare, rt, table):
    """Start-up, round trip and export rows."""
    # Start-up, alternating, after one warm-up start of each.
    time_bare(cfg, bare)
    time_editor(cfg, os.path.join(work, "startup"))
    tb, te = [], []
    for _ in range(args.runs):
        tb.append(time_bare(cfg, bare))
        te.append(time_editor(cfg, os.path.join(work, "startup")))
    mb, me = statistics.median(tb), statistics.median(te)
    table.append(("start-up to painted, aligned (median of %d)" % args.runs, "%.0f ms" % (me * 1000),
                  "bare Win32 window %.0f ms" % (mb * 1000), "%.2fx" % (me / mb), "<= 1.5x"))
    # Each editor start beside the bare start just before it: less sensitive to the
    # machine's load drifting during the runs.
    pairs = sorted(e / b for e, b in zip(te, tb))
    table.append(("start-up, median of the %d paired ratios" % len(pairs), "-", "-",
                  "%.2fx" % statistics.median(pairs), "<= 1.5x"))
    print("start-up runs (s): editor %s, bare %s" % (["%.3f" % v for v in te], ["%.3f" % v for v in tb]))
    # What a second top-level window costs by itself: the editor's pair of windows with
    # none of its work, alternating with bare starts in a loop of its own (interleaved
    # with the editor's starts it changed their figures).
    time_bare_two(cfg, bare)
    tb2, t2 = [], []
    for _ in range(args.runs):
        tb2.append(time_bare(cfg, bare))
        t2.append(time_bare_two(cfg, bare))
    mb2 = statistics.median(tb2)
    table.append(("start-up, two bare windows as the editor's (median)", "%.0f ms" % (statistics.median(t2) * 1000),
                  "bare Win32 window %.0f ms" % (mb2 * 1000), "%.2fx" % (statistics.median(t2) / mb2), "-"))
    table.append(("start-up, two bare windows, median paired ratio", "-", "-",
                  "%.2fx" % statistics.median(sorted(t / b for t, b in zip(t2, tb2))), "-"))
    print("start-up runs (s): two bare windows %s, bare %s" % (["%.3f" % v for v in t2], ["%.3f" % v for v in tb2]))
    if args.startup_only:
        return

    r = run([cfg.wine_run, rt, "3000"], timeout=300)
    vals = {}
    for line in r.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3:
            vals[parts[0]] = float(parts[2])
    for name in ("drawings-list", "undo-nothing"):
        if name + "-channel" in vals:
            c, d = vals[name + "-channel"], vals[name + "-direct"]
            table.append(("command round trip: %s" % name, "%.1f us" % c, "direct slot-7 call %.1f us" % d,
                          "%.2fx" % (c / d), "<= 2x"))
    if not vals:
        print("round trip: no figures; output:", r.stdout, r.stderr)

    rows = export_timing(cfg, os.path.join(work, "export"))
    md = statistics.median([a for a, _ in rows])
    mp = statistics.median([b for _, b in rows])
    table.append(("export: click to the save dialog (median of %d)" % len(rows), "%.0f ms" % (md * 1000),
                  "-", "-", "-"))
    table.append(("export: Enter in the dialog to the PDF on disk", "%.0f ms" % (mp * 1000), "-", "-", "-"))
    exit_rows(cfg, work, 3, table)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--idle", type=float, default=40)
    p.add_argument("--hover", type=float, default=20)
    p.add_argument("--idle-only", action="store_true", help="only the idle figures")
    p.add_argument("--startup-only", action="store_true", help="only the start-up figures")
    p.add_argument("--exit-only", action="store_true", help="only the exit figure")
    p.add_argument("--memory-only", action="store_true", help="only the memory figures")
    args = p.parse_args()
    cfg = Config(args)
    work = os.path.join(cfg.build, "bench", "editor", "runs")
    bare = os.path.join(cfg.build, "bench", "editor", "bench_bare_window.exe")
    rt = os.path.join(cfg.build, "bench", "editor", "bench_command_roundtrip.exe")
    table = []

    if args.memory_only:
        memory_rows(cfg, work, bare, table)
        print_table(table)
        return 0
    if args.exit_only:
        exit_rows(cfg, work, max(3, min(args.runs, 5)), table)
        print_table(table)
        return 0
    if not args.idle_only:
        others(cfg, args, work, bare, rt, table)
    if args.startup_only:
        print_table(table)
        return 0
    off, on = idle_cpu(cfg, os.path.join(work, "idle"), args.idle, args.hover)
    anchor = bare_idle(cfg, bare, args.hover)
    table.append(("idle CPU, pointer off the windows, %.0f s" % off.seconds, off.text(), "none", "-", "0 s"))
    table.append(("idle CPU, pointer on a button, %.0f s" % on.seconds, on.text(),
                  "bare window tracking leave %.1f ms" % anchor.ms,
                  "%.2fx" % (on.ms / anchor.ms) if anchor.ms else "-", "<= 1.5x"))
    for name, fig in (("pointer off", off), ("pointer on a button", on), ("bare window", anchor)):
        print("idle, %s: %s; threads that ran: %s" % (name, fig.text(), ", ".join(fig.busy) or "none"))

    if not args.idle_only:
        memory_rows(cfg, work, bare, table)
    print_table(table)
    return 0


def print_table(table):
    head = ("figure", "value", "anchor", "ratio", "target")
    w = [max(len(str(r[i])) for r in table + [head]) for i in range(5)]
    print()
    for r in [head] + table:
        print("  ".join(str(v).ljust(w[i]) for i, v in enumerate(r)))


if __name__ == "__main__":
    sys.exit(main())
