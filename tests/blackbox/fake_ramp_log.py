#!/usr/bin/env python3
"""A daemon's log of a ramp, written as the ramp goes, for a test that has
no daemon: each step's messages as RFC 3339 lines once its step line is in
the ramp's output, each stamped its intended time and a latency that grows
with the step, every tenth message of the third step and on left out (a
knee there). While a step is sent the process keeps a share of a CPU busy
(a third more each step), so that the ramp's --daemon on its pid gives each
step a CPU of its own. It ends once the ramp's knee line is in.

usage: fake_ramp_log.py RAMP-OUTPUT IDENT > LOG
"""
import re
import sys
import time

STEP = re.compile(r"^step (\d+): rate ([0-9.]+)/s, start ([0-9]+\.[0-9]{6}), numbers (\d+) to (\d+), sent")


def stamp(t):
    whole = int(t)
    tm = time.gmtime(whole)
    return time.strftime("%Y-%m-%dT%H:%M:%S", tm) + ".%06d+00:00" % int(round((t - whole) * 1e6) % 1000000)


def busy(share, seconds):
    """Keeps share of a CPU busy for about seconds, in slices of 10 ms."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        spin = time.monotonic() + 0.01 * share
        while time.monotonic() < spin:
            pass
        time.sleep(0.01 * (1 - share))


def main():
    output, ident = sys.argv[1], sys.argv[2]
    done = 0
    seen = 0
    while True:
        try:
            lines = open(output).read().splitlines()
        except FileNotFoundError:
            lines = []
        for line in lines[seen:]:
            if line.startswith("knee:"):
                return
            m = STEP.match(line)
            if not m or line.endswith(", cut"):
                continue
            step, rate, start = int(m[1]), float(m[2]), float(m[3])
            first, last = int(m[4]), int(m[5])
            for n in range(first, last + 1):
                k = n - first
                if step >= 3 and k % 10 == 0:
                    continue
                t = start + k / rate + (150 * step * step + (k % 37) * 20) / 1e6
                sys.stdout.write("%s vm %s[77]: test message %d\n" % (stamp(t), ident, n))
            sys.stdout.flush()
            done = step
        seen = len(lines)
        busy(min(0.3 * (done + 1), 0.9), 0.05)


main()
