#!/usr/bin/python3
"""Drops files on an X window as a file manager does, through the XDND protocol
(version 5, the type text/uri-list), with libX11 through ctypes:

    xdnd.py WINDOW X Y FILE...

WINDOW is the X window id of the top-level window under the root point (X, Y). Wine
turns such a drop on a window that accepts files into the WM_DROPFILES that Explorer's
drops end in. Prints "accepted" or "refused" (the target's XdndStatus) and
"finished" once the target confirmed the drop; exits 1 when the target did not answer
within the time.
"""
import ctypes
import ctypes.util
import sys
import time
import urllib.parse

X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
Window = Atom = Time = ctypes.c_ulong


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", Window), ("requestor", Window),
                ("selection", Atom), ("target", Atom), ("property", Atom), ("time", Time)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", Window), ("selection", Atom),
                ("target", Atom), ("property", Atom), ("time", Time)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("request", SelectionRequest),
                ("notify", SelectionNotify), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE, SELECTION_REQUEST, SELECTION_NOTIFY = 33, 30, 31

X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XInternAtom.restype = Atom
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XDefaultRootWindow.restype = Window
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XCreateSimpleWindow.restype = Window
X.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window] + [ctypes.c_int] * 4 + [ctypes.c_uint] + [ctypes.c_ulong] * 2
X.XSetSelectionOwner.argtypes = [ctypes.c_void_p, Atom, Window, Time]
X.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
X.XChangeProperty.argtypes = [ctypes.c_void_p, Window, Atom, Atom, ctypes.c_int, ctypes.c_int, ctypes.c_char_p,
                              ctypes.c_int]
X.XPending.argtypes = [ctypes.c_void_p]
X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XCloseDisplay.argtypes = [ctypes.c_void_p]


def main(argv):
    target, x, y = int(argv[1], 0), int(argv[2]), int(argv[3])
    uris = "".join("file://" + urllib.parse.quote(p) + "\r\n" for p in argv[4:]).encode("utf-8")
    d = X.XOpenDisplay(None)
    if not d:
        print("no display")
        return 1
    atom = lambda name: X.XInternAtom(d, name.encode(), 0)
    a_sel, a_uri = atom("XdndSelection"), atom("text/uri-list")
    a_enter, a_pos, a_status, a_drop, a_fin = (atom(n) for n in ("XdndEnter", "XdndPosition", "XdndStatus",
                                                                 "XdndDrop", "XdndFinished"))
    a_copy = atom("XdndActionCopy")
    source = X.XCreateSimpleWindow(d, X.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
    X.XSetSelectionOwner(d, a_sel, source, 0)

    def send(kind, l1=0, l2=0, l3=0, l4=0):
        e = Event()
        e.client.type = CLIENT_MESSAGE
        e.client.window = target
        e.client.message_type = kind
        e.client.format = 32
        e.client.l[0], e.client.l[1], e.client.l[2], e.client.l[3], e.client.l[4] = source, l1, l2, l3, l4
        X.XSendEvent(d, target, 0, 0, ctypes.byref(e))
        X.XFlush(d)

    state = {"status": None, "finished": False}

    def pump(seconds, until):
        end = time.monotonic() + seconds
        while time.monotonic() < end and not until():
            while X.XPending(d):
                e = Event()
                X.XNextEvent(d, ctypes.byref(e))
                if e.type == SELECTION_REQUEST:
                    r = e.request
                    n = SelectionNotify()
                    reply = Event()
                    reply.notify.type = SELECTION_NOTIFY
                    reply.notify.requestor, reply.notify.selection = r.requestor, r.selection
                    reply.notify.target, reply.notify.time = r.target, r.time
                    if r.target == a_uri and r.property:
                        X.XChangeProperty(d, r.requestor, r.property, a_uri, 8, 0, uris, len(uris))
                        reply.notify.property = r.property
                    X.XSendEvent(d, r.requestor, 0, 0, ctypes.byref(reply))
                    X.XFlush(d)
                elif e.type == CLIENT_MESSAGE:
                    if e.client.message_type == a_status:
                        state["status"] = bool(e.client.l[1] & 1)
                    elif e.client.message_type == a_fin:
                        state["finished"] = True
            time.sleep(0.02)

    send(a_enter, 5 << 24, a_uri)
    pump(0.5, lambda: False)  # the target may read the data at once
    send(a_pos, 0, (x << 16) | y, 0, a_copy)
    pump(5, lambda: state["status"] is not None)
    if state["status"] is None:
        print("no status")
        return 1
    print("accepted" if state["status"] else "refused")
    if not state["status"]:
        return 0
    send(a_drop, 0, 0)
    pump(10, lambda: state["finished"])
    print("finished" if state["finished"] else "not finished")
    X.XCloseDisplay(d)
    return 0 if state["finished"] else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
