#!/usr/bin/python3
"""scripts/run.sh as a new user runs it, on the test display, in a run folder of the
test's own (VELMORA_RUN_DIR: a copy of the installer tests' template prefix) and with
what the build made (VELMORA_RUN_NO_BUILD=1):

    run_script.py --source SRC --build BUILD CASE

  second_file  a first run.sh starts the editor; a second `run.sh plan.dxf` hands the
               drawing to it and ends; the first editor, its web service and its prefix's
               wineserver keep running and the editor shows the drawing
  update       more menu's offer as the user meets it 6 s after the start: 立即更新, the
               download, the question; the editor ends, the installer (in Chinese: run.sh
               runs Wine under a Chinese locale) goes through its pages and installs the
               higher version into the run prefix; run.sh waits for it, then ends

Prints "ok" and exits 0, or prints what failed and exits 1.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "installer"))
from driver import Failure, check, screenshot, visible_windows, xdotool  # noqa: E402
from winprefix import Failure as PrefixFailure, PrivatePrefix, pe_version, wait_for  # noqa: E402

PRODUCT = "VelmoraCAD编辑器"


class Run:
    """One scripts/run.sh ARGS in the test's run folder."""

    def __init__(self, cfg, rundir, name, args=()):
        env = dict(os.environ)
        env.update(VELMORA_RUN_DIR=rundir, VELMORA_RUN_NO_BUILD="1", VELMORA_SHOT_DELAY="2")
        self.log = os.path.join(os.path.dirname(rundir), name + ".txt")
        self.proc = subprocess.Popen(["bash", os.path.join(cfg.source, "scripts", "run.sh")] + list(args),
                                     env=env, stdin=subprocess.DEVNULL, stdout=open(self.log, "wb"),
                                     stderr=subprocess.STDOUT, start_new_session=True)

    def output(self):
        return open(self.log, "rb").read().decode("utf-8", "replace")

    def alive(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("run.sh did not end within %d s; its output: %s" % (timeout, self.output()[-1500:]))

    def stop(self):
        """SIGTERM to run.sh alone: its own clean-up stops what it started."""
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


def prefix_processes(prefix):
    """(pid, command line) of the processes whose WINEPREFIX is `prefix`."""
    out = []
    tag = b"WINEPREFIX=" + prefix.encode() + b"\0"
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            line = open("/proc/%s/cmdline" % pid, "rb").read().replace(b"\0", b" ").decode("utf-8", "replace")
            env = open("/proc/%s/environ" % pid, "rb").read()
        except OSError:
            continue
        if tag in env:
            out.append((int(pid), line))
    return out


def service_of(run):
    """The port of the web service a run.sh started (its --parent-pid is that run)."""
    for pid, line in prefix_processes_any():
        if "server.py" in line and "--parent-pid %d " % run.proc.pid in line + " ":
            return pid, line
    return None


def prefix_processes_any():
    out = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                out.append((int(pid), open("/proc/%s/cmdline" % pid, "rb").read().replace(b"\0", b" ")
                            .decode("utf-8", "replace")))
            except OSError:
                pass
    return out


def run_folder(cfg, work):
    """A run folder with a ready prefix: a copy of the installer tests' template, its
    compiled locales beside it as velmora_prepare_prefix leaves them."""
    px = PrivatePrefix(cfg.build, os.path.join(work, "run")).create()
    template_locale = os.path.join(cfg.build, "tests", "installer", "template", "locale")
    if os.path.isdir(template_locale):
        shutil.copytree(template_locale, os.path.join(work, "run", "locale"), symlinks=True)
    return px


def main_window(timeout, title="^%s$" % PRODUCT):
    return wait_for(lambda: [w for w, g in visible_windows(title) if g[3] > 100], timeout,
                    "no editor window %r" % title)[0]


def case_second_file(cfg, work):
    px = run_folder(cfg, work)
    rundir = os.path.join(work, "run")
    first = Run(cfg, rundir, "first")
    second = None
    try:
        main_window(60)
        check(first.alive(), "the first run.sh ended: %s" % first.output()[-800:])
        svc = wait_for(lambda: service_of(first), 10, "the first run's web service is not running")
        drawing = os.path.join(work, "plan.dxf")
        shutil.copy(os.path.join(cfg.source, "tests", "installer", "plan.dxf"), drawing)
        second = Run(cfg, rundir, "second", ["Z:" + drawing.replace("/", "\\")])
        code = second.wait(120)
        check(code == 0, "the second run.sh ended with %r: %s" % (code, second.output()[-1500:]))
        main_window(20, "^plan.dxf - %s$" % PRODUCT)
        # Some seconds later (the second run's clean-up ended 6 s after the hand-over before):
        # the first editor, its service and its wineserver still there.
        time.sleep(8)
        screenshot(os.path.join(work, "after-second-run.png"))
        check(first.alive(), "the first run.sh ended after the second: %s" % first.output()[-1500:])
        main_window(5, "^plan.dxf - %s$" % PRODUCT)
        editors = [p for p, l in prefix_processes(px.prefix) if "VelmoraCAD.exe" in l]
        check(len(editors) == 1, "editor processes after the second run: %r" % editors)
        check(any(p == svc[0] for p, _ in prefix_processes_any()), "the first run's web service was stopped")
        check(any("wineserver" in l for _, l in prefix_processes(px.prefix)), "the prefix's wineserver was stopped")
    finally:
        first.stop()
        if second is not None:
            second.stop()
    # The first run's own end stops everything of the prefix.
    wait_for(lambda: not [l for _, l in prefix_processes(px.prefix) if "VelmoraCAD.exe" in l or "wineserver" in l],
             30, "the first run left processes: %r" % prefix_processes(px.prefix))


def case_update(cfg, work):
    px = run_folder(cfg, work)
    rundir = os.path.join(work, "run")
    sys.path.insert(0, os.path.join(cfg.source, "tests", "installer"))
    from installer_cases import Build  # noqa: E402
    b = Build(cfg.build)
    run = Run(cfg, rundir, "run")
    try:
        main_window(60)
        w, g = wait_for(lambda: visible_windows("^新版提示$"), 30, "no update announcement")[0]
        time.sleep(0.8)
        xdotool("mousemove", g[0] + 269, g[1] + 247)
        time.sleep(0.2)
        xdotool("click", "1")
        wait_for(lambda: visible_windows("^更新软件$"), 15, "no download window")
        w, g = wait_for(lambda: visible_windows("^提示$"), 60, "no question before the install")[0]
        time.sleep(0.5)
        xdotool("windowfocus", "--sync", w)
        time.sleep(0.3)
        xdotool("key", "Return")
        # The installer's pages, in Chinese, each confirmed with Return as its default button.
        setup = "^%s 安装" % PRODUCT
        wait_for(lambda: visible_windows(setup), 30,
                 "no Chinese installer window; run.sh said: %s" % run.output()[-1500:])
        screenshot(os.path.join(work, "installer.png"))
        end = time.monotonic() + 120
        page = 0
        while run.alive():
            check(time.monotonic() < end, "run.sh did not end after the installer")
            wins = visible_windows(setup)
            if wins:
                page += 1
                screenshot(os.path.join(work, "installer-page-%d.png" % page))
                xdotool("windowfocus", "--sync", wins[0][0])
                time.sleep(0.3)
                xdotool("key", "Return")
            time.sleep(1.5)
        exe = px.c("Program Files", "VelmoraCAD", "VelmoraCAD.exe")
        check(os.path.isfile(exe), "nothing installed in the run prefix; run.sh said: %s" % run.output()[-1500:])
        check(pe_version(exe) == b.new_version, "installed version %s" % pe_version(exe))
        check(run.proc.returncode == 0, "run.sh ended with %r" % run.proc.returncode)
        check("waiting for the programs it started" in run.output(), "run.sh did not wait: %s" % run.output())
    finally:
        run.stop()


class Config:
    def __init__(self, a):
        self.source = os.path.abspath(a.source)
        self.build = os.path.abspath(a.build)


CASES = {"second_file": case_second_file, "update": case_update}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("case", choices=sorted(CASES))
    a = p.parse_args()
    cfg = Config(a)
    work = os.path.join(cfg.build, "tests", "e2e", "runs", "run_" + a.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        CASES[a.case](cfg, work)
    except (Failure, PrefixFailure) as e:
        try:
            screenshot(os.path.join(work, "failure.png"))
        except Exception:
            pass
        print("FAILED %s: %s (work folder %s)" % (a.case, e, work))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
