#!/usr/bin/python3
"""Drives the real editor as a user does, on the test display, and looks at the results
from outside: the X windows (xdotool, xwininfo), screenshots (import), the drawing
control's command log (CADCONTROL_LOG), the local web service's request log and files
on disk.

The editor starts as the README's run command starts it: `wine VelmoraCAD.exe ARGS` in the
program's folder, with the local web service (webservice/server.py --demo, the build's
update key and test installer) on 127.0.0.1 as its service, and the control's command
log on. Unless a scenario asks for the update offer, the service offers no newer version
(--newest 0), so the automatic check six seconds after the start shows no announcement.

Every step that waits for the user interface has a timeout; everything started here is
stopped by process id (Session.stop, also on an exception).

The environment comes from scripts/test.sh (WINEPREFIX, DISPLAY); run one scenario by
hand with `scripts/test.sh --win-only --no-build -R e2e.NAME`.
"""
import json
import os
import re
import signal
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
PRODUCT = "VelmoraCAD编辑器"
OVERLAY_HEIGHT = 36


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def dos_path(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


def run(argv, timeout=20, **kw):
    """A helper program under a timeout; its output as text."""
    try:
        return subprocess.run(argv, capture_output=True, text=True, timeout=timeout,
                              stdin=subprocess.DEVNULL, **kw)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not end within %d s" % (argv[0], timeout))


def xdotool(*args, timeout=15):
    return run(["xdotool"] + [str(a) for a in args], timeout=timeout)


def geometry(win):
    """(x, y, width, height) of an X window in screen coordinates, or None."""
    r = run(["xwininfo", "-id", str(win)], timeout=10)
    vals = {}
    for line in r.stdout.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                vals[key] = int(line.split(":", 1)[1])
    if len(vals) != 4:
        return None
    return (vals["Absolute upper-left X"], vals["Absolute upper-left Y"], vals["Width"], vals["Height"])


def visible_windows(title_regex):
    r = xdotool("search", "--onlyvisible", "--name", title_regex, timeout=10)
    out = []
    for w in r.stdout.split():
        g = geometry(w)
        if g:
            out.append((w, g))
    return out


def window_at_pointer():
    """The X window under the pointer (its id as xdotool writes it), or ""."""
    for line in xdotool("getmouselocation", "--shell").stdout.splitlines():
        if line.startswith("WINDOW="):
            return line[len("WINDOW="):].strip()
    return ""


def screenshot(path):
    run(["import", "-window", "root", path], timeout=20)
    check(os.path.exists(path), "no screenshot " + path)
    return path


def pixels(path, crop=None):
    """The RGB bytes of a screenshot (or a crop "WxH+X+Y" of it), through ImageMagick."""
    argv = ["/usr/bin/convert", path]
    if crop:
        argv += ["-crop", crop, "+repage"]
    argv += ["-depth", "8", "rgb:-"]
    return subprocess.run(argv, capture_output=True, timeout=30).stdout


def button_centers(cover_xml, width, maximised=False):
    """name -> (x, y) of the overlay's buttons in client coordinates, from its layout."""
    argv = [sys.executable, os.path.join(HERE, "..", "overlay", "button_centers.py"), cover_xml, str(width)]
    if maximised:
        argv.append("maximised")
    out = {}
    for line in run(argv).stdout.splitlines():
        name, x, y = line.split()
        out[name] = (int(x), int(y))
    return out


STORED_PLACEMENT_KEY = r"HKCU\Software\VelmoraCAD"


def clear_stored_placement(cfg):
    """Removes the placement an earlier run of the editor stored for the prefix's user,
    so that every session starts as a first start does (centred)."""
    run([cfg.wine_run, "reg", "delete", STORED_PLACEMENT_KEY, "/f"], timeout=30)


class Config:
    """Where the build's pieces are (from the command line of a scenario)."""

    def __init__(self, args):
        self.source = os.path.abspath(args.source)
        self.build = os.path.abspath(args.build)
        self.exe = os.path.join(self.build, "app", "VelmoraCAD.exe")
        self.wine_run = os.path.join(self.source, "tests", "tools", "wine-run.sh")
        self.server = os.path.join(self.source, "webservice", "server.py")
        self.cover = os.path.join(self.source, "skin", "layouts", "cover.xml")
        self.key = os.path.join(self.build, "keys", "dev-update-key.pem")
        self.installer = os.path.join(self.build, "webservice", "VelmoraCAD-setup.exe")
        self.probe = os.path.join(self.build, "tests", "e2e", "e2eprobe.exe")
        self.wintool = os.path.join(self.build, "tests", "main", "wintool.exe")
        self.shots = os.path.join(self.source, "docs", "screenshots")


class Session:
    """One run of the editor with its own web service, logs and work folder."""

    def __init__(self, cfg, work, argv=(), offer_update=False, server_args=(), env=None,
                 exe=None, with_server=True):
        self.cfg = cfg
        self.work = work
        os.makedirs(work, exist_ok=True)
        self.exe = exe or cfg.exe
        self.argv = list(argv)
        self.cad_log = os.path.join(work, "cad.log")
        self.req_log = os.path.join(work, "requests.jsonl")
        self.out_path = os.path.join(work, "editor-output.txt")
        self.marker = os.path.join(work, "installer-ran.txt")
        self.env = dict(os.environ)
        self.env["CADCONTROL_LOG"] = dos_path(self.cad_log)
        # The test installer's marker file (it falls back to %LOCALAPPDATA% without it).
        self.env["VELMORA_INSTALLER_MARKER"] = dos_path(self.marker)
        self.env.update(env or {})
        self.server_args = list(server_args)
        if not offer_update:
            self.server_args = ["--newest", "0"] + self.server_args
        self.with_server = with_server
        self.server = None
        self.proc = None
        self.url = None
        self.control_token = ""
        self._main = None
        self._bar = None
        self.dpi = 96  # the screen's DPI for this run (set_screen_dpi)
        self.bar_height = OVERLAY_HEIGHT

    # --- start and stop ---------------------------------------------------------------

    def start_server(self):
        port_file = os.path.join(self.work, "port")
        if os.path.exists(port_file):
            os.remove(port_file)  # a port announced by an earlier run
        argv = ["/usr/bin/python3", self.cfg.server, "--port", "0", "--port-file", port_file,
                "--demo", "--parent-pid", str(os.getpid()), "--log", self.req_log]
        if os.path.exists(self.cfg.key):
            argv += ["--key", self.cfg.key]
        if os.path.exists(self.cfg.installer):
            argv += ["--installer", self.cfg.installer]
        argv += self.server_args
        self.server = subprocess.Popen(argv, stdin=subprocess.DEVNULL,
                                       stdout=open(os.path.join(self.work, "webservice.txt"), "wb"),
                                       stderr=subprocess.STDOUT)
        end = time.monotonic() + 10
        while time.monotonic() < end:
            if os.path.exists(port_file) and open(port_file).read().strip():
                break
            check(self.server.poll() is None, "the web service ended at start")
            time.sleep(0.05)
        lines = open(port_file).read().split()
        check(len(lines) >= 2, "the web service announced no port and token")
        port, self.control_token = lines[0], lines[1]
        self.url = "http://127.0.0.1:%s/" % port
        self.env["VELMORA_SERVICE_URL"] = self.url

    def set_screen_dpi(self, dpi):
        """The screen's DPI for programs started from now on (the prefix's LogPixels,
        which Wine reads when a program starts); 96 removes the setting."""
        key = r"HKCU\Control Panel\Desktop"
        if dpi == 96:
            run([self.cfg.wine_run, "reg", "delete", key, "/v", "LogPixels", "/f"], timeout=30)
        else:
            r = run([self.cfg.wine_run, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi),
                     "/f"], timeout=30)
            check(r.returncode == 0, "cannot set LogPixels: %r" % r.stderr)
        self.dpi = dpi
        self.bar_height = int(round(OVERLAY_HEIGHT * dpi / 96.0))

    def start(self, keep_placement=False):
        if self.with_server and self.server is None:
            self.start_server()
        if not keep_placement:
            clear_stored_placement(self.cfg)
        self.out = open(self.out_path, "wb")
        self.t_start = time.monotonic()
        self.proc = subprocess.Popen([self.cfg.wine_run, self.exe] + self.argv, env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=self.out, stderr=subprocess.STDOUT,
                                     cwd=os.path.dirname(self.exe), start_new_session=True)
        return self

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the editor did not end within %d s" % timeout)

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        if self.server is not None and self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()

    def __enter__(self):
        return self.start()

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            try:  # what the screen showed when the step failed
                screenshot(os.path.join(self.work, "failure.png"))
            except Exception:
                pass
        self.stop()
        return False

    def output(self):
        self.out.flush()
        return open(self.out_path, "rb").read().decode("utf-8", "replace")

    # --- the editor's windows ---------------------------------------------------------

    def windows(self, timeout=30):
        """(main, overlay): X window id and geometry of each. Both carry the product
        name; the overlay is the one 36 pixels high."""
        end = time.monotonic() + timeout
        while True:
            check(self.alive(), "the editor ended (code %r); output: %s"
                  % (self.proc.returncode, self.output()[-1500:]))
            # The main window's title may name the current drawing first.
            wins = visible_windows("^(.+ - )?%s$" % PRODUCT)
            main = [(w, g) for w, g in wins if g[3] > 100]
            bars = [(w, g) for w, g in wins if g[3] == self.bar_height]
            if main and bars:
                self._main, self._bar = main[0], bars[0]
                return self._main, self._bar
            check(time.monotonic() < end, "the editor's windows did not appear: %r" % wins)
            time.sleep(0.2)

    def settled(self, timeout=8):
        """The windows' geometries once they stopped changing (two equal reads)."""
        last = None
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            now = self.windows()
            if last is not None and now[0][1] == last[0][1] and now[1][1] == last[1][1]:
                return now
            last = now
            time.sleep(0.3)
        return last

    def check_overlay_over_main(self, what):
        (_, m), (_, b) = self.settled()
        check((b[0], b[1], b[2]) == (m[0], m[1], m[2]),
              "%s: overlay at %r, main window at %r (the overlay should cover its top %d px)"
              % (what, b, m, self.bar_height))
        return m, b

    def click_button(self, name, maximised=False, settle=0.5, on_top=False):
        """A click on the overlay's button at its place on the screen; with `on_top`,
        once the overlay is what the pointer is over there."""
        _, (_, b) = self.windows()
        # The layout's positions are 96-DPI pixels: at another DPI the bar is scaled.
        scale = self.dpi / 96.0
        centers = button_centers(self.cfg.cover, int(round(b[2] / scale)), maximised)
        check(name in centers, "no button %s in the overlay's layout" % name)
        x, y = (int(round(v * scale)) for v in centers[name])
        self.click_at(b[0] + x, b[1] + y, settle, on_window=self._bar[0] if on_top else None)

    def click_at(self, x, y, settle=0.5, on_window=None):
        """A click at a screen point; with `on_window`, only once that X window is the
        one under the pointer (after a dialog closes, the X server may show the main
        window over the overlay until the editor has raised the overlay again)."""
        xdotool("mousemove", x, y)
        time.sleep(0.15)
        if on_window is not None:
            seen = []

            def under_pointer():
                seen[:] = [window_at_pointer()]
                return seen[0] == str(on_window)
            wait_for(under_pointer, 5, "window %s is not on top at (%d, %d): the pointer is over %r"
                     % (on_window, x, y, seen), step=0.1)
        xdotool("click", 1)
        time.sleep(settle)

    # --- other windows ----------------------------------------------------------------

    def dialog(self, title_regex, timeout=10):
        """The first visible window whose title matches, within the time."""
        end = time.monotonic() + timeout
        while True:
            wins = visible_windows(title_regex)
            if wins:
                return wins[0]
            check(self.alive(), "the editor ended while waiting for %r" % title_regex)
            check(time.monotonic() < end, "no window %r appeared within %d s" % (title_regex, timeout))
            time.sleep(0.25)

    def no_dialog(self, title_regex, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            wins = visible_windows(title_regex)
            if wins:
                return False
            time.sleep(0.3)
        return True

    def gone(self, win, timeout=15):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if geometry(win) is None or not any(w == win for w, _ in visible_windows(".")):
                return True
            time.sleep(0.25)
        return False

    def focus(self, win):
        xdotool("windowfocus", "--sync", win, timeout=10)
        time.sleep(0.3)

    def type_path(self, win, unix_path):
        """Types a path into the focused file name box of a shell dialog and confirms."""
        self.focus(win)
        xdotool("key", "End", "shift+Home")
        xdotool("type", "--delay", "30", dos_path(unix_path), timeout=60)
        xdotool("key", "Return")

    def key(self, win, *keys):
        self.focus(win)
        xdotool("key", *keys)

    # --- what reached the control and the service ----------------------------------------

    def commands(self):
        """(command text, status line) pairs from the control's command log."""
        if not os.path.exists(self.cad_log):
            return []
        lines = open(self.cad_log, encoding="utf-8", errors="replace").read().split("\n")
        out = []
        for line in lines:
            if line.startswith("-> "):
                if out and out[-1][1] is None:
                    out[-1] = (out[-1][0], line[3:])
            elif line:
                out.append((line, None))
        return out

    def wait_command(self, fragment, count=1, timeout=10):
        """The first `count` logged commands holding the fragment, once carried out."""
        end = time.monotonic() + timeout
        while True:
            hits = [c for c in self.commands() if fragment in c[0]]
            if len(hits) >= count and all(s is not None for _, s in hits[:count]):
                return hits
            check(time.monotonic() < end, "command %r not logged %d time(s) within %d s; log: %r"
                  % (fragment, count, timeout, self.commands()[-6:]))
            time.sleep(0.2)

    def requests(self):
        out = []
        if os.path.exists(self.req_log):
            for line in open(self.req_log, encoding="utf-8"):
                line = line.strip()
                if line:
                    try:
                        out.append(json.loads(line))
                    except ValueError:
                        pass
        return out

    def wait_request(self, path_prefix, count=1, timeout=15):
        end = time.monotonic() + timeout
        while True:
            hits = [r for r in self.requests() if r.get("path", "").startswith(path_prefix)]
            if len(hits) >= count:
                return hits
            check(time.monotonic() < end, "no request %s within %d s; seen: %r"
                  % (path_prefix, timeout, [r.get("path") for r in self.requests()]))
            time.sleep(0.2)

    def control(self, path, obj=None, method="POST"):
        """The local web service's test control API (faults, data)."""
        data = json.dumps(obj).encode("utf-8") if obj is not None else None
        req = urllib.request.Request(self.url.rstrip("/") + "/" + path.lstrip("/"), method=method, data=data,
                                     headers={"Content-Type": "application/json",
                                              "X-Velmora-Control-Token": self.control_token})
        with urllib.request.urlopen(req, timeout=10) as r:
            check(r.status == 200, "control %s: HTTP %d" % (path, r.status))
            return json.loads(r.read() or b"{}")

    # --- Windows-side probes ------------------------------------------------------------

    def probe(self, *argv, timeout=40):
        return run([self.cfg.wine_run, self.cfg.probe] + list(argv), timeout=timeout)

    def wintool(self, *argv):
        r = run([self.cfg.wine_run, self.cfg.wintool] + list(argv), timeout=40)
        check(r.returncode == 0, "wintool %s: code %d" % (" ".join(argv), r.returncode))
        return r.stdout.strip()

    def responsive(self, timeout_ms=3000):
        """True when the main window answers a WM_NULL within the time."""
        r = self.probe("ping", "MainWnd", str(timeout_ms))
        return r.returncode == 0 and r.stdout.startswith("ok")

    def win32_windows(self):
        """[(class, title, (l, t, r, b), enabled)] of the desktop's visible top-level windows."""
        out = []
        for line in self.probe("windows").stdout.splitlines():
            parts = line.split(" ", 1)
            if len(parts) != 2:
                continue
            fields = parts[1].split("|")
            if len(fields) != 4:
                continue
            rect = tuple(int(v) for v in fields[2].split())
            out.append((fields[0], fields[1], rect, fields[3] == "1"))
        return out

    def resources(self):
        """{'pid', 'handles', 'gdi', 'user'} of the editor's process, from inside Wine."""
        r = self.probe("resources", "MainWnd")
        check(r.returncode == 0, "resources probe: code %d" % r.returncode)
        v = r.stdout.split()
        return {v[i]: int(v[i + 1]) for i in range(0, len(v) - 1, 2)}

    def unix_pid(self):
        """The Unix process that runs the editor (wine-run.sh execs wine, which becomes it)."""
        return self.proc.pid


def wait_for(cond, timeout, what, step=0.2):
    end = time.monotonic() + timeout
    while True:
        v = cond()
        if v:
            return v
        check(time.monotonic() < end, what)
        time.sleep(step)


def keep_shot(cfg, src, name):
    """Copies a screenshot into docs/screenshots when VELMORA_E2E_SHOTS=1 (by hand, after
    looking at it), so that ordinary test runs leave the checkout unchanged."""
    if os.environ.get("VELMORA_E2E_SHOTS") == "1":
        os.makedirs(cfg.shots, exist_ok=True)
        subprocess.run(["/usr/bin/convert", src, "-strip", os.path.join(cfg.shots, name)], timeout=30)


# --- menus --------------------------------------------------------------------------------

MENU_ITEM_HEIGHT = 30  # More.xml: items and appended entries are 30 px high, inset 4
MORE_ITEMS = ("updateme", "qqme", "siteme")


def new_popups(s, before=()):
    """Visible top-level windows of the desktop other than the editor's own two."""
    return [w for w in s.win32_windows() if w[0] not in ("MainWnd", "BannerWnd") and w not in before]


def open_more_menu(s, timeout=8):
    """Opens the more menu with its button; returns its Win32 rectangle."""
    before = new_popups(s)
    s.click_button("morebtn", settle=0.6)
    found = wait_for(lambda: new_popups(s, before), timeout, "the more menu did not open")
    return found[0][2]


def click_more_item(s, name):
    rect = open_more_menu(s)
    i = MORE_ITEMS.index(name)
    s.click_at(rect[0] + (rect[2] - rect[0]) // 2, rect[1] + 4 + MENU_ITEM_HEIGHT * i + MENU_ITEM_HEIGHT // 2,
               settle=0.5)
    return rect


def boxes(s):
    """The service library's message boxes on the screen: [(caption, rect)]."""
    return [(w[1], w[2]) for w in s.win32_windows() if w[0] == "SondrelMessageBox"]


def discard_unsaved(s, timeout=4):
    """After a close: answers the question about unsaved drawings, if one comes, with
    "don't save" (its N key), so that the editor ends."""
    end = time.monotonic() + timeout
    while s.alive() and time.monotonic() < end:
        asked = [w for w, g in visible_windows("^%s$" % PRODUCT) if g[3] < 500 and g[3] != s.bar_height]
        if asked:
            s.key(asked[0], "n")
            return True
        time.sleep(0.3)
    return False
