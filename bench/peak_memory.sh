#!/usr/bin/env bash
# Peak memory (maximum resident set size, from GNU time) of loading and of saving the generated
# 10 MB RTF document, against the file's size. Needs /usr/bin/time (Debian package time).
#   bench/peak_memory.sh [BUILD_DIR]      (BUILD_DIR configured with -DNIMO_BENCHMARKS=ON)
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_rtf_document" "$work/doc.rtf" 10
size=$(stat -c %s "$work/doc.rtf")
"$build/richtext/rtftext" "$work/doc.rtf" > "$work/doc.txt"

peak_kb() { # command... ; prints the maximum resident set size in KiB
    /usr/bin/time -f %M -o "$work/time.out" "$@" > /dev/null < "${STDIN:-/dev/null}"
    cat "$work/time.out"
}

touch "$work/empty.rtf"
baseline=$(peak_kb "$build/bench/load_document" "$work/empty.rtf")
load=$(peak_kb "$build/bench/load_document" "$work/doc.rtf")
save=$(STDIN="$work/doc.txt" peak_kb "$build/richtext/rtftext" --write "$work/out.rtf")
ratio() { awk -v kb="$1" -v size="$size" 'BEGIN { printf "%.2f", kb * 1024 / size }'; }
printf 'file: %d bytes\n' "$size"
printf '%-44s %8s %8s\n' "program" "peak KiB" "x file"
printf '%-44s %8d %8.2f\n' "load_document FILE (loadFile only)" "$load" "$(ratio "$load")"
printf '%-44s %8d %8.2f\n' "rtftext --write OUT < its text (saveFile)" "$save" "$(ratio "$save")"
printf '%-44s %8d\n' "load_document EMPTY_FILE (the process alone)" "$baseline"
