#!/usr/bin/env bash
# The first run: installs what is missing, builds qrjob (Release), then backs a folder up into
# a set file, verifies the set and restores it elsewhere, printing each job's summary and the
# catalogue's rows, and checks that the restored tree is identical to the source.
#
# A backup marks what it stored (archive attributes), so without FOLDER the sample is a copy of
# the sources' foundation/ folder in WORK, and the source tree stays untouched.
#
#   scripts/demo.sh [FOLDER] [WORK (~/.local/share/quorkeeper/demo)]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
work="${2:-${XDG_DATA_HOME:-$HOME/.local/share}/quorkeeper/demo}"
if [ -n "${1:-}" ]; then
  source_folder="$(realpath "$1")"
else
  source_folder="$work/sample/foundation"
  rm -rf "$work/sample"
  mkdir -p "$work/sample"
  cp -a "$here/foundation" "$source_folder"
fi

bash "$here/scripts/setup.sh"
# The configure's report stays in the build folder (errors still show).
mkdir -p "$here/build/release"
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQR_TESTS=OFF \
      -DQR_BENCHMARKS=OFF > "$here/build/release/configure.log"
cmake --build "$here/build/release" --target qrjob

name="$(basename "$source_folder")"
rm -rf "$work/restored/$name" "$work/sets/$name.qk7"
mkdir -p "$work"
"$here/build/release/tools/qrjob" --home "$work/program" \
  "$source_folder" "$work/sets/$name.qk7" "$work/restored"
python3 "$here/bench/tree_compare.py" "$source_folder" "$work/restored/$name"
echo "Set: $work/sets/$name.qk7; restored tree: $work/restored/$name"
