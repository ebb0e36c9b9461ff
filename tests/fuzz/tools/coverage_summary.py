#!/usr/bin/env python3
"""Sums a source-based coverage export over the core's sources (tests/fuzz/tools/coverage.sh):
   llvm-cov export -summary-only -instr-profile=P BINARY [-object BINARY] | coverage_summary.py ROOT
Prints functions and lines covered, per folder of core/ and in all."""
import collections
import json
import os
import sys

core = sys.argv[1].rstrip("/") + "/core/"
total = collections.defaultdict(lambda: [0, 0, 0, 0])  # functions covered, functions, lines covered, lines
for f in json.load(sys.stdin)["data"][0]["files"]:
    name = os.path.normpath(f["filename"])  # "build-fuzz-cov/../core/..." as compiled
    if not name.startswith(core) or "/tests/" in name:
        continue
    rest = name[len(core):]
    folder = rest.split("/")[0] if "/" in rest else "."
    s = f["summary"]
    for key in (folder, "core (all)"):
        t = total[key]
        t[0] += s["functions"]["covered"]
        t[1] += s["functions"]["count"]
        t[2] += s["lines"]["covered"]
        t[3] += s["lines"]["count"]
for key in sorted(total, key=lambda k: (k == "core (all)", k)):
    f, fn, l, ln = total[key]
    print(f"{key:12s} functions {f:5d}/{fn:<5d} ({100.0 * f / max(fn, 1):5.1f} %)   lines {l:6d}/{ln:<6d} ({100.0 * l / max(ln, 1):5.1f} %)")
