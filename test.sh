#!/usr/bin/env bash
# Installs what is missing, builds NiMo and runs every test: once in a normal build (with the lint
# tests), once under AddressSanitizer and UndefinedBehaviorSanitizer; then builds it with clang.
# Each test that needs a display runs on an Xvfb server with openbox of its own.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh scripts/packages-build.txt scripts/packages-test.txt

jobs=$(nproc)
# Warnings are errors here (never in a plain build, where a newer compiler's new warning must not
# stop anyone).
configure_and_build() { # build directory, build type, extra CMake arguments...
    local dir=$1 type=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING=ON \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
    cmake --build "$dir" -j "$jobs"
}
run_suite() { # build directory, build type, extra CMake arguments...
    configure_and_build "$@"
    scripts/with-display.sh ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

# The benchmarks are built too, so that they keep compiling; they run only on demand (bench/README.md).
# The lint tests (clang-format, clang-tidy) run in this first suite only. Release, as packagers
# build: GCC warns at -O3 where it does not at -O2 (the sanitizer build's RelWithDebInfo).
run_suite build Release -DNIMO_BENCHMARKS=ON
# intercept_tls_get_addr=0: GCC 12's runtime misreads some dynamic TLS blocks as an old glibc's,
# and the leak checker's tracer then dies now and then at exit ("Tracer caught signal 11")
# without having found anything.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
    run_suite build-sanitize RelWithDebInfo -DNIMO_SANITIZE=ON -DNIMO_LINT=OFF
# clang too, so that neither compiler can break unnoticed; building is enough, the tests ran twice
# above. Debug: clang's warnings hardly depend on the optimisation, and this one builds fastest.
configure_and_build build-clang Debug -DCMAKE_CXX_COMPILER=clang++ -DNIMO_BENCHMARKS=ON \
    -DNIMO_LINT=OFF
