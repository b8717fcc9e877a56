#!/usr/bin/python3
"""The installer as a user's machine meets it, in a Wine prefix of its own:

    installer_cases.py --build BUILD CASE

  signed     both installers carry a valid Authenticode signature of the build's
             certificate; a copy changed by one byte does not verify
  lifecycle  fresh install (files, control registration, Start menu, desktop shortcut,
             .dxf association, uninstall entry), the editor opened through the
             association, upgrade in place to the higher version while the editor runs
             (the installer waits for it), then uninstall: nothing of the program stays,
             the user's own files do; with /Purge the program's data of the user goes too
  peruser    /CurrentUser installs into the user's program folder with HKCU entries and
             its uninstaller removes them
  folder     /D=FOLDER (the last argument, unquoted, with a space) installs there, an
             upgrade without it stays there, the uninstaller removes it from there
  release    (Release build) every image the installers carry is stripped, names its
             debug information file with a .gnu_debuglink, and that file is beside it;
             configured with the public update key, the build holds no update key pair
  pages      the installer's pages as a user meets them: in the user's interface language
             (Chinese, English, Chinese for any other), the folder typed on the folder
             page used (screenshots of each page in the work folder)

Prints "ok" and exits 0, or prints what failed and exits 1.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winprefix import Failure, PrivatePrefix, check, pe_version, wait_for  # noqa: E402

PRODUCT_CN = "VelmoraCAD编辑器"
HKLM = "HKEY_LOCAL_MACHINE"
HKCU = "HKEY_CURRENT_USER"
UNINSTALL = r"\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraCAD"
APP_PATHS = r"\Software\Microsoft\Windows\CurrentVersion\App Paths\VelmoraCAD.exe"
CONTROL_CLSID = "{68D83553-8208-45B2-AE80-0AACCB59371B}"
FILES = ("VelmoraCAD.exe", "DuiLib.dll", "Sondrel.dll", "Sondrel.ini", "CADEditor.dll", "uninstall.exe")


class Build:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        d = os.path.join(self.build, "installer")
        names = sorted(n for n in os.listdir(d) if n.startswith("VelmoraCAD-") and n.endswith("-setup.exe"))
        check(len(names) == 2, "expected two installers in %s: %r" % (d, names))
        versions = sorted((tuple(int(p) for p in n[11:-10].split(".")), n) for n in names)
        self.old = os.path.join(d, versions[0][1])
        self.new = os.path.join(d, versions[1][1])
        self.old_version = ".".join(map(str, versions[0][0]))
        self.new_version = ".".join(map(str, versions[1][0]))
        self.cert = os.path.join(self.build, "keys", "dev-codesign-cert.pem")


def dos(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


def install(px, installer, *args, timeout=120):
    code, out = px.wine([installer, "/S"] + list(args), timeout=timeout)
    check(code == 0, "%s %r ended with %d: %s" % (os.path.basename(installer), args, code, out[-800:]))


def uninstall(px, folder, *args):
    """The uninstaller copies itself to %TEMP% and runs from there: wait until the
    folder it removes is gone."""
    code, out = px.wine([os.path.join(folder, "uninstall.exe"), "/S"] + list(args))
    check(code == 0, "uninstall ended with %d: %s" % (code, out[-800:]))
    wait_for(lambda: not os.path.exists(os.path.join(folder, "uninstall.exe")), 60,
             "the uninstaller did not finish")
    time.sleep(1.0)  # its last registry writes


def check_installed(px, root, folder, dos_folder, version):
    for f in FILES:
        check(os.path.isfile(os.path.join(folder, f)), "not installed: %s" % f)
    check(pe_version(os.path.join(folder, "VelmoraCAD.exe")) == version,
          "installed editor's version %s, expected %s" % (pe_version(os.path.join(folder, "VelmoraCAD.exe")), version))
    exe = dos_folder + "\\VelmoraCAD.exe"
    u = px.reg_values(root + UNINSTALL)
    check(u is not None, "no uninstall entry")
    check(u.get("DisplayName") == PRODUCT_CN and u.get("DisplayVersion") == version and
          u.get("Publisher") == "Velmora", "uninstall entry: %r" % u)
    check(isinstance(u.get("EstimatedSize"), int) and u["EstimatedSize"] > 1000, "size: %r" % u)
    check(u.get("UninstallString", "").startswith('"%s\\uninstall.exe"' % dos_folder), "uninstall: %r" % u)
    check(u.get("InstallLocation") == dos_folder, "location: %r" % u)
    # The control, registered by its own registration from the installed folder.
    server = px.reg_values(HKLM + r"\Software\Classes\CLSID\%s\InprocServer32" % CONTROL_CLSID)
    check(server is not None and server.get("", "").lower() == (dos_folder + "\\CADEditor.dll").lower(),
          "the control's server: %r" % server)
    cmd = px.reg_values(root + r"\Software\Classes\VelmoraCAD.dxf\shell\open\command")
    check(cmd == {"": '"%s" "%%1"' % exe}, "open command: %r" % cmd)
    icon = px.reg_values(root + r"\Software\Classes\VelmoraCAD.dxf\DefaultIcon")
    check(icon == {"": '"%s",0' % exe}, "icon: %r" % icon)
    ext = px.reg_values(root + r"\Software\Classes\.dxf")
    check(ext is not None and ext.get("") == "VelmoraCAD.dxf", ".dxf: %r" % ext)


def nothing_left(px, root, folder, start_menu):
    check(not os.path.exists(folder), "the program folder stays: %s" % folder)
    check(not os.path.exists(start_menu), "the Start-menu folder stays")
    for key in (UNINSTALL, APP_PATHS, r"\Software\VelmoraCAD", r"\Software\Classes\VelmoraCAD.dxf"):
        check(px.reg_values(root + key) is None, "the key stays: %s%s" % (root, key))
    ext = px.reg_values(root + r"\Software\Classes\.dxf")
    check(ext is None or "" not in ext, ".dxf still associated: %r" % ext)
    check(px.reg_values(HKLM + r"\Software\Classes\CLSID\%s" % CONTROL_CLSID) is None,
          "the control is still registered")


def case_signed(b, work):
    os.makedirs(work, exist_ok=True)
    for path in (b.old, b.new):
        r = subprocess.run(["osslsigncode", "verify", "-in", path, "-CAfile", b.cert],
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 0 and "Signature verification: ok" in r.stdout,
              "%s: %s" % (os.path.basename(path), r.stdout[-600:] + r.stderr[-600:]))
        bent = os.path.join(work, "bent.exe")
        data = bytearray(open(path, "rb").read())
        data[len(data) // 2] ^= 0x01
        open(bent, "wb").write(bytes(data))
        r = subprocess.run(["osslsigncode", "verify", "-in", bent, "-CAfile", b.cert],
                           capture_output=True, text=True, timeout=60)
        check(r.returncode != 0, "a changed installer still verifies: %s" % r.stdout[-400:])


def case_lifecycle(b, work):
    with PrivatePrefix(b.build, work) as px:
        folder = px.c("Program Files", "VelmoraCAD")
        dos_folder = r"C:\Program Files\VelmoraCAD"
        start_menu = px.c("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", PRODUCT_CN)
        desktop_lnk = px.c("users", "Public", "Desktop", PRODUCT_CN + ".lnk")

        # Fresh install, with the desktop shortcut.
        install(px, b.old, "/Desktop")
        check_installed(px, HKLM, folder, dos_folder, b.old_version)
        check(os.path.isfile(os.path.join(start_menu, PRODUCT_CN + ".lnk")), "no Start-menu entry")
        check(os.path.isfile(desktop_lnk), "no desktop shortcut")

        # The user's own data: a drawing and the program's settings folder.
        drawing = px.user_dir("Documents", "plan.dxf")
        shutil.copy(os.path.join(os.path.dirname(__file__), "plan.dxf"), drawing)
        settings = px.user_dir("AppData", "Local", "VelmoraCAD", "keep.txt")
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        open(settings, "w").write("the user's")

        # A drawing opened through its association (the shell's open verb): the installed
        # editor starts with the file as its argument.
        cad_log = os.path.join(work, "cad.log")
        env = {"CADCONTROL_LOG": dos(cad_log), "VELMORA_SERVICE_URL": "http://127.0.0.1:9/"}
        editor = px.spawn(["start", "/wait", r"C:\users\%s\Documents\plan.dxf" % os.path.basename(px.user_dir())],
                          env=env, log=os.path.join(work, "editor.txt"))
        running = wait_for(lambda: [l for _, l in _wine_processes(px) if "VelmoraCAD.exe" in l and "plan.dxf" in l],
                           30, "the association started no editor with the drawing")
        check(dos_folder + "\\VelmoraCAD.exe" in running[0], "not the installed editor: %r" % running)
        # It opens the drawing (its control is told to open that file) and names it in its title.
        def loaded():
            lines = open(cad_log, encoding="utf-8", errors="replace").read().split("\n") \
                if os.path.exists(cad_log) else []
            return any("<load file=" in l and "plan.dxf" in l and lines[i + 1:i + 2] == ["-> OK"]
                       for i, l in enumerate(lines))
        wait_for(loaded, 30, "the installed editor did not open the drawing")
        wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                         "^plan.dxf - %s$" % PRODUCT_CN],
                                        capture_output=True, timeout=15).stdout.strip(), 30,
                 "the installed editor's window does not name the drawing")

        # Upgrade while the editor runs: the installer waits and replaces nothing meanwhile.
        upgrade = px.spawn([b.new, "/S"], log=os.path.join(work, "upgrade.txt"))
        time.sleep(4)
        check(upgrade.poll() is None, "the installer did not wait for the running editor")
        check(pe_version(os.path.join(folder, "VelmoraCAD.exe")) == b.old_version,
              "a file was replaced while the editor ran")
        for pid, line in _wine_processes(px):
            if "VelmoraCAD.exe" in line:
                os.kill(pid, 9)
        editor.wait(timeout=30)
        check(upgrade.wait(timeout=90) == 0, "the upgrade failed: %r" % upgrade.returncode)
        check_installed(px, HKLM, folder, dos_folder, b.new_version)
        check(os.path.isfile(desktop_lnk), "the upgrade lost the desktop shortcut")

        # Uninstall: nothing of the program stays; the user's files do.
        uninstall(px, folder)
        nothing_left(px, HKLM, folder, start_menu)
        check(not os.path.exists(desktop_lnk), "the desktop shortcut stays")
        check(os.path.isfile(drawing), "the user's drawing was removed")
        check(os.path.isfile(settings), "the user's settings were removed without being asked")

        # Asked to (/Purge), the uninstaller also removes the user's data of the program.
        install(px, b.old)
        uninstall(px, folder, "/Purge")
        check(not os.path.exists(os.path.dirname(settings)), "/Purge left the user's data of the program")
        check(os.path.isfile(drawing), "/Purge removed the user's drawing")


def case_peruser(b, work):
    with PrivatePrefix(b.build, work) as px:
        install(px, b.old, "/CurrentUser")
        folder = px.user_dir("AppData", "Local", "Programs", "VelmoraCAD")
        check(os.path.isfile(os.path.join(folder, "VelmoraCAD.exe")), "not installed into the user's folder")
        check(not os.path.exists(px.c("Program Files", "VelmoraCAD")), "installed per machine")
        u = px.reg_values(HKCU + UNINSTALL)
        check(u is not None and u.get("DisplayVersion") == b.old_version, "per-user uninstall entry: %r" % u)
        check(px.reg_values(HKLM + UNINSTALL) is None, "a per-machine uninstall entry")
        check(u.get("UninstallString", "").endswith("/CurrentUser"), "uninstall mode: %r" % u)
        start_menu = px.user_dir("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", PRODUCT_CN)
        check(os.path.isfile(os.path.join(start_menu, PRODUCT_CN + ".lnk")), "no per-user Start-menu entry")
        uninstall(px, folder, "/CurrentUser")
        nothing_left(px, HKCU, folder, start_menu)


def case_folder(b, work):
    with PrivatePrefix(b.build, work) as px:
        dos_folder = r"C:\Tools\Velmora CAD"
        folder = px.c("Tools", "Velmora CAD")
        # Wine joins the arguments with spaces, quoting those with one: the folder's two
        # words as two arguments reach the installer unquoted, as typed in a console.
        def setup(installer, *args):
            code, out = px.wine([installer] + list(args), timeout=120)
            check(code == 0, "%r ended with %d: %s" % (args, code, out[-600:]))
        setup(b.old, "/S", *("/D=" + dos_folder).split(" "))
        check_installed(px, HKLM, folder, dos_folder, b.old_version)
        check(not os.path.exists(px.c("Program Files", "VelmoraCAD")), "installed into Program Files too")
        check(px.reg_values(HKLM + r"\Software\VelmoraCAD").get("InstallDir") == dos_folder, "InstallDir")
        # The upgrade finds the program where it is.
        setup(b.new, "/S")
        check_installed(px, HKLM, folder, dos_folder, b.new_version)
        check(not os.path.exists(px.c("Program Files", "VelmoraCAD")), "the upgrade went to Program Files")
        start_menu = px.c("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", PRODUCT_CN)
        uninstall(px, folder)
        nothing_left(px, HKLM, folder, start_menu)


def case_release(b, work):
    import re
    # Configured with the product's public update key: no private update key in the build.
    cache = open(os.path.join(b.build, "CMakeCache.txt"), encoding="utf-8").read()
    if re.search(r"^VELMORA_UPDATE_PUBKEY_PEM:FILEPATH=.+$", cache, re.M):
        keys = os.path.join(b.build, "keys")
        for name in os.listdir(keys):
            if name.startswith("dev-update-key"):
                raise Failure("a development update key in a build with the product's key: %s" % name)
    for installer in (b.old, b.new):
        stage = installer + ".stage"
        images = sorted(n for n in os.listdir(stage) if n.lower().endswith((".exe", ".dll")))
        check(len(images) == 4, "images in %s: %r" % (stage, images))
        for name in images:
            r = subprocess.run(["i686-w64-mingw32-objdump", "-h", os.path.join(stage, name)],
                               capture_output=True, text=True, timeout=60)
            sections = re.findall(r"^\s*\d+\s+(\S+)", r.stdout, re.M)
            check(sections, "no sections of %s: %s" % (name, r.stderr[-300:]))
            debug = [x for x in sections if x.startswith(".debug")]
            check(not debug, "%s carries debug sections %r" % (name, debug))
            check(".gnu_debuglink" in sections, "%s names no debug information file" % name)
            r = subprocess.run(["i686-w64-mingw32-objdump", "-t", os.path.join(stage, name)],
                               capture_output=True, text=True, timeout=60)
            check("no symbols" in r.stdout + r.stderr or len(r.stdout.splitlines()) < 8,
                  "%s is not stripped: %s" % (name, r.stdout[:300]))
            # The debug information file beside the built image, with the sections.
            found = [os.path.join(root, name + ".debug") for root, dirs, files in os.walk(b.build)
                     if name + ".debug" in files and "wineprefix" not in root and "runs" not in root]
            check(found, "no %s.debug in the build" % name)
            r = subprocess.run(["i686-w64-mingw32-objdump", "-h", found[0]], capture_output=True, text=True,
                               timeout=60)
            check(".debug_info" in r.stdout, "%s holds no debug information" % found[0])


def _visible(title_regex):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_regex],
                       capture_output=True, text=True, timeout=15)
    return r.stdout.split()


def _locale_env(work, name):
    """LANG/LC_ALL for a Wine program under the compiled locale NAME (zh_CN, de_DE)."""
    loc = os.path.join(work, "locale")
    os.makedirs(loc, exist_ok=True)
    if not os.path.isdir(os.path.join(loc, name + ".UTF-8")):
        subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(loc, name + ".UTF-8")],
                       capture_output=True, timeout=120)
    check(os.path.isdir(os.path.join(loc, name + ".UTF-8")), "localedef %s failed" % name)
    return {"LOCPATH": loc, "LANG": name + ".UTF-8", "LC_ALL": name + ".UTF-8"}


def case_pages(b, work):
    with PrivatePrefix(b.build, work) as px:
        # The language: the title of its first page.
        for locale, title in ((None, "%s Setup" % PRODUCT_CN), ("de_DE", "%s 安装" % PRODUCT_CN),
                              ("zh_CN", "%s 安装" % PRODUCT_CN)):
            env = _locale_env(work, locale) if locale else {"LANG": "C.UTF-8"}
            setup = px.spawn([b.old], env=env, log=os.path.join(work, "setup-%s.txt" % locale))
            try:
                wins = wait_for(lambda: _visible("^%s" % PRODUCT_CN), 30, "no installer window (%s)" % locale)
                time.sleep(1.0)
                subprocess.run(["import", "-window", "root", os.path.join(work, "first-page-%s.png" % locale)],
                               timeout=20)
                got = subprocess.run(["xdotool", "getwindowname", wins[0]], capture_output=True,
                                     text=True, timeout=10).stdout.strip()
                check(got == title, "under %s the installer is titled %r, expected %r" % (locale, got, title))
                if locale != "zh_CN":
                    continue
                # Through the pages with Return (each page's default button), the folder typed
                # on the folder page (the fourth).
                def step(keys, shot):
                    subprocess.run(["xdotool", "windowfocus", "--sync", wins[0]], timeout=10)
                    time.sleep(0.4)
                    subprocess.run(["xdotool", "key"] + keys, timeout=10)
                    time.sleep(1.2)
                    subprocess.run(["import", "-window", "root", os.path.join(work, shot)], timeout=20)
                step(["Return"], "page-2-mode.png")
                step(["Return"], "page-3-components.png")
                step(["Return"], "page-4-folder.png")
                subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace", "End", "shift+Home", "BackSpace"], timeout=10)
                subprocess.run(["xdotool", "type", "--delay", "30", r"C:\Users Tools\VelmoraCAD"], timeout=60)
                time.sleep(0.5)
                subprocess.run(["import", "-window", "root", os.path.join(work, "page-4-typed.png")], timeout=20)
                step(["Return"], "page-5-install.png")
                folder = px.c("Users Tools", "VelmoraCAD")
                wait_for(lambda: os.path.isfile(os.path.join(folder, "uninstall.exe")), 60,
                         "nothing installed into the folder typed on the folder page")
                time.sleep(2.0)
                subprocess.run(["import", "-window", "root", os.path.join(work, "page-6-finish.png")], timeout=20)
                step(["Return"], "after-finish.png")
                check(setup.wait(timeout=60) == 0, "the installer ended with %r" % setup.returncode)
                check_installed(px, HKLM, folder, r"C:\Users Tools\VelmoraCAD", b.old_version)
                check(not os.path.exists(px.c("Program Files", "VelmoraCAD")), "installed into Program Files too")
            finally:
                if setup.poll() is None:
                    os.killpg(setup.pid, 9)
                    setup.wait(timeout=30)
                wait_for(lambda: not _visible("^%s" % PRODUCT_CN), 20, "the installer's window stays")


def _wine_processes(px):
    """(pid, command line) of the processes running in this prefix."""
    out = []
    tag = b"WINEPREFIX=" + px.prefix.encode() + b"\0"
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


CASES = {"signed": case_signed, "lifecycle": case_lifecycle, "peruser": case_peruser,
         "folder": case_folder, "pages": case_pages, "release": case_release}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("case", choices=sorted(CASES))
    a = p.parse_args()
    b = Build(a.build)
    work = os.path.join(b.build, "tests", "installer", "runs", a.case)
    try:
        CASES[a.case](b, work)
    except Failure as e:
        print("FAILED %s: %s (work folder %s)" % (a.case, e, work))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
