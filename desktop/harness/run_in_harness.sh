#!/usr/bin/env bash
# Runs a window test alone in one of the harnesses (harness.sh) that ctest started, in that
# harness's environment. ctest names the harness when it hands out the resource "gui_harness"
# (CTEST_RESOURCE_GROUP_0_GUI_HARNESS, "id:N,slots:1"); without it the test takes the first
# harness nobody holds, else waits for one. A lock on the harness's folder is held while the
# test runs, so two tests never share a display and a service. Listing a program's cases
# (ctest's discovery) runs the command as it is. A member harness's test runs as its member.
# run_in_harness.sh <state folder of the harnesses> <how many> <suppressions file> <command...>
base=$1
count=$2
suppressions=$3
shift 3

listing=0
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && listing=1
done

state=""
if [ "$listing" = 0 ]; then
  if [[ ${CTEST_RESOURCE_GROUP_0_GUI_HARNESS:-} =~ id:([0-9]+) ]]; then
    state=$base/${BASH_REMATCH[1]}
    exec 9>"$state.lock"
    flock 9
  else
    for ((i = 0; i < count; ++i)); do
      exec 9>"$base/$i.lock"
      if flock -n 9; then state=$base/$i; break; fi
      exec 9>&-
    done
    if [ -z "$state" ]; then
      state=$base/$(($$ % count))
      exec 9>"$state.lock"
      flock 9
    fi
  fi
fi

if [ -n "$state" ] && [ -f "$state/env.sh" ]; then
  # shellcheck disable=SC1091
  . "$state/env.sh"
fi
# GTK, GLib and fontconfig keep memory until the process ends; nothing of ours is suppressed.
# The short allocation context keeps a leak of ours, allocated in a handler that GTK called,
# from matching the toolkit's frames further down its stack.
export LSAN_OPTIONS="suppressions=$suppressions:malloc_context_size=8${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
if [ -z "$state" ]; then
  exec "$@"
fi
# The test runs as a child without the lock's descriptor, so that a program it leaves behind
# never keeps the harness from the next test. In a member harness (harness.sh member) it runs
# as the member, in the installed layout's namespace where the member's groups are.
if [ -n "${QR_HARNESS_MEMBER:-}" ]; then
  layout="$(cd "$(dirname "$0")/../../service/tests" && pwd)/installed_layout.sh"
  "$layout" as "$QR_HARNESS_INSTALLED" "$QR_HARNESS_MEMBER" "$@" 9>&-
else
  "$@" 9>&-
fi
