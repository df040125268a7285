#!/usr/bin/env python3
"""Checks that every folder of the tree includes only from the floors below it.

Usage: check_layers.py ROOT          check the tree at ROOT
       check_layers.py --self-test   check that an upward include is caught

A file in folder A may include "B/..." only when B is A itself or a lower floor.
Folders on the same floor (the plug-in formats, the host) do not include each
other. The portable floors include no platform header.
"""
import os
import re
import sys
import tempfile

# Floor of each folder, lowest first. A folder not listed takes the floor of
# its nearest listed parent.
FLOORS = {
    "core": 0,
    "resources": 0,
    "files": 0,
    "engine": 1,
    "render": 2,
    "monitor": 2,
    "wav": 2,
    "editor": 3,
    "pipeline": 3,
    "editor/win32": 4,
    "plugins": 6,
    "plugins/common": 4,
    "authoring": 5,
    "analysis": 6,
    "editor/web/wasm": 6,
    "plugins/win32": 6,
    "plugins/ladspa": 6,
    "plugins/lv2": 6,
    "host": 6,
    "cli": 7,
    "bench": 8,
    "fuzz": 8,
    "tests": 8,
    "packaging": 8,
}
PORTABLE = ("core", "engine", "render", "editor", "resources", "wav", "authoring", "analysis")
PLATFORM_HEADERS = {"windows.h", "unistd.h", "dlfcn.h"}
SOURCE = re.compile(r"\.(h|hpp|cpp|cc|c|rc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path):
    """The listed folder a path (relative, with /) belongs to, or None."""
    parts = path.split("/")
    for n in range(len(parts), 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in FLOORS:
            return candidate
    return None


def check(root):
    problems = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        if rel_dir.startswith(("build", ".git")):
            dirnames[:] = []
            continue
        for name in filenames:
            if not SOURCE.search(name):
                continue
            rel = f"{rel_dir}/{name}" if rel_dir != "." else name
            here = folder_of(rel)
            if here is None:
                continue
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    if kind == "<":
                        if here.split("/")[0] in PORTABLE and "/" not in here and target in PLATFORM_HEADERS:
                            problems.append(f"{rel}:{number}: the portable floor '{here}' includes <{target}>")
                        continue
                    there = folder_of(target)
                    if there is None or there == here or here.startswith(there + "/"):
                        continue
                    if FLOORS[there] >= FLOORS[here]:
                        problems.append(
                            f"{rel}:{number}: '{here}' (floor {FLOORS[here]}) includes \"{target}\" "
                            f"from '{there}' (floor {FLOORS[there]})")
    return problems


def self_test():
    with tempfile.TemporaryDirectory() as root:
        def write(path, text):
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        write("core/a.h", "#pragma once\n")
        write("engine/b.h", '#include "core/a.h"\n')
        write("render/c.cpp", '#include "engine/b.h"\n#include "render/c.h"\n')
        write("editor/win32/d.cpp", '#include <windows.h>\n#include "editor/e.h"\n')
        if check(root):
            print("self-test: a tree that only includes downward was refused:", check(root))
            return 1
        write("engine/up.h", '#include "render/c.h"\n')
        write("plugins/lv2/side.cpp", '#include "plugins/ladspa/x.h"\n')
        write("core/platform.cpp", "#include <windows.h>\n")
        found = check(root)
        if len(found) != 3:
            print("self-test: expected three refusals, got:", found)
            return 1
        print("self-test: an upward include, a sideways include and a platform header were caught:")
        for p in found:
            print("  " + p)
    return 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    problems = check(sys.argv[1])
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the floors")
        return 1
    print("every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
