#!/usr/bin/env bash
# Saves a PNG of each window of the controls gallery, on a private Xvfb display, for people to
# look at what a user sees: screenshots.sh <qrcontrols_gallery> <output folder>
set -euo pipefail
gallery=$1
out=$2
mkdir -p "$out"
display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>&- || true' EXIT
export DISPLAY=$display
# The display is up once xdpyinfo answers (its answer is not wanted).
# shellcheck disable=SC2034
for _ in $(seq 50); do answer=$(xdpyinfo 2>&1) && break; sleep 0.1; done
declare -A titles=([controls]="Quorkeeper controls" [picker]="Select your backup destination"
                   [tiled]="Quorkeeper" [validating]="Disk Properties")
for view in controls picker tiled validating; do
  "$gallery" "$view" &
  program=$!
  # Up once its window shows (the window's id is not wanted).
  # shellcheck disable=SC2034
  shown=$(xdotool search --sync --onlyvisible --name "^${titles[$view]}\$")
  sleep 1
  import -window root "$out/$view.png"
  if [ "$view" = controls ]; then
    # The shaded button under the pointer (where the gallery places it).
    xdotool mousemove 660 168
    sleep 0.5
    import -window root "$out/controls-hover.png"
  fi
  kill "$program"
  wait "$program" 2>&- || true
done
