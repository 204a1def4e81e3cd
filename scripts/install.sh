#!/usr/bin/env bash
# Builds the Quellhaven VST3 and installs it into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dependencies.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQH_BUILD_TESTS=OFF -DQH_BUILD_BENCHMARKS=OFF
cmake --build build-release --target Quellhaven_VST3 -j"$(nproc)"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quellhaven.vst3"
cp -r build-release/Quellhaven_artefacts/Release/VST3/Quellhaven.vst3 "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Quellhaven.vst3"
