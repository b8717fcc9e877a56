#!/usr/bin/python3
"""Tests of the local web service: every endpoint, each fault mode, scopes, the request
log, installer signing, and that the service ends with its parent and on SIGTERM."""
import base64
import shutil
import hashlib
import http.client
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

SERVER = sys.argv.pop(1) if len(sys.argv) > 1 and sys.argv[1].endswith(".py") else os.path.join(
    os.path.dirname(__file__), "..", "..", "webservice", "server.py")


def start(tmp, *extra):
    """(process, port, control token) of a service started for this test."""
    port_file = os.path.join(tmp, "port")
    if os.path.exists(port_file):
        os.remove(port_file)
    proc = subprocess.Popen([sys.executable, SERVER, "--port", "0", "--port-file", port_file,
                             "--parent-pid", str(os.getpid())] + list(extra),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for _ in range(100):
        if os.path.exists(port_file) and open(port_file).read().strip():
            port, token = open(port_file).read().split()
            return proc, int(port), token
        if proc.poll() is not None:
            raise RuntimeError(proc.stderr.read().decode())
        time.sleep(0.05)
    proc.kill()
    raise RuntimeError("service did not start")


class ServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="velmora-ws-")
        cls.key = os.path.join(cls.tmp, "key.pem")
        subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", cls.key],
                       check=True, capture_output=True)
        cls.installer = os.path.join(cls.tmp, "setup.exe")
        with open(cls.installer, "wb") as f:
            f.write(b"MZ" + os.urandom(3000))
        cls.log = os.path.join(cls.tmp, "requests.jsonl")
        cls.proc, cls.port, cls.token = start(cls.tmp, "--key", cls.key, "--installer", cls.installer,
                                              "--log", cls.log)

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        cls.proc.wait(10)
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def url(self, path, scope=None):
        return "http://127.0.0.1:%d%s%s" % (self.port, "/t/%s" % scope if scope else "", path)

    def get(self, path, scope=None, method="GET", body=None, timeout=10, token=None):
        """A request; control calls carry the service's token unless `token` names another
        ("" for none)."""
        headers = {}
        token = self.token if token is None else token
        if token:
            headers["X-Velmora-Control-Token"] = token
        req = urllib.request.Request(self.url(path, scope), method=method, headers=headers,
                                     data=body.encode() if body is not None else None)
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def json(self, path, scope=None, method="GET", body=None):
        status, data = self.get(path, scope, method, body)
        return status, json.loads(data.decode("utf-8"))

    def fault(self, scope, **f):
        status, r = self.json("/_control/faults", scope, "POST", json.dumps(f))
        self.assertEqual((status, r["code"]), (200, 0), f)

    def test_endpoints_with_demo_data(self):
        s, r = self.json("/api/v1/config")
        self.assertEqual(r, {"code": 0, "helpqq": "800123456"})
        s, r = self.json("/api/v1/software/recommended")
        self.assertEqual(len(r["list"]), 3)
        for e in r["list"]:
            self.assertEqual(set(e), {"regkey", "literal", "url", "tooltip"})
            self.assertTrue(e["url"].startswith("http://"))
        self.assertEqual(r["list"][0]["literal"], "维墨 PDF 阅读器")
        s, r = self.json("/api/v1/version/newest?current=2.5.0.0&pattern=1")
        self.assertEqual(r["code"], 0)
        self.assertEqual(r["exeName"], "VelmoraCAD-setup.exe")
        self.assertIs(r["mandatory"], False)
        self.assertTrue(r["msg"].startswith("本次更新"))
        s, r2 = self.json("/api/v1/version/newest?current=2.6.0.0&pattern=0")
        self.assertEqual(r2, {"code": 1, "msg": "当前已是最新版本"})
        s, r3 = self.json("/api/v1/version/newest?current=10.0&pattern=0")
        self.assertEqual(r3["code"], 1)
        s, u = self.json("/api/v1/user?unionid=o6_demo_wang&mode=0")
        self.assertEqual(u["nickname"], "设计师小王")
        self.assertTrue(u["headimgurl"].endswith("/files/headimg/wang.png"))
        status, png = self.get(u["headimgurl"][len("http://127.0.0.1:%d" % self.port):])
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(self.json("/api/v1/user?unionid=")[1], {"code": 1, "msg": "用户未登录"})
        self.assertEqual(self.json("/api/v1/user?unionid=x")[1]["code"], 2)
        self.assertEqual(self.json("/api/v1/nothing")[0], 404)

    def test_installer_is_served_and_signed(self):
        s, r = self.json("/api/v1/version/newest?current=1.0")
        path = r["url"][len("http://127.0.0.1:%d" % self.port):]
        status, data = self.get(path)
        self.assertEqual(data, open(self.installer, "rb").read())
        self.assertEqual(r["sha256"], hashlib.sha256(data).hexdigest())
        raw = base64.b64decode(r["signature"])
        self.assertEqual(len(raw), 64)
        # r||s back to DER and checked with openssl against the public key.
        def der_int(b):
            b = b.lstrip(b"\0") or b"\0"
            if b[0] & 0x80:
                b = b"\0" + b
            return b"\x02" + bytes([len(b)]) + b
        body = der_int(raw[:32]) + der_int(raw[32:])
        der = b"\x30" + bytes([len(body)]) + body
        sig = os.path.join(self.tmp, "sig.der")
        pub = os.path.join(self.tmp, "pub.pem")
        open(sig, "wb").write(der)
        subprocess.run(["openssl", "ec", "-in", self.key, "-pubout", "-out", pub], check=True, capture_output=True)
        ok = subprocess.run(["openssl", "dgst", "-sha256", "-verify", pub, "-signature", sig, self.installer],
                            capture_output=True)
        self.assertEqual(ok.returncode, 0, ok.stdout + ok.stderr)
        tampered = self.installer + ".bad"
        open(tampered, "wb").write(data + b"x")
        bad = subprocess.run(["openssl", "dgst", "-sha256", "-verify", pub, "-signature", sig, tampered],
                             capture_output=True)
        self.assertNotEqual(bad.returncode, 0)

    def verify(self, data, raw_sig):
        """True when the 64-byte r||s signature over SHA-256(data) verifies with the key."""
        def der_int(b):
            b = b.lstrip(b"\0") or b"\0"
            if b[0] & 0x80:
                b = b"\0" + b
            return b"\x02" + bytes([len(b)]) + b
        body = der_int(raw_sig[:32]) + der_int(raw_sig[32:])
        sig = os.path.join(self.tmp, "rec.sig")
        pub = os.path.join(self.tmp, "pub.pem")
        msg = os.path.join(self.tmp, "rec.txt")
        open(sig, "wb").write(b"\x30" + bytes([len(body)]) + body)
        open(msg, "wb").write(data)
        subprocess.run(["openssl", "ec", "-in", self.key, "-pubout", "-out", pub], check=True, capture_output=True)
        return subprocess.run(["openssl", "dgst", "-sha256", "-verify", pub, "-signature", sig, msg],
                              capture_output=True).returncode == 0

    def test_the_offer_carries_a_signed_record_of_the_installer(self):
        s, r = self.json("/api/v1/version/newest?current=2.5.0.0")
        data = open(self.installer, "rb").read()
        lines = r["record"].split("\n")
        self.assertEqual(lines[0], "VelmoraCAD-update-record 1")
        fields = dict(l.split("=", 1) for l in lines[1:-1])
        self.assertEqual(list(fields), ["version", "name", "size", "sha256", "expires"])
        self.assertEqual(lines[-1], "")
        self.assertEqual(fields["version"], r["version"])
        self.assertEqual(fields["name"], r["exeName"])
        self.assertEqual(int(fields["size"]), len(data))
        self.assertEqual(fields["sha256"], hashlib.sha256(data).hexdigest())
        self.assertGreater(int(fields["expires"]), time.time() + 6 * 24 * 3600)
        raw = base64.b64decode(r["recordSignature"])
        self.assertEqual(len(raw), 64)
        self.assertTrue(self.verify(r["record"].encode(), raw))
        self.assertFalse(self.verify(r["record"].replace("size=", "size=1").encode(), raw))

        # A scope's record can be bent (the editor's refusals are tested with these); it
        # stays validly signed.
        scope = "record"
        self.json("/_control/data", scope, "POST",
                  json.dumps({"record": {"version": "2.4.0.0", "expires_in": -60, "name": "x.exe", "size": 7}}))
        s, r = self.json("/api/v1/version/newest?current=2.5.0.0", scope)
        fields = dict(l.split("=", 1) for l in r["record"].split("\n")[1:-1])
        self.assertEqual((fields["version"], fields["name"], fields["size"]), ("2.4.0.0", "x.exe", "7"))
        self.assertLess(int(fields["expires"]), time.time())
        self.assertTrue(self.verify(r["record"].encode(), base64.b64decode(r["recordSignature"])))

    def test_chunked_file_modes(self):
        scope = "chunks"
        data = open(self.installer, "rb").read()
        self.fault(scope, endpoint="/files/", mode="chunked", extra=5000)
        st, got = self.get("/files/VelmoraCAD-setup.exe", scope)
        self.assertEqual(got, data + b"\0" * 5000)
        self.fault(scope, endpoint="/files/", mode="chunkcut")
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        c.request("GET", "/t/%s/files/VelmoraCAD-setup.exe" % scope)
        resp = c.getresponse()
        self.assertEqual(resp.getheader("Transfer-Encoding"), "chunked")
        with self.assertRaises(http.client.IncompleteRead):
            resp.read()

    def test_sign_in_session_is_confirmed_by_the_control_call(self):
        scope = "signin"
        s, r = self.json("/api/v1/login/session?mode=0", scope, "POST", "")
        self.assertEqual(r["code"], 0)
        sid = r["session"]
        self.assertRegex(r["signcode"], r"^\d{3} \d{3}$")
        self.assertEqual(self.json("/api/v1/login/session/" + sid, scope)[1], {"code": 0, "state": "pending"})
        self.assertEqual(self.json("/api/v1/login/session/" + sid + "/confirm", scope, "POST", "{}")[1]["code"], 0)
        s, done = self.json("/api/v1/login/session/" + sid, scope)
        self.assertEqual(done["state"], "confirmed")
        self.assertEqual(done["unionid"], "o6_demo_wang")
        self.assertEqual(done["nickname"], "设计师小王")
        self.assertEqual(self.json("/api/v1/login/session/unknown", scope)[1]["code"], 3)
        # In another scope the session does not exist.
        self.assertEqual(self.json("/api/v1/login/session/" + sid, "other")[1]["code"], 3)

    def test_demo_mode_confirms_by_itself(self):
        tmp = tempfile.mkdtemp(prefix="velmora-ws-demo-")
        proc, port, _ = start(tmp, "--demo", "--confirm-after", "0.5")
        try:
            def call(path, method="GET"):
                c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
                c.request(method, path, body=b"" if method == "POST" else None)
                return json.loads(c.getresponse().read())
            sid = call("/api/v1/login/session", "POST")["session"]
            self.assertEqual(call("/api/v1/login/session/" + sid)["state"], "pending")
            time.sleep(0.7)
            self.assertEqual(call("/api/v1/login/session/" + sid)["state"], "confirmed")
        finally:
            proc.terminate()
            self.assertEqual(proc.wait(10), 0)

    def test_fault_modes(self):
        scope = "faults"
        ep = "/api/v1/config"
        cases = [
            ("status", {"status": 503}, lambda st, b: self.assertEqual(st, 503)),
            ("status", {"status": 429}, lambda st, b: self.assertEqual(st, 429)),
            ("array", {}, lambda st, b: self.assertIsInstance(json.loads(b), list)),
            ("wrongtypes", {}, lambda st, b: self.assertIsInstance(json.loads(b)["helpqq"], dict)),
            ("huge", {}, lambda st, b: self.assertGreater(len(b), 2 * 1024 * 1024)),
            ("html", {}, lambda st, b: self.assertTrue(b.startswith(b"<html>"))),
            ("empty", {}, lambda st, b: self.assertEqual(b, b"")),
        ]
        for mode, extra, check in cases:
            with self.subTest(mode=mode, **extra):
                self.fault(scope, endpoint=ep, mode=mode, **extra)
                st, body = self.get(ep, scope)
                check(st, body)
        # The fault is scoped: the root and other scopes are untouched.
        self.assertEqual(self.json(ep)[1]["helpqq"], "800123456")
        self.assertEqual(self.json(ep, "else")[1]["helpqq"], "800123456")

        # delay: late but complete.
        self.fault(scope, endpoint=ep, mode="delay", delay=0.6)
        t = time.monotonic()
        self.assertEqual(self.json(ep, scope)[1]["code"], 0)
        self.assertGreaterEqual(time.monotonic() - t, 0.55)

        # truncated: half the announced body, then the connection ends.
        self.fault(scope, endpoint=ep, mode="truncated")
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        c.request("GET", "/t/%s%s" % (scope, ep))
        resp = c.getresponse()
        with self.assertRaises(http.client.IncompleteRead):
            resp.read()

        # stall: half the body, then nothing until the client gives up.
        self.fault(scope, endpoint=ep, mode="stall", delay=5)
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=0.8)
        c.request("GET", "/t/%s%s" % (scope, ep))
        resp = c.getresponse()
        t = time.monotonic()
        with self.assertRaises(OSError):
            resp.read()
        self.assertGreaterEqual(time.monotonic() - t, 0.7)

        # reset: the connection is dropped without an answer.
        self.fault(scope, endpoint=ep, mode="reset")
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        c.request("GET", "/t/%s%s" % (scope, ep))
        with self.assertRaises((ConnectionError, http.client.HTTPException, OSError)):
            c.getresponse().read()

        # count: the fault applies that many times, then the endpoint is well again.
        self.fault(scope, endpoint=ep, mode="status", status=500, count=1)
        self.assertEqual(self.get(ep, scope)[0], 500)
        self.assertEqual(self.get(ep, scope)[0], 200)

        # a file endpoint can be slowed down: the bytes still arrive complete.
        self.fault(scope, endpoint="/files/", mode="slow", rate=20000)
        t = time.monotonic()
        st, data = self.get("/files/VelmoraCAD-setup.exe", scope)
        self.assertEqual(data, open(self.installer, "rb").read())
        self.assertGreaterEqual(time.monotonic() - t, 0.1)

        self.assertEqual(self.json("/_control/faults", scope, "DELETE")[1]["code"], 0)
        self.assertEqual(self.json(ep, scope)[1]["code"], 0)
        # bad control calls are refused
        self.assertEqual(self.get("/_control/faults", scope, "POST", '{"endpoint":"/x","mode":"boom"}')[0], 400)

    def test_requests_are_recorded_per_scope_and_logged(self):
        scope = "records"
        self.get("/api/v1/user?unionid=o6_demo_wang&mode=0", scope)
        self.get("/api/v1/login/session", scope, "POST", '{"mode":0}')
        s, r = self.json("/_control/requests", scope)
        got = [(q["method"], q["path"]) for q in r["requests"]]
        self.assertEqual(got, [("GET", "/api/v1/user"), ("POST", "/api/v1/login/session")])
        self.assertEqual(r["requests"][0]["query"], {"unionid": "o6_demo_wang", "mode": "0"})
        self.assertEqual(r["requests"][1]["body"], '{"mode":0}')
        lines = [json.loads(l) for l in open(self.log, encoding="utf-8")]
        self.assertIn("records", {l["scope"] for l in lines})
        self.json("/_control/requests", scope, "DELETE")
        self.assertEqual(self.json("/_control/requests", scope)[1]["requests"], [])

    def test_control_calls_need_the_token_of_the_port_file(self):
        scope = "guarded"
        before = self.json("/api/v1/config", scope)[1]["helpqq"]
        for token in ("", "0" * 32, self.token[:-1], self.token + "x"):
            for path, method, body in (("/_control/data", "POST", '{"helpqq": 1}'),
                                       ("/_control/faults", "POST", '{"endpoint":"/api/v1/config","mode":"reset"}'),
                                       ("/_control/requests", "GET", None), ("/_control/requests", "DELETE", None),
                                       ("/_control/ping", "GET", None)):
                status, _ = self.get(path, scope, method, body, token=token)
                self.assertEqual(status, 403, "%s %s with token %r" % (method, path, token))
        # Nothing changed: the data, the faults and the records are as they were.
        self.assertEqual(self.json("/api/v1/config", scope)[1]["helpqq"], before)
        self.assertTrue(self.json("/_control/requests", scope)[1]["requests"])
        self.assertEqual(self.json("/_control/ping", scope)[1]["port"], self.port)
        # The port file is the owner's alone.
        self.assertEqual(os.stat(os.path.join(self.tmp, "port")).st_mode & 0o777, 0o600)

    def test_data_can_be_changed_for_a_scope(self):
        scope = "data"
        self.json("/_control/data", scope, "POST", json.dumps({"mandatory": True, "helpqq": 12345}))
        self.assertIs(self.json("/api/v1/version/newest?current=1", scope)[1]["mandatory"], True)
        self.assertEqual(self.json("/api/v1/config", scope)[1]["helpqq"], 12345)
        self.assertEqual(self.json("/api/v1/config")[1]["helpqq"], "800123456")


class LifetimeTest(unittest.TestCase):
    def test_stops_on_sigterm_and_when_its_parent_ends(self):
        tmp = tempfile.mkdtemp(prefix="velmora-ws-life-")
        proc, port, _ = start(tmp)
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(10), 0)
        # A parent that ends: a shell starts the service for itself and exits.
        port_file = os.path.join(tmp, "port2")
        pid_file = os.path.join(tmp, "pid2")
        subprocess.run(["sh", "-c", '%s %s --port 0 --port-file %s --parent-pid $$ >/dev/null 2>&1 & echo $! > %s; '
                        'while [ ! -s %s ]; do sleep 0.05; done' % (sys.executable, SERVER, port_file, pid_file, port_file)],
                       check=True, timeout=20)
        pid = int(open(pid_file).read())
        for _ in range(60):
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass
            time.sleep(0.1)
        else:
            os.kill(pid, signal.SIGKILL)
            self.fail("the service outlived its parent")


if __name__ == "__main__":
    # Files left to the collector in the test code itself are not the service's concern.
    unittest.main(verbosity=1, warnings="ignore")
