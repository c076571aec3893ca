#!/usr/bin/env bash
# Shows a person every window of the desktop programs: starts them under Xvfb in the window
# tests' harness (desktop/harness/harness.sh: trayer, a private bus, the real QrHost, emulated
# devices) and saves one picture per window as build/screens/<name>.png. No test compares the
# pictures; they are for looking at.
#
#   scripts/screens.sh [BUILD-FOLDER]    (default: $QR_BUILD_DIR or build/ci, as scripts/test.sh)
#
# The folder must hold a build with the desktop programs (-DQR_DESKTOP=ON). Each window is one
# `shot <name> <how to reach it...>` line in the list at the end; a window this script cannot
# reach is named at the end and the script ends non-zero. Everything it started is ended, on
# failure too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${QR_BUILD_DIR:-$root/build/ci}}" && pwd)
programs=$build/programs
out=$root/build/screens
state=$build/screens-harness
harness=$root/desktop/harness/harness.sh

host=$(find "$build/service" -name QrHost -type f -perm -u+x | head -n1)
burn=$(find "$build" -name 'libQrBurn.so*' -type f | head -n1)
tapeconf=$build/tapeconf/tapeconf
for program in "$programs/quorkeeper" "$programs/qrmonitor" "$tapeconf" "$host" "$burn"; do
  [ -n "$program" ] && [ -e "$program" ] || {
    echo "screens.sh: $build lacks the desktop programs, QrHost or QrBurn; build them first" >&2
    exit 1
  }
done

started=()  # the programs this script started, by process id
missed=()   # the windows it could not reach
end_all() {
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  "$harness" stop "$state" || true
}
trap end_all EXIT
trap 'exit 1' INT TERM

"$harness" start "$state" "$host" "$(dirname "$burn")"
# shellcheck disable=SC1091
. "$state/env.sh"
# The programs are built with sanitizers; the toolkit's own leaks are no concern here.
export ASAN_OPTIONS=detect_leaks=0
rm -rf "$out"
mkdir -p "$out"

# Runs a program in the background and keeps its id.
run() {
  "$@" >>"$state/programs.log" 2>&1 &
  started+=($!)
}

# The newest visible window whose title matches the extended regular expression $1, waiting
# up to $2 seconds (default 30: the sanitizer build is slow to draw) for it.
window() {
  local tries=$((${2:-30} * 10)) ids
  while ((tries-- > 0)); do
    # The desktop's frame and its message boxes share a title: a box is never the frame.
    ids=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "${frame:-none}" || true)
    if [ -n "$ids" ]; then
      echo "$ids" | tail -n1
      return 0
    fi
    sleep 0.1
  done
  return 1
}

gone() {
  local tries=$((${2:-30} * 10))
  while ((tries-- > 0)); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Sends keys to the window titled $1 (there is no window manager: the focus is set directly).
keys() {
  local id
  id=$(window "$1") || return 1
  xdotool windowraise "$id" windowfocus "$id" 2>/dev/null || true
  shift
  xdotool key --delay 150 "$@"
}

# Clicks the window titled $1 at $2,$3 (pixels from its top left corner).
click() {
  local id
  id=$(window "$1") || return 1
  xdotool windowraise "$id" mousemove --window "$id" "$2" "$3" click 1
}

# Opens the tray icon's menu.
tray_menu() {
  local icon
  icon=$(xwininfo -tree -id "$(xdotool search --name '^panel$' | head -n1)" |
    awk '/ 0x/ && !/Window id:/ { if (index($0, "0x") >= 9) id = $1 } END { print id }')
  [ -n "$icon" ] || return 1
  xdotool mousemove --window "$icon" 4 4 click 3
  sleep 1
}

# Takes the tray menu's item of mnemonic $1; the menu grabs the keyboard once it shows.
tray_choose() {
  tray_menu && xdotool key "$1"
}

# The bytes of text $1 in a field of $2 bytes, NUL-filled, as dbus-send takes them.
field() {
  local text=$1 size=$2 i list=""
  for ((i = 0; i < size; ++i)); do
    if ((i < ${#text})); then list+="$(printf '%d' "'${text:i:1}"),"; else list+="0,"; fi
  done
  printf '%s' "$list"
}

# Starts a backup of C:\screens-data to a set file through the bus, as the desktop program
# does: the run copy of its script in the program folder, then JobStart, asking for progress.
start_backup() {
  local data="$QR_HARNESS_STATE/drives/screens-data" key
  mkdir -p "$data"
  for part in $(seq 0 11); do
    # Bytes that do not compress, so the job runs long enough to be seen.
    [ -f "$data/part$part.bin" ] || head -c $((32 << 20)) /dev/urandom >"$data/part$part.bin"
  done
  key=$(printf '%08x' "$(date +%s)")
  printf '<?xml version="1.0"?>\r\n<dataset><bkpscript operation="backup" name="Screens"/>%s\r\n' \
    '<writedevice>disk://C:\sets\Screens.qk7</writedevice><operations compress_files="N"/><inclusions><path><s>C:<s checked="1">screens-data</s></s></path></inclusions></dataset>' \
    >"$QR_HOME/$key.xml"
  chmod 0600 "$QR_HOME/$key.xml"
  # _QR_JOBINFO: activity[40], xmlfile[260], scriptpath[260], ljobid, cjobid[9] and its
  # padding, showProgress = 1, pMsgProc, hJobThread, bSchedOverwrite.
  local record
  record="$(field backup 40)$(field "~x/$key.xml" 260)$(field '' 260)$(field '' 16)1,0,0,0,$(field '' 12)"
  dbus-send --bus="$QR_BUS_ADDRESS" --print-reply --dest=org.quorlith.Quorkeeper \
    /org/quorlith/Quorkeeper/QrCtrl org.quorlith.Quorkeeper.IQrCtrl.JobStart \
    "array:byte:${record%,}" >/dev/null
}

# shot <name> <command...>: reaches a window with the command, then saves the screen.
shot() {
  local name=$1
  shift
  if "$@"; then
    sleep 1  # the window's first paint
    import -window root "$out/$name.png"
    echo "  $name.png"
  else
    missed+=("$name")
    echo "  $name: not reached" >&2
  fi
}

# Ways to reach the windows.
desktop_up() {
  run "$programs/qrmonitor" /Quiet
  sleep 2
  run "$programs/quorkeeper"
  frame=$(window '^Quorkeeper' 60)
}
# Clicks the desktop's frame at $1,$2: a view-bar button or a menu title and its item.
desktop_click() {
  # A menu item takes a click only once the pointer has entered it.
  xdotool windowraise "$frame" mousemove --window "$frame" "$1" "$2" && sleep 0.5 &&
    xdotool click 1 && sleep 1
}
# Clicks each x y pair in turn, from a closed menu.
desktop_menu() {
  xdotool key Escape
  sleep 0.5
  while (($# >= 2)); do
    desktop_click "$1" "$2" || return 1
    shift 2
  done
}
# desktop_dialog <title> <x y>...: the dialog titled <title> that the clicks open.
desktop_dialog() {
  local title=$1
  shift
  desktop_menu "$@" && window "$title" >/dev/null
}
close_window() { keys "$1" "${2:-Escape}" && gone "$1"; }
tray_window() {
  tray_choose "$1" && window "$2" >/dev/null
}
progress_up() { start_backup && window 'Progress$' 60 >/dev/null; }
notice_up() { window '^Backup operation' 180 >/dev/null; }
tapeconf_up() {
  run "$tapeconf" "$@"
  window '^Tape drive setup editor$' 60 >/dev/null
}

echo "screens.sh: pictures in $out"
# The list of windows: one line each.
shot quorkeeper-welcome desktop_up
shot quorkeeper-backup desktop_click 225 60
shot quorkeeper-restore desktop_click 310 60
shot quorkeeper-logs desktop_click 395 60
shot quorkeeper-schedule desktop_click 485 60
shot quorkeeper-device desktop_click 574 60
shot quorkeeper-welcome-again desktop_click 50 60
shot quorkeeper-menu-file desktop_menu 18 11
shot quorkeeper-menu-run desktop_menu 58 11
shot quorkeeper-menu-view desktop_menu 102 11
shot quorkeeper-menu-tools desktop_menu 150 11
shot quorkeeper-menu-help desktop_menu 198 11
shot quorkeeper-about desktop_dialog '^About Quorkeeper' 198 11 266 88
close_window '^About Quorkeeper' || true
shot quorkeeper-no-help desktop_dialog '^Quorkeeper$' 198 11 240 36
close_window '^Quorkeeper$' Return || true
shot quorkeeper-open-job desktop_dialog 'Open' 18 11 80 36
close_window 'Open' || true
xdotool key Escape
shot tray-menu tray_menu
xdotool key Escape
shot tray-about tray_window a '^About Quorkeeper Service$'
close_window '^About Quorkeeper Service$' Return || true
shot tray-progress progress_up
shot tray-job-end-notice notice_up
close_window '^Quorkeeper Service$' Return || true
shot tapeconf-main tapeconf_up
shot tapeconf-add-entry click '^Tape drive setup editor$' 150 530
close_window '^Add entry to table$' || true
close_window '^Tape drive setup editor$' || true
shot tapeconf-full-edit tapeconf_up -e
close_window '^Tape drive setup editor$' || true

if ((${#missed[@]})); then
  echo "screens.sh: not reached: ${missed[*]}" >&2
  exit 1
fi
