#!/usr/bin/python3
"""The editor's online features under Wine against the local web service, checked from
outside: the service's request log, what the shell was asked to open, files on disk,
windows and screenshots.

    online_cases.py --source SRC --build BUILD CASE

What the shell opens: Wine's ShellExecute hands an http(s) address to winebrowser, which
starts the first program of its browser list that it finds on PATH, xdg-open first. Each
run puts a logging xdg-open first on the editor's PATH (the prefix stays untouched), so
every address the editor opens through the shell is appended to the run's opened.txt.

Every case is one ctest test (online.CASE); it prints "ok", or what failed and where its
work folder (logs, screenshots) is. The environment comes from scripts/test.sh
(WINEPREFIX, DISPLAY); one case by hand: scripts/test.sh --win-only --no-build -R online.NAME
"""
import argparse
import base64
import hashlib
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from driver import (Config, Failure, Session, check, pixels, screenshot,  # noqa: E402
                    visible_windows, wait_for, xdotool)

SITE = "www.velmora-site.test"
QQ_HOST = "qq-chat.test"
SITE_URL = "https://" + SITE
NEWEST = "/api/v1/version/newest"
SOFTWARE = "/api/v1/software/recommended"
MENU_WIDTH = 176
STATIC_ITEMS = ["updateme", "qqme", "siteme"]  # More.xml, before the recommended entries


def is_site(url):
    # winebrowser hands the address on in canonical form (a root path "/" added).
    return url in (SITE_URL, SITE_URL + "/")


def qq_link(number):
    return "http://%s/msgrd?v=3&uin=%s&site=qq&menu=yes" % (QQ_HOST, number)


class OnlineSession(Session):
    """A session whose shell openings are recorded and whose site and QQ host are the
    test's own."""

    def __init__(self, cfg, work, **kw):
        os.makedirs(work, exist_ok=True)
        shim = os.path.join(work, "bin")
        os.makedirs(shim, exist_ok=True)
        self.opened_log = os.path.join(work, "opened.txt")
        with open(os.path.join(shim, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a" >> "%s"; done\n' % self.opened_log)
        os.chmod(os.path.join(shim, "xdg-open"), 0o755)
        env = {"PATH": shim + ":" + os.environ.get("PATH", ""),
               "VELMORA_OFFICIAL_SITE": SITE, "VELMORA_QQ_HOST": QQ_HOST}
        env.update(kw.pop("env", {}) or {})
        Session.__init__(self, cfg, work, env=env, **kw)

    def opened(self):
        if not os.path.exists(self.opened_log):
            return []
        return [l for l in open(self.opened_log, encoding="utf-8", errors="replace").read().split("\n") if l]

    def wait_opened(self, count, timeout=15):
        return wait_for(lambda: self.opened() if len(self.opened()) >= count else None, timeout,
                        "the shell was asked to open %d address(es); it got %r" % (count, self.opened()))

    def requests_to(self, prefix):
        return [r for r in self.requests() if r.get("path", "").startswith(prefix)]

    # --- the overlay's menus ------------------------------------------------------------

    def open_menu(self, button):
        """Clicks an overlay button that opens a menu; (left, top, right, bottom) of the
        menu window, which opens with its top-left corner at the cursor."""
        _, (_, b) = self.windows()
        from driver import button_centers
        x, y = button_centers(self.cfg.cover, b[2])[button]
        x, y = b[0] + x, b[1] + y
        self.click_at(x, y, settle=0.3, on_window=self._bar[0])
        seen = []

        def menu():
            seen[:] = self.win32_windows()
            return [w for w in seen if w[0] not in ("MainWnd", "BannerWnd") and w[2][:2] == (x, y)]
        return wait_for(menu, 8, "no menu opened at the cursor (%d, %d): %r" % (x, y, seen))[0][2]

    def more_menu(self):
        return self.open_menu("morebtn")

    def click_more_item(self, index, settle=0.8):
        """Opens the more menu and clicks its item `index` (0: the first static item).
        Returns the menu's rectangle."""
        r = self.more_menu()
        time.sleep(0.3)
        self.click_at(r[0] + MENU_WIDTH // 2, r[1] + 4 + 30 * index + 15, settle=settle)
        return r

    def close_menu(self):
        xdotool("key", "Escape")
        time.sleep(0.4)


def menu_entries(rect):
    """How many items the more menu holds, from its height (4-pixel insets, 30 each)."""
    return (rect[3] - rect[1] - 8) // 30


def close_editor(s):
    s.click_button("closebtn", settle=0.2)
    code = s.wait_exit(30)
    check(code == 0, "exit code %r after closing; output: %s" % (code, s.output()[-800:]))


# --- help links and the more menu ------------------------------------------------------

ENTRIES = [
    {"regkey": "VelmoraDup", "literal": "第一个", "url": "http://apps.test/first", "tooltip": "一"},
    {"regkey": "VelmoraOther", "literal": "Other \"quoted\" name", "url": "https://apps.test/other?a=1&b=2",
     "tooltip": "x\" textcolor=\"#FFFF0000"},
    {"regkey": "VelmoraDup", "literal": "重复的", "url": "http://apps.test/second", "tooltip": "二"},
    {"regkey": "qqme", "literal": "像QQ客服", "url": "http://apps.test/qq", "tooltip": ""},
    {"regkey": "VelmoraFile", "literal": "本地文件", "url": "file:///C:/windows/notepad.exe", "tooltip": ""},
    {"regkey": "VelmoraScript", "literal": "脚本", "url": "javascript:alert(1)", "tooltip": ""},
]


def links_and_menu(cfg, work):
    """The configuration reply arrives late: the help chat chosen before it has no
    number, after it the configured one; a changed number on the service does not reach
    a running editor (the configuration is read once). The site item opens
    "https://" + site. The more menu: the static items and the recommended entries in
    list order; the duplicate key opens the first entry's address; the key "qqme" runs
    the static item; non-web addresses open nothing."""
    s = OnlineSession(cfg, work)
    s.start_server()
    s.control("_control/data", {"helpqq": "800123456", "software": ENTRIES})
    s.control("_control/faults", {"endpoint": "/api/v1/config", "mode": "delay", "delay": 6, "count": 1})
    with s:
        s.windows()
        s.settled()
        s.wait_request(SOFTWARE)
        s.click_more_item(1)                          # qqme, before the configuration reply
        s.wait_opened(1)
        check(s.opened() == [qq_link("")], "help chat before the configuration: %r" % s.opened())
        # The more menu with its entries, as the user sees it.
        r = s.more_menu()
        time.sleep(0.6)
        shot = screenshot(os.path.join(work, "more-menu.png"))
        n = menu_entries(r)
        check(n == len(STATIC_ITEMS) + len(ENTRIES),
              "the more menu holds %d items (%r), expected %d" % (n, r, len(STATIC_ITEMS) + len(ENTRIES)))
        s.close_menu()
        s.wait_request("/api/v1/config")
        wait_for(lambda: time.monotonic() - s.t_start > 7.5, 10, "")
        s.control("_control/data", {"helpqq": "999"})  # too late: read once per run
        s.click_more_item(1)
        s.wait_opened(2)
        check(s.opened()[1] == qq_link("800123456"), "help chat after the configuration: %r" % s.opened())
        s.click_more_item(2)                          # siteme
        s.wait_opened(3)
        check(is_site(s.opened()[2]), "the site item opened %r" % s.opened()[2:])
        # The recommended entries, each clicked where it is listed.
        expect = ["http://apps.test/first", "https://apps.test/other?a=1&b=2",
                  "http://apps.test/first",            # duplicate key: the first entry's address
                  qq_link("800123456")]                # key "qqme": the static item's action
        for i, url in enumerate(expect):
            s.click_more_item(len(STATIC_ITEMS) + i)
            got = s.wait_opened(4 + i)
            check(got[3 + i] == url, "entry %d opened %r, expected %r" % (i, got[3 + i:], url))
        for i in (4, 5):                              # file: and javascript: addresses
            s.click_more_item(len(STATIC_ITEMS) + i, settle=2.0)
        check(len(s.opened()) == 7, "a non-web address was opened: %r" % s.opened()[7:])
        check(len(s.requests_to("/api/v1/config")) == 1, "configuration asked more than once")
        close_editor(s)
    keep(cfg, shot, "online-more-menu.png")


def menu_without_entries(cfg, work):
    """A software list refused ("code" 1) or not a list of objects adds no entries; a
    numeric help number becomes its digits, and a second run sees the service's new
    number."""
    cases = [({"code": 1, "msg": "暂无推荐"}, {"helpqq": 800123}, "800123"),
             ({"code": 0, "list": "VelmoraPDF"}, {"helpqq": None}, "")]
    for i, (reply, data, number) in enumerate(cases):
        s = OnlineSession(cfg, os.path.join(work, "run%d" % i))
        s.start_server()
        s.control("_control/data", dict(data, replies={SOFTWARE: reply}))
        with s:
            s.windows()
            s.settled()
            s.wait_request(SOFTWARE)
            s.wait_request("/api/v1/config")
            time.sleep(1.0)
            r = s.more_menu()
            check(menu_entries(r) == len(STATIC_ITEMS), "reply %r: the menu holds %d items" % (reply, menu_entries(r)))
            s.close_menu()
            s.click_more_item(1)
            s.wait_opened(1)
            check(s.opened() == [qq_link(number)], "help chat with %r: %r" % (data, s.opened()))
            close_editor(s)


# --- the update --------------------------------------------------------------------------

UM_CHECK_UPDATE = 1168   # what the "updateme" item sends the main window
ANNOUNCE = "^新版提示$"
PROMPT = "^提示$"
DOWNLOAD = "^更新软件$"
FAILURE = "^更新出现新错误$"


def click_in(s, g, x, y, settle=0.6):
    s.click_at(g[0] + x, g[1] + y, settle=settle)


def announce_ok(s, g):
    click_in(s, g, 270, 248)


def announce_cancel(s, g):
    click_in(s, g, 376, 248)


def box_ok(s, g):
    click_in(s, g, 210, 164)


def box_cancel(s, g):
    click_in(s, g, 316, 164)


def update_checks(cfg, work):
    """Automatic check: one request, pattern 1, six seconds after the start; the
    announcement; a second offer while it is open is dropped; declined. A user check (the "updateme" item) within the first six
    seconds asks with pattern 0 and the automatic check does not follow. Download with
    progress, abandoned from its window; downloaded again and the installation
    declined: the installer never runs."""
    # 1. The automatic check.
    s = OnlineSession(cfg, os.path.join(work, "auto"), offer_update=True)
    with s:
        s.windows()
        w, g = s.dialog(ANNOUNCE, timeout=20)
        reqs = s.requests_to(NEWEST)
        check(len(reqs) == 1 and reqs[0]["query"].get("pattern") == "1", "automatic check: %r" % reqs)
        first = s.requests()[0]["time"]
        check(5.0 <= reqs[0]["time"] - first <= 9.0,
              "the automatic check came %.1f s after the first request" % (reqs[0]["time"] - first))
        time.sleep(0.8)
        shot = screenshot(os.path.join(s.work, "announcement.png"))
        check(s.wintool("enabled", "BannerWnd") == "0", "the overlay is enabled under the announcement")
        # A second offer while the announcement is open is read and dropped.
        s.wintool("send", "MainWnd", str(UM_CHECK_UPDATE))
        s.wait_request(NEWEST, count=2)
        time.sleep(1.5)
        check(len(visible_windows(ANNOUNCE)) == 1, "%d announcements open" % len(visible_windows(ANNOUNCE)))
        announce_cancel(s, g)
        check(s.gone(w), "the announcement did not close")
        time.sleep(2)
        check(not visible_windows(ANNOUNCE), "the dropped offer was announced after the first")
        check(s.wintool("enabled", "BannerWnd") == "1", "the overlay stays disabled after the announcement")
        check(len(s.requests_to(NEWEST)) == 2 and s.requests_to("/files/VelmoraCAD") == [],
              "after declining: %r" % [r["path"] for r in s.requests()])
        close_editor(s)
    keep(cfg, shot, "online-update-announcement.png")

    # 2. The user's check before the six seconds; abandon the download; decline install.
    s = OnlineSession(cfg, os.path.join(work, "user"), offer_update=True)
    s.start_server()
    s.control("_control/faults", {"endpoint": "/files/", "mode": "slow", "rate": 40000, "count": 1})
    with s:
        s.windows()
        s.settled()
        s.click_more_item(0)                          # updateme
        check(time.monotonic() - s.t_start < 6, "the user's check came too late to test the rule")
        w, g = s.dialog(ANNOUNCE, timeout=15)
        reqs = s.requests_to(NEWEST)
        check(len(reqs) == 1 and reqs[0]["query"].get("pattern") == "0", "user check: %r" % reqs)
        announce_ok(s, g)
        dw, dg = s.dialog(DOWNLOAD, timeout=15)
        s.wait_request("/files/VelmoraCAD-setup.exe", timeout=15)
        time.sleep(1.5)
        shot2 = screenshot(os.path.join(s.work, "download.png"))
        bar = pixels(shot2, "372x8+%d+%d" % (dg[0] + 23, dg[1] + 36 + 52 + 14))
        blue = sum(1 for i in range(0, len(bar), 3) if bar[i + 2] > 200 and bar[i] < 100)
        check(0 < blue < 372 * 8, "the progress bar shows %d of %d pixels filled" % (blue // 8, 372))
        click_in(s, dg, 420 - 23, 18)                 # the window's close button
        qw, qg = s.dialog(PROMPT, timeout=10)
        box_ok(s, qg)                                 # yes, abandon the download
        check(s.gone(dw), "the download window stayed after abandoning")
        wait_for(lambda: time.monotonic() - s.t_start > 9, 12, "")
        check(len(s.requests_to(NEWEST)) == 1, "the automatic check followed the user's: %r" % s.requests_to(NEWEST))
        check(s.wintool("enabled", "BannerWnd") == "1", "the overlay stays disabled after abandoning")
        # Again, to the end of the download; the installation declined.
        s.click_more_item(0)
        w, g = s.dialog(ANNOUNCE, timeout=15)
        announce_ok(s, g)
        qw, qg = s.dialog(PROMPT, timeout=30)
        box_cancel(s, qg)
        time.sleep(2)
        check(not visible_windows(DOWNLOAD), "the download window stayed after declining")
        check(s.alive(), "the editor ended after the installation was declined")
        check(not os.path.exists(s.marker), "the installer ran although declined")
        close_editor(s)
    keep(cfg, shot2, "online-download.png")

    # 3. A mandatory update declined: the editor closes through its ordinary path.
    s = OnlineSession(cfg, os.path.join(work, "mandatory"), offer_update=True)
    s.start_server()
    s.control("_control/data", {"mandatory": True})
    with s:
        s.windows()
        w, g = s.dialog(ANNOUNCE, timeout=20)
        announce_cancel(s, g)
        code = s.wait_exit(30)
        check(code == 0, "exit code %r after declining a mandatory update" % code)
        check(s.requests_to("/files/VelmoraCAD") == [], "downloaded although declined")


def mandatory_decline(cfg, work):
    """A declined mandatory update ends the editor, so a drawing with unsaved changes is
    asked about first, with save and discard only: Esc does not keep the editor, discard
    ends it with the file as it was, save ends it with the changes in the file. The offer
    is made mandatory after the automatic check and reached with the "updateme" item."""
    from scenarios import (answer_question, entities, press_in_question, question_box, question_text,
                           welcome_saved_then_undone)

    def modified_then_declined(s):
        (_, m), _ = s.windows()
        dxf = os.path.join(s.work, "drawing.dxf")
        welcome_saved_then_undone(cfg, s, m, dxf)   # the file holds 2 entities, the drawing none
        s.wait_request(NEWEST, timeout=15)           # the automatic check: nothing offered yet
        s.control("_control/data", {"newest": "2.6.0.0", "mandatory": True})
        decline(s)
        return dxf

    def decline(s):
        s.click_more_item(0)                         # updateme
        w, g = s.dialog(ANNOUNCE, timeout=15)
        announce_cancel(s, g)
        check(s.gone(w), "the announcement did not close")
        question_box(s)

    # Esc (no way to stay), then discard.
    with OnlineSession(cfg, os.path.join(work, "cancel"), argv=["first"]) as s:
        dxf = modified_then_declined(s)
        text = question_text(cfg)
        check("drawing.dxf" in text and "保存" in text and "取消" not in text,
              "the question after the decline: %r" % text)
        press_in_question(s, "Escape")
        time.sleep(1.0)
        check(s.alive(), "the editor ended before the question was answered")
        question_box(s, timeout=5)                   # still open: staying is not offered
        check(entities(dxf) == 2, "Esc changed the file")
        answer_question(s, "n")
        code = s.wait_exit(30)
        check(code == 0, "exit code %r after discarding" % code)
        check(entities(dxf) == 2, "discard changed the file: %d entities" % entities(dxf))
        check(s.requests_to("/files/VelmoraCAD") == [], "downloaded although declined")
    # Save.
    with OnlineSession(cfg, os.path.join(work, "save"), argv=["first"]) as s:
        dxf = modified_then_declined(s)
        answer_question(s, "s")
        code = s.wait_exit(30)
        check(code == 0, "exit code %r after saving" % code)
    check(entities(dxf) == 0, "the saved file holds %d entities, not the undone state" % entities(dxf))


def sign_der_to_raw(der):
    """DER ECDSA signature -> base64 of the 64-byte r||s."""
    def integer(b, i):
        check(b[i] == 2, "not a DER integer")
        n = b[i + 1]
        return int.from_bytes(b[i + 2:i + 2 + n], "big"), i + 2 + n
    check(der[0] == 0x30, "not a DER signature")
    i = 3 if der[1] & 0x80 else 2
    r, i = integer(der, i)
    s, i = integer(der, i)
    return base64.b64encode(r.to_bytes(32, "big") + s.to_bytes(32, "big")).decode()


def signature(key, data, work):
    path = os.path.join(work, "to-sign.bin")
    with open(path, "wb") as f:
        f.write(data)
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key, "-binary", path],
                         capture_output=True, timeout=30, check=True).stdout
    return sign_der_to_raw(der)


def downloaded_files():
    """Every file under the prefix's users' download folders of the service library."""
    users = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
    out = set()
    for user in os.listdir(users):
        top = os.path.join(users, user, "AppData", "Local", "VelmoraCAD", "Downloads")
        for root, _, files in os.walk(top):
            out.update(os.path.join(root, f) for f in files)
    return out


def record(version="2.6.0.0", name="VelmoraCAD-setup.exe", size=0, sha="", expires_in=3600):
    return ("VelmoraCAD-update-record 1\nversion=%s\nname=%s\nsize=%d\nsha256=%s\nexpires=%d\n"
            % (version, name, size, sha, int(time.time()) + expires_in))


def update_refused(cfg, work):
    """Offers the editor must not install, each through the user's check in one run. Its
    signed update record does not hold: signed by another key, no signature, a record
    changed after signing, an older installer's validly signed record (a downgrade), the
    running version's, an expired one, one for another file name, an "exeName" with a
    path, a non-web address: refused before anything is downloaded. A validly signed
    record whose file the service serves changed: downloaded, refused by the check. Each
    ends in the failure box and the official site; the installer never runs.
    Downloads that break the record's size fail in their window: cut off half-way
    (announced length), a chunked body cut before its final chunk, a body longer than
    the record says; no install question, nothing run."""
    check(os.path.exists(cfg.key) and os.path.exists(cfg.installer), "the build made no key or test installer")
    os.makedirs(work, exist_ok=True)
    real = open(cfg.installer, "rb").read()
    real_sha = hashlib.sha256(real).hexdigest()
    other_key = os.path.join(work, "other-key.pem")
    subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", other_key],
                   capture_output=True, timeout=30, check=True)
    s = OnlineSession(cfg, work, offer_update=True)
    s.start_server()
    base = s.url + "files/"
    offer = {"code": 0, "version": "2.6.0.0", "msg": "测试", "mandatory": False,
             "url": base + "VelmoraCAD-setup.exe", "exeName": "VelmoraCAD-setup.exe"}

    def signed(rec, key=cfg.key):
        return dict(offer, record=rec, recordSignature=signature(key, rec.encode(), work))

    good = record(size=len(real), sha=real_sha)
    changed = signed(good)
    changed["record"] = good.replace("version=2.6.0.0", "version=9.0.0.0")
    cases = [
        ("served file differs", signed(record(size=len(real), sha=hashlib.sha256(real[:-1] + b"x").hexdigest())),
         True),
        ("other key", signed(good, other_key), False),
        ("no signature", dict(offer, record=good, recordSignature=""), False),
        ("changed after signing", changed, False),
        ("old signed installer", signed(record(version="2.4.0.0", size=len(real), sha=real_sha)), False),
        ("running version", signed(record(version="2.5.0.0", size=len(real), sha=real_sha)), False),
        ("expired", signed(record(size=len(real), sha=real_sha, expires_in=-60)), False),
        ("other name", signed(record(name="Other-setup.exe", size=len(real), sha=real_sha)), False),
        ("path in exeName", dict(signed(good), exeName="..\\VelmoraCAD-setup.exe"), False),
        ("not a web address", dict(signed(good), url="file:///" + cfg.installer.lstrip("/")), False),
    ]
    s.control("_control/data", {"newest": "0", "replies": {}})  # no automatic offer
    with s:
        s.windows()
        s.settled()
        wait_for(lambda: s.requests_to(NEWEST), 15, "no automatic check")
        for i, (name, reply, downloads) in enumerate(cases):
            s.control("_control/data", {"replies": {NEWEST: reply}})
            files_before = len(s.requests_to("/files/"))
            s.click_more_item(0)
            w, g = s.dialog(ANNOUNCE, timeout=15)
            announce_ok(s, g)
            if downloads:
                qw, qg = s.dialog(PROMPT, timeout=30)
                box_ok(s, qg)                         # install
            fw, fg = s.dialog(FAILURE, timeout=20)
            check(len(s.opened()) == i, "%s: opened before the failure box was closed: %r" % (name, s.opened()))
            if not downloads:  # the main window's box: the overlay is disabled around it
                check(s.wintool("enabled", "BannerWnd") == "0", "%s: the overlay is enabled under the box" % name)
            s.focus(fw)
            xdotool("key", "Return")
            got = s.wait_opened(i + 1)
            check(is_site(got[i]), "%s: opened %r, expected the site" % (name, got[i:]))
            wait_for(lambda: not visible_windows(DOWNLOAD), 10, "%s: the download window stayed" % name)
            fetched = len(s.requests_to("/files/")) - files_before
            check(fetched == (1 if downloads else 0), "%s: %d downloads" % (name, fetched))
            time.sleep(1.0)
            check(s.alive(), "%s: the editor ended" % name)
            check(not os.path.exists(s.marker), "%s: the installer ran" % name)
            check(s.wintool("enabled", "BannerWnd") == "1", "%s: the overlay stays disabled" % name)
        # Downloads that break the record's size fail in their window: no install question.
        s.control("_control/data", {"replies": {NEWEST: signed(good)}})
        faults = [
            ("cut off", {"mode": "truncated"}),
            ("chunked, cut before its final chunk", {"mode": "chunkcut"}),
            ("longer than the record", {"mode": "chunked", "extra": 300000}),
        ]
        for i, (name, fault) in enumerate(faults):
            s.control("_control/faults", dict(fault, endpoint="/files/VelmoraCAD-setup.exe", count=1))
            files_before = len(s.requests_to("/files/"))
            before = downloaded_files()
            s.click_more_item(0)
            w, g = s.dialog(ANNOUNCE, timeout=15)
            announce_ok(s, g)
            dw, dg = s.dialog(DOWNLOAD, timeout=15)
            wait_for(lambda: len(s.requests_to("/files/")) > files_before, 15, "%s: no download" % name)
            check(s.no_dialog(PROMPT, 4), "%s: the download was offered for installation" % name)
            screenshot(os.path.join(work, "download-%d.png" % i))
            click_in(s, dg, 420 - 23, 18)
            check(s.gone(dw), "%s: the download window of a failed download did not close" % name)
            time.sleep(1.0)
            check(s.alive() and not os.path.exists(s.marker), "%s: after the failed download" % name)
            check(len(s.opened()) == len(cases), "%s: opened %r" % (name, s.opened()[len(cases):]))
            left = downloaded_files() - before
            check(not left, "%s: the partial download stayed: %r" % (name, left))
        close_editor(s)


# --- sign-in -----------------------------------------------------------------------------

def sign_in(cfg, work):
    """Signed in through the sign-in window, the overlay shows the nickname and head
    image and the user menu carries the nickname; the minute's refresh asks for the
    user again (the main window and the overlay, one request each). "exitme" signs out, the signed-out avatar comes back, and the next
    minute's refresh asks for nobody. (The refresh period is fixed at 60 s: two ticks.)"""
    s = OnlineSession(cfg, work, server_args=["--confirm-after", "1.5"])
    with s:
        (_, m), (_, b) = s.settled()
        crop = "128x25+%d+%d" % (b[0] + 8, b[1] + 5)
        before = screenshot(os.path.join(work, "signed-out.png"))
        s.click_button("userinfobtn", settle=0.5)
        w, _ = s.dialog("^微信登陆$", timeout=15)
        check(s.gone(w, timeout=20), "the sign-in window did not close after the confirmation")
        users = s.wait_request("/api/v1/user")
        check(users[0]["query"].get("unionid") == "o6_demo_wang", "user request %r" % users[0])
        s.wait_request("/files/headimg", timeout=15)
        time.sleep(1.5)
        shot = screenshot(os.path.join(work, "signed-in.png"))
        check(pixels(before, crop) != pixels(shot, crop), "the avatar looks the same after the sign-in")
        r = s.open_menu("userinfobtn")
        time.sleep(0.5)
        menu_shot = screenshot(os.path.join(work, "user-menu.png"))
        check(r[2] - r[0] == MENU_WIDTH, "user menu %r" % (r,))
        nick = pixels(menu_shot, "150x30+%d+%d" % (r[0] + 13, r[1] + 8))
        check(sum(1 for i in range(0, len(nick), 3) if nick[i] < 90) > 40, "the user menu shows no nickname")
        s.close_menu()
        # The first tick (60 s after the start, the time of the first request); its
        # replies are held back until after the sign-out.
        t0 = s.requests()[0]["time"]
        signed_in = len(s.requests_to("/api/v1/user"))
        heads = len(s.requests_to("/files/headimg"))
        wait_for(lambda: time.time() > t0 + 54, 60, "")
        s.control("_control/faults", {"endpoint": "/api/v1/user", "mode": "delay", "delay": 5, "count": 2})
        wait_for(lambda: len(s.requests_to("/api/v1/user")) >= signed_in + 2, 12,
                 "no refresh at the first tick: %r" % s.requests_to("/api/v1/user")[signed_in:])
        refreshed = s.requests_to("/api/v1/user")[signed_in:]
        # The main window and the overlay refresh each on their own timer.
        check(len(refreshed) == 2 and all(57 <= x["time"] - t0 <= 63 for x in refreshed),
              "refresh while signed in: %r" % [(round(x["time"] - t0, 1), x["query"]) for x in refreshed])
        check(all(x["query"].get("unionid") == "o6_demo_wang" for x in refreshed), "refresh for %r" % refreshed)
        r = s.open_menu("userinfobtn")
        time.sleep(0.4)
        s.click_at(r[0] + MENU_WIDTH // 2, r[1] + 4 + 38 + 1 + 18, settle=0.2)   # exitme
        check(time.time() < refreshed[0]["time"] + 4.5, "signed out too late for the held-back replies")
        # The signed-out avatar, once the overlay has painted it (a loaded machine may take
        # a moment), and before the held-back replies are let through.
        out = os.path.join(work, "signed-out-again.png")
        wait_for(lambda: pixels(screenshot(out), crop) == pixels(before, crop),
                 max(0.5, refreshed[0]["time"] + 4.8 - time.time()),
                 "the avatar does not show the signed-out state (see %s)" % out, step=0.2)
        # The replies for the signed-out user arrive now: dropped, the avatar stays.
        wait_for(lambda: time.time() > refreshed[0]["time"] + 7, 10, "")
        late = screenshot(os.path.join(work, "after-late-replies.png"))
        check(pixels(late, crop) == pixels(before, crop), "a reply after the sign-out signed the user in again")
        check(len(s.requests_to("/files/headimg")) == heads, "head images fetched for a signed-out user")
        n = len(s.requests_to("/api/v1/user"))
        wait_for(lambda: time.time() > t0 + 123, 70, "")
        check(len(s.requests_to("/api/v1/user")) == n, "user requests after signing out: %r"
              % s.requests_to("/api/v1/user")[n:])
        close_editor(s)
    keep(cfg, shot, "online-signed-in.png")
    keep(cfg, menu_shot, "online-user-menu.png")


def keep(cfg, src, name):
    """Copies a screenshot into docs/screenshots when VELMORA_ONLINE_SHOTS=1 (by hand,
    after looking at it); ordinary runs leave the checkout unchanged."""
    if os.environ.get("VELMORA_ONLINE_SHOTS") == "1":
        os.makedirs(cfg.shots, exist_ok=True)
        subprocess.run(["/usr/bin/convert", src, "-strip", os.path.join(cfg.shots, name)], timeout=30)


CASES = {
    "links_and_menu": links_and_menu,
    "menu_without_entries": menu_without_entries,
    "update_checks": update_checks,
    "update_refused": update_refused,
    "sign_in": sign_in,
    "mandatory_decline": mandatory_decline,
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("case", choices=sorted(CASES))
    args = p.parse_args()
    cfg = Config(args)
    work = os.path.join(cfg.build, "tests", "online", "runs", args.case)
    shutil.rmtree(work, ignore_errors=True)
    t0 = time.monotonic()
    try:
        CASES[args.case](cfg, work)
    except Failure as e:
        print("FAILED:", e)
        print("work folder (logs, screenshots):", work)
        return 1
    print("ok (%.1f s; work folder %s)" % (time.monotonic() - t0, work))
    return 0


if __name__ == "__main__":
    sys.exit(main())
