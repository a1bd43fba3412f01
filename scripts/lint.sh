#!/usr/bin/env bash
# The lint checks, as CTest runs them (label lint):
#   scripts/lint.sh format SOURCE_DIR             every .cpp and .h laid out as .clang-format says
#   scripts/lint.sh tidy SOURCE_DIR BUILD_DIR [JOBS]  clang-tidy (.clang-tidy's checks, clang's
#                                                 warnings among them) on every file the build
#                                                 compiles, JOBS at a time (all cores)
#   scripts/lint.sh tidy-file FILE ARGS...        clang-tidy on one file, compiled with ARGS
# A missing tool ends with 77, which CTest reports as skipped.
set -euo pipefail

check=$1
source=$(realpath "$2")
case $check in
format)
    command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 77; }
    python3 "$source/scripts/lint-sources.py" "$source" |
        xargs -d '\n' clang-format --style=file --dry-run --Werror
    ;;
tidy)
    build=$(realpath "$3")
    jobs=${4:-$(nproc)}
    command -v clang-tidy >/dev/null || { echo "clang-tidy is not installed"; exit 77; }
    # Headers are checked through the files that include them, only the project's own. With
    # asserts on whatever the build type (-UNDEBUG), as a Debug build compiles them.
    filter="^$source/(app|main_window|about_window|richtext|tests|bench)/"
    # The build's commands less GCC's precompiled headers, which clang cannot read: clang-tidy
    # parses the headers themselves.
    commands=$build/lint-tidy
    mkdir -p "$commands"
    python3 - "$build/compile_commands.json" "$commands/compile_commands.json" <<'PYTHON'
import json, re, sys
entries = json.load(open(sys.argv[1]))
for entry in entries:
    entry["command"] = re.sub(r" -Winvalid-pch| -include \S*/cmake_pch\.hxx", "", entry["command"])
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PYTHON
    python3 "$source/scripts/lint-sources.py" "$source" "$commands/compile_commands.json" |
        xargs -d '\n' -P "$jobs" -n 1 clang-tidy -p "$commands" --quiet --warnings-as-errors='*' \
            --header-filter="$filter" --extra-arg=-UNDEBUG
    ;;
tidy-file)
    # One file with the compiler arguments given, outside any build (lint_clang_tidy's own test).
    command -v clang-tidy >/dev/null || { echo "clang-tidy is not installed"; exit 77; }
    clang-tidy --quiet --warnings-as-errors='*' "$2" -- "${@:3}"
    ;;
*)
    echo "usage: $0 format SOURCE_DIR | tidy SOURCE_DIR BUILD_DIR [JOBS] | tidy-file FILE ARGS..." >&2
    exit 2
    ;;
esac
