#!/usr/bin/env python3
"""Runs sizes_test.py on small made-up source trees and checks that it
names each fault and passes a tree without one."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LINT = os.path.join(HERE, "sizes_test.py")


def function(name, body_lines):
    """A function laid out as clang-format lays it out: head, body, "}"."""
    return [f"int {name}(int count) {{"] + ["  count += 1;"] * body_lines + ["  return count;", "}"]


# Trees that must fail: NAME, FILES {path: lines}, the text each fault line
# must hold.
FAILING = [
    ("long function", {"a.cpp": function("long_one", 98)}, ["a.cpp:1: a function of 101 lines"]),
    ("long file", {"b.h": ["// filler"] * 701}, ["b.h: 701 lines"]),
    (
        "both, in two files",
        {"x/c.cpp": function("fine", 10) + function("too_long", 120), "d.cpp": ["int d;"] * 800},
        ["x/c.cpp:14: a function of 123 lines", "d.cpp: 800 lines"],
    ),
    (
        "head over two lines",
        {"e.cpp": ["int two_line_head(int first,", "                  int second) {"]
         + ["  first += second;"] * 99 + ["}"]},
        ["e.cpp:1: a function of 102 lines"],
    ),
]

# Trees that must pass.
PASSING = [
    ("function of exactly 100 lines", {"a.cpp": function("at_limit", 97)}),
    ("file of exactly 700 lines", {"b.cpp": ["int b;"] * 700}),
    ("long struct, not a function", {"c.h": ["struct big {"] + ["  int field;"] * 150 + ["};"]}),
    ("long namespace of short functions",
     {"d.cpp": ["namespace {"] + function("one", 60) + function("two", 60) + ["}  // namespace"]}),
    ("long declaration list", {"e.h": [f"int declared_{i}(int count);" for i in range(300)]}),
    ("other file kinds", {"f.txt": ["text"] * 900}),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        for path, lines in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write("\n".join(lines) + "\n")
        done = subprocess.run([sys.executable, LINT, src], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    failures = []
    for name, files, wanted in FAILING:
        status, output = run(files)
        if status != 1:
            failures.append(f"{name}: exit status {status}, want 1")
        fault_lines = output.splitlines()
        if len(fault_lines) != len(wanted):
            failures.append(f"{name}: {len(fault_lines)} faults named, want {len(wanted)}: {output!r}")
        for text in wanted:
            if not any(text in line for line in fault_lines):
                failures.append(f"{name}: no fault line holds {text!r}: {output!r}")
    for name, files in PASSING:
        status, output = run(files)
        if status != 0 or output:
            failures.append(f"{name}: exit status {status}, output {output!r}, want 0 and none")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
