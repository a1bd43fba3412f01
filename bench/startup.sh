#!/usr/bin/env bash
# Start-up time: each program runs from process start until its window is first painted, the
# main window against a bare QPlainTextEdit window. hyperfine runs all of one command's runs
# before the other's, so this calls it in short rounds, the two commands alternating which goes
# first, and takes the ratio round by round: a drift in the machine's speed then moves both alike.
# Needs hyperfine and python3 (Debian packages of those names).
#   scripts/with-display.sh bench/startup.sh [BUILD_DIR] [ROUNDS] [RUNS_PER_ROUND]
set -euo pipefail
build=${1:-build}
rounds=${2:-10}
runs=${3:-10}
nimo="$build/bench/bench_window_nimo"
bare="$build/bench/bench_window_bare"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for round in $(seq "$rounds"); do
    if ((round % 2)); then order=("$nimo" "$bare"); else order=("$bare" "$nimo"); fi
    hyperfine --shell=none --warmup 3 --runs "$runs" --style none \
        --export-json "$work/round$round.json" "${order[@]}" > /dev/null
done

python3 - "$nimo" "$bare" "$work"/round*.json <<'PY'
import json, statistics, sys
nimo, bare, files = sys.argv[1], sys.argv[2], sys.argv[3:]
times = {nimo: [], bare: []}
ratios = []
for name in files:
    results = {r["command"]: r["times"] for r in json.load(open(name))["results"]}
    for command in times:
        times[command] += results[command]
    ratios.append(statistics.median(results[nimo]) / statistics.median(results[bare]))
print(f"{len(files)} rounds, {len(times[nimo])} runs of each")
print(f"{'program':<24} {'median ms':>10} {'p90 ms':>8}")
for label, command in (("bench_window_nimo", nimo), ("bench_window_bare", bare)):
    t = sorted(times[command])
    print(f"{label:<24} {statistics.median(t) * 1e3:>10.1f} {t[int(0.9 * (len(t) - 1))] * 1e3:>8.1f}")
print(f"ratio, median of the rounds' ratios: {statistics.median(ratios):.3f}")
PY
