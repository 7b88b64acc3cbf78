#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the layering check on a tree of planted faults and passes when it reports exactly the
faults listed, one a line, and fails the tree: a fault it misses and a fault it invents both fail.

Usage: expect_faults.py CHECK EXPECTED -- ARGS...
"""

import subprocess
import sys


def main():
    check, expected_path, separator, *args = sys.argv[1:]
    if separator != "--":
        print(__doc__, file=sys.stderr)
        return 2
    run = subprocess.run([sys.executable, check, *args], capture_output=True, text=True)
    reported = [line for line in run.stdout.splitlines() if line]
    with open(expected_path, encoding="utf-8") as f:
        expected = [line for line in f.read().splitlines() if line]
    missed = [line for line in expected if line not in reported]
    invented = [line for line in reported if line not in expected]
    for line in missed:
        print(f"not reported: {line}")
    for line in invented:
        print(f"reported, but not planted: {line}")
    if run.returncode != 1:
        print(f"the check exited with {run.returncode}, not 1")
    if missed or invented or run.returncode != 1:
        return 1
    print(f"all {len(expected)} planted faults reported, and nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main())
