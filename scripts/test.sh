#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds with AddressSanitizer and UndefinedBehaviorSanitizer
# and optimised (both with the tests, no warning allowed), and runs every test in the first.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=${QR_BUILD_DIR:-build/ci}
# The build scripts/build.sh and scripts/demo.sh make has no tests: it must configure too. A
# configure that is only checked keeps its report in its build folder (errors still show).
mkdir -p "$build-without-tests" "$build-release"
cmake -S . -B "$build-without-tests" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQR_TESTS=OFF \
  -DQR_DESKTOP=ON >"$build-without-tests/configure.log"
# Any warning fails the run here (QR_WERROR), so none comes in unseen.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQR_SANITIZE=ON -DQR_DESKTOP=ON \
  -DQR_WERROR=ON
cmake --build "$build"
# An optimised build warns of what the Debug build never sees (an output that may be cut, a
# value read before it is set): the sources and their tests are built optimised too, with
# warnings failing the run. Its tests are not run: the sanitizer build's run covers them.
cmake -S . -B "$build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQR_DESKTOP=ON \
  -DQR_WERROR=ON >"$build-release/configure.log"
cmake --build "$build-release"
# Every call that takes a path in what the root service runs stands, with its reason, in
# scripts/path_calls.list: read from the objects just built.
python3 scripts/path_calls.py --build "$build"
cd "$build"
# Window tests take one of the harnesses the resource file lists, so several run at once.
resources=()
[ -f gui-harness/resources.json ] && resources=(--resource-spec-file gui-harness/resources.json)
ctest --output-on-failure -j "$(nproc)" "${resources[@]}"

# The desktop and service suites again with the group "quorkeeper" on the machine, as where the
# system is installed: every test makes and uses its own program folder, users and bus, and
# must pass the same there (the installed system is told by the program folder in use, never
# by the machine's groups). The group is a throwaway one, made here and removed after, also
# when a test fails or the run is stopped. Where the machine has the group already, the run
# above had it.
users_group=quorkeeper
if [ -n "$(getent group "$users_group")" ]; then
  echo "The group $users_group exists on this machine: the run above had it, so the desktop" \
       "and service suites are not run again with it."
else
  groupadd --system "$users_group"
  trap 'groupdel "$users_group"' EXIT
  trap 'exit 130' INT TERM
  echo "The desktop and service suites again, with the group $users_group present:"
  ctest --output-on-failure -j "$(nproc)" "${resources[@]}" -L 'desktop|service'
  ctest --output-on-failure -R '^platform:InstalledSystem\.'
  groupdel "$users_group"
  trap - EXIT INT TERM
fi
