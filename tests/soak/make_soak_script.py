#!/usr/bin/env python3
"""Writes a random torus-sim script for the soak run (scripts/soak.sh).

The script mixes phases until it holds at least the asked number of frames:
  - random mouse packets with every button combination (none, L, R, M and their mixes),
    sometimes several queued for one frame;
  - every key of the viewer's key table (-, +, the four arrows, Enter), pressed past their
    limits, and other keys (letters, digits, =, space, tab, backspace, F1) that only ring;
  - long drags that push Zoom far up and far below zero (both buttons), Pan far out (right
    button) and the light round behind the wall (left button), without a reset in between.
Esc is left to torus-sim, which types it when the script ends.

usage: make_soak_script.py [--frames N] [--seed S] > soak.script
The same seed always gives the same script.
"""
import argparse
import random

BUTTONS = ["", "L", "R", "M", "LR", "LM", "RM", "LRM"]
TABLE_KEYS = ["-", "+", "left", "right", "up", "down", "enter"]
OTHER_KEYS = ["=", "a", "z", "q", "0", "9", "space", "tab", "backspace", "f1"]
PACKETS_PER_FRAME = 3  # the loop's three mouse reads each take at most one packet


class Script:
    def __init__(self, rng):
        self.rng = rng
        self.lines = []
        self.frames = 0

    def mouse(self, dx, dy, buttons=""):
        self.lines.append(f"mouse {dx} {dy} {buttons}".rstrip())

    def key(self, name):
        self.lines.append(f"key {name}")

    def run(self, n):
        self.lines.append(f"frames {n}")
        self.frames += n

    def drag(self, frames, dx, dy, buttons):
        """A drag of `frames` frames, each with a full set of packets of one movement."""
        for _ in range(frames):
            for _ in range(PACKETS_PER_FRAME):
                self.mouse(dx, dy, buttons)
            self.run(1)


def random_moves(s, frames):
    rng = s.rng
    for _ in range(frames):
        for _ in range(rng.choice([0, 1, 1, 2, 3, 5])):
            s.mouse(rng.randint(-255, 255), rng.randint(-255, 255), rng.choice(BUTTONS))
        s.run(1)


def table_keys(s, presses):
    rng = s.rng
    for _ in range(presses):
        s.key(rng.choice(TABLE_KEYS[:-1]))
    # Every key past its limit: sectors and sections to 3 and 63, ambient to 0 and 189.
    for name in ("left", "down", "-", "right", "up", "+"):
        for _ in range(rng.randint(62, 70)):
            s.key(name)
    s.key("enter")
    s.run(presses + 6 * 70 + 1)  # one key is typed per frame


def other_keys(s):
    # Each rings the bell, which holds the loop for 109,850 virtual microseconds.
    for name in s.rng.sample(OTHER_KEYS, 3):
        s.key(name)
    s.run(3)


def long_drag(s, frames):
    rng = s.rng
    kind = rng.choice(["zoom-in", "zoom-through-zero", "pan", "light", "mixed"])
    if kind == "zoom-in":
        s.drag(frames, rng.randint(-20, 20), 255, "LR")
    elif kind == "zoom-through-zero":
        s.drag(frames, rng.randint(-20, 20), -255, "LR")
    elif kind == "pan":
        s.drag(frames, rng.choice([-255, 255]), rng.choice([-255, 255]), "R")
        s.drag(frames // 2, rng.choice([-255, 255]), 0, "RM")
    elif kind == "light":
        # 1/1500 radian per count: a few dozen packets turn the light half round.
        s.drag(frames, rng.randint(-255, 255), rng.choice([-255, 255]), "L")
    else:
        s.drag(frames // 3, 0, 255, "LR")
        s.drag(frames // 3, 255, -255, "R")
        s.drag(frames // 3, -255, 255, "LM")
    random_moves(s, 20)  # look around out there before anything resets the view


def make(frames, seed):
    s = Script(random.Random(seed))
    s.lines.append(f"# soak script: at least {frames} frames, seed {seed}")
    while s.frames < frames:
        phase = s.rng.random()
        if phase < 0.45:
            random_moves(s, s.rng.randint(20, 400))
        elif phase < 0.55:
            table_keys(s, s.rng.randint(5, 30))
        elif phase < 0.65:
            other_keys(s)
        elif phase < 0.70:
            s.key("enter")
            s.run(1)
        else:
            long_drag(s, s.rng.randint(200, 3000))
    return s


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    s = make(args.frames, args.seed)
    print("\n".join(s.lines))
    print(f"# {s.frames} frames")


if __name__ == "__main__":
    main()
