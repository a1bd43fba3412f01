#!/usr/bin/env bash
# Installs what is missing, builds NiMo and runs every test: once in a normal build (with the lint
# tests), once under AddressSanitizer and UndefinedBehaviorSanitizer. Each test that needs a
# display runs on an Xvfb server with openbox of its own.
#
# The Release build compiles first, on all cores. Its suite then starts while the sanitizer build
# compiles, and the sanitizer suite once that build is done: clang-tidy (the one test that keeps
# every core busy) and the build fill the time the tests on a display spend waiting for windows,
# and on many cores the suite no longer waits for the second build. The tests labelled `alone` run
# last, with nothing beside them.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh scripts/packages-build.txt scripts/packages-test.txt

jobs=$(nproc)
# Warnings are errors here (never in a plain build, where a newer compiler's new warning must not
# stop anyone).
configure() { # build directory, build type, extra CMake arguments...
    local dir=$1 type=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING=ON \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
}
run_tests() { # build directory, ctest arguments...
    local dir=$1 status=0
    shift
    scripts/with-display.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" || status=$?
    return $status
}

# Release, as packagers build, with the benchmarks so that they keep compiling (they run only on
# demand, bench/README.md): GCC warns at -O3 where it does not at -O2. The lint tests run in this
# suite: clang-tidy compiles every file of it with clang's front end and fails on clang's warnings
# too, which is what a clang build of the tree would add.
configure build Release -DNIMO_BENCHMARKS=ON
cmake --build build -j "$jobs"
# -Og with line tables only: what the sanitizers need for their reports. It compiles in two thirds
# of the time of -O1 (tst_file_io.cpp 57 s against 81, with the sanitizers' checks), which took
# half the time of -O2 -g, and the suite runs as fast. No lint, no packaging; CMake leaves out what
# runs none of our code under the sanitizers (see tests/CMakeLists.txt).
configure build-sanitize RelWithDebInfo -DNIMO_SANITIZE=ON -DNIMO_LINT=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1 -DNDEBUG"

# intercept_tls_get_addr=0: GCC 12's runtime misreads some dynamic TLS blocks as an old glibc's,
# and the leak checker's tracer then dies now and then at exit ("Tracer caught signal 11")
# without having found anything.
sanitized() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp "$@"
}

# Each test's deadlines stretch with the load it runs under (tests/support/): the suite beside
# another suite or a build counts twice. The build runs at a lower priority than the tests, so that
# those that wait for windows keep their pace.
status=0
NIMO_TIMEOUT_SCALE=2 run_tests build -LE alone --output-junit junit.xml >build/ctest.log 2>&1 &
normal=$!
build_and_test_sanitized() {
    nice -n 10 cmake --build build-sanitize -j "$jobs" || return 1
    NIMO_TIMEOUT_SCALE=2 sanitized run_tests build-sanitize -LE alone --output-junit junit.xml \
        >build-sanitize/ctest.log 2>&1
}
build_and_test_sanitized &
sanitize=$!
wait $normal || status=1
wait $sanitize || status=1
cat build/ctest.log
[[ ! -f build-sanitize/ctest.log ]] || cat build-sanitize/ctest.log
run_tests build -L alone --output-junit junit-alone.xml || status=1
sanitized run_tests build-sanitize -L alone --output-junit junit-alone.xml || status=1

# CTest names skipped tests only under -V: say which were skipped, and why.
for dir in build build-sanitize; do
    for junit in junit.xml junit-alone.xml; do
        [[ -f $dir/$junit ]] && scripts/skipped-tests.py "$dir" "$dir/$junit"
    done
done
exit $status
