#!/usr/bin/env bash
# Runs a window test in the harness's environment (harness.sh), when the harness is up; without
# it (ctest listing a test program's cases) the command runs as it is.
# run_in_harness.sh <state folder> <suppressions file> <command...>
state=$1
suppressions=$2
shift 2
if [ -f "$state/env.sh" ]; then
  # shellcheck disable=SC1091
  . "$state/env.sh"
fi
# GTK, GLib and fontconfig keep memory until the process ends; nothing of ours is suppressed.
# The short allocation context keeps a leak of ours, allocated in a handler that GTK called,
# from matching the toolkit's frames further down its stack.
export LSAN_OPTIONS="suppressions=$suppressions:malloc_context_size=8${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec "$@"
