#!/usr/bin/env python3
"""Holds the documentation to the tree it describes.

Usage: check_docs.py ROOT          check the README and docs/*.md at ROOT
       check_docs.py --self-test   check that each kind of fault is caught

- The map of the tree (docs/architecture.md, the first block under "## The map
  of the tree") names every top-level folder and every folder with a
  CMakeLists.txt outside tests/ (a folder is named by its own line or by
  lines for its subfolders), and names no folder that does not exist.
- The floors (the first block under "## The floors", lines "floor N  dir/ ...")
  are exactly the layer check's (tests/layers/check_layers.py).
- Every relative link of the README and docs/*.md reaches a file, and its
  #anchor a heading of that file.
"""
import os
import re
import runpy
import shutil
import subprocess
import sys
import tempfile

FOLDER = re.compile(r"(?<![\w./`<-])([a-z0-9_]+(?:/[a-z0-9_]+)*)/(?=[\s,)]|$)")
LINK = re.compile(r"\]\(([^)\s]+)\)")
SKIPPED_WALK = {"build", "out", "node_modules"}


def section_block(text, heading):
    """The first ``` block after the heading line, as a list of lines."""
    lines = text.split("\n")
    start = lines.index(heading)
    opened = next(i for i in range(start + 1, len(lines)) if lines[i].startswith("```"))
    closed = next(i for i in range(opened + 1, len(lines)) if lines[i].startswith("```"))
    return lines[opened + 1:closed]


def tracked_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True, check=True).stdout
        files = [f for f in out.split("\n") if f]
        if files:
            return files
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for here, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d not in SKIPPED_WALK]
        files += [os.path.relpath(os.path.join(here, n), root) for n in names]
    return files


def folders_that_need_naming(root):
    need = set()
    for f in tracked_files(root):
        parts = f.split("/")
        if len(parts) > 1 and not parts[0].startswith("."):
            need.add(parts[0])
        if parts[-1] == "CMakeLists.txt" and len(parts) > 1 and parts[0] != "tests":
            need.add("/".join(parts[:-1]))
    return need


def layer_floors(root):
    return runpy.run_path(os.path.join(root, "tests", "layers", "check_layers.py"))["FLOORS"]


def anchor(heading):
    """A heading's anchor as the usual Markdown renderers make it."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors_of(path):
    found = set()
    in_code = False
    for line in open(path, encoding="utf-8"):
        if line.startswith("```"):
            in_code = not in_code
        elif not in_code and line.startswith("#"):
            found.add(anchor(line.lstrip("#")))
    return found


def check_map(root, text):
    problems = []
    block = "\n".join(section_block(text, "## The map of the tree"))
    named = set(FOLDER.findall(block))
    for folder in sorted(named):
        if not os.path.isdir(os.path.join(root, folder)):
            problems.append(f"docs/architecture.md: the map names {folder}/, which does not exist")
    for folder in sorted(folders_that_need_naming(root) - named):
        # a folder whose every part the map names is named by them (plugins/ by plugins/lv2/ ...)
        if not any(n.startswith(folder + "/") for n in named):
            problems.append(f"docs/architecture.md: the map does not name {folder}/")
    return problems


def check_floors(root, text):
    problems = []
    written = {}
    for line in section_block(text, "## The floors"):
        m = re.match(r"floor (\d+)\s+(.*)$", line)
        if not m:
            problems.append(f"docs/architecture.md: a floors line not read: {line!r}")
            continue
        for folder in m.group(2).split():
            written[folder.rstrip("/")] = int(m.group(1))
    floors = layer_floors(root)
    for folder in sorted(set(written) | set(floors)):
        if written.get(folder) != floors.get(folder):
            problems.append(f"docs/architecture.md: {folder}/ is on floor {written.get(folder)} in the "
                            f"floors, on {floors.get(folder)} in the layer check")
    return problems


def check_links(root):
    problems = []
    docs = os.path.join(root, "docs")
    pages = [os.path.join(root, "README.md")]
    pages += sorted(os.path.join(docs, f) for f in os.listdir(docs) if f.endswith(".md"))
    for page in pages:
        name = os.path.relpath(page, root)
        in_code = False
        for number, line in enumerate(open(page, encoding="utf-8"), 1):
            if line.startswith("```"):
                in_code = not in_code
            if in_code:
                continue
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue
                path, _, mark = target.partition("#")
                path = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                if not os.path.exists(path):
                    problems.append(f"{name}:{number}: the link {target} reaches no file")
                elif mark and path.endswith(".md") and mark not in anchors_of(path):
                    problems.append(f"{name}:{number}: the link {target} reaches no heading")
    return problems


def check(root):
    text = open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8").read()
    return check_map(root, text) + check_floors(root, text) + check_links(root)


def self_test():
    """Each fault, made in a copy of the documentation, must be reported."""
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "..", ".."))
    faults = [
        ("a folder the map misses", lambda t: t.replace("\nwav/ ", "\nxwav/ ", 1), "docs/architecture.md",
         "does not name wav/"),
        ("a floor written wrong", lambda t: t.replace("floor 1   engine/", "floor 2   engine/"), "docs/architecture.md",
         "engine/ is on floor 2"),
        ("a broken anchor", lambda t: t + "\n[x](decoder.md#no-such-heading)\n", "docs/editor.md",
         "reaches no heading"),
    ]
    failures = 0
    for what, edit, page, expected in faults:
        with tempfile.TemporaryDirectory() as tmp:
            copy = os.path.join(tmp, "tree")
            shutil.copytree(root, copy, ignore=shutil.ignore_patterns(".git", "build", "out", "node_modules"),
                            symlinks=True)
            target = os.path.join(copy, page)
            text = open(target, encoding="utf-8").read()
            changed = edit(text)
            assert changed != text, f"the self-test's edit for {what} changed nothing"
            open(target, "w", encoding="utf-8").write(changed)
            problems = check(copy)
            if not any(expected in p for p in problems):
                print(f"FAILED: {what} was not caught (expected {expected!r}; got {problems})")
                failures += 1
    if check(root):
        print("FAILED: the real tree does not pass")
        failures += 1
    print("every fault caught" if not failures else f"{failures} fault(s) not caught")
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    problems = check(sys.argv[1])
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} place(s) where the documentation and the tree disagree")
        return 1
    print("the map, the floors and every link agree with the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
