#!/usr/bin/env python3
"""Start-up of Varnelle against two reference browsers on the same engine.

Each program runs under an Xvfb display of this script's own, with fresh data folders.
Measured from outside, never by a hook in the program:

- painted: from process spawn until the window's picture is complete. The window is captured
  with xwd as fast as it goes; the moment is the first capture equal to one of the pictures
  shown at the end (the end may hold two, with and without a blinking caret).
- loaded (references only): from spawn until the loopback page's load event, reported by the
  page itself with a request back to the loopback server.
- PSS: the sum of Pss in /proc/PID/smaps_rollup over the program and every process under it
  (the engine's web and network processes), read at the end of the observation, once the
  picture has stayed complete for a while (2.5 s after the first painted capture).

The program also runs as build/bench/startup/varnelle-unsandboxed, with its web processes
outside the engine's sandbox, when that is built (make bench): the difference is the
sandbox's cost.

Usage: bench/startup/startup.py [--build build] [--runs 5]
"""
import argparse
import hashlib
import http.server
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
PAGE = (b"<!doctype html><html><head><meta charset=utf-8><title>Bench page</title></head>"
        b"<body style='background:#fff'><h1>Loopback page</h1><p>Start-up reference.</p>"
        b"<script>addEventListener('load', () => fetch('/loaded?' + Date.now()))</script></body></html>")


class Beacon:
    """Loopback server of the reference page; remembers when the page said it had loaded."""

    def __init__(self):
        self.loaded_at = None
        beacon = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path.startswith("/loaded"):
                    if beacon.loaded_at is None:
                        beacon.loaded_at = time.monotonic()
                    body, kind = b"", "text/plain"
                else:
                    body, kind = PAGE, "text/html; charset=utf-8"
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
        self.url = "http://127.0.0.1:%d/page" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()


class Display:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-dpi", "96", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise SystemExit("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(5)


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    tree, todo = [], [pid]
    while todo:
        current = todo.pop()
        tree.append(current)
        todo.extend(children.get(current, []))
    return tree


def pss_kib(pid):
    total = 0
    for member in descendants(pid):
        try:
            with open("/proc/%d/smaps_rollup" % member) as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def find_window(env, pid, deadline):
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               env=env, capture_output=True, text=True)
        if found.returncode == 0 and found.stdout.strip():
            return found.stdout.split()[-1]
        time.sleep(0.005)
    return None


def capture(env, window):
    """The window's pixels (hash) and whether anything but black is painted."""
    shot = subprocess.run(["xwd", "-silent", "-id", window], env=env, capture_output=True)
    if shot.returncode != 0 or len(shot.stdout) < 100:
        return None, False
    data = shot.stdout
    header_size = int.from_bytes(data[0:4], "big")
    colors = int.from_bytes(data[76:80], "big")
    pixels = data[header_size + colors * 12:]
    painted = pixels.count(0) < len(pixels) * 0.9
    return hashlib.sha1(pixels).digest(), painted


def measure(argv, beacon=None, settle=2.5, tail=1.3):
    display = Display()
    data = tempfile.mkdtemp(prefix="varnelle-bench-")
    env = dict(os.environ, DISPLAY=display.name)
    env.pop("WAYLAND_DISPLAY", None)
    for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        os.makedirs(os.path.join(data, name))
        env[name] = os.path.join(data, name)
    env["HOME"] = data
    if beacon:
        beacon.loaded_at = None
    start = time.monotonic()
    program = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window(env, program.pid, start + 20)
        if not window:
            raise RuntimeError("no window from %s" % argv[0])
        mapped = time.monotonic()
        frames, first_painted, pss = [], None, None
        while time.monotonic() < start + 30:
            digest, painted = capture(env, window)
            now = time.monotonic()
            if digest:
                frames.append((now, digest, painted))
            if painted and first_painted is None:
                first_painted = now
            if first_painted is not None and now > first_painted + settle:
                break
        pss = pss_kib(program.pid)
        end = frames[-1][0]
        final = {digest for when, digest, painted in frames if when >= end - tail}
        complete = next(when for when, digest, painted in frames if painted and digest in final)
        steps = [b[0] - a[0] for a, b in zip(frames, frames[1:])]
        return {
            "painted": complete - start,
            "first": first_painted - start,
            "window": mapped - start,
            "loaded": (beacon.loaded_at - start) if beacon and beacon.loaded_at else None,
            "pss": pss,
            "capture": statistics.median(steps) if steps else 0,
        }
    finally:
        for member in reversed(descendants(program.pid)):
            try:
                os.kill(member, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            program.wait(5)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        display.close()
        shutil.rmtree(data, ignore_errors=True)


def summary(name, runs):
    def med(key):
        values = [r[key] for r in runs if r[key] is not None]
        return statistics.median(values) if values else None
    result = {key: med(key) for key in ("painted", "first", "window", "loaded", "pss", "capture")}
    loaded = "%7.0f ms" % (result["loaded"] * 1000) if result["loaded"] else "      — "
    print("%-12s painted %6.0f ms (window %5.0f ms, first paint %5.0f ms)   loaded %s   PSS %6.1f MiB   (capture step %.0f ms)" % (
        name, result["painted"] * 1000, result["window"] * 1000, result["first"] * 1000, loaded, result["pss"] / 1024,
        result["capture"] * 1000))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--build", default=os.path.join(root, "build"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    program = os.path.join(args.build, "varnelle")
    for needed in ("Xvfb", "xdotool", "xwd"):
        if not shutil.which(needed):
            raise SystemExit("needs %s" % needed)
    if not os.access(program, os.X_OK):
        raise SystemExit("no program at %s (build it first)" % program)

    beacon = Beacon()
    candidates = [("varnelle", [program], None)]
    unsandboxed = os.path.join(args.build, "bench", "startup", "varnelle-unsandboxed")
    if os.access(unsandboxed, os.X_OK):
        candidates.append(("unsandboxed", [unsandboxed], None))
    else:
        print("no %s (make bench): no sandbox comparison" % unsandboxed)
    if shutil.which("surf"):
        candidates.append(("surf", ["surf", beacon.url], beacon))
    else:
        print("surf is not installed (apt-get install surf): no surf reference")
    if os.access(MINIBROWSER, os.X_OK):
        candidates.append(("MiniBrowser", [MINIBROWSER, beacon.url], beacon))
    results = {}
    # Interleaved, so that a slow moment of the machine touches every program alike.
    runs = {name: [] for name, _, _ in candidates}
    for _ in range(args.runs):
        for name, argv, page in candidates:
            runs[name].append(measure(argv, page))
    print("Start-up, median of %d runs (painted: spawn to complete picture; loaded: spawn to the page's load event)" % args.runs)
    for name, _, _ in candidates:
        results[name] = summary(name, runs[name])
    beacon.close()
    ours = results["varnelle"]
    if "unsandboxed" in results:
        bare = results["unsandboxed"]
        print("sandbox cost       painted %+.0f ms   PSS %+.1f MiB" % (
            (ours["painted"] - bare["painted"]) * 1000, (ours["pss"] - bare["pss"]) / 1024))
    for name in ("surf", "MiniBrowser"):
        if name not in results:
            continue
        ref = results[name]
        reference_time = ref["loaded"] or ref["painted"]
        print("varnelle / %-11s time %.2f (painted vs its %s)   PSS %.2f" % (
            name, ours["painted"] / reference_time, "load" if ref["loaded"] else "paint", ours["pss"] / ref["pss"]))


if __name__ == "__main__":
    sys.exit(main())
