#!/usr/bin/env python3
"""Sums libFuzzer's own coverage report over the core's sources:
   build-fuzz/bin/fuzz_X -runs=0 -print_coverage=1 CORPUS... 2>&1 | tests/fuzz/tools/coverage_summary.py [ROOT]
Prints functions reached and edges covered, per folder of core/ and in all."""
import collections
import re
import sys

root = (sys.argv[1] if len(sys.argv) > 1 else "").rstrip("/") + "/core/"
line_re = re.compile(r"^(UN)?COVERED_FUNC: hits: (\d+) edges: (\d+)/(\d+) .* (\S+):\d+$")
total = collections.defaultdict(lambda: [0, 0, 0, 0])  # functions reached, functions, edges covered, edges
for line in sys.stdin:
    m = line_re.match(line.strip())
    if not m:
        continue
    path = m.group(5)
    at = path.find(root) if root != "/core/" else path.find("/core/")
    if at < 0 or "/tests/" in path:
        continue
    folder = path[at + len(root):].split("/")[0] if root != "/core/" else path[at + 6:].split("/")[0]
    covered, edges = int(m.group(3)), int(m.group(4))
    for key in (folder, "core (all)"):
        t = total[key]
        t[0] += 1 if m.group(1) is None else 0
        t[1] += 1
        t[2] += covered
        t[3] += edges
for key in sorted(total):
    f, fn, e, en = total[key]
    print(f"{key:14s} functions {f:5d}/{fn:<5d} ({100.0 * f / max(fn, 1):5.1f} %)   edges {e:6d}/{en:<6d} ({100.0 * e / max(en, 1):5.1f} %)")
