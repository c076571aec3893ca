#!/usr/bin/env bash
# Backs up and restores the small-file tree (300,000 files, 1,000 MB, of make_tree.py) with
# qrjob beside what a user would pick instead, in one run, alternating step by step:
#
#   backup anchor   tar -C WORK -cf - tree | pigz -1 > WORK/tree.tgz     (cold, then warm)
#   restore anchors tar -C WORK/out-tar -xzf WORK/tree.tgz              (cold)
#                   cp -a WORK/tree WORK/out-cp/                        (cold)
#   ours            qrjob --only backup / --only restore, compressed set
#
# and prints the table of ratios (each from one round's pair of runs, as min / median / max
# over QR_BENCH_RUNS rounds, default 3): backup CPU over pigz's, backup wall over pigz's cold
# and warm, restore wall over tar -xzf's and cp -a's, cold; then the catalogue's recording rate
# at 200k and 2M files (bench/catalog_recording, ours alone).
#
#   bench/small_files.sh [WORK_FOLDER (a fresh temporary one)]
#
# QR_BENCH_TREE="SIZE_MB FILES" picks another tree (default "1000 300000"); with
# QR_BENCH_KEEP_TREE=1 the tree generated before in WORK_FOLDER is used again. QRJOB names our
# qrjob (default build/release/tools/qrjob); QRJOB_BASE a second build run beside it at every
# step (the two take turns going first), after which the table gives each step's CPU and wall
# time new over base and says whether any step is slower (new/base CPU above 1.05).
# QR_BENCH_CATALOGUE=0 leaves the catalogue's rates out (they take a few minutes). Cold steps
# empty the page cache, which needs root; QR_BENCH_CACHES="cold" leaves out the warm backups.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$(mktemp -d "${TMPDIR:-/tmp}/qr-small.XXXXXX")}"
read -r size_mb files <<< "${QR_BENCH_TREE:-1000 300000}"
qrjob="${QRJOB:-$here/build/release/tools/qrjob}"
qrjob_base="${QRJOB_BASE:-}"
catalogue_bench="${QR_CATALOGUE_BENCH:-$(dirname "$(dirname "$qrjob")")/bench/catalog_recording}"
runs="${QR_BENCH_RUNS:-3}"
caches="${QR_BENCH_CACHES:-cold warm}"
for program in "$qrjob" $qrjob_base; do
  [ -x "$program" ] || { echo "no qrjob at $program: build build/release first"; exit 2; }
done
[ -n "$(command -v pigz)" ] || { echo "pigz is needed as the backup's anchor"; exit 2; }

cache=cold
mkdir -p "$work"
. "$here/bench/bench_steps.sh"
rm -rf "$work"/out-* "$work"/home-* "$work"/sets
mkdir -p "$work/sets"
make_tree "$size_mb" "$files"
: > "$results"
echo "Tree: $bytes bytes in $files files; $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

backup_step() {  # ROUND
  local round="$1"
  warm_paths=("$tree")
  measure "pigz_${cache}_$round" sh -c "tar -C '$work' -cf - tree | pigz -1 > '$work/tree.tgz'"
  for build in $(builds_in_round "$round"); do
    # Each backup starts from the same tree with a program folder of its own.
    unmark_tree
    rm -rf "$work/home-$build" "$work/sets/$build.qk7"
    measure "backup_${cache}_${build}_$round" "$(qrjob_of "$build")" --quiet --home "$work/home-$build" \
      --only backup "$tree" "$work/sets/$build.qk7" "$work/out-$build"
  done
}

restore_step() {  # ROUND
  local round="$1"
  rm -rf "$work/out-tar" "$work/out-cp"
  mkdir -p "$work/out-tar" "$work/out-cp"
  warm_paths=("$work/tree.tgz")
  measure "xzf_${cache}_$round" tar -C "$work/out-tar" -xzf "$work/tree.tgz"
  warm_paths=("$tree")
  measure "cp_${cache}_$round" cp -a "$tree" "$work/out-cp/"
  for build in $(builds_in_round "$round"); do
    rm -rf "$work/out-$build"
    warm_paths=("$work/sets/$build.qk7")
    measure "restore_${cache}_${build}_$round" "$(qrjob_of "$build")" --quiet --home "$work/home-$build" \
      --only restore "$tree" "$work/sets/$build.qk7" "$work/out-$build"
  done
}

for round in $(seq "$runs"); do
  for cache in $caches; do backup_step "$round"; done
  cache=cold
  restore_step "$round"
done
for build in $builds; do check_tree "$work/out-$build/tree"; done

catalogue_json=""
if [ "${QR_BENCH_CATALOGUE:-1}" = 1 ]; then
  if [ -x "$catalogue_bench" ]; then
    catalogue_json="$work/catalogue.json"
    echo "Catalogue recording at 200k and 2M files ($catalogue_bench)"
    QR_BENCH_OURS_ONLY=1 "$catalogue_bench" --benchmark_filter='files:(200000|2000000)/' \
      --benchmark_format=json > "$catalogue_json"
  else
    echo "no catalogue benchmark at $catalogue_bench: its rates are left out"
  fi
fi

echo
echo "Load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/bench/small_files_table.py" "$results" "$builds" $catalogue_json
echo "Work folder: $work"
