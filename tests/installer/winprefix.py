"""A Wine prefix of a test's own, for tests that install the product: an installer
registers the drawing control and writes HKLM, which must never reach the prefix the
other tests share.

A template prefix is made once per build folder (scripts/wine-env.sh's recipe) and
copied for every run (about a second); the copy gets its own HOME and its own
wineserver, stopped by stop().
"""
import os
import shutil
import struct
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def wait_for(pred, timeout, what, step=0.2):
    end = time.monotonic() + timeout
    while True:
        got = pred()
        if got:
            return got
        if time.monotonic() > end:
            raise Failure(what)
        time.sleep(step)


def pe_version(path):
    """The file version a.b.c.d of a PE file's version resource (VS_FIXEDFILEINFO)."""
    data = open(path, "rb").read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    check(at >= 0, "%s has no version resource" % path)
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def _bash(script, env, timeout):
    r = subprocess.run(["bash", "-c", script], env=env, capture_output=True, text=True,
                       timeout=timeout, stdin=subprocess.DEVNULL)
    check(r.returncode == 0, "%s failed: %s" % (script, r.stderr[-1500:]))


class PrivatePrefix:
    def __init__(self, build, work):
        self.build = os.path.abspath(build)
        self.work = os.path.abspath(work)
        self.template = os.path.join(self.build, "tests", "installer", "template")
        self.prefix = os.path.join(self.work, "wineprefix")
        self.home = os.path.join(self.work, "home")
        self.started = False

    def env(self, extra=None):
        env = {k: v for k, v in os.environ.items()
               if k.lower() not in ("http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy")}
        env.update(WINEPREFIX=self.prefix, WINEARCH="win32", HOME=self.home,
                   WINEDEBUG=os.environ.get("VELMORA_WINEDEBUG", "-all,err+module"),
                   WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        env.update(extra or {})
        return env

    def create(self):
        """A fresh copy of the template (made first when there is none)."""
        env = dict(os.environ)
        os.makedirs(self.template, exist_ok=True)
        _bash('source "%s/scripts/wine-env.sh" && velmora_wine_env "%s" && velmora_prepare_prefix'
              % (SOURCE, self.template), env, 300)
        if os.path.exists(self.work):
            shutil.rmtree(self.work)
        os.makedirs(self.home)
        subprocess.run(["cp", "-a", os.path.join(self.template, "wineprefix"), self.prefix], check=True)
        # The user folders Wine links to the template's HOME become folders of this copy.
        users = os.path.join(self.prefix, "drive_c", "users")
        for user in os.listdir(users):
            for root, dirs, files in os.walk(os.path.join(users, user)):
                for d in list(dirs):
                    p = os.path.join(root, d)
                    if os.path.islink(p):
                        os.remove(p)
                        os.makedirs(p)
                        dirs.remove(d)
        return self

    def start(self):
        env = self.env()
        subprocess.run(["wineserver", "-p"], env=env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started = True
        subprocess.run(["wine", "rundll32", "user32.dll,GetDesktopWindow"], env=env, timeout=60,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def stop(self):
        if self.started:
            subprocess.run(["wineserver", "-k"], env=self.env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.started = False

    def __enter__(self):
        return self.create().start()

    def __exit__(self, *exc):
        self.stop()
        return False

    def wine(self, argv, timeout=120, env=None):
        """Runs a Windows program to its end: (exit code, output)."""
        try:
            r = subprocess.run(["wine"] + list(argv), env=self.env(env), capture_output=True,
                               timeout=timeout, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not end within %d s" % (argv[0], timeout))
        return r.returncode, (r.stdout + r.stderr).decode("utf-8", "replace")

    def spawn(self, argv, env=None, log=None):
        out = open(log, "wb") if log else subprocess.DEVNULL
        return subprocess.Popen(["wine"] + list(argv), env=self.env(env), stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT, start_new_session=True)

    def reg_export(self, key):
        """The key and its sub-keys as regedit exports them (text), or None when absent."""
        out = os.path.join(self.work, "export.reg")
        if os.path.exists(out):
            os.remove(out)
        self.wine(["regedit", "/E", "Z:" + out.replace("/", "\\"), key], timeout=60)
        if not os.path.exists(out):
            return None
        text = open(out, "rb").read().decode("utf-16")
        os.remove(out)
        return text.replace("\r", "")

    def reg_values(self, key):
        """{name: value} of one registry key ("" is the default value; texts unescaped,
        DWORDs as int), or None when the key is absent."""
        text = self.reg_export(key)
        if text is None:
            return None
        values, inside = {}, False
        for line in text.split("\n"):
            if line.startswith("["):
                inside = line[1:-1].lower() == key.lower()
                continue
            if not inside or "=" not in line:
                continue
            if line.startswith("@="):
                name, data = "", line[2:]
            else:
                i, name = 1, ""
                while line[i] != '"':
                    if line[i] == "\\":
                        i += 1
                    name += line[i]
                    i += 1
                data = line[i + 2:]
            if data.startswith('"'):
                v, i = "", 1
                while i < len(data) and data[i] != '"':
                    if data[i] == "\\":
                        i += 1
                    v += data[i]
                    i += 1
                values[name] = v
            elif data.startswith("dword:"):
                values[name] = int(data[6:], 16)
            else:
                values[name] = data
        return values

    def c(self, *parts):
        """A path under the prefix's drive C."""
        return os.path.join(self.prefix, "drive_c", *parts)

    def user_dir(self, *parts):
        users = os.path.join(self.prefix, "drive_c", "users")
        user = [u for u in os.listdir(users) if u not in ("Public",)][0]
        return os.path.join(users, user, *parts)
