#!/usr/bin/env python3
"""Varnelle, surf and MiniBrowser in one run: the five figures of the performance table.

Every program runs under an Xvfb display of its own with fresh data folders; rounds are
interleaved so that a slow moment of the machine touches every program alike; the figures are
medians over the rounds. Only 127.0.0.1 is contacted: the pages come from a loopback server of
this script, and each page reports its load event back to it with a request (a beacon).

1. start-up: Varnelle's spawn until its window shows the complete chrome (the first xwd
   capture equal to the settled picture), against surf's spawn until its page's load event.
2. Enter in the address field until the first page of a tab has loaded (the beacon), typed
   through XTest into the running program: the first tab and nine new tabs (Ctrl+T) per round.
   The time starts when xdotool has sent the Return key.
3./4. PSS of the whole process tree (Pss of /proc/PID/smaps_rollup over the program and every
   process under it), once it has settled, with 1 page and with 10 pages as tabs; MiniBrowser
   is given the same pages on its command line.
5. the program's own malloc heap after 100 tabs opened and closed, against the heap before
   (bench/memory/memory_bench heap 100, once per run).

Usage: bench/startup/side_by_side.py [--build build] [--rounds 5] [--no-heap] [--variant KEY=VALUE] [--other PROGRAM]
Environment variables given to this script reach every program alike; --variant adds a second
Varnelle to every round with that variable set (for an A/B comparison of a setting), and prints
its figures too; --other PROGRAM does the same with another build of the program.
"""
import argparse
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
from startup import MINIBROWSER, Display, capture, descendants, find_window, pss_kib  # noqa: E402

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

    def __init__(self, argv, extra_env=None):
        self.display = Display()
        self.data = tempfile.mkdtemp(prefix="varnelle-bench-")
        self.env = dict(os.environ, DISPLAY=self.display.name, HOME=self.data)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update(extra_env or {})
        for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            os.makedirs(os.path.join(self.data, name))
            self.env[name] = os.path.join(self.data, name)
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
        self.display.close()
        shutil.rmtree(self.data, ignore_errors=True)


def painted_at(session, window, settle=2.5, tail=1.3):
    """Spawn until the first capture equal to the settled picture (see startup.py)."""
    frames, first = [], None
    while time.monotonic() < session.start + 30:
        digest, painted = capture(session.env, window)
        now = time.monotonic()
        if digest:
            frames.append((now, digest, painted))
        if painted and first is None:
            first = now
        if first is not None and now > first + settle:
            break
    end = frames[-1][0]
    final = {digest for when, digest, painted in frames if when >= end - tail}
    return next(when for when, digest, painted in frames if painted and digest in final) - session.start


def varnelle_round(program, beacon, round_number, extra_env=None, tag="v"):
    session = Session([program], extra_env)
    try:
        window = find_window(session.env, session.program.pid, session.start + 20)
        if not window:
            raise RuntimeError("no window from Varnelle")
        painted = painted_at(session, window)
        session.xdotool("windowfocus", "--sync", window)
        enters, pss_one = [], None
        for n in range(PAGES):
            name = "%s%d-%d" % (tag, round_number, n)
            if n > 0:
                session.xdotool("key", "ctrl+t")
            session.xdotool("key", "ctrl+l")
            session.xdotool("type", "--delay", "0", beacon.url(name))
            time.sleep(0.2)  # the typed text reaches the field; not part of the figure
            sent = session.xdotool("key", "Return")
            loaded = beacon.wait([name], sent + 30)
            if not loaded:
                raise RuntimeError("Varnelle did not load %s" % name)
            enters.append(loaded[0] - sent)
            if n == 0:
                pss_one = session.settled_pss()
        return {"painted": painted, "enters": enters, "pss1": pss_one, "pss10": session.settled_pss()}
    finally:
        session.close()


def surf_round(beacon, round_number):
    name = "s%d" % round_number
    session = Session(["surf", beacon.url(name)])
    try:
        loaded = beacon.wait([name], session.start + 30)
        if not loaded:
            raise RuntimeError("surf did not load its page")
        return loaded[0] - session.start
    finally:
        session.close()


def minibrowser_pss(beacon, round_number, count):
    names = ["m%d-%d-%d" % (round_number, count, n) for n in range(count)]
    session = Session([MINIBROWSER, *[beacon.url(name) for name in names]])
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
    parser.add_argument("--variant", action="append", default=[], metavar="KEY=VALUE")
    parser.add_argument("--other", metavar="PROGRAM", help="a second Varnelle program (another build) for an A/B comparison")
    args = parser.parse_args()
    program = os.path.join(args.build, "varnelle")
    for needed in ("Xvfb", "xdotool", "xwd", "surf"):
        if not shutil.which(needed):
            raise SystemExit("needs %s" % needed)
    if not os.access(MINIBROWSER, os.X_OK):
        raise SystemExit("needs %s" % MINIBROWSER)
    if not os.access(program, os.X_OK):
        raise SystemExit("no program at %s (build it first)" % program)

    beacon = Beacon()
    variant = dict(item.split("=", 1) for item in args.variant)
    ours, other, surf, mb1, mb10 = [], [], [], [], []
    for n in range(args.rounds):
        ours.append(varnelle_round(program, beacon, n))
        if variant or args.other:
            other.append(varnelle_round(args.other or program, beacon, n, variant, tag="w"))
        surf.append(surf_round(beacon, n))
        mb1.append(minibrowser_pss(beacon, n, 1))
        mb10.append(minibrowser_pss(beacon, n, PAGES))
    beacon.close()
    heap = None if args.no_heap else heap_growth(args.build)

    surf_loaded, ref1, ref10 = median(surf) * 1000, median(mb1) / 1024, median(mb10) / 1024
    print("Medians of %d interleaved rounds (load average %s)" % (args.rounds, os.getloadavg()[0]))
    table(ours, "Varnelle", surf_loaded, ref1, ref10)
    if other:
        table(other, "Varnelle %s %s" % (args.other or "", " ".join(args.variant)), surf_loaded, ref1, ref10)
    if heap is not None:
        print("%-58s %+7.0f KiB %26s" % ("heap after 100 tabs opened and closed", heap, "-"))


def table(ours, title, surf_loaded, ref1, ref10):
    painted = median([r["painted"] for r in ours]) * 1000
    enters = [e * 1000 for r in ours for e in r["enters"]]
    first_enters = [r["enters"][0] * 1000 for r in ours]
    pss1, pss10 = median([r["pss1"] for r in ours]) / 1024, median([r["pss10"] for r in ours]) / 1024
    print("%-58s %10s %26s %7s" % (title, "", "peer", "ratio"))
    print("%-58s %7.0f ms %17s %5.0f ms %6.2fx" % ("spawn -> chrome painted and interactive", painted,
                                                    "surf spawn->loaded", surf_loaded, painted / surf_loaded))
    print("%-58s %7.0f ms %26s" % ("Enter -> first page of a tab loaded (%d tabs)" % len(enters), median(enters), "-"))
    print("%-58s %7.0f ms %26s" % ("  of which the first tab of the window", median(first_enters), "-"))
    print("%-58s %6.0f MiB %15s %6.0f MiB %6.2fx" % ("PSS, 1 page", pss1, "MiniBrowser", ref1, pss1 / ref1))
    print("%-58s %6.0f MiB %15s %6.0f MiB %6.2fx" % ("PSS, %d pages as tabs" % PAGES, pss10, "MiniBrowser", ref10,
                                                      pss10 / ref10))


if __name__ == "__main__":
    sys.exit(main())
