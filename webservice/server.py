#!/usr/bin/python3
"""The local web service of VelmoraCAD: configuration, update, recommended software,
user information and sign-in sessions, on 127.0.0.1, with demo data.

The protocol is described in PROTOCOL.md beside this file; how to run it in README.md.
Python standard library only.
"""
import argparse
import base64
import hashlib
import hmac
import json
import os
import random
import secrets
import signal
import socket
import string
import struct
import subprocess
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

MAX_BODY = 64 * 1024          # largest request body we read
MAX_WAIT = 120.0              # longest delay or stall a fault may ask for (seconds)
MAX_RECORDS = 5000            # requests kept per scope for /_control/requests
FAULT_MODES = ("delay", "stall", "reset", "status", "truncated", "wrongtypes", "array",
               "huge", "html", "empty", "slow", "chunked", "chunkcut")
RECORD_HEADER = "VelmoraCAD-update-record 1"
RECORD_TTL = 7 * 24 * 3600    # how long a signed update record holds (seconds)
INSTALLER_NAME = "VelmoraCAD-setup.exe"
HEADIMG_NAME = "headimg/wang.png"

STOP = threading.Event()
CONTROL_TOKEN_HEADER = "X-Velmora-Control-Token"


def wait(seconds):
    """Sleeps in short slices; returns False when the server is stopping."""
    end = time.monotonic() + min(max(float(seconds), 0.0), MAX_WAIT)
    while not STOP.is_set():
        left = end - time.monotonic()
        if left <= 0:
            return True
        STOP.wait(min(left, 0.1))
    return False


def version_tuple(text):
    parts = []
    for p in (text or "").split(".")[:4]:
        try:
            parts.append(int(p))
        except ValueError:
            parts.append(0)
    while len(parts) < 4:
        parts.append(0)
    return tuple(parts)


def make_png(size=64):
    """A round avatar: a blue disc with a lighter head-and-shoulders figure."""
    rows = []
    c = (size - 1) / 2.0
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            dx, dy = x - c, y - c
            inside = dx * dx + dy * dy <= c * c
            head = (x - c) ** 2 + (y - size * 0.38) ** 2 <= (size * 0.17) ** 2
            body = (x - c) ** 2 / (size * 0.32) ** 2 + (y - size * 0.92) ** 2 / (size * 0.34) ** 2 <= 1
            if not inside:
                row += bytes((0, 0, 0, 0))
            elif head or body:
                row += bytes((0xE8, 0xF1, 0xFB, 0xFF))
            else:
                row += bytes((0x00, 0x72, 0xC1, 0xFF))
        rows.append(bytes(row))

    def chunk(kind, data):
        out = struct.pack(">I", len(data)) + kind + data
        return out + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def der_to_raw(der):
    """ECDSA signature DER SEQUENCE{INTEGER r, INTEGER s} to the 64-byte r||s."""
    if len(der) < 8 or der[0] != 0x30:
        raise ValueError("not a DER signature")
    i = 2 if der[1] < 0x80 else 2 + (der[1] & 0x7F)
    out = b""
    for _ in range(2):
        if der[i] != 0x02:
            raise ValueError("not a DER integer")
        n = der[i + 1]
        value = der[i + 2:i + 2 + n].lstrip(b"\x00")
        if len(value) > 32:
            raise ValueError("integer too long")
        out += value.rjust(32, b"\x00")
        i += 2 + n
    return out


def sign_file(key_path, data):
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key_path, "-binary"],
                         input=data, capture_output=True, check=True, timeout=30).stdout
    return base64.b64encode(der_to_raw(der)).decode("ascii")


def update_record(version, name, size, sha256, expires):
    """The signed update record's exact text (PROTOCOL.md)."""
    return "%s\nversion=%s\nname=%s\nsize=%d\nsha256=%s\nexpires=%d\n" % (
        RECORD_HEADER, version, name, size, sha256, expires)


class Demo:
    """The service's data. One instance per scope (a test's private copy)."""

    def __init__(self, args):
        self.helpqq = "800123456"
        self.newest = args.newest
        self.mandatory = False
        self.news = "本次更新：\n1. PDF 导出速度提升一倍\n2. 修复打开大图纸时偶尔卡顿的问题"
        self.software = [
            {"regkey": "VelmoraPDF", "literal": "维墨 PDF 阅读器",
             "url": "http://www.velmoracad.com/apps/pdf", "tooltip": "免费、快速的 PDF 阅读器"},
            {"regkey": "VelmoraViewer", "literal": "维墨看图",
             "url": "http://www.velmoracad.com/apps/viewer", "tooltip": "在手机和电脑上查看 DWG 图纸"},
            {"regkey": "VelmoraConvert", "literal": "维墨格式转换",
             "url": "http://www.velmoracad.com/apps/convert", "tooltip": "DWG、DXF、PDF 之间互相转换"},
        ]
        self.users = {
            "o6_demo_wang": {"nickname": "设计师小王", "unionid": "o6_demo_wang"},
        }
        self.default_unionid = "o6_demo_wang"
        self.confirm_after = args.confirm_after if args.demo else None
        self.sessions = {}
        self.replies = {}     # endpoint path -> JSON value answered as it is (tests)
        self.record = {}      # overrides of the update record's fields (tests): version,
                              # name, size, sha256, expires_in (seconds from now)


class Scope:
    def __init__(self, name, args):
        self.name = name
        self.demo = Demo(args)
        self.faults = {}      # endpoint -> fault dict
        self.requests = []
        self.lock = threading.Lock()


class Service:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.scopes = {}
        self.log_lock = threading.Lock()
        self.log_file = open(args.log, "a", encoding="utf-8") if args.log else None
        self.port = 0
        self.files = {HEADIMG_NAME: (make_png(), "image/png")}
        installer = b""
        self.installer_name = args.installer_name or INSTALLER_NAME
        if args.installer:
            with open(args.installer, "rb") as f:
                installer = f.read()
        else:
            installer = b"MZ" + b"\0" * 510  # stands in when no installer was built
        self.files[self.installer_name] = (installer, "application/octet-stream")
        self.installer_size = len(installer)
        self.installer_sha256 = hashlib.sha256(installer).hexdigest()
        self.installer_signature = sign_file(args.key, installer) if args.key else ""
        self.record_cache = {}
        # The control calls' token, announced in the port file only.
        self.control_token = secrets.token_hex(16)

    def signed_record(self, demo):
        """(record, signature) for the scope's offer; empty texts without a key."""
        o = demo.record if isinstance(demo.record, dict) else {}
        expires = int(time.time()) + int(o.get("expires_in", RECORD_TTL))
        if "expires_in" not in o:
            expires -= expires % 3600  # one signature an hour for the usual offer
        text = update_record(o.get("version", demo.newest), o.get("name", self.installer_name),
                             int(o.get("size", self.installer_size)), o.get("sha256", self.installer_sha256),
                             expires)
        if not self.args.key:
            return text, ""
        with self.lock:
            sig = self.record_cache.get(text)
        if sig is None:
            sig = sign_file(self.args.key, text.encode("utf-8"))
            with self.lock:
                self.record_cache[text] = sig
        return text, sig

    def scope(self, name):
        with self.lock:
            s = self.scopes.get(name)
            if s is None:
                s = Scope(name, self.args)
                self.scopes[name] = s
            return s

    def record(self, scope, entry):
        with scope.lock:
            scope.requests.append(entry)
            del scope.requests[:-MAX_RECORDS]
        if self.log_file:
            with self.log_lock:
                self.log_file.write(json.dumps(entry, ensure_ascii=False) + "\n")
                self.log_file.flush()


def new_token(n):
    alphabet = string.ascii_lowercase + string.digits
    return "".join(random.SystemRandom().choice(alphabet) for _ in range(n))


class Handler(BaseHTTPRequestHandler):
    server_version = "VelmoraService/1.0"
    protocol_version = "HTTP/1.1"
    service = None  # set in main

    def log_message(self, fmt, *args):  # quiet; --log records requests
        pass

    # ---- plumbing -------------------------------------------------------------
    def do_GET(self):
        self.dispatch("GET")

    def do_POST(self):
        self.dispatch("POST")

    def do_DELETE(self):
        self.dispatch("DELETE")

    def read_body(self):
        try:
            n = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            n = 0
        if n < 0 or n > MAX_BODY:
            return None
        return self.rfile.read(n) if n else b""

    def split_scope(self, path):
        """/t/<id>/rest -> (id, /rest); anything else -> ("", path)."""
        if path.startswith("/t/"):
            rest = path[3:]
            slash = rest.find("/")
            if slash > 0:
                return rest[:slash], rest[slash:]
            return rest, "/"
        return "", path

    def base_url(self, scope_name):
        prefix = "/t/%s" % scope_name if scope_name else ""
        return "http://127.0.0.1:%d%s/" % (self.service.port, prefix)

    def send(self, status, body, ctype="application/json; charset=utf-8", extra=None):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.close_connection = True

    def send_json(self, obj, status=200):
        self.send(status, json.dumps(obj, ensure_ascii=False).encode("utf-8"))

    def dispatch(self, method):
        try:
            url = urlsplit(self.path)
            scope_name, path = self.split_scope(unquote(url.path))
            query = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
            body = self.read_body()
            if body is None:
                self.send_json({"code": 413, "msg": "请求内容过大"}, 413)
                return
            if path.startswith("/_control/") and not self.may_control():
                self.send_json({"code": 403, "msg": "control calls need the token of the port file"}, 403)
                return
            scope = self.service.scope(scope_name)
            if not path.startswith("/_control/"):
                self.service.record(scope, {
                    "time": round(time.time(), 3), "scope": scope_name, "method": method,
                    "path": path, "query": query,
                    "body": body.decode("utf-8", "replace") if body else "",
                })
                self.handle_api(method, scope, scope_name, path, query, body)
            else:
                self.handle_control(method, scope, path, body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        except Exception as e:  # a fault of ours: answer 500 rather than drop the line
            try:
                self.send_json({"code": 500, "msg": "服务内部错误", "detail": str(e)}, 500)
            except OSError:
                pass

    # ---- control API (tests) --------------------------------------------------
    def may_control(self):
        """Control calls (faults, data, the request records) come only from the process
        that started the service: over the loopback interface, with the token that the
        service wrote into its port file (readable by its owner alone)."""
        host = self.client_address[0] if self.client_address else ""
        if host != "127.0.0.1" and host != "::1":
            return False
        got = self.headers.get(CONTROL_TOKEN_HEADER) or ""
        return hmac.compare_digest(got.encode("utf-8", "replace"), self.service.control_token.encode("ascii"))

    def handle_control(self, method, scope, path, body):
        if path == "/_control/faults" and method == "POST":
            try:
                f = json.loads(body.decode("utf-8") or "{}")
            except ValueError:
                self.send_json({"code": 400, "msg": "bad JSON"}, 400)
                return
            if not isinstance(f, dict) or f.get("mode") not in FAULT_MODES or not isinstance(f.get("endpoint"), str):
                self.send_json({"code": 400, "msg": "need endpoint and mode of %s" % (FAULT_MODES,)}, 400)
                return
            with scope.lock:
                scope.faults[f["endpoint"]] = f
            self.send_json({"code": 0})
        elif path == "/_control/faults" and method == "DELETE":
            with scope.lock:
                scope.faults.clear()
            self.send_json({"code": 0})
        elif path == "/_control/requests" and method == "GET":
            with scope.lock:
                items = list(scope.requests)
            self.send_json({"code": 0, "requests": items})
        elif path == "/_control/requests" and method == "DELETE":
            with scope.lock:
                scope.requests.clear()
            self.send_json({"code": 0})
        elif path == "/_control/data" and method == "POST":
            try:
                d = json.loads(body.decode("utf-8") or "{}")
            except ValueError:
                d = None
            if not isinstance(d, dict):
                self.send_json({"code": 400, "msg": "bad JSON"}, 400)
                return
            demo = scope.demo
            for key in ("helpqq", "newest", "mandatory", "news", "software", "confirm_after", "record"):
                if key in d:
                    setattr(demo, key, d[key])
            if "users" in d and isinstance(d["users"], dict):
                demo.users = d["users"]
            if "replies" in d and isinstance(d["replies"], dict):
                demo.replies = d["replies"]
            self.send_json({"code": 0})
        elif path == "/_control/ping":
            self.send_json({"code": 0, "port": self.service.port})
        else:
            self.send_json({"code": 404, "msg": "unknown control call"}, 404)

    # ---- faults ---------------------------------------------------------------
    def take_fault(self, scope, path):
        with scope.lock:
            f = scope.faults.get(path)
            if f is None:
                for ep, cand in scope.faults.items():
                    if ep.endswith("/") and path.startswith(ep):
                        f = cand
                        break
            if f is None:
                return None
            count = f.get("count")
            if isinstance(count, int):
                if count <= 0:
                    return None
                f["count"] = count - 1
            return dict(f)

    def wrong_types(self, obj):
        bad = dict(obj)
        for key in ("helpqq", "url", "nickname", "session"):
            if key in bad:
                bad[key] = {"unexpected": [1, 2]}
        if "list" in bad:
            bad["list"] = "not a list"
        if "mandatory" in bad:
            bad["mandatory"] = "yes"
        if "code" not in obj:
            bad["code"] = "0"
        return bad

    def reply(self, scope, path, obj, status=200, raw=None, ctype="application/json; charset=utf-8"):
        """Sends a reply, bent by the fault set for this endpoint if any."""
        body = raw if raw is not None else json.dumps(obj, ensure_ascii=False).encode("utf-8")
        f = self.take_fault(scope, path)
        if f is None:
            self.send(status, body, ctype)
            return
        mode = f["mode"]
        delay = f.get("delay", 2)
        if mode == "delay":
            if wait(delay):
                self.send(status, body, ctype)
        elif mode == "status":
            code = int(f.get("status", 503))
            self.send(code, json.dumps({"code": code, "msg": f.get("msg", "服务暂时不可用")},
                                       ensure_ascii=False).encode("utf-8"),
                      extra={"Retry-After": "5"} if code == 429 else None)
        elif mode == "reset":
            self.close_connection = True
            try:
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            except OSError:
                pass
            self.connection.close()
        elif mode in ("stall", "truncated"):
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body[:max(1, len(body) // 2)])
            self.wfile.flush()
            if mode == "stall":
                wait(f.get("delay", 30))
            self.close_connection = True
        elif mode == "wrongtypes":
            self.send(status, json.dumps(self.wrong_types(obj or {}), ensure_ascii=False).encode("utf-8"))
        elif mode == "array":
            self.send(status, json.dumps([obj], ensure_ascii=False).encode("utf-8"))
        elif mode == "huge":
            big = dict(obj or {"code": 0})
            big["padding"] = "x" * (2 * 1024 * 1024)
            self.send(status, json.dumps(big).encode("utf-8"))
        elif mode == "html":
            self.send(200, b"<html><body>502 Bad Gateway</body></html>", "text/html")
        elif mode == "empty":
            self.send(200, b"")
        elif mode in ("chunked", "chunkcut"):
            # chunked: the body (and `extra` bytes more) in chunks with no length announced;
            # chunkcut: half the body in chunks, then the connection closes before the
            # final chunk.
            data = body + b"\0" * int(f.get("extra", 0)) if mode == "chunked" else body[:max(1, len(body) // 2)]
            if mode == "chunked" and f.get("announce"):  # the longer body with its length
                self.send(status, data, ctype)
                return
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            for i in range(0, len(data), 16384):
                piece = data[i:i + 16384]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            if mode == "chunked":
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
            self.close_connection = True
        elif mode == "slow":
            rate = max(int(f.get("rate", 50000)), 1000)
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            step = max(rate // 10, 1)
            for i in range(0, len(body), step):
                self.wfile.write(body[i:i + step])
                self.wfile.flush()
                if not wait(0.1):
                    break
            self.close_connection = True

    # ---- the API --------------------------------------------------------------
    def handle_api(self, method, scope, scope_name, path, query, body):
        demo = scope.demo
        if method == "GET" and path in demo.replies:
            self.reply(scope, path, demo.replies[path])
        elif path == "/api/v1/config" and method == "GET":
            self.reply(scope, path, {"code": 0, "helpqq": demo.helpqq})
        elif path == "/api/v1/software/recommended" and method == "GET":
            self.reply(scope, path, {"code": 0, "list": demo.software})
        elif path == "/api/v1/version/newest" and method == "GET":
            current = query.get("current", "0.0.0.0")
            if version_tuple(current) < version_tuple(demo.newest):
                base = self.base_url(scope_name)
                name = self.service.installer_name
                record, record_sig = self.service.signed_record(demo)
                self.reply(scope, path, {
                    "code": 0, "version": demo.newest, "url": base + "files/" + name,
                    "msg": demo.news, "exeName": name, "mandatory": demo.mandatory,
                    "sha256": self.service.installer_sha256,
                    "signature": self.service.installer_signature,
                    "record": record, "recordSignature": record_sig,
                })
            else:
                self.reply(scope, path, {"code": 1, "msg": "当前已是最新版本"})
        elif path == "/api/v1/user" and method == "GET":
            unionid = query.get("unionid", "")
            user = demo.users.get(unionid)
            if not unionid:
                self.reply(scope, path, {"code": 1, "msg": "用户未登录"})
            elif user is None:
                self.reply(scope, path, {"code": 2, "msg": "用户不存在或已注销"})
            else:
                self.reply(scope, path, dict(user, code=0,
                                             headimgurl=self.base_url(scope_name) + "files/" + HEADIMG_NAME))
        elif path == "/api/v1/login/session" and method == "POST":
            sid = new_token(16)
            signcode = "%03d %03d" % (random.SystemRandom().randrange(1000), random.SystemRandom().randrange(1000))
            with scope.lock:
                demo.sessions[sid] = {"created": time.monotonic(), "signcode": signcode, "unionid": None}
                if len(demo.sessions) > 1000:
                    oldest = min(demo.sessions, key=lambda k: demo.sessions[k]["created"])
                    del demo.sessions[oldest]
            self.reply(scope, path, {"code": 0, "session": sid, "signcode": signcode,
                                     "expires": 300, "interval": 1})
        elif path.startswith("/api/v1/login/session/"):
            rest = path[len("/api/v1/login/session/"):]
            sid, _, action = rest.partition("/")
            with scope.lock:
                s = demo.sessions.get(sid)
                if s is not None and time.monotonic() - s["created"] > 300:
                    del demo.sessions[sid]
                    s = None
                if s is not None and s["unionid"] is None and demo.confirm_after is not None and \
                        time.monotonic() - s["created"] >= float(demo.confirm_after):
                    s["unionid"] = demo.default_unionid
            if s is None:
                self.reply(scope, path, {"code": 3, "msg": "登录码已过期，请重新登录"})
            elif action == "confirm" and method == "POST":
                # What the phone app does after scanning: confirm with an account.
                try:
                    req = json.loads(body.decode("utf-8") or "{}")
                except ValueError:
                    req = {}
                unionid = req.get("unionid") if isinstance(req, dict) else None
                with scope.lock:
                    s["unionid"] = unionid or demo.default_unionid
                self.reply(scope, path, {"code": 0})
            elif action == "" and method == "GET":
                if s["unionid"] is None:
                    self.reply(scope, path, {"code": 0, "state": "pending"})
                else:
                    user = demo.users.get(s["unionid"], {"nickname": "", "unionid": s["unionid"]})
                    self.reply(scope, path, {"code": 0, "state": "confirmed", "unionid": s["unionid"],
                                             "nickname": user.get("nickname", ""),
                                             "headimgurl": self.base_url(scope_name) + "files/" + HEADIMG_NAME})
            else:
                self.reply(scope, path, {"code": 404, "msg": "接口不存在"}, 404)
        elif path.startswith("/files/") and method == "GET":
            name = path[len("/files/"):]
            entry = self.service.files.get(name)
            if entry is None:
                self.reply(scope, path, {"code": 404, "msg": "文件不存在"}, 404)
            else:
                self.reply(scope, path, None, raw=entry[0], ctype=entry[1])
        else:
            self.reply(scope, path, {"code": 404, "msg": "接口不存在"}, 404)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that went away (or a reset we made) is not an error of the service


def watch_parent(parent_pid, server):
    """Stops the server when its parent ends: the process given by --parent-pid, else
    the process that started it (polled twice a second)."""
    start_ppid = os.getppid()
    while not STOP.wait(0.5):
        gone = False
        if not parent_pid:
            gone = os.getppid() != start_ppid
        else:
            try:
                os.kill(parent_pid, 0)
            except ProcessLookupError:
                gone = True
            except PermissionError:
                pass
        if gone:
            break
    STOP.set()
    server.shutdown()


def main(argv=None):
    p = argparse.ArgumentParser(description="VelmoraCAD local web service")
    p.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free port)")
    p.add_argument("--port-file", help="write the bound port and the control token to this file")
    p.add_argument("--demo", action="store_true", help="sign-in sessions confirm themselves")
    p.add_argument("--confirm-after", type=float, default=5.0, help="seconds until a demo sign-in confirms")
    p.add_argument("--log", help="append every request as a JSON line to this file")
    p.add_argument("--newest", default="2.6.0.0",
                   help="the newest version offered (a program at this version or later gets no update)")
    p.add_argument("--installer", help="the installer file served as " + INSTALLER_NAME)
    p.add_argument("--installer-name", help="the name the installer is offered and served under "
                   "(default " + INSTALLER_NAME + ")")
    p.add_argument("--key", help="PEM private P-256 key that signs the installer")
    p.add_argument("--parent-pid", type=int, default=0, help="stop when this process ends")
    args = p.parse_args(argv)

    args.installer = args.installer or os.environ.get("VELMORA_INSTALLER") or None
    args.key = args.key or os.environ.get("VELMORA_UPDATE_KEY") or None
    Handler.service = Service(args)
    server = Server(("127.0.0.1", args.port), Handler)
    Handler.service.port = server.server_address[1]

    def on_term(signum, frame):
        STOP.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    # Before the port is announced: whoever read it may stop us at once.
    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, on_term)
    if args.port_file:
        # The port, then the control token: for the owner's eyes only.
        tmp = args.port_file + ".tmp"
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.fchmod(fd, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write("%d\n%s\n" % (Handler.service.port, Handler.service.control_token))
        os.replace(tmp, args.port_file)

    threading.Thread(target=watch_parent, args=(args.parent_pid, server), daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        STOP.set()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
