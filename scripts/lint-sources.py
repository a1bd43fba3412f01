#!/usr/bin/env python3
"""Lists the project's own C++ files, one a line: with a compile_commands.json, those it compiles
(for clang-tidy); without, every .cpp and .h of the source tree (for clang-format). Build trees
(folders holding a CMakeCache.txt) and hidden folders are left out, wherever they are."""
import json
import os
import sys


def in_build_tree(path, source):
    folder = os.path.dirname(path)
    while folder.startswith(source + os.sep):
        if os.path.exists(os.path.join(folder, "CMakeCache.txt")):
            return True
        folder = os.path.dirname(folder)
    return False


def main():
    source = os.path.realpath(sys.argv[1])
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as f:
            entries = json.load(f)
        files = {os.path.realpath(os.path.join(e["directory"], e["file"])) for e in entries}
        files = {f for f in files if f.startswith(source + os.sep) and not in_build_tree(f, source)}
    else:
        files = set()
        for folder, dirs, names in os.walk(source):
            dirs[:] = [d for d in dirs if not d.startswith(".")
                       and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
            files.update(os.path.join(folder, n) for n in names if n.endswith((".cpp", ".h")))
    for f in sorted(files):
        print(f)


main()
