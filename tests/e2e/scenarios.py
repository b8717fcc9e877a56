#!/usr/bin/python3
"""End-to-end scenarios of the editor as a user meets it (see driver.py).

    scenarios.py --source SRC --build BUILD SCENARIO

Each scenario is one ctest test (e2e.SCENARIO). It prints "ok" and exits 0, or prints
what failed and where its work folder (logs, screenshots) is, and exits 1.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import (Config, Failure, Session, check, geometry, keep_shot, pixels, run,  # noqa: E402
                    screenshot, visible_windows, button_centers, wait_for, xdotool, dos_path, PRODUCT,
                    window_at_pointer)

WELCOME_TEXT = "您好！ 欢迎使用VelmoraCAD编辑器!!!"
SAVE_DIALOG = "^(图纸另存为|Save drawing as)$"
OPEN_DIALOG = "^(打开图纸|Open drawing)$"
PDF_DIALOG = "^另存为pdf$"


def close_by_button(s):
    """The overlay's close button; the editor must end with exit code 0."""
    s.click_button("closebtn", settle=0.2)
    code = s.wait_exit(20)
    check(code == 0, "exit code %r after the close button; output: %s" % (code, s.output()[-800:]))


def no_failed_commands(s):
    bad = [c for c in s.commands() if c[1] is None or c[1].startswith("FAILED")]
    check(not bad, "commands that failed: %r" % bad)
    check("_com_error" not in s.output(), "the editor reported a failed command: " + s.output()[-800:])


def dark_share(path, geom):
    """The share of near-black pixels inside a window's rectangle of a screenshot."""
    x, y, w, h = geom
    data = pixels(path, "%dx%d+%d+%d" % (w, h, x, y))
    n = len(data) // 3
    dark = sum(1 for i in range(0, n * 3, 3) if data[i] < 24 and data[i + 1] < 24 and data[i + 2] < 24)
    return dark / max(n, 1), len(set(data[i:i + 3] for i in range(0, n * 3, 3 * 7)))


# --- scenarios ---------------------------------------------------------------------------

def first_start(cfg, work):
    """"first": the welcome drawing on a black background in the control, the overlay over
    the main window's top edge, the more menu, and the close button's exit code 0."""
    with Session(cfg, work, argv=["first"]) as s:
        m, b = s.check_overlay_over_main("at start")
        cmds = wait_for(lambda: len(s.commands()) >= 3 and all(c[1] for c in s.commands()[:3]) and s.commands(),
                        15, "the first-run commands did not arrive: %r" % s.commands())
        check("BlackBackground on" in cmds[0][0], "first command %r" % (cmds[0],))
        check(WELCOME_TEXT in cmds[1][0], "second command %r" % (cmds[1],))
        check("SetLanguage Chinese" in cmds[2][0], "third command %r" % (cmds[2],))
        check(all(c[1] == "OK" for c in cmds[:3]), "first-run commands not carried out: %r" % cmds[:3])
        time.sleep(1.0)
        shot = screenshot(os.path.join(work, "welcome.png"))
        # The control's area below the overlay: mostly black (its background), with the
        # drawing's text and line in other colours.
        share, colours = dark_share(shot, (m[0], m[1] + 40, m[2], m[3] - 40))
        check(share > 0.5, "the control's area is not black (%.0f%% dark)" % (share * 100))
        check(colours > 3, "the control's area is uniform: no drawing painted")
        keep_shot(cfg, shot, "editor-welcome.png")
        # The more menu, opened from its button, closed with Esc.
        s.click_button("morebtn", settle=1.0)
        menus = wait_for(lambda: [w for w in s.win32_windows() if w[0] != "BannerWnd" and w[0] != "MainWnd"
                                  and w[2][1] >= b[1] + 10 and w[2][0] >= b[0]], 8,
                         "no menu window opened under the more button")
        shot = screenshot(os.path.join(work, "more-menu.png"))
        keep_shot(cfg, shot, "editor-more-menu.png")
        xdotool("key", "Escape")
        time.sleep(0.8)
        no_failed_commands(s)
        close_by_button(s)


def new_save_export(cfg, work):
    """The welcome drawing saved as a DXF (the control's save dialog) and exported to PDF
    (the editor's save dialog); then a new drawing saved beside it."""
    files = os.path.join(work, "files")
    os.makedirs(files)
    welcome_dxf = os.path.join(files, "welcome.dxf")
    welcome_pdf = os.path.join(files, "welcome.pdf")
    new_dxf = os.path.join(files, "new.dxf")
    with Session(cfg, work, argv=["first"]) as s:
        s.windows()
        s.wait_command("SetLanguage Chinese")
        # Export before the drawing has a file: the editor asks for the list, no dialog.
        s.click_button("savepdfbtn")
        check(s.no_dialog(PDF_DIALOG, 2), "the export of an unsaved drawing opened the save dialog")
        s.wait_command("<getdrawingslist/>")
        # Save: a drawing without a file asks where.
        s.click_button("savebtn")
        w, _ = s.dialog(SAVE_DIALOG)
        s.type_path(w, welcome_dxf)
        s.wait_command('<command text="Save"/>')
        wait_for(lambda: os.path.exists(welcome_dxf), 10, "the drawing was not saved")
        # Export through the save dialog.
        s.click_button("savepdfbtn")
        w, _ = s.dialog(PDF_DIALOG)
        shot = screenshot(os.path.join(work, "pdf-dialog.png"))
        s.type_path(w, welcome_pdf)
        hits = s.wait_command("<ExportParams", timeout=15)
        check(hits[0][1] == "OK", "export: %r" % (hits[0],))
        check(dos_path(welcome_pdf) in hits[0][0], "export to another file: %r" % (hits[0][0],))
        wait_for(lambda: os.path.exists(welcome_pdf), 10, "no PDF on disk")
        # New drawing, saved as another file.
        s.click_button("newbtn")
        s.wait_command('<command text="New"/>')
        s.click_button("savebtn")
        w, _ = s.dialog(SAVE_DIALOG)
        s.type_path(w, new_dxf)
        s.wait_command('<command text="Save"/>', count=2)
        wait_for(lambda: os.path.exists(new_dxf), 10, "the new drawing was not saved")
        no_failed_commands(s)
        close_by_button(s)
    # Outside the editor: ezdxf reads both drawings, poppler reads the PDF.
    probe = ("import ezdxf, sys, json\n"
             "d = ezdxf.readfile(sys.argv[1])\n"
             "m = d.modelspace()\n"
             "print(json.dumps({'texts': [ezdxf.decode_dxf_unicode(e.dxf.text) for e in m.query('TEXT')],"
             " 'lines': len(m.query('LINE')), 'all': len(m)}))\n")
    import json
    r = run(["/usr/bin/python3", "-c", probe, welcome_dxf], timeout=60)
    check(r.returncode == 0, "ezdxf cannot read the saved drawing: " + r.stderr[-500:])
    got = json.loads(r.stdout)
    check(got["texts"] == [WELCOME_TEXT] and got["lines"] == 1, "saved drawing holds %r" % got)
    r = run(["/usr/bin/python3", "-c", probe, new_dxf], timeout=60)
    check(r.returncode == 0, "ezdxf cannot read the new drawing: " + r.stderr[-500:])
    check(json.loads(r.stdout)["all"] == 0, "the new drawing is not empty: " + r.stdout)
    info = run(["pdfinfo", welcome_pdf])
    check(info.returncode == 0 and re.search(r"^Pages:\s+1$", info.stdout, re.M), "pdfinfo: " + info.stdout + info.stderr)
    text = run(["pdftotext", welcome_pdf, "-"]).stdout
    check("欢迎使用VelmoraCAD编辑器" in text, "the PDF's text: %r" % text)


def open_saved(cfg, work):
    """A drawing written by another program (ezdxf) opened with the open button and its
    dialog; exporting it then carries its text into the PDF."""
    files = os.path.join(work, "files")
    os.makedirs(files)
    dxf = os.path.join(files, "plan.dxf")
    pdf = os.path.join(files, "plan.pdf")
    mark = "Plan-E2E-%d" % os.getpid()
    r = run(["/usr/bin/python3", "-c",
             "import ezdxf, sys\n"
             "d = ezdxf.new('R12')\n"
             "m = d.modelspace()\n"
             "m.add_line((0, 0), (40, 10))\n"
             "m.add_text(sys.argv[2], dxfattribs={'insert': (2, 2), 'height': 2})\n"
             "d.saveas(sys.argv[1])\n", dxf, mark], timeout=60)
    check(r.returncode == 0, "ezdxf: " + r.stderr)
    with Session(cfg, work) as s:
        s.check_overlay_over_main("at start")
        s.click_button("openbtn")
        w, _ = s.dialog(OPEN_DIALOG)
        s.type_path(w, dxf)
        hits = s.wait_command('<command text="Open"/>')
        check(hits[0][1] == "OK", "open: %r" % (hits[0],))
        time.sleep(0.8)
        screenshot(os.path.join(work, "opened.png"))
        s.click_button("savepdfbtn")
        w, _ = s.dialog(PDF_DIALOG)
        s.type_path(w, pdf)
        hits = s.wait_command("<ExportParams", timeout=15)
        check(hits[0][1] == "OK", "export: %r" % (hits[0],))
        wait_for(lambda: os.path.exists(pdf), 10, "no PDF on disk")
        no_failed_commands(s)
        close_by_button(s)
    text = run(["pdftotext", pdf, "-"]).stdout
    check(mark in text, "the opened drawing's text is not in the PDF: %r" % text)


def drag(x0, y0, dx, dy, steps=6):
    xdotool("mousemove", x0, y0)
    time.sleep(0.2)
    xdotool("mousedown", 1)
    for i in range(1, steps + 1):
        time.sleep(0.08)
        xdotool("mousemove", x0 + dx * i // steps, y0 + dy * i // steps)
    time.sleep(0.2)
    xdotool("mouseup", 1)
    time.sleep(0.6)


def window_moves(cfg, work):
    """Resize by the frame's corner, drag by the overlay, maximise and restore by the
    caption buttons, minimise by its button and restore as the taskbar does: the overlay
    covers the main window's top edge after each (X window rectangles)."""
    with Session(cfg, work) as s:
        m, b = s.check_overlay_over_main("at start")
        drag(m[0] + m[2] - 3, m[1] + m[3] - 3, -150, -80)
        m2, b2 = s.check_overlay_over_main("after resizing by the corner")
        check((m2[2], m2[3]) == (m[2] - 150, m[3] - 80), "size %r after the drag from %r" % (m2, m))
        # A free spot of the bar: its drag area between the tool and caption buttons.
        x, y = button_centers(cfg.cover, b2[2])["dragarea"]
        drag(b2[0] + x, b2[1] + y, 60, 40)
        m3, b3 = s.check_overlay_over_main("after dragging the overlay")
        check((m3[0], m3[1]) == (m2[0] + 60, m2[1] + 40), "moved to %r from %r" % (m3, m2))
        check((m3[2], m3[3]) == (m2[2], m2[3]), "the drag changed the size: %r" % (m3,))
        s.click_button("max1btn", settle=1.0)
        m4, b4 = s.check_overlay_over_main("maximised")
        screen = [int(v) for v in run(["xdotool", "getdisplaygeometry"]).stdout.split()]
        check(m4[2] >= screen[0] - 2 and m4[3] > m3[3], "not maximised: %r on %r" % (m4, screen))
        check(s.wintool("state", "MainWnd") == "maximized", "Win32 state after the maximise button")
        screenshot(os.path.join(work, "maximised.png"))
        s.click_button("restorebtn", maximised=True, settle=1.0)
        m5, b5 = s.check_overlay_over_main("restored")
        check(m5 == m3, "restored to %r, was %r" % (m5, m3))
        s.click_button("minbtn", settle=1.0)
        check(s.wintool("state", "MainWnd") == "minimized", "not minimised by the minimise button")
        check(not any(g[3] == 36 for _, g in visible_windows("^VelmoraCAD编辑器$")),
              "the overlay stays on the screen while the main window is minimised")
        s.wintool("syscmd", "MainWnd", "restore")
        time.sleep(1.0)
        m6, b6 = s.check_overlay_over_main("restored from minimised")
        check(m6 == m3, "restored to %r, was %r" % (m6, m3))
        screenshot(os.path.join(work, "restored.png"))
        close_by_button(s)


def update_install(cfg, work):
    """The automatic check offers 2.6.0.0: the announcement, "立即更新", the download
    window, the install question, the signed test installer started (its marker file),
    and the editor closes itself with exit code 0."""
    check(os.path.exists(cfg.installer) and os.path.exists(cfg.key), "the build made no test installer/key")
    with Session(cfg, work, offer_update=True) as s:
        s.windows()
        w, g = s.dialog("^新版提示$", timeout=20)
        check(g[2] == 440 and g[3] == 280, "announcement box of size %r" % (g,))
        time.sleep(0.8)
        shot = screenshot(os.path.join(work, "announcement.png"))
        keep_shot(cfg, shot, "editor-update-announcement.png")
        check(s.wintool("enabled", "BannerWnd") == "0", "the overlay is enabled under the announcement")
        req = s.wait_request("/api/v1/version/newest")
        check(req[0].get("query", {}).get("pattern") == "1", "the automatic check's request: %r" % req[0])
        # "立即更新" (the box's confirming button, from updateinfo.xml's layout).
        s.click_at(g[0] + 269, g[1] + 247, settle=0.5)
        s.dialog("^更新软件$", timeout=15)
        s.wait_request("/files/VelmoraCAD-setup.exe", timeout=20)
        w, g = s.dialog("^提示$", timeout=30)
        time.sleep(0.5)
        screenshot(os.path.join(work, "install-question.png"))
        s.key(w, "Return")
        code = s.wait_exit(40)
        check(code == 0, "exit code %r after the installer was started; output: %s" % (code, s.output()[-800:]))
        wait_for(lambda: os.path.exists(s.marker), 20, "the installer did not run (no marker file)")
    text = open(s.marker, encoding="utf-8", errors="replace").read()
    check(text.startswith("installed"), "marker: %r" % text)
    check("VelmoraCAD-setup.exe" in text, "the installer's command line: %r" % text)


def update_real(cfg, work):
    """The update carried out for real, in a Wine prefix of its own: the older version
    installed by its installer runs from Program Files; the automatic check offers the
    second build's signed installer; "立即更新", the download, the install question, the
    check; the installer starts and the editor ends with code 0; the installer's pages
    are confirmed as a user does; then the newer version is installed (files, uninstall
    entry, the control registered from the installed folder) and, started from its
    Start-menu entry, reports the newer version of its version resource to the web
    service and loads the control from the installed folder."""
    sys.path.insert(0, os.path.join(cfg.source, "tests", "installer"))
    from winprefix import PrivatePrefix, pe_version  # noqa: E402
    from installer_cases import Build, install  # noqa: E402
    b = Build(cfg.build)
    name = os.path.basename(b.new)
    with PrivatePrefix(cfg.build, os.path.join(work, "machine")) as px:
        install(px, b.old)
        folder = px.c("Program Files", "VelmoraCAD")
        exe = os.path.join(folder, "VelmoraCAD.exe")
        check(pe_version(exe) == b.old_version, "the older version was not installed")
        server_args = ["--installer", b.new, "--installer-name", name, "--newest", b.new_version]
        with Session(cfg, work, offer_update=True, exe=exe, server_args=server_args,
                     env={"WINEPREFIX": px.prefix}) as s:
            s.windows()
            w, g = s.dialog("^新版提示$", timeout=20)
            req = s.wait_request("/api/v1/version/newest")
            check(req[0]["query"].get("current") == b.old_version, "the running version: %r" % req[0])
            time.sleep(0.8)
            s.click_at(g[0] + 269, g[1] + 247, settle=0.5)  # 立即更新
            s.dialog("^更新软件$", timeout=15)
            s.wait_request("/files/" + name, timeout=20)
            w, g = s.dialog("^提示$", timeout=60)
            time.sleep(0.5)
            s.key(w, "Return")
            code = s.wait_exit(60)
            check(code == 0, "exit code %r after the installer was started; output: %s" % (code, s.output()[-800:]))
            # The installer's own pages: each confirmed with Return, as the default button.
            setup = "^VelmoraCAD编辑器 (Setup|安装)"
            wins = wait_for(lambda: visible_windows(setup), 30, "the installer's window did not appear")
            shot = screenshot(os.path.join(work, "installer.png"))
            end = time.monotonic() + 90
            page = 0
            while any(name in l for _, l in px_processes(px)):
                check(time.monotonic() < end, "the installer did not finish")
                wins = visible_windows(setup)
                if wins:
                    page += 1
                    screenshot(os.path.join(work, "installer-page-%d.png" % page))
                    s.key(wins[0][0], "Return")
                time.sleep(1.5)
            check(pe_version(exe) == b.new_version, "installed version %s after the update" % pe_version(exe))
            u = px.reg_values(r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraCAD")
            check(u and u.get("DisplayVersion") == b.new_version, "uninstall entry after the update: %r" % u)
            server = px.reg_values("HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\"
                                   "{68D83553-8208-45B2-AE80-0AACCB59371B}\\InprocServer32")
            check(server and server.get("").lower() == r"c:\program files\velmoracad\cadeditor.dll",
                  "the control's registration: %r" % server)

            # Started from its Start-menu entry, as a user starts it.
            before = len(s.requests())
            lnk = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\%s\%s.lnk" % (PRODUCT, PRODUCT)
            started = px.spawn(["start", lnk], env={"VELMORA_SERVICE_URL": s.url},
                               log=os.path.join(work, "start-menu.txt"))
            try:
                hits = wait_for(lambda: [r for r in s.requests()[before:]
                                         if r.get("path") == "/api/v1/version/newest"], 30,
                                "the editor started from the Start menu asked nothing")
                check(hits[0]["query"].get("current") == b.new_version,
                      "the Start-menu editor reports %r" % hits[0]["query"])
                procs = wait_for(lambda: [(p, l) for p, l in px_processes(px) if "VelmoraCAD.exe" in l], 10,
                                 "no editor process")
                check(any(r"C:\Program Files\VelmoraCAD\VelmoraCAD.exe" in l for _, l in procs),
                      "not the installed editor: %r" % procs)
                dll = os.path.realpath(os.path.join(folder, "CADEditor.dll"))
                wait_for(lambda: [p for p, _ in procs if dll in open("/proc/%d/maps" % p).read()], 20,
                                "the editor did not load the control from the installed folder")
            finally:
                for p, l in px_processes(px):
                    if "VelmoraCAD.exe" in l:
                        os.kill(p, signal.SIGKILL)
                started.wait(timeout=20)


def px_processes(px):
    """(pid, command line) of the processes running in a private prefix."""
    from installer_cases import _wine_processes  # noqa: E402
    return _wine_processes(px)


def sign_in_out(cfg, work):
    """The avatar opens the sign-in window; the demo service confirms; the overlay shows
    the user's nickname and head image; the avatar then opens the user menu, whose
    "退出登录" signs out; the avatar asks for the sign-in again."""
    with Session(cfg, work, server_args=["--confirm-after", "1.5"]) as s:
        m, b = s.check_overlay_over_main("at start")
        before = screenshot(os.path.join(work, "signed-out.png"))
        s.click_button("userinfobtn", settle=0.5)
        w, _ = s.dialog("^微信登陆$", timeout=15)
        screenshot(os.path.join(work, "sign-in-window.png"))
        check(s.gone(w, timeout=20), "the sign-in window did not close after the confirmation")
        s.wait_request("/api/v1/user")
        s.wait_request("/files/headimg", timeout=15)
        time.sleep(1.5)
        after = screenshot(os.path.join(work, "signed-in.png"))
        crop = "128x25+%d+%d" % (b[0] + 8, b[1] + 5)
        check(pixels(before, crop) != pixels(after, crop), "the avatar button looks the same after the sign-in")
        # The avatar now opens the user menu (its nickname heading and "退出登录").
        _, (_, b) = s.windows()
        ax, ay = b[0] + 8 + 64, b[1] + 5 + 12
        s.click_at(ax, ay, settle=1.0)
        seen = []

        def user_menu():
            seen[:] = s.win32_windows()
            return [x for x in seen if x[0] not in ("MainWnd", "BannerWnd") and x[2][0] == ax and x[2][1] == ay]
        menu = wait_for(user_menu, 8, "the user menu did not open at the cursor: %r" % (seen,))[0]
        screenshot(os.path.join(work, "user-menu.png"))
        l, t = menu[2][0], menu[2][1]
        s.click_at(l + 88, t + 61, settle=1.0)
        out = screenshot(os.path.join(work, "signed-out-again.png"))
        check(pixels(out, crop) == pixels(before, crop), "the avatar button does not show the signed-out state")
        n_sessions = len([r for r in s.requests() if r.get("path", "").startswith("/api/v1/login/session")
                          and r.get("method") == "POST"])
        s.click_at(ax, ay, settle=0.5)
        w, _ = s.dialog("^微信登陆$", timeout=15)
        s.wait_request("/api/v1/login/session", count=1)
        check(len([r for r in s.requests() if r.get("path", "").startswith("/api/v1/login/session")
                   and r.get("method") == "POST"]) > n_sessions, "no new sign-in session after signing out")
        check(s.gone(w, timeout=20), "the second sign-in window did not close")
        time.sleep(0.5)
        close_by_button(s)


# --- the frame as a Windows user expects it ------------------------------------------------

PRINT_DIALOG = "^(打印|Print)$"


def overlay_crop(b):
    return "%dx%d+%d+%d" % (b[2], b[3], b[0], b[1])


def click_drawing(s, m):
    """A click in the middle of the drawing control (it takes the keyboard focus)."""
    s.click_at(m[0] + m[2] // 2, m[1] + m[3] // 2, settle=0.8)


def overlay_shown(s, m, b, ref, what, work):
    """After a click in the drawing: the screen shows the overlay's own pixels at its place."""
    click_drawing(s, m)
    shot = screenshot(os.path.join(work, "overlay-%s.png" % re.sub(r"\W+", "-", what)))
    check(pixels(shot, overlay_crop(b)) == ref,
          "%s: the screen does not show the overlay at its place (see %s)" % (what, shot))


def cancel_dialog(s, title):
    w, _ = s.dialog(title)
    s.key(w, "Escape")
    check(s.gone(w), "the dialog %r did not close on Esc" % title)
    time.sleep(0.5)


def overlay_on_top(cfg, work):
    """The overlay stays above the main window on the screen after clicks in the drawing,
    after each kind of dialog (the control's open, save and print dialogs, the export's
    save dialog, a message box) and after an activation from outside (the taskbar); its
    buttons still take clicks."""
    files = os.path.join(work, "files")
    os.makedirs(files)
    with Session(cfg, work) as s:
        m, b = s.check_overlay_over_main("at start")
        xdotool("mousemove", m[0] + m[2] // 2, m[1] + m[3] // 2)
        time.sleep(0.8)
        ref = pixels(screenshot(os.path.join(work, "reference.png")), overlay_crop(b))
        overlay_shown(s, m, b, ref, "click in the drawing", work)
        overlay_shown(s, m, b, ref, "second click in the drawing", work)
        s.click_button("openbtn")
        cancel_dialog(s, OPEN_DIALOG)
        overlay_shown(s, m, b, ref, "after the open dialog", work)
        s.click_button("savebtn")
        cancel_dialog(s, SAVE_DIALOG)
        overlay_shown(s, m, b, ref, "after the save dialog", work)
        s.click_button("printbtn")
        cancel_dialog(s, PRINT_DIALOG)
        overlay_shown(s, m, b, ref, "after the print dialog", work)
        # A drawing with a file, so that the export shows its dialog.
        s.click_button("savebtn")
        w, _ = s.dialog(SAVE_DIALOG)
        s.type_path(w, os.path.join(files, "plan.dxf"))
        wait_for(lambda: os.path.exists(os.path.join(files, "plan.dxf")), 10, "the drawing was not saved")
        time.sleep(0.5)
        overlay_shown(s, m, b, ref, "after saving", work)
        s.click_button("savepdfbtn")
        cancel_dialog(s, PDF_DIALOG)
        overlay_shown(s, m, b, ref, "after the export dialog", work)
        # A message box: the user-requested update check finds no newer version.
        from driver import click_more_item, boxes
        click_more_item(s, "updateme")
        box = wait_for(lambda: boxes(s), 15, "no box after the update check")
        xdotool("key", "Return")
        wait_for(lambda: not boxes(s), 10, "the box did not close on Enter")
        time.sleep(0.5)
        overlay_shown(s, m, b, ref, "after a message box", work)
        # Another window comes to the front, then the taskbar activates the editor.
        xdotool("mousemove", m[0] + m[2] // 2, m[1] + m[3] // 2)
        s.wintool("activate", "MainWnd")
        time.sleep(0.8)
        shot = screenshot(os.path.join(work, "overlay-after-activation.png"))
        check(pixels(shot, overlay_crop(b)) == ref, "after an activation: the overlay is not on the screen")
        # The buttons still work.
        n = len([c for c in s.commands() if 'text="New"' in c[0]])
        s.click_button("newbtn")
        s.wait_command('<command text="New"/>', count=n + 1)
        close_by_button(s)


SHORTCUT_COMMANDS = [
    # keys, the command text the control receives, the dialog it opens (closed with Esc)
    ("ctrl+n", '<command text="New"/>', None),
    ("ctrl+o", '<command text="Open"/>', OPEN_DIALOG),
    ("ctrl+s", '<command text="Save"/>', SAVE_DIALOG),
    ("ctrl+shift+s", '<command text="SaveAs"/>', SAVE_DIALOG),
    ("ctrl+p", '<command text="Print"/>', PRINT_DIALOG),
    ("ctrl+z", '<command text="Undo"/>', None),
    ("ctrl+y", '<command text="Redo"/>', None),
    ("ctrl+shift+z", '<command text="Redo"/>', None),
    ("ctrl+e", "<getdrawingslist/>", None),  # a drawing without a file: no export dialog
]


def shortcuts(cfg, work):
    """Every shortcut reaches the control with its command text, with the focus in the
    drawing control and with the focus on the overlay; a held key starts one action;
    Alt+F4 closes the editor through its ordinary path (exit code 0)."""
    with Session(cfg, work, argv=["first"]) as s:
        (mw, m), (bw, b) = s.windows()
        s.wait_command("SetLanguage Chinese")
        for where in ("drawing", "overlay"):
            if where == "drawing":
                click_drawing(s, m)
            else:
                # the product title on the overlay: a label, no action
                x, y = button_centers(cfg.cover, b[2])["dragarea"]
                s.click_at(b[0] + x, b[1] + y, settle=0.5)
            for keys, fragment, dialog in SHORTCUT_COMMANDS:
                n = len([c for c in s.commands() if fragment in c[0]])
                xdotool("key", keys)
                if dialog:
                    cancel_dialog(s, dialog)
                    if where == "drawing":
                        click_drawing(s, m)
                    else:
                        s.click_at(b[0] + x, b[1] + y, settle=0.5)
                s.wait_command(fragment, count=n + 1)
        # While the open dialog of Ctrl+O is up, another Ctrl+O in the editor starts nothing.
        click_drawing(s, m)
        n = len([c for c in s.commands() if 'text="Open"' in c[0]])
        xdotool("key", "ctrl+o")
        w, _ = s.dialog(OPEN_DIALOG)
        xdotool("mousemove", m[0] + 20, m[1] + m[3] - 20)
        s.focus(mw)
        xdotool("key", "ctrl+o")
        time.sleep(0.8)
        check(len(visible_windows(OPEN_DIALOG)) == 1, "a second open dialog appeared")
        cancel_dialog(s, OPEN_DIALOG)
        time.sleep(0.5)
        check(len([c for c in s.commands() if 'text="Open"' in c[0]]) == n + 1,
              "a shortcut ran while another action was running: %r" % s.commands()[-4:])
        no_failed_commands(s)
        click_drawing(s, m)
        xdotool("key", "alt+F4")
        # The welcome drawing has been left for a new one, its greeting undone and redone:
        # it holds only the program's own content and asks nothing.
        code = s.wait_exit(20)
        check(code == 0, "exit code %r after Alt+F4" % code)


def make_drawing(path, text):
    r = run(["/usr/bin/python3", "-c",
             "import ezdxf, sys\n"
             "d = ezdxf.new('R12')\n"
             "m = d.modelspace()\n"
             "m.add_line((0, 0), (40, 10))\n"
             "m.add_text(sys.argv[2], dxfattribs={'insert': (2, 2), 'height': 2})\n"
             "d.saveas(sys.argv[1])\n", path, text], timeout=60)
    check(r.returncode == 0, "ezdxf: " + r.stderr)


def load_text(path):
    """The load command the control receives for a file (the path XML-escaped)."""
    p = dos_path(path).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
    return '<load file="%s"/>' % p


def main_title(s):
    return s.wintool("title", "MainWnd")


def files_from_outside(cfg, work):
    """A drawing named on the command line is loaded once the control is there and the
    title names it; a second start hands its file to the running editor and ends with 0;
    a second start without a file only brings the editor to the front; refused names
    (a folder, a text file, a missing file) are told in one box and load nothing."""
    files = os.path.join(work, "files", "图纸 & 平面")
    os.makedirs(files)
    plan = os.path.join(files, "plan.dxf")
    other = os.path.join(files, "other.DXF")
    make_drawing(plan, "plan")
    make_drawing(other, "other")
    note = os.path.join(files, "note.txt")
    open(note, "w").write("not a drawing")
    with Session(cfg, work, argv=[dos_path(plan)]) as s:
        s.check_overlay_over_main("at start")
        hits = s.wait_command(load_text(plan))
        check(hits[0][1] == "OK", "load from the command line: %r" % (hits[0],))
        check(s.commands()[0][0].endswith(load_text(plan) + "</cadsofttools>"),
              "the first command is not the table's load text: %r" % (s.commands()[0],))
        wait_for(lambda: main_title(s) == "plan.dxf - " + PRODUCT, 10, "title %r" % main_title(s))
        # The overlay's own title stays the product name (the screen shows it unchanged).
        # A second start with another file: handed over, exit code 0.
        second = Session(cfg, os.path.join(work, "second"), argv=[dos_path(other)], with_server=False)
        second.env = dict(s.env)
        second.start()
        code = second.wait_exit(30)
        check(code == 0, "the second start ended with %r" % code)
        hits = s.wait_command(load_text(other))
        check(hits[0][1] == "OK", "the handed-over file: %r" % (hits[0],))
        wait_for(lambda: main_title(s) == "other.DXF - " + PRODUCT, 10, "title %r" % main_title(s))
        # Without a file: only to the front.
        n = len(s.commands())
        third = Session(cfg, os.path.join(work, "third"), with_server=False)
        third.env = dict(s.env)
        third.start()
        check(third.wait_exit(30) == 0, "the third start did not end with 0")
        time.sleep(0.5)
        check(len(s.commands()) == n, "a start without a file sent commands: %r" % s.commands()[n:])
        check(len([w for w in s.win32_windows() if w[0] == "MainWnd"]) == 1, "more than one editor runs")
        # A hand-over while the open dialog (Ctrl+O) is up waits for it to close.
        click_drawing(s, s.windows()[0][1])
        xdotool("key", "ctrl+o")
        w, _ = s.dialog(OPEN_DIALOG)
        waiting = Session(cfg, os.path.join(work, "waiting"), argv=[dos_path(plan)], with_server=False)
        waiting.env = dict(s.env)
        waiting.start()
        check(waiting.wait_exit(30) == 0, "the start during the dialog did not end with 0")
        time.sleep(1.0)
        check(len([c for c in s.commands() if load_text(plan) in c[0]]) == 1,
              "a file was loaded while the dialog was open")
        cancel_dialog(s, OPEN_DIALOG)
        s.wait_command(load_text(plan), count=2)
        wait_for(lambda: main_title(s) == "plan.dxf - " + PRODUCT, 10, "title %r" % main_title(s))
        n = len(s.commands())
        # Refused names, one box for all of them; the drawing loaded before stays.
        # A launcher's switches ("/S", "-x") name no file: not told, not loaded.
        fourth = Session(cfg, os.path.join(work, "fourth"), argv=["/S", dos_path(files), "-x", dos_path(note),
                                                                   dos_path(os.path.join(files, "gone.dxf"))],
                         with_server=False)
        fourth.env = dict(s.env)
        fourth.start()
        check(fourth.wait_exit(30) == 0, "the fourth start did not end with 0")
        from driver import boxes
        box = wait_for(lambda: boxes(s), 10, "no box for the refused files")
        time.sleep(0.5)
        shot = screenshot(os.path.join(work, "refused.png"))
        check(len(boxes(s)) == 1, "more than one box: %r" % boxes(s))
        # The box's text (Ctrl+C puts it on the clipboard) names each file and why.
        xdotool("key", "ctrl+c")
        time.sleep(0.3)
        tool = os.path.join(cfg.build, "tests", "tools", "clipread.exe")
        text = run([cfg.wine_run, tool], timeout=40).stdout
        for part in ("“图纸 & 平面” 是文件夹", "“note.txt” 不是图纸文件", "“gone.dxf” 不存在"):
            check(part in text, "the box does not say %r: %r" % (part, text))
        check("“/S”" not in text and "“-x”" not in text, "the box names a launcher's switch: %r" % text)
        xdotool("key", "Return")
        wait_for(lambda: not boxes(s), 10, "the box did not close")
        check(len(s.commands()) == n, "a refused file reached the control: %r" % s.commands()[n:])
        check(main_title(s) == "plan.dxf - " + PRODUCT, "title after the refusals: %r" % main_title(s))
        # Ctrl+N: a drawing without a file; the title names it as the control shows it.
        m = s.windows()[0][1]
        click_drawing(s, m)
        xdotool("key", "ctrl+n")
        wait_for(lambda: re.match(r"^Drawing\d+ - %s$" % PRODUCT, main_title(s)), 10,
                 "title after a new drawing: %r" % main_title(s))
        no_failed_commands(s)
        close_by_button(s)


QUESTION = "^%s$" % PRODUCT  # the close question: a system box titled with the product


def question_box(s, timeout=10):
    """The close question (a system message box, class #32770), or fail."""
    seen = []

    def asked():
        seen[:] = s.win32_windows()
        return [w for w in seen if w[0] == "#32770" and w[1] == PRODUCT]
    try:
        found = wait_for(asked, timeout, "no close question appeared")
    except Failure:
        raise Failure("no close question appeared; the desktop's windows: %r" % (seen,))
    return found[0]


def question_text(cfg):
    tool = os.path.join(cfg.build, "tests", "tools", "wintext.exe")
    return run([cfg.wine_run, tool, "#32770"], timeout=40).stdout


def press_in_question(s, key):
    """A key in the question on the screen (s: save, n: discard, Escape: cancel)."""
    wins = [w for w, g in visible_windows(QUESTION) if g[3] < 500]
    check(wins, "the close question is not on the screen")
    s.key(wins[0], key)


def answer_question(s, key):
    """Answers the question with its button's access key (s: save, n: discard) or Esc
    (cancel), and waits until no box is left."""
    press_in_question(s, key)
    wait_for(lambda: not [w for w in s.win32_windows() if w[0] == "#32770"], 10, "the question stayed open")


def entities(path):
    r = run(["/usr/bin/python3", "-c", "import ezdxf, sys\nprint(len(ezdxf.readfile(sys.argv[1]).modelspace()))",
             path], timeout=60)
    check(r.returncode == 0, "ezdxf cannot read %s: %s" % (path, r.stderr[-300:]))
    return int(r.stdout)


def welcome_saved_then_undone(cfg, s, m, dxf):
    """The welcome drawing saved to `dxf`, then its greeting undone: a drawing with a
    file and unsaved changes."""
    s.wait_command("SetLanguage Chinese")
    click_drawing(s, m)
    xdotool("key", "ctrl+s")
    w, _ = s.dialog(SAVE_DIALOG)
    s.type_path(w, dxf)
    wait_for(lambda: os.path.exists(dxf), 10, "the welcome drawing was not saved")
    time.sleep(0.5)
    click_drawing(s, m)
    n = len([c for c in s.commands() if 'text="Undo"' in c[0]])
    xdotool("key", "ctrl+z")
    s.wait_command('<command text="Undo"/>', count=n + 1)


def close_question(cfg, work):
    """Closing with unsaved changes asks per drawing: cancel keeps the editor, save writes
    the drawing through the control, discard leaves the file as it was; Windows ending
    the session asks the same; the untouched welcome drawing asks nothing."""
    files = os.path.join(work, "files")
    os.makedirs(files)
    # The untouched welcome drawing of a first run: no question, also when another
    # drawing has been opened since (here handed over by a second start) and is current.
    with Session(cfg, os.path.join(work, "welcome"), argv=["first"]) as s:
        s.windows()
        s.wait_command("SetLanguage Chinese")
        close_by_button(s)
    opened = os.path.join(files, "opened.dxf")
    make_drawing(opened, "opened")
    with Session(cfg, os.path.join(work, "welcome-and-file"), argv=["first"]) as s:
        (_, m), _ = s.windows()
        s.wait_command("SetLanguage Chinese")
        second = Session(cfg, os.path.join(work, "welcome-and-file", "second"), argv=[dos_path(opened)],
                         with_server=False)
        second.env = dict(s.env)
        second.start()
        check(second.wait_exit(30) == 0, "the second start did not end with 0")
        s.wait_command(load_text(opened))
        wait_for(lambda: main_title(s) == "opened.dxf - " + PRODUCT, 10, "title %r" % main_title(s))
        click_drawing(s, m)
        xdotool("key", "alt+F4")
        time.sleep(1.0)
        asked = [w for w in s.win32_windows() if w[0] == "#32770"]
        if asked:
            screenshot(os.path.join(s.work, "asked.png"))
        check(not asked, "the untouched welcome drawing was asked about: %r" % asked)
        check(s.wait_exit(20) == 0, "the editor did not end after Alt+F4")
    # Cancel, then save (the close button both times).
    saved = os.path.join(files, "saved.dxf")
    with Session(cfg, os.path.join(work, "save"), argv=["first"]) as s:
        (_, m), _ = s.windows()
        welcome_saved_then_undone(cfg, s, m, saved)
        check(entities(saved) == 2, "the welcome drawing on disk holds %d entities" % entities(saved))
        s.click_button("closebtn", settle=0.5, on_top=True)
        question_box(s)
        time.sleep(0.3)
        shot = screenshot(os.path.join(work, "question.png"))
        text = question_text(cfg)
        check("saved.dxf" in text and "保存" in text, "the question: %r" % text)
        answer_question(s, "Escape")
        time.sleep(0.8)
        check(s.alive() and s.responsive(), "the editor did not stay after cancel")
        check(entities(saved) == 2, "cancel changed the file")
        s.click_button("closebtn", settle=0.5, on_top=True)
        question_box(s)
        answer_question(s, "s")
        code = s.wait_exit(20)
        check(code == 0, "exit code %r after saving" % code)
    check(entities(saved) == 0, "the saved drawing holds %d entities, not the undone state" % entities(saved))
    # A modified drawing that is not current (the welcome drawing, saved and undone, after
    # a new one): the question makes it current and saves it there.
    later = os.path.join(files, "later.dxf")
    with Session(cfg, os.path.join(work, "not-current"), argv=["first"]) as s:
        (_, m), _ = s.windows()
        welcome_saved_then_undone(cfg, s, m, later)
        click_drawing(s, m)
        xdotool("key", "ctrl+n")
        s.wait_command('<command text="New"/>')
        # Cancel at the question: the editor stays with the new drawing current again.
        s.click_button("closebtn", settle=0.5, on_top=True)
        question_box(s)
        time.sleep(0.3)
        screenshot(os.path.join(s.work, "question.png"))  # the drawing asked about is shown
        text = question_text(cfg)
        check("later.dxf" in text and "保存" in text and "取消" in text, "the question: %r" % text)
        check("Cancel" not in text, "a button of the question in another language: %r" % text)
        answer_question(s, "Escape")
        s.wait_command('<setcurrentdrawing index="1"/>')
        check([c[1] for c in s.commands() if "<setcurrentdrawing" in c[0]] == ["OK", "OK"],
              "making the drawings current: %r" % [c for c in s.commands() if "<setcurrentdrawing" in c[0]])
        check(s.alive() and s.responsive(), "the editor did not stay after cancel")
        # Save: the drawing reaches its file, the editor ends.
        s.click_button("closebtn", settle=0.5, on_top=True)
        question_box(s)
        answer_question(s, "s")
        code = s.wait_exit(20)
        check(code == 0, "exit code %r after saving the drawing that was not current" % code)
    check(entities(later) == 0, "the saved drawing holds %d entities, not the undone state" % entities(later))
    # Discard (Alt+F4): the file keeps what it had.
    kept = os.path.join(files, "kept.dxf")
    with Session(cfg, os.path.join(work, "discard"), argv=["first"]) as s:
        (_, m), _ = s.windows()
        welcome_saved_then_undone(cfg, s, m, kept)
        click_drawing(s, m)
        xdotool("key", "alt+F4")
        question_box(s)
        answer_question(s, "n")
        code = s.wait_exit(20)
        check(code == 0, "exit code %r after discarding" % code)
    check(entities(kept) == 2, "discard changed the file: %d entities" % entities(kept))
    # Windows ends the session: the same question; cancel keeps the session (answer 0).
    ended = os.path.join(files, "ended.dxf")
    with Session(cfg, os.path.join(work, "session"), argv=["first"]) as s:
        (_, m), _ = s.windows()
        welcome_saved_then_undone(cfg, s, m, ended)
        p = subprocess.Popen([cfg.wine_run, cfg.wintool, "queryend", "MainWnd"], stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL, text=True, env=s.env)
        question_box(s)
        answer_question(s, "Escape")
        out, _ = p.communicate(timeout=40)
        check(out.strip() == "0", "the session end was not refused after cancel: %r" % out)
        p = subprocess.Popen([cfg.wine_run, cfg.wintool, "queryend", "MainWnd"], stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL, text=True, env=s.env)
        question_box(s)
        answer_question(s, "s")
        out, _ = p.communicate(timeout=40)
        check(out.strip() == "1", "the session end was refused after saving: %r" % out)
        check(entities(ended) == 0, "the session's save did not reach the file")
        # Once agreed, closing asks nothing more.
        s.wintool("close", "MainWnd")
        check(s.wait_exit(20) == 0, "the editor did not end after the session end")


def question_in_front(s, what):
    """The close question is on the screen and the topmost window at its centre."""
    wins = [(w, g) for w, g in visible_windows(QUESTION) if g[3] < 500]
    check(wins, "the close question is not on the screen (%s)" % what)
    w, g = wins[0]
    xdotool("mousemove", str(g[0] + g[2] // 2), str(g[1] + 12))
    time.sleep(0.3)
    under = window_at_pointer()
    check(under == w, "another window covers the close question (%s): %r over %r" % (what, under, w))


def update_unsaved(cfg, work):
    """An update with a drawing that has unsaved changes: the question about it comes after
    the install question and before the installer starts, in front of the download window;
    once answered the installer starts and the editor ends with 0. A declined mandatory
    update offers only save or discard (Esc does not keep the editor), then ends with 0."""
    check(os.path.exists(cfg.installer) and os.path.exists(cfg.key), "the build made no test installer/key")
    files = os.path.join(work, "files")
    os.makedirs(files)
    kept = os.path.join(files, "kept.dxf")
    with Session(cfg, os.path.join(work, "install"), argv=["first"]) as s:
        (_, m), _ = s.windows()
        welcome_saved_then_undone(cfg, s, m, kept)
        s.wait_request("/api/v1/version/newest", timeout=20)  # the automatic check: nothing newer
        s.control("/_control/data", {"newest": "2.6.0.0"})
        from driver import click_more_item
        click_more_item(s, "updateme")
        w, g = s.dialog("^新版提示$", timeout=20)
        time.sleep(0.8)
        s.click_at(g[0] + 269, g[1] + 247, settle=0.5)  # 立即更新
        s.dialog("^更新软件$", timeout=15)
        w, g = s.dialog("^提示$", timeout=30)
        time.sleep(0.5)
        s.key(w, "Return")
        question_box(s, timeout=30)
        time.sleep(0.5)
        shot = screenshot(os.path.join(s.work, "question-before-installer.png"))
        keep_shot(cfg, shot, "editor-update-unsaved-question.png")
        check(not os.path.exists(s.marker), "the installer started before the question was answered")
        question_in_front(s, "before the installer")
        check("取消" in question_text(cfg), "the question offers no way to stay")
        answer_question(s, "n")
        code = s.wait_exit(40)
        check(code == 0, "exit code %r after the installer was started; output: %s" % (code, s.output()[-800:]))
        wait_for(lambda: os.path.exists(s.marker), 20, "the installer did not run (no marker file)")
    check(entities(kept) == 2, "discard changed the file: %d entities" % entities(kept))
    # A declined mandatory update: save or discard only, then the editor ends.
    saved = os.path.join(files, "saved.dxf")
    with Session(cfg, os.path.join(work, "mandatory"), argv=["first"]) as s:
        (_, m), _ = s.windows()
        welcome_saved_then_undone(cfg, s, m, saved)
        s.wait_request("/api/v1/version/newest", timeout=20)
        s.control("/_control/data", {"newest": "2.6.0.0", "mandatory": True})
        from driver import click_more_item
        click_more_item(s, "updateme")
        w, g = s.dialog("^新版提示$", timeout=20)
        time.sleep(0.8)
        s.click_at(g[0] + 376, g[1] + 247, settle=0.5)  # 以后再说
        question_box(s, timeout=15)
        time.sleep(0.3)
        screenshot(os.path.join(s.work, "mandatory-question.png"))
        text = question_text(cfg)
        check("saved.dxf" in text and "不保存" in text and "取消" not in text, "the question: %r" % text)
        press_in_question(s, "Escape")
        time.sleep(1.0)
        check(s.alive(), "the editor ended although nothing was answered")
        question_box(s, timeout=5)  # Esc does not close it: staying is not offered
        answer_question(s, "s")
        code = s.wait_exit(20)
        check(code == 0, "exit code %r after the declined mandatory update" % code)
    check(entities(saved) == 0, "the drawing was not saved before the editor ended")


def strip_ink(s, m, path):
    """How many pixels of the right half of the control's strip differ from its colour
    (the notice's text)."""
    strip = (m[0] + m[2] // 2, m[1] + s.bar_height + 2, m[2] // 2 - 12, 22)
    data = pixels(path, "%dx%d+%d+%d" % (strip[2], strip[3], strip[0], strip[1]))
    px = [data[i:i + 3] for i in range(0, len(data) - 2, 3)]
    back = max(set(px), key=px.count)
    return sum(1 for p in px if sum(abs(a - b) for a, b in zip(p, back)) > 60)


def save_where_and_notice(cfg, work):
    """The save and PDF dialogs open in the current drawing's folder with its name (a bare
    name typed, or the proposed one taken, lands beside the drawing); the PDF dialog's
    buttons are both Chinese; after Save, Save As and the export the control's strip says
    what was written; after Ctrl+N the title names the new drawing."""
    files = os.path.join(work, "files")
    os.makedirs(files)
    plan = os.path.join(files, "plan.dxf")
    copy = os.path.join(files, "copy.dxf")
    with Session(cfg, work, argv=["first"]) as s:
        (_, m), _ = s.windows()
        s.wait_command("SetLanguage Chinese")
        time.sleep(0.8)
        before = strip_ink(s, m, screenshot(os.path.join(work, "before.png")))
        click_drawing(s, m)
        xdotool("key", "ctrl+s")
        w, _ = s.dialog(SAVE_DIALOG)
        s.type_path(w, plan)
        wait_for(lambda: os.path.exists(plan), 10, "the drawing was not saved")
        time.sleep(0.8)
        shot = screenshot(os.path.join(work, "saved.png"))
        saved = strip_ink(s, m, shot)
        check(saved > before + 30, "no notice in the strip after the save (%d against %d)" % (saved, before))
        keep_shot(cfg, shot, "editor-saved-notice.png")
        # Save As: the dialog is in the drawing's folder; a bare name lands beside it.
        click_drawing(s, m)
        xdotool("key", "ctrl+shift+s")
        w, _ = s.dialog(SAVE_DIALOG)
        time.sleep(0.5)
        screenshot(os.path.join(work, "save-as-dialog.png"))
        s.focus(w)
        xdotool("key", "End", "shift+Home")
        xdotool("type", "--delay", "30", "copy.dxf", timeout=60)
        xdotool("key", "Return")
        wait_for(lambda: os.path.exists(copy), 10, "Save As with a bare name did not write beside the drawing")
        # The export: the proposed name in the drawing's folder, taken as it is.
        s.click_button("savepdfbtn")
        w, _ = s.dialog(PDF_DIALOG)
        time.sleep(0.5)
        screenshot(os.path.join(work, "pdf-dialog.png"))
        text = question_text(cfg)
        check("确定" in text and "取消" in text and "Cancel" not in text, "the PDF dialog's buttons: %r" % text)
        s.key(w, "Return")
        pdf = os.path.join(files, "copy.pdf")
        wait_for(lambda: os.path.exists(pdf), 15, "the proposed PDF did not land beside the drawing")
        time.sleep(0.8)
        exported = screenshot(os.path.join(work, "exported.png"))
        check(strip_ink(s, m, exported) > before + 30, "no notice in the strip after the export")
        keep_shot(cfg, exported, "editor-exported-notice.png")
        # Ctrl+N: the title names the new drawing.
        click_drawing(s, m)
        xdotool("key", "ctrl+n")
        wait_for(lambda: main_title(s) == "Drawing2 - " + PRODUCT, 10, "title after Ctrl+N: %r" % main_title(s))
        no_failed_commands(s)
        close_by_button(s)


def settings_kept(cfg, work):
    """After a first run the control keeps what it was told (Chinese, the strip, the black
    background) for the user: a later start, which sends nothing of it, shows the strip
    in Chinese, a black background and the control's open dialog in Chinese."""
    with Session(cfg, os.path.join(work, "first"), argv=["first"]) as s:
        s.windows()
        s.wait_command("SetLanguage Chinese")
        time.sleep(0.5)
        close_by_button(s)
    # A later start keeps what the user's settings hold (an ordinary session clears them).
    s = Session(cfg, os.path.join(work, "later"))
    s.start(keep_placement=True)
    try:
        (_, m), _ = s.windows()
        time.sleep(1.0)
        check(not [c for c in s.commands() if "SetLanguage" in c[0] or "Ribbon" in c[0]],
              "a later start sent settings: %r" % s.commands())
        shot = screenshot(os.path.join(s.work, "later.png"))
        keep_shot(cfg, shot, "editor-later-start.png")
        share, _ = dark_share(shot, (m[0], m[1] + 80, m[2], m[3] - 80))
        check(share > 0.5, "the black background was not kept (%.0f%% dark)" % (share * 100))
        click_drawing(s, m)
        xdotool("key", "ctrl+o")
        w, _ = s.dialog("^打开图纸$")  # the control's own dialog, in the language it keeps
        time.sleep(0.5)
        screenshot(os.path.join(s.work, "open-dialog.png"))
        text = question_text(cfg)
        check("打开" in text and "取消" in text and "Cancel" not in text, "the open dialog's buttons: %r" % text)
        cancel_dialog(s, "^打开图纸$")
        no_failed_commands(s)
        close_by_button(s)
    finally:
        s.stop()


def win32_rect(s):
    return tuple(int(v) for v in s.wintool("rect", "MainWnd").split())


def store_placement(cfg, text):
    r = run([cfg.wine_run, "reg", "add", r"HKCU\Software\VelmoraCAD", "/v", "WindowPlacement", "/t", "REG_SZ",
             "/d", text, "/f"], timeout=30)
    check(r.returncode == 0, "reg add: %r" % r.stderr)


def placement_restored(cfg, work):
    """The first start centres the main window; its place, size and maximised state are
    stored when it closes and used at the next start, clamped to the screen; a
    double-click on the overlay's drag area maximises and restores."""
    screen = [int(v) for v in run(["xdotool", "getdisplaygeometry"]).stdout.split()]
    with Session(cfg, os.path.join(work, "first")) as s:
        m, b = s.check_overlay_over_main("at the first start")
        l, t, r, btm = win32_rect(s)
        check(abs((l + r) // 2 - screen[0] // 2) <= 1 and abs((t + btm) // 2 - screen[1] // 2) <= 1,
              "the first start is not centred: %r on %r" % ((l, t, r, btm), screen))
        drag(m[0] + m[2] - 3, m[1] + m[3] - 3, -200, -100)
        (_, m), (_, b) = s.settled()
        x, y = button_centers(cfg.cover, b[2])["dragarea"]
        drag(b[0] + x, b[1] + y, -50, -20)
        moved = win32_rect(s)
        close_by_button(s)
    # The next start takes what the last one stored when it closed.
    s = Session(cfg, os.path.join(work, "restored"))
    try:
        s.start(keep_placement=True)
        m, b = s.check_overlay_over_main("restored")
        check(win32_rect(s) == moved, "restored at %r, stored %r" % (win32_rect(s), moved))
        # Double-click on the drag area: maximised, the restore button shown.
        x, y = button_centers(cfg.cover, b[2])["dragarea"]
        xdotool("mousemove", b[0] + x, b[1] + y)
        time.sleep(0.2)
        xdotool("click", "--repeat", "2", "--delay", "80", "1")
        time.sleep(1.0)
        check(s.wintool("state", "MainWnd") == "maximized", "the double-click did not maximise")
        s.check_overlay_over_main("maximised by a double-click")
        shot = screenshot(os.path.join(work, "maximised.png"))
        close_by_button(s)
    finally:
        s.stop()
    # Stored maximised: maximised at the start, the restore button restores to the
    # stored rectangle.
    s = Session(cfg, os.path.join(work, "maximised"))
    try:
        s.start(keep_placement=True)
        s.windows()
        time.sleep(0.5)
        check(s.wintool("state", "MainWnd") == "maximized", "not maximised at the start")
        s.check_overlay_over_main("started maximised")
        s.click_button("restorebtn", maximised=True, settle=1.0)
        check(s.wintool("state", "MainWnd") == "normal", "the restore button did not restore")
        check(win32_rect(s) == moved, "restored to %r, stored %r" % (win32_rect(s), moved))
        s.check_overlay_over_main("restored from the stored maximised state")
        close_by_button(s)
    finally:
        s.stop()
    # A monitor unplugged since: the stored rectangle is off the screen.
    s = Session(cfg, os.path.join(work, "clamped"))
    try:
        store_placement(cfg, "3000 2000 4000 2700 0")
        s.start(keep_placement=True)
        s.check_overlay_over_main("clamped")
        check(win32_rect(s) == (screen[0] - 1000, screen[1] - 700, screen[0], screen[1]),
              "clamped to %r on %r" % (win32_rect(s), screen))
        close_by_button(s)
    finally:
        s.stop()
    # A damaged value: centred as at the first start.
    s = Session(cfg, os.path.join(work, "damaged"))
    try:
        store_placement(cfg, "10 10 nonsense")
        s.start(keep_placement=True)
        s.check_overlay_over_main("damaged value")
        l, t, r, btm = win32_rect(s)
        check(abs((l + r) // 2 - screen[0] // 2) <= 1, "a damaged value is not centred: %r" % ((l, t, r, btm),))
        close_by_button(s)
    finally:
        s.stop()


def screen_dpi(cfg, work):
    """At 96 and at 144 DPI: the overlay over the main window's top edge, 36 and 54
    pixels high, its buttons where the scaled layout puts them (a click on the new
    button and Ctrl+O reach the control); screenshots of both."""
    for dpi in (96, 144):
        s = Session(cfg, os.path.join(work, "dpi%d" % dpi), argv=["first"])
        try:
            s.set_screen_dpi(dpi)
            s.start()
            m, b = s.check_overlay_over_main("at %d DPI" % dpi)
            check(b[3] == int(round(36 * dpi / 96.0)), "the overlay is %d px high at %d DPI" % (b[3], dpi))
            s.wait_command("SetLanguage Chinese")
            time.sleep(1.0)
            shot = screenshot(os.path.join(work, "editor-%ddpi.png" % dpi))
            keep_shot(cfg, shot, "editor-%ddpi.png" % dpi)
            n = len([c for c in s.commands() if 'text="New"' in c[0]])
            s.click_button("newbtn")
            s.wait_command('<command text="New"/>', count=n + 1)
            click_drawing(s, m)
            xdotool("key", "ctrl+o")
            cancel_dialog(s, OPEN_DIALOG)
            s.wait_command('<command text="Open"/>')
            # The new drawing left the untouched welcome drawing behind: it asks nothing.
            s.click_button("closebtn", settle=0.5)
            check(s.wait_exit(20) == 0, "exit code after closing at %d DPI" % dpi)
        finally:
            s.stop()
            s.set_screen_dpi(96)


def xdnd_drop(window, x, y, paths):
    """A file manager's drop (XDND) of `paths` at the root point (x, y) on an X window."""
    return run(["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), "xdnd.py"),
                str(window), str(x), str(y)] + list(paths), timeout=40)


def dropped_files(cfg, work):
    """Files dropped on the main window and on the overlay (an XDND drop from outside,
    which Wine hands to the window as the WM_DROPFILES of a shell drop) load in order;
    a folder and a text file in the same drop are named in one box."""
    files = os.path.join(work, "files")
    os.makedirs(files)
    a, b, c = (os.path.join(files, n) for n in ("a.dxf", "b.dxf", "c.dxf"))
    for p in (a, b, c):
        make_drawing(p, os.path.basename(p))
    note = os.path.join(files, "note.txt")
    open(note, "w").write("text")
    with Session(cfg, work) as s:
        (mw, m), (bw, bar) = s.windows()
        r = xdnd_drop(mw, m[0] + m[2] // 2, m[1] + m[3] // 2, [a, b])
        check("accepted" in r.stdout and "finished" in r.stdout, "drop on the main window: %r %r" % (r.stdout, r.stderr))
        hits = s.wait_command(load_text(b))
        loads = [c_[0] for c_ in s.commands() if "<load " in c_[0]]
        check([l_.endswith(load_text(a) + "</cadsofttools>") for l_ in loads[:1]] == [True] and len(loads) == 2,
              "the dropped files were not loaded in order: %r" % loads)
        wait_for(lambda: main_title(s) == "b.dxf - " + PRODUCT, 10, "title %r" % main_title(s))
        x, y = button_centers(cfg.cover, bar[2])["dragarea"]
        r = xdnd_drop(bw, bar[0] + x, bar[1] + y, [files, c, note])
        check("accepted" in r.stdout, "drop on the overlay: %r %r" % (r.stdout, r.stderr))
        s.wait_command(load_text(c))
        from driver import boxes
        wait_for(lambda: boxes(s), 10, "no box for the folder and the text file")
        time.sleep(0.4)
        screenshot(os.path.join(work, "refused-drop.png"))
        xdotool("key", "ctrl+c")
        time.sleep(0.3)
        text = run([cfg.wine_run, os.path.join(cfg.build, "tests", "tools", "clipread.exe")], timeout=40).stdout
        check("“files” 是文件夹" in text and "“note.txt” 不是图纸文件" in text, "the box: %r" % text)
        xdotool("key", "Return")
        wait_for(lambda: not boxes(s), 10, "the box did not close")
        no_failed_commands(s)
        close_by_button(s)


SCENARIOS = {
    "first_start": first_start,
    "new_save_export": new_save_export,
    "open_saved": open_saved,
    "window_moves": window_moves,
    "update_install": update_install,
    "update_unsaved": update_unsaved,
    "save_where_and_notice": save_where_and_notice,
    "settings_kept": settings_kept,
    "update_real": update_real,
    "sign_in_out": sign_in_out,
    "overlay_on_top": overlay_on_top,
    "shortcuts": shortcuts,
    "files_from_outside": files_from_outside,
    "close_question": close_question,
    "placement_restored": placement_restored,
    "screen_dpi": screen_dpi,
    "dropped_files": dropped_files,
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("scenario", choices=sorted(SCENARIOS))
    args = p.parse_args()
    cfg = Config(args)
    base = os.path.join(cfg.build, "tests", "e2e", "runs")
    os.makedirs(base, exist_ok=True)
    work = os.path.join(base, args.scenario)
    shutil.rmtree(work, ignore_errors=True)
    t0 = time.monotonic()
    try:
        SCENARIOS[args.scenario](cfg, work)
    except Failure as e:
        print("FAILED:", e)
        print("work folder (logs, screenshots):", work)
        return 1
    print("ok (%.1f s; work folder %s)" % (time.monotonic() - t0, work))
    return 0


if __name__ == "__main__":
    sys.exit(main())
