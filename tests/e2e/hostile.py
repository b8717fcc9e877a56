#!/usr/bin/python3
"""Drawings made to take a viewer down, opened in the running editor as a user opens
them: by the command line, by a second start of the program and through the open
dialog. For each the editor must live on, answer, show what it could prepare (with the
control's notice where it could not prepare all), and close at once on request.

    hostile.py --source SRC --build BUILD [--big] [FILE...]

Writes a table (file, way, answer, seconds to the answer, seconds until the window
answers, seconds until the picture is prepared, notice, peak memory; seconds to close) to the work folder's table.txt and prints it. `--big` also opens the
drawings of 2 and 5 million entities (generated here, a few hundred MB each).
"""
import argparse
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Config, Failure, Session, check, pixels, run, screenshot, wait_for, dos_path  # noqa: E402
from scenarios import OPEN_DIALOG, load_text  # noqa: E402

SMALL = ["nested-minsert.dxf", "deep-blocks-7.dxf", "deep-blocks-9.dxf", "fibonacci-blocks.dxf",
         "hidden-arrays-2.dxf", "hidden-arrays-3.dxf", "bulge-polyline.dxf", "huge-linetype.dxf",
         "million-fit-spline.dxf", "cr-only.dxf"]
BIG = ["entities-2m.dxf", "entities-5m.dxf"]
NOTICE = bytes((255, 236, 179))  # the notice band's colour
PREPARING = (bytes((16, 124, 16)), bytes((190, 225, 190)))  # the bar and its track while preparing


def peak_kb(pid):
    """Peak resident memory (VmHWM) of a Unix process, in KB, or 0."""
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def editor_pid(s):
    """The Unix process of the editor's program (wine-run.sh starts it as a child)."""
    out = run(["pgrep", "-f", "-s", str(s.proc.pid), "VelmoraCAD.exe"]).stdout.split()
    pids = [int(p) for p in out if int(p) != s.proc.pid]
    return max(pids) if pids else s.proc.pid


def window_pixels(s, path):
    x, y, w, h = s.windows()[0][1]
    return pixels(path, "%dx%d+%d+%d" % (w, h, x, y)), w


def notice_shown(s, work, tag):
    """After the picture is prepared (the preparing bar gone, 120 s at most): whether the
    notice shows, and the seconds the preparing took."""
    t0 = time.monotonic()
    while True:
        shot = screenshot(os.path.join(work, "%s.png" % tag))
        data, w = window_pixels(s, shot)
        if sum(data.count(c) for c in PREPARING) < w // 4 or time.monotonic() - t0 > 120:
            break
        check(s.alive(), "the editor ended while preparing %s" % tag)
        time.sleep(0.5)
    return data.count(NOTICE) > w, time.monotonic() - t0  # at least a row's worth of the band


def answered(s, fragment, timeout):
    """The status of the control's answer to a command containing `fragment` and the
    seconds it took."""
    t0 = time.monotonic()
    hits = s.wait_command(fragment, timeout=timeout)
    return hits[-1][1], time.monotonic() - t0


def one(cfg, work, path, table, answer_timeout):
    name = os.path.basename(path)
    copies = {}
    for way in ("second", "dialog", "busy"):
        copies[way] = os.path.join(os.path.dirname(path), way + "-" + name)
        shutil.copyfile(path, copies[way])
    tag = name.replace(".dxf", "")
    with Session(cfg, os.path.join(work, tag), argv=[dos_path(path)]) as s:
        s.windows(timeout=60)
        pid = editor_pid(s)
        def row(way, status, secs):
            # Seconds until the main window answers again (the view may still be preparing).
            t0 = time.monotonic()
            while not s.responsive(1000):
                check(s.alive(), "%s: the editor ended after the %s" % (name, way))
                check(time.monotonic() - t0 < 120, "%s: no answer for 120 s after the %s" % (name, way))
            live = time.monotonic() - t0
            time.sleep(0.5)
            notice, prep = notice_shown(s, work, "%s-%s" % (tag, way.replace(" ", "-")))
            table.append((name, way, status, "%.1f" % secs, "%.1f" % live, "%.1f" % prep, notice,
                          peak_kb(pid) // 1024))
        status, secs = answered(s, load_text(path), answer_timeout)
        row("command line", status, secs)

        second = Session(cfg, os.path.join(work, tag, "second"), argv=[dos_path(copies["second"])],
                         with_server=False)
        second.env = dict(s.env)
        second.start()
        check(second.wait_exit(30) == 0, "%s: the second start did not end with 0" % name)
        status, secs = answered(s, load_text(copies["second"]), answer_timeout)
        row("second start", status, secs)

        s.click_button("openbtn")
        w, _ = s.dialog(OPEN_DIALOG, timeout=20)
        s.type_path(w, copies["dialog"])
        t0 = time.monotonic()
        opens = lambda: [c for c in s.commands() if 'text="Open"' in c[0]]  # noqa: E731
        wait_for(lambda: opens() and opens()[-1][1] is not None, answer_timeout,
                 "%s: no answer to the open dialog" % name)
        secs = time.monotonic() - t0
        status = opens()[-1][1]
        row("open dialog", status, secs)

        # Once more by a second start, and the close button pressed at once, while the
        # view may still be preparing it: the editor ends within seconds.
        busy = Session(cfg, os.path.join(work, tag, "busy"), argv=[dos_path(copies["busy"])], with_server=False)
        busy.env = dict(s.env)
        busy.start()
        check(busy.wait_exit(30) == 0, "%s: the last start did not end with 0" % name)
        answered(s, load_text(copies["busy"]), answer_timeout)
        t0 = time.monotonic()
        s.click_button("closebtn", settle=0.2)
        code = s.wait_exit(30)
        secs = time.monotonic() - t0
        table.append((name, "close at once", "exit %d" % code, "%.1f" % secs, "", "", "", ""))
        check(code == 0, "%s: exit code %r after the close button" % (name, code))
        check(secs < 10, "%s: the editor took %.1f s to close" % (name, secs))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--big", action="store_true")
    p.add_argument("files", nargs="*")
    args = p.parse_args()
    cfg = Config(args)
    work = os.path.join(cfg.build, "tests", "e2e", "runs", "hostile")
    shutil.rmtree(work, ignore_errors=True)
    files = os.path.join(work, "files")
    names = args.files or (SMALL + (BIG if args.big else []))
    r = run(["/usr/bin/python3", os.path.join(cfg.source, "tests", "cadcontrol", "hostile", "make_hostile.py"),
             files] + names, timeout=1200)
    if r.returncode != 0:
        print("FAILED: make_hostile.py:", r.stderr)
        return 1
    table = []
    t0 = time.monotonic()
    failed = None
    try:
        for name in names:
            one(cfg, work, os.path.join(files, name), table, 600 if name in BIG else 60)
    except Failure as e:
        failed = e
    fmt = "%-24s %-13s %-40s %6s %6s %6s %-6s %s"
    lines = [fmt % ("file", "way", "answer", "s", "live s", "prep s", "notice", "peak MB")]
    for r in table:
        lines.append(fmt % tuple(str(v)[:40] for v in r))
    text = "\n".join(lines) + "\n"
    open(os.path.join(work, "table.txt"), "w").write(text)
    print(text)
    if failed:
        print("FAILED:", failed)
        print("work folder (logs, screenshots):", work)
        return 1
    print("ok (%.1f s; work folder %s)" % (time.monotonic() - t0, work))
    return 0


if __name__ == "__main__":
    sys.exit(main())
