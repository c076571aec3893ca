#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=${QR_BUILD_DIR:-build/ci}
# The build scripts/build.sh and scripts/demo.sh make has no tests: it must configure too.
cmake -S . -B "$build-without-tests" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQR_TESTS=OFF \
  -DQR_DESKTOP=ON >/dev/null
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQR_SANITIZE=ON -DQR_DESKTOP=ON
# Every call that takes a path in what the root service runs stands, with its reason, in
# scripts/path_calls.list.
python3 scripts/path_calls.py --build "$build"
cmake --build "$build"
cd "$build"
# Window tests take one of the harnesses the resource file lists, so several run at once.
resources=()
[ -f gui-harness/resources.json ] && resources=(--resource-spec-file gui-harness/resources.json)
ctest --output-on-failure -j "$(nproc)" "${resources[@]}"
