#!/usr/bin/env bash
# Sets up a fresh Debian machine and builds the optimised libraries, programs and benchmarks
# into build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQR_TESTS=OFF
cmake --build build/release
