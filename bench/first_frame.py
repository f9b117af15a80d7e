#!/usr/bin/env python3
# Start-up to the first presented frame: starts a program and polls the X
# server (every millisecond, through libX11) until a top-level window of the
# given title shows the given colour at its centre; prints the milliseconds
# from the launch. The program is then killed.
#   first_frame.py TITLE R,G,B -- PROGRAM ARGS...
import ctypes
import os
import signal
import subprocess
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]


class TextProperty(ctypes.Structure):
    _fields_ = [("value", ctypes.c_char_p), ("encoding", ctypes.c_ulong), ("format", ctypes.c_int), ("nitems", ctypes.c_ulong)]


x11.XGetWMName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(TextProperty)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]


class Attrs(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int), ("pad", ctypes.c_char * 256)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attrs)]

# A window may vanish between the query and the read: ignore X errors.
HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x11.XSetErrorHandler(ctypes.cast(HANDLER, ctypes.c_void_p))


def windows(dpy, w):
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(dpy, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(n)):
        return
    kids = [children[i] for i in range(n.value)]
    if children:
        x11.XFree(children)
    for k in kids:
        yield k
        yield from windows(dpy, k)


def find(dpy, title):
    for w in windows(dpy, x11.XDefaultRootWindow(dpy)):
        # The name may be a STRING or a UTF8_STRING: compare the bytes.
        prop = TextProperty()
        if x11.XGetWMName(dpy, w, ctypes.byref(prop)) and prop.value:
            found = prop.value[:prop.nitems] == title.encode()
            if found:
                return w
    return 0


def centre(dpy, w):
    a = Attrs()
    if not x11.XGetWindowAttributes(dpy, w, ctypes.byref(a)) or a.width <= 0:
        return None
    img = x11.XGetImage(dpy, w, a.width // 2, a.height // 2, 1, 1, 0xFFFFFFFF, 2)
    if not img:
        return None
    p = x11.XGetPixel(img, 0, 0)
    x11.XDestroyImage(img)
    return ((p >> 16) & 255, (p >> 8) & 255, p & 255)


def main():
    title, colour = sys.argv[1], tuple(int(c) for c in sys.argv[2].split(","))
    cmd = sys.argv[sys.argv.index("--") + 1:]
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("no display")
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    result = None
    win = 0
    while time.monotonic() - start < 20 and proc.poll() is None:
        if not win:
            win = find(dpy, title)
        if win:
            c = centre(dpy, win)
            if c and all(abs(a - b) <= 2 for a, b in zip(c, colour)):
                result = (time.monotonic() - start) * 1000
                break
        time.sleep(0.001)
    os.killpg(proc.pid, signal.SIGKILL)
    proc.wait()
    print("%.1f" % result if result is not None else "nan")


main()
