#!/usr/bin/env bash
# Installs what is missing, builds NiMo and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. The tests that need a display run on an
# Xvfb server with openbox, started here.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh scripts/packages-build.txt scripts/packages-test.txt

jobs=$(nproc)
run_suite() { # build directory, extra CMake arguments...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$@"
    cmake --build "$dir" -j "$jobs"
    scripts/with-display.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# The benchmarks are built too, so that they keep compiling; they run only on demand (bench/README.md).
run_suite build -DNIMO_BENCHMARKS=ON
# intercept_tls_get_addr=0: GCC 12's runtime misreads some dynamic TLS blocks as an old glibc's,
# and the leak checker's tracer then dies now and then at exit ("Tracer caught signal 11")
# without having found anything.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
    run_suite build-sanitize -DNIMO_SANITIZE=ON
