#!/usr/bin/python3
"""The running editor against a failing world (see tests/e2e/driver.py for the driver).

    faults.py --source SRC --build BUILD CASE

Cases:
  newest-MODE     the web service's newest-version answer fails in MODE (down, stall,
                  status500, status503, status429, truncated, wrongtypes, array, huge):
                  the automatic check six seconds after the start shows nothing, the
                  check asked for from the more menu shows the error box "提示" with the
                  mode's text (ERROR_TEXTS, read back by Ctrl+C from the box); the main
                  window keeps answering (WM_NULL from a probe) and keeps working (a click
                  on "new" reaches the control) all along; the close button ends it with 0.
  other-endpoints the configuration, software-list and file answers fail: nothing is shown,
                  the more menu has only its own three items.
  no-control      the drawing control is not registered: every command answers "error"
                  (reported on standard output), the export does nothing, the editor runs
                  and closes with 0. (Registration is restored afterwards.)
  close-during-save-dialog / close-during-announcement / close-during-download
                  the editor is closed (WM_CLOSE, as the taskbar closes it) while that window
                  is open: no crash, exit code 0 once the window is gone.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from driver import (Config, Failure, Session, boxes, button_centers, check, click_more_item,  # noqa: E402
                    dos_path, new_popups, open_more_menu, pixels, run, screenshot, visible_windows,
                    wait_for, xdotool)

NEWEST = "/api/v1/version/newest"
# Short network limits so that a stalled answer fails within seconds (a documented setting).
FAST_TIMEOUTS = {"VELMORA_HTTP_TIMEOUT_MS": "2000"}

# mode: the fault on the newest-version endpoint (None: nothing listens at the address).
FAULTS = {
    "down": None,
    "stall": {"mode": "stall", "delay": 20},
    "status500": {"mode": "status", "status": 500},
    "status503": {"mode": "status", "status": 503},
    "status429": {"mode": "status", "status": 429},
    "truncated": {"mode": "truncated"},
    "wrongtypes": {"mode": "wrongtypes"},
    "array": {"mode": "array"},
    "huge": {"mode": "huge"},
}

# The text the error box shows for each mode (the service library's reply decoding and
# transport outcomes): refused connection and a body cut short are network failures, a
# stall past the receive limit is a timeout, an answer over the size limit, an array or
# fields of the wrong types cannot be read.
NETWORK_FAILED = "网络连接失败，请检查网络后重试"
UNREADABLE = "服务器返回的数据无法解析"
ERROR_TEXTS = {
    "down": NETWORK_FAILED,
    "stall": "网络连接超时，请稍后重试",
    "status500": "服务器错误（HTTP 500）",
    "status503": "服务器错误（HTTP 503）",
    "status429": "服务器繁忙，请稍后重试（HTTP 429）",
    "truncated": NETWORK_FAILED,
    "wrongtypes": UNREADABLE,
    "array": UNREADABLE,
    "huge": UNREADABLE,
}


def box_copy(caption, text, buttons):
    """What a message box puts on the clipboard on Ctrl+C (the system box's layout)."""
    rule = "---------------------------\r\n"
    return (rule + caption + "\r\n" + rule + re.sub(r"\r\n|\r|\n", "\r\n", text) + "\r\n" + rule +
            "".join(b + "   " for b in buttons) + "\r\n" + rule)


def clipboard(cfg, clear=False):
    """The clipboard's text read inside Wine (None when it holds none). Read with a Win32
    program rather than through the X selection: Wine hands the text to X with its CR LF
    line ends turned into LF, and only the Win32 side shows what the box put there."""
    tool = os.path.join(cfg.build, "tests", "tools", "clipread.exe")
    r = subprocess.run([cfg.wine_run, tool] + (["clear"] if clear else []), capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=40)
    if clear:
        check(r.returncode == 0, "clipread clear: code %d" % r.returncode)
        return None
    if r.returncode == 3:
        return None
    check(r.returncode == 0, "clipread: code %d" % r.returncode)
    return r.stdout.decode("utf-8")


def copied_box_text(cfg, expected, what):
    """Ctrl+C to the focused box; the clipboard must then hold exactly `expected`."""
    clipboard(cfg, clear=True)
    xdotool("key", "ctrl+c")
    got = None
    end = time.monotonic() + 5
    while time.monotonic() < end:
        got = clipboard(cfg)
        if got is not None:
            break
        time.sleep(0.3)
    check(got == expected, "%s: the box's copied text is %r, expected %r" % (what, got, expected))


def still_working(s, what, repaint=False):
    """The main window answers a WM_NULL and a tool button click reaches the control;
    with `repaint`, the window is minimised and restored and must be painted again (the
    overlay's bar colour on the screen, the control's white background below it)."""
    check(s.responsive(3000), "%s: the main window does not answer" % what)
    n = len([c for c in s.commands() if '<command text="New"/>' in c[0]])
    s.click_button("newbtn", settle=0.3)
    s.wait_command('<command text="New"/>', count=n + 1, timeout=8)
    if repaint:
        s.wintool("syscmd", "MainWnd", "min")
        time.sleep(0.8)
        s.wintool("syscmd", "MainWnd", "restore")
        time.sleep(1.0)
        m, b = s.check_overlay_over_main(what + ", restored")
        shot = screenshot(os.path.join(s.work, "repainted.png"))
        x, y = button_centers(s.cfg.cover, b[2])["dragarea"]
        check(pixels(shot, "1x1+%d+%d" % (b[0] + x, b[1] + y)) == bytes([0x23, 0x27, 0x2E]),
              "%s: the overlay was not painted again" % what)
        check(pixels(shot, "1x1+%d+%d" % (m[0] + m[2] // 2, m[1] + m[3] * 3 // 4)) == bytes([255, 255, 255]),
              "%s: the control was not painted again" % what)


def no_boxes(s, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = boxes(s) + visible_windows("^(提示|新版提示)$")
        check(not found, "%s: a box is shown: %r" % (what, found))
        time.sleep(0.4)


def close_by_button(s):
    s.click_button("closebtn", settle=0.2)
    code = s.wait_exit(20)
    check(code == 0, "exit code %r after the close button" % code)


def case_newest(cfg, work, mode):
    fault = FAULTS[mode]
    s = Session(cfg, work, offer_update=True, env=FAST_TIMEOUTS)
    try:
        if fault is None:
            # Service down: a port held by a socket that never listens (connections are
            # refused, and no other program can take the port meanwhile).
            import socket
            hold = socket.socket()
            hold.bind(("127.0.0.1", 0))
            s.url = "http://127.0.0.1:%d/" % hold.getsockname()[1]
            s.env["VELMORA_SERVICE_URL"] = s.url
            s.with_server = False
        else:
            s.start_server()
            s.control("_control/faults", dict(fault, endpoint=NEWEST))
        s.start()
        s.check_overlay_over_main("at start")
        # The automatic check fires about six seconds after the start.
        if fault is not None:
            s.wait_request(NEWEST, timeout=15)
            check(s.requests()[-1].get("query", {}).get("pattern") == "1" or
                  any(r.get("query", {}).get("pattern") == "1" for r in s.requests() if r["path"] == NEWEST),
                  "the automatic check was not made")
        else:
            time.sleep(6.5)
        if mode == "stall":
            check(s.responsive(2000), "the main window does not answer while the answer stalls")
        no_boxes(s, 4, "automatic check, %s" % mode)
        still_working(s, "after the failed automatic check", repaint=True)
        # The check asked for by the user reports the failure.
        click_more_item(s, "updateme")
        found = wait_for(lambda: boxes(s), 15, "no error box after the requested check (%s)" % mode)
        check(found[0][0] == "提示", "box %r" % (found,))
        screenshot(os.path.join(work, "error-box.png"))
        copied_box_text(cfg, box_copy("提示", ERROR_TEXTS[mode], ["确定"]), "error box, %s" % mode)
        check(s.responsive(3000), "the main window does not answer under the error box")
        check(s.wintool("enabled", "BannerWnd") == "0", "the overlay is enabled under the error box")
        xdotool("key", "Return")
        wait_for(lambda: not boxes(s), 8, "the error box did not close on Enter")
        check(s.wintool("enabled", "BannerWnd") == "1", "the overlay was not enabled again")
        if fault is not None:
            asked = [r for r in s.requests() if r["path"] == NEWEST and r.get("query", {}).get("pattern") == "0"]
            check(asked, "the requested check was not sent")
        still_working(s, "after the error box")
        no_boxes(s, 1, "after the error box")
        close_by_button(s)
    except Failure:
        screenshot(os.path.join(work, "failure.png"))
        raise
    finally:
        s.stop()


def case_other_endpoints(cfg, work):
    s = Session(cfg, work, env=FAST_TIMEOUTS)
    try:
        s.start_server()
        s.control("_control/faults", {"endpoint": "/api/v1/config", "mode": "status", "status": 500})
        s.control("_control/faults", {"endpoint": "/api/v1/software/recommended", "mode": "truncated"})
        s.control("_control/faults", {"endpoint": "/files/", "mode": "reset"})
        s.start()
        s.check_overlay_over_main("at start")
        s.wait_request("/api/v1/config")
        s.wait_request("/api/v1/software/recommended")
        no_boxes(s, 8, "failed configuration and software list")
        rect = open_more_menu(s)
        height = rect[3] - rect[1]
        screenshot(os.path.join(work, "more-menu.png"))
        xdotool("key", "Escape")
        # Three items of 30 px, the inset (4 + 4) and the border: no appended entries.
        check(height <= 3 * 30 + 12, "the more menu is %d px high: entries from a failed list?" % height)
        still_working(s, "after the failed answers")
        close_by_button(s)
    finally:
        s.stop()


def regsvr32(cfg, unregister):
    dll = os.path.join(cfg.build, "tests", "cadcontrol", "CADEditor.dll")  # the tests' build, registered
    argv = [cfg.wine_run, "regsvr32", "/s"] + (["/u"] if unregister else []) + [dos_path(dll)]
    return run(argv, timeout=60).returncode


def case_no_control(cfg, work):
    check(regsvr32(cfg, True) == 0, "regsvr32 /u failed")
    try:
        s = Session(cfg, work, argv=["first"])
        with s:
            s.check_overlay_over_main("at start")
            time.sleep(1.0)
            out = s.output()
            check(out.count("_com_error:") >= 3, "the first-run commands did not answer \"error\": %r" % out[-1500:])
            s.click_button("newbtn", settle=0.5)
            s.click_button("savepdfbtn", settle=0.5)
            check(s.no_dialog("^另存为pdf$", 2), "the export opened its save dialog without a control")
            s.click_button("savebtn", settle=0.5)
            check(s.no_dialog("^(图纸另存为|Save drawing as)$", 1.5), "a save dialog without a control")
            check(s.responsive(3000), "the main window does not answer")
            n = s.output().count("_com_error:")
            check(n >= 5, "%d error reports for 3 first-run commands, new, the export's list and save" % n)
            check(not os.path.exists(s.cad_log), "a command log exists: the control was loaded")
            screenshot(os.path.join(work, "no-control.png"))
            close_by_button(s)
    finally:
        check(regsvr32(cfg, False) == 0, "the control could not be registered again")


def dismiss_all(s, timeout=30):
    """Closes what is left open as a user would (Esc on each window; the box question
    to stop a download confirmed), until the editor has ended."""
    end = time.monotonic() + timeout
    while s.alive() and time.monotonic() < end:
        for w, _ in visible_windows("^(提示|新版提示|更新软件|另存为pdf)$"):
            try:
                s.key(w, "Escape")
            except Failure:
                pass
        time.sleep(0.8)


def case_close_during(cfg, work, which):
    files = os.path.join(work, "files")
    os.makedirs(files, exist_ok=True)
    offer = which in ("announcement", "download")
    s = Session(cfg, work, argv=["first"], offer_update=offer)
    try:
        s.start_server()
        if which == "download":
            # A slow download keeps the download window open.
            s.control("_control/faults", {"endpoint": "/files/VelmoraCAD-setup.exe", "mode": "slow", "rate": 4000})
        s.start()
        s.check_overlay_over_main("at start")
        if which == "save-dialog":
            s.wait_command("SetLanguage Chinese")
            s.click_button("savebtn")
            w, _ = s.dialog("^(图纸另存为|Save drawing as)$")
            s.type_path(w, os.path.join(files, "d.dxf"))
            s.wait_command('<command text="Save"/>')
            time.sleep(0.5)
            s.click_button("savepdfbtn")
            s.dialog("^另存为pdf$")
        elif which == "announcement":
            s.dialog("^新版提示$", timeout=20)
        else:
            w, g = s.dialog("^新版提示$", timeout=20)
            s.click_at(g[0] + 269, g[1] + 247, settle=0.5)
            s.dialog("^更新软件$", timeout=15)
            s.wait_request("/files/VelmoraCAD-setup.exe", timeout=15)
        time.sleep(0.5)
        screenshot(os.path.join(work, "before-close.png"))
        s.wintool("close", "MainWnd")
        time.sleep(2.0)
        screenshot(os.path.join(work, "after-close.png"))
        print("close while the %s is open: the editor %s" % (which, "waits" if s.alive() else "ended at once"))
        if s.alive():
            check(s.responsive(3000), "the editor hangs after the close while the %s is open" % which)
            dismiss_all(s)
        code = s.wait_exit(20)
        check(code == 0, "exit code %r after closing while the %s was open; output: %s"
              % (code, which, s.output()[-800:]))
        check(not os.path.exists(s.marker), "the installer ran")
    finally:
        s.stop()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("case")
    args = p.parse_args()
    cfg = Config(args)
    base = os.path.join(cfg.build, "tests", "reliability", "runs")
    work = os.path.join(base, args.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    t0 = time.monotonic()
    try:
        if args.case.startswith("newest-"):
            mode = args.case[len("newest-"):]
            check(mode in FAULTS, "unknown mode " + mode)
            case_newest(cfg, work, mode)
        elif args.case == "other-endpoints":
            case_other_endpoints(cfg, work)
        elif args.case == "no-control":
            case_no_control(cfg, work)
        elif args.case.startswith("close-during-"):
            case_close_during(cfg, work, args.case[len("close-during-"):])
        else:
            print("unknown case", args.case)
            return 2
    except Failure as e:
        print("FAILED:", e)
        print("work folder:", work)
        return 1
    print("ok (%.1f s)" % (time.monotonic() - t0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
