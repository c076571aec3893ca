# The steps the whole-program benchmarks share (sourced by end_to_end.sh and small_files.sh):
# the generated tree, the settling of the machine before each measured step, the measuring
# itself and the check of a restored tree. The sourcing script sets `here` (the source
# tree), `work` (its work folder) and `cache` (cold or warm) first.
#
# Every measured step appends "NAME WALL PEAK_KB USER SYS" to $results.
#
# Two builds are compared when the sourcing script sets `qrjob_base` beside `qrjob`.

tree="$work/tree"
made="$work/tree.made"
results="$work/results.txt"

# The builds run: "mine" ($qrjob) alone, or "mine" and "base" ($qrjob_base) at every step.
builds="mine"
[ -z "${qrjob_base:-}" ] || builds="mine base"
qrjob_of() { if [ "$1" = base ]; then echo "$qrjob_base"; else echo "$qrjob"; fi; }
# The builds in the order they run in round $1: the first goes first in odd rounds only, so
# neither always meets the machine as the other left it.
builds_in_round() {
  if [ $(($1 % 2)) = 1 ] || [ "$builds" = mine ]; then echo "$builds"; else echo "base mine"; fi
}

# make_tree SIZE_MB FILES: the benchmark tree in $tree, generated anew unless
# QR_BENCH_KEEP_TREE=1 and the one there was generated with the same size and count
# (300,000 files take minutes to generate). Sets `bytes` to the tree's size.
make_tree() {
  local size_mb="$1" files="$2"
  if [ "${QR_BENCH_KEEP_TREE:-0}" = 1 ] && [ -d "$tree" ] &&
     [ -f "$made" ] && [ "$(cat "$made")" = "$size_mb $files" ]; then
    echo "Using the generated tree in $tree again"
  else
    rm -rf "$tree" "$made"
    echo "Generating $files files, about $size_mb MB, in $tree"
    python3 "$here/bench/make_tree.py" "$tree" "$size_mb" "$files"
    echo "$size_mb $files" > "$made"
  fi
  bytes=$(du -sb "$tree" | cut -f1)
  sync
}

# Drops what a backup writes on the files it stored when it clears their archive bits: a file
# whose archive bit a backup cleared is restored with a second attribute, which on ext4 needs a
# block of its own, so without this the second and third restores would put back more than
# the first, and a second backup would find a mark on every file where the first found none.
unmark_tree() {
  python3 - "$tree" <<'STRIP'
import os, sys
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        for attribute in ('user.DOSATTRIB', 'user.quorkeeper.archive'):
            try:
                os.removexattr(os.path.join(folder, name), attribute)
            except OSError:
                pass
STRIP
}

# settle: every step, ours and the references alike, starts from the same state of the
# machine: the previous step's output written out, the page cache empty, and (in a virtual
# machine that hands its free memory back to the host) that hand-back over. Memory freed by
# dropping the caches goes back to the host over the next seconds, while the next step fills
# pages with file data: a page given back costs a fault on the host when it is touched again.
# Started at once, the same step took 0.8 s in one run and 2.5 s in the next, and the step
# right after a backup ran at half speed whichever it was (a restore as much as a verify).
# Started once the hand-back is over, every step pays alike for the memory it fills. A warm
# step too: its cache is emptied and handed back, and measure() then reads in what the step
# reads. Kept instead, with the cache holding whatever the steps before left, the first of a
# round's two warm backups took 7.8-9.0 s and 1.6-2 times the system time of the second
# (4.4-7.2 s), whichever build went first.
reported=/sys/module/page_reporting/parameters/reported_kib
# The work folder's disk: what it still writes or discards (files deleted on a disk mounted
# with discard, attributes removed from a tree) after sync returns slows the next step.
disk_stat="/sys/class/block/$(basename "$(findmnt -no SOURCE --target "$work" || echo none)")/stat"
disk_quiet() {
  [ -r "$disk_stat" ] || return 0
  # Quiet once neither writes nor discards moved for two seconds (at most two minutes, or
  # QR_BENCH_DISK_WAIT seconds: on a disk others keep busy it never is, and every step would
  # wait the whole time).
  local last now quiet=0
  last=$(awk '{print $7, $14}' "$disk_stat")
  for tries in $(seq $(( ${QR_BENCH_DISK_WAIT:-120} * 5 ))); do
    sleep 0.2
    now=$(awk '{print $7, $14}' "$disk_stat")
    if [ "$now" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; last=$now; fi
    [ $quiet -ge 10 ] && return 0
  done
  echo "The disk did not stay quiet for two seconds within ${QR_BENCH_DISK_WAIT:-120} s; going on." >&2
}
settle() {
  sync
  disk_quiet
  # Data still being written out, by this run or anything else on the machine (bounded).
  local tries=0
  while [ $tries -lt 100 ] &&
        awk '/^(Dirty|Writeback):/{kb+=$2} END{exit !(kb > 65536)}' /proc/meminfo; do
    sleep 0.1; tries=$((tries + 1))
  done
  # Only root may drop them; another user's run measures with what the cache holds.
  if [ -w /proc/sys/vm/drop_caches ]; then echo 3 > /proc/sys/vm/drop_caches || true; fi
  [ -r "$reported" ] || return 0
  # The hand-back is over once nothing more was reported for two seconds (at most a minute).
  local last now quiet=0
  last=$(cat "$reported")
  for tries in $(seq 300); do
    sleep 0.2
    now=$(cat "$reported")
    if [ "$now" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; last=$now; fi
    [ $quiet -ge 10 ] && return 0
  done
  echo "Memory was still being handed back to the host after a minute; going on." >&2
}

# measure NAME COMMAND...: wall seconds, peak resident memory and processor seconds (user and
# system) of the command. A warm run reads first what the step will read ($warm_paths).
warm_paths=()
measure() {
  local name="$1"; shift
  settle
  if [ "$cache" = warm ]; then
    for path in "${warm_paths[@]}"; do
      # Through a pipe: tar reads no file's data when its archive is the null device.
      [ -e "$path" ] &&
        tar -C "$(dirname "$path")" -cf - "$(basename "$path")" | wc -c > "$work/warm.count"
    done
  fi
  /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" > "$work/$name.out" 2>&1 || {
    echo "$name failed:"; cat "$work/$name.out"; exit 1; }
  read -r wall rss user sys < "$work/time.txt"
  echo "$name $wall $rss $user $sys" >> "$results"
  awk -v n="$name" -v w="$wall" -v r="$rss" -v b="$bytes" -v c="$(awk -v u="$user" -v s="$sys" 'BEGIN{print u + s}')" \
    'BEGIN{printf "%-30s %8.2f s %9.1f MB/s %8.1f MB peak %8.2f s cpu\n", n, w, b / (w > 0 ? w : 0.01) / 1e6, r / 1024, c}'
}

check_tree() {
  python3 "$here/bench/tree_compare.py" "$tree" "$1" || { echo "restored tree $1 differs"; exit 1; }
}
