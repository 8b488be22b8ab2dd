#!/usr/bin/env python3
"""Fails on an include that points up or sideways where the layer order forbids it.

The layers, top to bottom (a file may include its own layer and any layer below it):

    apps            apps/
    viewer control  viewer/control/
    viewer render   viewer/render/
    viewer data     viewer/data/
    runtime top     runtime/top/
    io              runtime/io/
    mouse           runtime/mouse/
    video           runtime/video/
    runtime base    runtime/base/
    os              runtime/os/            (the simulated machine, runtime/os/sim/, is apart)

Further rules:
  - The viewer sees the run-time's operations and records only: no runtime/os/ header, no
    state header (*_state.h, dseg.h) and no kernel header (<linux/...>, <asm/...>), neither
    directly nor through a run-time header it includes.
  - Only tests/ and the headless apps may include the simulated machine (runtime/os/sim/);
    torus-viewer, like the run-time itself, cannot.
  - Kernel headers appear in runtime/os/ and nowhere else in runtime/ and viewer/, except
    where an entry of KERNEL_HEADER_USERS below says why.

usage: scripts/check_layers.py [ROOT]    prints every broken include; status 1 if any
"""
import pathlib
import re
import sys

LAYERS = [  # (name, path prefix), top first
    ("apps", "apps/"),
    ("viewer control", "viewer/control/"),
    ("viewer render", "viewer/render/"),
    ("viewer data", "viewer/data/"),
    ("runtime top", "runtime/top/"),
    ("io", "runtime/io/"),
    ("mouse", "runtime/mouse/"),
    ("video", "runtime/video/"),
    ("runtime base", "runtime/base/"),
    ("os", "runtime/os/"),
]
SIM = "runtime/os/sim/"
# Programs that run on the simulated machine and so may include it.
SIM_USERS = ("apps/torus-sim/", "apps/torus-window/", "apps/screenshot/")
# Files outside runtime/os that include a kernel header, and why.
KERNEL_HEADER_USERS = {}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
SOURCES = ("apps", "viewer", "runtime")


def layer_of(path):
    for rank, (name, prefix) in enumerate(LAYERS):
        if path.startswith(prefix):
            return rank, name
    return None, None


def is_state_header(path):
    name = path.rsplit("/", 1)[-1]
    return name.endswith("_state.h") or name == "dseg.h"


def includes_of(root, path, cache):
    """The quoted and angled includes of one file: [(kind, target, line)]."""
    if path not in cache:
        file = root / path
        found = []
        if file.is_file():
            text = file.read_text(errors="replace")
            for match in INCLUDE.finditer(text):
                kind, target = match.groups()
                found.append((kind, target, text.count("\n", 0, match.start()) + 1))
        cache[path] = found
    return cache[path]


def hidden_from_viewer(kind, target):
    if kind == "<":
        return target.startswith(("linux/", "asm/", "drm/"))
    return target.startswith("runtime/os/") or is_state_header(target)


def reached_internal(root, target, cache):
    """The first run-time internal that a run-time header brings in, following its includes."""
    seen, todo = set(), [target]
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        for kind, inner, _ in includes_of(root, path, cache):
            if hidden_from_viewer(kind, inner):
                return f"{path} includes {inner}"
            if kind == '"' and inner.startswith("runtime/"):
                todo.append(inner)
    return None


def problems(root):
    cache = {}
    for top in SOURCES:
        for file in sorted((root / top).rglob("*")):
            if file.suffix not in (".h", ".cpp") or not file.is_file():
                continue
            path = file.relative_to(root).as_posix()
            rank, name = layer_of(path)
            text = file.read_text(errors="replace")
            for match in INCLUDE.finditer(text):
                kind, target = match.groups()
                line = text.count("\n", 0, match.start()) + 1
                where = f"{path}:{line}: includes {target}"
                if kind == "<":
                    kernel = target.startswith(("linux/", "asm/", "drm/"))
                    if kernel and path.startswith(("runtime/", "viewer/")) \
                            and not path.startswith("runtime/os/") \
                            and path not in KERNEL_HEADER_USERS:
                        yield f"{where}: kernel headers belong to runtime/os"
                    continue
                if target.startswith(SIM) and not path.startswith(SIM) \
                        and not path.startswith(SIM_USERS):
                    yield f"{where}: only tests and the headless apps may use the simulated machine"
                    continue
                if path.startswith("viewer/") and target.startswith("runtime/"):
                    if hidden_from_viewer(kind, target):
                        yield f"{where}: the viewer sees operations and records, not run-time internals"
                        continue
                    inner = reached_internal(root, target, cache)
                    if inner:
                        yield f"{where}: the viewer sees operations and records, but {inner}"
                        continue
                target_rank, target_name = layer_of(target)
                if rank is None or target_rank is None:
                    continue
                if target_rank < rank:
                    yield f"{where}: {name} may not include {target_name}, a layer above it"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = list(problems(root))
    for p in found:
        print(p)
    print(f"layers: {len(found)} broken include(s)" if found else "layers: every include points down")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
