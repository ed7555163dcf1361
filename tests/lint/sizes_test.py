#!/usr/bin/env python3
"""Fails when a source file of src/ is over 700 lines or a function in one
is over 100 lines, and names each.

A function is counted from a line at column 0 that opens a definition,
through its first "{" at the end of a line, to the next line that begins
with "}". clang-format lays every definition out so, which makes a
line-based reading reliable here. Namespaces, classes, structs, enums and
unions open at column 0 too; they are not functions and are skipped.

Usage: sizes_test.py [SOURCE_ROOT]   (default: the src/ beside tests/)
"""

import os
import re
import sys

MAX_FILE_LINES = 700
MAX_FUNCTION_LINES = 100
SUFFIXES = (".cpp", ".h")

# A column-0 line that opens something other than a function.
NOT_A_FUNCTION = re.compile(
    r"^(namespace\b|extern\s+\"C|(template\s*<.*>\s*)?(struct|class|enum|union)\b|#|//|/\*|\s)"
)


def functions(lines):
    """Yields (name line, first line number, line count) per function."""
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line or NOT_A_FUNCTION.match(line) or line.startswith("}") or "(" not in line:
            i += 1
            continue
        # The definition's head runs to the first line that ends in "{";
        # a ";" first means a declaration, not a definition.
        j = i
        while j < len(lines) and not lines[j].rstrip().endswith("{"):
            if lines[j].rstrip().endswith(";"):
                break
            j += 1
        if j >= len(lines) or not lines[j].rstrip().endswith("{"):
            i = j + 1
            continue
        k = j + 1
        while k < len(lines) and not lines[k].startswith("}"):
            k += 1
        if k >= len(lines):
            break
        yield line.strip(), i + 1, k - i + 1
        i = k + 1


def faults(root):
    """Returns the faults of every source file under root, one line each."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SUFFIXES):
                continue
            path = os.path.join(folder, name)
            shown = os.path.relpath(path, os.path.dirname(os.path.abspath(root)))
            with open(path, encoding="utf-8") as source:
                lines = source.read().split("\n")
            if lines and lines[-1] == "":
                lines.pop()
            if len(lines) > MAX_FILE_LINES:
                found.append(f"{shown}: {len(lines)} lines, more than {MAX_FILE_LINES}")
            for head, first, count in functions(lines):
                if count > MAX_FUNCTION_LINES:
                    found.append(
                        f"{shown}:{first}: a function of {count} lines, more than "
                        f"{MAX_FUNCTION_LINES}: {head}"
                    )
    return found


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) > 1 else os.path.join(here, "..", "..", "src")
    if not os.path.isdir(root):
        print(f"sizes_test: no folder {root}", file=sys.stderr)
        return 2
    found = faults(root)
    for fault in found:
        print(fault)
    if found:
        print(f"sizes_test: {len(found)} source size fault(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
