#!/usr/bin/env python3
"""PSS of each process at one page (or more), Varnelle beside MiniBrowser, with what each holds.

Each program runs as side_by_side.py runs it (a display of its own, fresh data folders, the
cache folder kept from an unmeasured first start); Varnelle is given its page by typing the
address and Enter (further pages in new tabs, Ctrl+T), MiniBrowser on its command line. Once
the tree's PSS has settled, every process is listed with its PSS split into anonymous,
file-backed and shared memory; --mappings names the largest anonymous mappings (the heap,
thread arenas, the engine's own allocator). The file-backed share depends on every other
process of the machine that maps the same libraries: compare Pss_Anon on a shared machine.
Rounds are interleaved; the figures are medians.

Usage: bench/memory/processes.py [--build build] [--rounds 3] [--other PROGRAM] [--mappings] [--pages N]
Environment variables given to this script reach every program alike.
"""
import argparse
import os
import statistics
import sys
import tempfile
import shutil
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "startup"))
from side_by_side import Beacon, Session, find_window, painted_at  # noqa: E402
from startup import MINIBROWSER, descendants  # noqa: E402

FIELDS = ("Pss", "Pss_Anon", "Pss_File", "Pss_Shmem")


def rollup(pid):
    values = {}
    try:
        with open("/proc/%d/smaps_rollup" % pid) as lines:
            for line in lines:
                name, _, rest = line.partition(":")
                if name in FIELDS:
                    values[name] = int(rest.split()[0])
    except OSError:
        pass
    return values


def command_of(pid):
    try:
        with open("/proc/%d/comm" % pid) as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def started(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[19])
    except OSError:
        return 0


def anonymous_mappings(pid, count=8):
    """The largest anonymous mappings by PSS: (kib, description)."""
    found, current = [], None
    try:
        with open("/proc/%d/smaps" % pid) as lines:
            for line in lines:
                head = line.split()
                if head and "-" in head[0] and not head[0].endswith(":"):
                    name = head[5] if len(head) > 5 else "[anon]"
                    current = [head[0], name, 0] if not name.startswith("/") else None
                    if current:
                        found.append(current)
                elif head and head[0] == "Pss:" and current:
                    current[2] = int(head[1])
    except OSError:
        return []
    found.sort(key=lambda entry: -entry[2])
    return [(kib, "%s %s" % (name, span)) for span, name, kib in found[:count] if kib > 0]


def roles(root, names):
    """The tree's real processes (no bubblewrap or D-Bus proxy in between), named by their role:
    web processes in the order they started."""
    members = [pid for pid in descendants(root) if command_of(pid) not in ("bwrap", "xdg-dbus-proxy")]
    members.sort(key=started)
    named, web = [], 0
    for pid in members:
        command = command_of(pid)
        if pid == root:
            role = "UI"
        elif "Network" in command:
            role = "network"
        elif "WebProcess" in command or "WebKitWebProces" in command:
            role = names[web] if web < len(names) else "web %d" % (web + 1)
            web += 1
        else:
            role = command
        named.append((role, pid))
    return named


def snapshot(session, names, mappings):
    session.settled_pss()
    result = {}
    for role, pid in roles(session.program.pid, names):
        result[role] = rollup(pid)
        if mappings:
            result[role]["mappings"] = anonymous_mappings(pid)
    return result


def varnelle(program, beacon, tag, cache, mappings, pages=1):
    session = Session([program], cache=cache)
    try:
        window = find_window(session.env, session.program.pid, session.start + 20)
        if not window:
            raise RuntimeError("no window from Varnelle")
        painted_at(session, window)
        session.xdotool("windowfocus", "--sync", window)
        for n in range(pages):
            name = "%s-%d" % (tag, n)
            if n > 0:
                session.xdotool("key", "ctrl+t")
            session.xdotool("key", "ctrl+l")
            session.xdotool("type", "--delay", "0", beacon.url(name))
            time.sleep(0.2)
            session.xdotool("key", "Return")
            if not beacon.wait([name], time.monotonic() + 30):
                raise RuntimeError("Varnelle did not load its page")
        names = ["page"] if pages == 1 else ["page %d" % (n + 1) for n in range(pages)]
        return snapshot(session, ["chrome", *names, "spare"], mappings)
    finally:
        session.close()


def minibrowser(beacon, tag, cache, mappings, pages=1):
    tags = ["%s-%d" % (tag, n) for n in range(pages)]
    session = Session([MINIBROWSER, *[beacon.url(name) for name in tags]], cache=cache)
    try:
        if not beacon.wait(tags, session.start + 60):
            raise RuntimeError("MiniBrowser did not load its pages")
        return snapshot(session, ["page"] if pages == 1 else ["page %d" % (n + 1) for n in range(pages)], mappings)
    finally:
        session.close()


def first_start(program, cache):
    session = Session([program], cache=cache)
    try:
        window = find_window(session.env, session.program.pid, session.start + 20)
        if window:
            painted_at(session, window)
    finally:
        session.close()


def report(title, rounds):
    print("%s (medians of %d rounds, KiB)" % (title, len(rounds)))
    print("  %-10s %9s %9s %9s %9s" % ("process", *FIELDS))
    roles_seen = []
    for result in rounds:
        roles_seen += [role for role in result if role not in roles_seen]
    total = [0] * len(FIELDS)
    for role in roles_seen:
        values = [statistics.median(r.get(role, {}).get(field, 0) for r in rounds) for field in FIELDS]
        total = [a + b for a, b in zip(total, values)]
        print("  %-10s %9.0f %9.0f %9.0f %9.0f" % (role, *values))
        for kib, name in rounds[-1].get(role, {}).get("mappings", []):
            print("  %10s   %7d  %s" % ("", kib, name))
    print("  %-10s %9.0f %9.0f %9.0f %9.0f" % ("all", *total))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--build", default=os.path.join(root, "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--other", metavar="PROGRAM", help="a second Varnelle program (another build), interleaved")
    parser.add_argument("--mappings", action="store_true", help="list each process's largest anonymous mappings")
    parser.add_argument("--pages", type=int, default=1, help="pages, each in a tab of its own (typed, then Ctrl+T)")
    args = parser.parse_args()
    programs = [os.path.join(args.build, "varnelle")] + ([args.other] if args.other else [])
    beacon = Beacon()
    caches = [tempfile.mkdtemp(prefix="varnelle-bench-cache-") for _ in programs]
    mb_cache = tempfile.mkdtemp(prefix="varnelle-bench-cache-")
    load_before = os.getloadavg()
    for program, cache in zip(programs, caches):
        first_start(program, cache)
    ours, reference = [[] for _ in programs], []
    for n in range(args.rounds):
        for i, (program, cache) in enumerate(zip(programs, caches)):
            ours[i].append(varnelle(program, beacon, "v%d-%d" % (i, n), cache, args.mappings, args.pages))
        reference.append(minibrowser(beacon, "m%d" % n, mb_cache, args.mappings, args.pages))
    beacon.close()
    for cache in caches + [mb_cache]:
        shutil.rmtree(cache, ignore_errors=True)
    print("load average before %s, after %s" % (" ".join("%.1f" % x for x in load_before),
                                                " ".join("%.1f" % x for x in os.getloadavg())))
    for program, rounds in zip(programs, ours):
        report("Varnelle %s" % program, rounds)
    report("MiniBrowser", reference)


if __name__ == "__main__":
    main()
