#!/usr/bin/env bash
# Installs what building and testing Quellhaven needs on Debian 12.
set -euo pipefail
packages=(build-essential cmake pkg-config juce-modules-source libpng-dev zlib1g-dev
          libgtest-dev libbenchmark-dev libebur128-dev fonts-liberation
          fonts-liberation2 fonts-dejavu-extra xvfb xauth)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
$sudo_cmd apt-get update
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
