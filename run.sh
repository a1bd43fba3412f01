#!/usr/bin/env bash
# Installs what is missing, builds NiMo in build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh scripts/packages-build.txt
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build --target nimo
exec build/nimo
