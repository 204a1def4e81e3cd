#!/usr/bin/env bash
# Builds the plug-in, the tests and the benchmarks, then runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)"
