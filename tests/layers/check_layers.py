#!/usr/bin/env python3
"""Checks that every folder of the tree includes and links only from the floors below it.

Usage: check_layers.py ROOT          check the tree at ROOT
       check_layers.py --self-test   check that each kind of edge against the floors is caught

A file in folder A may include "B/..." only when B is A itself or a lower floor,
and a target defined in A's CMakeLists.txt may link (target_link_libraries)
only targets defined in A or a lower floor, and only a target whose folder
some file beside that CMakeLists.txt (or below it) includes a header of: a
link that no include needs drags a floor in for nothing. Folders on the same floor (the
plug-in formats, the host) neither include nor link each other. The portable
floors include no platform header, and no SIMD intrinsics header outside the
folder of its kernels (engine/x86 for the x86 ones): the rest of the engine
reaches them through that folder. WebAssembly's intrinsics header is needed
nowhere: the 2-lane kernel is written in the compilers' vector extensions.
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
    "plugins/ports": 3,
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
    "tests/support": 7,  # what the tests and the fuzz targets both draw on: seeded input, hashes
    "bench": 8,
    "fuzz": 8,
    "tests": 8,
    "packaging": 8,
}
PORTABLE = ("core", "engine", "render", "editor", "resources", "wav", "authoring", "analysis")
PLATFORM_HEADERS = {"windows.h", "unistd.h", "dlfcn.h"}
# The instruction sets' own headers and the one folder each may be included in
# (None: no portable folder).
SIMD_HEADERS = [
    (re.compile(r"^(?:[a-z]*mmintrin|immintrin|x86intrin|x86gprintrin|cpuid)\.h$"), "engine/x86/"),
    (re.compile(r"^wasm_simd128\.h$"), None),
]
CMAKE_TARGET = re.compile(r"\badd_(?:library|executable)\s*\(\s*([A-Za-z0-9_.+-]+)")
CMAKE_LINK = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)")
CMAKE_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}
SOURCE_PATH = re.compile(r"\$\{CMAKE_SOURCE_DIR\}/([A-Za-z0-9_./*-]+)")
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
                        portable = here.split("/")[0] in PORTABLE and "/" not in here
                        if portable and target in PLATFORM_HEADERS:
                            problems.append(f"{rel}:{number}: the portable floor '{here}' includes <{target}>")
                        for header, home in SIMD_HEADERS:
                            if portable and header.match(target) and home is None:
                                problems.append(f"{rel}:{number}: <{target}> in the portable floor '{here}' "
                                                f"(the vector extensions serve that instruction set)")
                            elif portable and header.match(target) and not rel.startswith(home):
                                problems.append(f"{rel}:{number}: <{target}> outside {home} (the portable floor "
                                                f"'{here}' reaches the instruction set through {home})")
                        continue
                    there = folder_of(target)
                    if there is None or there == here or here.startswith(there + "/"):
                        continue
                    if FLOORS[there] >= FLOORS[here]:
                        problems.append(
                            f"{rel}:{number}: '{here}' (floor {FLOORS[here]}) includes \"{target}\" "
                            f"from '{there}' (floor {FLOORS[there]})")
    return problems + check_links(root)


def cmake_files(root):
    """(folder relative to root, text without comments) of every CMakeLists.txt."""
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        if rel_dir.startswith(("build", ".git")):
            dirnames[:] = []
            continue
        if "CMakeLists.txt" in filenames:
            with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8", errors="replace") as f:
                text = "\n".join(line.split("#", 1)[0] for line in f.read().splitlines())
            yield rel_dir, text


def included_folders(root, rel_dir):
    """The listed folders that the sources in rel_dir (and below it) include from."""
    found = set()
    top = os.path.join(root, rel_dir)
    for dirpath, dirnames, filenames in os.walk(top):
        if os.path.relpath(dirpath, root).replace(os.sep, "/").startswith(("build", ".git")):
            dirnames[:] = []
            continue
        for name in filenames:
            if not SOURCE.search(name):
                continue
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if m and m.group(1) == '"':
                        there = folder_of(m.group(2))
                        if there is not None:
                            found.add(there)
    return found


def check_links(root):
    """Link edges from the CMakeLists: a target may link only targets of its own
    folder or of a lower floor, and only targets whose folder its sources include."""
    home = {}  # target -> folder where it is defined
    files = list(cmake_files(root))
    for rel_dir, text in files:
        here = folder_of(rel_dir + "/CMakeLists.txt")
        for m in CMAKE_TARGET.finditer(text):
            if here is not None:
                home[m.group(1)] = here
    problems = []
    for rel_dir, text in files:
        included = None  # read when the first link of this CMakeLists.txt needs it
        for m in CMAKE_LINK.finditer(text):
            words = m.group(1).split()
            if not words or words[0] not in home:
                continue
            target, here = words[0], home[words[0]]
            line = text[:m.start()].count("\n") + 1
            for lib in words[1:]:
                if lib in CMAKE_KEYWORDS or lib not in home:
                    continue
                there = home[lib]
                if there == here or here.startswith(there + "/"):
                    continue
                if FLOORS[there] >= FLOORS[here]:
                    problems.append(
                        f"{rel_dir}/CMakeLists.txt:{line}: {target} ('{here}', floor {FLOORS[here]}) links {lib} "
                        f"from '{there}' (floor {FLOORS[there]})")
                    continue
                if included is None:
                    # Its own folder's sources, and those it names by path in other folders.
                    included = included_folders(root, rel_dir)
                    for path in SOURCE_PATH.findall(text):
                        folder = os.path.dirname(path) if "*" in path or SOURCE.search(path) else path
                        if os.path.isdir(os.path.join(root, folder)):
                            included |= included_folders(root, folder)
                if there not in included:
                    problems.append(
                        f"{rel_dir}/CMakeLists.txt:{line}: {target} links {lib}, but nothing in {rel_dir}/ "
                        f"includes a header of '{there}'")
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
        write("engine/x86/k_sse2.cpp", "#include <emmintrin.h>\n#include <immintrin.h>\n")
        write("tests/engine/k_test.cpp", "#include <xmmintrin.h>\n")
        write("core/CMakeLists.txt", "add_library(corv_core STATIC a.cpp)\n")
        write("engine/CMakeLists.txt", "add_library(corv_engine STATIC b.cpp)  # links below\n"
                                       "target_link_libraries(corv_engine PUBLIC corv_core)\n")
        write("render/CMakeLists.txt", "add_library(corv_render STATIC c.cpp)\n"
                                       "target_link_libraries(corv_render\n  PUBLIC corv_engine ${CMAKE_DL_LIBS})\n")
        write("plugins/ladspa/CMakeLists.txt", "add_library(corvantine_ladspa MODULE p.cpp)\n")
        if check(root):
            print("self-test: a tree that only includes downward was refused:", check(root))
            return 1
        write("engine/up.h", '#include "render/c.h"\n')
        write("plugins/lv2/side.cpp", '#include "plugins/ladspa/x.h"\n')
        write("core/platform.cpp", "#include <windows.h>\n")
        write("render/simd.cpp", "#include <emmintrin.h>\n")
        write("engine/cpu.h", "#include <immintrin.h>\n")
        write("engine/lanes_wasm.cpp", "#include <wasm_simd128.h>\n")
        write("plugins/lv2/CMakeLists.txt", "add_library(corvantine_lv2 MODULE q.cpp)\n"
                                           "target_link_libraries(corvantine_lv2 PRIVATE corvantine_ladspa)\n")
        with open(os.path.join(root, "engine/CMakeLists.txt"), "a") as f:
            f.write("target_link_libraries(corv_engine PRIVATE\n  corv_render)\n")
        with open(os.path.join(root, "plugins/ladspa/CMakeLists.txt"), "a") as f:
            f.write("target_link_libraries(corvantine_ladspa PRIVATE corv_render)\n")
        found = check(root)
        kinds = ["includes \"render/c.h\"", "includes \"plugins/ladspa/x.h\"", "includes <windows.h>",
                 "render/simd.cpp:1: <emmintrin.h> outside engine/x86/", "engine/cpu.h:1: <immintrin.h> outside",
                 "engine/lanes_wasm.cpp:1: <wasm_simd128.h> in the portable floor",
                 "corvantine_lv2 ('plugins/lv2', floor 6) links corvantine_ladspa",
                 "corv_engine ('engine', floor 1) links corv_render",
                 "corvantine_ladspa links corv_render, but nothing in plugins/ladspa/ includes a header of 'render'"]
        missing = [k for k in kinds if not any(k in p for p in found)]
        if missing or len(found) != len(kinds):
            print("self-test: expected these refusals:", kinds, "got:", found)
            return 1
        print("self-test: an upward include, a sideways include, a platform header, an x86 header in two "
              "portable floors, WebAssembly's in one, a sideways link, an upward link and a link no include needs were "
              "caught:")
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
        print(f"{len(problems)} include(s) or link(s) against the floors")
        return 1
    print("every include and every link points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
