#!/usr/bin/env bash
# Backs up, verifies and restores a generated tree with qrjob (compressed, stored, and
# compressed with encipherment) beside tar with gzip -1 and pigz -1 and tar -xzf of the same
# tree in the same run; prints wall time, throughput, peak memory and ratios, and checks that
# every restored tree is identical to the source.
#
#   bench/end_to_end.sh [SIZE_MB (1000)] [FILES (3000)] [WORK_FOLDER (a fresh temporary one)]
#
# With QR_BENCH_KEEP_TREE=1 a tree the same script generated before in WORK_FOLDER with the
# same size and count is used again (generating 300,000 files takes minutes). Before each backup
# the marks an earlier backup left on the tree's files are dropped (bench_steps.sh says why).
# QR_BENCH_MODES picks which of the three kinds of set to make (default "compressed stored
# enciphered"): on 300,000 files each kind takes minutes, and one kind is enough to set
# several builds (QRJOB) side by side in one window. QR_BENCH_QUICK=1 leaves out what the
# backup and restore ratios do not need: the tar | gzip -1 reference, the verify and the
# check of tar's own restored tree.
#
# Comparing two builds: QRJOB_BASE names a second qrjob; every step of every kind of set is
# then run by both in turn, QR_BENCH_RUNS times each (default 1), the two taking turns going
# first, and the summary gives each build's median wall time and median processor time
# (user + system) per step and their ratios. A busy machine makes single runs say little: the
# medians of alternating runs, and the processor time beside the wall time, do. QR_BENCH_CACHE=warm runs every step from a warm
# page cache (what the step reads is read once just before it) instead of an empty one (the
# default, "cold", which needs root to drop the cache).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
size_mb="${1:-1000}"
files="${2:-3000}"
work="${3:-$(mktemp -d "${TMPDIR:-/tmp}/qr-bench.XXXXXX")}"
qrjob="${QRJOB:-$here/build/release/tools/qrjob}"
[ -x "$qrjob" ] || bash "$here/scripts/build.sh"
qrjob_base="${QRJOB_BASE:-}"
runs="${QR_BENCH_RUNS:-1}"
cache="${QR_BENCH_CACHE:-cold}"
case "$cache" in cold|warm) ;; *) echo "QR_BENCH_CACHE is cold or warm, not $cache"; exit 2 ;; esac

mkdir -p "$work"
. "$here/bench/bench_steps.sh"
rm -rf "$work"/out-* "$work"/home-* "$work"/sets
make_tree "$size_mb" "$files"
: > "$results"

echo "Tree: $bytes bytes; $(nproc) cores"
quick="${QR_BENCH_QUICK:-0}"
# QR_BENCH_NO_REFERENCE=1 leaves out tar and pigz altogether (when builds are compared).
if [ "${QR_BENCH_NO_REFERENCE:-0}" != 1 ]; then
  [ "$quick" = 1 ] || measure tar_gzip1 sh -c "tar -C '$work' -cf - tree | gzip -1 > '$work/tree-gzip.tgz'"
  measure tar_pigz1 sh -c "tar -C '$work' -cf - tree | pigz -1 > '$work/tree-pigz.tgz'"
  mkdir -p "$work/out-tar"
  measure tar_xzf tar -C "$work/out-tar" -xzf "$work/tree-pigz.tgz"
  # The reference's tree is compared too, except in a quick run (300,000 files take minutes).
  [ "$quick" = 1 ] || check_tree "$work/out-tar/tree"
fi

run_qrjob() {  # LABEL OPTIONS...
  local label="$1"; shift
  local steps="backup verify restore"
  if [ "$quick" = 1 ]; then steps="backup restore"; fi
  for step in $steps; do
    for run in $(seq "$runs"); do
      for build in $(builds_in_round "$run"); do
        local tag="$label"
        [ "$builds" = mine ] || tag="${label}_$build"
        local set="$work/sets/$tag.qk7" out="$work/out-$tag" home="$work/home-$tag"
        # Each backup starts from the same tree, each restore into an empty folder.
        [ "$step" = backup ] && unmark_tree
        [ "$step" = restore ] && rm -rf "$out"
        if [ "$step" = backup ]; then warm_paths=("$tree"); else warm_paths=("$set"); fi
        [ "$step" = verify ] && warm_paths+=("$tree")
        local name="qr_${tag}_$step"
        [ "$runs" = 1 ] || name="${name}_$run"
        measure "$name" "$(qrjob_of "$build")" --quiet --home "$home" --only "$step" "$@" "$tree" "$set" "$out"
      done
    done
  done
  for build in $builds; do
    local tag="$label"
    [ "$builds" = mine ] || tag="${label}_$build"
    check_tree "$work/out-$tag/tree"
    echo "$tag set: $(stat -c %s "$work/sets/$tag.qk7") bytes"
  done
}
modes="${QR_BENCH_MODES:-compressed stored enciphered}"
for label in $modes; do
  case "$label" in
    compressed) run_qrjob compressed ;;
    stored) run_qrjob stored --no-compress ;;
    enciphered) QRJOB_PASSWORD="bench-secret" run_qrjob enciphered ;;
    *) echo "unknown kind of set in QR_BENCH_MODES: $label"; exit 2 ;;
  esac
done
[ ! -e "$work/tree-gzip.tgz" ] || echo "gzip -1 archive: $(stat -c %s "$work/tree-gzip.tgz") bytes"

# The ratio of two steps' wall times, or "-" when either step was not run (a quick run has no
# verify and no gzip -1 reference).
ratio() {
  awk -v a="$1" -v b="$2" '$1==a{x=$2; hx=1} $1==b{y=$2; hy=1}
    END{if (hx && hy && y > 0) printf "%.2f", x/y; else printf "-"}' "$results"
}
echo
echo "Ratios of wall time (below 1 is faster than the reference):"
for label in $modes; do
  echo "  $label: backup/tar|pigz -1 $(ratio qr_${label}_backup tar_pigz1)," \
       "backup/tar|gzip -1 $(ratio qr_${label}_backup tar_gzip1)," \
       "restore/tar -xzf $(ratio qr_${label}_restore tar_xzf)," \
       "verify/restore $(ratio qr_${label}_verify qr_${label}_restore)"
done
if [ "$builds" != mine ]; then
  echo
  echo "Medians over $runs run(s), $cache cache: wall s, cpu s (user + system); mine/base"
  for label in $modes; do
    for step in backup verify restore; do
      awk -v m="qr_${label}_mine_${step}" -v b="qr_${label}_base_${step}" -v step="$label $step" '
        function median(a, n,   i, j, t) {
          for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
          return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
        index($1, m) == 1 { mw[++nm] = $2; mc[nm] = $4 + $5 }
        index($1, b) == 1 { bw[++nb] = $2; bc[nb] = $4 + $5 }
        END { if (!nm || !nb) exit
              w1 = median(mw, nm); c1 = median(mc, nm); w2 = median(bw, nb); c2 = median(bc, nb)
              printf "  %-22s mine %7.2f s %7.2f cpu   base %7.2f s %7.2f cpu   wall %.3f cpu %.3f\n",
                     step, w1, c1, w2, c2, (w2 > 0 ? w1 / w2 : 0), (c2 > 0 ? c1 / c2 : 0) }' "$results"
    done
  done
fi
echo "All restored trees are identical to the source. Work folder: $work"
