#!/usr/bin/env bash
# Builds the plug-in, the tests and the benchmarks, then runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cd build
# The editor tests open components on a display: give the whole suite a
# virtual one, large enough that the editor is never scaled down.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$(nproc)"
