#!/bin/sh
# Runs the ISO import fuzz target ($1) over an image made by xorriso from a small tree with
# Joliet names, a folder and a file of several blocks.
set -e
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/tree/Sub"
echo a > "$dir/tree/a.txt"
echo b > "$dir/tree/Sub/b.txt"
head -c 5000 /dev/zero > "$dir/tree/Sub/zero.bin"
xorriso -as mkisofs -quiet -J -o "$dir/seed.iso" "$dir/tree"
"$1" "$dir/seed.iso"
