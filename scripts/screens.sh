#!/usr/bin/env bash
# Shows a person every window of the desktop programs: starts them under Xvfb in the window
# tests' harness (desktop/harness/harness.sh: trayer, a private bus, the real QrHost, emulated
# devices) and saves one picture per window as build/screens/<name>.png. No test compares the
# pictures; they are for looking at.
#
#   scripts/screens.sh [BUILD-FOLDER]           (default: $QR_BUILD_DIR or build/ci, as scripts/test.sh)
#   scripts/screens.sh --member [BUILD-FOLDER]  (as root)
#
# The folder must hold a build with the desktop programs (-DQR_DESKTOP=ON). With --member the
# harness runs in its member mode (harness.sh member): the build installed into a prefix, the
# service started from it as root with its plug-ins, and quorkeeper, qrmonitor and tapeconf run
# as "qrmember1", a plain member of "quorkeeper", as an installed system is used; the jobs the
# script starts are the member's too. The pictures then go to build/screens-member/.
#
# Each window is one `shot <name> <how to reach it...>` line in the list at the end; a window
# this script cannot reach is named at the end and the script ends non-zero. A job is held at a
# known point, not raced: its reading of a file or listing of a folder is held
# (desktop/harness/held_read.py) while its progress window is looked at, as is the desktop's
# count of a selection while its statistics dialog is, and an emulated disc's erase stays busy
# until released. A sheet's pages are turned by the keyboard, not by clicks on its tabs.
# Everything it started is ended, on failure too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
member_mode=0
if [ "${1:-}" = --member ]; then
  member_mode=1
  shift
fi
build=$(cd "${1:-${QR_BUILD_DIR:-$root/build/ci}}" && pwd)
programs=$build/programs
harness=$root/desktop/harness/harness.sh
held_read=$root/desktop/harness/held_read.py
layout=$root/service/tests/installed_layout.sh
if ((member_mode)); then
  out=$root/build/screens-member
  state=$build/screens-member-harness
else
  out=$root/build/screens
  state=$build/screens-harness
fi

host=$(find "$build/service" -name QrHost -type f -perm -u+x | head -n1)
burn=$(find "$build" -name 'libQrBurn.so*' -type f | head -n1)
tapeconf=$build/tapeconf/tapeconf
for program in "$programs/quorkeeper" "$programs/qrmonitor" "$tapeconf" "$host" "$burn"; do
  [ -n "$program" ] && [ -e "$program" ] || {
    echo "screens.sh: $build lacks the desktop programs, QrHost or QrBurn; build them first" >&2
    exit 1
  }
done
if ((member_mode)) && [ "$(id -u)" != 0 ]; then
  echo "screens.sh: --member starts the service as root: run it as root" >&2
  exit 1
fi

started=()  # the programs this script started, by process id
missed=()   # the windows it could not reach
end_all() {
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>&- || true; done
  for pid in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>&- || break; sleep 0.1; done
    kill -KILL "$pid" 2>&- || true
  done
  "$harness" stop "$state" || true
}
trap end_all EXIT
trap 'exit 1' INT TERM

if ((member_mode)); then
  "$harness" member "$state" "$build" "$(dirname "$burn")"
else
  "$harness" start "$state" "$host" "$(dirname "$burn")"
fi
# shellcheck disable=SC1091
. "$state/env.sh"
# What the X tools say when a window they look at goes meanwhile: kept for a run that fails.
tool_log=$state/tools.log
# The user the programs and jobs run as: the member, in the installed layout's namespace where
# its groups are; else the harness's user, this script's own.
user_prefix=()
if ((member_mode)); then
  user_prefix=("$layout" as "$QR_HARNESS_INSTALLED" "$QR_HARNESS_MEMBER")
fi
devices=$QR_HARNESS_STATE/devices
# The programs are built with sanitizers; the toolkit's own leaks are no concern here.
export ASAN_OPTIONS=detect_leaks=0
# Without a session bus the toolkit's file chooser forks to start one (dbus-launch); with the
# selection tables open, a sanitizer build's child can then hang before it runs the program,
# and the desktop with it. The harness's private bus stands in.
export DBUS_SESSION_BUS_ADDRESS=$QR_BUS_ADDRESS
# The chooser's own settings stay in memory: no settings daemon runs on that bus.
export GSETTINGS_BACKEND=memory
rm -rf "$out"
mkdir -p "$out"

# Runs a program in the background and keeps its id.
run() {
  "${user_prefix[@]}" "$@" >>"$state/programs.log" 2>&1 &
  started+=($!)
}

# The newest visible window whose title matches the extended regular expression $1, waiting
# up to $2 seconds (default 30: the sanitizer build is slow to draw) for it.
window() {
  local tries=$((${2:-30} * 10)) ids
  while ((tries-- > 0)); do
    # The desktop's frame and its message boxes share a title: a box is never the frame.
    ids=$(xdotool search --onlyvisible --name "$1" 2>>"$tool_log" | grep -vx "${frame:-none}" || true)
    if [ -n "$ids" ]; then
      echo "$ids" | tail -n1
      return 0
    fi
    sleep 0.1
  done
  return 1
}

gone() {
  local tries=$((${2:-30} * 10)) ids
  while ((tries-- > 0)); do
    ids=$(xdotool search --onlyvisible --name "$1" 2>>"$tool_log") || return 0
    sleep 0.1
  done
  return 1
}

# Sends keys to the window titled $1 (there is no window manager: the focus is set directly).
keys() {
  local id
  id=$(window "$1") || return 1
  xdotool windowraise "$id" windowfocus "$id" 2>>"$tool_log" || true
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

# Runs a command as the user (the member with --member), its input from this script's.
as_user() { "${user_prefix[@]}" "$@"; }

# The control interface's method $1 with the bytes $2, called as the user.
call_service() {
  local reply
  # shellcheck disable=SC2034  # the reply is not wanted: the status tells
  reply=$(as_user dbus-send --bus="$QR_BUS_ADDRESS" --print-reply --dest=org.quorlith.Quorkeeper \
    /org/quorlith/Quorkeeper/QrCtrl "org.quorlith.Quorkeeper.IQrCtrl.$1" "array:byte:$2")
}

# Starts a job as the user through the bus, as the desktop program does: its script handed
# to the service as a descriptor (JobStartWithScript; only the service writes the program
# folder), or, for an activity without a script, JobStart.
# start_job <activity> <progress 0|1> <script body> [<script path>]: with an empty body no
# script is handed over (an import names the set file it reads as its script path instead).
last_key=0
start_job() {
  local activity=$1 progress=$2 body=$3 script=${4:-} key record
  # Job keys are the start second; two jobs in one second take the next.
  last_key=$(($(date +%s) > last_key ? $(date +%s) : last_key + 1))
  key=$(printf '%08x' "$last_key")
  # _QR_JOBINFO: activity[40], xmlfile[260], scriptpath[260], ljobid, cjobid[9] and its
  # padding, showProgress, pMsgProc, hJobThread, bSchedOverwrite.
  record="$(field "$activity" 40)$(field "~x/$key.xml" 260)$(field "$script" 260)$(field '' 16)$progress,0,0,0,$(field '' 12)"
  if [ -z "$body" ]; then
    call_service JobStart "${record%,}"
    return
  fi
  # The script goes over the bus as the descriptor of the user's standard input (python3-dbus:
  # neither dbus-send nor busctl passes descriptors).
  printf '<?xml version="1.0"?>\r\n<dataset>%s</dataset>\r\n' "$body" >"$state/job-$key.xml"
  as_user /usr/bin/python3 -c "$hand_over_script" "$QR_BUS_ADDRESS" "${record%,}" \
    <"$state/job-$key.xml"
  rm -f "$state/job-$key.xml"
}
hand_over_script='
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
control = bus.get_object("org.quorlith.Quorkeeper", "/org/quorlith/Quorkeeper/QrCtrl")
record = dbus.ByteArray(bytes(int(b) for b in sys.argv[2].split(",")))
control.JobStartWithScript(record, dbus.types.UnixFd(0), signature="ayh",
                           dbus_interface="org.quorlith.Quorkeeper.IQrCtrl")
'

# start_backup <name> <progress 0|1> [<encryption key>] [<folder>] backs up C:\<folder>
# (C:\screens-data, made below, by default) to C:\sets\<name>.qk7 with the progress window,
# or with a key a few small files enciphered without it.
start_backup() {
  local name=$1 progress=$2 secret=${3:-} folder=${4:-screens-data} data extra=""
  if [ -n "$secret" ]; then
    folder=screens-secret
    # The key as the script keeps it: three digits per character.
    extra="<encryption enable=\"Y\" keyval=\"$(printf '%s' "$secret" | od -An -tu1 | xargs printf '%03d')\"></encryption>"
    data="$QR_HARNESS_STATE/drives/$folder"
    mkdir -p "$data"
    for part in 1 2 3; do echo "part $part" >"$data/part$part.txt"; done
  fi
  start_job backup "$progress" "<bkpscript operation=\"backup\" name=\"$name\"/><writedevice>disk://C:\\sets\\$name.qk7</writedevice><operations compress_files=\"N\"/>$extra<inclusions><path><s>C:<s checked=\"1\">$folder</s></s></path></inclusions>"
}

# Adds a one-time schedule named $1 a month ahead through the bus, as the Schedule Options
# dialog does (SchUpdate, action 0), so that the schedule view has a row whose logs open.
add_schedule() {
  local record jobs=$QR_HARNESS_STATE/drives/screens-jobs
  # The schedule's job file, the user's own (a schedule runs only a script of its owner's).
  as_user mkdir -p "$jobs"
  printf '<?xml version="1.0"?>\r\n<dataset><bkpscript operation="backup" name="%s"/><writedevice>disk://C:\\sets\\%s.qk7</writedevice><inclusions><path><s>C:<s checked="1">screens-data</s></s></path></inclusions></dataset>\r\n' "$1" "$1" |
    as_user sh -c 'cat >"$1"' sh "$jobs/$1.qkp"
  record=$(python3 - "$1" <<'PY'
import ctypes, sys, time
class Request(ctypes.Structure):  # _QR_SCH_REC, 500 bytes
    _fields_ = [("action", ctypes.c_int32), ("RecType", ctypes.c_int32),
                ("scriptpath", ctypes.c_char * 260), ("SchName", ctypes.c_char * 100),
                ("StartDate", ctypes.c_int32), ("RecID", ctypes.c_char * 10),
                ("TimeBetweenBackups", ctypes.c_int32), ("DayofWeek", ctypes.c_int32 * 7),
                ("DayOfMonth", ctypes.c_int32), ("OneTimeInd", ctypes.c_int32),
                ("RetCode", ctypes.c_int32), ("status", ctypes.c_int32),
                ("NewRecID", ctypes.c_char * 10), ("SortColumn", ctypes.c_int32),
                ("SortAscendInd", ctypes.c_int32), ("strLastRun", ctypes.c_char * 17),
                ("strDate", ctypes.c_char * 20), ("bOverwrite", ctypes.c_int32),
                ("iQuorvigilInd", ctypes.c_int32)]
now = int(time.time())
r = Request(action=0, RecType=0, StartDate=now + 30 * 86400, TimeBetweenBackups=1)
r.scriptpath = ("C:\\screens-jobs\\%s.qkp" % sys.argv[1]).encode()
r.SchName = sys.argv[1].encode()
r.RecID = ("%08x" % now).encode()
print(",".join(str(b) for b in bytes(r)))
PY
) && call_service SchUpdate "$record"
}

# shot <name> <command...>: reaches a window with the command, then saves the screen.
shot() {
  local name=$1
  shift
  # What the programs say (the toolkit's complaints) is told by the picture it came during.
  echo "screens.sh: $name" >>"$state/programs.log"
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
close_window() { keys "$1" "${2:-Escape}" && gone "$1"; }
tray_window() {
  tray_choose "$1" && shown "$2"
}
notice_up() { shown '^Backup operation' 180; }
tapeconf_up() {
  run "$tapeconf" "$@"
  shown '^Tape drive setup editor$' 60
}
# frame_dialog <x y> <title>: the dialog titled <title> that a click on the frame opens.
frame_dialog() { desktop_click "$1" "$2" && shown "$3"; }
# Sends the keys $@ to the desktop's frame: Alt with a button's or box's underlined letter
# presses it wherever the layout put it. A view just shown may hold no keyboard focus (the
# control that had it went with the view before); the frame then hears no key, and Tab gives
# the focus to a control first.
frame_keys() {
  xdotool windowraise "$frame" windowfocus "$frame" 2>>"$tool_log" || true
  xdotool key --delay 150 Tab "$@" && sleep 1
}
# frame_keys_dialog <key> <title>: the dialog titled <title> that the key opens in the frame.
frame_keys_dialog() { frame_keys "$1" && shown "$2"; }
# Double-clicks the desktop's frame at $1,$2 (a list row).
desktop_open() {
  xdotool windowraise "$frame" mousemove --window "$frame" "$1" "$2" && sleep 0.5 &&
    xdotool click --repeat 2 --delay 80 1 && sleep 1
}
# desktop_open_dialog <title> <x y>: the dialog titled <title> that a double-click opens.
desktop_open_dialog() { desktop_open "$2" "$3" && shown "$1"; }
# desktop_key_dialog <title> <x y> <key>...: the dialog that the keys open from the menu
# titled at <x y> (an item is taken by arrows and Return: a click on it is not seen).
desktop_key_dialog() {
  local title=$1 x=$2 y=$3
  shift 3
  desktop_menu "$x" "$y" && xdotool key --delay 200 "$@" && shown "$title"
}
# Clicks the window titled $1 at $2,$3 and waits for the window titled $4.
click_dialog() { click "$1" "$2" "$3" && shown "$4"; }
# The window titled $1 is up (for `shot`, which prints what its command prints): window's
# status, its id not wanted.
shown() {
  local id
  id=$(window "$@")
}
# sheet_page <title> <n> [<count>]: the sheet titled <title>, just opened, turned to its page
# <n> by the keyboard, whatever the tabs' widths: a click at the tab row's start (20, 76) takes
# the first tab and Right goes on from it; with <count> (the sheet's pages) the road starts at
# the last tab (End) and goes Left.
sheet_page() {
  local title=$1 n=$2 count=${3:-0} turns=()
  click "$title" 20 76 && sleep 0.5 || return 1
  if ((count)); then
    turns=(End)
    while ((${#turns[@]} <= count - n)); do turns+=(Left); done
  else
    while ((${#turns[@]} < n - 1)); do turns+=(Right); done
  fi
  ((${#turns[@]} == 0)) || keys "$title" "${turns[@]}"
  sleep 0.5
}
# pages <name> <title> <count> <x y> [<key>]: one picture per page of the sheet titled <title>.
# With a key, a click on the first page's tab at <x y> gives the tabs the keyboard and the key
# turns a page; without, each click at <x y> (the tab row's forward arrow) turns one.
pages() {
  local name=$1 title=$2 count=$3 x=$4 y=$5 key=${6:-} i
  [ -z "$key" ] || click "$title" "$x" "$y" || true
  for ((i = 1; i <= count; ++i)); do
    if ((i > 1)); then
      if [ -n "$key" ]; then keys "$title" "$key" || true; else click "$title" "$x" "$y" || true; fi
      sleep 0.5
    fi
    shot "$name-$i" shown "$title"
  done
}
# The pixels of the window $1, to tell whether a key changed what it shows.
window_pixels() { import -window "$1" -depth 8 rgb:- 2>>"$tool_log" | md5sum; }
# Waits until the window $1 has done drawing: two looks at it a moment apart alike.
window_settled() {
  local tries=30 now last
  now=$(window_pixels "$1")
  while ((tries-- > 0)); do
    sleep 0.3
    last=$now
    now=$(window_pixels "$1")
    [ "$now" != "$last" ] || return 0
  done
  return 1
}
# turn_pages <title> <count> <key>: turns the sheet titled <title> <count> pages on with <key>
# (ctrl+Next or ctrl+Prior), which its tab row takes while the keyboard focus is in the tab row
# or in a control of the page, wherever the tabs lie. A sheet opens with the focus on its OK
# button: Tab moves it along the sheet's short round of controls until the key turns the page
# (the sheet looks different after the key than before it). The toolkit draws the focus ring
# only from the first key on: a lone Control key first, so that the ring is no change.
turn_pages() {
  local title=$1 count=$2 key=$3 id lead before i
  ((count > 0)) || return 0
  id=$(window "$title") || return 1
  keys "$title" Control_L || return 1
  for lead in none Tab Tab Tab Tab; do
    [ "$lead" = none ] || keys "$title" "$lead" || return 1
    window_settled "$id" || return 1
    before=$(window_pixels "$id")
    keys "$title" "$key" || return 1
    window_settled "$id" || return 1
    if [ "$(window_pixels "$id")" != "$before" ]; then
      for ((i = 1; i < count; ++i)); do keys "$title" "$key" || return 1; done
      return 0
    fi
  done
  return 1
}
# sheet_shots <name> <title> <count> <forward> <opener...>: one picture per page of the sheet
# titled <title>, each in a sheet the opener opens afresh and turned to its page by the
# keyboard (turn_pages): Ctrl+Page Down from the first page up to page <forward>, Ctrl+Page Up
# (round from the first to the last) for the pages behind it. A page that holds a tab row of
# its own (the Devices page) takes those keys for its own tabs once it shows, hence the road
# from the end. A picture that is the page before's means the page did not turn: that page
# counts as not reached.
sheet_shots() {
  local name=$1 title=$2 count=$3 forward=$4 page steps key
  shift 4
  for ((page = 1; page <= count; ++page)); do
    if ((page <= forward)); then
      steps=$((page - 1)) key=ctrl+Next
    else
      steps=$((count - page + 1)) key=ctrl+Prior
    fi
    if "$@" && turn_pages "$title" "$steps" "$key" && sleep 0.5; then
      shot "$name-$page" shown "$title"
      if ((page > 1)) && cmp -s "$out/$name-$((page - 1)).png" "$out/$name-$page.png"; then
        echo "  $name-$page: the page did not turn" >&2
        missed+=("$name-$page")
      fi
    else
      missed+=("$name-$page")
    fi
    close_window "$title" || true
  done
}
# Sends the keys $2... to the window titled $1, then waits for the window titled by the last.
keys_dialog() {
  local title=$1 target=${*: -1}
  shift
  keys "$title" "${@:1:$#-1}" && shown "$target"
}
# Clicks the window titled $1 at $2,$3 pixels from its bottom right corner (a dialog's button:
# the corner stays where it is when the dialog's width or texts change).
click_corner() {
  local id WIDTH HEIGHT
  id=$(window "$1") || return 1
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
  xdotool windowraise "$id" mousemove --window "$id" $((WIDTH - $2)) $((HEIGHT - $3)) click 1
}
# The menus shown on the display: a menu's window has no title (and, unlike the programs'
# windows, no process id).
shown_menus() {
  local id n=0
  for id in $(xdotool search --onlyvisible --name '' 2>>"$tool_log"); do
    [ -n "$(xdotool getwindowname "$id" 2>>"$tool_log")" ] || n=$((n + 1))
  done
  echo "$n"
}
# Waits until more menus show than $1.
menu_shown() {
  local tries=100
  while ((tries-- > 0)); do
    (($(shown_menus) > $1)) && return 0
    sleep 0.1
  done
  return 1
}
# Right-clicks the desktop's frame at $1,$2 (a list row): the row's pop-up menu, once it
# shows. The row is first chosen by a left click; a right click that came while the view was
# still busy (a list filling) and opened nothing is given again.
desktop_popup() {
  local before attempt
  xdotool windowraise "$frame" mousemove --window "$frame" "$1" "$2" click 1 && sleep 0.5 ||
    return 1
  before=$(shown_menus)
  for attempt in 1 2 3; do
    xdotool click 3
    if menu_shown "$before"; then
      sleep 0.5  # its first paint
      return 0
    fi
  done
  return 1
}

# A job held at a known point: the first read of file $1, or listing of folder $1, is held
# (held_read.py, which needs root) until release_read; with hold_read --all <path> every one.
# hold_read starts the watch and waits until it is set, read_held waits for the held read.
holder=""
hold_read() {
  "$held_read" "$@" >"$state/held" 2>>"$state/programs.log" &
  holder=$!
  started+=("$holder")
  held_line watching
}
read_held() { held_line held; }
# Waits for the watch to print the line $1.
held_line() {
  local tries=1200
  while ((tries-- > 0)); do
    grep -sqx "$1" "$state/held" && return 0
    kill -0 "$holder" 2>&- || return 1
    sleep 0.1
  done
  return 1
}
release_read() {
  [ -z "$holder" ] || kill -TERM "$holder" 2>&- || true
  holder=""
}
# The tray's progress window of a backup held in its reading of one of its files (and its
# last file watched, for the picture after it).
progress_up() {
  hold_later && hold_read "$data_folder/part6.bin" && start_backup Screens 1 && read_held &&
    shown 'Progress$' 60
}
# The same backup let go and held again at its last file. A folder is read in the order of its
# names, ignoring case, so the last is part9.bin (part10 and part11 come before part2). Workers
# read the files ahead of the job, so the last one's watch is set before the job starts, and
# whatever reads it first is held there. The job stands once it has finished the eleven files
# before it: the window has then seen bytes move, and shows a speed and a time left, which it
# keeps while the job stands; it measures a speed over at least two seconds, which the pause
# before the picture gives it.
later_holder=""
hold_later() {
  "$held_read" "$data_folder/part9.bin" >"$state/held-later" 2>>"$state/programs.log" &
  later_holder=$!
  started+=("$later_holder")
  local tries=600
  while ((tries-- > 0)); do
    grep -sqx watching "$state/held-later" && return 0
    sleep 0.1
  done
  return 1
}
# The bytes the running job has finished: its status record's bytes_finished (at byte 688 of
# the 960, as control_records_test pins it).
job_bytes_finished() {
  local zeros
  zeros=$(printf '0 %.0s' $(seq 960))
  # shellcheck disable=SC2086
  as_user busctl --address="$QR_BUS_ADDRESS" call org.quorlith.Quorkeeper \
    /org/quorlith/Quorkeeper/QrCtrl org.quorlith.Quorkeeper.IQrCtrl JobGetStatus ay 960 $zeros \
    2>>"$tool_log" | /usr/bin/python3 -c '
import struct, sys
fields = sys.stdin.read().split()
data = bytes(int(f) for f in fields[2:])
print(struct.unpack_from("<q", data, 688)[0] if len(data) >= 696 else -1)'
}
progress_moved_up() {
  local tries=1200 done=$((11 << 22))
  release_read
  while ((tries-- > 0)); do
    (($(job_bytes_finished) >= done)) && break
    sleep 0.1
  done
  ((tries > 0)) && sleep 3 && shown 'Progress$' 10
}
# The progress window while the totals are not known: the backup's walk and its count of what
# it backs up are both held in their listing of the one folder it backs up.
totals_wait_up() {
  local folder=$QR_HARNESS_STATE/drives/screens-totals
  mkdir -p "$folder"
  echo totals >"$folder/totals.txt"
  hold_read --all "$folder" && start_backup Totals 1 "" screens-totals && read_held &&
    shown 'Progress$' 60
}
# set_job_up <activity> <script body> [<script path>]: the progress window of a job that reads
# the set the held backup made (C:\sets\Screens.qk7), held in its first read of the set.
# An import's progress window is titled by what it does, the others by their percentage.
screens_set='C:\sets\Screens.qk7'
progress_titles='Progress$|^Import Backup Set$'
set_job_up() {
  hold_read "$QR_HARNESS_STATE/drives/sets/Screens.qk7" && start_job "$1" 1 "$2" "${3:-}" &&
    read_held && shown "$progress_titles" 60
}
# The progress window stays, titled by the job's outcome, until its OK (bottom right).
progress_ok() { click_corner "$1" 60 28 && gone "$1"; }
# A job's end: the progress window titled by the outcome, the box that tells it (Return) and
# the window's OK. job_finish lets a held job go first.
outcomes='^(Completed|Completed with Errors|Aborted)$'
job_end() {
  # No progress window: no job started, and none to wait for.
  shown "$progress_titles|$outcomes" 5 || return 1
  shown "$outcomes" 300 || return 1
  if shown '^Quorkeeper Service$' 10; then close_window '^Quorkeeper Service$' Return; fi
  progress_ok "$outcomes"
}
job_finish() {
  release_read
  job_end
}

# Empties the tape drive and the changer, then puts a blank tape in each of the changer's
# slots $@. The devices stay root's and writable by root alone, as the harness made them (with
# --member too): the service opens them for every user's job and uses no device whose folder
# others may write.
tapes_in() {
  rm -f "$devices/drive/medium.tap" "$devices/drive/state.txt" "$devices/changer/state.txt" \
    "$devices"/changer/*.tap
  for slot in "$@"; do : >"$devices/changer/slot$slot.tap"; done
}
# tape_prompt <autoformat Y|N>: a backup to the tape drive, formatting a blank tape or not, and
# the tray's first prompt for it.
tape_prompt() {
  local folder=$QR_HARNESS_STATE/drives/screens-tape
  mkdir -p "$folder"
  [ -s "$folder/noise.bin" ] || head -c 270000 /dev/urandom >"$folder/noise.bin"
  start_job backup 1 "<bkpscript operation=\"backup\" name=\"Tape\"/><writedevice>tape://Screens\\Tape</writedevice><devinfo devname=\"Local/QUORLITH[00.03.00]\" type=\"Tape\" append=\"N\" autoformat=\"$1\"/><operations compress_files=\"N\"/><inclusions><path><s>C:<s checked=\"1\">screens-tape</s></s></path></inclusions>" &&
    shown '^Quorkeeper Service$' 180
}
# The tray's prompt for a tape when neither the drive nor the changer holds one.
no_tape_prompt_up() { tapes_in && tape_prompt Y; }
# The prompt for a blank tape that the job may not format.
unknown_tape_prompt_up() { tapes_in 0 && tape_prompt N; }
# The tray's prompt for the next tape: a backup to the tape drive larger than the one blank
# tape in the changer. The drive's tapes are small (the early warning after about 100 KB).
tape_prompt_up() {
  tapes_in 0
  printf 'capacity=400000\nearly_warning=300000\n' >>"$devices/drive/device.ini"
  tape_prompt Y
}

# The disc writer's erase stays busy until erase_done: each poll of the drive counts down
# operation_polls, set far beyond any wait here.
erase_slow() {
  printf 'operation_polls=1000000000\n' >>"$devices/writer/device.ini"
}
# Ends the busy erase: the writer's state forgets it, under the lock the emulation takes for
# each command; the next poll finds the erase done.
erase_done() {
  python3 - "$devices/writer" <<'PY'
import fcntl, sys
folder = sys.argv[1]
with open(folder + "/lock", "a") as lock:
    fcntl.lockf(lock, fcntl.LOCK_EX)
    with open(folder + "/state.txt", "r+") as state:
        kept = [line for line in state.read().splitlines() if not line.startswith("busy_until=")]
        state.seek(0)
        state.truncate()
        state.write("".join(line + "\n" for line in kept))
PY
}
# Waits for the writer's state to hold the line $1 (the erase started, or its disc ejected).
writer_state() {
  local tries=600
  while ((tries-- > 0)); do
    grep -sq "$1" "$devices/writer/state.txt" && return 0
    sleep 0.1
  done
  return 1
}
erase_running() { click_corner '^Erase Disc$' 50 28 && writer_state '^busy_until=' && sleep 2; }
erase_finished() { erase_done && writer_state '^tray_open=1' && sleep 2 && shown '^Erase Disc$'; }

# The wizard's Next (Alt+N), then the page it shows.
wizard_next() { keys '^Quorkeeper Wizard$' alt+n && sleep 2 && shown '^Quorkeeper Wizard$'; }
# Ends the wizard by its Cancel button, bottom right: Escape does not reach the sheet while a
# page's own control (the last page's pickers) holds the focus.
wizard_cancel() {
  local id WIDTH HEIGHT
  id=$(window '^Quorkeeper Wizard$') || return 1
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
  xdotool windowraise "$id" mousemove --window "$id" $((WIDTH - 53)) $((HEIGHT - 28)) click 1
  gone '^Quorkeeper Wizard$' 10
}

# A sample catalogue: an enciphered set the restore view lists and the import asks the key of.
start_backup Secret 0 secret
# The data of the backup whose progress window is looked at.
data_folder=$QR_HARNESS_STATE/drives/screens-data
mkdir -p "$data_folder"
for part in $(seq 0 11); do
  # Bytes that do not compress, as a user's media files.
  head -c $((4 << 20)) /dev/urandom >"$data_folder/part$part.bin"
done
add_schedule Screens || echo "screens.sh: the sample schedule was not added" >&2
# The folder the count of all of C: is held in (statistics_up).
count_folder=$QR_HARNESS_STATE/drives/screens-count/held
mkdir -p "$count_folder"
echo counted >"$count_folder/counted.txt"
for _ in $(seq 300); do [ -s "$QR_HARNESS_STATE/drives/sets/Secret.qk7" ] && break; sleep 0.1; done

echo "screens.sh: pictures in $out"
# The list of windows: one line each.
shot quorkeeper-welcome desktop_up
# The tray during a backup held in its reading of one file: its progress window, Stop's
# Operation Paused and, for Stop Immediately, its Confirm (No goes back to Operation Paused,
# whose closing resumes the job); then the job let go and the notice of its end.
shot tray-progress progress_up
shot tray-progress-speed progress_moved_up
shot tray-progress-paused keys_dialog 'Progress$' alt+s '^Operation Paused$'
shot tray-progress-confirm keys_dialog '^Operation Paused$' alt+s '^Confirm$'
close_window '^Confirm$' || true
close_window '^Operation Paused$' || true
release_read
[ -z "$later_holder" ] || kill -TERM "$later_holder" 2>&- || true
shot tray-job-end-notice notice_up
close_window '^Quorkeeper Service$' Return || true
progress_ok '^Completed$' || true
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
shot quorkeeper-about desktop_key_dialog '^About Quorkeeper' 198 11 Up Return
close_window '^About Quorkeeper' || true
shot quorkeeper-no-help desktop_key_dialog '^Quorkeeper$' 198 11 Down Return
close_window '^Quorkeeper$' Return || true
shot quorkeeper-open-job desktop_key_dialog 'Open' 18 11 Down Down Return
close_window 'Open' || true
xdotool key Escape
shot quorkeeper-run-job desktop_key_dialog '^Run backup job$' 18 11 Down Down Down Return
close_window '^Run backup job$' || true
xdotool key Escape
# The backup view's dialogs: the Media View of the destination's Select... (with the disk
# device its Disk button asks for a folder; with the tape drive its Tape button opens Add New
# Media), the question of the DR box (Cancel), the warning when a DR selection is cut (the box
# ticked and its question answered OK, then C: unticked), and the statistics of a long count
# (with the totals shown, all of C: ticked: it holds many files).
desktop_click 225 60
shot quorkeeper-media-view frame_dialog 378 576 '^Media View'
close_window '^Media View' || true
# The device list: the writer, the tape drive, the disk last (chosen by default).
choose_device() { desktop_click 143 514 && xdotool key --delay 200 "$@" Return && sleep 2; }
choose_device Up
shot quorkeeper-media-view-tape frame_dialog 378 576 '^Media View'
shot quorkeeper-media-add click_dialog '^Media View' 69 52 '^Add New Media$'
close_window '^Add New Media$' || true
close_window '^Media View' || true
choose_device Down
shot quorkeeper-backup-dr-question frame_dialog 486 115 '^DR Backup Selection$'
close_window '^DR Backup Selection$' Escape || true
desktop_dr_warning() {
  frame_dialog 486 115 '^DR Backup Selection$' && close_window '^DR Backup Selection$' Return &&
    sleep 2 && frame_dialog 70 226 '^DR Backup Warning$'
}
shot quorkeeper-backup-dr-warning desktop_dr_warning
close_window '^DR Backup Warning$' || true
# Cancel kept C: ticked and the box; without the box, C: unticks without a word.
# The totals' box is ticked by its mnemonic (Alt+D), found wherever the button row puts it.
desktop_click 486 115
desktop_click 70 226
frame_keys alt+d
# The count of all of C: (ticked again) is held in its listing of a folder deep in it, which
# the tree never lists while it stays folded, and let go once the picture is taken: the
# dialog then closes by itself.
statistics_up() {
  hold_read "$count_folder" && desktop_click 70 226 && read_held &&
    shown '^Calculating Statistics'
}
shot quorkeeper-backup-statistics statistics_up
release_read
gone '^Calculating Statistics' 120 || close_window '^Calculating Statistics' || true
# The view's pop-up menus: a folder's in the tree (C:, right-clicked on its name, not its box)
# and a row's in the list beside it.
desktop_right_click() {
  xdotool windowraise "$frame" mousemove --window "$frame" "$1" "$2" && sleep 0.5 &&
    xdotool click 3 && sleep 1
}
shot quorkeeper-backup-tree-menu desktop_right_click 146 226
xdotool key Escape
shot quorkeeper-backup-list-menu desktop_right_click 560 225
xdotool key Escape
# The job's Settings sheet (Settings, Alt+E), page by page; its Devices page is the sixth.
backup_settings() { frame_keys_dialog alt+e '^Properties for Backup Job'; }
sheet_shots quorkeeper-backup-settings '^Properties for Backup Job' 7 5 backup_settings
# The restore view: the set the script backed up enciphered, its import dialogs and key prompt.
desktop_click 310 60
shot quorkeeper-restore-import frame_dialog 397 648 '^Import$'
keys '^Import$' alt+t Return || true
shot quorkeeper-restore-import-tape shown '^Import From Tape$'
close_window '^Import From Tape$' || true
frame_dialog 397 648 '^Import$' || true
keys '^Import$' alt+d Return || true
shot quorkeeper-restore-import-file shown '^Import from file$'
keys '^Import from file$' ctrl+l || true
xdotool type --delay 20 "$QR_HARNESS_STATE/drives/sets/Secret.qk7" || true
xdotool key Return || true
shot quorkeeper-restore-key-prompt shown '^Encrypted Backup Job$'
close_window '^Encrypted Backup Job$' || true
# The pop-up menu of a set's row.
shot quorkeeper-restore-set-menu desktop_popup 150 232
xdotool key Escape
# The set the held backup made, opened (Disk Backups and its folder C:\sets unfolded, then the
# set's row double-clicked), and the pop-up menu of a folder of its items.
# The set's group and medium rows are open when first shown: a double click on the set opens it.
restore_set_open() { desktop_open 150 232; }
shot quorkeeper-restore-set-open restore_set_open
shot quorkeeper-restore-item-menu desktop_popup 140 387
xdotool key Escape
# Save (Alt+S) with that folder ticked (Space on it): the chooser of the restore job's file.
restore_save_as() { xdotool key space && sleep 1 && xdotool key alt+s && shown '^Save As$'; }
shot quorkeeper-restore-save-as restore_save_as
close_window '^Save As$' || true
# The restore Settings sheet (Alt+E, once a set is open), page by page.
restore_settings() { frame_keys_dialog alt+e '^Properties for Restore'; }
sheet_shots quorkeeper-restore-settings '^Properties for Restore' 4 4 restore_settings
# The device view: each device's Properties (a list row's Return: C: first, the disc second,
# the tape last), and the Erase Disc dialog from the disc's menu (Tools, Erase media...).
desktop_click 574 60
device_properties() {
  xdotool mousemove --window "$frame" 60 172 click 1 && sleep 0.5 &&
    xdotool key --delay 200 "$@" Return && sleep 1
}
device_sheet() { device_properties "$@" && shown 'Properties'; }
shot quorkeeper-device-disk-properties device_sheet Home
close_window 'Properties' || true
disc_sheet() { device_properties Down && shown 'Properties$'; }
sheet_shots quorkeeper-device-disc-properties 'Properties$' 4 4 disc_sheet
tape_sheet() { device_properties End && shown 'Properties$'; }
sheet_shots quorkeeper-device-tape-properties 'Properties$' 4 4 tape_sheet
# The menu is that of the row the pointer is on; the row's upper half is taken for it.
shot quorkeeper-device-menu desktop_popup 100 195
erase_up() { xdotool key --delay 200 Down Down Right Return && shown '^Erase Disc$'; }
erase_slow
shot quorkeeper-device-erase-disc erase_up
shot quorkeeper-device-erase-disc-running erase_running
shot quorkeeper-device-erase-disc-finished erase_finished
click_corner '^Erase Disc$' 50 28 && gone '^Erase Disc$' || true
# The schedule view's Schedule Options dialog (Add..., Alt+A) with each frequency page its
# Schedule Type list shows, and the logs dialog (Logs, Alt+L).
desktop_click 485 60
shot quorkeeper-schedule-options frame_keys_dialog alt+a '^Schedule Options$'
for kind in one-time hourly daily weekly monthly; do
  click '^Schedule Options$' 288 24 && sleep 1 && xdotool key --delay 200 Down Return &&
    shot "quorkeeper-schedule-options-$kind" shown '^Schedule Options$' ||
    missed+=("quorkeeper-schedule-options-$kind")
done
close_window '^Schedule Options$' || true
shot quorkeeper-schedule-logs frame_keys_dialog alt+l '^Scheduled Backup Jobs$'
close_window '^Scheduled Backup Jobs$' || true
# The logs of the sample schedule: its row's menu (a right-click on it), Logs..., last but one.
shot quorkeeper-schedule-menu desktop_popup 100 168
schedule_job_logs_up() { xdotool key --delay 200 End Up Return && shown '^Scheduled Backup Job Logs$'; }
shot quorkeeper-schedule-job-logs schedule_job_logs_up
close_window '^Scheduled Backup Job Logs$' || true
# The program options sheet (View, Global Settings...), page by page, each in a sheet opened
# afresh. The Devices page (the seventh) takes the keyboard focus when it shows, and the
# arrows would then turn its controls: the pages behind it are reached from the last tab.
global_settings() { desktop_key_dialog '^Global Settings$' 102 11 Up Return; }
options_page() {
  local from_end=()
  (($1 > 7)) && from_end=(9)
  global_settings && sheet_page '^Global Settings$' "$1" "${from_end[@]}" &&
    shown '^Global Settings$'
}
for page in $(seq 9); do
  shot "quorkeeper-options-$page" options_page "$page"
  close_window '^Global Settings$' || true
done
# Its E-mail Settings dialog (Notification page: the e-mail box ticked, then its button; Cancel
# clears the box again) and, in the same sheet, its Filters dialog (Filters page, Add...).
email_up() {
  global_settings && click '^Global Settings$' 263 75 &&
    sleep 1 && click '^Global Settings$' 28 187 && sleep 1 &&
    click_dialog '^Global Settings$' 89 252 '^Configure E-mail Settings$'
}
shot quorkeeper-options-email email_up
close_window '^Configure E-mail Settings$' || true
filters_up() {
  click '^Global Settings$' 315 75 && sleep 1 && click_dialog '^Global Settings$' 50 505 '^Filters$'
}
shot quorkeeper-options-filters filters_up
close_window '^Filters$' || true
close_window '^Global Settings$' || true
# The wizard from the frame's Wizard button, each page its Next reaches: the backup road
# (with all of C: chosen) and the restore road.
shot quorkeeper-wizard-1 frame_dialog 140 60 '^Quorkeeper Wizard$'
shot quorkeeper-wizard-2 wizard_next
shot quorkeeper-wizard-backup-3 wizard_next
click '^Quorkeeper Wizard$' 160 62 || true  # All of my C:\, right of the road map
for page in 4 5 6 7; do shot "quorkeeper-wizard-backup-$page" wizard_next; done
wizard_cancel || true
frame_dialog 140 60 '^Quorkeeper Wizard$' && wizard_next || true
click '^Quorkeeper Wizard$' 28 125 || true  # Restore files
shot quorkeeper-wizard-restore-3 wizard_next
click '^Quorkeeper Wizard$' 200 79 || true  # the set's row, right of the road map
shot quorkeeper-wizard-restore-4 wizard_next
# The set's first folder ticked.
shot quorkeeper-wizard-restore-4-ticked click '^Quorkeeper Wizard$' 178 129
for page in 5 6; do shot "quorkeeper-wizard-restore-$page" wizard_next; done
wizard_cancel || true
# The restore road with the enciphered set (its name typed: the list goes to the row it
# begins) and its folder ticked: Next asks for the set's key.
wizard_key_prompt_up() {
  frame_dialog 140 60 '^Quorkeeper Wizard$' && wizard_next &&
    click '^Quorkeeper Wizard$' 28 125 && wizard_next &&
    click '^Quorkeeper Wizard$' 200 79 && xdotool type --delay 100 secret && sleep 1 &&
    wizard_next && click '^Quorkeeper Wizard$' 178 129 && sleep 1 &&
    keys '^Quorkeeper Wizard$' alt+n && shown '^Encrypted Backup Job$'
}
shot quorkeeper-wizard-restore-key-prompt wizard_key_prompt_up
close_window '^Encrypted Backup Job$' || true
wizard_cancel || true
shot tray-menu tray_menu
xdotool key Escape
shot tray-about tray_window a '^About Quorkeeper Service$'
close_window '^About Quorkeeper Service$' Return || true
# The tray's prompts of tape backups: no tape anywhere, a blank tape the job may not format
# (each box's Escape ends the job), and the next tape (Cancel ends the job with errors, and
# its notice comes).
shot tray-prompt-no-tape no_tape_prompt_up
keys '^Quorkeeper Service$' Escape || true
job_end || true
shot tray-prompt-unknown-tape unknown_tape_prompt_up
keys '^Quorkeeper Service$' Escape || true
job_end || true
shot tray-prompt-next-tape tape_prompt_up
keys '^Quorkeeper Service$' Escape || true
shot tray-progress-with-errors shown '^Completed with Errors$' 180
close_window '^Quorkeeper Service$' Return || true
progress_ok '^Completed with Errors$' || true
shot tapeconf-main tapeconf_up
shot tapeconf-add-entry click_dialog '^Tape drive setup editor$' 150 530 '^Add device entry$'
close_window '^Add device entry$' || true
shot tapeconf-about keys_dialog '^Tape drive setup editor$' alt+a '^About tapeconf$'
close_window '^About tapeconf$' || true
# F1: the box that says help is not present, as the desktop program's Help says it.
shot tapeconf-no-help keys '^Tape drive setup editor$' F1
keys '^Tape drive setup editor$' Escape || true
close_window '^Tape drive setup editor$' || true
# The full edit: the drive's General, Blocking and Modes pages (the first tab clicked, then
# the keyboard turns the pages) and the changer's page (its row in the changer list).
tapeconf_up -e && pages tapeconf-full-edit '^Tape drive setup editor$' 3 340 60 Right ||
  missed+=(tapeconf-full-edit)
shot tapeconf-changer click '^Tape drive setup editor$' 99 360
close_window '^Tape drive setup editor$' || true
# A table it cannot read whole: the entries before the damage, and the box that says so.
printf '%s' '<?xml version="1.0"?><user_table><tapedrive_list><tape_drive mfg="HP"' \
  ' blocktype="any"><name>Kept</name></tape_drive><tape_drive mfg="IB' \
  >"$QR_HARNESS_STATE/drives/damaged-drives.xml"
run "$tapeconf" "$QR_HARNESS_STATE/drives/damaged-drives.xml"
shot tapeconf-table-not-read shown '^Table Not Read$' 60
close_window '^Table Not Read$' Return || true
close_window '^Tape drive setup editor$' || true
# The progress window while the totals are not yet known, and of a restore (of the twelve
# files of C:\screens-data, as counted in its script), a verify and an import of the set the
# held backup made, each held in its first read of the set.
shot tray-progress-waiting-totals totals_wait_up
job_finish || true
restored=$QR_HARNESS_STATE/drives/screens-restored
as_user mkdir -p "$restored"
shot tray-progress-restore set_job_up restore "<bkpscript operation=\"restore\"/><writedevice>disk://$screens_set</writedevice><inclusions nfiles=\"12\" tot=\"$((12 << 22))\"><path><s>C:<s checked=\"1\">screens-data</s></s></path></inclusions><restore exist_action=\"always\"/><altpath>C:\\screens-restored</altpath>"
job_finish || true
shot tray-progress-verify set_job_up verify "<bkpscript operation=\"verify\" name=\"Screens\"/><writedevice>disk://$screens_set</writedevice>"
job_finish || true
shot tray-progress-import set_job_up import "" "$screens_set"
job_finish || true

if ((${#missed[@]})); then
  echo "screens.sh: not reached: ${missed[*]}" >&2
  exit 1
fi
