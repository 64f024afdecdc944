#!/usr/bin/env bash
# Configures and builds the program, tests and benchmarks into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYRIVO_WERROR=ON "$@" >/dev/null
cmake --build build
