#!/usr/bin/python3
"""Soak: the editor under simulated use for a long time, its resources sampled.

    soak.py --source SRC --build BUILD [--minutes 30] [--out DIR]

Every few seconds one user action in turn, all through the overlay: new, undo, redo,
the more menu opened and closed, the update check asked for from the menu (the web service offers no newer version: the box "当前已是最新版本"
appears and is confirmed), the mouse over the tool buttons. The web service answers all
along (the editor's own requests and the user-requested checks).

Every 30 s: the handle count and the GDI objects of the editor's process, from inside
Wine (tests/e2e/probe.cpp: GetProcessHandleCount and GetGuiResources answer 0 under Wine,
so the probe counts the process's entries of the system handle list and the used
entries of its GDI handle table), and its resident memory (/proc/PID/status VmRSS). The figures go to OUT/soak.csv; the summary (first sample after warm-up, last,
maximum, growth) is printed. Run by soak.sh, which gives it its own display and prefix.
"""
import argparse
import csv
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from driver import (Config, Failure, Session, boxes, check, click_more_item, discard_unsaved, new_popups,  # noqa: E402
                    wait_for, xdotool)


def dismiss_menus(s):
    """A menu still open after Esc is closed by a click on the overlay's drag area."""
    for _ in range(3):
        if not new_popups(s):
            return
        time.sleep(0.5)
        if new_popups(s):
            s.click_button("dragarea", settle=0.5)
    check(not new_popups(s), "a menu stays open: %r" % (new_popups(s),))


def rss_kb(pid):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return -1


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--minutes", type=float, default=30)
    p.add_argument("--out", default=None)
    args = p.parse_args()
    cfg = Config(args)
    out = args.out or os.path.join(cfg.build, "soak")
    os.makedirs(out, exist_ok=True)
    work = os.path.join(out, "run")
    shutil.rmtree(work, ignore_errors=True)
    rows = []
    actions = ["newbtn", "undobtn", "redobtn", "more", "hover", "update", "newbtn", "more"]
    counts = {a: 0 for a in actions}
    with Session(cfg, work, argv=["first"]) as s:
        s.check_overlay_over_main("at start")
        pid = s.unix_pid()
        cmdline = open("/proc/%d/cmdline" % pid, "rb").read().replace(b"\0", b" ").decode("utf-8", "replace")
        print("editor process %d: %s" % (pid, cmdline.strip()))
        t0 = time.monotonic()
        end = t0 + args.minutes * 60
        next_sample = t0
        i = 0
        while time.monotonic() < end:
            now = time.monotonic()
            if now >= next_sample:
                r = s.resources()
                row = {"t": round(now - t0, 1), "handles": r["wine_handles"], "gdi": r["wine_gdi"],
                       "rss_kb": rss_kb(pid), "commands": len(s.commands()), "requests": len(s.requests())}
                rows.append(row)
                print(row, flush=True)
                next_sample += 30
            check(s.responsive(5000), "the editor stopped answering at %.0f s" % (now - t0))
            check(not boxes(s) and not new_popups(s), "left open at %.0f s: %r" % (now - t0, new_popups(s)))
            a = actions[i % len(actions)]
            i += 1
            counts[a] += 1
            if a == "more":
                s.click_button("morebtn", settle=0.8)
                check(new_popups(s), "the more menu did not open at %.0f s" % (now - t0))
                xdotool("key", "Escape")
                dismiss_menus(s)
            elif a == "hover":
                _, (_, b) = s.windows()
                for x in range(400, 700, 60):
                    xdotool("mousemove", b[0] + x, b[1] + 18)
                    time.sleep(0.1)
            elif a == "update":
                asked = len(s.requests())
                click_more_item(s, "updateme")
                wait_for(lambda: boxes(s), 10, "no box after the update check at %.0f s" % (now - t0))
                check(boxes(s)[0][0] == "提示", "box %r" % (boxes(s),))
                check(len(s.requests()) > asked, "the update check sent no request at %.0f s" % (now - t0))
                xdotool("key", "Return")
                wait_for(lambda: not boxes(s), 8, "the box did not close on Enter")
            else:
                s.click_button(a, settle=0.3)
            time.sleep(2.5)
        r = s.resources()
        rows.append({"t": round(time.monotonic() - t0, 1), "handles": r["wine_handles"], "gdi": r["wine_gdi"], "rss_kb": rss_kb(pid), "commands": len(s.commands()),
                     "requests": len(s.requests())})
        s.click_button("closebtn", settle=0.2)
        # The new drawings left the welcome drawing unsaved: the close asks; discard it.
        discard_unsaved(s)
        code = s.wait_exit(30)
    with open(os.path.join(out, "soak.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=list(rows[0]))
        w.writeheader()
        w.writerows(rows)
    warm = rows[min(2, len(rows) - 1)]  # after the first minute: caches, fonts, menus made
    last = rows[-1]
    print("\nsoak: %.1f min, %d actions %r, exit code %d" % (last["t"] / 60, i, counts, code))
    print("%-10s %10s %10s %10s %10s" % ("figure", "at 1 min", "last", "max", "growth"))
    for k in ("handles", "gdi", "rss_kb"):
        print("%-10s %10d %10d %10d %10d" % (k, warm[k], last[k], max(r[k] for r in rows), last[k] - warm[k]))
    return 0 if code == 0 else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("FAILED:", e)
        sys.exit(1)
