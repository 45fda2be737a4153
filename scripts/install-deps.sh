#!/usr/bin/env bash
# Installs the Debian packages Quorl needs to build, test and benchmark, when any
# is missing. Runs apt-get as root (through sudo when not root).
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libwxgtk3.2-dev
    libcli11-dev nlohmann-json3-dev libboost-dev
    libopenblas-dev libopenblas-openmp-dev liblapacke-dev
    libgtest-dev libbenchmark-dev
    xvfb xdotool imagemagick x11-utils libx11-dev librsvg2-bin
    clang libclang-rt-14-dev clang-format clang-tidy libomp-dev
    valgrind time
    ngspice
    dpkg-dev file man-db
    pybind11-dev python3-dev python3-numpy python3-matplotlib python3-distributed python3-pytest
    python3-gdspy python3-shapely
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
