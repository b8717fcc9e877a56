#!/usr/bin/python3
"""Runs the real editor under Wine (the build's prefix, the test display) with the real
CAD control (its command log on) and the local web service, and checks what reached
them and how the program ended.

    editor_cases.py --exe DIR/VelmoraCAD.exe --wine-run tests/tools/wine-run.sh \
        [--server webservice/server.py] CASE

The environment comes from scripts/test.sh (WINEPREFIX, DISPLAY).
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PRODUCT = "VelmoraCAD编辑器"

# The first-run commands exactly as the control must receive them.
CMD_13 = ('<?xml version="1.0" encoding="utf-8"?><cadsofttools version="2">'
          '<command text="BlackBackground on"/><command text="FittoWindow" /></cadsofttools>')
CMD_14 = ('<?xml version="1.0" encoding="utf-8"?><cadsofttools version="2"><add>'
          '<cstText Text="您好！ 欢迎使用VelmoraCAD编辑器!!!" Point="0.5, 0.5" Height="1"/>'
          '<cstLine point="0,0,0" Point1="25,0,0"/></add><FitToSize/></cadsofttools> ')
CMD_11 = ('<?xml version="1.0" encoding="UTF-8"?><cadsofttools version="2">'
          '<command text="SetLanguage Chinese" /><command text="hiding measurements off" />'
          '<command text="hiding texts off" /><command text="lineweight off" />'
          '<command text="Ribbon on" /></cadsofttools>')


def dos_path(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


class Run:
    """One start of the editor."""

    def __init__(self, args, work, exe=None, argv=(), env=None, server_args=()):
        self.args = args
        self.work = work
        self.exe = exe or args.exe
        self.cad_log = os.path.join(work, "cad.log")
        self.req_log = os.path.join(work, "requests.jsonl")
        self.out_path = os.path.join(work, "stdout.txt")
        self.server = None
        self.proc = None
        self.env = dict(os.environ)
        self.env["CADCONTROL_LOG"] = dos_path(self.cad_log)
        self.env.update(env or {})
        self.argv = list(argv)
        self.server_args = list(server_args)

    def start_server(self):
        if not self.args.server:
            return
        port_file = os.path.join(self.work, "port")
        self.server = subprocess.Popen(
            ["/usr/bin/python3", self.args.server, "--port", "0", "--port-file", port_file,
             "--log", self.req_log, "--parent-pid", str(os.getpid())] + self.server_args,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(port_file) and open(port_file).read().strip():
                break
            time.sleep(0.05)
        port, self.control_token = open(port_file).read().split()[:2]
        self.env["VELMORA_SERVICE_URL"] = "http://127.0.0.1:%s" % port
        # No newer version: the automatic check six seconds after start would otherwise
        # open its announcement (modal, overlay disabled) in the middle of a test.
        control(self, "/_control/data", {"newest": "2.5.0.0"})

    def start(self):
        self.start_server()
        # Every case starts as a first start does: no placement stored by an earlier one.
        subprocess.run([self.args.wine_run, "reg", "delete", r"HKCU\Software\VelmoraCAD", "/f"],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.out = open(self.out_path, "wb")
        self.proc = subprocess.Popen([self.args.wine_run, self.exe] + self.argv, env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=self.out,
                                     stderr=subprocess.STDOUT, cwd=os.path.dirname(self.exe),
                                     start_new_session=True)
        CURRENT.append(self)
        return self

    def wait(self, timeout=60):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
            raise Failure("the editor did not end within %d s" % timeout)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        if self.server and self.server.poll() is None:
            self.server.terminate()
            self.server.wait()

    def stdout(self):
        self.out.flush()
        return open(self.out_path, "rb").read().decode("utf-8", "replace")

    def commands(self):
        """The command texts the control received, in order."""
        if not os.path.exists(self.cad_log):
            return []
        lines = open(self.cad_log, encoding="utf-8").read().split("\n")
        return [l for l in lines if l and not l.startswith("-> ")]

    def requests(self):
        if not os.path.exists(self.req_log):
            return []
        out = []
        for line in open(self.req_log, encoding="utf-8"):
            line = line.strip()
            if line:
                out.append(json.loads(line))
        return out


def xdotool(*args, timeout=20):
    return subprocess.run(["timeout", str(timeout), "xdotool"] + list(args),
                          capture_output=True, text=True)


CURRENT = []  # the run being watched: a window search stops when its program has ended


def find_window(name, timeout=30):
    """The first visible X window with exactly this title (polled: a window that
    disappears while xdotool looks at it makes one search fail, not the wait)."""
    end = time.monotonic() + timeout
    while True:
        if CURRENT and CURRENT[-1].proc.poll() is not None:
            raise Failure("the editor ended (code %r) before its window %r appeared; output: %s"
                          % (CURRENT[-1].proc.returncode, name, CURRENT[-1].stdout()[-2000:]))
        r = xdotool("search", "--onlyvisible", "--name", "^%s$" % name, timeout=10)
        ids = r.stdout.split()
        if ids:
            return ids[0]
        check(time.monotonic() < end, "no visible window titled %r" % name)
        time.sleep(0.3)


def geometry(win):
    """(x, y, width, height) of an X window, in screen coordinates."""
    r = subprocess.run(["xwininfo", "-id", win], capture_output=True, text=True)
    vals = {}
    for line in r.stdout.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                vals[key] = int(line.split(":", 1)[1])
    return (vals.get("Absolute upper-left X"), vals.get("Absolute upper-left Y"),
            vals.get("Width"), vals.get("Height"))


def editor_windows(timeout=30):
    """The main window and the overlay (both carry the product name; the overlay is the
    36-pixel bar). The overlay is None when it does not exist."""
    find_window(PRODUCT, timeout)
    end = time.monotonic() + 5
    while True:
        r = xdotool("search", "--onlyvisible", "--name", "^%s$" % PRODUCT)
        wins = [(w, geometry(w)) for w in r.stdout.split()]
        main = [w for w, g in wins if g[3] and g[3] > 36]
        bars = [w for w, g in wins if g[3] == 36]
        if main and (bars or time.monotonic() > end):
            return main[0], (bars[0] if bars else None)
        time.sleep(0.2)


def close_editor(run):
    """Closes the main window as the system does (WM_CLOSE, the taskbar's and the
    window menu's close) and returns the exit code. Synthetic Alt+F4 key events are not
    used: their key-up reaches a destroyed window, and Wine may hand it on to the next
    program's window."""
    editor_windows()
    WinTool(run.args)("close", "MainWnd")
    try:
        return run.proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the editor did not close on WM_CLOSE")


def wait_for_requests(run, paths, timeout=15):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        seen = [r.get("path", "") for r in run.requests()]
        if all(any(s.startswith(p) for s in seen) for p in paths):
            return seen
        time.sleep(0.2)
    return [r.get("path", "") for r in run.requests()]


# --- the cases ------------------------------------------------------------------------

FIRST_WORD_CASES = {
    "no-argument": ([], False),
    "capital": (["First"], False),
    "trailing-blank": (["first "], False),
    "second-argument": (["first", "second"], False),
    "exact": (["first"], True),
}


def case_first_word(args, work, which):
    argv, first = FIRST_WORD_CASES[which]
    run = Run(args, work, argv=argv).start()
    try:
        editor_windows()
        time.sleep(0.5)
        # Before the six-second update check no other command can have been sent.
        cmds = run.commands()
        if first:
            check(cmds == [CMD_13, CMD_14, CMD_11],
                  "first-run commands: %r" % cmds)
        else:
            check(cmds == [], "commands without the first-run word: %r" % cmds)
        if argv and not first:
            # Any other word names a drawing file; none of these exists: one box says so,
            # and nothing reaches the control.
            box = find_window("提示", 15)
            xdotool("windowfocus", "--sync", box)
            time.sleep(0.3)
            xdotool("key", "Return")
            time.sleep(0.5)
            check(run.commands() == [], "a missing file reached the control: %r" % run.commands())
        if args.server:
            seen = wait_for_requests(run, ["/api/v1/config", "/api/v1/software/recommended"])
            check(any(p.startswith("/api/v1/config") for p in seen), "no configuration request: %r" % seen)
            check(any(p.startswith("/api/v1/software/recommended") for p in seen),
                  "no software-list request: %r" % seen)
        code = close_editor(run)
        check(code == 0, "exit code %r after closing" % code)
        check("_com_error" not in run.stdout(), "a command failed: " + run.stdout())
    finally:
        run.stop()


def tool(args, name, *argv):
    """A test tool of tests/tools under Wine: (exit code, standard output as bytes)."""
    r = subprocess.run([args.wine_run, os.path.join(args.tools_dir, name + ".exe")] + list(argv),
                       capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    return r.returncode, r.stdout


def unescape(text):
    """A text as wintext writes it (\\\\, \\r, \\n, \\t) back as it is."""
    return re.sub(r"\\(.)", lambda m: {"r": "\r", "n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)


def dialog_texts(args, cls="#32770", timeout=10):
    """(title, [(child class, text)]) of the shown system dialog, read with WM_GETTEXT."""
    end = time.monotonic() + timeout
    while True:
        code, out = tool(args, "wintext", cls)
        if code == 0:
            lines = out.decode("utf-8").split("\n")[:-1]
            children = [tuple(unescape(f) for f in line.split("\t", 1)) for line in lines[1:]]
            if any(c == "Static" and t for c, t in children):
                return unescape(lines[0]), children
        check(time.monotonic() < end, "no dialog of class %s with a text (wintext code %d)" % (cls, code))
        time.sleep(0.3)


def box_copy(caption, text, buttons):
    """What a message box puts on the clipboard on Ctrl+C (the system box's layout)."""
    rule = "---------------------------\r\n"
    return (rule + caption + "\r\n" + rule + re.sub(r"\r\n|\r|\n", "\r\n", text) + "\r\n" + rule +
            "".join(b + "   " for b in buttons) + "\r\n" + rule)


def check_startup_box(args, box, text):
    """The start-up failure box shows exactly `text` under the product name, with one
    button. Ctrl+C is tried too: where the system's box copies itself (Windows does; the
    Wine of this build does not), the copy must match."""
    title, children = dialog_texts(args)
    check(title == PRODUCT, "start-up box titled %r" % title)
    texts = [t for c, t in children if c == "Static" and t]
    check(texts == [text], "start-up box shows %r, expected %r" % (texts, text))
    buttons = [t for c, t in children if c == "Button"]
    check(len(buttons) == 1, "start-up box buttons %r" % buttons)
    tool(args, "clipread", "clear")
    xdotool("windowfocus", "--sync", box)
    time.sleep(0.2)
    xdotool("key", "ctrl+c")
    time.sleep(0.5)
    code, out = tool(args, "clipread")
    if code == 3:
        print("note: the system's message box copied nothing on Ctrl+C")
    else:
        check(code == 0, "clipread: code %d" % code)
        copied = out.decode("utf-8")
        expected = box_copy(PRODUCT, text, [b.replace("&", "") for b in buttons])
        check(copied == expected, "start-up box copied %r, expected %r" % (copied, expected))


def case_exit_code(args, work, env, expected, message=None, exe=None, text=None):
    run = Run(args, work, exe=exe, env=env).start()
    try:
        if message is not None:
            # The one box, titled with the product name; closed as its OK button would.
            box = find_window(PRODUCT)
            time.sleep(0.3)
            if text is not None:
                check_startup_box(args, box, text)
            WinTool(args)("close", "#32770")
        code = run.wait()
        check(code == expected, "exit code %r, expected %r; output: %s" % (code, expected, run.stdout()))
        if message is not None:
            out = run.stdout()
            check(("startup: " in out) and (message in out), "start-up report %r lacks %r" % (out, message))
        check(run.commands() == [], "commands were sent: %r" % run.commands())
    finally:
        run.stop()


class WinTool:
    def __init__(self, args):
        self.args = args

    def __call__(self, *argv):
        r = subprocess.run([self.args.wine_run, self.args.wintool] + list(argv), capture_output=True,
                           text=True, timeout=60, stdin=subprocess.DEVNULL)
        check(r.returncode == 0, "wintool %s: code %d %s" % (" ".join(argv), r.returncode, r.stderr[-300:]))
        return r.stdout.strip()

    def rect(self, cls):
        return tuple(int(v) for v in self("rect", cls).split())

    def state(self, cls):
        return self("state", cls)


def settle(tool, timeout=5):
    """Waits until the two rectangles stop changing."""
    last = None
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        now = (tool.rect("MainWnd"), tool.rect("BannerWnd"))
        if now == last:
            return now
        last = now
        time.sleep(0.3)
    return last


def check_overlay_on_top(main, bar, what):
    expect = (main[0], main[1], main[2], main[1] + 36)
    check(bar == expect, "%s: overlay %r, expected %r (main %r)" % (what, bar, expect, main))


def drag(x0, y0, dx, dy, steps=6):
    xdotool("mousemove", str(x0), str(y0))
    time.sleep(0.2)
    xdotool("mousedown", "1")
    for i in range(1, steps + 1):
        time.sleep(0.08)
        xdotool("mousemove", str(x0 + dx * i // steps), str(y0 + dy * i // steps))
    time.sleep(0.2)
    xdotool("mouseup", "1")
    time.sleep(0.5)


def case_placement(args, work, which):
    run = Run(args, work).start()
    tool = WinTool(args)
    try:
        editor_windows()
        main, bar = settle(tool)
        check_overlay_on_top(main, bar, "after start-up")
        if which == "resize-main":
            # The frame's bottom-right corner, dragged with the mouse.
            drag(main[2] - 2, main[3] - 2, -160, -90)
            m2, b2 = settle(tool)
            check(m2 != main, "the main window did not change size: %r" % (m2,))
            check((m2[2] - m2[0], m2[3] - m2[1]) == (main[2] - main[0] - 160, main[3] - main[1] - 90),
                  "main window %r after the drag from %r" % (m2, main))
            check_overlay_on_top(m2, b2, "after resizing the main window")
        elif which == "resize-overlay":
            x, y, w = bar[0] + 30, bar[1] + 20, bar[2] - bar[0] - 200
            tool("place", "BannerWnd", str(x), str(y), str(w), "36")
            m2, b2 = settle(tool)
            check(b2 == (x, y, x + w, y + 36), "overlay %r" % (b2,))
            check(m2 == (b2[0], b2[1], b2[2], b2[1] + (main[3] - main[1])),
                  "main %r should take the overlay's %r left, top, width and keep height %d"
                  % (m2, b2, main[3] - main[1]))
        elif which == "drag-overlay":
            # A free spot of the bar (right of the tool buttons, left of the caption buttons).
            x = bar[0] + (bar[2] - bar[0]) * 3 // 5
            drag(x, bar[1] + 18, 70, 45)
            m2, b2 = settle(tool)
            check((b2[0], b2[1]) == (bar[0] + 70, bar[1] + 45), "overlay %r after the drag" % (b2,))
            check((m2[0], m2[1]) == (b2[0], b2[1]), "main %r does not meet overlay %r" % (m2, b2))
            check((m2[2] - m2[0], m2[3] - m2[1]) == (main[2] - main[0], main[3] - main[1]),
                  "main changed size: %r" % (m2,))
        elif which == "move-main":
            tool("move", "MainWnd", str(main[0] + 60), str(main[1] + 40))
            m2, b2 = settle(tool)
            check((m2[0], m2[1]) == (main[0] + 60, main[1] + 40), "main %r" % (m2,))
            check(b2 == bar, "the overlay moved with the main window: %r -> %r" % (bar, b2))
        elif which == "minimize-restore":
            tool("syscmd", "MainWnd", "min")
            time.sleep(1)
            check(tool.state("MainWnd") == "minimized", "not minimised")
            tool("syscmd", "MainWnd", "restore")
            time.sleep(1)
            m2, b2 = settle(tool)
            check(tool.state("MainWnd") == "normal", "state %s after restore" % tool.state("MainWnd"))
            check(m2 == main, "main %r after restore, was %r" % (m2, main))
            check_overlay_on_top(m2, b2, "after minimise and restore")
        elif which == "maximized-minimize-restore":
            tool("syscmd", "MainWnd", "max")
            time.sleep(1)
            m1, b1 = settle(tool)
            check(tool.state("MainWnd") == "maximized", "not maximised")
            check_overlay_on_top(m1, b1, "after maximising")
            tool("syscmd", "MainWnd", "min")
            time.sleep(1)
            check(tool.state("MainWnd") == "minimized", "not minimised")
            tool("syscmd", "MainWnd", "restore")
            time.sleep(1)
            m2, b2 = settle(tool)
            check(tool.state("MainWnd") == "maximized",
                  "back from minimised the window is %s, not maximised" % tool.state("MainWnd"))
            check(m2 == m1, "main %r, was %r when maximised" % (m2, m1))
            check_overlay_on_top(m2, b2, "after minimise and restore of a maximised window")
        code = close_editor(run)
        check(code == 0, "exit code %r after closing" % code)
    finally:
        run.stop()


def case_sign_in(args, work):
    """The avatar of a signed-out editor opens the sign-in window; the overlay is
    disabled while it is open and enabled again after; a confirmed sign-in makes the
    main window fetch the user, which the overlay then shows."""
    check(args.server, "the sign-in needs the web service")
    run = Run(args, work, server_args=["--demo", "--confirm-after", "1.5"]).start()
    tool = WinTool(args)
    try:
        editor_windows()
        main, bar = settle(tool)
        check(tool("enabled", "BannerWnd") == "1", "overlay disabled at start")
        xdotool("mousemove", str(bar[0] + 40), str(bar[1] + 18))
        time.sleep(0.3)
        xdotool("click", "1")
        find_window("微信登陆", timeout=15)
        check(tool("enabled", "BannerWnd") == "0", "the overlay stays enabled under the sign-in window")
        end = time.monotonic() + 20
        while time.monotonic() < end:
            r = xdotool("search", "--onlyvisible", "--name", "^微信登陆$")
            if not r.stdout.split():
                break
            time.sleep(0.3)
        check(time.monotonic() < end, "the sign-in window did not close after the demo confirmation")
        time.sleep(0.5)
        check(tool("enabled", "BannerWnd") == "1", "the overlay was not enabled again")
        seen = wait_for_requests(run, ["/api/v1/user"], timeout=10)
        check(any(p.startswith("/api/v1/user") for p in seen), "no user request after sign-in: %r" % seen)
        shot = os.path.join(work, "signed-in.png")
        subprocess.run(["import", "-window", "root", shot], capture_output=True)
        code = close_editor(run)
        check(code == 0, "exit code %r after closing" % code)
    finally:
        run.stop()


def sign_in(run, tool, bar):
    """Clicks the avatar of a signed-out editor and waits for the demo sign-in."""
    xdotool("mousemove", str(bar[0] + 40), str(bar[1] + 18))
    time.sleep(0.3)
    xdotool("click", "1")
    find_window("微信登陆", timeout=15)
    end = time.monotonic() + 20
    while time.monotonic() < end:
        if not xdotool("search", "--onlyvisible", "--name", "^微信登陆$").stdout.split():
            return
        time.sleep(0.3)
    raise Failure("the sign-in window did not close after the demo confirmation")


def case_sign_in_closed(args, work):
    """A sign-in window closed without signing in sends no request and leaves the
    overlay enabled as before."""
    check(args.server, "the sign-in needs the web service")
    run = Run(args, work).start()  # no --demo: nobody confirms the session
    tool = WinTool(args)
    try:
        editor_windows()
        main, bar = settle(tool)
        xdotool("mousemove", str(bar[0] + 40), str(bar[1] + 18))
        time.sleep(0.3)
        xdotool("click", "1")
        find_window("微信登陆", timeout=15)
        check(tool("enabled", "BannerWnd") == "0", "the overlay stays enabled under the sign-in window")
        time.sleep(1)
        tool("close", "SondrelWxLogin")
        end = time.monotonic() + 10
        while time.monotonic() < end and visible_count("微信登陆"):
            time.sleep(0.3)
        check(visible_count("微信登陆") == 0, "the sign-in window did not close")
        time.sleep(1.5)
        check(tool("enabled", "BannerWnd") == "1", "the overlay was not enabled again")
        check(user_requests(run) == [], "user requests without a sign-in: %r" % user_requests(run))
        code = close_editor(run)
        check(code == 0, "exit code %r after closing" % code)
    finally:
        run.stop()


def visible_count(name):
    return len(xdotool("search", "--onlyvisible", "--name", "^%s$" % name).stdout.split())


def user_requests(run):
    return [r for r in run.requests() if r.get("path", "").startswith("/api/v1/user")]


def test_build(args):
    """The editor's test build, whose start-up seams the environment sets (TestSeams.cpp)."""
    return os.path.join(args.variant_dir, "VelmoraCAD_test.exe")


# The main window's refresh period in the test build's refresh case (60 s in the program).
REFRESH_S = 3


def case_user_refresh(args, work):
    """Signed in, the user is fetched again every period; a failing fetch shows its
    "msg" in one box with the overlay disabled, and the next period's failure does not
    stack a second box on it. The test build refreshes every REFRESH_S seconds instead
    of every minute: the rule is the same, the wait is not."""
    check(args.server, "the refresh needs the web service")
    run = Run(args, work, exe=test_build(args), server_args=["--demo", "--confirm-after", "1"],
              env={"VELMORA_TEST_USER_REFRESH_MS": str(REFRESH_S * 1000)}).start()
    tool = WinTool(args)
    try:
        editor_windows()
        main, bar = settle(tool)
        sign_in(run, tool, bar)
        wait_for_requests(run, ["/api/v1/user"], timeout=10)
        after_sign_in = len(user_requests(run))
        check(after_sign_in >= 1, "no user request after sign-in")
        control(run, "/_control/faults", {"endpoint": "/api/v1/user", "mode": "status", "status": 500,
                                          "msg": "会话已过期"})
        # First period: the main window's timer fetches again and fails.
        end = time.monotonic() + 3 * REFRESH_S + 10
        while time.monotonic() < end and visible_count(PROMPT) == 0:
            time.sleep(0.3)
        check(visible_count(PROMPT) == 1, "no failure box after the first refresh")
        check(len(user_requests(run)) >= after_sign_in + 1, "no refresh request within a period")
        check(tool("enabled", "BannerWnd") == "0", "the overlay is enabled under the box")
        # Following periods: more failures while the box is still open: still one box.
        before = len(user_requests(run))
        end = time.monotonic() + 3 * REFRESH_S + 10
        while time.monotonic() < end and len(user_requests(run)) < before + 2:
            time.sleep(0.3)
        check(len(user_requests(run)) >= before + 2, "no further refresh requests under the box")
        time.sleep(2)
        check(visible_count(PROMPT) == 1, "%d failure boxes are open" % visible_count(PROMPT))
        # The fetches succeed again (one is answered under the box) before the box is
        # closed: a failure of the next period must not open a new box meanwhile.
        control(run, "/_control/faults", {}, method="DELETE")
        before = len(user_requests(run))
        end = time.monotonic() + 2 * REFRESH_S + 5
        while time.monotonic() < end and len(user_requests(run)) == before:
            time.sleep(0.3)
        time.sleep(0.5)
        code = close_editor_with_box(run)
        check(code == 0, "exit code %r after closing" % code)
    finally:
        run.stop()


PROMPT = "提示"


def close_editor_with_box(run):
    """Closes the open box, checks the overlay came back enabled, then closes the editor."""
    box = find_window(PROMPT)
    xdotool("windowfocus", "--sync", box)
    time.sleep(0.2)
    xdotool("key", "Return")  # real key press and release, to the focused box
    end = time.monotonic() + 10
    while time.monotonic() < end and visible_count(PROMPT):
        time.sleep(0.3)
    check(visible_count(PROMPT) == 0, "the box did not close")
    time.sleep(0.5)
    check(WinTool(run.args)("enabled", "BannerWnd") == "1", "the overlay was not enabled again")
    return close_editor(run)


UM_OPEN_QQ_CHAT = 1158
QQ_HOST = "qq-chat.test.invalid"

QQ_CASES = {
    # case: (data for the web service or None, fault on the configuration, expected number part)
    "string": ({"helpqq": "800123456"}, False, "800123456"),
    "number": ({"helpqq": 800123}, False, "800123"),
    "missing": ({"helpqq": None}, False, ""),
    "unsafe": ({"helpqq": "1&site=evil#x"}, False, "1%26site%3Devil%23x"),
    "config-failed": (None, True, ""),
}


def control(run, path, obj, method="POST"):
    import urllib.request
    req = urllib.request.Request(run.env["VELMORA_SERVICE_URL"].rstrip("/") + path, method=method,
                                 data=json.dumps(obj).encode("utf-8"),
                                 headers={"Content-Type": "application/json",
                                          "X-Velmora-Control-Token": run.control_token})
    with urllib.request.urlopen(req, timeout=10) as r:
        check(r.status == 200, "control %s: %d" % (path, r.status))


def case_qq_chat(args, work, which):
    """The help chat link, built from the configuration reply and handed to the system,
    which here is a stand-in for the desktop's browser launcher recording what it got."""
    check(args.server, "the help chat needs the web service")
    data, fail_config, number = QQ_CASES[which]
    shim = os.path.join(work, "bin")
    os.makedirs(shim)
    opened = os.path.join(work, "opened.txt")
    with open(os.path.join(shim, "xdg-open"), "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % opened)
    os.chmod(os.path.join(shim, "xdg-open"), 0o755)
    run = Run(args, work, env={"PATH": shim + ":" + os.environ.get("PATH", ""), "VELMORA_QQ_HOST": QQ_HOST})
    run.start_server()
    if data is not None:
        control(run, "/_control/data", data)
    if fail_config:
        control(run, "/_control/faults", {"endpoint": "/api/v1/config", "mode": "status", "status": 500})
    run.args = args
    run.start_server = lambda: None
    run.start()
    tool = WinTool(args)
    try:
        editor_windows()
        wait_for_requests(run, ["/api/v1/config"])
        time.sleep(1.0)  # the reply reaches the main window
        tool("send", "MainWnd", str(UM_OPEN_QQ_CHAT))
        end = time.monotonic() + 15
        while time.monotonic() < end and not os.path.exists(opened):
            time.sleep(0.2)
        check(os.path.exists(opened), "nothing was opened")
        time.sleep(0.3)
        links = open(opened).read().split()
        expect = "http://%s/msgrd?v=3&uin=%s&site=qq&menu=yes" % (QQ_HOST, number)
        check(links == [expect], "opened %r, expected %r" % (links, expect))
        code = close_editor(run)
        check(code == 0, "exit code %r after closing" % code)
    finally:
        run.stop()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--wine-run", required=True)
    p.add_argument("--server")
    p.add_argument("--variant-dir", help="folder of the test builds with other resources")
    p.add_argument("--wintool")
    p.add_argument("--tools-dir", help="folder of clipread.exe and wintext.exe (tests/tools)")
    p.add_argument("case")
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="editor-%s-" % args.case, dir=os.path.dirname(args.exe))
    try:
        if args.case.startswith("first-"):
            case_first_word(args, work, args.case[len("first-"):])
        elif args.case.startswith("placement-"):
            case_placement(args, work, args.case[len("placement-"):])
        elif args.case.startswith("qq-"):
            case_qq_chat(args, work, args.case[len("qq-"):])
        elif args.case == "user-refresh":
            case_user_refresh(args, work)
        elif args.case == "sign-in-closed":
            case_sign_in_closed(args, work)
        elif args.case == "sign-in":
            case_sign_in(args, work)
        elif args.case == "exit-1-com":
            case_exit_code(args, work, {"VELMORA_TEST_COM_MTA": "1"}, 1, exe=test_build(args))
        elif args.case == "exit-2-alloc":
            case_exit_code(args, work, {"VELMORA_TEST_FAIL_ALLOC": "1"}, 2, exe=test_build(args))
        elif args.case.startswith("exit-3-"):
            missing = "程序资源中缺少皮肤资源包 (ZIPRES \"IDR_ZIPRES\")。"
            name, message, what = {
                "exit-3-no-skin": ("VelmoraCAD_noskin.exe", "缺少皮肤资源包", missing),
                # windres stores no data for an empty file: the resource is missing.
                "exit-3-empty-skin": ("VelmoraCAD_emptyskin.exe", "IDR_ZIPRES", missing),
                "exit-3-corrupt-skin": ("VelmoraCAD_corruptskin.exe", "已损坏",
                                        "程序资源中的皮肤资源包 (ZIPRES \"IDR_ZIPRES\") 已损坏，无法打开。"),
                "exit-3-no-container": ("VelmoraCAD_nocontainer.exe", "PDFEditControlAx",
                                        "皮肤布局 \"MainUI.xml\" 中缺少 CAD 控件容器 \"PDFEditControlAx\"。"),
                "exit-3-no-layout": ("VelmoraCAD_nolayout.exe", "MainUI.xml",
                                     "皮肤中缺少主窗口布局 \"MainUI.xml\"，或它无法读取。"),
            }[args.case]
            case_exit_code(args, work, {}, 3, message, exe=os.path.join(args.variant_dir, name),
                           text="程序无法启动：" + what)
        else:
            print("unknown case", args.case)
            return 2
    except Failure as e:
        print("FAILED:", e)
        print("work folder:", work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
