#!/usr/bin/env python3
"""Fails on an include that points up or sideways where the layer order forbids it.

The layers, top to bottom (a file may include its own layer and any layer below it):

    apps            apps/*/, tools/       (each program's folder apart: apps never include one another)
    version         apps/version/         (the programs' version, a header written at configure time)
    runners         session/headless/, session/window/, session/viewer/
                                          (each apart: the headless runner, the window runner, the
                                          viewer as they run it)
    session run     session/run/          (the program's run and frames, the script, the options)
    pictures        session/pictures/     (screenshots and recordings)
    files           session/files/        (files written whole, exit cleanup, input files, working folder)
    examples        examples/
    viewer control  viewer/control/
    viewer render   viewer/render/
    viewer data     viewer/data/
    runtime top     runtime/top/
    io              runtime/io/
    mouse           runtime/mouse/
    video           runtime/video/
    runtime base    runtime/base/
    fonts           runtime/video/fonts/   (the built-in fonts' data, which the text state starts from)
    os              runtime/os/            (the simulated machine, runtime/os/sim/, is apart)
    public          include/vtgfx/         (the interface the run-time implements: <vtgfx/...>)

Further rules:
  - Folders of one layer marked apart in SEPARATE (each program of apps/, each runner) include
    nothing of one another.
  - The runners run any program: nothing in session/ includes the viewer but session/viewer/.
  - The public interface includes nothing but itself and the C++ standard headers, so nothing
    of dseg, the state records, runtime/os/ or the kernel's headers reaches a program.
  - A program (the viewer, an example, torus-viewer, key-wait) sees only the public interface
    of the run-time: no runtime/ header at all.
  - Only tests/ and the runners (session/) may include the simulated machine
    (runtime/os/sim/); the programs of apps/, like the run-time itself, cannot.
  - Kernel headers appear in runtime/os/ and nowhere else in runtime/ and viewer/, except
    where an entry of KERNEL_HEADER_USERS below says why.

usage: scripts/check_layers.py [ROOT]    prints every broken include; status 1 if any
"""
import pathlib
import re
import sys

LAYERS = [  # (name, path prefix), top first; a path belongs to its longest matching prefix
    ("apps", "apps/"),
    ("apps", "tools/"),
    ("version", "apps/version/"),
    ("runners", "session/headless/"),
    ("runners", "session/window/"),
    ("runners", "session/viewer/"),
    ("session run", "session/run/"),
    ("pictures", "session/pictures/"),
    ("files", "session/files/"),
    ("examples", "examples/"),
    ("viewer control", "viewer/control/"),
    ("viewer render", "viewer/render/"),
    ("viewer data", "viewer/data/"),
    ("runtime top", "runtime/top/"),
    ("io", "runtime/io/"),
    ("mouse", "runtime/mouse/"),
    ("video", "runtime/video/"),
    ("runtime base", "runtime/base/"),
    ("fonts", "runtime/video/fonts/"),
    ("os", "runtime/os/"),
    ("public", "include/vtgfx/"),
]
RANKS = {}
for _name, _prefix in LAYERS:
    RANKS.setdefault(_name, len(RANKS))
PUBLIC = "include/vtgfx/"
SIM = "runtime/os/sim/"
# Layers whose folders stand apart: a file includes nothing of another folder of its layer.
# Under apps/ each program's folder is one; in the other layers each prefix of LAYERS.
SEPARATE = {"apps", "runners"}
SESSION = "session/"
VIEWER_RUNNER = "session/viewer/"
# Programs on the run-time: they see its public interface only.
PROGRAMS = ("viewer/", "examples/", "apps/torus-viewer/", "apps/key-wait/")
# The runners, which run programs on the simulated machine and so may include it.
SIM_USERS = ("session/",)
# Files outside runtime/os that include a kernel header, and why.
KERNEL_HEADER_USERS = {}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
SOURCES = ("apps", "tools", "session", "examples", "viewer", "runtime", "include")


def place_of(path):
    """The layer's name and the folder that is apart within it, or (None, None)."""
    best = None
    for name, prefix in LAYERS:
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[1])):
            best = (name, prefix)
    if best is None:
        return None, None
    name, unit = best
    if unit == "apps/":
        unit = "apps/" + path[len(unit):].split("/", 1)[0] + "/"
    return name, unit


def layer_of(path):
    name, _unit = place_of(path)
    if name is None:
        return None, None
    return RANKS[name], name


def is_kernel(target):
    return target.startswith(("linux/", "asm/", "drm/"))


def is_standard(target):
    """A C++ standard header: <cstdint>, <initializer_list> (no folder, no .h)."""
    return "/" not in target and "." not in target


def target_path(kind, target):
    """The tree path an include names: quoted ones from the root, <vtgfx/...> from include/."""
    if kind == '"':
        return target
    if target.startswith("vtgfx/"):
        return "include/" + target
    return None


def problems(root):
    for top in SOURCES:
        if not (root / top).is_dir():
            continue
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
                if path.startswith(PUBLIC):
                    if not (kind == "<" and (target.startswith("vtgfx/") or is_standard(target))):
                        yield f"{where}: the public interface includes only itself and standard headers"
                    continue
                if kind == "<" and is_kernel(target):
                    if path.startswith(("runtime/", "viewer/", "examples/")) \
                            and not path.startswith("runtime/os/") \
                            and path not in KERNEL_HEADER_USERS:
                        yield f"{where}: kernel headers belong to runtime/os"
                    continue
                tpath = target_path(kind, target)
                if tpath is None:
                    continue
                if tpath.startswith(SIM) and not path.startswith(SIM) \
                        and not path.startswith(SIM_USERS):
                    yield f"{where}: only tests and the runners (session/) may use the simulated machine"
                    continue
                if path.startswith(PROGRAMS) and tpath.startswith("runtime/"):
                    yield f"{where}: a program sees only the run-time's public interface, <vtgfx/...>"
                    continue
                if path.startswith(SESSION) and not path.startswith(VIEWER_RUNNER) \
                        and tpath.startswith("viewer/"):
                    yield f"{where}: the runners run any program: only {VIEWER_RUNNER} knows the viewer"
                    continue
                (name_here, unit_here), (name_there, unit_there) = place_of(path), place_of(tpath)
                if name_here is not None and name_here == name_there and name_here in SEPARATE \
                        and unit_here != unit_there:
                    yield f"{where}: {unit_here} may not include {unit_there}: the {name_here} stand apart"
                    continue
                target_rank, target_name = layer_of(tpath)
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
