#!/usr/bin/env python3
"""Writes the engine target's text seeds from the frames' truth:
   ARWK_FUZZ_PRINT_TRUTH=1 build-fuzz/bin/fuzz_engine_call -runs=0 2>/dev/null | head -1 | tests/fuzz/tools/engine_seeds.py DIR
PTR0..PTR8 in a seed stand for the addresses of the target's frames: PTR0, PTR1 the one camera's
(480x270, empty and with the dart), PTR2..PTR4 and PTR5..PTR7 the three cameras' (320x180)."""
import json
import os
import sys

truth = json.loads(sys.stdin.readline())
out = sys.argv[1]
mono_h, three_h, bull = truth["mono_h"], truth["three_h"], truth["mono_bull"]


def img(p):
    w, h = (480, 270) if p < 2 else (320, 180)
    return {"width": w, "height": h, "length": w * h * 3, "pointer": "@PTR%d@" % p}


def text(r):
    return json.dumps(r, separators=(",", ":"), sort_keys=True).replace('"@PTR', "PTR").replace('@"', "")


def mono(p):
    return [img(p)]


def three(dart):
    return [img(i + (5 if dart else 2)) for i in range(3)]


seeds = {
    "warm": [{"command": "warm", "images": []}],
    "scope": [{"command": "scope", "images": [], "ignore_surround": True}],
    "bad_buffers": [
        {"command": "scope", "ignore_surround": False, "images": [{"width": 8193, "height": 10, "length": 245790, "pointer": 1}]},
        {"command": "detect", "images": [{"width": "4", "height": 2, "length": 24, "pointer": "@PTR8@"}]},
    ],
    "calibrate_click": [{"command": "calibrate", "images": mono(1), "click_px": bull}],
    "calibrate_prior": [{"command": "calibrate", "images": mono(0), "prior": mono_h, "up_deg": -90}],
    "calibrate_initial": [{"command": "calibrate", "images": mono(0), "initial": mono_h}],
    "mono_arm_detect": [
        {"command": "arm", "images": mono(0), "calibration": mono_h, "miss_radius_mm": 240},
        {"command": "detect", "images": mono(1), "time": 1.0},
        {"command": "detect", "images": mono(1), "time": 1.1},
        {"command": "detect", "images": mono(1), "time": 1.2, "hand_seen": True},
    ],
    "mono_adopt": [
        {"command": "arm", "images": mono(0), "calibration": mono_h},
        {"command": "adopt", "images": mono(1), "point": [3.0, -101.0], "field": "T20", "level": "strong"},
    ],
    "duo_arm_detect": [
        {"command": "arm", "images": three(False)[:2], "calibrations": three_h[:2]},
        {"command": "detect", "images": three(True)[:2], "times": [1.0, 1.0]},
    ],
    "three_arm_detect": [
        {"command": "arm", "images": three(False), "calibrations": three_h, "ignore_surround": False},
        {"command": "detect", "images": three(True), "times": [1.0, 1.0, 1.0]},
        {"command": "decision_timeout", "images": [], "captured": 1.5},
        {"command": "startup_check", "images": three(True), "times": [2.0, 2.0, 2.0]},
        {"command": "confirm_empty", "images": three(False), "empty_confirmed": True, "times": [3.0, 3.0, 3.0]},
    ],
    "three_restart": [
        {"command": "restart_empty_begin", "images": three(False), "calibrations": three_h, "times": [1.0, 1.0, 1.0]},
        {"command": "restart_empty_check", "images": three(False), "times": [1.1, 1.1, 1.1]},
        {"command": "calibration_empty_check", "images": three(False), "times": [1.2, 1.2, 1.2]},
    ],
    "three_probe": [
        {"command": "arm", "images": three(False), "calibrations": three_h},
        {"command": "transient_probe", "images": three(True), "times": [1.0, 1.0, 1.0]},
        {"command": "motion_bouncer", "images": three(True), "times": [1.1, 1.1, 1.1]},
    ],
}
for name, requests in seeds.items():
    with open(os.path.join(out, name), "w") as f:
        f.write("T" + "\n".join(text(r) for r in requests))
with open(os.path.join(out, "not_json"), "w") as f:
    f.write("T{not json")
