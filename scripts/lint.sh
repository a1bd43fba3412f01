#!/usr/bin/env bash
# The lint checks, as CTest runs them (label lint):
#   scripts/lint.sh format SOURCE_DIR             every .cpp and .h laid out as .clang-format says
#   scripts/lint.sh tidy SOURCE_DIR BUILD_DIR [JOBS]  clang-tidy (.clang-tidy's checks, clang's
#                                                 warnings among them) on every file the build
#                                                 compiles, JOBS at a time (all cores)
#   scripts/lint.sh tidy-file FILE... -- ARGS...  clang-tidy on the files, compiled with ARGS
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
    # Several files a run (scripts/tidy-batches.py); a batch that fails is checked again file by
    # file, so that each finding is told against its own file and line, and one that only the
    # batch has (two files' helpers clashing) fails nothing.
    # Below the tests beside it in priority, as test.sh's second build is: it keeps every core
    # busy, and the tests that wait for windows must not wait for it.
    export commands filter
    python3 "$source/scripts/tidy-batches.py" "$source" "$commands/compile_commands.json" \
        "$commands/batches" | xargs -d '\n' -P "$jobs" -n 1 nice -n 10 "$0" tidy-batch "$source"
    ;;
tidy-batch)
    # A batch's source file, then the files it holds, tab-separated (scripts/tidy-batches.py).
    IFS=$'\t' read -r -a batch <<<"$3"
    tidy() { clang-tidy "$@" --quiet --warnings-as-errors='*' --header-filter="$filter" \
        --extra-arg=-UNDEBUG; }
    if ! tidy -p "$commands/batches" "${batch[0]}" >"${batch[0]}.log" 2>&1; then
        echo "${batch[0]} failed (its output is in ${batch[0]}.log): its files one by one"
        status=0
        for file in "${batch[@]:1}"; do
            tidy -p "$commands" "$file" || status=1
        done
        exit $status
    fi
    ;;
tidy-file)
    # Files compiled with the arguments given, outside any build, each in a batch of its own as the
    # tree is checked, so that each must fail its batch (lint_clang_tidy_compiler_warnings).
    command -v clang-tidy >/dev/null || { echo "clang-tidy is not installed"; exit 77; }
    source=$(realpath "$(dirname "$0")/..")
    files=()
    shift
    while [[ $1 != -- ]]; do files+=("$(realpath "$1")"); shift; done
    shift
    commands=$(mktemp -d)
    trap 'rm -rf "$commands"' EXIT
    python3 - "$commands/compile_commands.json" "${files[@]}" -- "$@" <<'PYTHON'
import json, sys
split = sys.argv.index("--")
files, args = sys.argv[2:split], sys.argv[split + 1:]
json.dump([{"directory": "/", "file": f, "arguments": ["clang++"] + args + ["-c", f]}
           for f in files], open(sys.argv[1], "w"))
PYTHON
    export commands filter=.
    status=0
    python3 "$source/scripts/tidy-batches.py" "$source" "$commands/compile_commands.json" \
        "$commands/batches" 1 | xargs -d '\n' -n 1 "$0" tidy-batch "$source" || status=1
    exit $status
    ;;
*)
    echo "usage: $0 format SOURCE_DIR | tidy SOURCE_DIR BUILD_DIR [JOBS] |" \
        "tidy-file FILE... -- ARGS..." >&2
    exit 2
    ;;
esac
