#!/usr/bin/env python3
"""Prints the folder-level graph of includes among the source folders, and fails when an
include points from a floor to one that is not below it (or makes a circle).

    include-graph.py SRC_DIR

Each folder of SRC_DIR may include its own headers and those of the floors it builds on, and
nothing else of ours; the build enforces the same through each library's include folders, and
this check also covers a header that only other headers include.
"""
import os
import re
import sys

# What each floor builds on, directly or through a floor below.
BELOW = {
    "base": set(),
    "files": {"base"},
    "threads": {"base"},
    "pixels": {"base"},
    "formats": {"pixels", "threads", "base"},
    "convert": {"formats", "files", "pixels", "threads", "base"},
    "run": {"convert", "formats", "files", "pixels", "threads", "base"},
    "cli": {"run", "convert", "formats", "files", "pixels", "threads", "base"},
    "shell": set(),
    "components": {"base"},
    "app": {"run", "convert", "formats", "files", "pixels", "threads", "base", "shell",
            "components"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def headers_by_name(src):
    """Every header of ours, by the names an include may give it, with its floor."""
    names = {}
    for floor in BELOW:
        top = os.path.join(src, floor)
        for folder, _, files in os.walk(top):
            for name in files:
                if not name.endswith(".h"):
                    continue
                relative = os.path.relpath(os.path.join(folder, name), top)
                names.setdefault(name, set()).add(floor)
                names.setdefault(relative, set()).add(floor)
    return names


def main():
    src = sys.argv[1]
    names = headers_by_name(src)
    edges, wrong = {}, []
    for floor in BELOW:
        for folder, _, files in os.walk(os.path.join(src, floor)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as source:
                    for included in INCLUDE.findall(source.read()):
                        floors = names.get(included) or names.get(os.path.basename(included))
                        if not floors or floor in floors:
                            continue  # a generated header (ui_*.h) or the folder's own
                        for target in floors:
                            edges.setdefault(floor, set()).add(target)
                            if target not in BELOW[floor]:
                                wrong.append(f"{os.path.relpath(path, src)} includes "
                                             f"{included} of {target}/")
    for floor in BELOW:
        print(f"{floor:>10} -> {', '.join(sorted(edges.get(floor, ()))) or '(nothing)'}")
    for line in wrong:
        print("up or sideways:", line, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
