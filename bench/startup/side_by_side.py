#!/usr/bin/env python3
"""Varnelle, surf and MiniBrowser in one run: the five figures of the performance table.

Every program runs under an Xvfb display of its own with fresh data folders; rounds are
interleaved so that a slow moment of the machine touches every program alike; the figures are
medians over the rounds. Only 127.0.0.1 is contacted: the pages come from a loopback server of
this script, and each page reports its load event back to it with a request (a beacon).

Every program starts as a user's second start does: fresh data folders, the cache folder kept
from the run before (one unmeasured start of each program fills it first).

1. start-up: Varnelle's spawn until its chrome is on screen (the first xwd capture whose
   chrome bands, the rows above the page area and the status bar, look like the settled
   picture's: nine in ten 64-pixel runs equal at four bits a channel)
   and until it is live (the first capture equal to the whole settled picture), against surf's
   spawn until its page's load event. Then, in a start of its own, an address typed through
   XTest the moment the window is visible, then Enter: spawn until that page has loaded.
2. Enter in the address field until the first page of a tab has loaded (the beacon), typed
   through XTest into the running program: the first address typed at start-up (above), the
   first tab once the chrome is live, and nine new tabs (Ctrl+T) per round. The time starts
   when xdotool has pressed the Return key (before its release).
3./4. PSS of the whole process tree (Pss of /proc/PID/smaps_rollup over the program and every
   process under it), once it has settled, with 1 page and with 10 pages as tabs; MiniBrowser
   is given the same pages on its command line.
5. the program's own malloc heap after 100 tabs opened and closed, against the heap before
   (bench/memory/memory_bench heap 100, once per run).

Usage: bench/startup/side_by_side.py [--build build] [--rounds 5] [--no-heap] [--no-memory] [--variant KEY=VALUE]
                                     [--other PROGRAM] [--desktop-session]
Environment variables given to this script reach every program alike; --variant adds a second
Varnelle to every round with that variable set (for an A/B comparison of a setting), and prints
its figures too; --other PROGRAM does the same with another build of the program.
"""
import argparse
import hashlib
import http.server
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup import MINIBROWSER, Display, descendants, find_window, pss_kib  # noqa: E402

PAGES = 10


def page(n):
    text = "".join("<p>Paragraph %d of page %s, served from the loopback interface, long enough to wrap over "
                   "several lines and give the layout engine some text to shape and paint.</p>" % (i, n)
                   for i in range(12))
    return ("<!doctype html><html><head><meta charset=utf-8><title>Bench page %s</title>"
            "<style>body{font:15px/1.5 sans-serif;margin:2em auto;max-width:42em}</style></head>"
            "<body><h1>Bench page %s</h1>%s<script>addEventListener('load', () => "
            "fetch('/loaded/' + location.pathname.split('/').pop()))</script></body></html>" % (n, n, text)).encode()


class Beacon:
    """Serves /p/<name>; remembers when each page's load event reported back."""

    def __init__(self):
        self.loaded = {}
        self.lock = threading.Lock()
        beacon = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path.startswith("/loaded/"):
                    with beacon.lock:
                        beacon.loaded.setdefault(self.path[len("/loaded/"):], time.monotonic())
                    body, kind = b"", "text/plain"
                elif self.path.startswith("/p/"):
                    body, kind = page(self.path[3:]), "text/html; charset=utf-8"
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = "http://127.0.0.1:%d/p/" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()

    def url(self, name):
        return self.base + name

    def wait(self, names, deadline):
        while time.monotonic() < deadline:
            with self.lock:
                if all(name in self.loaded for name in names):
                    return [self.loaded[name] for name in names]
            time.sleep(0.002)
        return None


class Session:
    """One program under a display of its own, with fresh data folders."""

    def __init__(self, argv, extra_env=None, cache=None):
        self.display = Display()
        self.data = tempfile.mkdtemp(prefix="varnelle-bench-")
        self.env = dict(os.environ, DISPLAY=self.display.name, HOME=self.data)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update(extra_env or {})
        for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            os.makedirs(os.path.join(self.data, name))
            self.env[name] = os.path.join(self.data, name)
        if cache:
            self.env["XDG_CACHE_HOME"] = cache
        self.buses = DesktopBuses(self.env) if DESKTOP_SESSION else None
        self.start = time.monotonic()
        self.program = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True)
        return time.monotonic()

    def settled_pss(self, limit=40):
        """PSS once it moves less than 1% over a second, three times in a row."""
        last, calm = pss_kib(self.program.pid), 0
        for _ in range(limit):
            if calm >= 3:
                break
            time.sleep(1)
            now = pss_kib(self.program.pid)
            calm = calm + 1 if abs(now - last) * 100 < last else 0
            last = now
        return last

    def close(self):
        for member in reversed(descendants(self.program.pid)):
            try:
                os.kill(member, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            self.program.wait(5)
        except subprocess.TimeoutExpired:
            self.program.kill()
            self.program.wait()
        if self.buses:
            self.buses.close()
        self.display.close()
        shutil.rmtree(self.data, ignore_errors=True)


# With --desktop-session every program starts as on a desktop, where the session bus and the
# accessibility bus run before any program does; without it (as in CI) the first program on a
# display starts both itself, through D-Bus autolaunch.
DESKTOP_SESSION = False


class DesktopBuses:
    """A session bus for one display, with the accessibility bus already started on it."""

    def __init__(self, env):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.daemon.stdout.readline().decode().strip()
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"], env=env, check=True, capture_output=True, timeout=10)

    def close(self):
        # The bus's activated services (the accessibility bus launcher) share its process group.
        try:
            os.killpg(self.daemon.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.daemon.wait(5)


# A byte's top four bits: the picture and the live chrome differ by a level or two in some
# icons' filtering, which no eye sees.
COARSE = bytes(b & 0xF0 for b in range(256))
RUN = 256  # bytes: 64 pixels


def capture_bands(env, window):
    """Digest of the whole window, its chrome bands made coarse, and whether anything is painted."""
    shot = subprocess.run(["xwd", "-silent", "-id", window], env=env, capture_output=True)
    data = shot.stdout
    if shot.returncode != 0 or len(data) < 100:
        return None, None, False
    header_size = int.from_bytes(data[0:4], "big")
    height = int.from_bytes(data[20:24], "big")
    line = int.from_bytes(data[48:52], "big")
    colors = int.from_bytes(data[76:80], "big")
    pixels = data[header_size + colors * 12:]
    # The rows above the page area (caption to tab strip) and the status bar: 18 % and 2.5 %
    # of the window's height at its configured size.
    top, bottom = int(height * 0.18), height - int(height * 0.025)
    bands = (pixels[:top * line] + pixels[bottom * line:height * line]).translate(COARSE)
    painted = pixels.count(0) < len(pixels) * 0.9
    return hashlib.sha1(pixels).digest(), bands, painted


def alike(bands, settled):
    """Whether nine in ten 64-pixel runs of the coarse bands equal the settled ones."""
    if len(bands) != len(settled):
        return False
    runs = range(0, len(bands), RUN)
    return sum(bands[i:i + RUN] == settled[i:i + RUN] for i in runs) >= 0.9 * len(runs)


def painted_at(session, window, settle=2.5, tail=1.3):
    """Spawn until the chrome bands look like the settled picture's, and until the whole window
    first equals it."""
    frames, first = [], None
    while time.monotonic() < session.start + 30:
        digest, bands, painted = capture_bands(session.env, window)
        now = time.monotonic()
        if digest:
            frames.append((now, digest, bands, painted))
        if painted and first is None:
            first = now
        if first is not None and now > first + settle:
            break
    end = frames[-1][0]
    final = {digest for when, digest, bands, painted in frames if when >= end - tail}
    settled = frames[-1][2]
    # A machine so loaded that nothing settled counts the end of the observation.
    live = next((when for when, digest, bands, painted in frames if painted and digest in final), end)
    shown = next((when for when, digest, bands, painted in frames if painted and alike(bands, settled)), end)
    return min(shown, live) - session.start, live - session.start


def press_enter(session):
    """Presses Return and answers when the press was sent; the release follows."""
    pressed = session.xdotool("keydown", "Return")
    session.xdotool("keyup", "Return")
    return pressed


def varnelle_round(program, beacon, round_number, cache, extra_env=None, tag="v", memory=True):
    result = typed_at_start(program, beacon, round_number, cache, extra_env, tag)
    session = Session([program], extra_env, cache)
    try:
        window = find_window(session.env, session.program.pid, session.start + 20)
        if not window:
            raise RuntimeError("no window from Varnelle")
        result["shown"], result["live"] = painted_at(session, window)
        session.xdotool("windowfocus", "--sync", window)
        enters, pss_one = [], None
        for n in range(PAGES if memory else 1):
            name = "%s%d-%d" % (tag, round_number, n)
            if n > 0:
                session.xdotool("key", "ctrl+t")
            session.xdotool("key", "ctrl+l")
            session.xdotool("type", "--delay", "0", beacon.url(name))
            time.sleep(0.2)  # the typed text reaches the field; not part of the figure
            sent = press_enter(session)
            loaded = beacon.wait([name], sent + 30)
            if not loaded:
                raise RuntimeError("Varnelle did not load %s" % name)
            enters.append(loaded[0] - sent)
            if n == 0 and memory:
                pss_one = session.settled_pss()
        result.update(enters=enters, pss1=pss_one, pss10=session.settled_pss() if memory else None)
        return result
    finally:
        session.close()


def first_start(program, cache, extra_env=None):
    """A start left alone until its chrome has settled, as a user's first start."""
    session = Session([program], extra_env, cache)
    try:
        window = find_window(session.env, session.program.pid, session.start + 20)
        if not window:
            raise RuntimeError("no window from Varnelle")
        painted_at(session, window)
    finally:
        session.close()


def typed_at_start(program, beacon, round_number, cache, extra_env, tag):
    """An address typed the moment the window is visible, then Enter."""
    name = "%s%d-start" % (tag, round_number)
    session = Session([program], extra_env, cache)
    try:
        window = find_window(session.env, session.program.pid, session.start + 20)
        if not window:
            raise RuntimeError("no window from Varnelle")
        session.xdotool("windowfocus", window)
        session.xdotool("type", "--delay", "0", beacon.url(name))
        sent = press_enter(session)
        loaded = beacon.wait([name], sent + 30)
        if not loaded:
            raise RuntimeError("Varnelle lost the address typed at start-up")
        return {"typed_loaded": loaded[0] - session.start, "typed_enter": loaded[0] - sent,
                "window": sent - session.start}
    finally:
        session.close()


def surf_round(beacon, round_number, cache):
    name = "s%s" % round_number
    session = Session(["surf", beacon.url(name)], cache=cache)
    try:
        loaded = beacon.wait([name], session.start + 30)
        if not loaded:
            raise RuntimeError("surf did not load its page")
        return loaded[0] - session.start
    finally:
        session.close()


def minibrowser_pss(beacon, round_number, count, cache):
    names = ["m%d-%d-%d" % (round_number, count, n) for n in range(count)]
    session = Session([MINIBROWSER, *[beacon.url(name) for name in names]], cache=cache)
    try:
        if not beacon.wait(names, session.start + 60):
            raise RuntimeError("MiniBrowser did not load its pages")
        return session.settled_pss()
    finally:
        session.close()


def heap_growth(build):
    """KiB the heap grew over 100 tabs opened and closed, from memory_bench."""
    bench = os.path.join(build, "bench", "memory", "memory_bench")
    if not os.access(bench, os.X_OK):
        print("no %s (make bench): no heap figure" % bench)
        return None
    display = Display()
    try:
        out = subprocess.run([bench, "heap", "100"], env=dict(os.environ, DISPLAY=display.name),
                             capture_output=True, text=True, timeout=600).stdout
    finally:
        display.close()
    found = re.search(r"100 tabs:.*since baseline\s+([-+0-9.]+) KiB", out)
    return float(found.group(1)) if found else None


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--build", default=os.path.join(root, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--no-heap", action="store_true")
    parser.add_argument("--no-memory", action="store_true", help="start-up and the first Enter only: no PSS, one tab")
    parser.add_argument("--variant", action="append", default=[], metavar="KEY=VALUE")
    parser.add_argument("--other", metavar="PROGRAM", help="a second Varnelle program (another build) for an A/B comparison")
    parser.add_argument("--desktop-session", action="store_true",
                        help="start every program with a session bus and the accessibility bus already running")
    args = parser.parse_args()
    global DESKTOP_SESSION
    DESKTOP_SESSION = args.desktop_session
    program = os.path.join(args.build, "varnelle")
    for needed in ("Xvfb", "xdotool", "xwd", "surf"):
        if not shutil.which(needed):
            raise SystemExit("needs %s (apt-get install xvfb xdotool x11-apps surf)" % needed)
    if not os.access(MINIBROWSER, os.X_OK):
        raise SystemExit("needs %s (it comes with libwebkit2gtk-4.1-0)" % MINIBROWSER)
    if not os.access(program, os.X_OK):
        raise SystemExit("no program at %s (build it first)" % program)

    beacon = Beacon()
    variant = dict(item.split("=", 1) for item in args.variant)
    memory = not args.no_memory
    caches = {name: tempfile.mkdtemp(prefix="varnelle-bench-cache-") for name in ("ours", "other", "surf", "mb")}
    load_before = os.getloadavg()
    # The user's first start, unmeasured: it leaves the cache folders the measured starts keep.
    first_start(program, caches["ours"])
    if variant or args.other:
        first_start(args.other or program, caches["other"], variant)
    surf_round(beacon, "warm", caches["surf"])
    ours, other, surf, mb1, mb10 = [], [], [], [], []
    for n in range(args.rounds):
        ours.append(varnelle_round(program, beacon, n, caches["ours"], memory=memory))
        if variant or args.other:
            other.append(varnelle_round(args.other or program, beacon, n, caches["other"], variant, tag="w", memory=memory))
        surf.append(surf_round(beacon, n, caches["surf"]))
        if memory:
            mb1.append(minibrowser_pss(beacon, n, 1, caches["mb"]))
            mb10.append(minibrowser_pss(beacon, n, PAGES, caches["mb"]))
        print("round %d: Varnelle shown %.0f live %.0f typed-at-start loaded %.0f ms (Enter %.0f); surf %.0f ms; load %.1f" % (
            n + 1, ours[-1]["shown"] * 1000, ours[-1]["live"] * 1000, ours[-1]["typed_loaded"] * 1000,
            ours[-1]["typed_enter"] * 1000, surf[-1] * 1000, os.getloadavg()[0]), flush=True)
        if other:
            print("         other: shown %.0f live %.0f typed-at-start loaded %.0f ms (Enter %.0f)" % (
                other[-1]["shown"] * 1000, other[-1]["live"] * 1000, other[-1]["typed_loaded"] * 1000,
                other[-1]["typed_enter"] * 1000), flush=True)
    beacon.close()
    for cache in caches.values():
        shutil.rmtree(cache, ignore_errors=True)
    heap = None if args.no_heap or not memory else heap_growth(args.build)

    surf_loaded = median(surf) * 1000
    ref1 = median(mb1) / 1024 if mb1 else None
    ref10 = median(mb10) / 1024 if mb10 else None
    load_after = os.getloadavg()
    print("Medians of %d interleaved rounds (load average before %s, after %s)%s" % (
        args.rounds, " ".join("%.1f" % x for x in load_before), " ".join("%.1f" % x for x in load_after),
        ", desktop session buses" if DESKTOP_SESSION else ""))
    table(ours, "Varnelle", surf_loaded, ref1, ref10)
    if other:
        table(other, "Varnelle %s %s" % (args.other or "", " ".join(args.variant)), surf_loaded, ref1, ref10)
    if heap is not None:
        print("%-58s %+7.0f KiB %26s" % ("heap after 100 tabs opened and closed", heap, "-"))


def spread(values):
    return "%.0f-%.0f" % (min(values), max(values)) if values else "-"


def table(ours, title, surf_loaded, ref1, ref10):
    def ms(key):
        values = [r[key] * 1000 for r in ours]
        return median(values), spread(values)
    print("%-58s %10s %26s %7s  %s" % (title, "", "peer", "ratio", "range"))
    for label, key in (("spawn -> chrome on screen (picture)", "shown"), ("spawn -> chrome live", "live"),
                       ("spawn -> address typed at once loaded", "typed_loaded")):
        value, values = ms(key)
        print("%-58s %7.0f ms %17s %5.0f ms %6.2fx  %s" % (label, value, "surf spawn->loaded", surf_loaded,
                                                          value / surf_loaded, values))
    enters = [e * 1000 for r in ours for e in r["enters"][1:]]
    for label, values in (("Enter -> page, the address typed at start-up", [r["typed_enter"] * 1000 for r in ours]),
                          ("Enter -> page, first tab once the chrome is live", [r["enters"][0] * 1000 for r in ours]),
                          ("Enter -> page, later new tabs (%d)" % len(enters), enters)):
        if values:
            print("%-58s %7.0f ms %26s %7s  %s" % (label, median(values), "-", "", spread(values)))
    if ref1 is None:
        return
    pss1, pss10 = median([r["pss1"] for r in ours]) / 1024, median([r["pss10"] for r in ours]) / 1024
    print("%-58s %6.0f MiB %15s %6.0f MiB %6.2fx" % ("PSS, 1 page", pss1, "MiniBrowser", ref1, pss1 / ref1))
    print("%-58s %6.0f MiB %15s %6.0f MiB %6.2fx" % ("PSS, %d pages as tabs" % PAGES, pss10, "MiniBrowser", ref10,
                                                      pss10 / ref10))


if __name__ == "__main__":
    sys.exit(main())
